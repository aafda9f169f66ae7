#include "git/ref_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

namespace qm::git {
namespace {

using References = std::vector<std::pair<std::string, git_oid>>;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }

// What a loose reference file holds, read as the library reads it: "ref: " and a name for a
// symbolic one; else 40 hexadecimal digits, then the end or a space of some kind.
enum class Loose { direct, symbolic, odd };

Loose parse_loose(std::string_view text, git_oid& id) {
    if (text.starts_with("ref: ")) return Loose::symbolic;
    if (text.size() < GIT_OID_HEXSZ || !parse_oid_hex(text.substr(0, GIT_OID_HEXSZ), id)) return Loose::odd;
    return text.size() == GIT_OID_HEXSZ || is_space(text[GIT_OID_HEXSZ]) ? Loose::direct : Loose::odd;
}

// The loose files of the folders under one folder: each folder stays open while its files are
// read, relative to it.
struct LooseFiles {
    std::vector<DIR*> folders;
    struct File {
        std::size_t folder;
        std::string name;  // the whole reference name
        std::size_t base;  // where the file's own name starts in it
    };
    std::vector<File> files;

    LooseFiles() = default;
    LooseFiles(const LooseFiles&) = delete;
    LooseFiles& operator=(const LooseFiles&) = delete;
    ~LooseFiles() {
        for (DIR* dir : folders) ::closedir(dir);
    }

    // Lists the folder open as `fd` (whose reference name is `name`, ending in a slash) and the
    // folders in it; false on anything odd. Takes `fd` over.
    bool list(int fd, std::string& name) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return false;
        }
        folders.push_back(dir);
        const std::size_t folder = folders.size() - 1;
        const std::size_t length = name.size();
        bool ok = true;
        while (ok) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                ok = errno == 0;
                break;
            }
            const std::string_view file = entry->d_name;
            if (file == "." || file == "..") continue;
            name.resize(length);
            name += file;
            if (entry->d_type == DT_DIR) {
                const int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                name += '/';
                ok = sub >= 0 && list(sub, name);
            } else if (entry->d_type != DT_REG) {  // a link, or a file system that does not say
                ok = false;
            } else if (!file.ends_with(".lock")) {
                files.push_back({folder, name, length});
            }
        }
        name.resize(length);
        return ok;
    }

    // Reads files [from, to): what each holds into `kinds`, a direct one's target into `ids`.
    void read(std::size_t from, std::size_t to, std::vector<Loose>& kinds, std::vector<git_oid>& ids) const {
        char buffer[256];
        for (std::size_t i = from; i < to; ++i) {
            const File& file = files[i];
            const int f = ::openat(::dirfd(folders[file.folder]), file.name.c_str() + file.base, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (f < 0) {
                kinds[i] = Loose::odd;
                continue;
            }
            const ssize_t n = ::read(f, buffer, sizeof buffer);
            ::close(f);
            // A reference file holds one short line; a longer one is no reference this reader knows.
            kinds[i] = n > 0 && static_cast<std::size_t>(n) < sizeof buffer
                           ? parse_loose(std::string_view(buffer, static_cast<std::size_t>(n)), ids[i])
                           : Loose::odd;
        }
    }
};

// Opening files is most of the time, and it goes on in the kernel at once on several threads.
constexpr std::size_t kFilesPerThread = 256;
constexpr std::size_t kMaxThreads = 4;

bool read_whole(const std::string& path, std::string& out, bool& missing) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    missing = fd < 0 && errno == ENOENT;
    if (fd < 0) return false;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// The packed entries under `prefix`: a "# pack-refs with:" header, lines of an id, a space and a
// name, each maybe followed by a "^" line with what an annotated tag points at.
bool read_packed(const std::string& common_dir, std::string_view prefix, References& out) {
    std::string text;
    bool missing = false;
    if (!read_whole(common_dir + "/packed-refs", text, missing)) return missing;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;  // the last line is cut short
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.starts_with("# pack-refs with:")) continue;
        git_oid id;
        if (line.starts_with('^')) {
            if (line.size() != 1 + GIT_OID_HEXSZ || !parse_oid_hex(line.substr(1), id)) return false;
            continue;
        }
        if (line.size() <= GIT_OID_HEXSZ + 1 || line[GIT_OID_HEXSZ] != ' ' || !parse_oid_hex(line.substr(0, GIT_OID_HEXSZ), id)) {
            return false;
        }
        const std::string_view name = line.substr(GIT_OID_HEXSZ + 1);
        if (name.find_first_of(" \t\r") != std::string_view::npos) return false;
        if (name.starts_with(prefix)) out.emplace_back(std::string(name), id);
    }
    return true;
}

}  // namespace

std::optional<References> read_direct_references(const std::string& common_dir, std::string_view prefix) {
    if (!prefix.starts_with("refs/") || !prefix.ends_with('/') || prefix.find("..") != std::string_view::npos) return std::nullopt;
    LooseFiles listed;
    std::string name(prefix);
    const std::string folder = common_dir + "/" + name;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        if (!listed.list(fd, name)) return std::nullopt;
    } else if (errno != ENOENT) {
        return std::nullopt;
    }
    const std::size_t count = listed.files.size();
    std::vector<Loose> kinds(count, Loose::odd);
    std::vector<git_oid> ids(count);
    const std::size_t threads = std::min(kMaxThreads, count / kFilesPerThread);
    if (threads <= 1) {
        listed.read(0, count, kinds, ids);
    } else {
        std::vector<std::thread> helpers;
        const std::size_t share = (count + threads - 1) / threads;
        auto range = [&](std::size_t t) { listed.read(std::min(count, t * share), std::min(count, (t + 1) * share), kinds, ids); };
        std::size_t handed = 1;  // the first share is this thread's
        try {
            for (; handed < threads; ++handed) helpers.emplace_back(range, handed);
        } catch (const std::system_error&) {
            // No more threads to be had: this one reads what is left.
        }
        range(0);
        if (handed < threads) listed.read(std::min(count, handed * share), count, kinds, ids);
        for (std::thread& helper : helpers) helper.join();
    }
    References loose;
    std::vector<std::string> names;  // of the loose ones, symbolic ones too: they hide packed entries
    for (std::size_t i = 0; i < count; ++i) {
        if (kinds[i] == Loose::odd) return std::nullopt;
        if (kinds[i] == Loose::direct) loose.emplace_back(listed.files[i].name, ids[i]);
        names.push_back(std::move(listed.files[i].name));
    }
    References packed;
    if (!read_packed(common_dir, prefix, packed)) return std::nullopt;
    std::sort(names.begin(), names.end());
    References all = std::move(loose);
    for (auto& entry : packed) {
        if (!std::binary_search(names.begin(), names.end(), entry.first)) all.push_back(std::move(entry));
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return all;
}

}  // namespace qm::git
