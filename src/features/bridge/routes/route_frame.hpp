#pragma once
// The frame every bridge route's handler runs in, read and changing routes alike. The router
// (server/router.hpp) has already let the guard check the request, read the route's input (its
// JSON body record or query) and confined every repository the body names (TrackedRepo); the
// handler gets a RouteCall and that input, runs on the blocking pool, and answers a BridgeReply.
//
// A read route reads and answers; an AppError it throws becomes the 500 reply, anything else
// thrown the 500 reply of a failed task:
//
//   BridgeReply refs_route(RouteCall& call, PathBody&) {
//       return BridgeReply{200, {{"ok", true}, {"refs", list_refs(call.repo().path)}}};
//   }
//
// A changing route passes the rate limit and records its call through run_changing (work that
// yields a message) or run_git_route (one git run):
//
//   BridgeReply stage_route(RouteCall& call, StageBody& body) {
//       return run_changing(call, {"stage", call.repo().as_sent}, [&] {
//           const std::size_t n = stage_files(call.repo().path, body.files);
//           return WorkResult{fmt::format("staged {} file(s)", n), {200, {{"ok", true}, {"staged", n}}}};
//       });
//   }
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/records/json_value_writer.hpp"
#include "core/records/record.hpp"
#include "features/bridge/routes/confinement.hpp"
#include "features/bridge/routes/replies.hpp"
#include "features/bridge/routes/route_services.hpp"
#include "git/runner.hpp"

namespace qm::bridge {

// What a handler receives besides its input.
struct RouteCall {
    McpStateInner& state;
    std::shared_ptr<McpAccessState> access;  // the request's extension
    std::string query;                       // the raw query, without "?"
    std::vector<TrackedRepo> repos;          // the body's repositories, confined, in field order

    // The first repository of the body; throws AppError Invalid when the body names none.
    const TrackedRepo& repo() const;
};

// A record written whole as the reply, in its declared member order.
template <class R>
BridgeReply record_reply(const R& record, int status = 200) {
    return BridgeReply{status, nullptr, records::to_json(record)};
}

// The success reply of a read: 200 {"ok": true, member: value}.
BridgeReply payload_reply(std::string_view member, nlohmann::json value);

// A record (or a list or map of them) as a JSON value, to be placed in a reply object.
template <class R>
nlohmann::json record_value(const R& record) {
    return records::to_value(record);
}

// The git reply: 200 {"command", "exit_code", "ok": exit code is 0, "stderr", "stdout"}.
BridgeReply mcp_git_reply(const git::GitOutput& out);

// How a route answers an AppError of its work.
enum class ErrorReply {
    Internal,      // 500 with the sanitised text (the rule)
    InvalidAs400,  // Invalid: 400 with the message alone; any other kind 500
    Result,        // as mcp_result_reply: Invalid and RepoNotFound 400 with their inner text
    All400,        // every kind 400 with the sanitised display text (the sync routes)
};
BridgeReply error_reply(const AppError& error, ErrorReply how);

// What a changing route's work gives: the message the logs keep and the reply.
struct WorkResult {
    std::string message;
    BridgeReply reply;
};

struct Changing {
    std::string_view tool;  // the rate window's, the operation log's and the audit ring's name
    std::string repo;       // the repository as the client sent it, "(ui)" or "(system)"
    ErrorReply errors = ErrorReply::Internal;
    bool rate_checked = true;  // false: a route the rate windows do not count
};

// The rate check under the tool (429, and nothing runs or is recorded), then the work; its
// message or its error's text goes to the operation log and the audit ring. Work that ends by
// anything but an AppError is audited alone and answered 500.
template <class Work>
BridgeReply run_changing(RouteCall& call, const Changing& how, Work&& work) {
    if (how.rate_checked)
        if (auto wait = mcp_rate_limit_check(call.state, how.tool)) return mcp_rate_limited_reply(how.tool, *wait);
    try {
        WorkResult result = std::forward<Work>(work)();
        record_tool_result(call.state, how.tool, how.repo, result.message);
        return std::move(result.reply);
    } catch (const AppError& e) {
        record_tool_result(call.state, how.tool, how.repo, std::unexpected(e.text()));
        return error_reply(e, how.errors);
    } catch (...) {
        const std::string text = task_failure_text(std::current_exception());
        mcp_audit_record(call.state, how.tool, how.repo, false, text);
        return mcp_internal_error_reply(std::string_view(text));
    }
}

// The rate check, then one git run (`run` answers its GitOutput): the run goes to the operation
// log and the audit ring (ok when git exited with 0, git's error output as the error) and is
// answered by `reply` from the run, whatever its exit code. A run that could not be made (git not
// started, the offline gate holding it back, the push gate refusing it) or a reply that could not
// be made is audited alone and answered 500. A run that reached git is recorded under `ran_as`
// when one is given (an abort under "abort_merge"), a failure always under `tool`.
template <class Run, class Reply>
BridgeReply run_git_route_with(RouteCall& call, std::string_view tool, const std::string& repo, Run&& run,
                               Reply&& reply, std::string_view ran_as = {}) {
    if (auto wait = mcp_rate_limit_check(call.state, tool)) return mcp_rate_limited_reply(tool, *wait);
    try {
        git::GitOutput out = std::forward<Run>(run)();
        const bool ok = out.exit_code == 0;
        const std::string_view name = ran_as.empty() ? tool : ran_as;
        record_bridge_op(call.state, name, repo, out, std::nullopt);
        mcp_audit_record(call.state, name, repo, ok, ok ? std::nullopt : std::optional<std::string>(out.stderr));
        return std::forward<Reply>(reply)(std::move(out));
    } catch (...) {
        const std::string text = task_failure_text(std::current_exception());
        mcp_audit_record(call.state, tool, repo, false, text);
        return mcp_internal_error_reply(std::string_view(text));
    }
}

// run_git_route_with answering the git reply.
template <class Run>
BridgeReply run_git_route(RouteCall& call, std::string_view tool, const std::string& repo, Run&& run,
                          std::string_view ran_as = {}) {
    return run_git_route_with(
        call, tool, repo, std::forward<Run>(run), [](const git::GitOutput& out) { return mcp_git_reply(out); }, ran_as);
}

// An AI route that proposes and changes nothing: the rate check under the tool, then the work
// with the application handle the bridge holds (none before the window attached it; the engine
// then announces no budget warning). The outcome goes to the audit ring alone, under the tool and
// the repository as sent, and is answered 200 {"ok": true, "result": the work's value}, or as
// mcp_ai_error_reply (the tool as the feature) for an AppError.
template <class Work>
BridgeReply run_ai_route(RouteCall& call, std::string_view tool, const std::string& repo, Work&& work) {
    if (auto wait = mcp_rate_limit_check(call.state, tool)) return mcp_rate_limited_reply(tool, *wait);
    std::shared_ptr<call::AppHandle> app;
    {
        std::shared_lock lock(call.state.lock);
        app = call.state.app_handle;
    }
    try {
        nlohmann::json result = std::forward<Work>(work)(app);
        mcp_audit_record(call.state, tool, repo, true, std::nullopt);
        return BridgeReply{200, nlohmann::json{{"ok", true}, {"result", std::move(result)}}};
    } catch (const AppError& e) {
        mcp_audit_record(call.state, tool, repo, false, e.text());
        return mcp_ai_error_reply(tool, e);
    } catch (...) {
        const std::string text = task_failure_text(std::current_exception());
        mcp_audit_record(call.state, tool, repo, false, text);
        return mcp_internal_error_reply(std::string_view(text));
    }
}

}  // namespace qm::bridge
