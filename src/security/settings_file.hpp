#pragma once
// Reading and writing the security settings files of the configuration folder
// ("security-policies.toml", "enforce.toml"): a missing file means the defaults, a damaged one is
// an error that names the file, and a write replaces the file in one step.
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "error/app_error.hpp"
#include "platform/utf8.hpp"
#include "records/read_error.hpp"
#include "records/store.hpp"

namespace qm::security::detail {

// The "quillmoor" folder of the user's configuration folder, created (with its parents) when it
// cannot be examined. Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path settings_folder();

// The error that stands for a settings file which exists but cannot be used.
AppError damaged_settings_file(std::string_view name, std::string_view reason);

// The text of a ReadError with its place, on one line.
std::string read_error_reason(const records::ReadError& e);

// The file's record: `defaults()` when the file does not exist; `read(text)` otherwise. A file
// that cannot be read, is not UTF-8 or does not read as a T throws damaged_settings_file.
template <class T, class Read, class Defaults>
T read_settings_file(const std::filesystem::path& path, std::string_view name, Read read, Defaults defaults) {
    std::optional<std::string> text;
    try {
        text = records::read_store_file(path);
    } catch (const AppError& e) {
        throw damaged_settings_file(name, e.text());
    }
    if (!text) return defaults();
    if (!utf8::is_valid(*text)) throw damaged_settings_file(name, "it is not UTF-8 text");
    try {
        return read(std::string_view(*text));
    } catch (const records::ReadError& e) {
        throw damaged_settings_file(name, read_error_reason(e));
    }
}

// Creates the file's folder when missing, then replaces the file with `text` in one step (a
// private temporary sibling renamed over it). Throws AppError Io.
void write_settings_file(const std::filesystem::path& path, std::string_view text);

}  // namespace qm::security::detail
