#pragma once
// The file side of the authoring aids: the repository's changed files offered as candidates, one
// file read to a byte limit, a generated test written at a path, and a doc-commented file written
// over the file with a backup beside it. Every path is relative to the repository and stays in
// it: no "..", nothing inside ".git" for a write, no read or write through a link that leads
// elsewhere; a write replaces the file in one step (a sibling renamed over it, its mode kept).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

inline constexpr std::uint64_t kAuthoringReadLimit = 65536;

struct AuthoringChangedFile {
    std::string path;
    std::string status;
    bool staged = false;

    bool operator==(const AuthoringChangedFile&) const = default;
};

constexpr auto record_fields(const AuthoringChangedFile*) {
    using namespace records;
    using R = AuthoringChangedFile;
    return record<R>("AuthoringChangedFile", req("path", &R::path), req("status", &R::status),
                     req("staged", &R::staged));
}

struct AuthoringFileContent {
    std::string repo;
    std::string file_rel;
    std::string content;
    std::uint64_t bytes = 0;
    bool truncated = false;

    bool operator==(const AuthoringFileContent&) const = default;
};

constexpr auto record_fields(const AuthoringFileContent*) {
    using namespace records;
    using R = AuthoringFileContent;
    return record<R>("AuthoringFileContent", req("repo", &R::repo), req("file_rel", &R::file_rel),
                     req("content", &R::content), req("bytes", &R::bytes), req("truncated", &R::truncated));
}

struct AuthoringWriteResult {
    std::string repo;
    std::string file_rel;
    std::string abs_path;
    std::uint64_t bytes_written = 0;
    std::optional<std::string> backup_path;

    bool operator==(const AuthoringWriteResult&) const = default;
};

constexpr auto record_fields(const AuthoringWriteResult*) {
    using namespace records;
    using R = AuthoringWriteResult;
    return record<R>("AuthoringWriteResult", req("repo", &R::repo), req("file_rel", &R::file_rel),
                     req("abs_path", &R::abs_path), req("bytes_written", &R::bytes_written),
                     opt("backup_path", &R::backup_path));
}

struct AuthoringTarget {
    std::filesystem::path target;  // the canonical root joined with the path as written
    std::filesystem::path root;    // canonical
};

// Throws AppError Other "repo not found: {}" / "canonicalize repo: {}", Invalid "relative path
// required" / "parent traversal (..) not allowed in target path".
AuthoringTarget resolve_authoring_target(const std::string& repo, std::string_view rel);

// The backup beside a file: "lib.rs" gives "lib.rs.bak", "Makefile" gives "Makefile..bak".
std::filesystem::path authoring_backup_path(const std::filesystem::path& target);

std::vector<AuthoringChangedFile> list_authoring_changed_files(const ChangedFilesReq& req);
AuthoringFileContent read_authoring_file(const ReadFileReq& req);
AuthoringWriteResult apply_generated_test(const TestApplyReq& req);
AuthoringWriteResult apply_doc_comments(const DocApplyReq& req);

}  // namespace qm::ai
