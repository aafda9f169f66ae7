#pragma once
// One local file uploaded as an asset of a release on the forge project of a repository: on
// GitHub straight into the release, on GitLab as a project upload then linked to the release.
// The file is streamed from disk, never held whole in memory, and a transfer ends when no data
// moves for a while rather than after a fixed total, so large assets on slow links get through.
// Every function here blocks: call it from a runtime task or a blocking job.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "features/forge/account_records.hpp"
#include "features/forge/repo_forge.hpp"

namespace qm::forge {

// One uploaded asset as the forge reported it, defaults filled in from the file.
using UploadedAsset = ReleaseAsset;

// What an upload needs to know of its file before sending it.
struct ReleaseAssetFile {
    std::string name;  // the last path component, valid UTF-8
    std::uint64_t size = 0;
};

// Throws AppError Invalid "file does not exist: {path}" (missing, unreadable metadata, not a
// regular file), Invalid "could not derive file name", Io when the file cannot be opened for
// reading.
ReleaseAssetFile read_release_asset_file(const std::string& path);

// The MIME type an asset name implies ("application/zip", "text/plain; charset=utf-8", ...),
// case ignored, "application/octet-stream" when none fits.
std::string release_asset_content_type(std::string_view file_name);

// The multipart boundary made from a time in nanoseconds since the epoch.
std::string multipart_boundary(std::int64_t unix_nanos);

// A file name as it may stand inside the quotes of a multipart header: '"', CR and LF written
// %22, %0D and %0A so the name can neither end the quotes nor start a header of its own.
std::string multipart_file_name(std::string_view name);

// How long a transfer may go on. `stall` ends it after that long without data; `total` (zero:
// none) bounds the whole exchange.
struct UploadLimits {
    std::chrono::seconds stall{60};
    std::chrono::milliseconds total{0};
};

// Uploads `file_path` to the release (GitHub: `release_id`, GitLab: `tag`) of `target`'s project.
// GitHub uploads go to the upload host of the target's API base (GitHub's upload host for its
// public API, "/api/uploads" beside an enterprise server's "/api/v3") through the account
// client's host check, never to the remote's own host and port.
// Checks run in this order: the file, the release id (GitHub) or tag (GitLab), then the
// requests. Throws AppError: read_release_asset_file's, Invalid "GitHub upload needs a numeric
// release_id", Invalid "GitLab upload needs the release tag", Invalid for a project or tag that
// cannot stand in a path, Invalid "GitHub upload cannot use the API address {}", Other "github
// upload failed: {}" (the host check's refusal included) / "github asset upload returned {}: {}",
// Other "gitlab upload: {}" / "gitlab upload returned {}: {}", Other "gitlab link asset: {}" /
// "gitlab attach asset returned {}: {}". A failed link leaves the project upload in place.
UploadedAsset upload_release_asset(const std::string& tag, const std::string& file_path, std::int64_t release_id,
                                   const ResolvedRepoForge& target, const UploadLimits& limits = {});

}  // namespace qm::forge
