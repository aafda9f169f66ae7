#include "git/pack_reader.hpp"

#include "git/replace_refs.hpp"

#include "core/platform/byte_order.hpp"
#include "core/platform/mapped_file.hpp"
#include "core/platform/work_ticks.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <libdeflate.h>
#include <zlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace qm::git {
namespace {

using bytes::be32;

// One pack and its version-2 index.
struct Pack {
    files::MappedFile idx, pack;
    std::uint32_t count = 0;
    const unsigned char* fanout = nullptr;
    const unsigned char* ids = nullptr;
    const unsigned char* offsets = nullptr;
    const unsigned char* large = nullptr;
    std::size_t large_count = 0;

    bool load(const std::string& idx_path, const std::string& pack_path) {
        if (!idx.open(idx_path) || !pack.open(pack_path)) return false;
        const unsigned char* d = idx.data();
        if (idx.size() < 8 + 1024 + 40 || be32(d) != 0xff744f63 || be32(d + 4) != 2) return false;
        fanout = d + 8;
        count = be32(fanout + 1020);
        const std::size_t need = 8 + 1024 + std::size_t{count} * (20 + 4 + 4) + 40;
        if (idx.size() < need) return false;
        ids = fanout + 1024;
        offsets = ids + std::size_t{count} * 24;  // past the ids and their checksums
        large = offsets + std::size_t{count} * 4;
        large_count = (idx.size() - need) / 8;
        return pack.size() >= 12 + 20 && std::memcmp(pack.data(), "PACK", 4) == 0 &&
               (be32(pack.data() + 4) == 2 || be32(pack.data() + 4) == 3);
    }

    // The object's offset in the pack; false when the pack does not hold it.
    bool find(const git_oid& id, std::uint64_t& offset) const {
        const unsigned first = id.id[0];
        const std::uint32_t lo = first == 0 ? 0 : be32(fanout + 4 * (first - 1)), hi = be32(fanout + 4 * first);
        if (hi > count || lo > hi) return false;
        const std::uint32_t at = find_hashed_id(ids, lo, hi, id);
        if (at == UINT32_MAX) return false;
        const std::uint32_t o = be32(offsets + std::size_t{at} * 4);
        if (!(o & 0x80000000u)) {
            offset = o;
        } else {
            const std::size_t k = o & 0x7fffffffu;
            if (k >= large_count) return false;
            offset = std::uint64_t{be32(large + 8 * k)} << 32 | be32(large + 8 * k + 4);
        }
        return offset + 20 < pack.size();
    }
};

// The 56 bits after an id's first byte, as a number.
std::uint64_t after_first_byte(const unsigned char* id) {
    std::uint64_t v = 0;
    for (int i = 1; i < 8; ++i) v = v << 8 | id[i];
    return v;
}

}  // namespace

std::uint32_t find_hashed_id(const unsigned char* ids, std::uint32_t lo, std::uint32_t hi, const git_oid& id) {
    const std::uint64_t want = after_first_byte(id.id);
    // What is known of the ids just outside [lo, hi): at first the whole range of the first byte.
    std::uint64_t below = 0, above = std::uint64_t{1} << 56;
    for (int guesses = 0; lo < hi; ++guesses) {
        std::uint32_t mid = lo + (hi - lo) / 2;
        if (guesses < 4 && hi - lo > 8 && want >= below && want < above) {
            const auto share = static_cast<unsigned __int128>(want - below) * (hi - lo) / (above - below);
            mid = lo + static_cast<std::uint32_t>(std::min<unsigned __int128>(share, hi - lo - 1));
        }
        const unsigned char* at = ids + std::size_t{mid} * GIT_OID_RAWSZ;
        const int c = std::memcmp(at, id.id, GIT_OID_RAWSZ);
        if (c == 0) return mid;
        if (c < 0) lo = mid + 1, below = after_first_byte(at);
        else hi = mid, above = after_first_byte(at) + 1;
    }
    return UINT32_MAX;
}

