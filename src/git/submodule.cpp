/*
 * Reads a repository's submodules through libgit2, sets the branch one follows, and builds the
 * argument lists for `git submodule` runs without starting them. The listing gathers owned handles
 * first, then turns each into a record whose state word comes from libgit2's status bits. The
 * argument builders and the target check look only at their operands and the folders on disk, so a
 * caller can refuse a request before git runs. The last function does start git: it combines the
 * index with two git listings to show that an operation meets no submodule, and answers false at
 * any doubt.
 */
#include "git/submodule.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "git/libgit2.hpp"
#include "git/runner.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {

// The payload of the enumeration callback. The handles in `found` belong to `repo`, so whoever
// fills this must keep the repository open until they are released.
struct Enumeration {
    git_repository* repo = nullptr;
    std::vector<Submodule> found;
};

// libgit2 hands out each submodule only for the length of the callback; an owned handle is
// looked up by name so the records can be read afterwards.
int collect_submodule(git_submodule*, const char* name, void* payload) {
    auto* e = static_cast<Enumeration*>(payload);
    Submodule owned;
    int rc = git_submodule_lookup(out(owned), e->repo, name);
    // A negative result stops the enumeration and comes back from git_submodule_foreach to the
    // caller.
    if (rc < 0) return rc;
    e->found.push_back(std::move(owned));
    return 0;
}

// The library gives a null id where the submodule is not recorded in the place asked about; that
// becomes no value rather than a string of zeros.
std::optional<std::string> oid_text(const git_oid* oid) {
    if (!oid) return std::nullopt;
    return oid_hex(oid);
}

// The branch the repository's configuration names for the submodule, else the one of
// .gitmodules; none when neither names one or it is not UTF-8.
std::optional<std::string> configured_branch(git_config* config, const char* name, git_submodule* sm) {
    if (config) {
        const std::string key = std::string("submodule.") + name + ".branch";
        const char* value = nullptr;
        // A value found here ends the search, even one that is not UTF-8: .gitmodules is asked
        // only where the configuration has no readable entry.
        if (git_config_get_string(&value, config, key.c_str()) == 0) return utf8_text(value);
        git_error_clear();
    }
    return utf8_text(git_submodule_branch(sm));
}

// The library reads the work tree's ".gitmodules" by name and would wait for ever on a FIFO (or a
// link to one) standing there: anything but a regular file is refused before it looks.
void refuse_irregular_gitmodules(git_repository* repo) {
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return;
    struct stat st {};
    const std::string file = std::string(workdir) + ".gitmodules";
    // stat follows links, so a link is judged by what it leads to. Where nothing can be examined,
    // a missing file included, there is nothing to refuse.
    if (::stat(file.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) throw AppError::invalid(".gitmodules is not a regular file");
}

bool is_blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

void refuse_option_like(const std::string& value, std::string_view what) {
    if (!value.empty() && value.front() == '-') throw AppError::invalid(std::string(what) + " must not start with '-'");
}

}  // namespace

// The bits can be set together, so the order of the tests decides the word. With 0x2400, untracked
// files (0x2000) and another commit checked out (0x400), the untracked test comes first and the
// answer is `untracked`, not `uncommitted`.
SubmoduleStatus submodule_status_word(bool status_read, std::uint32_t bits, bool initialized, bool has_workdir) {
    bits &= kSubmoduleStatusMask;
    if (!status_read) return SubmoduleStatus::needs_init;
    if (!initialized && !has_workdir) return SubmoduleStatus::needs_init;
    if (bits & GIT_SUBMODULE_STATUS_WD_UNINITIALIZED) return SubmoduleStatus::needs_init;
    if (bits & (GIT_SUBMODULE_STATUS_WD_INDEX_MODIFIED | GIT_SUBMODULE_STATUS_WD_WD_MODIFIED))
        return SubmoduleStatus::modified;
    if (bits & GIT_SUBMODULE_STATUS_WD_UNTRACKED) return SubmoduleStatus::untracked;
    if (bits & GIT_SUBMODULE_STATUS_WD_MODIFIED) return SubmoduleStatus::uncommitted;
    if (bits & (GIT_SUBMODULE_STATUS_INDEX_ADDED | GIT_SUBMODULE_STATUS_INDEX_DELETED |
                GIT_SUBMODULE_STATUS_INDEX_MODIFIED))
        return SubmoduleStatus::needs_update;
    return SubmoduleStatus::unchanged;
}

