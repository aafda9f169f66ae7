#pragma once
// The settings file of a local agent provider in the AI data folder: read afresh on every use,
// the default record while the file does not exist (nothing is written then), a stored model the
// provider does not accept refused as an invalid argument. Saves replace the file in one step,
// private to the user, so two saves at once leave one whole record rather than a mix.
//
// Brings in the TOML reader: include it only from the providers' sources.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/records/read_error.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/ai/foundation.hpp"

namespace qm::ai {

// `defaults` while the file does not exist; `validate` answers none for an accepted model, else
// the refusal text.
template <class Settings, class Validate>
Settings load_agent_settings(std::string_view file_name, Settings defaults, Validate&& validate) {
    const std::filesystem::path path = ai_data_dir() / file_name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return defaults;
    auto text = files::read_file(path);
    if (!text) throw AppError::io_errno(text.error());
    Settings settings;
    try {
        settings = records::from_toml_text<Settings>(*text);
    } catch (const records::ReadError& e) {
        throw AppError::toml_de(e.what());
    }
    if (auto refusal = validate(settings.model)) throw AppError::invalid(*refusal);
    return settings;
}

template <class Settings>
void save_agent_settings(std::string_view file_name, const Settings& settings) {
    const std::filesystem::path folder = ai_data_dir();
    std::string text;
    try {
        text = records::to_toml(settings);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    records::atomic_replace(folder / file_name, text);
}

}  // namespace qm::ai
