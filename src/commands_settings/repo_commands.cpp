/*
 * Answers the commands that search for repositories and show a repository's files and folders.
 * Each handler reads all its arguments on the calling side, then gives a closure holding them to
 * blocking_job and turns the returned value into a record answer. Nothing is kept between calls.
 */
#include "commands_settings/repo_commands.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/frame.hpp"
#include "discovery/find_repos.hpp"
#include "repo_files/repo_files.hpp"

namespace qm::commands_settings {

ipc::Answer discover_repos(ipc::Call& call) {
    ipc::Args args(call);
    auto roots = args.req<std::vector<std::string>>("roots");
    auto extras = args.req<std::vector<std::string>>("extras");
    // The key is camelCase as the caller sends it, unlike the local's name; the two must not be
    // aligned.
    auto max_depth = args.req<std::uint32_t>("maxDepth");
    return ipc::record_answer(commands::blocking_job(
        [roots = std::move(roots), extras = std::move(extras), max_depth] {
            return discovery::find_repos(roots, extras, max_depth);
        }));
}

ipc::Answer repo_view_file(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.req<std::string>("path");
    auto rel = args.req<std::string>("rel");
    return ipc::record_answer(commands::blocking_job([path, rel] { return repo_files::view_file(path, rel); }));
}

ipc::Answer repo_browse_dir(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.req<std::string>("path");
    auto rel = args.req<std::string>("rel");
    return ipc::record_answer(commands::blocking_job([path, rel] { return repo_files::browse_dir(path, rel); }));
}

namespace {

constexpr std::array kBindings{
    ipc::CommandBinding{"discover_repos", &ipc::wrap<discover_repos>},
    ipc::CommandBinding{"repo_view_file", &ipc::wrap<repo_view_file>},
    ipc::CommandBinding{"repo_browse_dir", &ipc::wrap<repo_browse_dir>},
};

}  // namespace

// Named apart from bindings() and forge_bindings(), which share this namespace and signature;
// equal names would clash at link time.
std::span<const ipc::CommandBinding> repo_bindings() { return kBindings; }

}  // namespace qm::commands_settings
