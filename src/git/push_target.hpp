#pragma once
// What the push commands (and the bridge's smart-push route) read from a repository before and
// after a push: where a branch without upstream goes, the checked-out branch's short name, and
// whether a refused push was refused by a hosting service's protected-branch rule.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/records/fields.hpp"

namespace qm::git {

// The result of smart_push.
struct SmartPushResult {
    bool ok = false;
    std::string stdout;
    std::string stderr;
    std::optional<std::int32_t> exit_code;
    bool protected_branch_detected = false;
    std::optional<std::string> detection_reason;
    std::optional<std::string> current_branch;

    bool operator==(const SmartPushResult&) const = default;
};

constexpr auto record_fields(const SmartPushResult*) {
    using namespace records;
    return record<SmartPushResult>("SmartPushResult",
                                   req("ok", &SmartPushResult::ok),
                                   req("stdout", &SmartPushResult::stdout),
                                   req("stderr", &SmartPushResult::stderr),
                                   opt("exit_code", &SmartPushResult::exit_code),
                                   req("protected_branch_detected", &SmartPushResult::protected_branch_detected),
                                   opt("detection_reason", &SmartPushResult::detection_reason),
                                   opt("current_branch", &SmartPushResult::current_branch));
}

// For a checked-out local branch without upstream: the remote to set as upstream (the one git
// pushes the branch to, branch.<name>.pushRemote or remote.pushDefault, when that names a
// configured remote; else "origin" when there is one, else the only remote) and the branch's
// name. Nothing when the repository cannot be opened at exactly that path, HEAD is unborn or
// detached, the branch has an upstream, push.default is "nothing", or the remote is not clear. Blocking. Throws AppError Git only where HEAD, a reference it names in turn
// or packed-refs is a named pipe, a socket or a device (as open_repo refuses the repository).
std::optional<std::pair<std::string, std::string>> push_target_without_upstream(const std::string& repo_path);

// What `git push --set-upstream` records for a pushed branch: "branch.<branch>.remote" and
// "branch.<branch>.merge" in the repository's own configuration. Throws AppError Git when the
// repository cannot be opened or the configuration cannot be written.
void set_branch_upstream(const std::string& repo_path, const std::string& branch, const std::string& remote,
                         const std::string& merge_ref);

// The short name of HEAD's reference ("HEAD" when detached); nothing when the repository cannot
// be opened, HEAD is unborn or the name is not UTF-8. Blocking; never fails.
std::optional<std::string> head_shorthand(const std::string& repo_path);

// The reason a hosting service's protected-branch rule gives in `stderr` (case ignored), the
// first matching rule winning; nothing when none matches.
std::optional<std::string> detect_protected_branch_rejection(std::string_view stderr_text);

}  // namespace qm::git
