/*
 * Probes a host for its version answer to tell Forgejo from Gitea, and can store an account
 * described by what it found. It also reads repository metadata from GitHub and GitLab, advises on
 * ssh or https for a git remote, and lists the configured accounts with token, expiry and override
 * details. Both HTTP paths go through one sending helper, which sets the timeout and rewraps
 * failures. Detection must come before storing, because the account's note is built from its
 * result and a failed probe then stores nothing. The health list takes its clock and token lookup
 * as arguments, and a thin wrapper supplies the real ones.
 */
#include "features/forge/forgejo_detect.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/platform/app_version.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/process.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_names.hpp"
#include "features/forge/kind_detect.hpp"
#include "features/forge/multiforge.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;
using state::ForgeKind;

constexpr std::chrono::seconds kProbeRequestTimeout{30};

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, hence the cast for bytes above
    // 0x7F.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal instead
// of throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A header value that is only tab and visible ASCII; anything else is as good as no header.
std::string printable_header(const std::optional<std::string>& value) {
    if (!value) return {};
    for (unsigned char c : *value)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
    return *value;
}

// A missing member, one that is not a string and an empty string all come out as empty text;
// callers cannot tell them apart.
std::string text_of(const json& object, std::string_view key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// Only a JSON true counts; the string "true" or the number 1 gives false.
bool true_of(const json& object, std::string_view key) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Whatever kind of AppError the client throws leaves here as Other, with the prefix before its
// payload. An HTTP error status is not a failure at this level, so each caller tests the status
// itself.
http::Response send_or_throw(http::Request request, std::string_view prefix) {
    http::Client client{app_version()};
    // Replaces any timeout the caller has put into the request.
    request.timeout = kProbeRequestTimeout;
    try {
        return client.send(request);
    } catch (const AppError& e) {
        throw AppError::other(std::string(prefix) + e.payload());
    }
}

// Whether the program ran to a zero exit within the limit, and what it printed.
std::optional<std::string> probe(const std::string& program, std::vector<std::string> args,
                                 std::chrono::milliseconds limit) {
    process::Command command;
    command.program = program;
    command.args = std::move(args);
    command.input = std::string();  // closed at once: nothing may wait for a passphrase
    command.timeout = limit;
    command.output_limit = 1 << 20;
    auto out = process::run(command);
    // A timeout, too much output and a non-zero exit all count as "no"; callers do not learn which
    // it was. Success with no output still gives a value, an empty string.
    if (!out || out->timed_out || out->over_limit || !out->success()) return std::nullopt;
    return out->out;
}

}  // namespace

ForgejoDetection detect_forgejo_server(std::string_view host) {
    // Only "name[:port]" is ever put into the URL: a user part, a path or a second scheme could
    // send the probe somewhere the client did not name.
    const std::string_view trimmed = utf8::trim_white_space(host);
    // The check sees the trimmed text, while the message quotes the host as it was given.
    if (!is_probe_host(trimmed)) throw AppError::invalid(fmt::format("invalid host '{}'", host));
    http::Request request;
    request.url = "https://" + lower(std::string(trimmed)) + "/api/v1/version";
    http::Response response = send_or_throw(std::move(request), "forgejo detect: ");

    std::string server = printable_header(response.header("server"));
    // With exceptions switched off, a body that is not JSON comes back as a discarded value, so an
    // HTML page leaves the version empty instead of ending the probe.
    json body = json::parse(response.body, nullptr, false);
    ForgejoDetection found;
    found.version = body.is_discarded() ? std::string{} : text_of(body, "version");
    // An error page is no evidence of the server's kind, whatever its header says (a proxy in
    // front of another forge can carry it).
    const bool answered = response.status >= 200 && response.status <= 299;
    // Either sign is enough, in any letter case: the Server header or the version text. Both are
    // ignored unless the status was 2xx.
    found.is_forgejo = answered && (lower(server).find("forgejo") != std::string::npos ||
                                    lower(found.version).find("forgejo") != std::string::npos);
    found.kind = found.is_forgejo ? "forgejo" : "gitea";
    return found;
}

// Both server kinds are stored under the gitea provider; only the note records which one was
// detected.
forge::ForgeAccount forgejo_account(const ForgejoStubReq& req, const ForgejoDetection& found) {
    forge::ForgeAccount account;
    account.id = req.account_id;
    account.provider = ForgeKind::gitea;
    // Stored trimmed and in lower case, the letter case the active-account lookup further down
    // also uses for hosts.
    account.host = lower(trim(req.host));
    account.username = req.username;
    // A label of nothing but white space falls back to the default; any other label is kept as
    // typed, outer blanks included.
    account.label = trim(req.label).empty() ? std::string("Forgejo") : req.label;
    account.note = (found.is_forgejo ? "Forgejo " : "Gitea ") + found.version;
    account.oauth = false;
    return account;
}

