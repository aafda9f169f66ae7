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

// Only A to Z lowered, every other byte kept: keywords and names compare the same way whatever
// the locale and whatever the other characters are.
inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace qm::utf8