struct PackFiles {
    std::vector<Pack> packs;
};

namespace {

// The packs of each object folder as listed last, kept while the folder's listing stays the same.
struct Listed {
    std::weak_ptr<const PackFiles> files;
    // In a process that leaves its mappings for the exit, the packs as listed last are held
    // here: a reader made after the last one went (the index's reader after the walk that
    // listed the commits) then maps nothing again, which would count every page read twice.
    std::shared_ptr<const PackFiles> held;
    timespec changed{};
};

std::shared_ptr<const PackFiles> packs_of(const std::string& objects) {
    static std::mutex lock;
    static std::map<std::string, Listed> listed;
    const std::string folder = objects + "/pack";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::make_shared<const PackFiles>();
    std::lock_guard guard(lock);
    Listed& entry = listed[folder];
    if (auto known = entry.files.lock();
        known && entry.changed.tv_sec == st.st_mtim.tv_sec && entry.changed.tv_nsec == st.st_mtim.tv_nsec) {
        return known;
    }
    auto files = std::make_shared<PackFiles>();
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* d = ::readdir(dir)) {
            const std::string_view name = d->d_name;
            if (!name.starts_with("pack-") || !name.ends_with(".idx")) continue;
            const std::string base = folder + "/" + std::string(name.substr(0, name.size() - 4));
            Pack pack;
            if (pack.load(base + ".idx", base + ".pack")) files->packs.push_back(std::move(pack));
        }
        ::closedir(dir);
    }
    entry.files = files;
    entry.held = qm::files::mappings_kept_until_exit() ? files : nullptr;
    entry.changed = st.st_mtim;
    return files;
}

constexpr std::size_t kSlots = 16384;   // a power of two
constexpr std::size_t kIdSlots = 1024;  // a power of two
constexpr std::size_t kCachedObjectLimit = std::size_t{4} << 20;
constexpr std::size_t kSpareLimit = std::size_t{256} << 10;  // larger buffers go back to the allocator
constexpr int kMaxChain = 10000;

std::uint64_t key_of(std::size_t pack, std::uint64_t offset) { return std::uint64_t{pack} << 48 | offset; }

