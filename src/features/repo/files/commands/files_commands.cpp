#include "features/repo/files/commands/files_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/repo/files/repo_files.hpp"

namespace qm::repo_files {

ipc::Answer repo_view_file(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto rel = args.path("rel");
    return ipc::record_answer(commands::blocking_job([path, rel] { return view_file(path, rel); }));
}

ipc::Answer repo_browse_dir(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto rel = args.path("rel");
    return ipc::record_answer(commands::blocking_job([path, rel] { return browse_dir(path, rel); }));
}

}  // namespace qm::repo_files
