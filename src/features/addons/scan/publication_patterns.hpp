#pragma once
// The five patterns of the publication scan, each compiled once on first use (caseless, with
// Unicode white space, word characters and case folding) and shared read-only afterwards.
#include "core/platform/regex.hpp"

namespace qm::addons {

// Whole metadata keys: credential names ("api_key", "Password", ...).
const regex::Regex& secret_key_pattern();
// Whole metadata keys: private build metadata ("buildPath", "Source-Root", ...).
const regex::Regex& private_metadata_key_pattern();
// Anywhere in a line: a private-key block, a vendor token, or a credential assignment.
const regex::Regex& secret_value_pattern();
// Anywhere in a line: an absolute workstation or build path.
const regex::Regex& absolute_path_pattern();
// Anywhere in a line: a home folder with a user name.
const regex::Regex& user_path_pattern();

}  // namespace qm::addons