// The version probe carries no credentials, so a result here does not show that the server accepts
// the token.
ForgejoDetectResult forgejo_detect_and_add(const ForgejoStubReq& req) {
    ForgejoDetection found = detect_forgejo_server(req.host);
    ForgejoDetectResult result;
    result.config = forge::multiforge_account_upsert_body(forgejo_account(req, found), req.token);
    result.detected_kind = found.kind;
    result.is_forgejo = found.is_forgejo;
    result.version = found.version;
    return result;
}

ForgeRepoMetadata fetch_repo_metadata(const ForgeRepoTarget& target) {
    // Everything below treats "not GitHub" as GitLab, so this test must stay ahead of it and grow
    // together with any new provider branch.
    if (target.provider != ForgeKind::github && target.provider != ForgeKind::gitlab)
        throw AppError::invalid("provider not supported for metadata");
    const bool github = target.provider == ForgeKind::github;
    http::Request request;
    if (github) {
        // The two bases differ: GitHub's is already the API root, while GitLab's is the bare
        // server and gets its API path added here.
        request.url = target.base + "/repos/" + forge_path_segments(target.path);
        request.headers = {{"Authorization", "Bearer " + target.token},
                           {"Accept", "application/vnd.github+json"},
                           {"X-GitHub-Api-Version", "2022-11-28"}};
    } else {
        request.url = target.base + "/api/v4/projects/" + forge_path_single_segment(target.path);
        request.headers = {{"PRIVATE-TOKEN", target.token}};
    }
    // The empty prefix leaves the client's message unchanged, but the error still becomes Other.
    http::Response response = send_or_throw(std::move(request), "");
    if (response.status < 200 || response.status > 299)
        throw AppError::other(std::string(github ? "github get repo returned " : "gitlab get project returned ") +
                              http::status_text(response.status));

    json body = json::parse(response.body, nullptr, false);
    ForgeRepoMetadata meta;
    // A 2xx answer that is not a JSON object gives metadata with default values, not an error.
    if (body.is_discarded() || !body.is_object()) return meta;
    meta.description = text_of(body, "description");
    // For GitLab the project's own web address fills the homepage field.
    meta.homepage = text_of(body, github ? "homepage" : "web_url");
    if (auto it = body.find("topics"); it != body.end() && it->is_array())
        for (const json& topic : *it)
            if (topic.is_string()) meta.topics.push_back(topic.get<std::string>());
    meta.default_branch = text_of(body, "default_branch");
    // GitHub sends a flag, GitLab a word. Only "private" counts, so a GitLab project with
    // "internal" visibility is reported as not private.
    meta.is_private = github ? true_of(body, "private") : text_of(body, "visibility") == "private";
    meta.archived = true_of(body, "archived");
    return meta;
}

// Rewrites the text only and contacts nothing. An address already in the wanted scheme, one in a
// form not handled here and an unknown target scheme all give nothing.
std::optional<std::string> convert_remote_url(std::string_view url, std::string_view to_scheme) {
    if (to_scheme == "https") {
        std::string_view rest;
        char separator = 0;
        if (starts_with(url, "ssh://git@")) {
            // The offsets 10 and 4 are the lengths of the prefixes just tested and must change
            // with them. For "git@host:team/app.git" the rest is "host:team/app.git", which the
            // first colon splits into "host" and "team/app.git".
            rest = url.substr(10);
            separator = '/';
        } else if (starts_with(url, "git@")) {
            rest = url.substr(4);
            separator = ':';
        } else {
            return std::nullopt;
        }
        auto at = rest.find(separator);
        if (at == std::string_view::npos) return std::nullopt;
        return "https://" + std::string(rest.substr(0, at)) + "/" + std::string(rest.substr(at + 1));
    }
    if (to_scheme == "ssh") {
        if (!starts_with(url, "http://") && !starts_with(url, "https://")) return std::nullopt;
        auto parsed = url::parse(url);
        if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
        // This view points into parsed, which must outlive it; the return below copies the text.
        std::string_view path = parsed->path;
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        return "git@" + *parsed->host + ":" + std::string(path);
    }
    return std::nullopt;
}

