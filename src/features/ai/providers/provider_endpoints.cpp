#include "features/ai/providers/provider_endpoints.hpp"

#include <fmt/format.h>

#include "core/config/bound_secret.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/toml_shared_file.hpp"
#include "features/ai/foundation.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/anthropic.hpp"
#include "features/ai/providers/chat_completions.hpp"
#include "features/ai/providers/gemini.hpp"
#include "features/ai/providers/openai.hpp"
#include "features/ai/providers/provider_key_binding.hpp"

namespace qm::ai {
namespace {

records::TomlSharedFile<ProviderEndpointsFile>& shared() {
    // used until the process ends
    static auto* s = new records::TomlSharedFile<ProviderEndpointsFile>(provider_endpoints_path, &AppError::toml_ser);
    return *s;
}

}  // namespace

bool provider_keeps_endpoint(ProviderKind kind) {
    return kind == ProviderKind::custom || kind == ProviderKind::azure_open_ai;
}

std::filesystem::path provider_endpoints_path() { return ai_data_dir() / "provider_endpoints.toml"; }

std::optional<std::string> stored_provider_endpoint(ProviderKind kind) {
    if (!provider_keeps_endpoint(kind)) return std::nullopt;
    ProviderEndpointsFile file;
    try {
        file = records::TomlSharedFile<ProviderEndpointsFile>::read(provider_endpoints_path());
    } catch (const AppError&) {
        return std::nullopt;
    }
    auto it = file.endpoints.find(std::string(provider_id(kind)));
    if (it == file.endpoints.end()) return std::nullopt;
    return it->second;
}

bool store_provider_endpoint(ProviderKind kind, std::optional<std::string_view> endpoint) {
    if (!provider_keeps_endpoint(kind))
        throw AppError::invalid(fmt::format("{} does not take a stored endpoint", provider_display_label(kind)));
    const std::string id(provider_id(kind));
    if (endpoint && utf8::trim_white_space(*endpoint).empty()) endpoint.reset();
    bool forgotten = false;
    shared().change([&](ProviderEndpointsFile& file) {
        // Under the file's lock, so the address compared is the one requests have read until now;
        // the key is settled before the new address can be read.
        auto it = file.endpoints.find(id);
        std::optional<std::string> previous;
        if (it != file.endpoints.end() && !utf8::trim_white_space(it->second).empty()) previous = it->second;
        try {
            forgotten = provider_key_follows_address(kind, previous, endpoint);
        } catch (const AppError&) {
            // Without the keyring a removal, a first address or one on the same server still goes
            // ahead: a key saved for another server is refused when a request finds it. A move to
            // another server waits, since a key an earlier version kept for the old one would
            // follow it.
            using credentials::address_origin;
            if (endpoint && previous && address_origin(*previous) != address_origin(*endpoint)) throw;
        }
        if (endpoint)
            file.endpoints[id] = std::string(*endpoint);
        else
            file.endpoints.erase(id);
    });
    return forgotten;
}

std::optional<std::string> provider_call_address(ProviderKind kind, const std::optional<std::string>& base_url) {
    using K = ProviderKind;
    // The paths the providers add do not change the origin; their own bases come from their
    // endpoint rules.
    switch (kind) {
        case K::open_ai: return openai_endpoint(base_url);
        case K::anthropic: return anthropic_endpoint(base_url);
        case K::gemini: return gemini_endpoint(base_url, "", "");
        case K::grok: return provider_endpoint(base_url, xai_provider().profile().default_base, "");
        case K::mistral: return provider_endpoint(base_url, mistral_provider().profile().default_base, "");
        case K::open_router: return provider_endpoint(base_url, openrouter_provider().profile().default_base, "");
        case K::custom:
        case K::azure_open_ai: {
            std::optional<std::string> base = base_url ? base_url : stored_provider_endpoint(kind);
            if (!base || utf8::trim_white_space(*base).empty()) return std::nullopt;
            return base;
        }
        default: return std::nullopt;
    }
}

}  // namespace qm::ai
