#pragma once
// Managed Git hooks: a small shell script the toolbox writes into a repository's .git/hooks on
// the user's behalf, marked by the line "# quillmoor managed hook" (or the older "# qvx-z9i-hook"),
// so that only hooks it wrote are ever replaced or removed. A hook the user wrote, one that is a
// symbolic link, or one that is not UTF-8 is the user's and is left alone.
#include <string>

#include "features/toolbox/release/release_records.hpp"

namespace qm::toolbox {

inline constexpr std::string_view kManagedHookMarker = "# quillmoor managed hook";
inline constexpr std::string_view kLegacyHookMarker = "# qvx-z9i-hook";

// The hook file repo/.git/hooks/<hook>: whether something stands there, whether it is managed,
// and its first 20 lines. Throws AppError Invalid for a hook name that is empty, ".", "..", or
// holds "/" or "\" (nothing is read).
ManagedHookStatus managed_hook_status(const std::string& repo, const std::string& hook);

// Writes the hook ("#!/usr/bin/env bash", the marker, "set -e", then `command`), mode 0755, in
// one step and never through a symbolic link, then answers its status. Throws AppError Invalid
// for the hook names above, "{} already exists and is user-authored; remove it first", "core.hooksPath
// is set; Git does not run hooks from .git/hooks", or a link on the way; Io when writing fails.
ManagedHookStatus managed_git_hook_install(const std::string& repo, const std::string& hook, const std::string& command);

// Removes the hook when it is managed (a user's hook stays, without an error), then answers its
// status. Throws AppError Invalid for the hook names above; Io when removing fails.
ManagedHookStatus managed_git_hook_uninstall(const std::string& repo, const std::string& hook);

}  // namespace qm::toolbox
