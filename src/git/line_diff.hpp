#pragma once
// The zero-context line diff git's blame runs between two versions of a file, without the
// library's patch machinery: the same changes, line for line, as git's default diff gives
// (Myers with its cost limits and its preparation of the lines, then the groups of changes slid
// by the indent heuristic). Each version is split and its lines numbered once, so a version
// diffed against its child and then against its parent is not read again.
#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::git {

// Gives each distinct line (with its "\n", when it has one) a number; equal lines get the same
// number in every text split by one table. The table keeps its own copy of each line, so the
// texts may go before it.
class LineTable {
public:
    LineTable();
    std::uint32_t number(std::string_view line);
    std::size_t size() const { return count_; }

private:
    void grow();

    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t number = 0;  // from 1; 0 is an empty slot
        std::uint32_t length = 0;
        const char* bytes = nullptr;
    };
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    std::vector<std::vector<char>> blocks_;  // the copies of the lines
    std::size_t block_used_ = 0;
};

// A text split into lines: each line's number in the table and where it ends.
struct SplitText {
    std::string_view text;
    std::vector<std::uint32_t> numbers;  // one per line
    std::vector<std::uint32_t> ends;     // the offset just past each line
};

SplitText split_text(LineTable& table, std::string_view text);

// One change, lines from 0: old [a, a + na) became new [b, b + nb).
struct LineChange {
    std::int64_t a, na, b, nb;
};

// Working space of the diff, kept between calls.
struct LineDiffScratch {
    std::vector<std::uint32_t> count_old, count_new;  // per line number
    std::vector<char> dis_old, dis_new, changed_old, changed_new;
    std::vector<std::int64_t> index_old, index_new, kv;
    std::vector<std::uint32_t> kept_old, kept_new;
};

// The changes that turn `old_text` into `new_text`, in order, both split by the same table.
std::vector<LineChange> line_changes(const SplitText& old_text, const SplitText& new_text, LineDiffScratch& scratch);

}  // namespace qm::git
