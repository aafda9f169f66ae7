/*
 * Reads git's commit-graph file and builds the bytes of a new one. Each way of opening ends in
 * open_file, where load checks the chunk table and keeps pointers into the file's bytes; the
 * lookups then lean on those checks. A caller turns an id into a position with find and passes
 * positions to the other lookups, and path_keys prepares a path once so that may_have_changed can
 * test it against many commits. commit_graph_bytes lays out the same chunks that load reads,
 * without changed-path filters. Integers in the file are big-endian.
 */
#include "git/commit_graph_file.hpp"

#include "git/replace_refs.hpp"

#include "git/pack_reader.hpp"

#include "core/platform/byte_order.hpp"
#include "core/platform/digest.hpp"

#include <cstring>
#include <string>
#include <string_view>

#include <algorithm>
#include <numeric>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::git {
namespace {

// Stands in a parent field that has no parent; a root commit has it in both.
constexpr std::uint32_t kNoParent = 0x70000000;
constexpr std::uint32_t kMore = 0x80000000;  // in the second parent: an index into EDGE; in EDGE: the last one
// 36 bytes a commit: the tree id (20), two parent positions (4 each), then 8 bytes shared by the
// level (upper 30 bits) and the commit time (lower 34).
constexpr std::size_t kCommitSize = GIT_OID_RAWSZ + 16;
// A row of the chunk table: a 4-byte id and an 8-byte offset from the start of the file.
constexpr std::size_t kChunkRow = 12;

using bytes::be32;
constexpr auto put32 = bytes::put_be32;
constexpr auto put64 = bytes::put_be64;

}  // namespace

std::unique_ptr<CommitGraphFile> CommitGraphFile::open(git_repository* repo) {
    // Git ignores the file in a shallow repository (its commits' parents are cut there), while
    // replacement objects are in use (it holds the originals' parents) and when told to; so do we.
    if (git_repository_is_shallow(repo) != 0 || Replacements::of(repo)) return nullptr;
    Config config;
    int enabled = 1;
    // Two statements: the handle owns the snapshot only once the first one ends.
    const bool configured = git_repository_config_snapshot(out(config), repo) == 0;
    // A key that is not set leaves `enabled` at 1, so only an explicit false turns the file off.
    if (configured && git_config_get_bool(&enabled, config.get(), "core.commitGraph") == 0 && !enabled) return nullptr;
    const char* common = git_repository_commondir(repo);
    if (!common) return nullptr;
    std::unique_ptr<CommitGraphFile> graph = open_file(std::filesystem::path(common) / "objects/info/commit-graph");
    int changed_paths = 1;
    if (graph && configured && git_config_get_bool(&changed_paths, config.get(), "commitGraph.readChangedPaths") == 0) {
        graph->read_changed_paths_ = changed_paths != 0;
    }
    // Reading a key that is not set leaves an error in libgit2, which must not be taken later for
    // a failure of this call.
    git_error_clear();
    return graph;
}

// Needs no git_repository, and so looks at neither the shallow state nor the config. `git_dir` has
// to be the directory that holds objects/.
std::unique_ptr<CommitGraphFile> CommitGraphFile::open_plain(const std::string& git_dir) {
    if (Replacements::of(git_dir)) return nullptr;
    return open_file(std::filesystem::path(git_dir) / "objects/info/commit-graph");
}

// data_ and the chunk pointers set by load refer to the bytes file_ holds, so they are good only
// as long as the object lives.
std::unique_ptr<CommitGraphFile> CommitGraphFile::open_file(const std::filesystem::path& path) {
    std::unique_ptr<CommitGraphFile> graph(new CommitGraphFile);
    if (!graph->file_.open(path)) return nullptr;
    graph->data_ = graph->file_.data();
    graph->size_ = graph->file_.size();
    if (!graph->load()) return nullptr;
    return graph;
}

