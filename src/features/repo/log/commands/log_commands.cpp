#include "features/repo/log/commands/log_commands.hpp"

#include <cstdint>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "git/log.hpp"

namespace qm::commands {

ipc::Answer repo_log(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto limit = args.req<std::uint32_t>("limit");
    return ipc::record_answer(blocking_job([path, limit] { return git::repo_commit_log(path, limit); }));
}

ipc::Answer repo_log_search(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto query = args.req<std::string>("query");
    auto mode = args.req<std::string>("mode");
    auto limit = args.req<std::uint32_t>("limit");
    return ipc::record_answer(blocking_job(
        [path, query, mode, limit] { return git::search_commit_log(path, query, mode, limit); }));
}

ipc::Answer file_history(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto limit = args.opt<std::uint32_t>("limit").value_or(0);  // 0: the walk's default
    return ipc::record_answer(blocking_job([path, file, limit] { return git::file_history_walk(path, file, limit); }));
}

}  // namespace qm::commands
