#include "state/app_config.hpp"

#include "error/app_error.hpp"
#include "records/store.hpp"
#include "records/toml_reader.hpp"
#include "records/toml_writer.hpp"
#include "state/paths.hpp"

namespace qm::state {
namespace fs = std::filesystem;

AppConfig read_app_config_value(const records::TomlSource& value) { return records::from_toml<AppConfig>(value); }

ForgeHost read_forge_host_value(const records::TomlSource& value) { return records::from_toml<ForgeHost>(value); }

ThemesConfig read_themes_config_value(const records::TomlSource& value) {
    return records::from_toml<ThemesConfig>(value);
}

AppConfig parse_app_config(std::string_view toml_text) {
    toml::table doc = records::parse_toml_document(toml_text);
    records::TomlText text(toml_text);
    return read_app_config_value(records::TomlSource(doc, text));
}

std::string to_toml(const AppConfig& config) {
    try {
        return records::to_toml(config);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
}

AppConfig read_config_file() {
    fs::path path = config_file_path();
    // Only a file that is not there gives the defaults: a file that cannot be looked at is an
    // error, so that defaults are never taken (and later saved) in place of the user's settings.
    auto text = records::read_store_file(path);
    if (!text) return AppConfig{};
    try {
        return parse_app_config(*text);
    } catch (const records::ReadError& e) {
        throw AppError::toml_de(e.what());
    }
}

}  // namespace qm::state
