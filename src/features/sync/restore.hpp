#pragma once
// Bringing one stored backup object back: read it from its destination by key, write it as one
// file into the folder the user chose and, for a Git bundle, clone a working repository from it.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"
#include "features/sync/destination_request_records.hpp"

namespace qm::sync {

struct RestoreResult {
    std::uint64_t bytes_written = 0;
    std::string target_path;
    std::optional<std::string> cloned_path;
    std::string sha256_hex;

    bool operator==(const RestoreResult&) const = default;
};

constexpr auto record_fields(const RestoreResult*) {
    using namespace records;
    using R = RestoreResult;
    return record<R>("RestoreResult", req("bytes_written", &R::bytes_written), req("target_path", &R::target_path),
                     opt("cloned_path", &R::cloned_path), req("sha256_hex", &R::sha256_hex));
}

// A restore failure whose text goes to the user as it stands ("no destination '{}'", "git clone
// from bundle failed: {}"); every other failure is an AppError.
struct RestoreFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The key as one file name: backslashes become "/", leading "/" go, the other "/" become "_".
// A key that leaves no name, or only "." or "..", is refused (AppError Invalid), so the file never
// lands outside the target folder.
std::string restore_file_name(std::string_view key);

// "{stem}-restored": the stem of the key's last "/"-separated component (without the part from
// its last "."; a leading "." alone is kept), "restored" when the key has no final name.
std::string restore_clone_folder_name(std::string_view key);

// The whole restore. The file is written without following a symbolic link at its place; the
// clone runs only for keys with "/bundle/" and clone_after_restore set, into a folder that an
// earlier restore may have left (removed first). Throws RestoreFailure and AppError.
RestoreResult restore_from_destination(const RestoreRequest& request);

}  // namespace qm::sync
