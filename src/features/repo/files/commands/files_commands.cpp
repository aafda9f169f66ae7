/*
 * Each command reads its arguments before it makes the blocking job, and the lambda captures path
 * and rel by value, so the job needs nothing from the call while it runs and its record becomes
 * the answer.
 */
#include "features/repo/files/commands/files_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/repo/files/repo_files.hpp"

namespace qm::repo_files {

call::Answer repo_view_file(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto rel = args.path("rel");
    return call::record_answer(call::blocking_job([path, rel] { return view_file(path, rel); }));
}

call::Answer repo_browse_dir(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto rel = args.path("rel");
    return call::record_answer(call::blocking_job([path, rel] { return browse_dir(path, rel); }));
}

}  // namespace qm::repo_files
