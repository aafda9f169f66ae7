/*
 * Decodes the arguments of the security-settings commands and hands the work to jobs that produce
 * the answers. Arguments are read before the job is made, so no setting is touched until they have
 * been decoded. The jobs capture copies of the decoded values and nothing of the call itself.
 */
#include "features/advanced/security_settings/commands/security_settings_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/advanced/security_settings/security_settings.hpp"

namespace qm::advanced::commands {

call::Answer idle_lock_get(call::Call&) {
    return qm::call::answer_job([] { return idle_lock_settings(); });
}

call::Answer idle_lock_set(call::Call& call) {
    const auto minutes = call::Args(call).req<std::uint32_t>("minutes");
    return qm::call::answer_job([minutes] { return set_idle_lock_minutes(minutes); });
}

call::Answer two_fa_destructive_get(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return qm::call::answer_job([repo] { return two_fa_destructive(repo); });
}

call::Answer two_fa_destructive_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    const bool enabled = args.req<bool>("enabled");
    return qm::call::answer_job([repo, enabled] { return set_two_fa_destructive(repo, enabled); });
}

call::Answer webauthn_challenge(call::Call&) {
    // The verifier is fetched inside the job, and its reference stays valid there because it names
    // a function-local static.
    return qm::call::blocking_job(
        [] { return security_key_challenge(KeyKind::Webauthn, installed_presence_verifier()); });
}

call::Answer yubikey_challenge(call::Call&) {
    return qm::call::blocking_job(
        [] { return security_key_challenge(KeyKind::Yubikey, installed_presence_verifier()); });
}

}  // namespace qm::advanced::commands
