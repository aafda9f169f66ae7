#pragma once
// The bill of materials of a repository: the dependencies its root-folder manifests declare
// (package.json, requirements.txt, pyproject.toml, Cargo.toml, composer.json, go.mod), one entry
// each, in manifest order, as written.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/security/dependency_records.hpp"

namespace qm::security {

using SbomEntry = SbomComponent;

// The ecosystem name of the Cargo registry, as the vulnerability database spells it.
inline constexpr std::string_view kCargoEcosystem = "crates.io";

// (name, version) of one requirement text: split at the first occurrence of the first operator
// of "==", ">=", "<=", "~=", "!=", ">", "<" that occurs at all; the operator stays with the version.
std::pair<std::string, std::string> parse_version_constraint(std::string_view requirement);

// Throws AppError Invalid "path '{}' does not exist" when nothing is at `repo`, and Io when a
// manifest exists but cannot be read as UTF-8 text. A manifest that does not parse adds nothing.
std::vector<SbomEntry> collect_sbom(const std::string& repo);

}  // namespace qm::security
