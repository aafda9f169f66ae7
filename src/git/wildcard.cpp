#include "git/wildcard.hpp"

#include <cstddef>

namespace qm::git {

bool wildcard_match(std::string_view pattern, std::string_view text) {
    // Greedy walk that remembers only the last star: a later star makes every earlier choice
    // final, so backtracking to the last one gives the same answers as trying every split, in
    // time linear in pattern times text instead of exponential in the number of stars.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos;  // pattern position just after the last star
    std::size_t star_text = 0;                  // text position that star is currently matched up to
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_text = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace qm::git