// A delta's instructions, after its two sizes (the base's and the result's): each copy of a
// part of the base and each insert of its own bytes handed on in turn, at most `result_size`
// bytes in all. False when they do not hold together: a copy outside the base, an insert past the
// delta's end, an instruction 0, or more than the result's size.
template <class Copy, class Insert>
bool walk_delta(std::string_view delta, std::size_t base_size, std::uint64_t& result_size, Copy&& copy, Insert&& insert) {
    std::size_t at = 0;
    auto size = [&](std::uint64_t& value) {
        value = 0;
        for (int shift = 0; at < delta.size() && shift < 64; shift += 7) {
            const unsigned char c = static_cast<unsigned char>(delta[at++]);
            value |= std::uint64_t{c & 0x7fu} << shift;
            if (!(c & 0x80)) return true;
        }
        return false;
    };
    std::uint64_t stated_base = 0, made = 0;
    if (!size(stated_base) || !size(result_size) || stated_base != base_size) return false;
    while (at < delta.size()) {
        const unsigned char op = static_cast<unsigned char>(delta[at++]);
        if (op & 0x80) {
            std::uint64_t offset = 0, length = 0;
            for (int i = 0; i < 4; ++i)
                if (op & (1u << i)) {
                    if (at >= delta.size()) return false;
                    offset |= std::uint64_t{static_cast<unsigned char>(delta[at++])} << (8 * i);
                }
            for (int i = 0; i < 3; ++i)
                if (op & (0x10u << i)) {
                    if (at >= delta.size()) return false;
                    length |= std::uint64_t{static_cast<unsigned char>(delta[at++])} << (8 * i);
                }
            if (length == 0) length = 0x10000;
            if (offset + length > base_size || made + length > result_size) return false;
            copy(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
            made += length;
        } else if (op != 0) {
            if (at + op > delta.size() || made + op > result_size) return false;
            insert(delta.data() + at, std::size_t{op});
            at += op;
            made += op;
        } else {
            return false;
        }
    }
    return made == result_size;
}

// Applies a delta to its base; false when the delta does not hold together.
bool apply_delta(std::string_view base, std::string_view delta, std::string& out) {
    out.clear();
    std::uint64_t result_size = 0;
    return walk_delta(
        delta, base.size(), result_size, [&](std::size_t offset, std::size_t length) { out.append(base.data() + offset, length); },
        [&](const char* bytes, std::size_t length) { out.append(bytes, length); });
}

// The places for trees asked for by id: as many as the budget holds of trees of some 48 KiB (which
// the places by offset do not count), a power of two.
std::size_t id_slots(std::size_t budget) {
    std::size_t slots = kIdSlots;
    while (slots > 16 && slots * (std::size_t{48} << 10) > budget) slots /= 2;
    return slots;
}

// The places for objects by offset: as many as the budget holds of objects of half a KiB (small
// commits and trees), a power of two.
std::size_t base_slots(std::size_t budget) {
    std::size_t slots = kSlots;
    while (slots > 256 && slots * 512 > budget) slots /= 2;
    return slots;
}

// The size of what a delta makes from a base of `base_size` bytes, when its instructions hold
// together and make exactly the size it says; nothing otherwise. Read before the result's buffer
// is made, so a delta that claims more than it makes costs nothing.
std::optional<std::size_t> delta_result(std::size_t base_size, std::string_view delta) {
    std::uint64_t result_size = 0;
    if (!walk_delta(delta, base_size, result_size, [](std::size_t, std::size_t) {}, [](const char*, std::size_t) {}))
        return std::nullopt;
    return static_cast<std::size_t>(result_size);
}

// Deflate writes at most 258 bytes for a length and a distance code of a bit each: a stream
// inflates to less than 1032 times its length (plus its last bits).
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// An object up to this size is inflated into a buffer of the size its entry says, at once; past
// it, the buffer grows as the stream inflates, so that an entry that says more than its stream
// holds costs only what the stream does hold.
constexpr std::size_t kInflateAtOnce = std::size_t{4} << 20;

// An entry's header at `pos`: its kind (1-4 an object, 6 a delta by offset, 7 by id) and the
// size its stream inflates to; `pos` is left after it. False when it runs past `end`.
bool entry_header(const unsigned char* d, std::size_t end, std::size_t& pos, int& kind, std::uint64_t& size) {
    if (pos >= end) return false;
    unsigned char c = d[pos++];
    kind = (c >> 4) & 7;
    size = c & 15;
    for (int shift = 4; c & 0x80; shift += 7) {
        if (pos >= end || shift > 60) return false;
        c = d[pos++];
        size |= std::uint64_t{c & 0x7fu} << shift;
    }
    return true;
}

// How far back from the entry at `at` the base of a delta by offset is, read at `pos` (left after
// it); false when it runs past `end` or points outside the pack.
bool base_distance(const unsigned char* d, std::size_t end, std::size_t& pos, std::uint64_t at, std::uint64_t& back) {
    if (pos >= end) return false;
    unsigned char c = d[pos++];
    back = c & 127;
    while (c & 0x80) {
        if (pos >= end || back > (std::uint64_t{1} << 56)) return false;
        c = d[pos++];
        back = ((back + 1) << 7) | (c & 127);
    }
    return back != 0 && back <= at;
}

}  // namespace

PackReader::PackReader(const std::string& objects, bool cache_bases, std::size_t cache_budget, std::size_t id_budget)
    : packs_(packs_of(objects)), slots_(cache_bases ? base_slots(cache_budget) : 1),
      ids_(id_slots(id_budget ? id_budget : cache_budget)),
      cache_budget_(cache_budget) {
    std::string_view folder(objects);
    while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
    if (folder.ends_with("/objects")) replaced_ = Replacements::of(std::string(folder.substr(0, folder.size() - 8)));
}

