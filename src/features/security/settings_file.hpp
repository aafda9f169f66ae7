#pragma once
// Reading and writing the security settings files of the configuration folder
// ("security-policies.toml", "enforce.toml"): a missing file means the defaults, a damaged one is
// an error that names the file, and a write replaces the file in one step.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_writer.hpp"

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

// Sets a file that exists but cannot be used aside (records::move_aside_invalid: "<name>.invalid",
// or a name of its own when an earlier copy has that one) and says so in the log, so replacing it
// never loses what the user may still want to repair. Throws AppError Io.
void keep_damaged_aside(const std::filesystem::path& path, const AppError& damaged);

// A settings file and its in-memory copy, kept in a records::SharedStore: the first load fills
// the copy and every save replaces it. Loads that fill the copy and saves take turns, so a slow
// first read can never put an older value into the copy after a save stored a newer one. A file
// that cannot be used is not cached: each load reads it again until it is fixed. The copy is read
// again when another process has saved the file since, and saves hold the file's cross-process
// lock, so a change is made to what the file holds now.
template <class T>
class CachedSettingsFile {
public:
    CachedSettingsFile(std::string_view name, std::filesystem::path (*path)(), T (*read_text)(std::string_view),
                       T (*defaults)())
        : name_(name), path_(path), read_text_(read_text), defaults_(defaults) {}

    T load() {
        auto load = [this] { return load_file(); };
        if (auto path = file_path()) return store_.current(*path, load).copy();
        return store_.loaded(load).copy();
    }

    // The whole file is replaced; one that cannot be read is kept aside, not overwritten.
    void save(const T& value) {
        auto write = [this](const T& v) { write_file(v); };
        if (auto path = file_path()) store_.replace(*path, value, write);
        else store_.replace(value, write);
    }

    // Load, change and save as one step: no other save, from this process or another, can come in
    // between.
    T change(const std::function<void(T&)>& apply) {
        auto load = [this] { return load_file(); };
        auto write = [this](const T& v) { write_file(v); };
        if (auto path = file_path()) return store_.change(*path, load, apply, write);
        return store_.change(load, apply, write);
    }

    void forget() { store_.forget(); }

private:
    T read_file(const std::filesystem::path& path) { return read_settings_file<T>(path, name_, read_text_, defaults_); }

    // The file, or nothing without a configuration folder (then there is no file to share).
    std::optional<std::filesystem::path> file_path() {
        try {
            return path_();
        } catch (const AppError&) {
            return std::nullopt;
        }
    }

    T load_file() {
        std::filesystem::path path;
        try {
            path = path_();
        } catch (const AppError&) {
            // No configuration folder: there can be no file either.
            return defaults_();
        }
        return read_file(path);
    }

    void write_file(const T& value) {
        const std::filesystem::path path = path_();
        std::string text;
        try {
            text = records::to_toml(value);
        } catch (const records::WriteError& e) {
            throw AppError::toml_ser(e.what());
        }
        try {
            (void)read_file(path);
        } catch (const AppError& damaged) {
            keep_damaged_aside(path, damaged);
        }
        write_settings_file(path, text);
    }

    std::string name_;
    std::filesystem::path (*path_)();
    T (*read_text_)(std::string_view);
    T (*defaults_)();
    records::SharedStore<T> store_;
};

}  // namespace qm::security::detail