// Also compares the trailing SHA-1 with one computed over all the bytes before it. That reads the
// whole file, a cost the other ways of opening do not have.
std::unique_ptr<CommitGraphFile> CommitGraphFile::open_checked(const std::filesystem::path& path) {
    std::unique_ptr<CommitGraphFile> graph = open_file(path);
    if (!graph || graph->size_ < GIT_OID_RAWSZ) return nullptr;
    const std::string sum = digest::sha1(
        std::string_view(reinterpret_cast<const char*>(graph->data_), graph->size_ - GIT_OID_RAWSZ));
    if (sum.size() != GIT_OID_RAWSZ || std::memcmp(sum.data(), graph->data_ + graph->size_ - GIT_OID_RAWSZ, GIT_OID_RAWSZ) != 0)
        return nullptr;
    return graph;
}

CommitGraphFile::~CommitGraphFile() = default;

// Checks the header, the table and the sizes of the required chunks. A false result means the
// object must be thrown away, as some pointers may already be set. Chunks with other ids are
// passed over, and optional ones that do not fit are dropped without failing the load.
bool CommitGraphFile::load() {
    // Version 1, SHA-1 ids, no base files (a layer of a split chain is not read on its own).
    if (size_ < 8 || std::memcmp(data_, "CGPH", 4) != 0 || data_[4] != 1 || data_[5] != 1 || data_[7] != 0) {
        return false;
    }
    const std::size_t chunks = data_[6];
    // The table has one row more than there are chunks: a chunk ends where the next row's offset
    // begins, and the extra row ends the last one.
    if (size_ < 8 + (chunks + 1) * kChunkRow) return false;
    auto offset = [&](std::size_t row) {
        const unsigned char* p = data_ + 8 + row * kChunkRow + 4;
        return std::uint64_t{be32(p)} << 32 | be32(p + 4);
    };
    std::size_t oids_size = 0, commits_size = 0, bloom_index_size = 0, corrected_size = 0;
    for (std::size_t row = 0; row < chunks; ++row) {
        const std::uint64_t from = offset(row), to = offset(row + 1);
        // Checked before the subtraction below, which would wrap if the offsets went down.
        if (from > to || to > size_) return false;
        const unsigned char* at = data_ + from;
        const auto length = static_cast<std::size_t>(to - from);
        const std::string_view id(reinterpret_cast<const char*>(data_ + 8 + row * kChunkRow), 4);
        if (id == "OIDF") {
            // The fan-out is 256 counts of 4 bytes, 1024 in all.
            if (length < 1024) return false;
            fanout_ = at;
        } else if (id == "OIDL") {
            oids_ = at, oids_size = length;
        } else if (id == "CDAT") {
            commits_ = at, commits_size = length;
        } else if (id == "EDGE") {
            edges_ = at, edges_size_ = length;
        } else if (id == "GDA2") {
            corrected_ = at, corrected_size = length;
        } else if (id == "GDO2") {
            corrected_overflow_ = at, corrected_overflow_size_ = length;
        } else if (id == "BIDX") {
            bloom_index_ = at, bloom_index_size = length;
        } else if (id == "BDAT" && length >= 12) {
            // The filter data opens with three 4-byte words. The first two are the version and the
            // number of hashes; the filters, and the offsets in BIDX, start after the third.
            bloom_version_ = be32(at), bloom_hashes_ = be32(at + 4);
            bloom_data_ = at + 12, bloom_data_size_ = length - 12;
        }
    }
    if (!fanout_ || !oids_ || !commits_) return false;
    // The last fan-out entry, at 255 * 4, counts the ids with any first byte, which is all of
    // them.
    count_ = be32(fanout_ + 1020);
    // Filters of a kind this reader does not know, or without their index, are not used: a
    // commit then may have changed any path.
    if (!bloom_index_ || !bloom_data_ || bloom_index_size < std::size_t{count_} * 4 ||
        (bloom_version_ != 1 && bloom_version_ != 2) || bloom_hashes_ == 0 || bloom_hashes_ > 32) {
        // With both pointers cleared path_keys gives no keys and may_have_changed answers true.
        bloom_index_ = nullptr, bloom_data_ = nullptr;
    }
    // Corrected commit dates are taken only when every commit has one that can be read (its
    // offset in the table, or in the table of large offsets); else the levels serve.
    if (corrected_ && corrected_size >= std::size_t{count_} * 4) {
        for (std::uint32_t pos = 0; pos < count_ && corrected_; ++pos) {
            const std::uint32_t offset = be32(corrected_ + 4 * std::size_t{pos});
            // An entry of 0x80000002 names the third large offset, so the overflow table must hold
            // at least (2 + 1) * 8 = 24 bytes. generation relies on this and does not check again.
            if ((offset & kMore) && (std::size_t{offset & ~kMore} + 1) * 8 > corrected_overflow_size_) corrected_ = nullptr;
        }
    } else {
        corrected_ = nullptr;
    }
    // The searches trust the fan-out: it has to climb to the count.
    for (std::uint32_t i = 0, before = 0; i < 256; ++i) {
        const std::uint32_t upto = be32(fanout_ + 4 * i);
        if (upto < before || upto > count_) return false;
        before = upto;
    }
    return oids_size >= std::size_t{count_} * GIT_OID_RAWSZ && commits_size >= std::size_t{count_} * kCommitSize;
}

