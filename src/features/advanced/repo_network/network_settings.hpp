#pragma once
// A repository's network settings kept in its own Git configuration, so that every Git client
// obeys them: the HTTP and HTTPS proxies, the SSH command that makes Git use one key file and no
// user SSH configuration, and a safety check of its submodules' URLs.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/records/fields.hpp"
#include "features/advanced/inspection_records.hpp"

namespace qm::advanced {

struct RepoProxySettings {
    std::string repo;
    std::optional<std::string> http_proxy;
    std::optional<std::string> https_proxy;

    bool operator==(const RepoProxySettings&) const = default;
};

constexpr auto record_fields(const RepoProxySettings*) {
    using namespace records;
    using R = RepoProxySettings;
    return record<R>("RepoProxySettings", req("repo", &R::repo), opt("http_proxy", &R::http_proxy),
                     opt("https_proxy", &R::https_proxy));
}

struct RepoSshCommand {
    std::string repo;
    std::optional<std::string> ssh_command;
    std::optional<std::string> key_path;

    bool operator==(const RepoSshCommand&) const = default;
};

constexpr auto record_fields(const RepoSshCommand*) {
    using namespace records;
    using R = RepoSshCommand;
    return record<R>("RepoSshCommand", req("repo", &R::repo), opt("ssh_command", &R::ssh_command),
                     opt("key_path", &R::key_path));
}

// http.proxy and https.proxy of the repository's own configuration; none when unset. Never fails.
RepoProxySettings repo_proxy_get(const std::string& repo);

// Each proxy trimmed and written, or removed when absent or blank; audited "proxy-set" with the
// values as given. A proxy that begins with "-" or holds a login ("user@",
// "user:password@") is refused (AppError Invalid) before anything is written: a password in
// .git/config would lie there in the clear, and Git asks its credential store for the login. Throws AppError: RepoNotFound,
// Other "git config write failed: {}".
RepoProxySettings repo_proxy_set(const std::string& repo, const std::optional<std::string>& http_proxy,
                                 const std::optional<std::string>& https_proxy);

// "ssh -i \"<path>\" -F /dev/null", each backslash, double quote, dollar sign and backquote of
// the path escaped so that the shell Git runs it through takes the path literally. Throws AppError
// Invalid for a path holding a control character (no escape keeps one literal).
std::string ssh_command_for_key(const std::string& key_path);

// The argument after the first "-i" word of an SSH command, read with the quoting
// ssh_command_for_key writes; none without "-i" or with nothing after it.
std::optional<std::string> ssh_key_path_from_command(const std::string& command);

// core.sshCommand and the key path in it. Never fails.
RepoSshCommand repo_ssh_command_get(const std::string& repo);

// Writes the command for the trimmed key path (audited "ssh-command-set" {"key"}), or removes
// core.sshCommand when absent or blank (audited "ssh-command-clear"). The key file is not looked
// at. Throws AppError: RepoNotFound, Invalid (a control character), "git config write failed: {}".
RepoSshCommand repo_ssh_command_set(const std::string& repo, const std::optional<std::string>& key_path);

// At most one warning per (path, URL) pair, in pair order: unencrypted http://, file://,
// punycode, an IPv4 or IPv6 literal host, a host holding "..".
std::vector<SubmoduleUrlWarning> validate_submodule_urls(const std::vector<std::pair<std::string, std::string>>& pairs);

// The repository's submodules judged by validate_submodule_urls, audited "submodule-validate"
// {"total", "warnings"}. Throws AppError: RepoNotFound, list_submodules'.
SubmoduleUrlReport submodule_url_validate(const std::string& repo);

}  // namespace qm::advanced
