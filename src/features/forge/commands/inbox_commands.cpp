#include "features/forge/commands/inbox_commands.hpp"

#include <optional>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/list_request_records.hpp"
#include "features/forge/releases.hpp"
#include "features/forge/unified_inbox.hpp"

namespace qm::commands_forge_accounts {
namespace {

// The options are read whole before the list starts, so an unreadable one sends nothing.
std::optional<forge::UnifiedListOptions> list_options(ipc::Call& call) {
    return ipc::Args(call).opt<forge::UnifiedListOptions>("opts");
}

// The list waits on one forge after another: a blocking-pool job, off the dispatcher's threads.
template <class List>
ipc::Answer run(ipc::Call& call, List list) {
    auto options = list_options(call);
    return ipc::record_answer(commands::blocking_job([options = std::move(options), list = std::move(list)] {
        return list(options, forge::default_inbox_sources());
    }));
}

}  // namespace

ipc::Answer multiforge_unified_issues(ipc::Call& call) {
    return run(call, [](const auto& options, const auto& sources) {
        return forge::unified_issues_body(options, sources);
    });
}

ipc::Answer multiforge_unified_prs(ipc::Call& call) {
    return run(call, [](const auto& options, const auto& sources) {
        return forge::unified_pull_requests(options, sources);
    });
}

ipc::Answer multiforge_unified_releases(ipc::Call& call) {
    return run(call, [](const auto& options, const auto& sources) {
        return forge::unified_releases(options, sources);
    });
}

}  // namespace qm::commands_forge_accounts
