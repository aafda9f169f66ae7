#pragma once
// Letter case of UTF-8 text, by the Unicode character database.
#include <string>
#include <string_view>

namespace qm::utf8 {

// The full Unicode lower case of the text: every character's lower-case mapping, with the two
// mappings that depend on more than the character itself (capital I with dot above becomes two
// characters; a capital sigma at the end of a word becomes the final small sigma). Bytes that are
// not UTF-8 are kept as they are.
std::string to_lower(std::string_view text);

// The full Unicode upper case of the text (one character may become several: "ß" becomes "SS").
// Text that is not UTF-8 has only A to Z raised.
std::string to_upper(std::string_view text);

// Character classes by the Unicode character database's general categories: upper-case and
// lower-case letters, letters (and letter numbers), and numbers of any kind.
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);

// Only A to Z lowered, every other byte kept: keywords and names compare the same way whatever
// the locale and whatever the other characters are.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace qm::utf8
