#pragma once
// A repository's every reference packed into one Git bundle in memory, and the one digest of
// stored data in sync (archives, transports' puts, the manifest, restores).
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

}  // namespace qm::sync
