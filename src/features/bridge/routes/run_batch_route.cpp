/*
 * Runs one operation over many repositories, one after another, and answers with a result for
 * each. The targets are the call's confined repositories when the body has a path list, otherwise
 * those that discovery finds from the configuration. The whole batch counts as one call in the
 * rate windows, while each repository gets its own log and audit entry under the operation's
 * label. An operation that fails in one repository does not stop the others, so the reply is 200
 * even when none succeeded.
 */
#include "features/bridge/routes/run_batch_route.hpp"

#include <fmt/format.h>

#include "core/call/frame.hpp"
#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "features/discovery/find_repos.hpp"
#include "features/indexer/worker_pool.hpp"
#include "features/repo/batch/batch_runner.hpp"
#include "git/status.hpp"

namespace qm::bridge {
namespace {

constexpr std::string_view kTool = "run_batch";

// The operation on one repository, every failure as an AppError.
git::GitOutput run_one(const std::string& path, const repo_batch::BatchOp& op) {
    // The permit is acquired inside the try, so a failure there is converted as well. The
    // conversion matters because the loop below catches AppError alone: another exception would
    // end the batch and lose the results gathered so far.
    try {
        indexer::WorkerPermit permit = indexer::worker_pool_acquire();
        return repo_batch::run_batch_op(path, op);
    } catch (...) {
        call::rethrow_job_failure(std::current_exception());
    }
}

}  // namespace

BridgeReply run_batch_route(RouteCall& call, repo_batch::RunBatchBody& body) {
    McpStateInner& state = call.state;
    // Checked before discovery, so a refused call reads no configuration and searches no folders.
    if (auto wait = mcp_rate_limit_check(state, kTool)) return mcp_rate_limited_reply(kTool, *wait);

    std::vector<std::string> paths;
    // The presence of the list decides, not its length: an empty list does not fall back to
    // discovery.
    if (body.paths) {
        for (const TrackedRepo& repo : call.repos) paths.push_back(repo.path);
    } else {
        try {
            const state::AppConfig config = state::read_config_file();
            for (auto& repo : discovery::find_repos(config.roots, config.extra_paths, config.max_depth))
                paths.push_back(std::move(repo.path));
        } catch (const AppError& e) {
            return mcp_internal_error_reply(e);
        }
    }
    // Nothing has been logged or audited up to here, though the rate windows have counted the
    // call.
    if (paths.empty()) return mcp_text_error_reply("no paths to run batch op against");

    const std::string label(repo_batch::batch_op_label(body.op));
    nlohmann::json results = nlohmann::json::array();
    std::size_t succeeded = 0;
    for (const std::string& path : paths) {
        const std::string name = git::last_path_name(path).value_or(path);
        try {
            git::GitOutput out = run_one(path, body.op);
            // Done before the first use of the two texts, so the log, the audit ring and the reply
            // all get the stripped form.
            out.stdout = strip_url_credentials(out.stdout);
            out.stderr = strip_url_credentials(out.stderr);
            const bool ok = out.exit_code == 0;
            record_bridge_op(state, label, path, out, std::nullopt);
            mcp_audit_record(state, label, path, ok, ok ? std::nullopt : std::optional<std::string>(out.stderr));
            if (ok) ++succeeded;
            results.push_back({{"command", out.command},
                               {"exit_code", out.exit_code ? nlohmann::json(*out.exit_code) : nlohmann::json()},
                               {"name", name},
                               {"ok", ok},
                               {"path", path},
                               {"stderr", out.stderr},
                               {"stdout", out.stdout}});
        } catch (const AppError& e) {
            const std::string text = strip_url_credentials(e.text());
            // No git output exists after a throw, so one is put together for the log; its exit
            // code 1 does not come from git.
            git::GitOutput failed{.stdout = {}, .stderr = text, .exit_code = 1, .command = "batch " + label};
            record_bridge_op(state, label, path, failed, text);
            mcp_audit_record(state, label, path, false, text);
            results.push_back({{"error", bridge_error_text(e.text())}, {"name", name}, {"ok", false}, {"path", path}});
        }
    }
    // Read before `results` is moved into the reply, after which its size could no longer be
    // relied on. With three paths and one failure, total is 3 and succeeded 2.
    const std::size_t total = results.size();
    return BridgeReply{200, nlohmann::json{{"ok", true},
                                           {"op", label},
                                           {"results", std::move(results)},
                                           {"succeeded", succeeded},
                                           {"total", total}}};
}

}  // namespace qm::bridge
