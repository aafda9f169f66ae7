#pragma once
// The line diff git runs between two versions of a file, without the library's patch machinery:
// the same changes, line for line, as git's default diff gives (Myers with its cost limits and
// its preparation of the lines, then the groups of changes slid by the indent heuristic). Each
// version is split and its lines numbered once, so a version diffed against its child and then
// against its parent is not read again.
//
// Git's diff sees the two texts whole, except when it shows no context lines at all (blame's
// diff, `diff -U0`): then it first leaves out the kilobytes both texts end with, and the lines
// that remain can pair up otherwise. So blame asks for the zero-context diff, and line counts
// (`--numstat`, `--stat`, which diff with the default three lines of context) for the whole one.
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
    // Room for about `lines` distinct lines before it grows.
    explicit LineTable(std::size_t lines);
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

// Which of git's two diffs of the same texts (see above).
enum class DiffContext { none, lines };

// The changes that turn `old_text` into `new_text`, in order, both split by the same table.
std::vector<LineChange> line_changes(const SplitText& old_text, const SplitText& new_text, LineDiffScratch& scratch,
                                     DiffContext context = DiffContext::none);

// How many lines the diff with context lines deletes from `old_text` and adds to `new_text`: git's
// `--numstat` counts. Where the changes are placed does not change how many there are, so the
// sliding of line_changes is left out.
struct LineCounts {
    std::int64_t deleted = 0;
    std::int64_t added = 0;
};
LineCounts line_counts(const SplitText& old_text, const SplitText& new_text, LineDiffScratch& scratch);

}  // namespace qm::git
