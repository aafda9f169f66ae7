#pragma once
// A repository's every reference packed into one Git bundle, in memory or in a file git writes,
// and the one digest of stored data in sync (archives, transports' puts, the manifest, restores).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/platform/process.hpp"

namespace qm::sync {

// The lower-case hexadecimal SHA-256 of the bytes: always 64 characters.
std::string blob_sha256_hex(std::string_view bytes);

// "exit status: N" for a normal exit, else "signal: N (SIGNAME)" ("(core dumped)" after it when a
// core was written).
std::string child_exit_text(const process::Output& out);

// `git bundle create - --all` run in `repo_path` (standard input the null device, the program's
// environment); the bundle exactly as git wrote it to its standard output. Nothing is written to
// disk. Throws AppError Other "spawn git bundle: {}" when git cannot be started and
// "git bundle create -- failed ({}): {}" (exit status, git's trimmed error output) when it fails.
std::string git_bundle_all_bytes(std::string_view repo_path);

// A bundle git wrote to a file: its size and SHA-256.
struct BundleFile {
    std::uint64_t bytes = 0;
    std::string sha256_hex;
};

// `git bundle create FILE --all` run in `repo_path`: git writes the file itself (through a lock
// file renamed into place, replacing one that is there), and the program reads it back once, in
// pieces, for its size and digest, so that no bundle, however large, is held in memory. A relative
// `file` is taken from the program's working folder, as git would not (it runs in the
// repository). Throws AppError Other as git_bundle_all_bytes does, and Io when the written file
// cannot be read back.
BundleFile git_bundle_all_to_file(std::string_view repo_path, const std::filesystem::path& file);

// The size and SHA-256 of a file, read in pieces. Throws AppError Io when it cannot be read.
BundleFile file_digest(const std::filesystem::path& file);

}  // namespace qm::sync
