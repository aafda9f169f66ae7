#include "features/forge/commands/inbox_commands.hpp"

#include <optional>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/list_request_records.hpp"
#include "features/forge/releases.hpp"
#include "features/forge/unified_inbox.hpp"

namespace qm::forge::commands {
namespace {

// The options are read whole before the list starts, so an unreadable one sends nothing.
std::optional<forge::UnifiedListOptions> list_options(call::Call& call) {
    return call::Args(call).opt<forge::UnifiedListOptions>("opts");
}

// The list waits on one forge after another: a blocking-pool job, off the dispatcher's threads.
template <class List>
call::Answer run(call::Call& call, List list) {
    auto options = list_options(call);
    return call::record_answer(call::blocking_job([options = std::move(options), list = std::move(list)] {
        return list(options, forge::default_inbox_sources());
    }));
}

}  // namespace

call::Answer multiforge_unified_issues(call::Call& call) {
    return run(call, [](const auto& options, const auto& sources) {
        return forge::unified_issues_body(options, sources);
    });
}

call::Answer multiforge_unified_prs(call::Call& call) {
    return run(call, [](const auto& options, const auto& sources) {
        return forge::unified_pull_requests(options, sources);
    });
}

call::Answer multiforge_unified_releases(call::Call& call) {
    return run(call, [](const auto& options, const auto& sources) {
        return forge::unified_releases(options, sources);
    });
}

}  // namespace qm::forge::commands
