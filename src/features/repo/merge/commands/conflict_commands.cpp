#include "features/repo/merge/commands/conflict_commands.hpp"

#include <array>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "git/conflicts.hpp"

namespace qm::commands {

ipc::Answer conflict_files(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(blocking_job([path] { return git::list_conflict_files(path); }));
}

ipc::Answer conflict_versions(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    return ipc::record_answer(blocking_job([path, file] { return git::read_conflict_versions(path, file); }));
}

ipc::Answer conflict_resolve_with(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto source = args.req<std::string>("source");
    blocking_job([path, file, source] { git::resolve_conflict_with_source(path, file, source); });
    return {};
}

ipc::Answer conflict_resolve_with_content(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto content = args.req<std::string>("content");
    blocking_job([path, file, content] { git::resolve_conflict_with_content(path, file, content); });
    return {};
}

}  // namespace qm::commands
