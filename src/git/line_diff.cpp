/*
 * Splits texts into numbered lines and finds which lines differ between two of them, working on
 * the numbers instead of the bytes. split_text asks a LineTable for each line's number, so two
 * texts can only be compared when one table numbered both. mark_changes sets aside what needs no
 * search, runs the recursive compare over the rest and leaves a changed mark per line in the
 * scratch space. line_changes then slides the marked groups with compact, one side after the
 * other, and reads them off as runs; line_counts just adds up the marks. The Side pointers lead
 * into the scratch vectors, so a scratch serves one diff at a time.
 */
#include "git/line_diff.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/platform/work_ticks.hpp"

namespace qm::git {
namespace {

// Mixes eight bytes at a time, then the last 0 to 7 bytes padded with zeros to a full word.
std::uint64_t hash_bytes(const char* p, std::size_t n) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    // The length goes into the seed because of that padding: "a" and "a" followed by a zero byte
    // load the same last word and differ only here.
    std::uint64_t h = n * k;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * k;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

}  // namespace

LineTable::LineTable() : slots_(256) {}

// The slot count must be a power of two, since a hash is turned into a position with a mask. For
// 1000 lines it is 2048, and the table first grows when it already holds 1024 lines.
LineTable::LineTable(std::size_t lines) : slots_(std::bit_ceil(std::max<std::size_t>(256, 2 * lines))) {}

// Doubles the slots and places each entry again by its stored hash. The entries are known to be
// distinct, so no line bytes are compared, and the copies in the blocks stay where they are.
void LineTable::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.number == 0) continue;
        std::size_t at = s.hash & mask;
        while (slots_[at].number != 0) at = (at + 1) & mask;
        slots_[at] = s;
    }
}

std::uint32_t LineTable::number(std::string_view line) {
    // Growing comes before the probe, as it moves the entries and would make a position found
    // earlier wrong. It also keeps at least half of the slots empty, which is what ends the
    // probing loops.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::uint64_t hash = hash_bytes(line.data(), line.size());
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].number != 0) {
        const Slot& s = slots_[at];
        // Equal hashes alone don't make lines equal: the bytes decide, because one number for two
        // different lines would hide a change.
        if (s.hash == hash && s.length == line.size() && std::memcmp(s.bytes, line.data(), line.size()) == 0) {
            return s.number;
        }
        at = (at + 1) & mask;
    }
    // A copy the slot can point at for as long as the table lives, in blocks that grow from a
    // small one: many tables hold the lines of a file or two.
    constexpr std::size_t kFirstBlock = 4 * 1024, kBlock = 64 * 1024;
    // A line that doesn't fit starts a new block, and the rest of the old one stays unused. A
    // block is never resized, as slots point into it; when blocks_ itself grows, the inner vectors
    // are moved and keep their buffers.
    if (blocks_.empty() || block_used_ + line.size() > blocks_.back().size()) {
        const std::size_t next = blocks_.empty() ? kFirstBlock : std::min(kBlock, 2 * blocks_.back().size());
        // Blocks go 4, 8, 16, 32, then 64 KiB; a line longer than the next size gets a block of
        // its own length.
        blocks_.emplace_back(std::max(next, line.size()));
        block_used_ = 0;
    }
    char* copy = blocks_.back().data() + block_used_;
    if (!line.empty()) std::memcpy(copy, line.data(), line.size());
    block_used_ += line.size();
    // Numbers are given out in order of first sight, without gaps, so they can index the count
    // arrays in mark_changes directly.
    slots_[at] = Slot{hash, static_cast<std::uint32_t>(++count_), static_cast<std::uint32_t>(line.size()), copy};
    return slots_[at].number;
}

// The "\n" belongs to its line, so "a\nb" gives the ends 2 and 3, and a last "b" without a newline
// gets another number than "b\n". An empty text has no lines. The result keeps a view of the text,
// which must outlive any use of its bytes.
SplitText split_text(LineTable& table, std::string_view text) {
    SplitText split;
    split.text = text;
    const char* const base = text.data();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const void* nl = std::memchr(base + pos, '\n', text.size() - pos);
        const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1 : text.size();
        split.numbers.push_back(table.number(text.substr(pos, end - pos)));
        split.ends.push_back(static_cast<std::uint32_t>(end));
        pos = end;
        // A file of millions of lines is one long step of whoever reads it.
        if ((split.ends.size() & 0xffff) == 0) platform::tick_work();
    }
    return split;
}

