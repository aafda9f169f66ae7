#pragma once
// The endpoints stored for the two providers that have no address of their own: a custom
// compatible endpoint and an Azure OpenAI resource. A call whose caller names no base URL (most
// features name none) goes to the stored one, so these providers work from every feature once
// the user has set their address in the settings, not only from the few callers that pass it.
//
// "provider_endpoints.toml" in the AI data folder maps a provider id to its endpoint text. It is
// read afresh on every call (it is small and changes rarely), written whole under its lock.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

struct ProviderEndpointsFile {
    std::map<std::string, std::string> endpoints;  // provider id -> endpoint, as the user typed it

    bool operator==(const ProviderEndpointsFile&) const = default;
};

constexpr auto record_fields(const ProviderEndpointsFile*) {
    using namespace records;
    return record<ProviderEndpointsFile>("ProviderEndpointsFile", def("endpoints", &ProviderEndpointsFile::endpoints))
        .settings_rules();
}

// True for the providers that keep an endpoint here: custom and azure_openai.
bool provider_keeps_endpoint(ProviderKind kind);

// "provider_endpoints.toml" in the AI data folder. Throws ai_data_dir's AppError.
std::filesystem::path provider_endpoints_path();

// The stored endpoint, unchanged; none when nothing is stored, for a provider that keeps none,
// and when the file cannot be had (a damaged file is set aside and logged on the way): the call
// then fails as one without an endpoint, which tells the user what to set.
std::optional<std::string> stored_provider_endpoint(ProviderKind kind);

// Stores the endpoint as given (not trimmed); none or a blank text removes it. A key goes only to
// the server it was saved for, so an endpoint at another origin forgets the key saved for every
// repository first (provider_key_follows_address); true when it did. A removed endpoint keeps
// the key for the server it was for. Throws AppError Invalid for a provider that keeps no
// endpoint, the keyring's AppError for a move to another server while the keyring cannot be had
// (nothing is stored then; a removal, a first endpoint or one on the same server go ahead
// without it), and the store's AppError when saving fails.
bool store_provider_endpoint(ProviderKind kind, std::optional<std::string_view> endpoint);

// The base address a call of a provider that takes a key goes to: the call's own `base_url`, else
// the endpoint stored for custom and Azure, else the provider's public API address. Nothing for
// custom or Azure with neither (or a blank one: the call then fails before anything is sent), and
// for the providers that take no key.
std::optional<std::string> provider_call_address(ProviderKind kind, const std::optional<std::string>& base_url);

}  // namespace qm::ai
