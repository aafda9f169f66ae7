#include "features/integrations/trackers/tracker_settings.hpp"

#include <array>

#include <fmt/format.h>

#include "core/config/bound_secret.hpp"
#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/forge_names.hpp"

namespace qm::integrations {
namespace {

constexpr std::array<TrackerNames, 3> kTrackers = {{
    {"github-issues", "tracker-github-project", "tracker-github-baseurl", "https://api.github.com", "github"},
    {"gitlab-issues", "tracker-gitlab-project", "tracker-gitlab-baseurl", "https://gitlab.com", "gitlab"},
    {"linear", "tracker-linear-project", "tracker-linear-baseurl", "https://api.linear.app", "linear"},
}};

// Longest issue number taken: 19 digits always fit a signed 64-bit value's width.
constexpr std::size_t kMaxIssueDigits = 19;

template <class T>
std::optional<T> or_none(auto&& read) {
    try {
        return read();
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// The tracker's stored project, or none when there is none or it cannot be read. A locked vault
// is said so rather than read as a project never configured: the user is to unlock it, not to
// set the tracker up again.
std::optional<std::string> stored_project(TrackerKind kind) {
    try {
        return credentials::vault_get(tracker_names(kind).project_item, std::nullopt);
    } catch (const AppError& e) {
        if (credentials::is_vault_locked(e)) throw;
        return std::nullopt;
    }
}

// Any white space or control character, ASCII or not, and any byte that is not UTF-8.
bool has_blank_or_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto cp = utf8::decode_at(text, i);
        if (!cp) return true;
        const char32_t c = cp->value;
        if (c <= 0x20 || (c >= 0x7f && c <= 0x9f) || utf8::is_white_space(c)) return true;
        i += cp->length;
    }
    return false;
}

// The stored base address as the keyring holds it, read past the idle lock: an address is no
// secret, and saving a token or an address must know where the token goes also while the vault
// is locked. Nothing when none is stored (the tracker's public host applies).
std::optional<std::string> stored_base_url(const TrackerNames& names) {
    auto stored = credentials::os_credential_get(credentials::vault_item_key(names.baseurl_item, std::nullopt),
                                                 credentials::VAULT_LABEL);
    if (!stored) return std::nullopt;
    return std::move(stored->password);
}

}  // namespace

std::string tracker_token_origin(TrackerKind kind, const std::optional<std::string>& base_url) {
    return credentials::address_origin(base_url ? *base_url : tracker_names(kind).default_base);
}

const TrackerNames& tracker_names(TrackerKind kind) { return kTrackers[static_cast<std::size_t>(kind)]; }

TrackerKind tracker_kind(std::string_view provider) {
    for (std::size_t i = 0; i < kTrackers.size(); ++i)
        if (kTrackers[i].id == provider) return static_cast<TrackerKind>(i);
    throw AppError::invalid(fmt::format("unknown tracker provider: {}", provider));
}

std::optional<std::string> tracker_project_get(std::string_view provider) {
    return credentials::vault_get(tracker_names(tracker_kind(provider)).project_item, std::nullopt);
}

std::optional<std::string> tracker_baseurl_get(std::string_view provider) {
    return credentials::vault_get(tracker_names(tracker_kind(provider)).baseurl_item, std::nullopt);
}

void tracker_project_set(std::string_view provider, std::string_view value) {
    credentials::vault_set(tracker_names(tracker_kind(provider)).project_item, std::nullopt, value);
}

void tracker_baseurl_set(std::string_view provider, std::string_view value) {
    credentials::vault_set(tracker_names(tracker_kind(provider)).baseurl_item, std::nullopt, value);
}

IssueTrackerStatus issue_tracker_status(std::string_view provider) {
    const TrackerNames& names = tracker_names(tracker_kind(provider));
    return {
        .project = or_none<std::string>([&] { return tracker_project_get(provider); }),
        .base_url = or_none<std::string>([&] { return tracker_baseurl_get(provider); }),
        .configured = or_none<bool>([&] { return credentials::vault_exists(names.id, std::nullopt); }).value_or(false),
    };
}

IssueTrackerStatus issue_tracker_set_config(std::string_view provider, const std::optional<std::string>& project,
                                            const std::optional<std::string>& base_url) {
    tracker_kind(provider);
    auto given = [](const std::optional<std::string>& v) -> std::optional<std::string_view> {
        if (!v) return std::nullopt;
        std::string_view trimmed = utf8::trim_white_space(*v);
        return trimmed.empty() ? std::nullopt : std::optional(trimmed);
    };
    const auto new_project = given(project);
    const auto new_base = given(base_url);
    if (new_base) check_tracker_base_url(*new_base);
    if (new_project) tracker_project_set(provider, *new_project);
    if (new_base) {
        // The token goes with the address it was saved for: one for another origin is forgotten
        // before the new address is stored, and the tracker asks for a token again.
        const TrackerKind kind = tracker_kind(provider);
        const TrackerNames& names = tracker_names(kind);
        credentials::vault_rebind_for(names.id, std::nullopt, tracker_token_origin(kind, stored_base_url(names)),
                                      tracker_token_origin(kind, std::string(*new_base)));
        tracker_baseurl_set(provider, *new_base);
    }
    return issue_tracker_status(provider);
}

void issue_tracker_set_token(std::string_view provider, std::string_view token) {
    const TrackerKind kind = tracker_kind(provider);
    const TrackerNames& names = tracker_names(kind);
    const std::string_view trimmed = utf8::trim_white_space(token);
    if (trimmed.empty()) throw AppError::invalid("token is empty");
    credentials::vault_set_bound(names.id, std::nullopt, trimmed, tracker_token_origin(kind, stored_base_url(names)));
}

void check_tracker_base_url(std::string_view url) {
    auto refuse = [] {
        return AppError::invalid("tracker base url must be an https address without login, query or fragment");
    };
    if (has_blank_or_control(url)) throw refuse();
    auto parsed = url::request_target(url, url::Reach::https);
    if (!parsed || parsed->query || parsed->fragment) throw refuse();
}

GithubProject github_tracker_project(const std::optional<std::string>& project) {
    auto text = project ? project : stored_project(TrackerKind::github);
    if (!text) throw AppError::invalid("github project (owner/repo) is not configured");
    const auto slash = text->find('/');
    if (slash == std::string::npos || text->find('/', slash + 1) != std::string::npos)
        throw AppError::invalid("github project must be owner/repo");
    return {forge::forge_path_single_segment(std::string_view(*text).substr(0, slash)),
            forge::forge_path_single_segment(std::string_view(*text).substr(slash + 1))};
}

std::string gitlab_tracker_project(const std::optional<std::string>& project) {
    auto text = project ? project : stored_project(TrackerKind::gitlab);
    if (!text) throw AppError::invalid("gitlab project (id or group/repo) is not configured");
    // One path segment, "/" and all encoded; a whole project of "." or ".." would still be a dot
    // segment and take the request, token and all, to another resource of the forge.
    if (*text == "." || *text == "..") throw AppError::invalid(fmt::format("invalid forge name: {}", *text));
    return url::encode_component(*text);
}

std::string tracker_issue_number(std::string_view issue_id) {
    std::string_view number = issue_id;
    while (number.starts_with('#')) number.remove_prefix(1);
    const bool digits = !number.empty() && number.size() <= kMaxIssueDigits &&
                        number.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits) throw AppError::invalid(fmt::format("issue id must be a number: {}", issue_id));
    return std::string(number);
}

}  // namespace qm::integrations
