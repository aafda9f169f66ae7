#pragma once
// Reading objects straight from a repository's pack files, without the library: the index file
// (".idx", version 2) is searched for the id, the object is inflated from the pack and its chain of
// deltas applied, the bases met on the way kept in a cache of the reader's own. Several readers of
// one repository share the mapped files and nothing else, so walks on several threads do not wait
// for each other (libgit2 reads every pack under locks of its own, which keeps a second thread
// from gaining anything).
//
// Only what a pack holds is read here; the caller reads anything else (a loose object, an
// alternate's, a pack written since the files were listed) the ordinary way. A pack that does not
// read as one is passed over. Part of the Git engine; thread-safe per reader only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "git/libgit2.hpp"

namespace qm::git {

struct PackFiles;  // the mapped packs of one object folder, shared
class Replacements;

// The place of `id` among the sorted 20-byte ids `ids[lo, hi)` that all begin with its first byte
// (a fan-out table's range), or UINT32_MAX. Ids are hashes, even over their range: the search
// guesses the place from the id's next bytes, which finds it in two or three looks rather than a
// dozen, each mostly a miss of the processor's cache (and the first touch of a page of the file).
std::uint32_t find_hashed_id(const unsigned char* ids, std::uint32_t lo, std::uint32_t hi, const git_oid& id);

class PackReader {
public:
    // The packs of the object folder `objects` ("…/.git/objects"), listed now. Without
    // `cache_bases`, only the last object read is kept: for a reader of a few objects, which would
    // spend more on the cache's half megabyte than it saves.
    // `cache_budget` bounds the bytes the cache keeps: a walk newest first needs little more than
    // the last objects read (the next one is mostly a delta of one of them), and memory that is
    // used again costs less than memory the system has to hand out fresh.
    // `id_budget`, when given, sizes the places for trees asked for by id as for a cache of that
    // many bytes (else as for `cache_budget`): a reader whose trees are mostly asked for again by
    // id (each commit's is its child's parent's) keeps all of those places with a smaller cache.
    explicit PackReader(const std::string& objects, bool cache_bases = true,
                        std::size_t cache_budget = kDefaultCacheBudget, std::size_t id_budget = 0);

    static constexpr std::size_t kDefaultCacheBudget = std::size_t{48} << 20;
    ~PackReader();
    PackReader(const PackReader&) = delete;
    PackReader& operator=(const PackReader&) = delete;

    // The object's bytes (shared with the reader's cache; never changed) and type (a replaced
    // object's replacement's, as git reads it: git/replace_refs.hpp); false when
    // no pack holds it or its entry does not read. An entry that says it holds more than its
    // stream can (or a delta more than it makes) is refused before its buffer is made.
    bool read(const git_oid& id, std::shared_ptr<const std::string>& bytes, git_object_t& type);

    // The object's type and size as `read` would give them, from the headers of its entry and of
    // the entries its chain of deltas passes (a delta's size is the one its instructions say they
    // make, from the first bytes of its stream): nothing of a large blob is inflated. False as
    // `read`, and also when a delta's base is outside the packs.
    bool read_header(const git_oid& id, std::size_t& size, git_object_t& type);

    // Why the last read that failed did not read, when a pack entry was found damaged ("a pack file
    // is damaged: its object at offset N …"); empty after a read that found nothing, or that
    // succeeded.
    const std::string& damage() const { return damage_; }

    // Whether any pack was found.
    bool has_packs() const;

private:
    struct Link {
        std::size_t pack = 0;
        std::uint64_t offset = 0;
        std::string delta;
    };
    // One place of a cache that keeps an object at the place its key hashes to (a newer one
    // pushes an older one out): bases by pack and offset, objects asked for by id.
    struct Slot {
        std::uint64_t key = ~std::uint64_t{0};
        std::shared_ptr<const std::string> bytes;
        git_object_t type = GIT_OBJECT_INVALID;
    };
    struct IdSlot {
        git_oid id{};
        std::shared_ptr<const std::string> bytes;
        git_object_t type = GIT_OBJECT_INVALID;
    };

    bool header_at(std::size_t pack, std::uint64_t offset, std::size_t& size, git_object_t& type);
    // Inflates at most `room` bytes of the stream at `at` into `out`: how many it gave.
    std::size_t inflate_head(std::size_t pack, std::uint64_t at, unsigned char* out, std::size_t room);
    bool read_at(std::size_t pack, std::uint64_t offset, std::shared_ptr<const std::string>& bytes, git_object_t& type);
    // Inflates the stream at `at` of the entry at `entry` into `out`, which must come to `size`
    // bytes; false (the fault in damage_) otherwise.
    bool inflate_to(std::size_t pack, std::uint64_t entry, std::uint64_t at, std::size_t size, std::string& out);
    // Notes that the entry at `entry` is damaged, `what` saying how; false.
    bool damaged(std::uint64_t entry, std::string_view what);
    void remember(std::uint64_t key, const std::shared_ptr<const std::string>& bytes, git_object_t type);
    // A buffer for an object about to be read: one the cache let go of, else a new one. Objects
    // of a history are mostly of a few sizes, so reusing the buffers saves the allocator most of
    // its work (and the pages their first writing faults in).
    std::shared_ptr<std::string> spare(std::size_t size);
    // Takes `bytes` back as a spare when nothing else holds it; `bytes` is empty after.
    void give_back(std::shared_ptr<const std::string>& bytes);
    static constexpr std::size_t kSparesPerSize = 16;
    Slot& slot_of(std::uint64_t key);

    std::shared_ptr<const PackFiles> packs_;
    std::shared_ptr<const Replacements> replaced_;  // read in place of what they replace
    std::vector<Slot> slots_;
    std::vector<IdSlot> ids_;
    std::size_t cached_bytes_ = 0;
    std::size_t cache_budget_ = kDefaultCacheBudget;
    std::size_t sweep_ = 0;  // the next place to free when the cache is over its budget
    std::vector<Link> chain_;
    std::vector<std::vector<std::shared_ptr<std::string>>> spares_;  // by size class
    void* stream_ = nullptr;  // the reader's own decompressor
    std::string damage_;
};

}  // namespace qm::git
