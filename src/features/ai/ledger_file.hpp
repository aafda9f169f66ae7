#pragma once
// The one way the engine's ledgers change their files: under the file's lock, the newest copy on
// disk is read, changed and written back in one step, so concurrent writers (threads or
// processes) never undo each other's additions. A damaged file is never written over.
#include <filesystem>
#include <string>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"

namespace qm::ai {

// The file's value; T{} when it does not exist. Throws AppError Io when it cannot be read and
// TomlDe ("<name>: <reason>") when it does not read as a T; the file is left where it is.
template <class T>
T read_ledger_file(const std::filesystem::path& path) {
    auto text = records::read_store_file(path);
    if (!text) return T{};
    try {
        return records::from_toml_text<T>(*text);
    } catch (const records::ReadError& e) {
        throw AppError::toml_de(path.filename().string() + ": " + e.what());
    }
}

// Changes the newest copy of the file with `apply` and writes it (0600, its folder created 0700
// when missing); returns what was written. Throws AppError (Io, TomlDe as read_ledger_file,
// TomlSer "toml serialize error: {}"); nothing is written then.
template <class T, class Apply>
T update_ledger_file(const std::filesystem::path& path, Apply&& apply) {
    state::create_folder_if_absent(path.parent_path());
    auto held = records::lock_store_file(path);
    T value = read_ledger_file<T>(path);
    apply(value);
    std::string text;
    try {
        text = records::to_toml(value);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(std::string("toml serialize error: ") + e.what());
    }
    records::atomic_replace(path, text);
    return value;
}

}  // namespace qm::ai
