/*
 * Keeps one table of providers and answers questions about ids, labels and key storage from it.
 * The keyring functions build on that table: a keyless kind is turned away first, then the account
 * name is derived from the id and the optional scope, and only then is the keyring called. Reading
 * also checks the key text before handing it back. The reasoning functions do not use the table
 * and decide from the kind and the model name alone.
 */
#include "features/ai/provider_keys.hpp"

#include <fmt/format.h>

#include "core/config/bound_secret.hpp"
#include "core/config/os_store.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kAccountPrefix = "qvx-ai://provider/";
constexpr std::string_view kOpenAiPrefix = "openai/";

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The first 12 bytes of the scope's SHA-256, two lower-case hex digits each.
std::string scope_hex(std::string_view scope) { return digest::lower_hex(digest::sha256(scope).substr(0, 12)); }

}  // namespace

// Filled by the lambda on the first call, once even when several threads arrive together; later
// calls return the same array.
const std::array<ProviderInfo, 14>& provider_table() {
    using K = ProviderKind;
    // The serialized names are the files' own spellings of the kind, taken from its record.
    static const std::array<ProviderInfo, 14> table = [] {
        // Rows must stand in the numeric order of ProviderKind, because provider_info uses the
        // enum value as the index. A row out of place would give a provider another one's label
        // and key account.
        std::array<ProviderInfo, 14> rows{{
            {K::zorv_ai_core, "zorvai_core", {}, "ZorvAI Core", false},
            {K::open_ai, "openai", {}, "OpenAI Platform API", true},
            {K::codex_local, "codex_local", {}, "Codex Local (ChatGPT subscription)", false},
            {K::claude_local, "claude_local", {}, "Claude Local (Claude subscription)", false},
            {K::grok_local, "grok_local", {}, "Grok Local (Grok subscription)", false},
            {K::anthropic, "anthropic", {}, "Anthropic Claude API", true},
            {K::grok, "grok", {}, "xAI Grok API", true},
            {K::ollama, "ollama", {}, "Local Ollama", false},
            {K::open_router, "openrouter", {}, "OpenRouter", true},
            {K::gemini, "gemini", {}, "Google Gemini", true},
            {K::mistral, "mistral", {}, "Mistral", true},
            {K::lm_studio, "lmstudio", {}, "LM Studio", false},
            {K::custom, "custom", {}, "Custom", true},
            {K::azure_open_ai, "azure_openai", {}, "Azure OpenAI", true},
        }};
        const auto& spellings = records::keyword_def<ProviderKind>;
        // Matched by kind rather than by position, so the spellings may be listed in any order; a
        // kind without one would keep an empty name.
        for (auto& row : rows)
            for (std::size_t i = 0; i < spellings.values.size(); ++i)
                if (spellings.values[i] == row.kind) row.serialized_name = spellings.texts[i];
        return rows;
    }();
    return table;
}

// at() throws std::out_of_range for a value outside the table instead of reading past it.
const ProviderInfo& provider_info(ProviderKind kind) { return provider_table().at(static_cast<std::size_t>(kind)); }

std::optional<ProviderKind> provider_kind_from_id(std::string_view text) {
    for (const auto& p : provider_table())
        if (p.id == text) return p.kind;
    return std::nullopt;
}

std::optional<ProviderKind> provider_kind_from_serialized_name(std::string_view text) {
    for (const auto& p : provider_table())
        if (p.serialized_name == text) return p.kind;
    return std::nullopt;
}