namespace {

using Index = std::int64_t;

constexpr Index kLineMax = std::numeric_limits<Index>::max();
constexpr Index kMaxEqualLimit = 1024;  // more copies than this make a line "common"
constexpr Index kScanWindow = 100;      // how far the look at neighbouring lines reaches
constexpr Index kKeepRun = 4;
constexpr Index kMinCostLimit = 256;
constexpr Index kSnakeLength = 20;
constexpr Index kHeuristicMinCost = 256;
constexpr Index kHeuristicFactor = 4;

// Roughly the square root, as a power of two.
Index rough_sqrt(Index n) {
    // Doubles once for every two bits of n: 100 goes 100, 25, 6, 1, 0 and gives 16; 0 gives 1.
    Index i = 1;
    for (; n > 0; n >>= 2) i <<= 1;
    return i;
}

// One side of the diff.
struct Side {
    const SplitText* split = nullptr;
    // The lines that take part, which is fewer than the text has when a common tail was cut.
    Index nrec = 0;
    const std::uint32_t* num = nullptr;
    char* changed = nullptr;  // [-1, nrec] valid, the ends stay 0
    // Maps a position in the search back to the line's index in the text; ha holds the line number
    // at the same position.
    Index* rindex = nullptr;  // the lines left for the search
    std::uint32_t* ha = nullptr;
    // How many entries of rindex and ha are filled.
    Index nreff = 0;
    // The lines between the common start and the common end, both bounds included; dend below
    // dstart means none are left.
    Index dstart = 0, dend = -1;

    std::string_view line(Index i) const {
        const std::uint32_t start = i == 0 ? 0 : split->ends[static_cast<std::size_t>(i - 1)];
        return split->text.substr(start, split->ends[static_cast<std::size_t>(i)] - start);
    }
};

// The line can go when the lines around it mostly have no match at all.
bool discard_multiple(const char* dis, Index i, Index s, Index e) {
    // In dis, 0 is a line without a match, 2 one with many and 1 an ordinary one. The scan goes up
    // and then down from line i, until an ordinary line or the edge of the window stops it.
    if (i - s > kScanWindow) s = i - kScanWindow;
    if (e - i > kScanWindow) e = i + kScanWindow;
    Index r, rdis0 = 0, rpdis0 = 1;
    for (r = 1; i - r >= s; r++) {
        if (!dis[i - r]) rdis0++;
        else if (dis[i - r] == 2) rpdis0++;
        else break;
    }
    // Only lines with many matches before it: kept.
    if (rdis0 == 0) return false;
    Index rdis1 = 0, rpdis1 = 1;
    for (r = 1; i + r <= e; r++) {
        if (!dis[i + r]) rdis1++;
        else if (dis[i + r] == 2) rpdis1++;
        else break;
    }
    if (rdis1 == 0) return false;
    rdis1 += rdis0;
    rpdis1 += rpdis0;
    // Both rpdis counts start at 1, so their sum is at least 2. With 4 matchless lines on each
    // side and no other common one, 2 * 4 < 2 + 8 holds and the line goes; with 3 on each side, 8
    // < 8 fails and it stays.
    return rpdis1 * kKeepRun < rpdis1 + rdis1;
}

// The point where a box is cut in two. min_lo and min_hi become need_min for the box before and
// the box after it.
struct Split {
    Index i1 = 0, i2 = 0;
    bool min_lo = false, min_hi = false;
};

// The state all levels of the recursion share. kvdf[d] and kvdb[d] hold the furthest i1 that the
// forward and the backward path reached on diagonal d = i1 - i2; both pointers are set into the
// middle of their arrays, so d may be negative.
struct Search {
    const std::uint32_t* ha1;
    const std::uint32_t* ha2;
    Index* kvdf;
    Index* kvdb;
    Index mxcost;

