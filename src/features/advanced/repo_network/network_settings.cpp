/*
 * Keeps proxy and SSH key settings in a repository's local Git configuration and flags submodule
 * URLs by their scheme and host. The setters trim their input, take a blank value as "remove the
 * key", refuse bad values before the first write, then record an audit entry and answer by reading
 * the configuration back. ssh_command_for_key and ssh_key_path_from_command are inverses, so the
 * quoting in both must change together. The URL check picks one reason per URL and derives the
 * severity from that reason's wording.
 */
#include "features/advanced/repo_network/network_settings.hpp"

#include <arpa/inet.h>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/advanced/maintenance/repo_git.hpp"
#include "features/security/audit.hpp"
#include "git/submodule.hpp"

namespace qm::advanced {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Folds absent, empty and all-blank input into nullopt, which the setters take as "remove the
// key".
std::optional<std::string> trimmed_value(const std::optional<std::string>& given) {
    if (!given) return std::nullopt;
    std::string_view v = utf8::trim_white_space(*given);
    if (v.empty()) return std::nullopt;
    return std::string(v);
}

// Where the user information of a URL ("user:pass@") stands: [begin, end) with end past the "@";
// none when the URL has none.
std::optional<std::pair<std::size_t, std::size_t>> user_info(std::string_view url) {
    const std::size_t scheme = url.find("://");
    // Without a scheme the search starts at 0, so "me:pw@proxy:8080" is recognised as holding a
    // login too.
    const std::size_t begin = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t host_end = url.find('/', begin);
    const std::size_t at = url.substr(0, host_end).rfind('@');
    if (at == std::string_view::npos || at < begin) return std::nullopt;
    return std::pair{begin, at + 1};
}

// Expects a value already trimmed by trimmed_value: a leading blank would hide a "-" from the
// first test.
void check_proxy(std::string_view name, const std::optional<std::string>& proxy) {
    if (!proxy) return;
    if (proxy->starts_with('-')) throw AppError::invalid(fmt::format("{} may not begin with \"-\"", name));
    // Git keeps the file in the clear, and the program's Git outputs carry no logins, so a login
    // written here could neither stay secret nor be shown back: Git asks its credential store.
    if (user_info(*proxy))
        throw AppError::invalid(
            fmt::format("{} holds a login; give the proxy without it, and Git asks its credential store for it", name));
}

void write_or_remove(const std::string& repo, const std::string& key, const std::optional<std::string>& value) {
    if (value) git_config_local_set(repo, key, *value);
    else git_config_local_unset(repo, key);
}

bool is_ipv4(const std::string& host) {
    in_addr a{};
    return ::inet_pton(AF_INET, host.c_str(), &a) == 1;
}

bool is_ipv6(const std::string& host) {
    in6_addr a{};
    return ::inet_pton(AF_INET6, host.c_str(), &a) == 1;
}

// The host of a submodule URL: scp-like "git@host:path", or "scheme://[user@]host[:port]/...";
// an IPv6 literal in brackets without them. None for any other form.
std::optional<std::string> host_of(const std::string& url) {
    if (url.starts_with("git@")) {
        const std::size_t colon = url.find(':', 4);
        return url.substr(4, colon == std::string::npos ? std::string::npos : colon - 4);
    }
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    // When no slash follows, find gives npos, and the count left after the subtraction still
    // reaches past the end, so substr takes everything to the end.
    std::string authority = url.substr(scheme + 3, url.find('/', scheme + 3) - (scheme + 3));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        // In "[::1]:22" the closing bracket stands at 4, so 3 characters from position 1 give
        // "::1". The brackets must be handled before the port is cut, because the address itself
        // holds colons.
        return authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

std::optional<std::string> reason_for(const std::string& url) {
    const std::string lower = utf8::to_lower(url);
    if (lower.starts_with("http://")) return fmt::format("Submodule URL uses unencrypted http:// scheme: {}", url);
    if (lower.starts_with("file://")) return "Submodule points at file:// path; will only resolve on this machine.";
    if (lower.find("xn--") != std::string::npos)
        return "Submodule hostname contains punycode (Internationalized Domain), could be a homograph attack.";
    const auto host = host_of(url);
    // A relative URL such as "../lib" has no host and gets no warning; it never reaches the test
    // for "..", which is meant for hosts.
    if (!host) return std::nullopt;
    if (is_ipv4(*host) || is_ipv6(*host))
        return fmt::format("Submodule URL targets IP literal {} instead of a domain name.", *host);
    if (host->find("..") != std::string::npos) return "Submodule host contains '..' which is suspicious.";
    return std::nullopt;
}

// Matches on phrases in the texts reason_for returns, so rewording one of them can change its
// severity. The ".." reason holds none of these phrases and comes out as "low".
std::string severity_of(const std::string& reason) {
    if (reason.find("http://") != std::string::npos || reason.find("IP literal") != std::string::npos ||
        reason.find("punycode") != std::string::npos)
        return "high";
    if (reason.find("file://") != std::string::npos) return "medium";
    return "low";
}

}  // namespace

RepoProxySettings repo_proxy_get(const std::string& repo) {
    return {.repo = repo,
            .http_proxy = git_config_local_get(repo, "http.proxy"),
            .https_proxy = git_config_local_get(repo, "https.proxy")};
}

RepoProxySettings repo_proxy_set(const std::string& repo, const std::optional<std::string>& http_proxy,
                                 const std::optional<std::string>& https_proxy) {
    const auto http = trimmed_value(http_proxy);
    const auto https = trimmed_value(https_proxy);
    // Both values are checked before either is written, so a refused httpsProxy leaves http.proxy
    // as it was.
    check_proxy("httpProxy", http);
    check_proxy("httpsProxy", https);
    require_git_folder(repo);
    write_or_remove(repo, "http.proxy", http);
    write_or_remove(repo, "https.proxy", https);
    // Both branches build an ordered_json because the conditional operator needs one common type;
    // an absent value is recorded as JSON null.
    auto recorded = [](const std::optional<std::string>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    // Comes after both writes, so a write that throws leaves no "ok" entry.
    security::record_security_audit(
        "security", repo, "proxy-set", "ok",
        nlohmann::ordered_json{{"http", recorded(http_proxy)}, {"https", recorded(https_proxy)}});
    return repo_proxy_get(repo);
}

std::string ssh_command_for_key(const std::string& key_path) {
    std::string quoted;
    for (char c : key_path) {
        // Without the cast, a platform with signed char would see the bytes of non-ASCII UTF-8
        // letters as negative, below 0x20, and refuse them.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) throw AppError::invalid("the key path may not hold control characters");
        // These four keep a special meaning inside double quotes in the shell; blanks and single
        // quotes do not and pass unchanged. The path /k/a$b is written as /k/a\$b.
        if (c == '\\' || c == '"' || c == '$' || c == '`') quoted += '\\';
        quoted += c;
    }
    return "ssh -i \"" + quoted + "\" -F /dev/null";
}

// Reads word by word until a bare "-i" appears, then returns the word after it. From ssh -i "/k/my
// key" -F /dev/null the words are ssh, -i and /k/my key, and the last is the answer.
std::optional<std::string> ssh_key_path_from_command(const std::string& command) {
    // Shared by all calls of next_word, so each call goes on where the one before stopped.
    std::size_t i = 0;
    // The next word: a double-quoted one up to its closing unescaped quote, its escapes undone;
    // else up to the next blank. `quoted` says which it was.
    auto next_word = [&](bool& quoted) -> std::optional<std::string> {
        while (i < command.size() && blank(command[i])) ++i;
        if (i >= command.size()) return std::nullopt;
        std::string word;
        quoted = command[i] == '"';
        if (quoted) {
            for (++i; i < command.size() && command[i] != '"'; ++i) {
                // A backslash is dropped only before the four characters ssh_command_for_key
                // escapes; before any other, or at the very end, it stays in the word.
                if (command[i] == '\\' && i + 1 < command.size() &&
                    std::string_view("\\\"$`").find(command[i + 1]) != std::string_view::npos)
                    ++i;
                word += command[i];
            }
            // Steps past the closing quote. If that quote is missing, `i` ends one past the size,
            // which the bounds tests of the next call still take as the end.
            ++i;
            return word;
        }
        while (i < command.size() && !blank(command[i])) word += command[i++];
        return word;
    };
    bool quoted = false;
    while (auto word = next_word(quoted)) {
        // Only an unquoted word that is exactly "-i" counts, so a quoted "-i" is passed over as
        // ordinary text.
        if (quoted || *word != "-i") continue;
        return next_word(quoted);
    }
    return std::nullopt;
}

RepoSshCommand repo_ssh_command_get(const std::string& repo) {
    RepoSshCommand reply{.repo = repo, .ssh_command = git_config_local_get(repo, "core.sshCommand")};
    if (reply.ssh_command) reply.key_path = ssh_key_path_from_command(*reply.ssh_command);
    return reply;
}

RepoSshCommand repo_ssh_command_set(const std::string& repo, const std::optional<std::string>& key_path) {
    const auto key = trimmed_value(key_path);
    if (key) {
        // Built before anything is written, so a path with a control character throws while the
        // old core.sshCommand still stands.
        const std::string command = ssh_command_for_key(*key);
        require_git_folder(repo);
        git_config_local_set(repo, "core.sshCommand", command);
        security::record_security_audit("security", repo, "ssh-command-set", "ok", nlohmann::ordered_json{{"key", *key}});
    } else {
        require_git_folder(repo);
        git_config_local_unset(repo, "core.sshCommand");
        security::record_security_audit("security", repo, "ssh-command-clear", "ok");
    }
    return repo_ssh_command_get(repo);
}

std::vector<SubmoduleUrlWarning> validate_submodule_urls(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<SubmoduleUrlWarning> warnings;
    for (const auto& [path, url] : pairs) {
        auto reason = reason_for(url);
        if (!reason) continue;
        // Must be worked out before `reason` is moved into the warning on the next line.
        std::string severity = severity_of(*reason);
        warnings.push_back({.path = path, .url = url, .severity = std::move(severity), .reason = std::move(*reason)});
    }
    return warnings;
}

SubmoduleUrlReport submodule_url_validate(const std::string& repo) {
    require_git_folder(repo);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& s : git::list_submodules(repo)) pairs.emplace_back(s.path, s.url);
    // `total` counts every submodule listed, not just those with a warning.
    SubmoduleUrlReport report{.repo = repo, .total = pairs.size(), .warnings = validate_submodule_urls(pairs)};
    security::record_security_audit("security", repo, "submodule-validate", "ok",
                                    nlohmann::ordered_json{{"total", report.total}, {"warnings", report.warnings.size()}});
    return report;
}

}  // namespace qm::advanced
