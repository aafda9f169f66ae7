#pragma once
// The one folder walk of the security scans: depth first, the start itself first, each folder's
// entries in the order the file system lists them, symbolic links below the start never followed
// (one given as the start is), entries that cannot be read passed over without a word.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace qm::security {

struct WalkOptions {
    // The deepest entry visited: the start is depth 0, its entries depth 1. None: no limit.
    std::optional<int> max_depth;
    // Entries whose own name (invalid UTF-8 replaced) is one of these are passed over, and nothing
    // below such a folder is visited. This holds for the start itself too.
    std::span<const std::string_view> skipped_names;
};

enum class WalkStep { go_on, stop };

// Calls `on_file` for every regular file of the walk (symbolic links, folders and special files
// are not handed over). True when `on_file` stopped the walk while entries (of any kind, skipped
// names aside) were left to visit.
bool walk_regular_files(const std::filesystem::path& start, const WalkOptions& options,
                        const std::function<WalkStep(const std::filesystem::path&)>& on_file);

// A file of the walk with the folder it was found in, open: `name` opened relative to `folder`
// (openat) is the file, without another look-up of the whole path. Both are valid only during
// the call.
struct WalkedFile {
    const std::filesystem::path& path;
    int folder;        // a descriptor of the file's folder (AT_FDCWD for a start that is a file)
    const char* name;  // the file's name in it (the whole path for such a start)
};

// The same walk, each file handed over with its open folder.
bool walk_regular_files_at(const std::filesystem::path& start, const WalkOptions& options,
                           const std::function<WalkStep(const WalkedFile&)>& on_file);

}  // namespace qm::security
