#pragma once
// What stands before the toolbox runs a repository's own definitions (its CI jobs, playbooks,
// manifests, Dockerfile): the user's trust in that repository, kept in the user's own trust store
// (a repository cannot trust itself), and arguments that a tool would read as options.
#include <string>
#include <string_view>

namespace qm::toolbox {

// Throws AppError Invalid "this repository is not trusted; trust it before running its own
// definitions" unless the user's trust store trusts the repository (a folder that cannot be
// resolved is not trusted).
void require_trusted_repo(const std::string& repo);

// Throws AppError Invalid "{} must not start with '-'" with the argument's name when `value`
// begins with "-".
void refuse_option_like(std::string_view name, std::string_view value);

}  // namespace qm::toolbox
