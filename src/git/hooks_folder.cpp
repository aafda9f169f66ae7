#include "git/hooks_folder.hpp"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "core/platform/files.hpp"
#include "git/libgit2.hpp"

namespace qm::git {
namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A boolean in one of the plain forms git reads (a word of its own in any case, an empty text or
// a number of a few digits); none for any other text, which git dies of or only it reads.
std::optional<bool> plain_boolean(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true" || lower == "yes" || lower == "on") return true;
    if (lower == "false" || lower == "no" || lower == "off" || lower.empty()) return false;
    if (lower.size() <= 9 && lower.find_first_not_of("0123456789") == std::string::npos)
        return lower.find_first_not_of('0') != std::string::npos;
    return std::nullopt;
}

// Whether git, setting itself up and reading its own settings as every command does (before it
// could say where its hooks are), reads `entry` without dying of it. Only the settings a
// repository and a user's own files commonly hold are judged, each with a value git reads: any
// other of the families git reads then (core, user, author, committer, i18n, branch, push,
// mailmap, advice, sparse, pack and the pager's colours) is left to git. Names of other families
// git does not read there.
bool read_without_dying(const git_config_entry& entry) {
    const std::string_view name = entry.name;
    const char* value = entry.value;
    const auto boolean = [&] { return !value || plain_boolean(value).has_value(); };
    const auto one_of = [&](std::initializer_list<const char*> words) {
        if (!value) return false;
        for (const char* word : words) {
            if (::strcasecmp(value, word) == 0) return true;
        }
        return false;
    };
    for (const char* key : {"core.filemode", "core.symlinks", "core.ignorecase", "core.trustctime", "core.ignorestat",
                            "core.precomposeunicode", "core.protecthfs", "core.protectntfs", "core.quotepath",
                            "core.preloadindex", "user.useconfigonly", "push.autosetupremote"}) {
        if (name == key) return boolean();
    }
    if (name == "core.logallrefupdates") return boolean() || one_of({"always"});
    if (name == "core.autocrlf") return boolean() || one_of({"input"});
    if (name == "core.checkstat") return one_of({"default", "minimal"});
    if (name == "push.default") return one_of({"nothing", "matching", "simple", "upstream", "tracking", "current"});
    if (name == "core.repositoryformatversion")
        return value && *value && std::string_view(value).find_first_not_of("0123456789") == std::string_view::npos;
    for (const char* key : {"core.editor", "core.pager", "core.askpass", "user.name", "user.email", "author.name",
                            "author.email", "committer.name", "committer.email", "i18n.commitencoding",
                            "i18n.logoutputencoding"}) {
        if (name == key) return value != nullptr;
    }
    // Read as paths: "~/" as HOME, which is set.
    if (name == "core.excludesfile" || name == "core.attributesfile") {
        const std::string_view path = value ? value : "";
        return value && !path.starts_with("%(prefix)/") && (!path.starts_with('~') || path.starts_with("~/"));
    }
    if (name == "user.signingkey") return true;
    if (name.starts_with("advice.")) return boolean();
    for (const char* family : {"core.", "user.", "author.", "committer.", "mailmap.", "sparse.", "color.advice"}) {
        if (name.starts_with(family)) return false;
    }
    if (name == "branch.autosetupmerge" || name == "branch.autosetuprebase" ||
        name == "pack.packsizelimit" || name == "pack.compression" || name == "pager.color" || name == "color.pager")
        return false;
    return true;
}

// What the configuration files tell of the hooks and of the repository git would set up.
struct Read {
    std::optional<std::string> hooks_path;  // the last core.hooksPath, "~/" not yet read
    bool worktree_config = false;           // extensions.worktreeConfig on (the repository's file)
};

bool each_value(git_config* config, const char* key, bool (*fine)(const git_config_entry&)) {
    struct Walk {
        bool (*fine)(const git_config_entry&);
        bool all = true;
    } walk{fine};
    const int rc = git_config_get_multivar_foreach(config, key, nullptr, [](const git_config_entry* entry, void* into) {
        auto& w = *static_cast<Walk*>(into);
        w.all = w.all && w.fine(*entry);
        return 0;
    }, &walk);
    if (rc != 0 && rc != GIT_ENOTFOUND) walk.all = false;
    git_error_clear();
    return walk.all;
}

bool any_entry(git_config* config, const char* pattern) {
    git_config_iterator* it = nullptr;
    if (git_config_iterator_glob_new(&it, config, pattern) != 0) {
        git_error_clear();
        return true;
    }
    git_config_entry* entry = nullptr;
    const bool found = git_config_next(&entry, it) == 0;
    git_config_iterator_free(it);
    git_error_clear();
    return found;
}

// Reads the configuration file at `path` into `read` as git reads it; false where only git can
// tell what it makes of the file. A file that is not there is read as empty, as git reads it.
bool read_file(const std::string& path, bool repository_file, Read& read) {
    if (path == "/dev/null") return true;
    std::optional<ConfigFile> file = open_config_file(path);
    if (!file) return false;
    if (file->missing) return true;
    Config& config = file->config;
    // What an include brings in, and where, is git's to read; core.worktree and a bare
    // repository set git up otherwise than at the top of a work tree.
    if (any_entry(config.get(), "^include(if)?\\.") || any_entry(config.get(), "^core\\.worktree$")) return false;
    git_config_iterator* every = nullptr;
    if (git_config_iterator_new(&every, config.get()) != 0) {
        git_error_clear();
        return false;
    }
    bool fine = true;
    for (git_config_entry* entry = nullptr; fine && git_config_next(&entry, every) == 0;) {
        const std::string_view name = entry->name;
        // Judged below, each as git reads it.
        if (name == "core.bare" || name == "core.hookspath" || name.starts_with("extensions.")) continue;
        fine = read_without_dying(*entry);
    }
    git_config_iterator_free(every);
    git_error_clear();
    if (!fine) return false;
    const bool not_bare = each_value(config.get(), "core.bare", [](const git_config_entry& e) {
        const std::optional<bool> bare = e.value ? plain_boolean(e.value) : std::nullopt;
        return bare.has_value() && !*bare;
    });
    if (!not_bare) return false;
    // git dies of a value it cannot read as a path, even one a later value overrides.
    const bool paths_read = each_value(config.get(), "core.hookspath", [](const git_config_entry& e) {
        if (!e.value || !*e.value) return false;
        const std::string_view value = e.value;
        if (value.starts_with("%(prefix)/")) return false;
        return !value.starts_with('~') || value == "~" || value.starts_with("~/");
    });
    if (!paths_read) return false;
    if (git_config_entry* entry = nullptr; git_config_get_entry(&entry, config.get(), "core.hookspath") == 0 && entry) {
        read.hooks_path = entry->value;
        git_config_entry_free(entry);
    }
    git_error_clear();
    if (!repository_file) return true;
    // The repository's format: a version or an extension git may refuse is git's to judge.
    int version = 0;
    if (git_config_entry* entry = nullptr;
        git_config_get_entry(&entry, config.get(), "core.repositoryformatversion") == 0 && entry) {
        const std::string_view value = entry->value ? entry->value : "";
        version = value == "0" ? 0 : value == "1" ? 1 : -1;
        git_config_entry_free(entry);
    }
    git_error_clear();
    if (version < 0) return false;
    git_config_iterator* it = nullptr;
    if (git_config_iterator_glob_new(&it, config.get(), "^extensions\\.") != 0) {
        git_error_clear();
        return false;
    }
    bool known = true;
    for (git_config_entry* entry = nullptr; known && git_config_next(&entry, it) == 0;) {
        const std::string_view name = entry->name;
        const std::string_view ext = name.substr(std::strlen("extensions."));
        if (!entry->value) {
            known = false;
        } else if (ext == "worktreeconfig") {
            const std::optional<bool> on = plain_boolean(entry->value);
            known = on.has_value();
            if (on) read.worktree_config = *on;
        } else if (ext == "objectformat") {
            known = version == 1 && std::string_view(entry->value) == "sha1";
        } else if (ext != "noop" && ext != "preciousobjects" && ext != "partialclone") {
            known = false;
        }
    }
    git_config_iterator_free(it);
    git_error_clear();
    return known;
}

// `path` owned by the user the process runs as, as git requires of a repository it sets up.
bool owned(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

// The common Git folder of the Git folder `git_dir`: the folder its `commondir` file names,
// resolved as git resolves it, or `git_dir` itself where there is none. None where git would fail.
std::optional<std::string> common_dir_of(const std::string& git_dir, bool& named) {
    auto data = files::read_file(git_dir + "/commondir");
    if (!data) {
        named = false;
        if (data.error() == ENOENT || data.error() == ENOTDIR) return git_dir;
        return std::nullopt;
    }
    std::string text = std::move(*data);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
    const std::string joined = text.starts_with('/') ? text : git_dir + "/" + text;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(joined.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    named = true;
    return std::string(real.get());
}

bool is_hex_id(std::string_view text) {
    if (text.size() < 40) return false;
    for (std::size_t i = 0; i < 40; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// Whether git takes `git_dir` (its common folder `common`) for a Git folder: a HEAD that is a
// plain file naming a reference under refs/ or a commit id, and folders of objects and references
// it may enter. A HEAD that is a link or no regular file is git's to judge (and none is waited on).
bool git_takes_for_git_dir(const std::string& git_dir, const std::string& common) {
    const std::string head_path = git_dir + "/HEAD";
    struct stat st {};
    if (::lstat(head_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    auto head = files::read_regular_file(head_path, 255);
    if (!head) return false;
    std::string_view text(*head);
    text = text.substr(0, std::min<std::size_t>(text.size(), 255));
    text = text.substr(0, text.find('\0'));
    bool valid = false;
    if (text.starts_with("ref:")) {
        std::string_view name = text.substr(4);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
        valid = name.starts_with("refs/");
    }
    if (!valid && !is_hex_id(text)) return false;
    return ::access((common + "/objects").c_str(), X_OK) == 0 && ::access((common + "/refs").c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> hooks_folder_read(const std::string& at) {
    for (const char* name : {"GIT_DIR", "GIT_COMMON_DIR", "GIT_WORK_TREE", "GIT_OBJECT_DIRECTORY", "GIT_CONFIG",
                             "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT", "GIT_TEST_ASSUME_DIFFERENT_OWNER"}) {
        if (std::getenv(name)) return std::nullopt;
    }
    const std::optional<std::string> home = variable("HOME");
    if (!home || home->empty() || at.empty()) return std::nullopt;
    // Under sudo git judges the owner by SUDO_UID: git's to tell.
    if (::geteuid() == 0 && std::getenv("SUDO_UID")) return std::nullopt;

    // The repository git finds at `at`: `.git` a folder, or a file naming one.
    const std::string dot_git = at + "/.git";
    struct stat st {};
    if (::stat(dot_git.c_str(), &st) != 0) return std::nullopt;
    std::string git_dir;        // as git names it: relative to `at` for the folder `.git`
    std::string git_dir_at_at;  // the same, joined to `at`
    if (S_ISREG(st.st_mode)) {
        if (st.st_size > (1 << 20)) return std::nullopt;
        auto bytes = files::read_file(dot_git);
        if (!bytes || bytes->find('\0') != std::string::npos || !bytes->starts_with("gitdir: ")) return std::nullopt;
        std::string text = std::move(*bytes);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.size() < 9) return std::nullopt;
        std::string named = text.substr(8);
        if (!named.starts_with('/')) named = at + "/" + named;
        bool has_common = false;
        const std::optional<std::string> common = common_dir_of(named, has_common);
        if (!common || !git_takes_for_git_dir(named, *common)) return std::nullopt;
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(named.c_str(), nullptr), &std::free);
        if (!real) return std::nullopt;
        git_dir = git_dir_at_at = real.get();
        if (!owned(git_dir)) return std::nullopt;
    } else if (S_ISDIR(st.st_mode)) {
        git_dir = ".git";
        git_dir_at_at = dot_git;
    } else {
        return std::nullopt;
    }
    if (!owned(at) || !owned(dot_git)) return std::nullopt;
    bool has_common = false;
    const std::optional<std::string> common = common_dir_of(git_dir_at_at, has_common);
    if (!common || !git_takes_for_git_dir(git_dir_at_at, *common)) return std::nullopt;

    // The files git reads, in its order: the system's, the user's, the repository's, the work
    // tree's own.
    ensure_libgit2();
    Read read;
    const std::optional<std::string> no_system = variable("GIT_CONFIG_NOSYSTEM");
    const std::optional<bool> skip_system = no_system ? plain_boolean(*no_system) : std::optional<bool>(false);
    if (!skip_system) return std::nullopt;
    if (!*skip_system) {
        const std::string system = variable("GIT_CONFIG_SYSTEM").value_or("/etc/gitconfig");
        if (system.empty() || !read_file(system, false, read)) return std::nullopt;
    }
    if (const std::optional<std::string> global = variable("GIT_CONFIG_GLOBAL")) {
        if (global->empty() || !read_file(*global, false, read)) return std::nullopt;
    } else {
        const std::optional<std::string> xdg = variable("XDG_CONFIG_HOME");
        const std::string xdg_file = (xdg && !xdg->empty() ? *xdg : *home + "/.config") + "/git/config";
        if (!read_file(xdg_file, false, read) || !read_file(*home + "/.gitconfig", false, read)) return std::nullopt;
    }
    const std::string common_at_at = has_common ? *common : git_dir_at_at;
    if (!read_file(common_at_at + "/config", true, read)) return std::nullopt;
    if (read.worktree_config && !read_file(git_dir_at_at + "/config.worktree", false, read)) return std::nullopt;

    if (read.hooks_path) {
        std::string folder = *read.hooks_path;
        if (folder == "~" || folder.starts_with("~/")) folder = *home + folder.substr(1);
        return folder.starts_with('/') ? folder : at + "/" + folder;
    }
    if (has_common) return *common + "/hooks";
    return git_dir.starts_with('/') ? git_dir + "/hooks" : at + "/" + git_dir + "/hooks";
}

}  // namespace qm::git
