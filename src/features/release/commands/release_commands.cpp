/*
 * Answers the release-cut command by resolving its arguments, preparing the context and handing
 * the cut to a blocking job.
 */
#include "features/release/commands/release_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/time_text.hpp"
#include "features/release/release_cut.hpp"

namespace qm::release::commands {

using call::blocking_job;

call::Answer autocommit_release_cut(call::Call& call) {
    call::Args a(call);
    auto req = a.req<autocommit::CutReleaseReq>("req");
    req.repo = a.repo_in("req", req.repo);
    release::ReleaseCutContext context;
    context.utc_date = time_text::utc_seconds_text(time_text::unix_now()).substr(0, 10);  // "%Y-%m-%d"
    // Without an app, emit keeps its default; otherwise the lambda holds its own copy of app.
    if (auto app = call.app)
        context.emit = [app](std::string_view event, const nlohmann::json& payload) { app->emit(event, payload); };
    // req and context are captured by value, so the job doesn't depend on this function's locals.
    return call::record_answer(blocking_job([req, context] { return release::cut_release(req, context); }));
}

}  // namespace qm::release::commands
