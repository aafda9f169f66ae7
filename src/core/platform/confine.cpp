#include "core/platform/confine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::confine {
namespace fs = std::filesystem;

std::expected<std::string, RelRefusal> normalize_relative(std::string_view rel, NormalizeRules rules) {
    std::string text(rel);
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

std::expected<Placement, int> place_under_root(const fs::path& root, std::string_view normalised) {
    auto real_root = real_path(root);
    if (!real_root) return std::unexpected(real_root.error());
    Placement out;
    out.root = *real_root;
    out.joined = normalised.empty() ? out.root : out.root / fs::path(std::string(normalised));

    struct stat st {};
    fs::path probe = out.joined;
    if (::stat(probe.c_str(), &st) == 0) {
        out.exists = true;
    } else {
        out.missing_code = errno;
        // The deepest ancestor that can be reached; the root when none below it can.
        probe = out.root;
        for (fs::path up = out.joined.parent_path(); confine::is_within(out.root, up) && up != out.root;
             up = up.parent_path()) {
            if (::stat(up.c_str(), &st) == 0) {
                probe = up;
                break;
            }
        }
    }
    auto resolved = real_path(probe);
    if (!resolved) return std::unexpected(resolved.error());
    out.resolved = *resolved;
    out.inside = is_within(out.root, out.resolved);
    return out;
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
std::optional<std::string> first_line(const fs::path& file) {
    auto text = files::read_regular_file(file, 4096);
    if (!text) return std::nullopt;
    std::string line = text->substr(0, text->find('\n'));
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

// Git's folder and the common folder of the work tree at `root`, found as Git finds them: the
// ".git" folder, or the folder a ".git" file names ("gitdir: ..."), and the folder its
// "commondir" file names (the folder itself when it has none).
struct GitIdentities {
    Identity git_dir;
    Identity common_dir;
};

GitIdentities git_identities(const fs::path& root) {
    const fs::path dot_git = root / ".git";
    struct stat st {};
    if (::stat(dot_git.c_str(), &st) != 0) return {};
    fs::path git_dir = dot_git;
    if (S_ISREG(st.st_mode)) {
        auto line = first_line(dot_git);
        if (!line || !line->starts_with("gitdir:")) return {};
        fs::path named(std::string(utf8::trim_white_space(std::string_view(*line).substr(7))));
        git_dir = named.is_absolute() ? named : root / named;
    }
    GitIdentities out{identity_of(git_dir), {}};
    fs::path common = git_dir;
    if (auto line = first_line(git_dir / "commondir"); line && !line->empty()) {
        fs::path named(*line);
        common = named.is_absolute() ? named : git_dir / named;
    }
    out.common_dir = identity_of(common);
    return out;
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
            if (S_ISLNK(st.st_mode)) {
                if (++links > kMostLinks) return std::unexpected(ELOOP);
                std::string text(4096, '\0');
                const ssize_t n = ::readlinkat(top(), name.c_str(), text.data(), text.size());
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

bool names_git_folder(std::string_view normalised) {
    for (const std::string& part : split_names(normalised))
        if (utf8::ascii_iequals(part, ".git")) return true;
    return false;
}

std::expected<Landing, int> land_beneath(const fs::path& root, std::string_view normalised) {
    auto real_root = real_path(root);
    if (!real_root) return std::unexpected(real_root.error());
    Walk walk;
    walk.root = *real_root;
    for (const fs::path& part : walk.root)
        if (part != "/") walk.root_parts.push_back(part.native());
    files::UniqueFd root_fd(::open(walk.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd.valid()) return std::unexpected(errno);
    walk.chain.push_back({std::move(root_fd), {}});
    walk.git = git_identities(walk.root);
    for (const std::string& part : walk.root_parts)
        if (utf8::ascii_iequals(part, ".git")) walk.git_folder = true;
    {
        struct stat st {};
        if (::fstat(walk.top(), &st) == 0 && (walk.git.git_dir.is(st) || walk.git.common_dir.is(st)))
            walk.git_folder = true;
    }

    Landing out;
    out.root = walk.root;
    std::vector<std::string> names = split_names(normalised);
    if (!names.empty()) {
        out.leaf = names.back();
        names.pop_back();
    }
    if (auto walked = walk.descend({names.begin(), names.end()}); !walked) return std::unexpected(walked.error());
    if (walk.escapes) {
        out.escapes = true;
        return out;
    }
    out.parent_exists = walk.missing.empty();
    out.parent_path = walk.root;
    for (std::size_t i = 1; i < walk.chain.size(); ++i) out.parent_path /= walk.chain[i].name;
    for (const std::string& name : walk.missing) out.parent_path /= name;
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
        // leads.
        if (auto walked = walk.descend({out.leaf}); !walked) return std::unexpected(walked.error());
    }
    out.escapes = walk.escapes;
    out.git_folder = walk.git_folder;
    if (!out.escapes) out.resolved = walk.where();
    return out;
}

}  // namespace qm::confine
