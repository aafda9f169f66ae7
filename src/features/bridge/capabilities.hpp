#pragma once
// The bridge's capability tokens: how they are made and compared, their rotation when the server
// starts, their place in the secret vault, and the optional smoke capability directory
// (QVX_SMOKE_CAP_DIR) into which they are also exported as owner-only files for automated
// clients that cannot read the desktop keyring.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/bridge/state.hpp"

namespace qm::bridge {

// Vault items (unscoped) and, with the same names, the smoke capability files.
inline constexpr std::string_view kReadTokenItem = "mcp-session-read";
inline constexpr std::string_view kWriteTokenItem = "mcp-session-write";
inline constexpr std::string_view kApprovalTokenItem = "mcp-single-use-approval";
inline constexpr const char* kSmokeCapDirVar = "QVX_SMOKE_CAP_DIR";
// How a client presents the tokens: the read token as a bearer token on every request, the write
// token in a header of its own on requests that change something.
inline constexpr std::string_view kReadTokenHeader = "Authorization";
inline constexpr std::string_view kReadTokenScheme = "Bearer ";
inline constexpr std::string_view kWriteTokenHeader = "x-qvx-capability";

// 64 lower-case hex digits: the hyphen-free forms of two random version-4 UUIDs, one after the
// other. Throws AppError Io when the secure random source fails.
std::string new_capability_token();

// Whether `presented` is byte for byte the stored token. Both are first keyed into an HMAC over
// a fixed label and the digests compared in constant time, so the time taken tells nothing about
// where or whether they differ.
bool mcp_capability_matches(std::string_view stored, std::string_view presented);

// Whether this build can export capabilities at all (the CMake option QM_BRIDGE_SMOKE; packaged
// builds leave it out, so no environment variable can make them approve without the user).
bool smoke_mode_compiled();

// QVX_SMOKE_CAP_DIR when the build has smoke mode, the variable is set and not empty, and the
// folder is the user's own with no access for anyone else (mode 0700; a link is refused) or does
// not exist yet. Read on every call; a refused folder is logged once and counts as none.
std::optional<std::filesystem::path> capability_export_dir();

// Creates `dir` (0700, parents too) and writes dir/name (0600) with exactly `value`. Throws
// AppError Other "failed to create QVX_SMOKE_CAP_DIR {}: {}" / "failed to write smoke
// capability {}: {}".
void store_smoke_capability_file(const std::filesystem::path& dir, std::string_view name, std::string_view value);
// The same into the configured directory; nothing without one.
void write_smoke_capability(std::string_view name, std::string_view value);
// Deletes the file `name` of the configured directory; every failure is ignored.
void remove_smoke_capability(std::string_view name);

// Removes an unscoped vault item from the credential store; failures are ignored.
void erase_vault_item(std::string_view name) noexcept;

// Issues new read and write tokens into the vault (and the smoke directory when configured),
// clears the approval and the pending request and counts the generation up (saturating). The
// caller holds `access`'s write lock. Throws AppError; then `access` is unchanged, except where
// only the smoke approval could not be issued (the new tokens stay).
void rotate_mcp_capabilities(McpAccessState& access);

}  // namespace qm::bridge
