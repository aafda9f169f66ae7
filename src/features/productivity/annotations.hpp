#pragma once
// File annotations: notes attached to one line of one file of a repository, all kept together in
// "annotations.json" in the "productivity" folder of the configuration folder (an older "w9f"
// folder there is taken over once). Nothing is cached: each command reads the file, and a change
// reads, changes and replaces it (a temporary sibling renamed over it) under the file's
// cross-process lock, so two changes at once never lose each other's note. A file that does not
// read is moved aside once ("annotations.json.invalid") and the command that found it reports
// the damage and where the notes went; the next command starts from an empty list.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::productivity {

// One note on one line of a file (the per-repository notes file has an Annotation of its own).
struct FileAnnotation {
    std::string id;  // random version-4 UUID
    std::string repo_path;
    std::string file;
    std::uint32_t line = 0;
    std::string body;
    std::int64_t created_ts = 0;  // Unix milliseconds

    bool operator==(const FileAnnotation&) const = default;
};

constexpr auto record_fields(const FileAnnotation*) {
    using namespace records;
    using R = FileAnnotation;
    return record<R>("Annotation", req("id", &R::id), req("repo_path", &R::repo_path), req("file", &R::file),
                     req("line", &R::line), req("body", &R::body), req("created_ts", &R::created_ts));
}

struct AnnotationsFile {
    std::vector<FileAnnotation> items;

    bool operator==(const AnnotationsFile&) const = default;
};

constexpr auto record_fields(const AnnotationsFile*) {
    using namespace records;
    return record<AnnotationsFile>("AnnotationsFile", req("items", &AnnotationsFile::items));
}

// The file's path; its folder is made (or the legacy folder renamed) first. Throws AppError.
std::filesystem::path annotations_store_path();

// The notes in the file, an empty list when there is none or it is blank. Throws AppError: Io
// when the file cannot be read (or is not UTF-8), Json when it does not read (it has then been
// moved aside, and the text says where).
AnnotationsFile annotations_store_load();

// Appends a note with a new id, stamped now. Throws load's errors, or Io when the save fails.
FileAnnotation annotation_add(const std::string& repo_path, const std::string& file, std::uint32_t line,
                          const std::string& body);

// The notes of one repository (and one file of it, when given), in file order; byte-exact matches.
std::vector<FileAnnotation> annotation_list(const std::string& repo_path, const std::optional<std::string>& file);

// Removes every note with this id; the file is written even when none had it.
void annotation_remove(const std::string& id);

}  // namespace qm::productivity
