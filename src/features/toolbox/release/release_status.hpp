#pragma once
// Which dependency-update and release tools a repository is set up for, read from fixed paths
// below its folder (any kind of entry counts as there, links followed); nothing is run.
#include <string>
#include <vector>

#include "features/toolbox/release/release_records.hpp"

namespace qm::toolbox {

// One record per Renovate or Dependabot file found (renovate.json, .github/renovate.json,
// .gitlab/renovate.json, .github/dependabot.yml, .github/dependabot.yaml, in that order); the one
// "none" record when there is none.
std::vector<DependencyBotStatus> renovate_dependabot_status(const std::string& repo);

// The ".md" notes of ".changeset" (README* left out) in listing order, each split into its front
// matter (between the first two "---") and body. Empty without the folder. Throws AppError Io
// when the folder exists but cannot be listed.
std::vector<ChangesetEntry> changesets_status(const std::string& repo);

// Whether release-please-config.json and .release-please-manifest.json exist.
ReleasePleaseStatus release_please_status(const std::string& repo);

}  // namespace qm::toolbox
