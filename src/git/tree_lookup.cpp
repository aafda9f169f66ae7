/*
 * Reads git objects and answers questions about trees from them: what a path names, which files
 * one tree lost against another, what a file was renamed from or to, and what differs between two
 * trees. StoredObjects tries packs first, then loose files where it was given a directory for
 * them, then the library, which may be opened late. Path lookup and compare_stored_trees parse raw
 * tree bytes obtained that way, while removed_files and rename_partner use libgit2's own tree and
 * diff calls. Names and ids parsed from raw bytes point into a StoredObject's buffer, so it must
 * not be released while they are in use.
 */
#include "git/tree_lookup.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/platform/work_ticks.hpp"
#include "git/replace_refs.hpp"
#include "git/plain_log.hpp"

namespace qm::git {

// The bytes have one of three owners: a library backend, the shared string in read_, or
// odb_object_. backend_ is set only in the first case, so a pointer into the other two is never
// handed to git_odb_backend_data_free. Clearing the fields makes a second call harmless.
void StoredObject::release() {
    if (backend_ && data_) git_odb_backend_data_free(backend_, data_);
    backend_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    type_ = GIT_OBJECT_INVALID;
    odb_object_.reset();
    read_.reset();
}

StoredObjects::StoredObjects(git_repository* repo, std::size_t cache_budget, std::size_t id_budget) {
    if (const char* common = git_repository_commondir(repo)) {
        // git_repository_commondir ends in a slash, so "objects" is appended without one; the
        // other constructor adds its own. A cache_budget of 0 passes no budgets at all, and an
        // id_budget of 0 beside a real cache budget means the reader's default.
        auto packs = cache_budget == 0 ? std::make_unique<PackReader>(std::string(common) + "objects", false)
                                       : std::make_unique<PackReader>(std::string(common) + "objects", true, cache_budget,
                                                                      id_budget ? id_budget : PackReader::kDefaultCacheBudget);
        if (packs->has_packs()) packs_ = std::move(packs);
    }
    use_library(repo);
}

// Needs no open repository: the callback that supplies one is kept and called at the first object
// that neither the packs nor, in fetch, the loose files yield. Setting loose_ here is also what
// turns on fetch's own loose reading; the other constructor leaves it empty.
StoredObjects::StoredObjects(const std::string& git_dir, std::function<git_repository*()> library,
                             std::size_t cache_budget)
    : loose_(git_dir + "/objects"), replaced_(Replacements::of(git_dir)), library_(std::move(library)) {
    auto packs = std::make_unique<PackReader>(loose_, true, cache_budget);
    if (packs->has_packs()) packs_ = std::move(packs);
}

void StoredObjects::use_library(git_repository* repo) {
    // When there is no repository or its object database cannot be opened, odb_ stays null and
    // backends_ empty, which the readers below take as having no library to ask.
    if (!repo || git_repository_odb(out(odb_), repo) != 0) return;
    const size_t n = git_odb_num_backends(odb_.get());
    for (size_t i = 0; i < n; ++i) {
        git_odb_backend* backend = nullptr;
        // Backends without a read callback are left out, because fetch calls b->read directly.
        if (git_odb_get_backend(&backend, odb_.get(), i) == 0 && backend && backend->read) backends_.push_back(backend);
    }
}

StoredObjects::~StoredObjects() = default;

bool StoredObjects::read_header(const git_oid& id, std::size_t& size, git_object_t& type) {
    damage_.clear();
    if (packs_ && packs_->read_header(id, size, type)) return true;
    // A damaged entry is not asked of the library, whose header read would believe it.
    if (packs_ && !packs_->damage().empty()) {
        damage_ = packs_->damage();
        return false;
    }
    if (library_) {
        // The callback is taken out before it is called, so it runs at most once even if it yields
        // no repository.
        auto library = std::exchange(library_, nullptr);
        use_library(library());
    }
    if (!odb_) return false;
    size_t found = 0;
    if (git_odb_read_header(&found, &type, odb_.get(), &id) != 0) {
        // A miss is reported by the return value alone, so the library's error text is not left
        // behind for a later failure to pick up.
        git_error_clear();
        return false;
    }
    size = found;
    return true;
}

// Tries the sources in order and returns 0 at the first that has the object, otherwise a libgit2
// error code with the object left without data. The object is released first, so whatever still
// points into its old bytes is invalid from here on, even when the read fails.
int StoredObjects::fetch(const git_oid& id, StoredObject& object) {
    platform::tick_work();
    object.release();
    damage_.clear();
    if (packs_ && packs_->read(id, object.read_, object.type_)) {
        object.data_ = const_cast<char*>(object.read_->data());
        object.size_ = object.read_->size();
        return 0;
    }
    // A failed pack read may have touched read_. The damage it found is saved now and used further
    // down, if no other source has the object either.
    object.read_.reset();
    if (packs_) damage_ = packs_->damage();
    if (!loose_.empty()) {
        auto own = std::make_shared<std::string>();
        // A replacement is followed by reading the loose file of the replacing id, while the
        // caller goes on knowing the object by the id it asked for.
        const git_oid* replacement = replaced_ ? replaced_->find(id) : nullptr;
        if (read_loose_object(loose_, replacement ? *replacement : id, object.type_, *own)) {
            object.read_ = std::move(own);
            object.data_ = const_cast<char*>(object.read_->data());
            object.size_ = object.read_->size();
            return 0;
        }
        // The failed loose read was given type_ to write to, so it is set back to invalid before
        // the next source is tried.
        object.type_ = GIT_OBJECT_INVALID;
    }
    if (library_) {
        // Once: a pack written since the packs were listed, say.
        auto library = std::exchange(library_, nullptr);
        use_library(library());
    }
    for (git_odb_backend* b : backends_) {
        void* data = nullptr;
        size_t size = 0;
        git_object_t type = GIT_OBJECT_INVALID;
        if (b->read(&data, &size, &type, b, &id) == 0) {
            // The backend allocated this buffer, so it is remembered here for release() to give
            // the data back to the same one.
            object.backend_ = b;
            object.data_ = data;
            object.size_ = size;
            object.type_ = type;
            return 0;
        }
    }
    // Nothing else has it either: the fault our reader found says more than the library's.
    if (!damage_.empty()) git_error_set_str(GIT_ERROR_ODB, damage_.c_str());
    if (!odb_) return GIT_ERROR;
    // The last resort: on a miss git_odb_read refreshes the object database and looks again, so a
    // pack added since it was opened can still be found. The bytes then belong to odb_object_.
    if (const int rc = git_odb_read(out(object.odb_object_), odb_.get(), &id); rc != 0) {
        if (!damage_.empty()) git_error_set_str(GIT_ERROR_ODB, damage_.c_str());
        return rc;
    }
    object.data_ = const_cast<void*>(git_odb_object_data(object.odb_object_.get()));
    object.size_ = git_odb_object_size(object.odb_object_.get());
    object.type_ = git_odb_object_type(object.odb_object_.get());
    return 0;
}

// Splits the path at slashes and drops empty parts, so "a//b/" gives "a" and "b". A last part
// without a slash after it ends at path.size(), since min() turns npos into that. seen_ gets one
// map for each part.
TreePathLookup::TreePathLookup(StoredObjects& objects, std::string_view path) : objects_(objects), path_(path) {
    for (size_t pos = 0; pos < path.size();) {
        const size_t slash = std::min(path.find('/', pos), path.size());
        if (slash > pos) parts_.emplace_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    seen_.resize(parts_.size());
}

TreePathEntry TreePathLookup::at(const git_oid& root) {
    // A path without parts ("" or "/") names no entry; returning here also keeps below() from
    // indexing an empty seen_.
    if (parts_.empty()) return {};
    return below(root, 0);
}

namespace {

// The entry named `name` in a tree as stored: entries of "MODE NAME\0" and a 20-byte id. A tree
// that does not read that way holds nothing more.
std::optional<TreePathEntry> find_in_tree(std::string_view data, std::string_view name) {
    while (!data.empty()) {
        const size_t space = data.find(' ');
        if (space == std::string_view::npos) break;
        const size_t nul = data.find('\0', space + 1);
        // Checks that the whole 20-byte id lies inside the data before anything is copied from it,
        // so a truncated last entry counts as absent.
        if (nul == std::string_view::npos || nul + 1 + GIT_OID_RAWSZ > data.size()) break;
        if (data.substr(space + 1, nul - space - 1) == name) {
            unsigned mode = 0;
            // The mode is octal text: "40000" becomes 4 * 8^4 = 16384, which is 0040000, a folder.
            for (char c : data.substr(0, space)) mode = mode * 8 + static_cast<unsigned>(c - '0');
            TreePathEntry entry{true, {}, canonical_mode(mode)};
            std::memcpy(entry.id.id, data.data() + nul + 1, GIT_OID_RAWSZ);
            return entry;
        }
        data.remove_prefix(nul + 1 + GIT_OID_RAWSZ);
    }
    return std::nullopt;
}

}  // namespace

// Resolves the parts from `depth` on, starting at tree `id`. The answer depends on those two
// alone, so it is remembered per depth and tree id, and looking up one path in many commits reads
// a shared folder once. Misses and unreadable trees are remembered too and are not tried again.
TreePathEntry TreePathLookup::below(const git_oid& id, size_t depth) {
    auto& seen = seen_[depth];
    if (auto it = seen.find(id); it != seen.end()) return it->second;
    TreePathEntry entry;
    StoredObject tree;
    if (objects_.read(id, tree) && tree.type() == GIT_OBJECT_TREE) {
        if (std::optional<TreePathEntry> found = find_in_tree(tree.bytes(), parts_[depth])) {
            // The last part may be an entry of any kind, but a part before it must be a folder.
            // For "src/a.c/x", where src/a.c is a file, the entry stays the default one.
            if (depth + 1 == parts_.size()) entry = *found;
            else if (found->mode == GIT_FILEMODE_TREE) entry = below(found->id, depth + 1);
        }
    }
    seen.emplace(id, entry);
    return entry;
}

TreePathLookup& TreeLookups::of(const std::string& path) {
    auto& slot = paths_[path];
    // The lookup lives behind a pointer, so the reference returned stays valid while other paths
    // are added.
    if (!slot) slot = std::make_unique<TreePathLookup>(objects_, path);
    return *slot;
}

namespace {

bool is_file(git_filemode_t mode) {
    // Submodules (GIT_FILEMODE_COMMIT) are not files here: their id names a commit, not a blob.
    return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE || mode == GIT_FILEMODE_LINK;
}

Tree read_tree(git_repository* repo, const git_oid& id) {
    Tree tree;
    check(git_tree_lookup(out(tree), repo, &id));
    return tree;
}

// Every file under the tree: all of them are gone.
void all_files(git_repository* repo, const git_tree* tree, const std::string& prefix, std::vector<RemovedFile>& found) {
    const size_t n = git_tree_entrycount(tree);
    for (size_t i = 0; i < n; ++i) {
        const git_tree_entry* e = git_tree_entry_byindex(tree, i);
        const git_filemode_t mode = git_tree_entry_filemode(e);
        std::string path = prefix + git_tree_entry_name(e);
        if (mode == GIT_FILEMODE_TREE) {
            Tree sub = read_tree(repo, *git_tree_entry_id(e));
            all_files(repo, sub.get(), path + "/", found);
        } else if (is_file(mode)) {
            found.push_back({std::move(path), *git_tree_entry_id(e), mode});
        }
    }
}

// Walks the old tree's entries and looks each up by name in the new one, so files that were only
// added go unnoticed. Submodule entries are skipped.
void compare(git_repository* repo, const git_tree* old_tree, const git_tree* new_tree, const std::string& prefix,
             std::vector<RemovedFile>& found) {
    const size_t n = git_tree_entrycount(old_tree);
    for (size_t i = 0; i < n; ++i) {
        const git_tree_entry* e = git_tree_entry_byindex(old_tree, i);
        const git_filemode_t mode = git_tree_entry_filemode(e);
        const bool folder = mode == GIT_FILEMODE_TREE;
        if (!folder && !is_file(mode)) continue;
        const git_tree_entry* now = git_tree_entry_byname(new_tree, git_tree_entry_name(e));
        // The same id and mode mean the same content, so an unchanged folder is passed over
        // without being opened.
        if (now && git_oid_equal(git_tree_entry_id(now), git_tree_entry_id(e)) && git_tree_entry_filemode(now) == mode) {
            continue;
        }
        const bool now_folder = now && git_tree_entry_filemode(now) == GIT_FILEMODE_TREE;
        std::string path = prefix + git_tree_entry_name(e);
        if (folder) {
            Tree sub = read_tree(repo, *git_tree_entry_id(e));
            if (now_folder) {
                Tree now_sub = read_tree(repo, *git_tree_entry_id(now));
                compare(repo, sub.get(), now_sub.get(), path + "/", found);
            } else {
                // The folder is gone or something that is not a folder took its name; either way
                // no file below it remains at its old path.
                all_files(repo, sub.get(), path + "/", found);
            }
        } else if (!now || now_folder) {
            // A file that became another kind of file (a link, a submodule) changed its type in
            // place: no source of a rename.
            found.push_back({std::move(path), *git_tree_entry_id(e), mode});
        }
    }
}

}  // namespace

std::vector<RemovedFile> removed_files(git_repository* repo, const git_oid& old_tree, const git_oid& new_tree) {
    std::vector<RemovedFile> found;
    if (git_oid_equal(&old_tree, &new_tree)) return found;
    Tree a = read_tree(repo, old_tree);
    Tree b = read_tree(repo, new_tree);
    compare(repo, a.get(), b.get(), "", found);
    return found;
}

// Groups modes by what can be compared: both blob modes are 1, so a change of the executable bit
// does not make a file another kind. Folders and unknown modes are 0.
int file_kind(git_filemode_t mode) {
    switch (mode) {
        case GIT_FILEMODE_BLOB:
        case GIT_FILEMODE_BLOB_EXECUTABLE: return 1;
        case GIT_FILEMODE_LINK: return 2;
        case GIT_FILEMODE_COMMIT: return 3;
        default: return 0;
    }
}

// Finds the other end of a rename of `path`: its old file when `wanted` is source, otherwise its
// new one. A candidate with the same blob id is taken first, which needs no content read; only
// without one does the library compare contents for similarity.
std::optional<RemovedFile> rename_partner(git_repository* repo, const git_oid& old_tree, const git_oid& new_tree,
                                          const std::string& path, const TreePathEntry& self, RenameEnd wanted) {
    const bool source = wanted == RenameEnd::source;
    // The files only the other side holds: the candidates for the rename's other end.
    const std::vector<RemovedFile> candidates =
        source ? removed_files(repo, old_tree, new_tree) : removed_files(repo, new_tree, old_tree);
    if (candidates.empty()) return std::nullopt;
    auto base_name = [](std::string_view p) {
        const size_t slash = p.rfind('/');
        return slash == std::string_view::npos ? p : p.substr(slash + 1);
    };
    const RemovedFile* best = nullptr;
    int best_score = -1;
    for (const RemovedFile& r : candidates) {
        if (!git_oid_equal(&r.id, &self.id)) continue;
        // Regular files may pair whatever their executable bits, but a link pairs only with an
        // entry of its own mode.
        if ((file_kind(r.mode) != 1 || file_kind(self.mode) != 1) && r.mode != self.mode) continue;
        const int score = base_name(r.path) == base_name(path) ? 1 : 0;
        if (score >= best_score) {
            best = &r;
            best_score = score;
        }
    }
    if (best) return *best;

    Tree a = read_tree(repo, old_tree);
    Tree b = read_tree(repo, new_tree);
    std::vector<char*> paths;
    paths.reserve(candidates.size() + 1);
    // These pointers borrow from `path` and `candidates`, which must stay unchanged until the diff
    // has been made.
    paths.push_back(const_cast<char*>(path.c_str()));
    for (const RemovedFile& r : candidates) paths.push_back(const_cast<char*>(r.path.c_str()));
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    // Takes the paths literally; otherwise a name holding "*" or "[" would be matched as a
    // pattern.
    opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.pathspec = {paths.data(), paths.size()};
    Diff diff;
    check(git_diff_tree_to_tree(out(diff), repo, a.get(), b.get(), &opts));
    git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
    find.flags = GIT_DIFF_FIND_RENAMES;
    // Sized to the candidates, so that the library's default limit does not make it skip detection
    // on a long list.
    find.rename_limit = candidates.size() + 1;
    check(git_diff_find_similar(diff.get(), &find));
    const size_t n = git_diff_num_deltas(diff.get());
    for (size_t i = 0; i < n; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        if (!d || d->status != GIT_DELTA_RENAMED || !d->old_file.path || !d->new_file.path) continue;
        // In the diff `path` is the new file when its source is sought and the old file when its
        // target is; the partner is the opposite side.
        const git_diff_file& here = source ? d->new_file : d->old_file;
        const git_diff_file& there = source ? d->old_file : d->new_file;
        if (path != here.path) continue;
        return RemovedFile{there.path, there.id, static_cast<git_filemode_t>(there.mode)};
    }
    return std::nullopt;
}

namespace {

// The first NUL byte in [p, end), or end: eight bytes at a time, as names are mostly longer than
// a few bytes and shorter than a call to memchr is worth.
const char* find_nul(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
        for (; end - p >= 8; p += 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            // The lowest byte flagged is the first zero byte (flags above it may be false).
            if (const std::uint64_t zero = (v - kOnes) & ~v & kHighs) return p + std::countr_zero(zero) / 8;
        }
    }
    while (p != end && *p != '\0') ++p;
    return p;
}

// The NUL bytes of [begin, end), found 64 bytes at a time where the processor compares 16 at once:
// for passing over many entries of a tree, where a search per name costs more than the name.
class NulScanner {
public:
    NulScanner(const char* begin, const char* end) : begin_(begin), end_(end) {}

    // The first NUL byte in [p, end), or end.
    const char* next(const char* p) {
#if defined(__SSE2__)
        // mask_ has one bit for each of the 64 bytes from window_. A position outside them loads a
        // new window there; one inside shifts away the bits before it, so the lowest bit left is
        // the distance to the next NUL. With fewer than 64 bytes left a load would run past the
        // end, so find_nul finishes the search.
        for (;;) {
            const std::size_t at = static_cast<std::size_t>(p - begin_);
            if (at < window_ || at >= window_ + 64) {
                if (end_ - p < 64) break;
                load(at);
            }
            if (const std::uint64_t bits = mask_ >> (at - window_)) return p + std::countr_zero(bits);
            p = begin_ + window_ + 64;
        }
#endif
        return find_nul(p, end_);
    }

private:
#if defined(__SSE2__)
    void load(std::size_t at) {
        window_ = at;
        const __m128i zero = _mm_setzero_si128();
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin_ + at + 16 * i));
            // Each compare gives 16 bits, placed so that bit k of the mask stands for the byte at
            // begin_ + at + k.
            mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)))} << (16 * i);
        }
        mask_ = mask;
    }
    // A real offset is below this value, so the first call loads a window, and window_ + 64 still
    // does not wrap.
    std::size_t window_ = ~std::size_t{0} - 64;  // where the bits of mask_ begin; none at first
    std::uint64_t mask_ = 0;
