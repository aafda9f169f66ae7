/*
 * Gathers the workspace summary afresh on each call: the trust record first, then one walk for the
 * file count, then a stat of each candidate folder directly under the root. The cap bounds the
 * files counted, not the folders entered, so a tree of many folders and few files is still walked
 * whole.
 */
#include "features/ide/workspace_state.hpp"

#include <sys/stat.h>

#include <array>
#include <string_view>

#include "features/ide/path_gate.hpp"
#include "features/ide/trust.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace fs = std::filesystem;

FileCount count_workspace_files(const fs::path& root) {
    FileCount out;
    walk_workspace(
        root, -1,
        [&](const walk::Entry& e) {
            if (e.depth == 0 || e.kind != walk::Kind::File) return walk::Visit::Continue;
            // Counted before the test, so the 100000th file stops the walk with `count` at 100000;
            // `truncated` therefore means the cap was reached, even if no file followed.
            if (++out.count < kWorkspaceFileCap) return walk::Visit::Continue;
            out.truncated = true;
            return walk::Visit::Stop;
        },
        [](const walk::Failure&) { return walk::Visit::Continue; });
    return out;
}

std::vector<std::string> detect_source_roots(const fs::path& root) {
    // "src-native" is where desktop applications with a web front end keep their native side.
    static constexpr std::array<std::string_view, 9> kCandidates = {
        "src", "src-native", "app", "lib", "packages", "crates", "frontend", "backend", "source"};
    std::vector<std::string> out;
    for (std::string_view candidate : kCandidates) {
        struct stat st {};
        const fs::path folder = root / candidate;
        // A plain file named "lib" or a dangling link fails this test and is passed over.
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) out.emplace_back(candidate);
    }
    if (out.empty()) out.emplace_back(".");
    return out;
}

IdeWorkspaceState workspace_state(const fs::path& root) {
    IdeWorkspaceState state;
    state.repo_path = path_to_lossy_string(root);
    // Comes before the walk, so an error thrown here costs no file count.
    state.trusted = load_ide_trust_record(root).trusted;
    FileCount files = count_workspace_files(root);
    state.file_count = files.count;
    state.file_count_truncated = files.truncated;
    state.source_roots = detect_source_roots(root);
    state.ignored_dirs.assign(kIgnoredDirs.begin(), kIgnoredDirs.end());
    return state;
}

}  // namespace qm::ide
