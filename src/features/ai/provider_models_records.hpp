#pragma once
// The AI engine's "provider_models.toml" in the AI data folder: the model chosen for each
// provider, the provider to prefer and the round-robin position of the provider choice; its
// record and the process-wide value, loaded on first use and saved whole after every change.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::ai {

// The whole file. `selected` maps a provider id to its model id (keys naming no provider are
// kept); `default_provider` is left out of the file when none.
struct ProviderModelsFile {
    std::map<std::string, std::string> selected;
    std::optional<std::string> default_provider;
    std::uint64_t rr_counter = 0;

    bool operator==(const ProviderModelsFile&) const = default;
};

constexpr auto record_fields(const ProviderModelsFile*) {
    using namespace records;
    return record<ProviderModelsFile>("ProviderModelsFile", def("selected", &ProviderModelsFile::selected),
                                      opt("default_provider", &ProviderModelsFile::default_provider)
                                          .omit_when_absent(),
                                      def("rr_counter", &ProviderModelsFile::rr_counter))
        .settings_rules();
}

// "provider_models.toml" in the AI data folder (created when missing). Throws ai_data_dir's
// AppError.
std::filesystem::path provider_models_path();

// The file as it is now: a missing file gives the defaults; a file that does not read as a
// ProviderModelsFile is set aside ("provider_models.toml.invalid", records::move_aside_invalid)
// with a logged warning and gives the defaults. Throws AppError: the folder's, Io when the file
// exists but cannot be read.
ProviderModelsFile load_provider_models_file();

// A copy of the process-wide value: loaded on first use (the defaults when the load fails), and
// again when another process has saved the file since.
ProviderModelsFile provider_models();

// Changes the process-wide value and saves it whole, as one step against other savers (the
// newest file loaded first, its lock held to the save). A failed save keeps the change in memory
// and throws AppError: the folder's, Io (write, or a file there that cannot be read: it is kept
// for the user; a damaged one is set aside before it is replaced), TomlSer when the value cannot
// be written as TOML. Returns the value saved.
ProviderModelsFile change_provider_models(const std::function<void(ProviderModelsFile&)>& apply);

// Makes `file` the process-wide value and saves it (change_provider_models).
void save_provider_models_file(const ProviderModelsFile& file);

// Back to nothing loaded, so the next use reads the file again (tests only).
void forget_provider_models();

}  // namespace qm::ai
