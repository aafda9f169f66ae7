#pragma once
// Fetch refspecs read plainly, and a reference name mapped through them as git maps it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::git {

// A fetch refspec as git reads it for mapping a name: "+"? src ":" dst, or "^" src for a negative
// one (which only keeps names from being fetched: git maps no upstream through it). One "*" on
// each side or none on either; a refspec without a destination maps nothing (its `dst` empty).
struct PlainRefspec {
    std::string src, dst;
    bool pattern = false;
    bool negative = false;
};

// The refspec `text` (a "remote.<name>.fetch" value) when it reads as a PlainRefspec; none when
// it reads in any other way, which is left to the library.
std::optional<PlainRefspec> plain_refspec(std::string_view text);

// What the starred `pattern` gives for `name` through `to` (also starred, or empty for a match
// alone); nothing when the pattern does not take the name.
std::optional<std::string> through_pattern(const std::string& pattern, std::string_view name, const std::string& to);

// The name `name` (a full reference name on the remote) has through the first of `mappings` that
// takes it; none when none does. Only an exact mapping or a pattern whose parts around the "*"
// both match takes a name; a negative one or one without a destination is passed over.
std::optional<std::string> map_through_refspecs(const std::vector<PlainRefspec>& mappings, const std::string& name);

}  // namespace qm::git