std::vector<SubmoduleInfo> list_submodules(const std::string& path) {
    Repository repo = open_repo(path);
    refuse_irregular_gitmodules(repo.get());
    // Declared after `repo`, so the submodule handles are freed before the repository they came
    // from.
    Enumeration e{repo.get(), {}};
    int rc = git_submodule_foreach(repo.get(), &collect_submodule, &e);
    if (rc == GIT_ENOTFOUND) return {};
    check(rc);

    // libgit2 reads a submodule's branch from .gitmodules only; Git lets the repository's own
    // configuration (where set_submodule_branch writes) take precedence.
    Config config;
    // Without a snapshot `config` stays null, and configured_branch falls back to .gitmodules
    // alone; the list is still made.
    if (git_repository_config_snapshot(out(config), repo.get()) < 0) git_error_clear();

    std::vector<SubmoduleInfo> list;
    list.reserve(e.found.size());
    for (const Submodule& sm : e.found) {
        // The raw name is kept beside the checked one because the configuration key and the status
        // lookup need the library's own bytes.
        const char* raw_name = git_submodule_name(sm.get());
        auto name = utf8_text(raw_name);
        if (!name || name->empty()) continue;

        SubmoduleInfo info;
        info.name = *name;
        const char* raw_path = git_submodule_path(sm.get());
        info.path = text_or_empty(raw_path);
        info.url = strip_url_credentials(text_or_empty(git_submodule_url(sm.get())));
        if (auto branch = configured_branch(config.get(), raw_name, sm.get()); branch && !branch->empty())
            info.branch = std::move(*branch);
        info.head_oid = oid_text(git_submodule_head_id(sm.get()));
        info.index_oid = oid_text(git_submodule_index_id(sm.get()));
        info.working_oid = oid_text(git_submodule_wd_id(sm.get()));
        // This means recorded in HEAD or in the index, not that `git submodule init` was run.
        info.initialized = info.head_oid.has_value() || info.index_oid.has_value();

        std::error_code ec;
        // The form taking an error code answers false where the path cannot be examined, instead
        // of throwing and losing the whole list. A `.git` file counts as much as a folder, since a
        // submodule commonly has a file there.
        info.has_workdir =
            std::filesystem::exists(std::filesystem::path(path) / (raw_path ? raw_path : "") / ".git", ec);

        unsigned int bits = 0;
        bool status_read =
            git_submodule_status(&bits, repo.get(), raw_name, GIT_SUBMODULE_IGNORE_UNSPECIFIED) == 0;
        info.status = submodule_status_word(status_read, bits, info.initialized, info.has_workdir);
        list.push_back(std::move(info));
    }
    return list;
}

void set_submodule_branch(const std::string& path, const std::string& name, const std::string& branch) {
    if (is_blank(name)) throw AppError::invalid("submodule name is empty");
    Repository repo = open_repo(path);
    const std::string key = "submodule." + name + ".branch";
    Config config;
    // The live configuration, not a snapshot as in list_submodules: a snapshot is read-only.
    check(git_repository_config(out(config), repo.get()));
    if (!is_blank(branch)) {
        check(library_write([&] { return git_config_set_string(config.get(), key.c_str(), branch.c_str()); }));
    } else {
        // A key that is not there is no error: the submodule already follows no branch.
        library_write([&] { return git_config_delete_entry(config.get(), key.c_str()); });
        git_error_clear();
    }
}

std::vector<std::string> submodule_add_args(const std::string& url, const std::string& target_path,
                                            const std::optional<std::string>& branch) {
    if (is_blank(url)) throw AppError::invalid("submodule URL is empty");
    if (is_blank(target_path)) throw AppError::invalid("submodule target path is empty");
    refuse_option_like(target_path, "submodule target path");
    std::vector<std::string> args{"submodule", "add"};
    // A blank branch leaves out `-b`. With "main", the URL "u" and the path "libs/x" the result is
    // `submodule add -b main -- u libs/x`.
    if (branch && !is_blank(*branch)) {
        refuse_option_like(*branch, "submodule branch");
        args.push_back("-b");
        args.push_back(*branch);
    }
    args.push_back("--");
    args.push_back(url);
    args.push_back(target_path);
    return args;
}

// Judges the path twice: first by its text alone, then by where it leads on disk, since a link can
// take a harmless-looking path elsewhere.
std::optional<std::string> submodule_target_refusal(const std::string& repo_path, const std::string& target_path) {
    const std::string shown = utf8::lossy(target_path);
    // Not trimmed, because git receives the path exactly as given and the check must judge the
    // same one.
    auto normalised = confine::normalize_relative(target_path, {.trim = false, .allow_empty = true});
    if (!normalised) return fmt::format("path '{}' escapes the repo root", shown);
    if (is_blank(target_path)) return std::nullopt;
    const std::string in_git = fmt::format("submodule target path '{}' is inside the Git folder", shown);
    if (confine::names_git_folder(*normalised)) return in_git;
    auto landed = confine::land_beneath(repo_path, *normalised);
    if (!landed) return std::nullopt;  // git says what keeps it from the folder
    if (landed->escapes) return fmt::format("path '{}' escapes the repo root", shown);
    if (landed->git_folder) return in_git;
    return std::nullopt;
}

