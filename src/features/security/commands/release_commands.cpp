/*
 * Runs a release cut as a blocking job, handing it today's UTC date and a way to emit events.
 */
#include "features/security/commands/release_commands.hpp"

#include <ctime>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/security/release/release_cut.hpp"

namespace qm::commands_security_release {

using commands::blocking_job;

namespace {

std::string utc_today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // gmtime_r fills the caller's own tm, so concurrent calls do not share a buffer as they would
    // with gmtime.
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

}  // namespace

ipc::Answer autocommit_release_cut(ipc::Call& call) {
    ipc::Args a(call);
    auto req = a.req<autocommit::CutReleaseReq>("req");
    req.repo = a.repo_in("req", req.repo);
    security::ReleaseCutContext context;
    context.utc_date = utc_today();
    // Without an app, emit stays unset; otherwise the callback holds its own copy of app.
    if (auto app = call.app)
        context.emit = [app](std::string_view event, const nlohmann::json& payload) { app->emit(event, payload); };
    return ipc::record_answer(blocking_job([req, context] { return security::cut_release(req, context); }));
}

}  // namespace qm::commands_security_release
