#include "git/line_diff.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace qm::git {
namespace {

// Git finds the shortest edit as long as each half of it takes fewer than 256 steps of its search
// (beyond that it settles for a good one): an edit of at most this many lines is always found.
constexpr std::size_t kLongestExactEdit = 500;
// Git's bound on how often a line may recur before it may be left out of the search.
constexpr std::size_t kRecurrenceCap = 1024;

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const void* nl = std::memchr(text.data(), '\n', text.size());
        const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1 : text.size();
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

std::size_t integer_sqrt(std::size_t n) {
    auto r = static_cast<std::size_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return r;
}

// The length of the shortest edit (deletions plus additions) from `a` to `b`, when it is at most
// `most`: Myers' search along the diagonals, one more step of edit at a time.
std::optional<std::size_t> shortest_edit(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                                         std::size_t most) {
    const auto n = static_cast<std::int64_t>(a.size()), m = static_cast<std::int64_t>(b.size());
    const auto dmax = static_cast<std::int64_t>(std::min<std::size_t>(most, a.size() + b.size()));
    constexpr std::int64_t kNone = -(std::int64_t{1} << 40);
    std::vector<std::int64_t> v(static_cast<std::size_t>(2 * dmax + 3), kNone);
    const std::int64_t mid = dmax + 1;
    auto slide = [&](std::int64_t x, std::int64_t k) {
        std::int64_t y = x - k;
        while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) ++x, ++y;
        return x;
    };
    v[mid] = slide(0, 0);
    if (v[mid] >= n && v[mid] >= m) return 0;
    for (std::int64_t d = 1; d <= dmax; ++d) {
        for (std::int64_t k = -d; k <= d; k += 2) {
            if (k < -m || k > n) continue;
            // From the diagonal above (one more line of b) or the one below (one more line of a).
            std::int64_t down = k + 1 <= d - 1 ? v[mid + k + 1] : kNone;
            std::int64_t right = k - 1 >= -(d - 1) && v[mid + k - 1] != kNone ? v[mid + k - 1] + 1 : kNone;
            if (down != kNone && down - k > m) down = kNone;
            if (right > n) right = kNone;
            const std::int64_t x = std::max(down, right);
            if (x == kNone) {
                v[mid + k] = kNone;
                continue;
            }
            const std::int64_t end = slide(x, k);
            v[mid + k] = end;
            if (end >= n && end - k >= m) return static_cast<std::size_t>(d);
        }
    }
    return std::nullopt;
}

}  // namespace

std::int64_t count_lines(std::string_view text) {
    if (text.empty()) return 0;
    const auto breaks = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
    return breaks + (text.back() != '\n' ? 1 : 0);
}

std::optional<ChangedLines> count_changed_lines(std::string_view old_text, std::string_view new_text) {
    const std::vector<std::string_view> a = split_lines(old_text), b = split_lines(new_text);
    // The lines both begin and end with.
    std::size_t head = 0;
    const std::size_t shorter = std::min(a.size(), b.size());
    while (head < shorter && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const std::size_t a_from = head, a_to = a.size() - tail, b_from = head, b_to = b.size() - tail;
    if (a_from == a_to || b_from == b_to) {
        return ChangedLines{static_cast<std::int64_t>(b_to - b_from), static_cast<std::int64_t>(a_to - a_from)};
    }

    // Each distinct line of the rest, with how often it stands in each whole text.
    struct Counts {
        std::size_t in_a = 0, in_b = 0;              // in the rest
        std::size_t whole_a = 0, whole_b = 0;        // in the whole texts
    };
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<Counts> counts;
    auto id_of = [&](std::string_view line) {
        const auto [it, added] = ids.emplace(line, static_cast<std::uint32_t>(counts.size()));
        if (added) counts.emplace_back();
        return it->second;
    };
    std::vector<std::uint32_t> rest_a, rest_b;
    rest_a.reserve(a_to - a_from);
    rest_b.reserve(b_to - b_from);
    for (std::size_t i = a_from; i < a_to; ++i) {
        rest_a.push_back(id_of(a[i]));
        ++counts[rest_a.back()].in_a;
    }
    for (std::size_t i = b_from; i < b_to; ++i) {
        rest_b.push_back(id_of(b[i]));
        ++counts[rest_b.back()].in_b;
    }
    for (Counts& c : counts) c.whole_a = c.in_a, c.whole_b = c.in_b;
    auto count_shared = [&](std::string_view line) {
        if (const auto it = ids.find(line); it != ids.end()) ++counts[it->second].whole_a, ++counts[it->second].whole_b;
    };
    for (std::size_t i = 0; i < head; ++i) count_shared(a[i]);
    for (std::size_t i = a_to; i < a.size(); ++i) count_shared(a[i]);

    // Git may leave a line that recurs this often in the other text out of its search, but only
    // where lines found nowhere in the other text stand on both sides of it (with no line between
    // that recurs less): then say nothing. (Git's bound is a power of two at least the square root
    // of the lines of the text; the square root of the shorter text is below it whichever text it
    // takes, and git looks no further than a window around the line, so this says nothing at
    // least wherever git may leave a line out.)
    const std::size_t recurring = std::min(integer_sqrt(std::min(a.size(), b.size())), kRecurrenceCap);
    enum Kind : char { nowhere, once, often };
    auto may_be_left_out = [&](const std::vector<std::uint32_t>& rest, bool in_a) {
        std::vector<Kind> kinds(rest.size());
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const std::size_t other = in_a ? counts[rest[i]].whole_b : counts[rest[i]].whole_a;
            kinds[i] = other == 0 ? nowhere : other >= recurring ? often : once;
        }
        // Per line: whether a line found nowhere stands before it in its run of lines that are
        // not `once`; then the same from the end.
        std::vector<char> before(rest.size(), 0);
        bool seen = false;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            before[i] = seen;
            if (kinds[i] == once) seen = false;
            else if (kinds[i] == nowhere) seen = true;
        }
        seen = false;
        for (std::size_t i = rest.size(); i-- > 0;) {
            if (kinds[i] == often && seen && before[i]) return true;
            if (kinds[i] == once) seen = false;
            else if (kinds[i] == nowhere) seen = true;
        }
        return false;
    };
    if (may_be_left_out(rest_a, true) || may_be_left_out(rest_b, false)) return std::nullopt;
    // Lines that stand nowhere in the other rest can be in no common part: they are changes, and
    // left out of the search. Those that stand in the other whole text git keeps in its search,
    // where each costs it a step.
    std::size_t steps_of_git = 0;
    std::vector<std::uint32_t> search_a, search_b;
    for (const std::uint32_t id : rest_a) {
        if (counts[id].in_b) search_a.push_back(id);
        else if (counts[id].whole_b) ++steps_of_git;
    }
    for (const std::uint32_t id : rest_b) {
        if (counts[id].in_a) search_b.push_back(id);
        else if (counts[id].whole_a) ++steps_of_git;
    }
    if (steps_of_git > kLongestExactEdit) return std::nullopt;
    const std::optional<std::size_t> edit = shortest_edit(search_a, search_b, kLongestExactEdit - steps_of_git);
    if (!edit) return std::nullopt;
    // The common lines of the searched parts: what neither adds nor deletes.
    const std::size_t common = (search_a.size() + search_b.size() - *edit) / 2;
    return ChangedLines{static_cast<std::int64_t>(rest_b.size() - common), static_cast<std::int64_t>(rest_a.size() - common)};
}

}  // namespace qm::git