// Level 0 marks a commit whose level was not computed, and one such commit makes the levels
// useless for comparing. Without corrected dates the first call scans the commits until it meets
// one; the answer is then kept.
bool CommitGraphFile::has_generations() const {
    if (corrected_) return true;
    if (!has_generations_) {
        bool all = true;
        for (std::uint32_t pos = 0; pos < count_ && all; ++pos) all = level(pos) != 0;
        has_generations_ = all;
    }
    return *has_generations_;
}

std::uint32_t CommitGraphFile::find(const git_oid& id) const {
    const unsigned first = id.id[0];
    // Entry b counts the ids whose first byte is at most b, so the ids starting with b lie between
    // entry b - 1 and entry b. If entry 4 is 10 and entry 5 is 13, ids starting with 05 are at
    // positions 10 to 12.
    const std::uint32_t lo = first == 0 ? 0 : be32(fanout_ + 4 * (first - 1)), hi = be32(fanout_ + 4 * first);
    const std::uint32_t at = find_hashed_id(oids_, lo, hi, id);
    return at == UINT32_MAX ? kMissing : at;
}

git_oid CommitGraphFile::id_at(std::uint32_t pos) const { return raw_oid(oids_ + std::size_t{pos} * GIT_OID_RAWSZ); }

// Appends to `parents` without clearing it, and may have added some before returning false, so its
// contents count only on true. `pos` must be below count_.
bool CommitGraphFile::commit_at(std::uint32_t pos, git_oid& tree, std::int64_t& time,
                                std::vector<std::uint32_t>& parents) const {
    const unsigned char* e = commits_ + std::size_t{pos} * kCommitSize;
    tree = raw_oid(e);
    const std::uint32_t first = be32(e + 20), second = be32(e + 24);
    // The low two bits of the word at 28 are bits 32 and 33 of the time; the rest of that word is
    // the level.
    time = (std::int64_t{be32(e + 28) & 3} << 32) | be32(e + 32);
    if (first == kNoParent) return second == kNoParent;
    // Parent positions are checked here, so those handed out can go straight back into the other
    // lookups.
    if (first >= count_) return false;
    parents.push_back(first);
    if (second == kNoParent) return true;
    if (!(second & kMore)) {
        if (second >= count_) return false;
        parents.push_back(second);
        return true;
    }
    // Three parents or more: the second and later are listed from that place in EDGE, the last
    // one marked.
    for (std::size_t at = second & ~kMore;; ++at) {
        // With second = kMore | 5 and EDGE[5] = 8, EDGE[6] = kMore | 3, the later parents are 8
        // and 3. The bound also ends a list whose last entry is not marked.
        if ((at + 1) * 4 > edges_size_) return false;
        const std::uint32_t p = be32(edges_ + at * 4);
        if ((p & ~kMore) >= count_) return false;
        parents.push_back(p & ~kMore);
        if (p & kMore) return true;
    }
}

std::uint32_t CommitGraphFile::level(std::uint32_t pos) const { return be32(commits_ + std::size_t{pos} * kCommitSize + 28) >> 2; }

