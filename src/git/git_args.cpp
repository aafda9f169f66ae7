#include "git/git_args.hpp"

#include <git2.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/config/backend.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "git/libgit2.hpp"
#include "git/remote_list.hpp"
#include "git/runner.hpp"

namespace qm::credentials {
namespace fs = std::filesystem;
namespace {

// The library's one initialisation, which also makes its settings.
using git::ensure_libgit2;

struct RepoFree {
    void operator()(git_repository* r) const { git_repository_free(r); }
};
using RepoPtr = std::unique_ptr<git_repository, RepoFree>;

// The repository that holds `dir` (searched upward); null when there is none. Reached from
// spawn_git alone, after the runner refused a repository whose HEAD, a reference HEAD names or
// packed-refs is a FIFO, which the library's reads of the submodules here would reach too.
RepoPtr open_repo(const fs::path& dir) {
    ensure_libgit2();
    git_repository* repo = nullptr;
    if (git_repository_open_ext(&repo, dir.c_str(), 0, nullptr) != 0) return nullptr;
    // The work tree is where the nearest ".git" is, as git finds it (a moved linked work tree's
    // Git folder still names its old place).
    std::error_code ec;
    for (fs::path at = fs::absolute(dir, ec); !ec && !at.empty(); at = at.parent_path()) {
        std::error_code missing;
        if (fs::exists(fs::symlink_status(at / ".git", missing))) {
            git::follow_worktree_file(repo, at.string());
            break;
        }
        if (at == at.parent_path()) break;
    }
    return RepoPtr(repo);
}

std::optional<std::string> valid_text(const char* s) {
    if (!s) return std::nullopt;
    std::string text(s);
    if (!utf8::is_valid(text)) return std::nullopt;
    return text;
}

bool is_network_command(const std::string& sub, const std::string& next) {
    if (sub == "pull" || sub == "push" || sub == "clone" || sub == "fetch" || sub == "ls-remote") return true;
    if (sub == "remote") return next == "update";
    if (sub == "submodule") return next == "update" || next == "add";
    if (sub == "lfs") return next == "pull" || next == "push" || next == "fetch";
    return false;
}

struct SubmoduleScan {
    std::vector<std::string> filter;
    std::vector<std::string> urls;
};

int collect_submodule(git_submodule* sm, const char* name, void* payload) {
    auto* scan = static_cast<SubmoduleScan*>(payload);
    auto url = valid_text(git_submodule_url(sm));
    if (!url) return 0;
    if (!scan->filter.empty()) {
        const char* path = git_submodule_path(sm);
        auto listed = [&](const char* s) {
            return s && std::find(scan->filter.begin(), scan->filter.end(), s) != scan->filter.end();
        };
        if (!listed(name) && !listed(path)) return 0;
    }
    scan->urls.push_back(std::move(*url));
    return 0;
}

std::vector<std::string> submodule_urls(const fs::path& repo_dir, const std::vector<std::string>& args) {
    auto repo = open_repo(repo_dir);
    if (!repo) return {};
    SubmoduleScan scan;
    if (auto dashes = std::find(args.begin(), args.end(), "--"); dashes != args.end())
        scan.filter.assign(dashes + 1, args.end());
    if (git_submodule_foreach(repo.get(), collect_submodule, &scan) != 0) return {};
    return scan.urls;
}

std::vector<std::string> remote_urls(const fs::path& repo_dir, const std::vector<std::string>& args, bool push) {
    auto repo = open_repo(repo_dir);
    if (!repo) return {};
    auto listed = git::list_remotes(repo.get());
    if (!listed) return {};
    std::vector<std::string> names;
    for (const auto& raw : *listed)
        if (auto name = valid_text(raw.c_str())) names.push_back(std::move(*name));

    auto has_arg = [&](std::string_view s) { return std::find(args.begin(), args.end(), s) != args.end(); };
    std::vector<std::string> chosen;
    if (has_arg("--all")) {
        chosen = names;
    } else {
        for (const auto& n : names)
            if (has_arg(n)) chosen.push_back(n);
        if (chosen.empty()) {
            if (std::find(names.begin(), names.end(), "origin") != names.end()) chosen = {"origin"};
            else chosen = names;
        }
    }

    std::vector<std::string> urls;
    for (const auto& name : chosen) {
        git_remote* remote = nullptr;
        if (git_remote_lookup(&remote, repo.get(), name.c_str()) != 0) continue;
        std::optional<std::string> url;
        if (push) url = valid_text(git_remote_pushurl(remote));
        if (!url) url = valid_text(git_remote_url(remote));
        git_remote_free(remote);
        if (url) urls.push_back(std::move(*url));
    }
    return urls;
}

// The URL without its user information ("user:pass@"): the form handed to `git config
// --get-urlmatch`, since a child's arguments can be read by every user of the machine.
std::string without_user_info(const std::string& text) {
    auto url = url::parse(text);
    if (!url) return text;
    url->username.clear();
    url->password.clear();
    return url->href();
}

}  // namespace

bool is_http_url(std::string_view text) {
    auto url = url::parse(text);
    return url && (url->scheme == "http" || url->scheme == "https");
}

std::vector<std::string> credential_helper_args_for_remote(const fs::path& run_dir,
                                                           const std::vector<std::string>& args) {
    // 1. The subcommand, past git's own options, and the repository they name: what follows
    //    reads the command's own arguments only.
    const git::GitCommand command = git::find_git_command(run_dir, args);
    const std::string& sub = command.name;
    const std::string& next = command.next;
    if (!is_network_command(sub, next)) return args;
    const bool push = sub == "push" || (sub == "lfs" && next == "push");
    const std::vector<std::string> own(args.begin() + static_cast<std::ptrdiff_t>(command.at) + 1, args.end());
    const fs::path repo_dir = command.repository();

    // 2. The remote URLs.
    std::vector<std::string> urls;
    for (const auto& a : own)
        if (is_http_url(a)) urls.push_back(a);
    if (urls.empty() && sub != "clone") {
        std::vector<std::string> found;
        if (sub == "submodule" && next == "update") {
            found = submodule_urls(repo_dir, own);
        } else {
            bool local_or_ssh = std::any_of(own.begin(), own.end(), [](const std::string& a) {
                if (a.starts_with("git@") || a.starts_with("ssh://") || a.starts_with("file://")) return true;
                std::error_code ec;
                return !a.empty() && fs::exists(a, ec);
            });
            if (!local_or_ssh) found = remote_urls(repo_dir, own, push);
        }
        for (auto& u : found)
            if (is_http_url(u)) urls.push_back(std::move(u));
    }

    // 3. Each URL once, without user information, in byte order.
    for (auto& u : urls) u = without_user_info(u);
    std::sort(urls.begin(), urls.end());
    urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
    if (urls.empty()) return args;

    // 4. A helper for every URL, or no command at all.
    std::vector<CredentialBackend> backends;
    for (const auto& u : urls) backends.push_back(resolve_credential_backend(u, repo_dir));

    // 5. Clear every configured helper, then name ours globally and for each origin.
    std::vector<std::string> out = {"-c", "credential.helper=", "-c", "credential.helper=" + backends.front().label};
    for (size_t i = 0; i < urls.size(); ++i) {
        std::string origin = url::parse(urls[i])->origin();
        out.insert(out.end(), {"-c", "credential." + origin + ".helper=", "-c",
                               "credential." + origin + ".helper=" + backends[i].label, "-c",
                               "credential." + origin + ".provider=generic"});
    }
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

}  // namespace qm::credentials
