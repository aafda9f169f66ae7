// quillmoor-history-index: the window's helper for long histories. It runs one job on one
// repository in a process of its own, for the window, which starts it and relays what it tells
// (core/platform/helper_process: "alive" and "log" lines, then "done ANSWER" or "failed ERROR" on
// standard output).
//
//   quillmoor-history-index [--] PATH
//       brings the analytics store up to date with the repository: "progress INDEXED SEEN HEAD
//       INITIAL" after every full batch of commits, then "done WRITTEN"
//   quillmoor-history-index --graph-page ARGUMENTS [--] PATH
//       one page of the commit graph (ARGUMENTS: its JSON arguments), answered as its JSON
//   quillmoor-history-index --insight NAME ARGUMENTS [--] PATH
//       one report of the insights (features/insights/helper_jobs.hpp), answered as its JSON
//
// Bad usage: a message on standard error and exit status 2.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/platform/freed_memory.hpp"
#include "core/platform/helper_process.hpp"
#include "features/analytics/history_indexer.hpp"
#include "features/insights/helper_jobs.hpp"
#include "features/insights/jobs/insight_jobs.hpp"
#include "features/repo/graph/graph.hpp"

int main(int argc, char** argv) {
    int first = 1;
    std::string job, name, arguments;
    if (first + 1 < argc && std::string_view(argv[first]) == qm::repo::kGraphPageJob) {
        job = argv[first];
        arguments = argv[first + 1];
        first += 2;
    } else if (first + 2 < argc && std::string_view(argv[first]) == qm::insights::kInsightJob) {
        job = argv[first];
        name = argv[first + 1];
        arguments = argv[first + 2];
        first += 3;
    }
    if (first < argc && std::string(argv[first]) == "--") ++first;
    if (argc - first != 1) {
        std::fputs("usage: quillmoor-history-index [--graph-page ARGUMENTS | --insight NAME ARGUMENTS] [--] PATH\n", stderr);
        return 2;
    }
    const std::string path = argv[first];
    // Its log lines go to the window, which logs them as its own.
    qm::platform::log_to_helper_output(stdout);
    // One job, then the process ends: what it frees it keeps for its next allocations.
    qm::platform::keep_freed_memory();
    if (job.empty()) return qm::analytics::run_index_helper(path, stdout);
    return qm::platform::answer_helper(stdout, [&] {
        return name.empty() ? qm::repo::graph_page_job(path, arguments) : qm::insights::insight_job(path, name, arguments);
    });
}