// Either the corrected date or the level, for the whole file and never mixed, so values from one
// file can be compared. In both a parent's value is meant to be lower than its child's.
std::uint64_t CommitGraphFile::generation(std::uint32_t pos) const {
    if (!corrected_) return level(pos);
    const unsigned char* e = commits_ + std::size_t{pos} * kCommitSize;
    const std::uint64_t time = (std::uint64_t{be32(e + 28) & 3} << 32) | be32(e + 32);
    const std::uint32_t offset = be32(corrected_ + 4 * std::size_t{pos});
    if (!(offset & kMore)) return time + offset;
    const unsigned char* large = corrected_overflow_ + 8 * std::size_t{offset & ~kMore};
    return time + (std::uint64_t{be32(large)} << 32 | be32(large + 4));
}

// The file's size and its last 20 bytes, where the checksum stands. identity_of builds the same
// string from a path, so the two can be compared to see whether the file on disk is still the one
// loaded; their formats must change together.
std::string CommitGraphFile::identity() const {
    const std::size_t tail = std::min<std::size_t>(size_, GIT_OID_RAWSZ);
    return std::to_string(size_) + ':' + std::string(reinterpret_cast<const char*>(data_ + size_ - tail), tail);
}

std::optional<std::string> CommitGraphFile::identity_of(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting if the path is a FIFO; the S_ISREG test then turns it
    // away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> identity;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        const std::size_t tail = std::min<std::size_t>(size, GIT_OID_RAWSZ);
        std::string last(tail, '\0');
        if (::pread(fd, last.data(), tail, static_cast<off_t>(size - tail)) == static_cast<ssize_t>(tail))
            identity = std::to_string(size) + ':' + last;
    }
    ::close(fd);
    return identity;
}

namespace {

// The 32-bit MurmurHash3 of git's changed-path filters. Version 1 of the filters was written
// from the bytes as signed characters (so a byte above 0x7F counts as a negative number), as
// git up to 2.45 reads them too; version 2 takes them as unsigned bytes.
std::uint32_t murmur3(std::uint32_t seed, std::string_view data, bool signed_bytes) {
    constexpr std::uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
    auto byte = [&](std::size_t i) {
        // The sign extension fills the upper 24 bits: 0xC3 becomes 0xFFFFFFC3, and once OR-ed into
        // the block it overrides the bytes above it. Only keys with a byte over 0x7F hash
        // differently in the two versions.
        return signed_bytes ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(data[i])))
                            : static_cast<std::uint32_t>(static_cast<unsigned char>(data[i]));
    };
    auto rotl = [](std::uint32_t v, int r) { return (v << r) | (v >> (32 - r)); };
    const std::size_t blocks = data.size() / 4;
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint32_t k = byte(4 * i) | byte(4 * i + 1) << 8 | byte(4 * i + 2) << 16 | byte(4 * i + 3) << 24;
        k *= c1;
        k = rotl(k, 15);
        k *= c2;
        seed ^= k;
        seed = rotl(seed, 13) * 5 + 0xe6546b64;
    }
    std::uint32_t k1 = 0;
    const std::size_t tail = blocks * 4;
    switch (data.size() & 3) {
        case 3: k1 ^= byte(tail + 2) << 16; [[fallthrough]];
        case 2: k1 ^= byte(tail + 1) << 8; [[fallthrough]];
        case 1:
            k1 ^= byte(tail);
            k1 *= c1;
            k1 = rotl(k1, 15);
            k1 *= c2;
            seed ^= k1;
    }
    seed ^= static_cast<std::uint32_t>(data.size());
    seed ^= seed >> 16;
    seed *= 0x85ebca6b;
    seed ^= seed >> 13;
    seed *= 0xc2b2ae35;
    seed ^= seed >> 16;
    return seed;
}

}  // namespace

