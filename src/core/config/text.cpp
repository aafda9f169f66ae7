/*
 * Cuts text into words and tests prefixes regardless of ASCII case; the words are views into the
 * caller's text, which must outlive them.
 */
#include "core/config/text.hpp"

#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::credentials::text {

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0, word_start = std::string_view::npos;
    while (i < s.size()) {
        size_t space = utf8::white_space_at(s, i);
        size_t len = space ? space : 1;
        // word_start is npos between words, so a run of white space closes a word just once: "a
        // bc" yields "a" and "bc".
        if (space && word_start != std::string_view::npos) {
            out.push_back(s.substr(word_start, i - word_start));
            word_start = std::string_view::npos;
        } else if (!space && word_start == std::string_view::npos) {
            word_start = i;
        }
        i += len;
    }
    // A word that reaches the end of the text is still open here.
    if (word_start != std::string_view::npos) out.push_back(s.substr(word_start));
    return out;
}

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
    // The size test settles shorter texts first; an empty prefix matches any text.
    return s.size() >= prefix.size() && utf8::ascii_lower(s.substr(0, prefix.size())) == utf8::ascii_lower(prefix);
}

}  // namespace qm::credentials::text
