#pragma once
// Line diffs of two texts of our own, for readers that need them by the thousand (the analytics'
// line counts), without the library's set-up per pair.
//
// A line is its bytes with the line feed that ends it (the last one may have none), so "x" at the
// end of a text and "x\n" are different lines, as they are to git. The counts are those of git's
// diff without options: git drops the lines both texts begin and end with, leaves lines that
// appear nowhere in the other text out of the search, and finds a shortest edit of the rest (a
// diff of the least additions and deletions, whose counts are therefore the same whichever
// shortest edit it is). Git gives up the shortest edit only where that would cost too much (a
// long edit, or lines that recur very often beside lines that do not recur at all); where that
// may be the case, count_changed_lines says nothing, so an answer is always git's.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::git {

struct ChangedLines {
    std::int64_t additions = 0;
    std::int64_t deletions = 0;

    bool operator==(const ChangedLines&) const = default;
};

// The lines of `new_text` added and of `old_text` deleted by git's diff of the two texts; nothing
// where git may find a longer edit than the shortest one (then ask git's own diff).
std::optional<ChangedLines> count_changed_lines(std::string_view old_text, std::string_view new_text);

// The number of lines of a text.
std::int64_t count_lines(std::string_view text);

}  // namespace qm::git
