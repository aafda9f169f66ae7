#pragma once
// The two files of the add-on host root: the registry document (registry.json, written through
// registry.json.next with the previous document kept as registry.json.backup until the new one
// is in place) and the append-only audit log (audit.jsonl, one compact entry a line). Both are
// private to the user (0600), flushed to disk, and a save's renames flushed with their folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "features/addons/audit_records.hpp"
#include "features/addons/registry_document_records.hpp"

namespace qm::addons {

// A registry file that could not be read and was moved aside.
struct SetAsideRegistryFile {
    std::filesystem::path file;
    std::filesystem::path moved_to;
    std::string cause;  // the reader's text
};

struct RegistryLoad {
    RegistryDocument document;
    std::vector<SetAsideRegistryFile> set_aside;
    std::optional<std::filesystem::path> source;  // the file the document came from
};

// The registry from the first of registry.json, registry.json.next and registry.json.backup that
// is a regular file and reads. One that does not read is moved aside (never over an earlier
// copy) and the next is tried, so a good copy left by an interrupted save is not lost; none that
// reads gives an empty registry. An existing file that cannot be read at all throws AppError Io.
RegistryLoad load_addon_registry(const std::filesystem::path& root);

// Replaces the registry document. Throws AppError Io (Json when it cannot be written); the files
// are then as the interruption of a save leaves them, which the next load reads correctly.
void save_addon_registry(const std::filesystem::path& root, const RegistryDocument& document);

// After a load from registry.json: what an interrupted save left beside it (a complete or
// partial registry.json.next the save never committed, the previous document as
// registry.json.backup) is removed. AppError Io.
void remove_interrupted_save(const std::filesystem::path& root);

// Appends one entry and a line feed to audit.jsonl and flushes it to disk. Throws AppError Io.
void append_addon_audit_entry(const std::filesystem::path& root, const AddonAuditEntry& entry);

}  // namespace qm::addons
