#pragma once
// Small text helpers shared by the credential sources and the security tools that read the
// output of outside programs.
#include <string>
#include <string_view>
#include <vector>

namespace qm::credentials::text {

// Splits valid UTF-8 text at runs of Unicode white space; no empty words.
std::vector<std::string_view> words(std::string_view s);
bool starts_with_ascii_ci(std::string_view s, std::string_view prefix);

}  // namespace qm::credentials::text
