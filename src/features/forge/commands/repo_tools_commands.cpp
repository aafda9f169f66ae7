/*
 * Serves repository tools that act through a stored forge account. Most handlers are one call to
 * account_tool or account_address, which read `req`, take the account id from it and run a small
 * lambda in a blocking-pool job. account_tool gives the lambda a request context for talking to
 * the forge; account_address gives it only the account, for building addresses. Two handlers
 * differ: one takes separate arguments and the other inspects a local folder without an account.
 */
#include "features/forge/commands/repo_tools_commands.hpp"

#include <string>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/forge/artifacts.hpp"
#include "features/forge/automerge.hpp"
#include "features/forge/branch_protection.hpp"
#include "features/forge/cloud_ide.hpp"
#include "features/forge/coverage_trend.hpp"
#include "features/forge/forge_request_context.hpp"
#include "features/forge/homepage.hpp"
#include "features/forge/milestones.hpp"
#include "features/forge/project_boards.hpp"
#include "features/forge/repo_transfer.hpp"
#include "features/forge/request_records.hpp"
#include "features/forge/tool_request_records.hpp"
#include "features/forge/wiki.hpp"

namespace qm::forge::commands {
namespace {

using forge::ForgeRequestContext;

// `work` with the account's context, all on the blocking pool (the accounts file, the keyring
// and the forge all block); the account and the client come before anything else.
template <class F>
auto with_account(std::string account_id, F work) {
    return call::blocking_job([account_id = std::move(account_id), work = std::move(work)] {
        // The context is created for this one call and goes away when work returns, so work must
        // return a value that does not point into it. If opening fails, work never runs.
        return work(ForgeRequestContext::open(account_id));
    });
}

// `work` with the account alone: address builders that send nothing still need the account
// (and fail, as the others do, without its token).
template <class F>
auto with_account_only(std::string account_id, F work) {
    return call::blocking_job([account_id = std::move(account_id), work = std::move(work)] {
        // The token is loaded along with the account but not handed on, so an address builder has
        // no way to put it in a link.
        return work(forge::load_account_and_token(account_id).account);
    });
}

// A tool whose `req` names its account: `work(ctx, req)` answered as its record.
template <class Req, class F>
call::Answer account_tool(call::Call& call, F work) {
    // Req must have an account_id field; the template does not compile for a request type without
    // one.
    auto req = call::Args(call).req<Req>("req");
    // A copy, not a move, for two reasons. The full request goes on to work, which may pass it
    // along whole, as the project boards handler does. And req is moved into the lambda within the
    // same call that takes the id, where argument order is unspecified, so reading req.account_id
    // there could find an emptied string.
    std::string account_id = req.account_id;
    return call::record_answer(
        with_account(std::move(account_id),
                     [req = std::move(req), work](const ForgeRequestContext& ctx) { return work(ctx, req); }));
}

// An address builder whose `req` names its account: `work(account, req)`.
template <class Req, class F>
call::Answer account_address(call::Call& call, F work) {
    auto req = call::Args(call).req<Req>("req");
    // Copied before req is moved, for the same reason as in account_tool.
    std::string account_id = req.account_id;
    return call::record_answer(with_account_only(
        std::move(account_id), [req = std::move(req), work](const forge::ForgeAccount& a) { return work(a, req); }));
}

}  // namespace

call::Answer forge_branch_protection_get(call::Call& call) {
    return account_tool<forge::BranchProtectionReq>(call, [](const ForgeRequestContext& ctx, const auto& req) {
        return forge::get_branch_protection(ctx, req.repo, req.branch);
    });
}

call::Answer forge_branch_protection_set(call::Call& call) {
    return account_tool<forge::BranchProtectionSetReq>(call, [](const ForgeRequestContext& ctx, const auto& req) {
        return forge::set_branch_protection(ctx, req.repo, req.branch, req.protection);
    });
}

call::Answer forge_automerge_get(call::Call& call) {
    // There is no `req` record here: account and repository arrive as two top-level arguments, so
    // the handler calls with_account itself instead of going through account_tool.
    const call::Args args(call);
    auto account_id = args.req<std::string>("accountId");
    auto repo = args.req<std::string>("repo");
    return call::record_answer(with_account(
        std::move(account_id), [repo](const ForgeRequestContext& ctx) { return forge::read_automerge(ctx, repo); }));
}

call::Answer forge_automerge_set(call::Call& call) {
    return account_tool<forge::AutomergeReq>(call, [](const ForgeRequestContext& ctx, const auto& req) {
        return forge::set_automerge(ctx, req.repo, req.enabled);
    });
}

call::Answer unified_forge_milestones(call::Call& call) {
    return account_tool<forge::MilestonesReq>(call, [](const ForgeRequestContext& ctx, const auto& req) {
        return forge::list_milestones(ctx, req.repo, req.state);
    });
}

call::Answer forge_project_boards_list(call::Call& call) {
    // The whole request is passed on, so list_project_boards picks the fields it needs.
    return account_tool<forge::ProjectBoardsReq>(
        call, [](const ForgeRequestContext& ctx, const auto& req) { return forge::list_project_boards(ctx, req); });
}

call::Answer forge_wiki_pages(call::Call& call) {
    return account_tool<forge::WikiReq>(
        call, [](const ForgeRequestContext& ctx, const auto& req) { return forge::list_wiki_pages(ctx, req.repo); });
}

call::Answer forge_wiki_clone_url(call::Call& call) {
    // Nothing is fetched from the forge, so an address is no proof that the repository has a wiki.
    return account_address<forge::WikiReq>(
        call, [](const forge::ForgeAccount& a, const auto& req) { return forge::wiki_clone_url(a, req.repo); });
}

call::Answer forge_pipeline_artifacts(call::Call& call) {
    return account_tool<forge::ArtifactsReq>(call, [](const ForgeRequestContext& ctx, const auto& req) {
        return forge::list_pipeline_artifacts(ctx, req.repo, req.run_id);
    });
}

call::Answer forge_coverage_trend(call::Call& call) {
    return account_tool<forge::CoverageReq>(call, [](const ForgeRequestContext& ctx, const auto& req) {
        return forge::coverage_trend(ctx, req.repo, req.ref_filter);
    });
}

call::Answer gitpod_url(call::Call& call) {
    return account_address<forge::LauncherReq>(call, [](const forge::ForgeAccount& a, const auto& req) {
        // Uses the same request type as codespaces_url, so a change to LauncherReq affects both
        // launchers.
        return forge::gitpod_launch_url(a, req.repo, req.branch);
    });
}

call::Answer codespaces_url(call::Call& call) {
    return account_address<forge::LauncherReq>(call, [](const forge::ForgeAccount& a, const auto& req) {
        return forge::codespaces_launch_url(a, req.repo, req.branch);
    });
}

call::Answer devcontainer_detect(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::DevcontainerReq>("req");
    // The folder goes through abs_path_in rather than the repo_in used for repositories elsewhere.
    // The result is kept in its own variable, and the job receives that alone, not req.
    std::string path = args.abs_path_in("req", req.repo_path);
    return call::record_answer(
        call::blocking_job([path = std::move(path)] { return forge::detect_devcontainer(path); }));
}

call::Answer repo_transfer_checklist(call::Call& call) {
    // Takes the same repository and new owner as the transfer itself but has no confirmation step.
    return account_tool<forge::TransferChecklistReq>(call, [](const ForgeRequestContext& ctx, const auto& req) {
        return forge::transfer_checklist(ctx, req.repo, req.new_owner);
    });
}

call::Answer repo_transfer_execute(call::Call& call) {
    // Nothing is looked up, let alone sent, without the user's explicit confirmation.
    if (!call::Args(call).req<forge::TransferExecuteReq>("req").confirm)
        throw AppError::invalid("confirmation flag required for repo transfer");
    // The request is read a second time here. The lambda passes on only the repository and new
    // owner, so transfer_repository never learns about confirm; the check above is the one place
    // in this handler where the flag counts, and it must stay ahead of this call.
    return account_tool<forge::TransferExecuteReq>(call, [](const ForgeRequestContext& ctx, const auto& req) {
        return forge::transfer_repository(ctx, req.repo, req.new_owner);
    });
}

call::Answer forge_repo_homepage_set(call::Call& call) {
    return account_tool<forge::HomepageReq>(call, [](const ForgeRequestContext& ctx, const auto& req) {
        // The homepage text is handed over exactly as read, including when it is empty.
        return forge::set_repo_homepage(ctx, req.repo, req.homepage);
    });
}

}  // namespace qm::forge::commands
