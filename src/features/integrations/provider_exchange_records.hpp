#pragma once
// What the knowledge, secrets and observability integration commands exchange with the front
// end (and the bridge's integration routes with their clients): the export and link requests,
// their results, the provider list entry of the four provider families, and the flag that tells
// whether a knowledge or observability provider is set up in this process's environment.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/records/fields.hpp"

namespace qm::integrations {

// Every key required (the empty string is accepted); the positional form has exactly four
// elements.
struct KnowledgeExportRequest {
    std::string provider_id;
    std::string repo_path;
    std::string title;
    std::string body_md;

    bool operator==(const KnowledgeExportRequest&) const = default;
};

constexpr auto record_fields(const KnowledgeExportRequest*) {
    using namespace records;
    using R = KnowledgeExportRequest;
    return record<R>("KnowledgeExportRequest",
                     req("provider_id", &R::provider_id),
                     req("repo_path", &R::repo_path),
                     req("title", &R::title),
                     req("body_md", &R::body_md));
}

struct ObservabilityLinkRequest {
    std::string provider_id;
    std::string repo_remote;
    std::string subject;  // in the provider's terms: a commit for a release, a service id, ...

    bool operator==(const ObservabilityLinkRequest&) const = default;
};

constexpr auto record_fields(const ObservabilityLinkRequest*) {
    using namespace records;
    using R = ObservabilityLinkRequest;
    return record<R>("ObservabilityLinkRequest",
                     req("provider_id", &R::provider_id),
                     req("repo_remote", &R::repo_remote),
                     req("subject", &R::subject));
}

enum class IntegrationFamily { deploy, knowledge, observability, secrets };

constexpr auto keyword_spellings(const IntegrationFamily*) {
    using F = IntegrationFamily;
    return records::keyword<F>("IntegrationFamily", {
                                                        {F::deploy, "deploy"},
                                                        {F::knowledge, "knowledge"},
                                                        {F::observability, "observability"},
                                                        {F::secrets, "secrets"},
                                                    });
}

// One provider of a family as the provider lists show it; all six keys always written.
struct IntegrationProviderDescriptor {
    std::string id;
    std::string display;
    IntegrationFamily kind = IntegrationFamily::deploy;
    bool enabled = false;
    std::optional<bool> installed;                  // none: the family has no such check
    std::optional<std::string> configured_locator;  // the secrets family's stored locator only

    bool operator==(const IntegrationProviderDescriptor&) const = default;
};

constexpr auto record_fields(const IntegrationProviderDescriptor*) {
    using namespace records;
    using D = IntegrationProviderDescriptor;
    return record<D>("IntegrationProviderDescriptor",
                     req("id", &D::id),
                     req("display", &D::display),
                     req("kind", &D::kind),
                     req("enabled", &D::enabled),
                     opt("installed", &D::installed),
                     opt("configured_locator", &D::configured_locator));
}

struct KnowledgeExportResult {
    std::string destination;  // for a file-based provider, the written file's path
    std::uint64_t bytes = 0;
    std::string subject;

    bool operator==(const KnowledgeExportResult&) const = default;
};

constexpr auto record_fields(const KnowledgeExportResult*) {
    using namespace records;
    using R = KnowledgeExportResult;
    return record<R>("KnowledgeExportResult",
                     req("destination", &R::destination),
                     req("bytes", &R::bytes),
                     req("subject", &R::subject));
}

struct ObservabilityLinkResult {
    std::string provider;
    std::string subject;
    std::string url;
    bool verified = false;  // the links are built from settings alone, so never confirmed today

    bool operator==(const ObservabilityLinkResult&) const = default;
};

constexpr auto record_fields(const ObservabilityLinkResult*) {
    using namespace records;
    using R = ObservabilityLinkResult;
    return record<R>("ObservabilityLinkResult",
                     req("provider", &R::provider),
                     req("subject", &R::subject),
                     req("url", &R::url),
                     req("verified", &R::verified));
}

// The reply of integration_secrets_pull: whether a secret that is not blank was fetched. The
// secret itself never leaves the command.
struct SecretsPullReply {
    bool resolved = false;

    bool operator==(const SecretsPullReply&) const = default;
};

constexpr auto record_fields(const SecretsPullReply*) {
    using namespace records;
    return record<SecretsPullReply>("SecretsPullReply", req("resolved", &SecretsPullReply::resolved));
}

namespace detail {

inline bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not Unicode text.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

}  // namespace detail

// The `installed` flag of a knowledge or observability provider: whether the environment
// variable that sets it up holds something other than white space. None for a provider without
// such a variable (Apple Notes, Datadog, any other id); the id is matched exactly.
// `lookup` reads a variable (nothing when absent): the process environment unless the caller
// gives its own.
inline std::optional<bool> provider_installed_from_env(
    std::string_view id, const std::function<std::optional<std::string>(const char*)>& lookup = {}) {
    static constexpr std::pair<std::string_view, const char*> variables[] = {
        {"obsidian", "QVX_OBSIDIAN_VAULT"},       {"logseq", "QVX_LOGSEQ_GRAPH"},
        {"standard_notes", "QVX_STANDARD_NOTES_OUTBOX"}, {"sentry", "QVX_SENTRY_ORG"},
        {"newrelic", "QVX_NEWRELIC_ACCOUNT_ID"},  {"pagerduty", "QVX_PAGERDUTY_SUBDOMAIN"},
        {"opsgenie", "QVX_OPSGENIE_SUBDOMAIN"},   {"splunk_elastic", "QVX_LOG_BASE_URL"},
    };
    for (const auto& [provider, variable] : variables) {
        if (provider != id) continue;
        std::optional<std::string> held;
        if (lookup) held = lookup(variable);
        else if (const char* value = std::getenv(variable)) held = value;
        if (!held) return false;
        std::string_view text(*held);
        if (!detail::is_valid_utf8(text)) return false;
        const auto first = text.find_first_not_of(" \t\n\r\f\v");
        return first != std::string_view::npos;
    }
    return std::nullopt;
}

}  // namespace qm::integrations