    // The middle of the shortest edit path through the box, or (past the cost limits) a good
    // enough point on a long snake or the furthest point reached.
    Split split(Index off1, Index lim1, Index off2, Index lim2, bool need_min) const {
        const Index dmin = off1 - lim2, dmax = lim1 - off2;
        const Index fmid = off1 - off2, bmid = lim1 - lim2;
        // When the two sides of the box differ in length by an odd number, the paths can only meet
        // on a forward step, otherwise on a backward one. So each overlap test below runs in one
        // of the two cases.
        const bool odd = ((fmid - bmid) & 1) != 0;
        Index fmin = fmid, fmax = fmid;
        Index bmin = bmid, bmax = bmid;
        Split spl;

        kvdf[fmid] = off1;
        kvdb[bmid] = lim1;

        for (Index ec = 1;; ec++) {
            bool got_snake = false;
            // A search for the shortest path (need_min) has no cost limit: two large texts far
            // apart keep it going for long.
            if ((ec & 63) == 0) platform::tick_work();

            // The range widens by one diagonal with a sentinel beyond it that can't win the
            // comparison below. At the edge of the box it shrinks by one instead, which keeps the
            // parity right for the steps of two.
            if (fmin > dmin) kvdf[--fmin - 1] = -1;
            else ++fmin;
            if (fmax < dmax) kvdf[++fmax + 1] = -1;
            else --fmax;

            for (Index d = fmax; d >= fmin; d -= 2) {
                // Coming from d - 1 skips an old line, so i1 goes up by one; coming from d + 1
                // skips a new line, so i1 stays and i2 grows. The path that is further along wins,
                // then runs on over equal lines.
                Index i1 = kvdf[d - 1] >= kvdf[d + 1] ? kvdf[d - 1] + 1 : kvdf[d + 1];
                const Index prev1 = i1;
                Index i2 = i1 - d;
                for (; i1 < lim1 && i2 < lim2 && ha1[i1] == ha2[i2]; i1++, i2++) {
                }
                if (i1 - prev1 > kSnakeLength) got_snake = true;
                kvdf[d] = i1;
                // The backward path has already come to this point or past it on the same
                // diagonal, so the two join into a shortest path and both halves can be searched
                // exactly.
                if (odd && bmin <= d && d <= bmax && kvdb[d] <= i1) {
                    return {i1, i2, true, true};
                }
            }

            // The mirror of the forward step: here smaller is further, so the sentinel is the
            // largest value.
            if (bmin > dmin) kvdb[--bmin - 1] = kLineMax;
            else ++bmin;
            if (bmax < dmax) kvdb[++bmax + 1] = kLineMax;
            else --bmax;

            for (Index d = bmax; d >= bmin; d -= 2) {
                Index i1 = kvdb[d - 1] < kvdb[d + 1] ? kvdb[d - 1] : kvdb[d + 1] - 1;
                const Index prev1 = i1;
                Index i2 = i1 - d;
                for (; i1 > off1 && i2 > off2 && ha1[i1 - 1] == ha2[i2 - 1]; i1--, i2--) {
                }
                if (prev1 - i1 > kSnakeLength) got_snake = true;
                kvdb[d] = i1;
                if (!odd && fmin <= d && d <= fmax && i1 <= kvdf[d]) {
                    return {i1, i2, true, true};
                }
            }

            if (need_min) continue;

            // Past the trigger cost, with a long snake seen: a diagonal that has come far from
            // the corner (less its distance from the middle one) and ends in a snake is taken.
            if (got_snake && ec > kHeuristicMinCost) {
                Index best = 0;
                for (Index d = fmax; d >= fmin; d -= 2) {
                    const Index dd = d > fmid ? d - fmid : fmid - d;
                    const Index i1 = kvdf[d];
                    const Index i2 = i1 - d;
                    // The lines passed on both sides, less the drift from the middle diagonal. At
                    // ec 257, the first cost that gets here, it has to be above 1028.
                    const Index v = (i1 - off1) + (i2 - off2) - dd;
                    // The bounds on i1 and i2 keep the look back over 20 lines inside the box.
                    if (v > kHeuristicFactor * ec && v > best && off1 + kSnakeLength <= i1 && i1 < lim1 &&
                        off2 + kSnakeLength <= i2 && i2 < lim2) {
                        for (Index k = 1; ha1[i1 - k] == ha2[i2 - k]; k++) {
                            if (k == kSnakeLength) {
                                best = v;
                                spl.i1 = i1;
                                spl.i2 = i2;
                                break;
                            }
                        }
                    }
                }
                if (best > 0) {
                    // The forward path has crossed the first box within the present cost, so an
                    // exact search there stays bounded; the second box is still unknown and keeps
                    // the limits.
                    spl.min_lo = true;
                    spl.min_hi = false;
                    return spl;
                }

                for (Index d = bmax; d >= bmin; d -= 2) {
                    const Index dd = d > bmid ? d - bmid : bmid - d;
                    const Index i1 = kvdb[d];
                    const Index i2 = i1 - d;
                    const Index v = (lim1 - i1) + (lim2 - i2) - dd;
                    if (v > kHeuristicFactor * ec && v > best && off1 < i1 && i1 <= lim1 - kSnakeLength &&
                        off2 < i2 && i2 <= lim2 - kSnakeLength) {
                        // The snake is looked for ahead of the point this time, as the backward
                        // path came from there; k starts at 0, so k = 19 is the twentieth equal
                        // line.
                        for (Index k = 0; ha1[i1 + k] == ha2[i2 + k]; k++) {
                            if (k == kSnakeLength - 1) {
                                best = v;
                                spl.i1 = i1;
                                spl.i2 = i2;
                                break;
                            }
                        }
                    }
                }
                if (best > 0) {
                    spl.min_lo = false;
                    spl.min_hi = true;
                    return spl;
                }
            }

            // Enough: the path that reached furthest, forward or backward.
            if (ec >= mxcost) {
                Index fbest = -1, fbest1 = -1;
                for (Index d = fmax; d >= fmin; d -= 2) {
                    // A stored point can lie outside the box and is brought back along its
                    // diagonal. With lim2 = 10, d = 3 and i1 = 15, i2 would be 12, so the point
                    // becomes 13, 10.
                    Index i1 = std::min(kvdf[d], lim1);
                    Index i2 = i1 - d;
                    if (lim2 < i2) {
                        i1 = lim2 + d;
                        i2 = lim2;
                    }
                    if (fbest < i1 + i2) {
                        fbest = i1 + i2;
                        fbest1 = i1;
                    }
                }
                Index bbest = kLineMax, bbest1 = kLineMax;
                for (Index d = bmax; d >= bmin; d -= 2) {
                    Index i1 = std::max(off1, kvdb[d]);
                    Index i2 = i1 - d;
                    if (i2 < off2) {
                        i1 = off2 + d;
                        i2 = off2;
                    }
                    if (i1 + i2 < bbest) {
                        bbest = i1 + i2;
                        bbest1 = i1;
                    }
                }
                // Compares the ground each direction covered from its own corner; on a tie the
                // backward point is taken. The sums hold i1 + i2, so i2 comes back by subtraction.
                if ((lim1 + lim2) - bbest < fbest - (off1 + off2)) {
                    return {fbest1, fbest - fbest1, true, false};
                }
                return {bbest1, bbest - bbest1, false, true};
            }
        }
    }
};

void compare(const Search& s, Side& a, Index off1, Index lim1, Side& b, Index off2, Index lim2, bool need_min) {
    platform::tick_work();
    const std::uint32_t* ha1 = a.ha;
    const std::uint32_t* ha2 = b.ha;
    // Shrink the box by the snakes at both its corners.
    for (; off1 < lim1 && off2 < lim2 && ha1[off1] == ha2[off2]; off1++, off2++) {
    }
    for (; off1 < lim1 && off2 < lim2 && ha1[lim1 - 1] == ha2[lim2 - 1]; lim1--, lim2--) {
    }
    // With one side used up, whatever the other has left is changed. The marks go through rindex,
    // because positions here count only the lines kept for the search.
    if (off1 == lim1) {
        for (; off2 < lim2; off2++) b.changed[b.rindex[off2]] = 1;
    } else if (off2 == lim2) {
        for (; off1 < lim1; off1++) a.changed[a.rindex[off1]] = 1;
    } else {
        const Split spl = s.split(off1, lim1, off2, lim2, need_min);
        compare(s, a, off1, spl.i1, b, off2, spl.i2, spl.min_lo);
        compare(s, a, spl.i1, lim1, b, spl.i2, lim2, spl.min_hi);
    }
}

// ---- Sliding groups of changes to where a reader expects them ----

struct Group {
    // A run of changed lines [start, end), which may be empty. Each unchanged line parts two
    // groups: marks 0 1 1 0 give [0,0), [1,3) and [4,4). Both sides have the same number of
    // unchanged lines and so of groups, which lets compact walk them in step.
    Index start = 0, end = 0;
};

void group_init(const Side& x, Group& g) {
    g.start = g.end = 0;
    while (x.changed[g.end]) g.end++;
}

bool group_next(const Side& x, Group& g) {
    if (g.end == x.nrec) return false;
    // g.end is the unchanged line after the group, so the next one starts just past it. The zero
    // marks at -1 and nrec stop the loops here and in the functions around.
    g.start = g.end + 1;
    for (g.end = g.start; x.changed[g.end]; g.end++) {
    }
    return true;
}

bool group_previous(const Side& x, Group& g) {
    if (g.start == 0) return false;
    g.end = g.start - 1;
    for (g.start = g.end; x.changed[g.start - 1]; g.start--) {
    }
    return true;
}

// Moves the group down one line when its first line equals the one after it: in "x y x", marking
// the first two lines or the last two describes the same change. A group it then touches is merged
// in. The group must not be empty.
bool group_slide_down(Side& x, Group& g) {
    if (g.end < x.nrec && x.num[g.start] == x.num[g.end]) {
        x.changed[g.start++] = 0;
        x.changed[g.end++] = 1;
        while (x.changed[g.end]) g.end++;
        return true;
    }
    return false;
}

bool group_slide_up(Side& x, Group& g) {
    if (g.start > 0 && x.num[g.start - 1] == x.num[g.end - 1]) {
        x.changed[--g.start] = 1;
        x.changed[--g.end] = 0;
        while (x.changed[g.start - 1]) g.start--;
        return true;
    }
    return false;
}

constexpr int kMaxIndent = 200;
constexpr int kMaxBlanks = 20;
// How many lines back from its lowest place a group is scored at, which bounds the work on long
// repeated stretches.
constexpr Index kMaxSliding = 100;

// The line's indent in columns (a tab to the next multiple of 8), -1 for a blank line.
int indent_of(std::string_view line) {
    int ret = 0;
    for (char c : line) {
        if (c == ' ') ret += 1;
        else if (c == '\t') ret += 8 - ret % 8;
        else if (c != '\n' && c != '\r') return ret;
        if (ret >= kMaxIndent) return kMaxIndent;
    }
    return -1;
}

// What surrounds a split, the gap just before a line: that line's indent, and above and below it
// the number of blank lines and the indent of the first line with text. An indent of -1 means that
// there is none.
struct SplitMeasure {
    bool end_of_file = false;
    int indent = -1, pre_blank = 0, pre_indent = -1, post_blank = 0, post_indent = -1;
};

struct SplitScore {
    int effective_indent = 0;
    int penalty = 0;
};

SplitMeasure measure_split(const Side& x, Index split) {
    SplitMeasure m;
    if (split >= x.nrec) {
        m.end_of_file = true;
        m.indent = -1;
    } else {
        m.indent = indent_of(x.line(split));
    }
    for (Index i = split - 1; i >= 0; i--) {
        m.pre_indent = indent_of(x.line(i));
        if (m.pre_indent != -1) break;
        // After 20 blank lines the look ends and the indent counts as 0, so a long blank stretch
        // isn't read again for every candidate.
        if (++m.pre_blank == kMaxBlanks) {
            m.pre_indent = 0;
            break;
        }
    }
    for (Index i = split + 1; i < x.nrec; i++) {
        m.post_indent = indent_of(x.line(i));
        if (m.post_indent != -1) break;
        if (++m.post_blank == kMaxBlanks) {
            m.post_indent = 0;
            break;
        }
    }
    return m;
}

// Adds one split to the score; lower is better. Between lines of equal indent, a split just after
// a single blank line gets -30 and one just before it -30 + 6 = -24, so the group tends to end
// with the blank line.
void add_split_score(const SplitMeasure& m, SplitScore& s) {
    constexpr int kStartOfFile = 1, kEndOfFile = 21, kTotalBlank = -30, kPostBlank = 6;
    constexpr int kIndent = -4, kIndentWithBlank = 10, kOutdent = 24, kOutdentWithBlank = 17;
    constexpr int kDedent = 23, kDedentWithBlank = 17;
    if (m.pre_indent == -1 && m.pre_blank == 0) s.penalty += kStartOfFile;
    if (m.end_of_file) s.penalty += kEndOfFile;
    const int post_blank = m.indent == -1 ? 1 + m.post_blank : 0;
    const int total_blank = m.pre_blank + post_blank;
    s.penalty += kTotalBlank * total_blank;
    s.penalty += kPostBlank * post_blank;
    const int indent = m.indent != -1 ? m.indent : m.post_indent;
    const bool any_blanks = total_blank != 0;
    s.effective_indent += indent;
    if (indent == -1 || m.pre_indent == -1) {
    } else if (indent > m.pre_indent) {
        s.penalty += any_blanks ? kIndentWithBlank : kIndent;
    } else if (indent == m.pre_indent) {
    } else if (m.post_indent != -1 && m.post_indent > indent) {
        // Likely the start of a block.
        s.penalty += any_blanks ? kOutdentWithBlank : kOutdent;
    } else {
        // Likely the end of a block.
        s.penalty += any_blanks ? kDedentWithBlank : kDedent;
    }
}

// Only the direction of the indent difference counts, not its size: a shallower placement wins
// with a penalty up to 59 higher. A negative result means a is better.
int score_cmp(const SplitScore& a, const SplitScore& b) {
    constexpr int kIndentWeight = 60;
    const int cmp = (a.effective_indent > b.effective_indent) - (a.effective_indent < b.effective_indent);
    return kIndentWeight * cmp + (a.penalty - b.penalty);
}

// Merges groups of changes that can slide into each other, then places each group: in line
// with a group of the other side where it can be, else where the indent heuristic scores best.
void compact(Side& x, Side& o) {
    // g walks the groups of x and go those of o. Each slide of g over an unchanged line must be
    // matched by one step of go, or the two no longer stand at the same place.
    Group g, go;
    group_init(x, g);
    group_init(o, go);
    while (true) {
        if (g.end != g.start) {
            Index groupsize, earliest_end, end_matching_other;
            do {
                // Slides all the way up, then all the way down. Either way can merge in a
                // neighbour, and a larger group may slide further, so this repeats until the size
                // holds. The group ends at its lowest place.
                groupsize = g.end - g.start;
                end_matching_other = -1;
                while (group_slide_up(x, g)) group_previous(o, go);
                earliest_end = g.end;
                // A nonempty go means that the other side has a change at this very place; the
                // last such place seen is the lowest.
                if (go.end > go.start) end_matching_other = g.end;
                while (group_slide_down(x, g)) {
                    group_next(o, go);
                    if (go.end > go.start) end_matching_other = g.end;
                }
            } while (groupsize != g.end - g.start);

            if (g.end == earliest_end) {
                // It cannot move.
            } else if (end_matching_other != -1) {
                // Goes back up to the lowest place where both sides change. The slides down passed
                // one, so the loop ends.
                while (go.end == go.start) {
                    group_slide_up(x, g);
                    group_previous(o, go);
                }
            } else {
                // The candidates are end positions, from the highest worth trying to the present
                // one.
                Index shift = earliest_end;
                if (g.end - groupsize - 1 > shift) shift = g.end - groupsize - 1;
                if (g.end - kMaxSliding > shift) shift = g.end - kMaxSliding;
                Index best_shift = -1;
                SplitScore best;
                for (; shift <= g.end; shift++) {
                    SplitScore score;
                    // A placement is judged by both its edges, below and above the group; on a tie
                    // the lower placement wins.
                    add_split_score(measure_split(x, shift), score);
                    add_split_score(measure_split(x, shift - groupsize), score);
                    if (best_shift == -1 || score_cmp(score, best) <= 0) {
                        best = score;
                        best_shift = shift;
                    }
                }
                while (g.end > best_shift) {
                    group_slide_up(x, g);
                    group_previous(o, go);
                }
            }
        }
        if (!group_next(x, g)) break;
        group_next(o, go);
    }
}

// How many bytes of the tail both texts share can be left out: whole 1 KiB blocks both end with,
// less the rest of the line the cut goes through. Only a zero-context diff
// may cut so; git does the same before its diff, which decides how repeated lines align.
std::size_t common_tail_cut(std::string_view a, std::string_view b) {
    constexpr std::size_t block = 1024;
    std::size_t trimmed = 0;
    const std::size_t smaller = std::min(a.size(), b.size());
    while (block + trimmed <= smaller &&
           std::memcmp(a.data() + a.size() - trimmed - block, b.data() + b.size() - trimmed - block, block) == 0) {
        trimmed += block;
    }
    // Gives back the bytes up to and including the first newline of the cut tail, so no line is
    // split. With 2048 bytes matched and that newline as the 30th byte, 2018 are cut; without a
    // newline nothing is.
    std::size_t recovered = 0;
    const char* tail = a.data() + a.size() - trimmed;
    while (recovered < trimmed) {
        if (tail[recovered++] == '\n') break;
    }
    return trimmed - recovered;
}

Index kept_lines(const SplitText& t, std::size_t cut) {
    // Counts the lines that end at or before the cut: ends 4, 9, 15 with 9 bytes kept give 2.
    const std::size_t keep = t.text.size() - cut;
    return std::upper_bound(t.ends.begin(), t.ends.end(), keep) - t.ends.begin();
}

template <typename T>
T* sized(std::vector<T>& v, std::size_t n) {
    // Sets every element back to zero, which the marks rely on, while the vector keeps its memory
    // from earlier calls.
    v.assign(n, T{});
    return v.data();
}

// The lines each side changes, as git's Myers search marks them (before any sliding): the
// changed marks of a and b.
void mark_changes(const SplitText& old_text, const SplitText& new_text, LineDiffScratch& sc, DiffContext context,
                  Side& a, Side& b) {
    const std::size_t cut = context == DiffContext::none ? common_tail_cut(old_text.text, new_text.text) : 0;
    a.split = &old_text;
    b.split = &new_text;
    a.nrec = kept_lines(old_text, cut);
    b.nrec = kept_lines(new_text, cut);
    a.num = old_text.numbers.data();
    b.num = new_text.numbers.data();

    // How often each line is on either side.
    std::uint32_t top = 0;
    for (Index i = 0; i < a.nrec; ++i) top = std::max(top, a.num[i]);
    for (Index i = 0; i < b.nrec; ++i) top = std::max(top, b.num[i]);
    // The counts only ever grow, both together, and are all zero between calls, because the end of
    // the preparation clears the entries it used. A small pair thus doesn't pay for all the lines
    // in the table.
    if (sc.count_old.size() <= top) {
        sc.count_old.resize(top + 1);
        sc.count_new.resize(top + 1);
    }
    for (Index i = 0; i < a.nrec; ++i) sc.count_old[a.num[i]]++;
    for (Index i = 0; i < b.nrec; ++i) sc.count_new[b.num[i]]++;

    // One extra mark at either end, with the pointer moved past the first, makes changed[-1] and
    // changed[nrec] readable zeros.
    a.changed = sized(sc.changed_old, static_cast<std::size_t>(a.nrec) + 2) + 1;
    b.changed = sized(sc.changed_new, static_cast<std::size_t>(b.nrec) + 2) + 1;
    a.rindex = sized(sc.index_old, static_cast<std::size_t>(a.nrec) + 1);
    b.rindex = sized(sc.index_new, static_cast<std::size_t>(b.nrec) + 1);
    a.ha = sized(sc.kept_old, static_cast<std::size_t>(a.nrec) + 1);
    b.ha = sized(sc.kept_new, static_cast<std::size_t>(b.nrec) + 1);

    // The lines both begin and end with take no part.
    {
        Index i = 0;
        const Index lim = std::min(a.nrec, b.nrec);
        while (i < lim && a.num[i] == b.num[i]) ++i;
        a.dstart = b.dstart = i;
        // The common end may only use what the common start left over. For "A A" against "A A A"
        // the start takes two lines and the end none, so just the third new line remains.
        Index j = 0;
        while (j < lim - i && a.num[a.nrec - 1 - j] == b.num[b.nrec - 1 - j]) ++j;
        a.dend = a.nrec - j - 1;
        b.dend = b.nrec - j - 1;
    }

    // A line the other side lacks is changed; one the other side has many times is changed too
    // where it stands among lines the other side lacks. The rest is searched.
    auto classify = [](Side& x, const std::vector<std::uint32_t>& other_count, std::vector<char>& dis_store) {
        // The bound for "many" follows the size of the side: for 10000 lines it is 128, so a line
        // found 128 times or more on the other side gets a 2.
        const Index mlim = std::min(rough_sqrt(x.nrec), kMaxEqualLimit);
        char* dis = sized(dis_store, static_cast<std::size_t>(x.nrec) + 1);
        for (Index i = x.dstart; i <= x.dend; ++i) {
            const Index nm = other_count[x.num[i]];
            dis[i] = nm == 0 ? 0 : nm >= mlim ? 2 : 1;
        }
        return dis;
    };
    const char* dis1 = classify(a, sc.count_new, sc.dis_old);
    const char* dis2 = classify(b, sc.count_old, sc.dis_new);
    auto keep = [](Side& x, const char* dis) {
        Index n = 0;
        for (Index i = x.dstart; i <= x.dend; ++i) {
            if (dis[i] == 1 || (dis[i] == 2 && !discard_multiple(dis, i, x.dstart, x.dend))) {
                x.rindex[n] = i;
                x.ha[n] = x.num[i];
                ++n;
            } else {
                x.changed[i] = 1;
            }
        }
        x.nreff = n;
    };
    keep(a, dis1);
    keep(b, dis2);
    // Clears just the entries counted above; any left over would be added to the counts of the
    // next diff.
    for (Index i = 0; i < a.nrec; ++i) sc.count_old[a.num[i]] = 0;
    for (Index i = 0; i < b.nrec; ++i) sc.count_new[b.num[i]] = 0;

    // Room for each diagonal and a sentinel at both ends, twice. With 5 and 3 lines kept, d runs
    // from -4 to 6, which the offset of 4 turns into 0 to 10, the 11 entries of one half.
    const Index ndiags = a.nreff + b.nreff + 3;
    Index* kv = sized(sc.kv, static_cast<std::size_t>(2 * ndiags + 2));
    Search search{a.ha, b.ha, kv + b.nreff + 1, kv + ndiags + b.nreff + 1, std::max(rough_sqrt(ndiags), kMinCostLimit)};
    compare(search, a, 0, a.nreff, b, 0, b.nreff, false);
}

}  // namespace