#endif
    const char* const begin_;
    const char* const end_;
};

}  // namespace

// One pass over the bytes: modes and names are short, shorter than a call to search them would be
// worth.
bool StoredEntries::next(std::string_view& name, std::uint32_t& mode, const char*& id) {
    // Parses one entry and moves `rest` past it: "100644 a", a NUL and the id take 6 + 1 + 1 + 1 +
    // 20 = 29 bytes. False means the end or a malformed entry alike, and leaves `rest` where it
    // was. `name` and `id` point into the tree's bytes and are set only on true, whereas `mode` is
    // overwritten in any case.
    const char* p = rest.data();
    const char* const end = p + rest.size();
    mode = 0;
    for (;; ++p) {
        if (p == end) return false;
        const char c = *p;
        if (c == ' ') break;
        if (c < '0' || c > '7') return false;
        mode = mode * 8 + static_cast<std::uint32_t>(c - '0');
    }
    // An entry that begins with the space has no mode digits and is refused.
    if (p == rest.data()) return false;
    mode = canonical_mode(mode);
    const char* const name_at = ++p;
    p = find_nul(p, end);
    if (p == end || end - p < 1 + GIT_OID_RAWSZ) return false;
    name = std::string_view(name_at, static_cast<std::size_t>(p - name_at));
    id = p + 1;
    rest.remove_prefix(static_cast<std::size_t>(p + 1 + GIT_OID_RAWSZ - rest.data()));
    return true;
}

