#pragma once
// A folder tree packed into a POSIX ustar archive held in memory, with no archive library.
//
// Files keep whether they are executable (mode 0755, else 0644) and their modification time;
// folders are 0755 with their own time; owner and group are 0 with no names. A path longer than
// 100 bytes is split at a "/" into the 155-byte prefix field and the 100-byte name field. Symbolic
// links, sockets, pipes and devices are left out. A file of 8 GiB or more does not fit the size
// field and is refused before it is read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::sync {

// The largest size the 11 octal digits of the size field hold, plus one (8 GiB).
inline constexpr std::uint64_t kTarSizeLimit = 1ull << 33;

struct TarEntryMeta {
    bool executable = false;  // files only: mode 0755 instead of 0644
    std::int64_t mtime = 0;   // seconds since the Unix epoch (times before it are written as 0)
};

// Appends one 512-byte header. Throws AppError Other "tar entry path too long ({} bytes): {}"
// when the name fits neither the name field nor prefix and name split at a "/", and
// "tar entry too large ({} bytes, the limit is 8 GiB): {}" for a size of 8 GiB or more; nothing is
// appended then.
void tar_write_header(std::string& out, std::string_view name, std::uint64_t size, bool is_folder,
                      const TarEntryMeta& meta);

// Appends an entry for everything below `folder`, named relative to `base`: folders with a
// trailing "/" and then their contents, files with their bytes padded to 512. Entries come in the
// order the system lists them. The first failure ends the walk (what was appended stays): AppError
// Io for a listing, metadata or read failure, Other "tar walk: strip prefix failed" when `base`
// does not lead `folder`, and the header's errors.
void tar_append_tree(const std::filesystem::path& base, const std::filesystem::path& folder, std::string& out);

// The whole archive of `folder`: its tree and the two zero blocks that end it.
std::string tar_archive_of(const std::filesystem::path& folder);

}  // namespace qm::sync
