#include "features/insights/commands/timeline_commands.hpp"

#include <algorithm>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/time_text.hpp"
#include "features/insights/timeline.hpp"
#include "git/log.hpp"

namespace qm::insights::commands {

call::Answer viz_commit_timeline(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto granularity = a.opt<std::string>("granularity").value_or("week");
    // A bound on the commits one call holds in memory, whatever the caller asks for.
    auto limit = std::min(a.opt<std::uint32_t>("limit").value_or(5000), insights::kTimelineMaxLimit);
    return call::record_answer(call::blocking_job([=] {
        auto commits = git::repo_commit_log(path, limit);
        return insights::build_commit_timeline(commits, granularity, time_text::unix_now());
    }));
}

}  // namespace qm::insights::commands