namespace {

class StoredTreeComparer {
public:
    using Each = std::function<bool(std::string_view, const TreeSide&, const TreeSide&)>;

    // Keeps references to both arguments, so they must outlive the comparer.
    StoredTreeComparer(StoredObjects& objects, const Each& each) : objects_(objects), each_(each) {}

    // Whether a tree that was to be compared could not be read (and was taken for an empty one).
    bool unread() const { return unread_; }

    // Merges two sorted trees and reports what differs below them; a null id stands for an empty
    // tree. False means the callback asked to stop, and it is passed up through all depths at
    // once.
    bool compare(const git_oid* a, const git_oid* b, size_t depth) {
        while (levels_.size() <= depth) levels_.push_back(std::make_unique<Level>());
        // Levels are held by pointer, so this reference survives when a deeper call grows levels_.
        // The buffers of a depth are reused for the next folder there, by which time the previous
        // folder's entries are finished with.
        Level& level = *levels_[depth];
        StoredEntries left{read(a, level.a)}, right{read(b, level.b)};
        // Two versions of a folder mostly differ in an entry or two: the entries both begin with
        // byte for byte are passed over without being compared, and the comparison ends where
        // the rest of both is the same.
        const std::string_view whole_a = left.rest, whole_b = right.rest;
        const std::size_t head = common_length(whole_a, whole_b, false);
        const std::size_t tail = common_length(whole_a, whole_b, true);
        {
            // An entry ends 20 bytes after the NUL that ends its name.
            const char* p = left.rest.data();
            const char* const stop = whole_a.data() + head;
            const char* const end = p + left.rest.size();
            NulScanner nuls(p, end);
            for (;;) {
                const char* const q = nuls.next(p);
                // Only entries that lie wholly inside the common head are skipped. With 30-byte
                // entries and the first difference at byte 70, those ending at 30 and 60 are
                // passed, and the one ending at 90 is left to be compared.
                if (q == end || end - q < 1 + GIT_OID_RAWSZ || q + 1 + GIT_OID_RAWSZ > stop) break;
                p = q + 1 + GIT_OID_RAWSZ;
            }
            const std::size_t skipped = static_cast<std::size_t>(p - left.rest.data());
            left.rest.remove_prefix(skipped);
            // The skipped bytes are the same on both sides, so one count serves both and leaves
            // each at the start of an entry.
            right.rest.remove_prefix(skipped);
        }
        // Remainders of equal length no longer than the common tail are identical: with a tail of
        // 120 bytes, 90 left on both sides means nothing more can differ. With unequal lengths the
        // tail proves nothing.
        auto same_rest = [&] { return left.rest.size() == right.rest.size() && left.rest.size() <= tail; };
        Entry x, y;
        if (same_rest()) return true;
        bool has_x = take(left, x), has_y = take(right, y);
        while (has_x || has_y) {
            // The entry with the lower key has no counterpart on the other side and is reported
            // alone. A side that has run out counts as greater, so the other is drained.
            int order = !has_x ? 1 : !has_y ? -1 : compare_keys(x, y);
            if (order < 0) {
                if (!one(x, true, depth)) return false;
                has_x = take(left, x);
            } else if (order > 0) {
                if (!one(y, false, depth)) return false;
                has_y = take(right, y);
            } else {
                if (!both(x, y, depth)) return false;
                // Both are past the same entry: the rest may be the same.
                if (same_rest()) return true;
                has_x = take(left, x);
                has_y = take(right, y);
            }
        }
        return true;
    }

private:
    // How many bytes both begin with (or, with `from_end`, end with), compared a block at a time.
    static std::size_t common_length(std::string_view a, std::string_view b, bool from_end) {
        const std::size_t n = std::min(a.size(), b.size());
        // From the end, both pointers are set to the last n bytes, so that the ends line up when
        // the lengths differ.
        const char* x = from_end ? a.data() + a.size() - n : a.data();
        const char* y = from_end ? b.data() + b.size() - n : b.data();
        std::size_t done = 0;
#if defined(__SSE2__)
        // 32 bytes at a time: a bit for each byte that differs.
        auto differ = [](const char* x, const char* y) {
            const auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            const auto same = [&](int at) {
                return static_cast<std::uint32_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(x + at), load(y + at)))));
            };
            return ~(same(0) | same(16) << 16);
        };
        if (!from_end) {
            for (; done + 32 <= n; done += 32) {
                if (const std::uint32_t d = differ(x + done, y + done)) return done + static_cast<std::size_t>(std::countr_zero(d));
            }
        } else {
            for (; done + 32 <= n; done += 32) {
                // Here the highest set bit is the difference nearest the end. If only byte 28 of
                // the 32 differs, countl_zero gives 3, for the equal bytes 29 to 31.
                if (const std::uint32_t d = differ(x + n - done - 32, y + n - done - 32)) {
                    return done + static_cast<std::size_t>(std::countl_zero(d));
                }
            }
        }
