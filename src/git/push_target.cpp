#include "git/push_target.hpp"

#include <algorithm>
#include <array>

#include "core/error/app_error.hpp"
#include "git/libgit2.hpp"
#include "git/repo_reads.hpp"
#include "git/remote_list.hpp"

namespace qm::git {
namespace {

// Lower case for matching ASCII patterns: ASCII letters, and the two characters outside ASCII
// whose lower case holds an ASCII letter (KELVIN SIGN, LATIN CAPITAL LETTER I WITH DOT ABOVE).
std::string lower_for_matching(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + 32);
        } else if (text.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A
            out += 'k';
            i += 2;
        } else if (text.substr(i, 2) == "\xC4\xB0") {  // U+0130 lowers to "i" and U+0307
            out += "i\xCC\x87";
            i += 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct RejectionRule {
    std::array<std::string_view, 2> patterns;
    std::string_view reason;
};

constexpr std::array<RejectionRule, 6> kRejectionRules = {{
    {{"you are not allowed to push code to protected branches",
      "you are not allowed to force push code to a protected branch"},
     "GitLab: this branch is protected against direct pushes"},
    {{"gh006", "protected branch update failed"}, "GitHub: protected branch rejected the push"},
    {{"gh013", "repository rule violations found"}, "GitHub: a repository rule requires changes through a pull request"},
    {{"can only be modified through pull requests", "permission denied to update branch"},
     "Bitbucket: this branch only takes changes through pull requests"},
    {{"not allowed to push to protected branch", "protected branch hook declined"},
     "Gitea: this branch is protected against direct pushes"},
    {{"tf402455", ""}, "Azure DevOps: this branch only takes changes through pull requests"},
}};

}  // namespace

std::optional<std::pair<std::string, std::string>> push_target_without_upstream(const std::string& repo_path) {
    ensure_libgit2();
    Repository repo;
    const int rc = git_repository_open(out(repo), repo_path.c_str());
    // Refused rather than passed over: HEAD is read next, and the push asked for would wait for ever.
    if (std::optional<std::string> why = irregular_reference_file(rc == 0 ? repo.get() : nullptr, repo_path))
        throw AppError::git(*why);
    if (rc != 0) return std::nullopt;
    follow_worktree_file(repo.get(), repo_path);
    Reference head;
    if (git_repository_head(out(head), repo.get()) != 0) return std::nullopt;
    if (git_reference_is_branch(head.get()) != 1) return std::nullopt;
    auto name = utf8_text(git_reference_shorthand(head.get()));
    if (!name) return std::nullopt;
    Reference branch;
    if (git_branch_lookup(out(branch), repo.get(), name->c_str(), GIT_BRANCH_LOCAL) != 0) return std::nullopt;
    Reference upstream;
    if (git_branch_upstream(out(upstream), branch.get()) == 0) return std::nullopt;
    Config config;
    if (git_repository_config_snapshot(out(config), repo.get()) != 0) return std::nullopt;
    auto setting = [&](const std::string& key) -> std::optional<std::string> {
        const char* value = nullptr;
        if (git_config_get_string(&value, config.get(), key.c_str()) != 0) return std::nullopt;
        return utf8_text(value);
    };
    // The user asked never to push what was not named: git's own push refuses, in its words.
    if (setting("push.default") == "nothing") return std::nullopt;
    auto remotes = list_remotes(repo.get());
    if (!remotes) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& raw : *remotes)
        if (auto r = utf8_text(raw.c_str())) names.push_back(*r);
    // The remote the user sends this branch's pushes to, where git would send them; one that is
    // no configured remote (an address, a name git cannot find) is left to git's own push.
    std::optional<std::string> chosen = setting("branch." + *name + ".pushRemote");
    if (!chosen) chosen = setting("remote.pushDefault");
    if (chosen) {
        if (std::find(names.begin(), names.end(), *chosen) == names.end()) return std::nullopt;
        return std::make_pair(*chosen, *name);
    }
    for (const auto& r : names)
        if (r == "origin") return std::make_pair(r, *name);
    if (names.size() == 1) return std::make_pair(names.front(), *name);
    return std::nullopt;
}

void set_branch_upstream(const std::string& repo_path, const std::string& branch, const std::string& remote,
                         const std::string& merge_ref) {
    Repository repo = open_repo(repo_path);
    Config config;
    check(git_repository_config(out(config), repo.get()));
    check(library_write([&] { return git_config_set_string(config.get(), ("branch." + branch + ".remote").c_str(), remote.c_str()); }));
    check(library_write([&] { return git_config_set_string(config.get(), ("branch." + branch + ".merge").c_str(), merge_ref.c_str()); }));
}

std::optional<std::string> head_shorthand(const std::string& repo_path) {
    auto repo = RepoReader::open_if_repository(repo_path);
    if (!repo) return std::nullopt;
    return repo->head_shorthand();
}

std::optional<std::string> detect_protected_branch_rejection(std::string_view stderr_text) {
    std::string lower = lower_for_matching(stderr_text);
    for (const auto& rule : kRejectionRules) {
        for (std::string_view p : rule.patterns)
            if (!p.empty() && lower.find(p) != std::string::npos) return std::string(rule.reason);
    }
    return std::nullopt;
}

}  // namespace qm::git
