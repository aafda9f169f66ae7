#pragma once
// Names that go into forge REST paths ("owner/repo", "group/sub/app", a tag): checked, then
// encoded one segment at a time, so a name can never step out of the path it was put in.
#include <string>
#include <string_view>

namespace qm::forge {

// The segments of `name` split at "/", each percent-encoded (ASCII letters, digits and "-._~"
// stay) and joined again with "/". Throws AppError Invalid "invalid forge name: {name}" when
// the name is empty or has an empty, "." or ".." segment, or holds "?", "#", "%", "\" or a
// control character.
std::string forge_path_segments(std::string_view name);

// The whole name as one path segment ("/" written %2F), checked as forge_path_segments checks.
std::string forge_path_single_segment(std::string_view name);

}  // namespace qm::forge
