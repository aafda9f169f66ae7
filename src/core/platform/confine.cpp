#include "core/platform/confine.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/walk.hpp"

namespace qm::confine {
namespace fs = std::filesystem;

std::expected<std::string, RelRefusal> normalize_relative(std::string_view rel, NormalizeRules rules) {
    std::string text(rel);
    if (rules.backslash_separates)
        for (char& c : text)
            if (c == '\\') c = '/';
    std::string_view view = rules.trim ? utf8::trim_white_space(text) : std::string_view(text);
    if (view.starts_with('/')) return std::unexpected(RelRefusal::Escapes);

    std::string out;
    out.reserve(view.size());
    std::size_t i = 0;
    while (i <= view.size()) {
        std::size_t slash = view.find('/', i);
        if (slash == std::string_view::npos) slash = view.size();
        std::string_view part = view.substr(i, slash - i);
        i = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::unexpected(RelRefusal::Escapes);
        if (!out.empty()) out += '/';
        out += part;
    }
    if (out.empty() && !rules.allow_empty) return std::unexpected(RelRefusal::Empty);
    return out;
}

bool is_within(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // the empty last part of a path written with a final "/"
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

std::expected<fs::path, int> real_path(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::unexpected(errno);
    return fs::path(real.get());
}

namespace {

// Which file a folder is, to tell Git's folder by what it is rather than by its name.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;
    bool is(const struct stat& st) const { return known && st.st_dev == dev && st.st_ino == ino; }
};

Identity identity_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return {st.st_dev, st.st_ino, true};
}

std::vector<std::string> split_names(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t slash = text.find('/', i);
        if (slash == std::string_view::npos) slash = text.size();
        if (slash > i) out.emplace_back(text.substr(i, slash - i));
        i = slash + 1;
    }
    return out;
}

// The first line of a small file Git keeps (".git" of a linked work tree, "commondir"), without
// its line end; nothing when it cannot be read as a regular file.
// A ".git" file's or a "commondir" file's text as git reads it: the whole of a regular file (read
// without waiting; none past 64 KiB), the line ends at its end dropped.
std::optional<std::string> git_file_text(const fs::path& file) {
    constexpr std::uint64_t kMostBytes = 1 << 16;
    auto text = files::read_regular_file(file, kMostBytes);
    if (!text || text->size() > kMostBytes) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    return std::move(*text);
}

// Git's folder and the common folder of the work tree at `root`, by what they are.
struct GitIdentities {
    Identity git_dir;
    Identity common_dir;
};

GitIdentities git_identities(const fs::path& root) {
    const GitFolders found = git_folders(root);
    if (found.git_dir.empty()) return {};
    return {identity_of(found.git_dir), identity_of(found.common_dir)};
}

struct Folder {
    files::UniqueFd fd;
    std::string name;
};

constexpr int kMostLinks = 40;

// One walk from the root down. `chain` holds the folders the walk stands in (the root first);
// `missing` the names below the deepest existing one, once one was missing.
struct Walk {
    fs::path root;
    std::vector<std::string> root_parts;
    GitIdentities git;
    std::vector<Folder> chain;
    std::vector<std::string> missing;
    int links = 0;
    bool escapes = false;
    bool git_folder = false;
    bool follow_links = true;
    bool clear_in_way = false;
    std::string link_on_way;  // without follow_links, the first link met

    int top() const { return chain.back().fd.get(); }

