#include "features/ai/provider_models_records.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/error/app_error.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/ai/foundation.hpp"

namespace qm::ai {
namespace fs = std::filesystem;
namespace {

using Store = records::SharedStore<ProviderModelsFile>;

Store& shared() {
    static auto* s = new Store();  // used until the process ends
    return *s;
}

ProviderModelsFile read(const fs::path& path) {
    return records::load_store(
        path, [](std::string_view text) { return records::from_toml_text<ProviderModelsFile>(text); },
        [] { return ProviderModelsFile{}; });
}

// The first load falls back to the defaults whatever goes wrong (the engine must still choose a
// provider); a reload after another process saved keeps the value when the file cannot be read.
ProviderModelsFile load_first() {
    try {
        return load_provider_models_file();
    } catch (const AppError&) {
        return {};
    }
}

ProviderModelsFile load_newest() { return shared().is_loaded() ? load_provider_models_file() : load_first(); }

void write(const fs::path& path, const ProviderModelsFile& file) {
    std::string text;
    try {
        text = records::to_toml(file);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    // What stands there must be readable (else the save fails and it is kept for the user); a
    // damaged file is set aside rather than written over.
    (void)read(path);
    records::atomic_replace(path, text);
}

}  // namespace

fs::path provider_models_path() { return ai_data_dir() / "provider_models.toml"; }

ProviderModelsFile load_provider_models_file() { return read(provider_models_path()); }

ProviderModelsFile provider_models() {
    return shared().current_or_first(provider_models_path, load_first, load_newest).copy();
}

ProviderModelsFile change_provider_models(const std::function<void(ProviderModelsFile&)>& apply) {
    Store& s = shared();
    fs::path path;
    try {
        path = provider_models_path();
    } catch (const AppError&) {
        // Without its folder the value still lives on in this process, changed.
        s.loaded(load_first);
        {
            std::unique_lock lock(s.lock);
            apply(s.value);
        }
        throw;
    }
    auto access = s.writing(path, load_newest);
    apply(s.value);
    write(path, s.value);
    return s.value;
}

void save_provider_models_file(const ProviderModelsFile& file) {
    change_provider_models([&](ProviderModelsFile& current) { current = file; });
}

void forget_provider_models() { shared().forget(); }

}  // namespace qm::ai