#endif
        constexpr bool kWords = std::endian::native == std::endian::little;  // else byte by byte
        if (!from_end) {
            for (; kWords && done + 8 <= n; done += 8) {
                std::uint64_t u, v;
                std::memcpy(&u, x + done, 8);
                std::memcpy(&v, y + done, 8);
                if (u != v) return done + static_cast<std::size_t>(std::countr_zero(u ^ v) / 8);
            }
            while (done < n && x[done] == y[done]) ++done;
            return done;
        }
        for (; kWords && done + 8 <= n; done += 8) {
            std::uint64_t u, v;
            std::memcpy(&u, x + n - done - 8, 8);
            std::memcpy(&v, y + n - done - 8, 8);
            // In little-endian order the last byte is the most significant, so leading zero bits
            // of the xor count equal bytes from the end.
            if (u != v) return done + static_cast<std::size_t>(std::countl_zero(u ^ v) / 8);
        }
        while (done < n && x[n - done - 1] == y[n - done - 1]) ++done;
        return done;
    }

    // A view into the tree bytes its Level holds; it is valid until that level reads another tree.
    struct Entry {
        std::string_view name;
        std::uint32_t mode = 0;
        const char* id = nullptr;
        bool folder() const { return (mode & 0170000) == 0040000; }
    };
    struct Level {
        StoredObject a, b;
    };

    std::string_view read(const git_oid* id, StoredObject& into) {
        // An absent side is empty by intent and does not count as unread, unlike a tree that fails
        // to load or is not a tree.
        if (!id) return {};
        if (!objects_.read(*id, into) || into.type() != GIT_OBJECT_TREE) {
            unread_ = true;
            return {};
        }
        return into.bytes();
    }


    static bool take(StoredEntries& from, Entry& e) { return from.next(e.name, e.mode, e.id); }

    // Git's order: a folder's name compares as if it ended in "/".
    static int compare_keys(const Entry& x, const Entry& y) {
        const size_t n = std::min(x.name.size(), y.name.size());
        if (const int c = std::memcmp(x.name.data(), y.name.data(), n); c != 0) return c;
        // Folder "foo" sorts after file "foo.c", since "/" is above ".", while a file "foo" sorts
        // before it because its end counts as 0. A file and a folder of one name thus get
        // different keys and are reported as a removal and an addition.
        const unsigned cx = x.name.size() > n ? static_cast<unsigned char>(x.name[n]) : x.folder() ? '/' : 0;
        const unsigned cy = y.name.size() > n ? static_cast<unsigned char>(y.name[n]) : y.folder() ? '/' : 0;
        return cx < cy ? -1 : cx > cy ? 1 : 0;
    }

    static TreeSide side(const Entry& e) {
        TreeSide s{true, {}, e.mode};
        // Copies the id out of the tree bytes, where it has no particular alignment.
        std::memcpy(s.id.id, e.id, GIT_OID_RAWSZ);
        return s;
    }

    // An entry on one side only: a file, or every file of a folder.
    bool one(const Entry& e, bool old_side, size_t depth) {
        // path_ is one buffer shared by all depths: a name is appended, used and cut off again.
        // The view the callback gets is therefore good only during the call.
        const size_t keep = path_.size();
        path_.append(e.name);
        bool go_on;
        if (e.folder()) {
            path_.push_back('/');
            const TreeSide s = side(e);
            go_on = old_side ? compare(&s.id, nullptr, depth + 1) : compare(nullptr, &s.id, depth + 1);
        } else {
            go_on = old_side ? each_(path_, side(e), TreeSide{}) : each_(path_, TreeSide{}, side(e));
        }
        path_.resize(keep);
        return go_on;
    }

    bool both(const Entry& x, const Entry& y, size_t depth) {
        // Equal ids and modes end the matter here, so an unchanged subfolder is never read.
        if (x.mode == y.mode && std::memcmp(x.id, y.id, GIT_OID_RAWSZ) == 0) return true;
        const size_t keep = path_.size();
        path_.append(x.name);
        bool go_on;
        if (x.folder()) {  // both folders: the keys matched
            path_.push_back('/');
            const TreeSide a = side(x), b = side(y);
            go_on = compare(&a.id, &b.id, depth + 1);
        } else {
            // Neither is a folder here, so a file that became a link or a submodule is one change
            // with both sides filled in.
            go_on = each_(path_, side(x), side(y));
        }
        path_.resize(keep);
        return go_on;
    }

    StoredObjects& objects_;
    const Each& each_;
    std::string path_;
    std::vector<std::unique_ptr<Level>> levels_;  // each depth keeps its two trees while deeper ones are read
    bool unread_ = false;
};

}  // namespace

// Returns false only when `each` returned false to stop. A null tree counts as empty, so
// everything on the other side is reported. `every_tree_read` may be null; when false, some
// differences reported may come from an unreadable tree taken as empty, and after an early stop it
// speaks only for the trees reached.
bool compare_stored_trees(StoredObjects& objects, const git_oid* old_tree, const git_oid* new_tree,
                          const std::function<bool(std::string_view, const TreeSide&, const TreeSide&)>& each,
                          bool* every_tree_read) {
    if (every_tree_read) *every_tree_read = true;
    if (old_tree && new_tree && git_oid_equal(old_tree, new_tree)) return true;
    StoredTreeComparer comparer(objects, each);
    const bool finished = comparer.compare(old_tree, new_tree, 0);
    if (every_tree_read) *every_tree_read = !comparer.unread();
    return finished;
}

}  // namespace qm::git