// An empty name adds neither "--" nor a path, which git takes as every submodule.
std::vector<std::string> submodule_update_args(const std::string& name, bool init, bool recursive) {
    refuse_option_like(name, "submodule name");
    std::vector<std::string> args{"submodule", "update"};
    if (init) args.push_back("--init");
    if (recursive) args.push_back("--recursive");
    if (!name.empty()) {
        args.push_back("--");
        args.push_back(name);
    }
    return args;
}

std::vector<std::string> submodule_sync_args(const std::string& name) {
    refuse_option_like(name, "submodule name");
    std::vector<std::string> args{"submodule", "sync", "--recursive"};
    if (!name.empty()) {
        args.push_back("--");
        args.push_back(name);
    }
    return args;
}

std::vector<std::string> submodule_deinit_args(const std::string& name, bool force) {
    // Unlike update and sync, a blank name is refused here rather than standing for every
    // submodule.
    if (is_blank(name)) throw AppError::invalid("submodule name is empty");
    refuse_option_like(name, "submodule name");
    std::vector<std::string> args{"submodule", "deinit"};
    if (force) args.push_back("--force");
    args.push_back("--");
    args.push_back(name);
    return args;
}

namespace {

// Whether a raw `-z` listing of diff-tree or diff-index names a submodule or a `.gitmodules` on
// either side: a record's modes, then its path. None where the listing is cut short.
bool names_a_submodule(const std::string& listing) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; start < listing.size();) {
        std::size_t end = listing.find('\0', start);
        if (end == std::string::npos) end = listing.size();
        fields.emplace_back(listing.data() + start, end - start);
        start = end + 1;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].starts_with(':')) continue;
        // A record without its path counts as naming a submodule, so a cut listing makes
        // no_submodule_in_reach answer false.
        if (i + 1 >= fields.size()) return true;
        // 160000 is git's mode for a submodule entry. In ":100644 160000 ..." the old mode starts
        // at offset 1 and the new one at offset 8, so both sides are tested.
        if (fields[i].starts_with(":160000 ") || fields[i].substr(8).starts_with("160000 ")) return true;
        if (fields[i + 1] == ".gitmodules") return true;
        // Passes over the path just read, so that one starting with ':' is not taken for a record.
        // This relies on one path per record, which `--no-renames` ensures in both listings.
        ++i;
    }
    return false;
}

}  // namespace

// Works outward from the work tree to HEAD, the index and then the commits. Each later step leans
// on the earlier ones: a listing shows only differences, so it proves something only against a
// side already known to hold no submodule.
bool no_submodule_in_reach(const std::string& workdir, const std::vector<std::string>& commits) {
    struct stat st {};
    // lstat sees a link leading nowhere as present, and any failure but a missing file counts as
    // doubt.
    if (::lstat((std::filesystem::path(workdir) / ".gitmodules").c_str(), &st) == 0 || errno != ENOENT) return false;
    const GitOutput head = run_git(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"});
    if (head.exit_code != 0) return false;
    const std::string head_id(utf8::trim_white_space(head.stdout));
    try {
        Repository repo = open_repo(workdir);
        Index index;
        check(git_repository_index(out(index), repo.get()));
        // The 1 forces a fresh read from disk, dropping what the handle held in memory.
        check(git_index_read(index.get(), 1));
        for (std::size_t i = 0, n = git_index_entrycount(index.get()); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(index.get(), i);
            if (e->mode == GIT_FILEMODE_COMMIT || std::string_view(e->path) == ".gitmodules") return false;
        }
    } catch (const AppError&) {
        return false;
    }
    // HEAD's tree holds one the index does not where the index takes it away.
    const GitOutput staged = run_git(workdir, {"diff-index", "--cached", "-r", "-z", "--no-renames", "HEAD", "--"});
    if (staged.exit_code != 0 || names_a_submodule(staged.stdout)) return false;
    if (commits.empty()) return true;
    std::string pairs;
    for (const std::string& commit : commits) {
        // Only full lower-case hex ids are accepted, as each goes into a line of git's input where
        // a space or line break would change the pairing.
        if (commit.size() < 40 || commit.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
        // git reads the second id as the first one's parent, so each commit is compared with HEAD
        // directly, whatever its real parents are. HEAD holds no submodule by now, so one in the
        // commit must show as a difference.
        pairs += commit + " " + head_id + "\n";
    }
    const GitOutput changed =
        run_git(workdir, {"diff-tree", "-r", "-z", "--no-renames", "--no-commit-id", "--stdin"}, {.input = pairs});
    return changed.exit_code == 0 && !names_a_submodule(changed.stdout);
}

}  // namespace qm::git
