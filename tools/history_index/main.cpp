// quillmoor-history-index: brings the analytics store up to date with one repository, in a
// process of its own, for the window (which starts it and relays what it tells).
//
//   quillmoor-history-index [--] PATH
//
// Standard output, one line each: "progress INDEXED SEEN HEAD INITIAL" after every full batch of
// commits, then "done WRITTEN" (exit 0) or "failed KIND PAYLOAD" (exit 1, KIND the number of the
// error's kind). Bad usage: a message on standard error and exit status 2.
#include <cstdio>
#include <string>

#include "core/platform/freed_memory.hpp"
#include "core/platform/log.hpp"
#include "features/analytics/history_indexer.hpp"

int main(int argc, char** argv) {
    int first = 1;
    if (first < argc && std::string(argv[first]) == "--") ++first;
    if (argc - first != 1) {
        std::fputs("usage: quillmoor-history-index [--] PATH\n", stderr);
        return 2;
    }
    qm::log::init_from_env();
    // One job, then the process ends: what it frees it keeps for its next allocations.
    qm::platform::keep_freed_memory();
    return qm::analytics::run_index_helper(argv[first], stdout);
}
