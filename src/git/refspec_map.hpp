#pragma once
// Fetch refspecs read plainly, and a reference name mapped through them as the library maps it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::git {

// A refspec this reader maps a name through as the library does: "+"? src ":" dst, both full
// reference names, with one "*" on each side or none on either, and nothing else a pattern reads.
struct PlainRefspec {
    std::string src, dst;
    bool pattern = false;
};

// The refspec `text` (a "remote.<name>.fetch" value) when it reads as a PlainRefspec; none when
// it reads in any other way, which is left to the library.
std::optional<PlainRefspec> plain_refspec(std::string_view text);

// The name `name` (a full reference name on the remote) has through the first of `mappings` that
// takes it; none when none does. Only an exact mapping or a pattern whose parts around the "*"
// both match takes a name.
std::optional<std::string> map_through_refspecs(const std::vector<PlainRefspec>& mappings, const std::string& name);

}  // namespace qm::git
