#pragma once
// What every refactor preview and apply shares: the apply token that binds a preview to its
// repository and subject, and the small text rules of their titles and messages.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ide {

// The lower-case hexadecimal SHA-256 of "{root}|{tag}|{first}|{second}", the root as the text a
// preview's `repo_path` carries. It does not depend on file contents.
std::string refactor_apply_token(const std::filesystem::path& root, std::string_view tag, std::string_view first,
                                 std::string_view second);

// "s" unless the count is exactly 1: "1 edit", "0 edits", "2 edits".
constexpr std::string_view plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

// The number of characters (not bytes) of a text, as end columns count them.
std::uint32_t char_count(std::string_view text);

// The texts joined by "; ", as refusals list blockers.
std::string join_blockers(const std::vector<std::string>& texts);

}  // namespace qm::ide