    // A link's text spliced in front of the names still to walk; an absolute one that stays in
    // the root restarts the walk at the root.
    void splice_link(const std::string& text, std::deque<std::string>& names) {
        std::vector<std::string> parts = split_names(text);
        if (text.starts_with('/')) {
            if (parts.size() < root_parts.size() ||
                !std::equal(root_parts.begin(), root_parts.end(), parts.begin())) {
                escapes = true;
                return;
            }
            parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(root_parts.size()));
            chain.erase(chain.begin() + 1, chain.end());
            missing.clear();
        }
        names.insert(names.begin(), parts.begin(), parts.end());
    }

    // Walks `names`. A name that is missing, or no folder, ends the real walk: it and what
    // follows go to `missing`, still judged by their names.
    std::expected<void, int> descend(std::deque<std::string> names) {
        while (!names.empty() && !escapes) {
            std::string name = std::move(names.front());
            names.pop_front();
            if (name == ".") continue;
            if (name == "..") {
                if (!missing.empty()) missing.pop_back();
                else if (chain.size() > 1) chain.pop_back();
                else escapes = true;
                continue;
            }
            if (utf8::ascii_iequals(name, ".git")) git_folder = true;
            if (!missing.empty()) {
                missing.push_back(std::move(name));
                continue;
            }
            files::UniqueFd fd(::openat(top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat st {};
            if (fd.valid() && ::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
            if (!fd.valid()) {
                if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) return std::unexpected(errno);
                missing.push_back(std::move(name));
                continue;
            }
            if (S_ISLNK(st.st_mode) && !follow_links && clear_in_way) {
                missing.push_back(std::move(name));  // replaced by a folder when the folders are made
                continue;
            }
            if (S_ISLNK(st.st_mode) && !follow_links) {
                std::string at = where();
                link_on_way = at.empty() ? name : at + "/" + name;
                return {};
            }
            if (S_ISLNK(st.st_mode)) {
                if (++links > kMostLinks) return std::unexpected(ELOOP);
                std::string text(4096, '\0');
                // The link is read through the descriptor just judged, never by its name again:
                // a folder put in its place meanwhile would fail the read (EINVAL) and another
                // link would be followed unseen.
                const ssize_t n = ::readlinkat(fd.get(), "", text.data(), text.size());
                if (n < 0) return std::unexpected(errno);
                if (static_cast<std::size_t>(n) == text.size()) return std::unexpected(ENAMETOOLONG);
                text.resize(static_cast<std::size_t>(n));
                splice_link(text, names);
                continue;
            }
            if (git.git_dir.is(st) || git.common_dir.is(st)) git_folder = true;
            if (S_ISDIR(st.st_mode))
                chain.push_back({std::move(fd), std::move(name)});
            else
                missing.push_back(std::move(name));  // no folder: nothing can lie below it
        }
        return {};
    }

    std::string where() const {
        std::string out;
        for (std::size_t i = 1; i < chain.size(); ++i) {
            if (!out.empty()) out += '/';
            out += chain[i].name;
        }
        for (const std::string& name : missing) {
            if (!out.empty()) out += '/';
            out += name;
        }
        return out;
    }
};

}  // namespace

bool is_git_folder_name(std::string_view part) { return utf8::ascii_iequals(part, ".git"); }