// One key for the path and one for each folder above it: "a/b/c" gives keys for "a/b/c", "a/b" and
// "a". An empty result means the filters cannot help, and may_have_changed then answers true.
std::vector<CommitGraphFile::PathKey> CommitGraphFile::path_keys(std::string_view path) const {
    std::vector<PathKey> keys;
    if (!bloom_data_ || !read_changed_paths_ || path.empty() || path.front() == '/' || path.back() == '/') return keys;
    const bool signed_bytes = bloom_version_ == 1;
    for (std::size_t end = path.size();;) {
        const std::string_view key = path.substr(0, end);
        keys.push_back({murmur3(0x293ae76f, key, signed_bytes), murmur3(0x7e646e2c, key, signed_bytes)});
        const std::size_t slash = key.rfind('/');
        if (slash == std::string_view::npos || slash == 0) break;
        end = slash;
    }
    return keys;
}

// False is certain, true is only a maybe. A changed path has all its bits set, and so do its
// folders, so one clear bit under any key rules the path out.
bool CommitGraphFile::may_have_changed(std::uint32_t pos, const std::vector<PathKey>& keys) const {
    if (keys.empty() || !bloom_index_ || pos >= count_) return true;
    // Each index entry is the end of that commit's filter, and the one before it is the start; the
    // first filter starts at 0.
    const std::uint64_t from = pos == 0 ? 0 : be32(bloom_index_ + 4 * (std::size_t{pos} - 1));
    const std::uint64_t to = be32(bloom_index_ + 4 * std::size_t{pos});
    if (to <= from || to > bloom_data_size_) return true;  // none, or one that does not hold together
    const unsigned char* filter = bloom_data_ + from;
    const std::uint64_t bits = (to - from) * 8;
    for (const PathKey& key : keys) {
        for (std::uint32_t i = 0; i < bloom_hashes_; ++i) {
            // The sum wraps at 32 bits before the remainder is taken, as the filter's writer does.
            // With a 2-byte filter, hash0 = 5 and hash1 = 7, the bits tried are 5, 12 and 19 % 16
            // = 3; bit 12 is bit 4 of byte 1.
            const std::uint64_t bit = static_cast<std::uint32_t>(key.hash0 + i * key.hash1) % bits;
            if (!(filter[bit / 8] & (1u << (bit % 8)))) return false;
        }
    }
    return true;
}

