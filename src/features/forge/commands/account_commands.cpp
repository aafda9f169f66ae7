#include "features/forge/commands/account_commands.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/account_clone.hpp"
#include "features/forge/account_request_records.hpp"
#include "features/forge/account_rotation.hpp"
#include "features/forge/account_selection.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/multiforge.hpp"
#include "features/forge/multiforge_request_records.hpp"

namespace qm::forge::commands {
namespace {

// A binding is looked up by the path the repository commands read (one canonical spelling), so
// it is stored in that spelling; a blank path stays blank for the body to refuse.
std::string binding_path(const call::Args& args, const std::string& sent) {
    std::string trimmed(utf8::trim_white_space(sent));
    if (trimmed.empty()) return trimmed;
    return args.repo_in("req", trimmed);
}

call::Answer bind_repository(const call::Args& args, const std::string& repo_path, std::string account_id) {
    std::string path = binding_path(args, repo_path);
    return call::record_answer(call::blocking_job([path = std::move(path), id = std::move(account_id)] {
        return forge::set_repo_identity(path, id);
    }));
}

}  // namespace

call::Answer multiforge_accounts_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return forge::multiforge_config_load(); }));
}

call::Answer multiforge_account_upsert(call::Call& call) {
    auto req = call::Args(call).req<forge::AccountUpsertReq>("req");
    return call::record_answer(call::blocking_job(
        [req = std::move(req)] { return forge::multiforge_account_upsert_body(req.account, req.token); }));
}

call::Answer multiforge_account_remove(call::Call& call) {
    auto id = call::Args(call).req<std::string>("accountId");
    return call::record_answer(
        call::blocking_job([id = std::move(id)] { return forge::multiforge_account_remove_body(id); }));
}

call::Answer multiforge_account_set_active(call::Call& call) {
    auto req = call::Args(call).req<forge::AccountSetActiveReq>("req");
    return call::record_answer(call::blocking_job([req = std::move(req)] {
        return forge::set_active_account(req.provider, req.host, req.account_id);
    }));
}

call::Answer multiforge_account_repo_identity_set(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::RepoIdentitySetReq>("req");
    return bind_repository(args, req.repo_path, std::move(req.account_id));
}

call::Answer multiforge_account_expiring(call::Call& call) {
    const std::int64_t window = call::Args(call).opt<std::int64_t>("windowDays").value_or(14);
    return call::record_answer(call::blocking_job([window] { return forge::list_expiring_accounts(window); }));
}

call::Answer forge_token_rotate(call::Call& call) {
    auto req = call::Args(call).req<forge::TokenRotateReq>("req");
    return call::record_answer(
        call::blocking_job([req = std::move(req)] { return forge::rotate_account_token(req); }));
}

call::Answer forge_account_clone(call::Call& call) {
    auto req = call::Args(call).req<forge::AccountCloneReq>("req");
    return call::record_answer(
        call::blocking_job([req = std::move(req)] { return forge::forge_account_clone_body(req); }));
}

call::Answer forge_repo_identity_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return forge::forge_repo_identity_list_body(); }));
}

call::Answer forge_repo_identity_set(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::RepoIdentitySetReq>("req");
    return bind_repository(args, req.repo_path, std::move(req.account_id));
}

call::Answer forge_repo_identity_clear(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::RepoIdentityClearReq>("req");
    return bind_repository(args, req.repo_path, {});
}

}  // namespace qm::forge::commands
