/*
 * Trims and splits UTF-8 text on Unicode white space and compares ASCII prefixes without regard to
 * case. trim and words decode one character at a time and test it against the same white-space
 * set; bytes that do not decode count as ordinary text. Both return views into the caller's
 * buffer, which must outlive them.
 */
#include "credentials/text.hpp"

#include <optional>
#include <utility>

namespace qm::credentials::text {
namespace {

// The code point that starts at s[i] and its length; nothing for a malformed sequence.
std::optional<std::pair<char32_t, size_t>> decode_at(std::string_view s, size_t i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return std::pair{char32_t(b0), size_t{1}};
    // A lead byte in 0x80 to 0xBF is a continuation byte and gets length 0, so it is refused
    // below.
    size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return std::nullopt;
    // The mask keeps the lead byte's payload: for bytes C2 A0, 0xC2 & 0x1F is 2, and (2 << 6) |
    // 0x20 gives 0xA0.
    char32_t cp = b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return std::pair{cp, len};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::string_view trim(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        auto d = decode_at(s, begin);
        if (!d || !is_white_space(d->first)) break;
        begin += d->second;
    }
    size_t end = s.size();
    while (end > begin) {
        // Steps back over continuation bytes to find where the last character starts.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        auto d = decode_at(s, start);
        // The character must end exactly at end; otherwise leftover bytes would be cut off with
        // it.
        if (!d || start + d->second != end || !is_white_space(d->first)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0, word_start = std::string_view::npos;
    while (i < s.size()) {
        auto d = decode_at(s, i);
        // A byte that does not decode advances by one, so the loop moves on and the byte stays in
        // its word.
        size_t len = d ? d->second : 1;
        bool space = d && is_white_space(d->first);
        if (space && word_start != std::string_view::npos) {
            out.push_back(s.substr(word_start, i - word_start));
            word_start = std::string_view::npos;
        } else if (!space && word_start == std::string_view::npos) {
            word_start = i;
        }
        i += len;
    }
    if (word_start != std::string_view::npos) out.push_back(s.substr(word_start));
    return out;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ascii_lower(s.substr(0, prefix.size())) == ascii_lower(prefix);
}

}  // namespace qm::credentials::text