// `parents` holds indexes into `commits`, and each commit owns parent_count of them from
// parent_from on. Every parent must itself be in `commits`, and the history must have no cycle, or
// the walk below would not end.
std::string commit_graph_bytes(const std::vector<GraphFileCommit>& commits, const std::vector<std::uint32_t>& parents) {
    const auto count = static_cast<std::uint32_t>(commits.size());
    std::vector<std::uint32_t> sorted(count);
    std::iota(sorted.begin(), sorted.end(), 0u);
    std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::memcmp(commits[a].id.id, commits[b].id.id, GIT_OID_RAWSZ) < 0;
    });
    // The inverse of `sorted`, needed because the file names parents by their place in id order.
    // If sorted is {2, 0, 1}, commit 2 is at position 0, commit 0 at 1 and commit 1 at 2.
    std::vector<std::uint32_t> position(count);
    for (std::uint32_t p = 0; p < count; ++p) position[sorted[p]] = p;

    // Topological levels: 1 for a root, else one more than the highest parent; parents first.
    // And corrected commit dates: the commit's time, raised to one second above each parent's.
    auto time_of = [&](std::uint32_t c) {
        // The file has 34 bits for the time. A larger value would run into the level's bits, and a
        // negative one becomes 0.
        return static_cast<std::uint64_t>(std::clamp<std::int64_t>(commits[c].time, 0, (std::int64_t{1} << 34) - 1));
    };
    // 0 means not computed yet; a finished commit has at least 1.
    std::vector<std::uint32_t> level(count, 0);
    std::vector<std::uint64_t> corrected(count, 0);
    std::vector<std::uint32_t> stack;
    for (std::uint32_t start = 0; start < count; ++start) {
        if (level[start]) continue;
        stack.push_back(start);
        // An explicit stack instead of recursion, so a long history cannot exhaust the call stack.
        // A commit stays on it until all its parents are done and is then looked at again.
        while (!stack.empty()) {
            const std::uint32_t c = stack.back();
            std::uint32_t highest = 0;
            std::uint64_t date = time_of(c);
            bool ready = true;
            for (std::uint32_t i = 0; i < commits[c].parent_count; ++i) {
                const std::uint32_t p = parents[commits[c].parent_from + i];
                if (!level[p]) ready = false, stack.push_back(p);
                highest = std::max(highest, level[p]);
                // A root dated 100 keeps 100 and has level 1; its child dated 90 gets max(90, 101)
                // = 101 and level 2, so an offset of 11 is stored for it.
                date = std::max(date, corrected[p] + 1);
            }
            if (!ready) continue;
            level[c] = std::min<std::uint32_t>(highest + 1, 0x3FFFFFFF);
            corrected[c] = date;
            // A commit pushed for several children may still be further down the stack; finished
            // ones are dropped here instead of being computed again.
            stack.pop_back();
            while (!stack.empty() && level[stack.back()]) stack.pop_back();
        }
    }

    std::string fanout, oids, data, edges, offsets, large_offsets;
    std::uint32_t counts[256] = {};
    for (const GraphFileCommit& c : commits) ++counts[c.id.id[0]];
    // Running totals: three ids starting with 00, none with 01 and two with 02 give 3, 3, 5 and so
    // on, ending at the count, from which load takes the number of commits.
    for (std::uint32_t i = 0, total = 0; i < 256; ++i) put32(fanout, total += counts[i]);
    for (std::uint32_t c : sorted) oids.append(reinterpret_cast<const char*>(commits[c].id.id), GIT_OID_RAWSZ);
    for (std::uint32_t c : sorted) {
        const GraphFileCommit& commit = commits[c];
        data.append(reinterpret_cast<const char*>(commit.tree.id), GIT_OID_RAWSZ);
        auto parent = [&](std::uint32_t i) { return position[parents[commit.parent_from + i]]; };
        put32(data, commit.parent_count > 0 ? parent(0) : kNoParent);
        if (commit.parent_count <= 2) {
            put32(data, commit.parent_count == 2 ? parent(1) : kNoParent);
        } else {
            // The place in EDGE is counted in 4-byte entries, not bytes, and is taken before this
            // commit's parents are added.
            put32(data, kMore | static_cast<std::uint32_t>(edges.size() / 4));
            for (std::uint32_t i = 1; i < commit.parent_count; ++i) {
                put32(edges, parent(i) | (i + 1 == commit.parent_count ? kMore : 0));
            }
        }
        const std::uint64_t time = time_of(c);
        put64(data, std::uint64_t{level[c]} << 34 | time);
        // Cannot wrap: the corrected date started at this same time and was only ever raised.
        const std::uint64_t offset = corrected[c] - time;
        if (offset < kMore) {
            put32(offsets, static_cast<std::uint32_t>(offset));
        } else {
            put32(offsets, kMore | static_cast<std::uint32_t>(large_offsets.size() / 8));
            put64(large_offsets, offset);
        }
    }

    // The order of this list is the order of both the table rows and the bodies, which have to
    // agree for the offsets to be right.
    std::vector<std::pair<const char*, const std::string*>> chunks = {
        {"OIDF", &fanout}, {"OIDL", &oids}, {"CDAT", &data}, {"GDA2", &offsets}};
    if (!large_offsets.empty()) chunks.emplace_back("GDO2", &large_offsets);
    if (!edges.empty()) chunks.emplace_back("EDGE", &edges);
    std::string out = "CGPH";
    out += char(1);  // version
    out += char(1);  // SHA-1
    out += char(chunks.size());
    out += char(0);  // no base files
    // The first body follows the header and the table, closing row included: with four chunks, 8 +
    // 5 * 12 = 68.
    std::uint64_t at = 8 + (chunks.size() + 1) * kChunkRow;
    for (const auto& [id, bytes] : chunks) {
        out.append(id, 4);
        put64(out, at);
        at += bytes->size();
    }
    // The closing row has a zero id, and its offset marks the end of the last chunk.
    out.append(4, '\0');
    put64(out, at);
    for (const auto& chunk : chunks) out += *chunk.second;
    // Has to come last, as the checksum covers all the bytes before it.
    out += digest::sha1(out);
    return out;
}

}  // namespace qm::git