std::vector<LineChange> line_changes(const SplitText& old_text, const SplitText& new_text, LineDiffScratch& sc,
                                     DiffContext context) {
    Side a, b;
    mark_changes(old_text, new_text, sc, context, a, b);
    // The second pass sees the groups of the first where they were finally placed, so swapping the
    // two can change the result.
    compact(a, b);
    compact(b, a);

    // The changes, newest last: runs of changed lines on either side.
    std::vector<LineChange> changes;
    // Walks both sides from the end. Unchanged lines pair up one to one, so both indexes step
    // together and reach 0 together; there the zero mark at -1 is what gets read.
    for (Index i1 = a.nrec, i2 = b.nrec; i1 >= 0 || i2 >= 0; i1--, i2--) {
        if (a.changed[i1 - 1] || b.changed[i2 - 1]) {
            const Index l1 = i1, l2 = i2;
            while (a.changed[i1 - 1]) i1--;
            while (b.changed[i2 - 1]) i2--;
            changes.push_back({i1, l1 - i1, i2, l2 - i2});
        }
    }
    std::reverse(changes.begin(), changes.end());
    return changes;
}

LineCounts line_counts(const SplitText& old_text, const SplitText& new_text, LineDiffScratch& sc) {
    Side a, b;
    mark_changes(old_text, new_text, sc, DiffContext::lines, a, b);
    LineCounts counts;
    // Lines in the common start and end were never marked, so they count as unchanged here.
    for (Index i = 0; i < a.nrec; ++i) counts.deleted += a.changed[i] != 0;
    for (Index i = 0; i < b.nrec; ++i) counts.added += b.changed[i] != 0;
    return counts;
}

}  // namespace qm::git
