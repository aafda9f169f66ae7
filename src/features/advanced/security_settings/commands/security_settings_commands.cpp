#include "features/advanced/security_settings/commands/security_settings_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/advanced/security_settings/security_settings.hpp"

namespace qm::advanced::commands {

ipc::Answer idle_lock_get(ipc::Call&) {
    return qm::commands::answer_job([] { return idle_lock_settings(); });
}

ipc::Answer idle_lock_set(ipc::Call& call) {
    const auto minutes = ipc::Args(call).req<std::uint32_t>("minutes");
    return qm::commands::answer_job([minutes] { return set_idle_lock_minutes(minutes); });
}

ipc::Answer two_fa_destructive_get(ipc::Call& call) {
    auto repo = ipc::Args(call).repo("repo");
    return qm::commands::answer_job([repo] { return two_fa_destructive(repo); });
}

ipc::Answer two_fa_destructive_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    const bool enabled = args.req<bool>("enabled");
    return qm::commands::answer_job([repo, enabled] { return set_two_fa_destructive(repo, enabled); });
}

ipc::Answer webauthn_challenge(ipc::Call&) {
    return qm::commands::blocking_job(
        [] { return security_key_challenge(KeyKind::Webauthn, installed_presence_verifier()); });
}

ipc::Answer yubikey_challenge(ipc::Call&) {
    return qm::commands::blocking_job(
        [] { return security_key_challenge(KeyKind::Yubikey, installed_presence_verifier()); });
}

}  // namespace qm::advanced::commands