bool is_git_directory(const fs::path& folder) {
    struct stat st {};
    if (::lstat((folder / "HEAD").c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return false;
    if (::lstat((folder / "commondir").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    auto folder_at = [&](const char* name) { return ::stat((folder / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode); };
    return folder_at("objects") && folder_at("refs");
}

GitFolders git_folders(const fs::path& root) {
    GitFolders out;
    const fs::path dot_git = root / ".git";
    struct stat st {};
    if (::stat(dot_git.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
        out.work_tree = true;
        out.git_dir = dot_git;
        if (S_ISREG(st.st_mode)) {
            // "gitdir: " and the folder's path, as git reads it (nothing else trimmed).
            auto text = git_file_text(dot_git);
            if (!text || !text->starts_with("gitdir: ")) return {};
            fs::path named(text->substr(8));
            if (named.empty()) return {};
            out.git_dir = named.is_absolute() ? named : root / named;
        }
    } else if (is_git_directory(root)) {
        out.git_dir = root;
    } else {
        return {};
    }
    out.common_dir = out.git_dir;
    if (auto text = git_file_text(out.git_dir / "commondir")) {
        const std::string_view named = *text;
        if (!named.empty()) {
            const fs::path common{std::string(named)};
            out.common_dir = common.is_absolute() ? common : out.git_dir / common;
        }
    }
    return out;
}

bool lies_in_git_folder(const fs::path& path) {
    // The deepest part that exists, resolved; the names below it as written.
    fs::path existing = path.is_absolute() ? path : fs::current_path() / path;
    std::vector<std::string> missing;
    std::expected<fs::path, int> real = real_path(existing);
    while (!real && existing.has_relative_path()) {
        missing.push_back(existing.filename().native());
        existing = existing.parent_path();
        real = real_path(existing);
    }
    if (!real) return false;
    for (const std::string& name : missing)
        if (is_git_folder_name(name)) return true;
    for (fs::path at = *real;; at = at.parent_path()) {
        if (is_git_folder_name(at.filename().native())) return true;
        // A folder with a ".git" of its own is a work tree to git, whatever else it holds.
        struct stat st {};
        if (::lstat((at / ".git").c_str(), &st) != 0 && is_git_directory(at)) return true;
        if (!at.has_relative_path()) return false;
    }
}

bool names_git_folder(std::string_view normalised) {
    for (const std::string& part : split_names(normalised))
        if (is_git_folder_name(part)) return true;
    return false;
}

std::expected<Landing, int> land_beneath(const fs::path& root, std::string_view normalised, LandOptions options) {
    auto real_root = real_path(root);
    if (!real_root) return std::unexpected(real_root.error());
    Walk walk;
    walk.follow_links = options.follow_links;
    walk.clear_in_way = !options.follow_links && options.clear_in_way;
    walk.root = *real_root;
    for (const fs::path& part : walk.root)
        if (part != "/") walk.root_parts.push_back(part.native());
    files::UniqueFd root_fd(::open(walk.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd.valid()) return std::unexpected(errno);
    walk.chain.push_back({std::move(root_fd), {}});
    walk.git = git_identities(walk.root);
    // A root that is, or lies in, a Git folder (a restore aimed at "<repo>/.git", or at a bare
    // repository) makes every path below it one of Git's.
    walk.git_folder = lies_in_git_folder(walk.root);

    Landing out;
    out.root = walk.root;
    std::vector<std::string> names = split_names(normalised);
    if (!names.empty()) {
        out.leaf = names.back();
        names.pop_back();
    }
    if (auto walked = walk.descend({names.begin(), names.end()}); !walked) return std::unexpected(walked.error());
    if (!walk.link_on_way.empty()) {
        out.link_on_way = std::move(walk.link_on_way);
        return out;
    }
    if (walk.escapes) {
        out.escapes = true;
        return out;
    }
    out.parent_exists = walk.missing.empty();
    out.parent_path = walk.root;
    for (std::size_t i = 1; i < walk.chain.size(); ++i) out.parent_path /= walk.chain[i].name;
    for (const std::string& name : walk.missing) out.parent_path /= name;
    out.deepest = files::UniqueFd(::fcntl(walk.top(), F_DUPFD_CLOEXEC, 0));
    if (!out.deepest.valid()) return std::unexpected(errno);
    out.missing = walk.missing;
    if (out.parent_exists) {
        out.parent = files::UniqueFd(::fcntl(walk.top(), F_DUPFD_CLOEXEC, 0));
        if (!out.parent.valid()) return std::unexpected(errno);
    }

    if (out.leaf.empty()) {
        out.kind = TargetKind::Directory;
    } else if (!out.parent_exists) {
        if (utf8::ascii_iequals(out.leaf, ".git")) walk.git_folder = true;
        walk.missing.push_back(out.leaf);
    } else {
        struct stat st {};
        if (::fstatat(walk.top(), out.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return std::unexpected(errno);
            out.kind = TargetKind::Missing;
        } else if (S_ISLNK(st.st_mode)) {
            out.kind = TargetKind::Link;
        } else {
            out.kind = S_ISDIR(st.st_mode) ? TargetKind::Directory
                       : S_ISREG(st.st_mode) ? TargetKind::File
                                             : TargetKind::Other;
        }
        // The target itself walked too: its name judged, and a link at it followed to where it
        // leads (without follow_links, a link at it is only named).
        if (out.kind == TargetKind::Link && !walk.follow_links) {
            if (utf8::ascii_iequals(out.leaf, ".git")) walk.git_folder = true;
            walk.missing.push_back(out.leaf);
        } else if (auto walked = walk.descend({out.leaf}); !walked) {
            return std::unexpected(walked.error());
        } else if (!walk.link_on_way.empty()) {
            // A link put at the target between the look and the open: named, not followed, as
            // one found there at the look is. Else the folder above would stand for the target.
            walk.link_on_way.clear();
            out.kind = TargetKind::Link;
            if (utf8::ascii_iequals(out.leaf, ".git")) walk.git_folder = true;
            walk.missing.push_back(out.leaf);
        }
    }
    out.escapes = walk.escapes;
    out.git_folder = walk.git_folder;
    out.clear_in_way = walk.clear_in_way;
    if (out.escapes) return out;
    out.resolved = walk.where();
    // Where the target itself stands now that the walk is over: the folder it reached, and the
    // name in it (the one entry left when the target is no folder).
    if (out.kind == TargetKind::Link && !walk.follow_links) {
        out.target_dir = files::UniqueFd(::fcntl(out.parent.get(), F_DUPFD_CLOEXEC, 0));
        out.target_name = out.leaf;
    } else if (out.parent_exists && walk.missing.empty()) {
        out.target_dir = files::UniqueFd(::fcntl(walk.top(), F_DUPFD_CLOEXEC, 0));
        out.target_name = ".";
    } else if (out.parent_exists && walk.missing.size() == 1) {
        struct stat st {};
        if (::fstatat(walk.top(), walk.missing.front().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            out.target_dir = files::UniqueFd(::fcntl(walk.top(), F_DUPFD_CLOEXEC, 0));
            out.target_name = walk.missing.front();
        }
    }
    return out;
}

namespace {

std::expected<Landing, Refused> land_checked(const fs::path& root, std::string_view rel, NormalizeRules rules,
                                             LandOptions options, bool refuse_git_folder) {
    auto normalised = normalize_relative(rel, rules);
    if (!normalised)
        return std::unexpected(
            Refused{normalised.error() == RelRefusal::Empty ? Refusal::Empty : Refusal::Escapes, 0});
    auto landed = land_beneath(root, *normalised, options);
    if (!landed) return std::unexpected(Refused{Refusal::Unreachable, landed.error()});
    if (landed->escapes || !landed->link_on_way.empty()) return std::unexpected(Refused{Refusal::Escapes, 0});
    if (refuse_git_folder && landed->git_folder) return std::unexpected(Refused{Refusal::GitFolder, 0});
    return std::move(*landed);
}

}  // namespace

std::expected<Landing, Refused> land_to_write(const fs::path& root, std::string_view rel, NormalizeRules rules,
                                              LandOptions options) {
    return land_checked(root, rel, rules, options, true);
}

std::expected<Landing, Refused> land_to_write_in_git_folder(const fs::path& root, std::string_view rel,
                                                            NormalizeRules rules, LandOptions options) {
    return land_checked(root, rel, rules, options, false);
}

namespace {

// Makes the folders `missing` names, one below the other, from the folder `deepest` (mkdirat with
// `mode`), each opened without following a link; with `clear`, what stands in a folder's place (a
// link, a file) is removed first. Each made folder is appended to `made` (when given), each folder
// opened to `opened` (in order); answers the last one opened (`deepest` itself duplicated when
// nothing is missing).
std::expected<files::UniqueFd, int> make_folders_at(int deepest, const std::vector<std::string>& missing, mode_t mode,
                                                    bool clear, std::vector<MadeFolder>* made,
                                                    std::vector<files::UniqueFd>* opened) {
    files::UniqueFd at(::fcntl(deepest, F_DUPFD_CLOEXEC, 0));
    if (!at.valid()) return std::unexpected(errno);
    for (const std::string& name : missing) {
        if (::mkdirat(at.get(), name.c_str(), mode) == 0) {
            if (made) {
                files::UniqueFd in(::fcntl(at.get(), F_DUPFD_CLOEXEC, 0));
                if (!in.valid()) return std::unexpected(errno);
                made->push_back({std::move(in), name});
            }
        } else if (errno != EEXIST) {
            return std::unexpected(errno);
        }
        // Opened without following a link: one put there since the mkdirat is refused (ELOOP),
        // and so is a file (ENOTDIR), unless the walk was asked to clear them.
        files::UniqueFd next(::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid() && (errno == ELOOP || errno == ENOTDIR) && clear) {
            // What stands there may change meanwhile (a folder swapped back in, the link gone):
            // the folder is then opened as it is, and a link back again fails the open below.
            if (::unlinkat(at.get(), name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR)
                return std::unexpected(errno);
            const bool made_now = ::mkdirat(at.get(), name.c_str(), mode) == 0;
            if (!made_now && errno != EEXIST) return std::unexpected(errno);
            if (made && made_now) {
                files::UniqueFd in(::fcntl(at.get(), F_DUPFD_CLOEXEC, 0));
                if (!in.valid()) return std::unexpected(errno);
                made->push_back({std::move(in), name});
            }
            next = files::UniqueFd(::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!next.valid()) return std::unexpected(errno);
        if (opened) {
            files::UniqueFd kept(::fcntl(next.get(), F_DUPFD_CLOEXEC, 0));
            if (!kept.valid()) return std::unexpected(errno);
            opened->push_back(std::move(kept));
        }
        at = std::move(next);
    }
    return at;
}

}  // namespace

std::expected<void, int> make_parent_folders(Landing& landing, mode_t mode, std::vector<MadeFolder>* made) {
    if (landing.parent_exists) return {};
    if (!landing.deepest.valid()) return std::unexpected(ENOENT);
    auto last = make_folders_at(landing.deepest.get(), landing.missing, mode, landing.clear_in_way, made, nullptr);
    if (!last) return std::unexpected(last.error());
    landing.parent = std::move(*last);
    landing.parent_exists = true;
    landing.missing.clear();
    return {};
}

struct HeldFolders::State {
    fs::path root;
    std::vector<std::string> root_parts;
    GitIdentities git;
    bool root_in_git_folder = false;
    files::UniqueFd root_fd;
    std::map<std::string, files::UniqueFd, std::less<>> held;
};

HeldFolders::HeldFolders(std::unique_ptr<State> state) : state_(std::move(state)) {}
HeldFolders::HeldFolders(HeldFolders&&) noexcept = default;
HeldFolders& HeldFolders::operator=(HeldFolders&&) noexcept = default;
HeldFolders::~HeldFolders() = default;

std::expected<HeldFolders, int> HeldFolders::open(const fs::path& root) {
    auto real_root = real_path(root);
    if (!real_root) return std::unexpected(real_root.error());
    auto state = std::make_unique<State>();
    state->root = *real_root;
    for (const fs::path& part : state->root)
        if (part != "/") state->root_parts.push_back(part.native());
    state->root_fd = files::UniqueFd(::open(state->root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!state->root_fd.valid()) return std::unexpected(errno);
    state->git = git_identities(state->root);
    state->root_in_git_folder = lies_in_git_folder(state->root);
    return HeldFolders(std::move(state));
}

const fs::path& HeldFolders::root() const { return state_->root; }

void HeldFolders::forget_under(std::string_view path) {
    auto& held = state_->held;
    const std::string below = std::string(path) + "/";
    for (auto it = held.lower_bound(path); it != held.end();) {
        if (it->first == path || it->first.starts_with(below)) it = held.erase(it);
        else if (it->first > below) break;
        else ++it;
    }
}

std::expected<int, Refused> HeldFolders::folder(std::string_view path, bool clear_in_way) {
    State& s = *state_;
    if (path.empty()) {
        if (s.root_in_git_folder) return std::unexpected(Refused{Refusal::GitFolder, 0});
        return s.root_fd.get();
    }
    if (auto it = s.held.find(path); it != s.held.end()) return it->second.get();
    // The deepest folder already held on the way, and the names below it.
    std::string start(path);
    int from = -1;
    while (from < 0) {
        const std::size_t slash = start.rfind('/');
        start = slash == std::string::npos ? std::string() : start.substr(0, slash);
        if (start.empty()) break;
        if (auto it = s.held.find(start); it != s.held.end()) from = it->second.get();
    }
    if (from < 0) from = s.root_fd.get();
    const std::vector<std::string> names = split_names(path.substr(start.empty() ? 0 : start.size() + 1));

    // The gate's own walk, without following a link, from that folder.
    Walk walk;
    walk.follow_links = false;
    walk.clear_in_way = clear_in_way;
    walk.root = s.root;
    walk.root_parts = s.root_parts;
    walk.git = s.git;
    walk.git_folder = s.root_in_git_folder;
    files::UniqueFd seed(::fcntl(from, F_DUPFD_CLOEXEC, 0));
    if (!seed.valid()) return std::unexpected(Refused{Refusal::Unreachable, errno});
    walk.chain.push_back({std::move(seed), start});
    if (auto walked = walk.descend({names.begin(), names.end()}); !walked)
        return std::unexpected(Refused{Refusal::Unreachable, walked.error()});
    if (walk.git_folder) return std::unexpected(Refused{Refusal::GitFolder, 0});
    if (!walk.link_on_way.empty()) return std::unexpected(Refused{Refusal::Unreachable, ELOOP});
    // What the walk opened is kept, each by its path.
    std::string at = start;
    for (std::size_t i = 1; i < walk.chain.size(); ++i) {
        at = at.empty() ? walk.chain[i].name : at + "/" + walk.chain[i].name;
        s.held.insert_or_assign(at, std::move(walk.chain[i].fd));
    }
    const int deepest = walk.chain.size() > 1 ? s.held.find(at)->second.get() : from;
    if (walk.missing.empty()) return deepest;
    if (!clear_in_way) {
        // A name is missing, or no folder stands at it.
        struct stat st {};
        const int code = ::fstatat(deepest, walk.missing.front().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? ENOENT
                         : S_ISLNK(st.st_mode)                                                          ? ELOOP
                                                                                                        : ENOTDIR;
        return std::unexpected(Refused{Refusal::Unreachable, code});
    }
    std::vector<files::UniqueFd> opened;
    auto last = make_folders_at(deepest, walk.missing, 0777, true, nullptr, &opened);
    if (!last) return std::unexpected(Refused{Refusal::Unreachable, last.error()});
    for (std::size_t i = 0; i < opened.size(); ++i) {
        at = at.empty() ? walk.missing[i] : at + "/" + walk.missing[i];
        s.held.insert_or_assign(at, std::move(opened[i]));
    }
    return s.held.find(at)->second.get();
}

void remove_made_folders(std::vector<MadeFolder>& made) noexcept {
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::unlinkat(it->in.get(), it->name.c_str(), AT_REMOVEDIR);
    made.clear();
}

namespace {

// Writes `bytes` into the file just made at `fd`, flushes it where asked, gives it `mode` and
// closes it: the errno of the first step that failed, the file then left for the caller to remove.
std::expected<void, int> fill_new_file(files::UniqueFd& fd, std::string_view bytes, std::optional<mode_t> mode,
                                       bool flush) {
    if (auto written = files::write_all(fd.get(), bytes); !written) return std::unexpected(written.error());
    if (flush) {
        while (::fsync(fd.get()) != 0)
            if (errno != EINTR) return std::unexpected(errno);
    }
    if (mode && ::fchmod(fd.get(), *mode & 07777) != 0) return std::unexpected(errno);
    if (fd.close() != 0) return std::unexpected(errno);
    return {};
}

}  // namespace

std::expected<void, int> write_new_file_at(int dir, const std::string& name, std::string_view bytes,
                                           std::optional<mode_t> mode, bool flush) {
    files::UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) return std::unexpected(errno);
    auto filled = fill_new_file(fd, bytes, mode, flush);
    if (!filled) ::unlinkat(dir, name.c_str(), 0);
    return filled;
}

std::expected<void, int> write_listed_file_at(termination::HeldLockFile& listed, int dir, const std::string& name,
                                              std::string_view bytes, std::optional<mode_t> mode, bool flush) {
    auto made = termination::HeldLockFile::make(listed, dir, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (!made) return std::unexpected(made.error());
    files::UniqueFd fd = std::move(*made);
    auto filled = fill_new_file(fd, bytes, mode, flush);
    if (!filled) listed.release([&] { ::unlinkat(dir, name.c_str(), 0); });
    return filled;
}

std::expected<void, int> put_listed_in_place(termination::HeldLockFile& listed, int dir, const std::string& name,
                                             int to_dir, const std::string& target, unsigned flags) {
    int failed = 0;
    listed.release([&] {
        if (::renameat2(dir, name.c_str(), to_dir, target.c_str(), flags) == 0) return;
        failed = errno;
        ::unlinkat(dir, name.c_str(), 0);
    });
    if (failed != 0) return std::unexpected(failed);
    return {};
}

std::expected<files::UniqueFd, int> open_landed_file(const Landing& landing) {
    if (!landing.parent_exists || landing.leaf.empty()) return std::unexpected(ENOENT);
    return files::open_regular_file_at(landing.parent.get(), landing.leaf.c_str(), O_NOFOLLOW);
}

std::expected<files::UniqueFd, int> open_judged_file(const Landing& landing) {
    if (!landing.target_dir.valid()) return std::unexpected(ENOENT);
    return files::open_regular_file_at(landing.target_dir.get(), landing.target_name.c_str(), O_NOFOLLOW);
}

std::expected<files::UniqueFd, int> open_judged_folder(const Landing& landing) {
    if (!landing.target_dir.valid()) return std::unexpected(ENOENT);
    // O_NONBLOCK: a FIFO swapped in at the name must not hold the open (O_DIRECTORY refuses it).
    files::UniqueFd fd(::openat(landing.target_dir.get(), landing.target_name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(errno);
    return fd;
}

std::expected<files::UniqueFd, int> open_file_beneath(int root, std::string_view normalised, struct stat* status) {
    if (normalised.empty()) return std::unexpected(EISDIR);
    // The name the kernel is handed, ended by a NUL: a search opens thousands of files, whose
    // paths mostly fit a buffer on the stack.
    char small[512];
    std::string large;
    const char* rel = small;
    if (normalised.size() < sizeof small) {
        std::memcpy(small, normalised.data(), normalised.size());
        small[normalised.size()] = '\0';
    } else {
        large.assign(normalised);
        rel = large.c_str();
    }
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    struct open_how how {};
    how.flags = kFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    files::UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, root, rel, &how, sizeof how)));
    if (!fd.valid() && errno == ENOSYS) {
        // An older kernel: the same walk one folder at a time.
        std::vector<std::string> names = split_names(std::string_view(rel));
        files::UniqueFd at(::fcntl(root, F_DUPFD_CLOEXEC, 0));
        for (std::size_t i = 0; at.valid() && i + 1 < names.size(); ++i) {
            if (names[i] == "..") return std::unexpected(EXDEV);
            at = files::UniqueFd(::openat(at.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!at.valid()) return std::unexpected(errno == ENOTDIR ? ELOOP : errno);
        if (names.back() == "..") return std::unexpected(EXDEV);
        fd = files::UniqueFd(::openat(at.get(), names.back().c_str(), kFlags));
    }
    if (!fd.valid()) return std::unexpected(errno == ENXIO ? files::kNotRegularFile : errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
    // Left non-blocking, which changes nothing for a regular file.
    if (!S_ISREG(st.st_mode)) return std::unexpected(files::kNotRegularFile);
    if (status != nullptr) *status = st;
    return fd;
}

namespace {

// The folder holding the last part of `relative` under `root` (a name Git keeps: no "." or ".."
// parts, no empty ones), and that part: walked by land_beneath without following a link, refused
// when it lies in Git's folder (by name, by what a folder is, or because `root` lies in one)
// before anything is made, the missing folders then made under the held one (0777 less the
// mask). With `clear_in_way`, something that stands where a folder belongs but is none (a link, a
// file) is removed and a folder made there instead; else that refuses as Escapes (a link) or
// Unreachable (ENOTDIR).
struct PlaceBeneath {
    files::UniqueFd dir;
    std::string name;
};

std::expected<PlaceBeneath, Refused> place_beneath(const fs::path& root, std::string_view relative,
                                                   bool clear_in_way) {
    std::vector<std::string> parts = split_names(relative);
    if (parts.empty() || relative.starts_with('/') || relative.find("//") != std::string_view::npos ||
        relative.ends_with('/'))
        return std::unexpected(Refused{Refusal::Unreachable, EINVAL});
    for (const std::string& part : parts)
        if (part == "." || part == "..") return std::unexpected(Refused{Refusal::Unreachable, EINVAL});
    auto landed = land_beneath(root, relative, {.follow_links = false, .clear_in_way = clear_in_way});
    if (!landed) return std::unexpected(Refused{Refusal::Unreachable, landed.error()});
    if (landed->git_folder) return std::unexpected(Refused{Refusal::GitFolder, 0});
    if (!landed->link_on_way.empty() || landed->escapes) return std::unexpected(Refused{Refusal::Escapes, ELOOP});
    if (auto made = make_parent_folders(*landed, 0777); !made) {
        if (made.error() == ELOOP) return std::unexpected(Refused{Refusal::Escapes, ELOOP});
        return std::unexpected(Refused{Refusal::Unreachable, made.error()});
    }
    return PlaceBeneath{std::move(landed->parent), std::move(landed->leaf)};
}

}  // namespace

namespace {

std::expected<files::UniqueFd, Refused> open_to_rewrite_at(int dir, const std::string& name, const fs::path& root,
                                                           mode_t mode, bool create) {
    // O_NONBLOCK: a FIFO standing at the name must not hold the open; it is refused below.
    files::UniqueFd fd(::openat(dir, name.c_str(),
                                O_RDWR | (create ? O_CREAT : 0) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode));
    if (!fd.valid()) {
        const int code = errno;
        // ENXIO: a FIFO no one reads.
        if (code == ENXIO) return std::unexpected(Refused{Refusal::Unreachable, files::kNotRegularFile});
        return std::unexpected(Refused{Refusal::Unreachable, code});
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(Refused{Refusal::Unreachable, errno});
    if (!S_ISREG(st.st_mode)) return std::unexpected(Refused{Refusal::Unreachable, files::kNotRegularFile});
    if (st.st_nlink > 1 && is_git_folder_file(root, st.st_dev, st.st_ino))
        return std::unexpected(Refused{Refusal::GitFolder, 0});
    // Writes then go out as a regular file's do, waiting for the disk.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::expected<files::UniqueFd, Refused> open_to_rewrite(const Landing& landing, mode_t mode, bool create) {
    if (!landing.parent_exists || landing.leaf.empty()) return std::unexpected(Refused{Refusal::Unreachable, ENOENT});
    return open_to_rewrite_at(landing.parent.get(), landing.leaf, landing.root, mode, create);
}

std::expected<void, int> rewrite_open_file(int fd, std::string_view bytes) {
    if (::ftruncate(fd, 0) != 0) return std::unexpected(errno);
    if (::lseek(fd, 0, SEEK_SET) < 0) return std::unexpected(errno);
    return files::write_all(fd, bytes);
}

std::expected<void, Refused> write_file_beneath(const fs::path& root, std::string_view relative,
                                                std::string_view bytes, mode_t mode) {
    auto place = place_beneath(root, relative, false);
    if (!place) return std::unexpected(place.error());
    auto fd = open_to_rewrite_at(place->dir.get(), place->name, root, mode, true);
    if (!fd) {
        if (fd.error().code == ELOOP) return std::unexpected(Refused{Refusal::Escapes, ELOOP});
        return std::unexpected(fd.error());
    }
    if (auto written = rewrite_open_file(fd->get(), bytes); !written)
        return std::unexpected(Refused{Refusal::Unreachable, written.error()});
    if (fd->close() != 0) return std::unexpected(Refused{Refusal::Unreachable, errno});
    return {};
}

std::expected<std::uint64_t, Refused> copy_file_beneath(const fs::path& root, std::string_view relative, int source,
                                                        mode_t mode) {
    auto place = place_beneath(root, relative, true);
    if (!place) return std::unexpected(place.error());
    const int dir = place->dir.get();
    const char* name = place->name.c_str();
    auto failed = [](int code) { return std::unexpected(Refused{Refusal::Unreachable, code}); };
    // unlinkat refuses a folder (EISDIR), which is then left as it stands.
    if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT) return failed(errno);
    files::UniqueFd fd(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd.valid()) return failed(errno);
    std::uint64_t copied = 0;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(source, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        if (n == 0) break;
        if (auto written = files::write_all(fd.get(), std::string_view(buf, static_cast<std::size_t>(n))); !written)
            return failed(written.error());
        copied += static_cast<std::uint64_t>(n);
    }
    // The creation mode passed the file-creation mask; the copy keeps the bits it was given.
    if (::fchmod(fd.get(), mode) != 0) return failed(errno);
    if (fd.close() != 0) return failed(errno);
    return copied;
}

bool is_git_folder_file(const fs::path& root, dev_t device, ino_t inode) {
    const GitFolders found = git_folders(root);
    if (found.git_dir.empty()) return false;
    std::vector<fs::path> folders{found.git_dir};
    if (identity_of(found.common_dir).dev != identity_of(found.git_dir).dev ||
        identity_of(found.common_dir).ino != identity_of(found.git_dir).ino)
        folders.push_back(found.common_dir);
    bool found_it = false;
    for (const fs::path& folder : folders) {
        struct stat top {};
        // A file on another device is none of this folder's.
        if (::stat(folder.c_str(), &top) != 0 || top.st_dev != device) continue;
        const std::string start = folder.string();
        walk::walk_tree(
            start, walk::Options{},
            [&](const walk::Entry& e) {
                if (e.kind == walk::Kind::Directory) {
                    // The object store's loose objects: "objects/xx" (its info and pack folders,
                    // which name alternates and packs, are still walked).
                    if (e.depth == 2 && walk::relative_path(start, e).starts_with("objects/") && e.name != "info" &&
                        e.name != "pack")
                        return walk::Visit::Prune;
                    return walk::Visit::Continue;
                }
                if (e.kind != walk::Kind::File) return walk::Visit::Continue;
                struct stat fst {};
                if (::fstatat(e.dir_fd, std::string(e.name).c_str(), &fst, AT_SYMLINK_NOFOLLOW) == 0 &&
                    fst.st_dev == device && fst.st_ino == inode) {
                    found_it = true;
                    return walk::Visit::Stop;
                }
                return walk::Visit::Continue;
            },
            [](const walk::Failure&) { return walk::Visit::Continue; });
        if (found_it) return true;
    }
    return false;
}

}  // namespace qm::confine
