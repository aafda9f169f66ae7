/*
 * Reads and changes the commit identity, the signing settings and the SSH keys, with the work done
 * inside blocking jobs. A change is made first and audited after, in the same job, so an "ok"
 * entry means the change returned without throwing. Changes passed through audited_change also
 * leave a "failed" entry before the error goes on to the caller; the others write none from here.
 * Commands with nothing to report answer a literal null.
 */
#include "features/security/commands/signing_commands.hpp"

#include <nlohmann/json.hpp>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/security/audit.hpp"
#include "features/security/signing/identity.hpp"
#include "features/security/signing/ssh_keys.hpp"

namespace qm::security::commands {

using call::blocking_job;

namespace {

// Raw JSON text: the reply is the value null, not the string "null" in quotes.
call::Answer null_answer() { return call::Answer::raw("null"); }

// Runs a change; audits it "failed" (with the reason) when it throws, then rethrows.
template <class F>
void audited_change(const std::string& kind, const std::optional<std::string>& repo, const std::string& action,
                    std::optional<nlohmann::ordered_json> detail, F change) {
    // Only AppError is caught, so another exception type passes through without a "failed" entry.
    // Success is not audited here: callers must write that entry themselves after this returns.
    try {
        change();
    } catch (const AppError& e) {
        // The error joins the detail given: keys "key_id" and "sign" become "key_id", "sign" and
        // "error", while with no detail the entry holds the error alone.
        nlohmann::ordered_json failed = detail.value_or(nlohmann::ordered_json::object());
        failed["error"] = e.what();
        security::record_security_audit(kind, repo, action, "failed", std::move(failed));
        // Rethrown so that the caller's success entry is skipped and the command fails.
        throw;
    }
}

}  // namespace

call::Answer sec_identity_get(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return call::record_answer(blocking_job([repo] { return security::identity_get(repo); }));
}

call::Answer sec_identity_set(call::Call& call) {
    call::Args a(call);
    auto repo = a.repo("repo");
    auto name = a.req<std::string>("name");
    auto email = a.req<std::string>("email");
    return call::record_answer(blocking_job([=] {
        security::GitIdentity id = security::identity_set(repo, name, email);
        nlohmann::ordered_json detail;
        // The audit entry holds the name and e-mail address as requested, while the reply is the
        // identity that identity_set returned.
        detail["name"] = name;
        detail["email"] = email;
        security::record_security_audit("identity", repo, "set", "ok", std::move(detail));
        return id;
    }));
}

call::Answer sec_identity_clear(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    blocking_job([repo] {
        audited_change("identity", repo, "clear", std::nullopt, [&] { security::identity_clear(repo); });
        security::record_security_audit("identity", repo, "clear", "ok");
    });
    return null_answer();
}

call::Answer sec_gpg_list(call::Call&) {
    return call::record_answer(blocking_job([] { return security::list_gpg_secret_keys(); }));
}

call::Answer sec_gpg_set_signing(call::Call& call) {
    call::Args a(call);
    auto repo = a.repo("repo");
    auto key_id = a.req<std::string>("keyId");
    auto sign = a.req<bool>("signCommits");
    blocking_job([=] {
        nlohmann::ordered_json detail;
        detail["key_id"] = key_id;
        detail["sign"] = sign;
        // Passes a copy of detail, since the success entry below still needs it and only then
        // moves it away.
        audited_change("gpg", repo, "set_signing_key", detail, [&] { security::set_signing_key(repo, key_id, sign); });
        security::record_security_audit("gpg", repo, "set_signing_key", "ok", std::move(detail));
    });
    return null_answer();
}

call::Answer sec_signed_state(call::Call& call) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(blocking_job([path] { return security::signing_state(path); }));
}

call::Answer sec_signed_enforce(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto on = a.req<bool>("on");
    blocking_job([=] {
        audited_change("signed", path, "enforce", std::nullopt, [&] { security::set_signing_enforced(path, on); });
        // The outcome names the new state instead of "ok", so the outcome counts of sec_audit_day
        // tell switching on from switching off.
        security::record_security_audit("signed", path, "enforce", on ? "enabled" : "disabled");
    });
    return null_answer();
}

call::Answer sec_ssh_list(call::Call&) {
    return call::record_answer(blocking_job([] { return security::list_ssh_keys(); }));
}

call::Answer sec_ssh_agent_add(call::Call& call) {
    auto path = call::Args(call).abs_path("path");
    blocking_job([path] {
        security::ssh_agent_add(path);
        security::record_security_audit("ssh", std::nullopt, "agent_add", "ok", nlohmann::ordered_json{{"path", path}});
    });
    return null_answer();
}

call::Answer sec_ssh_agent_remove(call::Call& call) {
    auto path = call::Args(call).abs_path("path");
    blocking_job([path] {
        security::ssh_agent_remove(path);
        security::record_security_audit("ssh", std::nullopt, "agent_remove", "ok", nlohmann::ordered_json{{"path", path}});
    });
    return null_answer();
}

call::Answer sec_ssh_generate(call::Call& call) {
    auto req = call::Args(call).req<security::GenerateRequest>("req");
    return call::record_answer(blocking_job([req] {
        security::SshKeyInfo info = security::generate_ssh_key(req);
        // Only the file name is taken from the request, so no other field of it reaches this audit
        // entry.
        security::record_security_audit("ssh", std::nullopt, "generate", "ok",
                                        nlohmann::ordered_json{{"filename", req.filename}});
        return info;
    }));
}

}  // namespace qm::security::commands
