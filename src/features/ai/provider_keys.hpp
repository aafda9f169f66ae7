#pragma once
// The fourteen AI providers by the names the commands, the selection file and the key accounts
// use, their labels, which of them take a reasoning-effort control, and their API keys in the
// desktop keyring.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "features/ai/usage_records.hpp"

namespace qm::ai {

// One provider's names and whether its key lives in the keyring.
struct ProviderInfo {
    ProviderKind kind;
    std::string_view id;               // "openai", "lmstudio", ...: commands, key accounts, ledgers
    std::string_view serialized_name;  // "open_ai", "lm_studio", ...: settings files and records
    std::string_view display_label;    // "OpenAI Platform API", ...
    bool stores_key;
};

// Every provider, in kind order (index 0 to 13).
const std::array<ProviderInfo, 14>& provider_table();
const ProviderInfo& provider_info(ProviderKind kind);
inline std::string_view provider_id(ProviderKind kind) { return provider_info(kind).id; }
inline std::string_view provider_display_label(ProviderKind kind) { return provider_info(kind).display_label; }
inline bool provider_stores_key(ProviderKind kind) { return provider_info(kind).stores_key; }

// Exact, case-sensitive matches with no trimming; nothing for any other text.
std::optional<ProviderKind> provider_kind_from_id(std::string_view text);
std::optional<ProviderKind> provider_kind_from_serialized_name(std::string_view text);

enum class ReasoningSupport { yes, no, cannot_tell };

// Whether an OpenAI model name is a reasoning model (gpt-5*, codex-*, o<digit>*: yes; the gpt-4,
// chatgpt-4o and gpt-3.5 families: no). Case and white space at the ends do not count, and an
// "openai/" prefix is removed once.
ReasoningSupport openai_model_is_reasoning(std::string_view model);
// The local agents and the hosted service always take the control; OpenAI and Azure as the model
// says; OpenRouter only for "openai/" models; every other provider never.
ReasoningSupport supports_reasoning_effort(ProviderKind kind, std::string_view model);

// The keyring label every provider key is stored under.
inline constexpr std::string_view kProviderKeyLabel = "quillmoor";

// "qvx-ai://provider/<id>", or, with a scope that is not blank, "qvx-ai://provider/<id>/<first 12
// bytes of the scope's SHA-256 as 24 lower-case hex digits>". The scope is hashed unchanged.
std::string provider_key_account(ProviderKind kind, std::optional<std::string_view> scope);

// Throws AppError Invalid "<label> does not use QVX provider-key storage" for a provider that
// keeps no key; nothing else.
void require_key_storage(ProviderKind kind);

// Throws AppError Invalid when the key holds a carriage return or line feed: such a key would
// split the request's headers, so it is neither stored nor sent.
void check_api_key_text(std::string_view key);

// The key text under the provider's account for that scope, whatever server it was saved for
// (this tells what is stored; a request takes request_api_key, providers/provider_key_binding.hpp);
// nothing when none is stored. A keyring that cannot be reached or is locked throws its own
// AppError, never reads as "no key"; a stored key holding a line break throws AppError Invalid.
// Throws for a keyless provider.
std::optional<std::string> provider_api_key_get(ProviderKind kind, std::optional<std::string_view> scope);

// Throws AppError Invalid when a key read from the keyring holds a line break (written there by
// something else: sending it would split the request's headers).
void check_stored_key_text(ProviderKind kind, std::string_view key);

// Removes the key of that scope. Throws AppError.
void provider_api_key_erase(ProviderKind kind, std::optional<std::string_view> scope);

}  // namespace qm::ai