PackReader::~PackReader() {
    if (stream_) libdeflate_free_decompressor(static_cast<libdeflate_decompressor*>(stream_));
}

bool PackReader::has_packs() const { return !packs_->packs.empty(); }

bool PackReader::read(const git_oid& asked, std::shared_ptr<const std::string>& bytes, git_object_t& type) {
    damage_.clear();
    // A replaced object is read as its replacement, as git reads it.
    const git_oid* replacement = replaced_ ? replaced_->find(asked) : nullptr;
    const git_oid& id = replacement ? *replacement : asked;
    // A tree asked for again (a commit's is mostly its child's parent's) needs no search.
    std::uint32_t h;
    std::memcpy(&h, id.id + 4, sizeof h);
    IdSlot& recent = ids_[h & (ids_.size() - 1)];
    if (recent.bytes && std::memcmp(recent.id.id, id.id, sizeof id.id) == 0) {
        bytes = recent.bytes;
        type = recent.type;
        return true;
    }
    for (std::size_t p = 0; p < packs_->packs.size(); ++p) {
        std::uint64_t offset = 0;
        if (!packs_->packs[p].find(id, offset)) continue;
        if (!read_at(p, offset, bytes, type)) return false;
        if (type == GIT_OBJECT_TREE && bytes->size() <= kCachedObjectLimit) {
            give_back(recent.bytes);
            recent = IdSlot{id, bytes, type};
        }
        return true;
    }
    return false;
}

bool PackReader::read_header(const git_oid& asked, std::size_t& size, git_object_t& type) {
    damage_.clear();
    const git_oid* replacement = replaced_ ? replaced_->find(asked) : nullptr;
    const git_oid& id = replacement ? *replacement : asked;
    std::uint32_t h;
    std::memcpy(&h, id.id + 4, sizeof h);
    if (const IdSlot& recent = ids_[h & (ids_.size() - 1)];
        recent.bytes && std::memcmp(recent.id.id, id.id, sizeof id.id) == 0) {
        size = recent.bytes->size();
        type = recent.type;
        return true;
    }
    for (std::size_t p = 0; p < packs_->packs.size(); ++p) {
        std::uint64_t offset = 0;
        if (packs_->packs[p].find(id, offset)) return header_at(p, offset, size, type);
    }
    return false;
}

bool PackReader::header_at(std::size_t pack, std::uint64_t offset, std::size_t& size, git_object_t& type) {
    std::size_t p = pack;
    std::uint64_t at = offset;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxChain) return false;
        if (const Slot& hit = slot_of(key_of(p, at)); hit.bytes && hit.key == key_of(p, at)) {
            if (depth == 0) size = hit.bytes->size();
            type = hit.type;
            return true;
        }
        const Pack& file = packs_->packs[p];
        const unsigned char* d = file.pack.data();
        const std::size_t end = file.pack.size() - 20;
        std::size_t pos = static_cast<std::size_t>(at);
        int kind = 0;
        std::uint64_t stated = 0;
        if (!entry_header(d, end, pos, kind, stated)) return false;
        if (stated > (std::uint64_t{1} << 40)) return damaged(at, fmt::format("says it holds {} bytes", stated));
        if (kind >= 1 && kind <= 4) {
            // A size its stream cannot hold is the damage a read would find, told the same way.
            if (pos + 2 <= end && stated / kMaxDeflateRatio > end - pos - 2) {
                return damaged(at, fmt::format("says it holds {} bytes, more than the {} bytes after it can inflate to",
                                               stated, end - pos - 2));
            }
            if (depth == 0) size = static_cast<std::size_t>(stated);
            type = static_cast<git_object_t>(kind);
            return true;
        }
        std::uint64_t back = 0;
        git_oid base_id{};
        if (kind == 6) {
            if (!base_distance(d, end, pos, at, back)) return false;
        } else if (kind == 7) {
            if (pos + 20 > end) return false;
            std::memcpy(base_id.id, d + pos, sizeof base_id.id);
            pos += 20;
        } else {
            return false;
        }
        if (depth == 0) {
            // The delta's own first bytes: the base's size, then the size of what it makes.
            unsigned char head[20];
            const std::size_t got = inflate_head(p, pos, head, sizeof head);
            std::size_t i = 0;
            std::uint64_t sizes[2] = {0, 0};
            for (std::uint64_t& value : sizes) {
                bool ended = false;
                for (int shift = 0; i < got && shift < 64 && !ended; shift += 7) {
                    value |= std::uint64_t{head[i] & 0x7fu} << shift;
                    ended = !(head[i++] & 0x80);
                }
                if (!ended) return damaged(at, "is a delta whose sizes do not read");
            }
            if (sizes[1] > (std::uint64_t{1} << 40)) return damaged(at, fmt::format("is a delta that says it makes {} bytes", sizes[1]));
            size = static_cast<std::size_t>(sizes[1]);
        }
        if (kind == 6) {
            at -= back;
            continue;
        }
        bool found = false;
        for (std::size_t q = 0; q < packs_->packs.size() && !found; ++q) {
            std::uint64_t o = 0;
            if (packs_->packs[q].find(base_id, o)) p = q, at = o, found = true;
        }
        if (!found) return false;  // a base outside the packs: the ordinary read finds it
    }
}

