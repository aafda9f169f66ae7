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

namespace qm::commands_forge_accounts {
namespace {

// A binding is looked up by the path the repository commands read (one canonical spelling), so
// it is stored in that spelling; a blank path stays blank for the body to refuse.
std::string binding_path(const ipc::Args& args, const std::string& sent) {
    std::string trimmed(utf8::trim_white_space(sent));
    if (trimmed.empty()) return trimmed;
    return args.repo_in("req", trimmed);
}

ipc::Answer bind_repository(const ipc::Args& args, const std::string& repo_path, std::string account_id) {
    std::string path = binding_path(args, repo_path);
    return ipc::record_answer(commands::blocking_job([path = std::move(path), id = std::move(account_id)] {
        return forge::set_repo_identity(path, id);
    }));
}

}  // namespace

ipc::Answer multiforge_accounts_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return forge::multiforge_config_load(); }));
}

ipc::Answer multiforge_account_upsert(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::AccountUpsertReq>("req");
    return ipc::record_answer(commands::blocking_job(
        [req = std::move(req)] { return forge::multiforge_account_upsert_body(req.account, req.token); }));
}

ipc::Answer multiforge_account_remove(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("accountId");
    return ipc::record_answer(
        commands::blocking_job([id = std::move(id)] { return forge::multiforge_account_remove_body(id); }));
}

ipc::Answer multiforge_account_set_active(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::AccountSetActiveReq>("req");
    return ipc::record_answer(commands::blocking_job([req = std::move(req)] {
        return forge::set_active_account(req.provider, req.host, req.account_id);
    }));
}

ipc::Answer multiforge_account_repo_identity_set(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<forge::RepoIdentitySetReq>("req");
    return bind_repository(args, req.repo_path, std::move(req.account_id));
}

ipc::Answer multiforge_account_expiring(ipc::Call& call) {
    const std::int64_t window = ipc::Args(call).opt<std::int64_t>("windowDays").value_or(14);
    return ipc::record_answer(commands::blocking_job([window] { return forge::list_expiring_accounts(window); }));
}

ipc::Answer forge_token_rotate(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::TokenRotateReq>("req");
    return ipc::record_answer(
        commands::blocking_job([req = std::move(req)] { return forge::rotate_account_token(req); }));
}

ipc::Answer forge_account_clone(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::AccountCloneReq>("req");
    return ipc::record_answer(
        commands::blocking_job([req = std::move(req)] { return forge::forge_account_clone_body(req); }));
}

ipc::Answer forge_repo_identity_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return forge::forge_repo_identity_list_body(); }));
}

ipc::Answer forge_repo_identity_set(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<forge::RepoIdentitySetReq>("req");
    return bind_repository(args, req.repo_path, std::move(req.account_id));
}

ipc::Answer forge_repo_identity_clear(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<forge::RepoIdentityClearReq>("req");
    return bind_repository(args, req.repo_path, {});
}

}  // namespace qm::commands_forge_accounts
