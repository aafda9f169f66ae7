#include "features/ai/providers/provider_endpoints.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/toml_shared_file.hpp"
#include "features/ai/foundation.hpp"
#include "features/ai/provider_keys.hpp"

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

void store_provider_endpoint(ProviderKind kind, std::optional<std::string_view> endpoint) {
    if (!provider_keeps_endpoint(kind))
        throw AppError::invalid(fmt::format("{} does not take a stored endpoint", provider_display_label(kind)));
    const std::string id(provider_id(kind));
    const bool remove = !endpoint || utf8::trim_white_space(*endpoint).empty();
    shared().change([&](ProviderEndpointsFile& file) {
        if (remove)
            file.endpoints.erase(id);
        else
            file.endpoints[id] = std::string(*endpoint);
    });
}

}  // namespace qm::ai
