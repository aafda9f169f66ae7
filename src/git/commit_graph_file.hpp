#pragma once
// The commit-graph file git keeps beside the objects ("objects/info/commit-graph", written by
// `git gc` and `git commit-graph write`): every commit's id, tree, parents and committer time in
// flat tables, so a walk need not unpack the commits it passes. libgit2 1.5 cannot use the files
// git 2.39 writes, so the engine reads them itself. This reader never writes one; the graph walk
// saves a file in this format in the program's cache folder for a repository without its own.
//
// Only a single file for SHA-1 ids is read (a chain of split files is left alone); a commit
// missing from it (made after the file was written) is read as an object by the caller.
//
// Layout: the header "CGPH", version 1, hash version 1, the chunk count and the number of base
// files; a table of chunks (4-byte id, 8-byte big-endian offset, and one more row for the end);
// the chunks OIDF (256 cumulative counts by first byte), OIDL (the sorted ids), CDAT (per commit:
// tree id, two parent positions, and 64 bits holding the topological level above a 34-bit
// committer time), GDA2 and GDO2 (per commit how far its corrected commit date lies above its
// committer time; an offset with the top bit set is a place in GDO2's 64-bit offsets), EDGE (the
// parents after the first of merges with more than two) and, when git was told
// to keep them (`--changed-paths`), BIDX and BDAT: per commit a Bloom filter of the paths it
// changed against its first parent, and of the folders holding them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/mapped_file.hpp"
#include "git/libgit2.hpp"

namespace qm::git {

class CommitGraphFile {
public:
    // The file of the repository, when there is one that git would use (core.commitGraph not
    // off, the repository not shallow) and that holds together; nothing otherwise.
    static std::unique_ptr<CommitGraphFile> open(git_repository* repo);
    // A file in that format at `path`; nothing when there is none or it does not hold together.
    static std::unique_ptr<CommitGraphFile> open_file(const std::filesystem::path& path);
    // The same for a file the program saved (into its own cache), which is taken only when its
    // trailing checksum is the SHA-1 of the bytes before it, as `git commit-graph verify` checks.
    static std::unique_ptr<CommitGraphFile> open_checked(const std::filesystem::path& path);
    // The file of a plain repository's Git folder (git/plain_log.hpp: not shallow) whose settings
    // name nothing of the file, so that git takes it and its filters as they are.
    static std::unique_ptr<CommitGraphFile> open_plain(const std::string& git_dir);

    CommitGraphFile(const CommitGraphFile&) = delete;
    CommitGraphFile& operator=(const CommitGraphFile&) = delete;
    ~CommitGraphFile();

    static constexpr std::uint32_t kMissing = UINT32_MAX;

    // The number of commits in the file; positions run from 0 to size() - 1.
    std::uint32_t size() const { return count_; }

    // The commit's position in the file, or kMissing.
    std::uint32_t find(const git_oid& id) const;

    git_oid id_at(std::uint32_t pos) const;

    // The tree, committer time and parents (positions, added to `parents` in parent order) of the
    // commit at `pos`; false when the entry does not hold together.
    bool commit_at(std::uint32_t pos, git_oid& tree, std::int64_t& time, std::vector<std::uint32_t>& parents) const;

    // The commit's generation number: more than each of its parents' (so a commit cannot reach
    // one of a generation as high as its own). Its corrected commit date where the file keeps
    // them (the committer time, raised to one second above each parent's corrected date), which
    // bounds a walk by time as well as by ancestry; else its topological level (1 for a root).
    // 0 when the file does not say.
    std::uint64_t generation(std::uint32_t pos) const;
    // Whether every commit of the file has its generation number (a file of an old git may
    // leave the levels 0).
    bool has_generations() const;

    // Whether the generation numbers are corrected commit dates (else levels).
    bool has_corrected_dates() const { return corrected_ != nullptr; }

    // Tells one file from another (its size and checksum): generation numbers of two files are
    // not alike when one keeps corrected dates and the other only levels.
    std::string identity() const;
    // The identity of the file at `path` as it is there now, read from its size and last bytes
    // alone; nothing when it cannot be read.
    static std::optional<std::string> identity_of(const std::filesystem::path& path);

    // The keys of one path in the changed-path filters: the path and each folder leading to it
    // ("a/b/c", "a/b", "a"). Empty when the file keeps no filters (or git is told not to read
    // them, commitGraph.readChangedPaths) or the path cannot be looked up in them.
    struct PathKey {
        std::uint32_t hash0 = 0;
        std::uint32_t hash1 = 0;
    };
    std::vector<PathKey> path_keys(std::string_view path) const;

    // False only when the commit's filter says that it changed nothing at the path of `keys`
    // against its first parent (nothing under it either); true when it may have, or there is no
    // filter for the commit.
    bool may_have_changed(std::uint32_t pos, const std::vector<PathKey>& keys) const;

private:
    CommitGraphFile() = default;
    bool load();
    std::uint32_t level(std::uint32_t pos) const;

    files::MappedFile file_;  // replaced by renaming a new file over it, so the mapping stays whole
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    const unsigned char* fanout_ = nullptr;
    const unsigned char* oids_ = nullptr;
    const unsigned char* commits_ = nullptr;
    const unsigned char* edges_ = nullptr;
    std::size_t edges_size_ = 0;
    const unsigned char* corrected_ = nullptr;           // GDA2: per commit the offset of its corrected date
    const unsigned char* corrected_overflow_ = nullptr;  // GDO2: the offsets too large for it
    std::size_t corrected_overflow_size_ = 0;
    const unsigned char* bloom_index_ = nullptr;  // BIDX: per commit the end of its filter
    const unsigned char* bloom_data_ = nullptr;   // BDAT after its header
    std::size_t bloom_data_size_ = 0;
    std::uint32_t bloom_version_ = 0;
    std::uint32_t bloom_hashes_ = 0;
    std::uint32_t count_ = 0;
    bool read_changed_paths_ = true;
    // Found out on first use: it reads every commit's entry.
    mutable std::optional<bool> has_generations_;
};

// One commit for commit_graph_bytes: its parents are `parents[parent_from, parent_from + parent_count)`,
// indices into the same list of commits.
struct GraphFileCommit {
    git_oid id;
    git_oid tree;
    std::int64_t time = 0;
    std::uint32_t parent_from = 0;
    std::uint32_t parent_count = 0;
};

// The bytes of a commit-graph file holding exactly `commits` (every parent among them, no id
// twice), with topological levels and corrected commit dates as generations and git's checksum
// at the end.
std::string commit_graph_bytes(const std::vector<GraphFileCommit>& commits, const std::vector<std::uint32_t>& parents);

}  // namespace qm::git
