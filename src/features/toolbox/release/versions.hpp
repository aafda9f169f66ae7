#pragma once
// Two release helpers that work on text alone: the next version advised from the current one and
// the commit messages since, and a commit header checked against the Conventional Commits form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/toolbox/release/release_records.hpp"

namespace qm::toolbox {

struct SemverCore {
    std::uint32_t major = 0, minor = 0, patch = 0;
    bool operator==(const SemverCore&) const = default;
};

// Trimmed, every leading lower-case "v" removed, the text before the first "-" split at ".":
// the first three pieces read as unsigned 32-bit numbers (an optional leading "+"); later pieces
// ignored. Nothing when fewer than three pieces read.
std::optional<SemverCore> parse_semver_core(std::string_view version);

// The three next versions (an unreadable `current` counts as 0.0.0) and the one recommended:
// major at the first commit holding "breaking change" (any case) or "!:", else minor when one
// begins with "feat" (any case), else patch. A number past 4294967295 is written as it is, one
// more than that.
SemverAdvice semver_advise(const std::string& current, const std::vector<std::string>& commits);

// The first line of `message`, trimmed, against "type(scope)!: subject" with the types feat, fix,
// chore, docs, style, refactor, perf, test, build, ci and revert.
CommitLintResult commit_lint(const std::string& message);

}  // namespace qm::toolbox