// Each probe gets the full limit and they run one after the other, so a call can wait for about
// twice probe_limit.
SchemeRecommendation detect_local_git_auth(std::string_view remote_url, std::chrono::milliseconds probe_limit) {
    SchemeRecommendation rec;
    if (starts_with(remote_url, "git@") || starts_with(remote_url, "ssh://"))
        rec.current = "ssh";
    else if (starts_with(remote_url, "http://") || starts_with(remote_url, "https://"))
        rec.current = "https";
    else
        rec.current = "unknown";

    // ssh-add -l exits non-zero when the agent holds no key or cannot be reached, so the exit
    // alone answers the question and the listing is ignored.
    const bool agent_key = probe("ssh-add", {"-l"}, probe_limit).has_value();
    auto helper_out = probe("git", {"config", "--global", "--get", "credential.helper"}, probe_limit);
    // A helper that is configured but blank counts as none, which is why the output is tested as
    // well as the exit.
    const bool helper = helper_out && !utf8::trim_white_space(utf8::lossy(*helper_out)).empty();

    if (agent_key && !helper) {
        rec.recommended = "ssh";
        rec.reason = "ssh-agent has a key loaded and no git credential helper is configured. SSH avoids password prompts.";
    } else if (agent_key && helper) {
        // Keeping the current scheme, even "unknown", also means that no replacement address is
        // offered below.
        rec.recommended = rec.current;
        rec.reason = "Both SSH and HTTPS auth are ready. Stick with the current scheme unless you have a specific reason to change.";
    } else if (helper) {
        rec.recommended = "https";
        rec.reason = "Git credential helper is configured but no ssh-agent identity is loaded. HTTPS will be smoother.";
    } else {
        rec.recommended = rec.current;
        rec.reason = "Neither ssh-agent nor a credential helper are configured. Set one up before pushing.";
    }
    if (rec.recommended != rec.current && !remote_url.empty())
        rec.suggested_url = convert_remote_url(remote_url, rec.recommended);
    return rec;
}

// Whole days left, negative once a full day has passed: 36 hours ahead gives 1, 36 hours behind
// gives -1. An expiry text that cannot be parsed looks the same as no expiry.
std::optional<std::int64_t> days_until_expiry(const std::optional<std::string>& expires_at, time_text::UtcTime now) {
    if (!expires_at) return std::nullopt;
    auto at = time_text::parse_rfc3339(*expires_at);
    if (!at) return std::nullopt;
    // duration_cast truncates toward zero, so 12 hours behind is still day 0.
    return std::chrono::duration_cast<std::chrono::days>(*at - now).count();
}

std::vector<ForgeAccountHealth> accounts_with_health(
    const forge::MultiForgeConfig& config, time_text::UtcTime now,
    const std::function<bool(const forge::ForgeAccount&)>& token_present) {
    std::vector<ForgeAccountHealth> entries;
    for (const auto& account : config.accounts) {
        ForgeAccountHealth entry;
        entry.account = account;
        try {
            entry.token_present = token_present(account);
        } catch (...) {
            entry.token_present = false;  // an unreadable store means "not there", not a failed list
        }
        // The key is the provider's name, a colon and the lower-case host; it must match the form
        // in which active_per_host is filled, or no account shows as active.
        auto active = config.active_per_host.find(forge::provider_name(account.provider) + ":" + lower(account.host));
        entry.is_active_for_host = active != config.active_per_host.end() && active->second == account.id;
        entry.days_until_expiry = days_until_expiry(account.expires_at, now);
        entry.repo_override_count = static_cast<std::uint64_t>(
            std::count_if(config.repo_identities.begin(), config.repo_identities.end(),
                          [&](const forge::RepoIdentity& r) { return r.account_id == account.id; }));
        entries.push_back(std::move(entry));
    }
    // Stable, so accounts equal in provider, host and label keep their order from the
    // configuration.
    std::stable_sort(entries.begin(), entries.end(), [](const ForgeAccountHealth& a, const ForgeAccountHealth& b) {
        auto key = [](const ForgeAccountHealth& h) {
            // Compared in this order and byte by byte, so on one host the label "Work" comes
            // before "home".
            return std::tuple(forge::provider_name(h.account.provider), h.account.host, h.account.label);
        };
        return key(a) < key(b);
    });
    return entries;
}

// Loads the configuration once and reads the clock once, so all entries are measured against the
// same moment. A token lookup that throws only marks its account as having none, but a failure to
// load the configuration reaches the caller.
std::vector<ForgeAccountHealth> account_list_with_health() {
    forge::MultiForgeConfig config = forge::multiforge_config_load();
    return accounts_with_health(config, std::chrono::system_clock::now(), [](const forge::ForgeAccount& a) {
        return forge::forge_account_token_get(a.provider, a.host, a.id).has_value();
    });
}

}  // namespace qm::forge