ReasoningSupport openai_model_is_reasoning(std::string_view model) {
    using R = ReasoningSupport;
    // " OpenAI/GPT-4o " becomes "openai/gpt-4o" here and "gpt-4o" after the prefix is removed,
    // which answers no.
    std::string m = utf8::ascii_lower(utf8::trim_white_space(model));
    if (m.empty()) return R::cannot_tell;
    if (starts_with(m, kOpenAiPrefix)) m.erase(0, kOpenAiPrefix.size());
    // Tested again because a bare "openai/" has nothing left once the prefix is gone.
    if (m.empty()) return R::cannot_tell;
    if (starts_with(m, "gpt-5") || starts_with(m, "codex-")) return R::yes;
    // The digit is required so that other names starting with "o" do not count: "o3-mini" is yes,
    // "omni" falls through to cannot_tell. The size test keeps m[1] within the text.
    if (m.size() >= 2 && m[0] == 'o' && m[1] >= '0' && m[1] <= '9') return R::yes;
    // The name must end after "gpt-4" or go on with one of these characters, so "gpt-45" is not
    // taken for this family and gives cannot_tell.
    if (m == "gpt-4" || starts_with(m, "gpt-4-") || starts_with(m, "gpt-4.") || starts_with(m, "gpt-4o")) return R::no;
    if (starts_with(m, "chatgpt-4o") || starts_with(m, "gpt-3.5")) return R::no;
    return R::cannot_tell;
}

ReasoningSupport supports_reasoning_effort(ProviderKind kind, std::string_view model) {
    using K = ProviderKind;
    switch (kind) {
        case K::zorv_ai_core:
        case K::codex_local:
        case K::claude_local:
        case K::grok_local: return ReasoningSupport::yes;
        case K::open_ai:
        case K::azure_open_ai: return openai_model_is_reasoning(model);
        case K::open_router: {
            std::string m = utf8::ascii_lower(utf8::trim_white_space(model));
            // A model without the prefix is a firm no, not cannot_tell. "openai/o3" is passed on
            // as "o3" and gives yes, while "openai/" alone is passed on empty and gives
            // cannot_tell.
            if (m.empty() || !starts_with(m, kOpenAiPrefix)) return ReasoningSupport::no;
            return openai_model_is_reasoning(std::string_view(m).substr(kOpenAiPrefix.size()));
        }
        default: return ReasoningSupport::no;
    }
}

std::string provider_key_account(ProviderKind kind, std::optional<std::string_view> scope) {
    std::string account = std::string(kAccountPrefix) + std::string(provider_id(kind));
    // Trimming serves only the blank test, so a blank scope shares the account of no scope, while
    // "a" and " a" get different accounts. A key is found again only with exactly the scope it was
    // stored under.
    if (scope && !utf8::trim_white_space(*scope).empty()) account += "/" + scope_hex(*scope);
    return account;
}

void require_key_storage(ProviderKind kind) {
    if (!provider_stores_key(kind))
        throw AppError::invalid(fmt::format("{} does not use QVX provider-key storage", provider_display_label(kind)));
}

void check_api_key_text(std::string_view key) {
    if (key.find_first_of("\r\n") != std::string_view::npos)
        throw AppError::invalid("an API key cannot contain a line break");
}

std::optional<std::string> provider_api_key_get(ProviderKind kind, std::optional<std::string_view> scope) {
    // Comes before the keyring is touched, so a keyless provider is an error and not an empty
    // result.
    require_key_storage(kind);
    auto stored = credentials::os_credential_get(provider_key_account(kind, scope), kProviderKeyLabel);
    if (!stored) return std::nullopt;
    std::string key(credentials::stored_secret(stored->password));
    // Checks the very text that is returned, so a caller never receives a key with a line break
    // from here.
    check_stored_key_text(kind, key);
    return key;
}

// The message names the provider but leaves the key text out.
void check_stored_key_text(ProviderKind kind, std::string_view key) {
    if (key.find_first_of("\r\n") != std::string_view::npos)
        throw AppError::invalid(fmt::format("the stored {} API key contains a line break; store it again",
                                            provider_display_label(kind)));
}

// Passes on just the account of this scope, so keys under other scopes need calls of their own.
void provider_api_key_erase(ProviderKind kind, std::optional<std::string_view> scope) {
    require_key_storage(kind);
    credentials::bound_credential_erase(provider_key_account(kind, scope), kProviderKeyLabel);
}

}  // namespace qm::ai
