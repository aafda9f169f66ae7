/*
 * Keeps one user name per URL in the global Git configuration and its secret in the OS store, tied
 * together by the trimmed URL and user name. Listing, adding and removing all run git through
 * git_config_global; credential_key builds the key and parse_credential_usernames takes it apart
 * again. Adding and removing both touch the secret before the key. Listing reads the configuration
 * alone, so an entry added with an empty password is listed like the others.
 */
#include "features/settings/git_credentials.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/config/os_store.hpp"
#include "core/config/stored_names.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/child_locale.hpp"
#include "core/platform/process.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::settings {
namespace {

constexpr std::string_view kKeyPrefix = "credential.";
constexpr std::string_view kKeySuffix = ".username";

// `git config --global ARGS...` with this process's environment and folder. A failure status is
// the caller's to judge.
process::Output git_config_global(const std::vector<std::string>& args) {
    process::Command command;
    command.program = "git";
    command.args = {"config", "--global"};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.env = process::english_messages_env();
    // A configuration read never waits on anything for long; a hung git must not hold a caller.
    command.timeout = std::chrono::seconds(5);
    auto result = process::run(command);
    if (!result) throw AppError::other(fmt::format("git config failed to start: {}", os_error_text(result.error().code)));
    return std::move(*result);
}

// The URL "a.b" gives "credential.a.b.username". The parser cuts a fixed prefix and suffix off, so
// dots inside the URL do no harm.
std::string credential_key(std::string_view url) { return fmt::format("{}{}{}", kKeyPrefix, url, kKeySuffix); }

// The result is a view into `value`; the callers copy it into a string at once.
std::string_view required(std::string_view value, std::string_view what) {
    std::string_view trimmed = utf8::trim_white_space(value);
    if (trimmed.empty()) throw AppError::invalid(fmt::format("{} required", what));
    return trimmed;
}

}  // namespace

std::vector<GitCredentialEntry> list_git_credentials() {
    auto out = git_config_global({"--get-regexp", "^credential\\..+\\.username$"});
    // git config also exits with a failure when no key matches, which here simply means an empty
    // list.
    if (!out.success()) return {};
    return parse_credential_usernames(utf8::lossy(out.out));
}

void add_git_credential(const AddCredentialRequest& req) {
    const std::string url(required(req.url, "URL"));
    const std::string username(required(req.username, "Username"));
    // These checks come before the first write, so a refused value reaches neither the store nor
    // the configuration.
    credentials::check_stored_url_size(url, "URL");
    credentials::check_no_control_characters(url, "URL");
    credentials::check_stored_name(username, "Username");
    // The secret first: the entry is listed only once its secret is saved, so a save that fails
    // leaves nothing behind that looks saved.
    if (!req.password.empty()) credentials::os_credential_store(url, username, req.password);
    const std::string key = credential_key(url);
    // "--" ends git's options, so neither the key nor a user name starting with a hyphen is read
    // as one. Adding a URL again replaces its single user name.
    auto out = git_config_global({"--", key, username});
    if (!out.success())
        throw AppError::other(fmt::format("git config --global {} failed: {}", key, utf8::lossy(out.err)));
}

void remove_git_credential(const std::string& url_arg, const std::string& username_arg) {
    const std::string url(required(url_arg, "URL"));
    // Trimmed as in add_git_credential, so that both name the same secret; an empty name is not
    // refused here.
    const std::string username(utf8::trim_white_space(username_arg));
    // If this throws, the key is still there, the entry stays listed and the removal can be tried
    // again.
    credentials::os_credential_erase(url, username);
    try {
        (void)git_config_global({"--unset", "--", credential_key(url)});
    } catch (const AppError&) {
        // The key may be gone already; the secret, which matters, is.
    }
}

std::vector<GitCredentialEntry> parse_credential_usernames(std::string_view output) {
    std::vector<GitCredentialEntry> entries;
    std::size_t i = 0;
    while (i < output.size()) {
        std::size_t nl = output.find('\n', i);
        if (nl == std::string_view::npos) nl = output.size();
        std::string_view line = utf8::trim_white_space(output.substr(i, nl - i));
        i = nl + 1;
        std::size_t split = 0;
        std::size_t ws = 0;
        // Finds the first white space, stepping by whole characters, or by one byte where the text
        // does not decode. `ws` keeps the separator's length: "credential.u.username bob" splits
        // at 21 with `ws` 1, giving the URL "u" and the user name "bob".
        while (split < line.size() && (ws = utf8::white_space_at(line, split)) == 0) {
            auto d = utf8::decode_at(line, split);
            split += d ? d->length : 1;
        }
        if (split >= line.size()) continue;  // no white space: no value
        std::string_view key = line.substr(0, split);
        std::string_view rest = line.substr(split + ws);
        // "credential.username" passes both name tests by sharing its one dot, yet has 19 bytes
        // where prefix and suffix take 11 and 9. Without the size test the length computed below
        // would wrap around.
        if (!key.starts_with(kKeyPrefix) || !key.ends_with(kKeySuffix) ||
            key.size() <= kKeyPrefix.size() + kKeySuffix.size())
            continue;
        std::string_view url = key.substr(kKeyPrefix.size(), key.size() - kKeyPrefix.size() - kKeySuffix.size());
        entries.push_back({std::string(url), std::string(utf8::trim_white_space(rest))});
    }
    std::vector<std::pair<std::string, GitCredentialEntry>> keyed;
    keyed.reserve(entries.size());
    // The lower-cased copy is made before emplace_back moves the entry, so the URL is still whole
    // when it is read.
    for (auto& e : entries) keyed.emplace_back(utf8::to_lower(e.url), std::move(e));
    // URLs that differ only in case compare equal here and keep the order git printed them in.
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, GitCredentialEntry>::first);
    std::vector<GitCredentialEntry> out;
    out.reserve(keyed.size());
    for (auto& [k, e] : keyed) out.push_back(std::move(e));
    return out;
}

}  // namespace qm::settings
