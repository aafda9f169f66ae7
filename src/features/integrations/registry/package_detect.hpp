#pragma once
// The packages a repository publishes, found in its working-tree files (package.json,
// pyproject.toml, Cargo.toml, Dockerfile, pom.xml, Formula/*.rb, workflow files) and ready for a
// latest-version lookup. Reads files only; whatever is missing or malformed is skipped.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/integrations/deploy_records.hpp"

namespace qm::integrations {

// In detection order: npm, pypi, cargo, docker, maven, the brew formulas, the ghcr images. A
// path that is not a folder gives none. Only regular files inside the repository are read (no
// FIFO, device or link), each at most 1 MiB.
std::vector<DetectedPackage> package_detect(const std::string& repo_path);

// The text between the first "<tag>" and the first "</tag>" after it, white space trimmed;
// nothing when either is missing or the text is blank.
std::optional<std::string> xml_tag_value(std::string_view document, std::string_view tag);

}  // namespace qm::integrations
