#pragma once
// Where the disk space of a repository's folder goes: each entry directly under it, a folder with
// everything below it, the Git folder listed apart and left out of the total. Only the file system
// is read, so ignored and untracked files count too. Never fails.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::insights::charts {

struct SizeEntry {
    std::string name;  // ".git (excluded)" for the Git folder
    std::uint64_t bytes = 0;
    bool is_dir = false;
};
constexpr auto record_fields(const SizeEntry*) {
    using namespace records;
    using R = SizeEntry;
    return record<R>("SizeEntry", req("name", &R::name), req("bytes", &R::bytes), req("is_dir", &R::is_dir));
}

struct SizeBreakdown {
    std::vector<SizeEntry> entries;  // the 40 largest
    std::uint64_t total_bytes = 0;   // of the listed entries whose name holds no "(excluded)"
};
constexpr auto record_fields(const SizeBreakdown*) {
    using namespace records;
    using R = SizeBreakdown;
    return record<R>("SizeBreakdown", req("entries", &R::entries), req("total_bytes", &R::total_bytes));
}

// The lengths of the regular files under `folder` (links below it are not followed), saturating;
// a regular file's own length.
std::uint64_t dir_size(const std::filesystem::path& folder);

// A top-level link to a folder is measured as that folder only when it resolves to a place inside
// the repository's folder (below it, not the folder itself); any other link counts as the link it
// is, so a link to "/" never walks the disk.
SizeBreakdown size_breakdown(const std::string& path);

}  // namespace qm::insights::charts