std::size_t PackReader::inflate_head(std::size_t pack, std::uint64_t at, unsigned char* out, std::size_t room) {
    const Pack& p = packs_->packs[pack];
    const std::size_t end = p.pack.size() - 20;
    if (at >= end) return 0;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 0;
    z.next_in = const_cast<Bytef*>(p.pack.data() + at);
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(end - at, std::size_t{1} << 30));
    z.next_out = out;
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    const std::size_t got = (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) ? z.total_out : 0;
    inflateEnd(&z);
    return got;
}

PackReader::Slot& PackReader::slot_of(std::uint64_t key) {
    return slots_[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 50) & (slots_.size() - 1)];
}

bool PackReader::damaged(std::uint64_t entry, std::string_view what) {
    // The pack is not named: its name is mostly a hash, which the texts the user sees leave out.
    damage_ = fmt::format("a pack file is damaged: its object at offset {} {}", entry, what);
    return false;
}

bool PackReader::inflate_to(std::size_t pack, std::uint64_t entry, std::uint64_t at, std::size_t size, std::string& out) {
    const Pack& p = packs_->packs[pack];
    const std::size_t end = p.pack.size() - 20;
    if (at >= end) return damaged(entry, "ends with the pack");
    // The stream's two-byte zlib header is passed over and the deflated data inflated raw: the
    // size is known, and the pack's own checksum covers the data (so the stream's checksum,
    // some tenth of the time, is not computed).
    if (end - at < 2 || (p.pack.data()[at] & 0x0f) != 8 || ((p.pack.data()[at] << 8) | p.pack.data()[at + 1]) % 31 != 0 ||
        (p.pack.data()[at + 1] & 0x20)) {
        return damaged(entry, "holds no zlib stream");
    }
    at += 2;
    const std::size_t held = end - at;
    if (size / kMaxDeflateRatio > held) {
        return damaged(entry, fmt::format("says it holds {} bytes, more than the {} bytes after it can inflate to", size, held));
    }
    const auto wrong_size = [&] { return damaged(entry, fmt::format("does not inflate to the {} bytes it says", size)); };
    if (size <= kInflateAtOnce) {
        if (!stream_) {
            stream_ = libdeflate_alloc_decompressor();
            if (!stream_) return false;
        }
        out.resize(size);
        // Exactly `size` bytes, or it fails: a stream longer than its header says is caught.
        unsigned char spare = 0;
        if (libdeflate_deflate_decompress_ex(static_cast<libdeflate_decompressor*>(stream_), p.pack.data() + at, held,
                                             size ? static_cast<void*>(out.data()) : &spare, size, nullptr,
                                             nullptr) != LIBDEFLATE_SUCCESS) {
            return wrong_size();
        }
        return true;
    }
    // A large object: the buffer doubles as the stream fills it, up to the size the entry says.
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } ending{z};
    out.resize(kInflateAtOnce);
    std::size_t fed = 0;
    unsigned char past = 0;  // room for a byte past the size it says, which must stay empty
    for (;;) {
        platform::tick_work();
        if (z.avail_in == 0 && fed < held) {
            const std::size_t piece = std::min<std::size_t>(held - fed, std::size_t{1} << 30);
            z.next_in = const_cast<Bytef*>(p.pack.data() + at + fed);
            z.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        if (z.total_out == out.size() && out.size() < size) out.resize(std::min(size, out.size() * 2));
        if (z.total_out < size) {
            z.next_out = reinterpret_cast<Bytef*>(out.data()) + z.total_out;
            // A piece at a time, each a step of work done: a blob of hundreds of megabytes takes
            // seconds.
            z.avail_out = static_cast<uInt>(std::min(out.size() - z.total_out, kInflateAtOnce));
        } else {
            z.next_out = &past;
            z.avail_out = 1;
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (z.total_out > size) return wrong_size();
        if (rc == Z_STREAM_END) break;
        // Stuck for want of input the pack still has: fed at the top. Any other stop is a fault.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0 && fed < held)) return wrong_size();
    }
    if (z.total_out != size) return wrong_size();
    return true;
}

bool PackReader::read_at(std::size_t pack, std::uint64_t offset, std::shared_ptr<const std::string>& bytes,
                         git_object_t& type) {
    std::vector<Link>& chain = chain_;
    std::size_t links = 0;  // the links of `chain` in use (their buffers are kept between reads)
    std::shared_ptr<const std::string> base;
    git_object_t base_type = GIT_OBJECT_INVALID;
    std::size_t p = pack;
    std::uint64_t at = offset;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxChain) return false;
        if (const Slot& hit = slot_of(key_of(p, at)); hit.bytes && hit.key == key_of(p, at)) {
            base = hit.bytes;
            base_type = hit.type;
            break;
        }
        const Pack& file = packs_->packs[p];
        const unsigned char* d = file.pack.data();
        const std::size_t end = file.pack.size() - 20;
        std::size_t pos = static_cast<std::size_t>(at);
        int kind = 0;
        std::uint64_t size = 0;
        if (!entry_header(d, end, pos, kind, size)) return false;
        if (size > (std::uint64_t{1} << 40)) return damaged(at, fmt::format("says it holds {} bytes", size));
        if (kind >= 1 && kind <= 4) {
            // The buffer for what its stream can hold: one that says more gets a smaller one, and
            // the inflating grows it.
            std::shared_ptr<std::string> object = spare(static_cast<std::size_t>(std::min<std::uint64_t>(size, kInflateAtOnce)));
            if (!inflate_to(p, at, pos, static_cast<std::size_t>(size), *object)) return false;
            base = std::move(object);
            base_type = static_cast<git_object_t>(kind);
            remember(key_of(p, at), base, base_type);
            break;
        }
        if (links == chain.size()) chain.emplace_back();
        Link& link = chain[links];
        link.pack = p;
        link.offset = at;
        if (kind == 6) {
            std::uint64_t back = 0;
            if (!base_distance(d, end, pos, at, back)) return false;
            if (!inflate_to(p, at, pos, static_cast<std::size_t>(size), link.delta)) return false;
            ++links;
            at -= back;
        } else if (kind == 7) {
            if (pos + 20 > end) return false;
            git_oid base_id;
            std::memcpy(base_id.id, d + pos, sizeof base_id.id);
            if (!inflate_to(p, at, pos + 20, static_cast<std::size_t>(size), link.delta)) return false;
            ++links;
            bool found = false;
            for (std::size_t q = 0; q < packs_->packs.size() && !found; ++q) {
                std::uint64_t o = 0;
                if (packs_->packs[q].find(base_id, o)) p = q, at = o, found = true;
            }
            if (!found) return false;  // a base outside the packs: the ordinary read finds it
        } else {
            return false;
        }
    }
    // The deltas from the one nearest the base outwards, each result the next one's base.
    for (std::size_t i = links; i-- > 0;) {
        platform::tick_work();  // a long chain of a large file's versions is one long read
        // The size the delta says it makes is taken only once its instructions make that much.
        const std::optional<std::size_t> made = delta_result(base->size(), chain[i].delta);
        if (!made) {
            return damaged(chain[i].offset,
                           fmt::format("is a delta that does not make what it says from its base of {} bytes", base->size()));
        }
        std::shared_ptr<std::string> result = spare(*made);
        if (!apply_delta(*base, chain[i].delta, *result)) return false;
        base = std::move(result);
        // Every object on the way is kept, the one asked for too: in a history read newest first,
        // the next commit's version is often a delta of this one.
        remember(key_of(chain[i].pack, chain[i].offset), base, base_type);
    }
    bytes = std::move(base);
    type = base_type;
    return true;
}

