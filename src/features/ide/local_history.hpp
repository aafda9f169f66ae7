#pragma once
// The IDE's local history: snapshots of the texts the user edits, kept outside the repository in
// the user's cache folder, one folder per repository and file (named by digests), never pruned.
// A snapshot holds whatever the file held, secrets in a ".env" included, so its folders are
// private to the user (0700) and its files too (0600).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ide/trust_history_records.hpp"

namespace qm::ide {

struct IdeLocalHistoryContent {
    IdeLocalHistorySnapshot snapshot;
    std::string content;
};

constexpr auto record_fields(const IdeLocalHistoryContent*) {
    using namespace records;
    using R = IdeLocalHistoryContent;
    return record<R>("IdeLocalHistoryContent", req("snapshot", &R::snapshot), req("content", &R::content));
}

// "quillmoor/ide-local-history" in the user's cache folder, else in the configuration folder.
// Throws AppError Other "could not resolve OS cache dir".
std::filesystem::path ide_local_history_dir();

// A new snapshot of `content` for the file `rel_path` (normalised) of the canonical `root`, in
// `history_root`. Throws AppError Io (folders or files cannot be written) or Json.
IdeLocalHistorySnapshot write_local_history_snapshot(const std::filesystem::path& history_root,
                                                     const std::filesystem::path& root, std::string_view rel_path,
                                                     std::string_view content);

// Every snapshot of the file, newest first (by `created_at` as text; equal times in listing
// order); none when it never had one. A ".json" file that does not read, or that names another
// repository or file, is passed over. Throws AppError Io when the folder cannot be listed.
std::vector<IdeLocalHistorySnapshot> list_local_history_snapshots(const std::filesystem::path& history_root,
                                                                  const std::filesystem::path& root,
                                                                  std::string_view rel_path);

// The id trimmed, when it is 1 to 120 ASCII letters, digits, "-" and "_"; else AppError Invalid
// "invalid snapshot_id".
std::string validate_snapshot_id(std::string_view id);

// One snapshot and its text, found by its id alone (looked for three levels below
// `history_root`). Throws AppError: validate_snapshot_id's; Invalid "snapshot '{}' not found";
// Walk "walkdir error: {}" when a folder cannot be read on the way; Io or Json when the snapshot's
// files cannot be read.
IdeLocalHistoryContent read_local_history_snapshot(const std::filesystem::path& history_root, std::string_view id);

}  // namespace qm::ide
