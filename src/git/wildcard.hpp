#pragma once
// Wildcard patterns for branch names (the include and exclude patterns of mirroring policies).
#include <string_view>

namespace qm::git {

// True when the whole `text` matches the whole `pattern`. Both are compared byte for byte: "?"
// matches exactly one byte, "*" any run of bytes (the empty one too); every other byte, "[" and
// "\\" included, matches only itself, case-sensitively. So a character of several UTF-8 bytes
// needs as many "?", and a "*" may end inside it.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace qm::git