void PackReader::remember(std::uint64_t key, const std::shared_ptr<const std::string>& bytes, git_object_t type) {
    // An object larger than the budget is not kept: it would push out everything else and still
    // be over it (and the sweep below would never end).
    if (bytes->size() > kCachedObjectLimit || bytes->size() > cache_budget_) return;
    Slot& slot = slot_of(key);
    if (slot.bytes) {
        cached_bytes_ -= slot.bytes->size();
        give_back(slot.bytes);
    }
    slot = Slot{key, bytes, type};
    cached_bytes_ += bytes->size();
    // Past the budget, the places after the last one freed are freed in turn (the oldest kept
    // objects mostly, as the places are filled in no order of their own).
    while (cached_bytes_ > cache_budget_) {
        Slot& old = slots_[sweep_];
        sweep_ = (sweep_ + 1) & (slots_.size() - 1);
        if (!old.bytes || &old == &slot) continue;
        cached_bytes_ -= old.bytes->size();
        give_back(old.bytes);
        old = Slot{};
    }
}

namespace {

// Buffers are made with a capacity rounded up to a quarter of a power of two, so a spare of a
// size class fits any object of that class and wastes less than a fifth of itself.
std::size_t size_class(std::size_t size) {
    if (size <= 64) return 0;
    const int bits = static_cast<int>(std::bit_width(size - 1));  // 2^(bits-1) < size <= 2^bits
    const std::size_t quarter = ((size - 1) >> (bits - 3)) & 3;  // which quarter of the upper half
    return static_cast<std::size_t>(bits - 6) * 4 + quarter;
}

std::size_t class_capacity(std::size_t c) {
    if (c == 0) return 64;
    const std::size_t bits = c / 4 + 6, quarter = c % 4;
    return (std::size_t{4} + quarter + 1) << (bits - 3);
}

}  // namespace

std::shared_ptr<std::string> PackReader::spare(std::size_t size) {
    const std::size_t c = size_class(size);
    if (c < spares_.size() && !spares_[c].empty()) {
        std::shared_ptr<std::string> bytes = std::move(spares_[c].back());
        spares_[c].pop_back();
        bytes->clear();
        return bytes;
    }
    auto bytes = std::make_shared<std::string>();
    bytes->reserve(class_capacity(c));
    return bytes;
}

void PackReader::give_back(std::shared_ptr<const std::string>& bytes) {
    // Only an object nobody else holds any more: the reader made it, so it may be written again.
    if (bytes && bytes.use_count() == 1 && bytes->capacity() <= kSpareLimit) {
        const std::size_t c = size_class(bytes->capacity());
        if (class_capacity(c) == bytes->capacity()) {
            if (spares_.size() <= c) spares_.resize(c + 1);
            if (spares_[c].size() < kSparesPerSize) spares_[c].push_back(std::const_pointer_cast<std::string>(std::move(bytes)));
        }
    }
    bytes.reset();
}

}  // namespace qm::git
