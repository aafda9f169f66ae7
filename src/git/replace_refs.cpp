/*
 * Finds which objects a repository replaces and makes libgit2 read the replacements.
 * Replacements::of builds a sorted set of pairs from the references, or hands back the one it kept
 * while file stamps and environment still match. find searches that set, and
 * read_replacements_first installs an object store backend that asks find before the other stores
 * are tried. The backend shares ownership of the set, so a set dropped from the cache lives on for
 * the handles that use it.
 */
#include "git/replace_refs.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include <git2/sys/odb_backend.h>

#include "core/platform/digest.hpp"
#include "git/ref_files.hpp"

namespace qm::git {
namespace {

bool oid_less(const git_oid& a, const git_oid& b) { return std::memcmp(a.id, b.id, GIT_OID_RAWSZ) < 0; }

// git follows a replacement this many times before it gives up on the object.
constexpr int kMostDepth = 5;

// An empty variable counts as unset. The closing slash is added so that cutting base.size()
// characters off a reference name leaves just the id.
std::string reference_base() {
    const char* base = std::getenv("GIT_REPLACE_REF_BASE");
    std::string text = base && *base ? base : "refs/replace/";
    if (!text.ends_with('/')) text += '/';
    return text;
}

// What a file's metadata says of it; all zero when there is none.
struct Stamp {
    // A size of -1 marks a path whose metadata could not be read, which keeps it apart from an
    // empty file of size 0.
    std::int64_t ino = 0, size = -1, mtime_ns = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<std::int64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
            std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Whether the settings git reads for the repository leave replacements in use.
bool in_use(const std::string& common_dir) {
    // The variable's presence is enough; its value is not looked at.
    if (std::getenv("GIT_NO_REPLACE_OBJECTS")) return false;
    ensure_libgit2();
    Config config;
    if (git_config_open_default(out(config)) != 0) {
        git_error_clear();
        // When the default settings do not open, an empty configuration takes their place, so that
        // the repository's own file can still decide.
        if (git_config_new(out(config)) != 0) return true;
    }
    const std::string local = common_dir + "/config";
    // The local level outranks the user's and the system's settings, so the repository's value
    // wins where several are set.
    if (git_config_add_file_ondisk(config.get(), local.c_str(), GIT_CONFIG_LEVEL_LOCAL, nullptr, 0) != 0) git_error_clear();
    int use = 1;
    if (git_config_get_bool(&use, config.get(), "core.usereplacerefs") != 0) {
        git_error_clear();
        use = 1;
    }
    return use != 0;
}

std::shared_ptr<const Replacements> load(const std::string& common_dir, const std::string& base) {
    const std::optional<std::vector<std::pair<std::string, git_oid>>> refs = read_direct_references(common_dir, base);
    // The settings are opened last, only once there are references they could matter for. Null
    // stands alike for no references, none readable and replacements turned off.
    if (!refs || refs->empty() || !in_use(common_dir)) return nullptr;
    std::vector<std::pair<git_oid, git_oid>> pairs;
    for (const auto& [name, target] : *refs) {
        git_oid replaced;
        // Only a reference named by a whole id replaces anything.
        if (!parse_oid_hex(std::string_view(name).substr(base.size()), replaced)) continue;
        pairs.emplace_back(replaced, target);
    }
    if (pairs.empty()) return nullptr;
    return std::make_shared<const Replacements>(std::move(pairs));
}

}  // namespace

Replacements::Replacements(std::vector<std::pair<git_oid, git_oid>> pairs) : pairs_(std::move(pairs)) {
    // The binary search in find needs this order. It also makes the digest below independent of
    // the order in which the references were read.
    std::sort(pairs_.begin(), pairs_.end(), [](const auto& a, const auto& b) { return oid_less(a.first, b.first); });
    // The pairs are hashed as raw memory. That gives a stable digest because git_oid is made of
    // bytes alone, which leaves no padding between them.
    const std::string_view raw(reinterpret_cast<const char*>(pairs_.data()), pairs_.size() * sizeof pairs_.front());
    identity_ = "replace:" + digest::sha256_hex(raw);
}

std::string Replacements::identity_of(git_repository* repo) {
    const std::shared_ptr<const Replacements> replaced = of(repo);
    return replaced ? replaced->identity() : std::string();
}

const git_oid* Replacements::find(const git_oid& id) const {
    const git_oid* at = &id;
    const git_oid* found = nullptr;
    // With A replaced by B and B by C, the first step finds B, the second C, and the third finds
    // nothing, so C is returned. The pointer leads into pairs_ and lasts as long as this object.
    for (int depth = 0; depth < kMostDepth; ++depth) {
        auto it = std::lower_bound(pairs_.begin(), pairs_.end(), *at,
                                   [](const auto& pair, const git_oid& key) { return oid_less(pair.first, key); });
        if (it == pairs_.end() || !same_oid(it->first, *at)) break;
        found = at = &it->second;
    }
    return found;
}

std::shared_ptr<const Replacements> Replacements::of(const std::string& common_dir_given) {
    // Trailing slashes are dropped so that both spellings of a folder share one cache entry.
    std::string common_dir = common_dir_given;
    while (common_dir.size() > 1 && common_dir.back() == '/') common_dir.pop_back();
    if (common_dir.empty()) return nullptr;
    const std::string base = reference_base();
    // A repository without replacements answers from the metadata of two files: no folder of
    // them, and a list of packed references without the folder's name.
    const Stamp folder = stamp_of(common_dir + "/" + base), packed = stamp_of(common_dir + "/packed-refs"),
                config = stamp_of(common_dir + "/config");
    // An answer beside everything it was derived from; a difference in any of these makes it
    // stale. A null `found` is kept too, which spares repositories without replacements a new
    // load.
    struct Kept {
        Stamp folder, packed, config;
        std::string base;
        bool no_env = true;
        std::shared_ptr<const Replacements> found;
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Kept> kept;
    const bool no_env = std::getenv("GIT_NO_REPLACE_OBJECTS") == nullptr;
    {
        // The lock is not held while loading, so two threads may load the same repository, and the
        // later result stays. The stamps were taken before the load; taken after it, they could
        // hide a change made meanwhile.
        std::lock_guard lock(mutex);
        if (auto it = kept.find(common_dir); it != kept.end() && it->second.folder == folder && it->second.packed == packed &&
                                             it->second.config == config && it->second.base == base &&
                                             it->second.no_env == no_env)
            return it->second.found;
    }
    std::shared_ptr<const Replacements> found;
    if (folder.size >= 0 || packed.size > 0) found = load(common_dir, base);
    std::lock_guard lock(mutex);
    // Emptying the map only drops the cache's shares: sets already handed out stay alive with
    // their holders.
    if (kept.size() > 64) kept.clear();
    kept[common_dir] = Kept{folder, packed, config, base, no_env, found};
    return found;
}

std::shared_ptr<const Replacements> Replacements::of(git_repository* repo) {
    const char* common = git_repository_commondir(repo);
    return common ? of(std::string(common)) : nullptr;
}

namespace {

// The library's backend record first, so that the record it hands back is ours.
struct ReplacingBackend {
    git_odb_backend parent;
    std::shared_ptr<const Replacements> replaced;
};

int read_replaced(void** data, size_t* size, git_object_t* type, git_odb_backend* backend, const git_oid* id) {
    auto* self = reinterpret_cast<ReplacingBackend*>(backend);
    const git_oid* to = self->replaced->find(*id);
    if (!to) return GIT_ENOTFOUND;  // the stores below read it
    git_odb_object* object = nullptr;
    if (const int rc = git_odb_read(&object, backend->odb, to); rc != 0) return rc;
    const size_t n = git_odb_object_size(object);
    // libgit2 takes over this buffer and frees it, so it has to come from the library's own
    // allocator. The object can be released after the copy. A null buffer is a failure only when
    // there are bytes to hold.
    void* copy = git_odb_backend_data_alloc(backend, n);
    if (!copy && n != 0) {
        git_odb_object_free(object);
        return -1;
    }
    if (n != 0) std::memcpy(copy, git_odb_object_data(object), n);
    *data = copy;
    *size = n;
    *type = git_odb_object_type(object);
    git_odb_object_free(object);
    return 0;
}

int read_replaced_header(size_t* size, git_object_t* type, git_odb_backend* backend, const git_oid* id) {
    auto* self = reinterpret_cast<ReplacingBackend*>(backend);
    const git_oid* to = self->replaced->find(*id);
    if (!to) return GIT_ENOTFOUND;
    return git_odb_read_header(size, type, backend->odb, to);
}

// libgit2 calls this when it lets go of the store. Deleting the record also gives up its share of
// the set.
void free_backend(git_odb_backend* backend) { delete reinterpret_cast<ReplacingBackend*>(backend); }

// Above every other store (the library's loose objects 1 and packs 2, our pack reader 3).
constexpr int kPriority = 10;

}  // namespace

void read_replacements_first(git_repository* repo) {
    std::shared_ptr<const Replacements> replaced = Replacements::of(repo);
    if (!replaced) return;
    git_odb* odb = nullptr;
    if (git_repository_odb(&odb, repo) != 0) {
        git_error_clear();
        return;
    }
    auto backend = std::make_unique<ReplacingBackend>();
    // Initialising fills the whole library record with defaults, so the callbacks have to be set
    // after it.
    bool added = git_odb_init_backend(&backend->parent, GIT_ODB_BACKEND_VERSION) == 0;
    if (added) {
        backend->parent.read = read_replaced;
        backend->parent.read_header = read_replaced_header;
        backend->parent.free = free_backend;
        backend->replaced = std::move(replaced);
        added = git_odb_add_backend(odb, &backend->parent, kPriority) == 0;
        // Once added, the record belongs to the object database and goes through free_backend.
        // Until then the unique_ptr deletes it on failure.
        if (added) backend.release();
    }
    if (!added) git_error_clear();
    // This gives back only the reference taken above; the repository holds its own, and the
    // backend stays with it.
    git_odb_free(odb);
}

}  // namespace qm::git
