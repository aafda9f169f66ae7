#include "features/ai/provider_models_records.hpp"

#include "core/error/app_error.hpp"
#include "core/records/toml_shared_file.hpp"
#include "features/ai/foundation.hpp"

namespace qm::ai {
namespace fs = std::filesystem;
namespace {

// The first load falls back to the defaults whatever goes wrong (the engine must still choose a
// provider); a reload after another process saved keeps the value when the file cannot be read.
records::TomlSharedFile<ProviderModelsFile>& shared() {
    // used until the process ends
    static auto* s = new records::TomlSharedFile<ProviderModelsFile>(provider_models_path, &AppError::toml_ser);
    return *s;
}

}  // namespace

fs::path provider_models_path() { return ai_data_dir() / "provider_models.toml"; }

ProviderModelsFile load_provider_models_file() {
    return records::TomlSharedFile<ProviderModelsFile>::read(provider_models_path());
}

ProviderModelsFile provider_models() { return shared().current(); }

ProviderModelsFile change_provider_models(const std::function<void(ProviderModelsFile&)>& apply) {
    return shared().change(apply);
}

void save_provider_models_file(const ProviderModelsFile& file) {
    change_provider_models([&](ProviderModelsFile& current) { current = file; });
}

void forget_provider_models() { shared().forget(); }

}  // namespace qm::ai
