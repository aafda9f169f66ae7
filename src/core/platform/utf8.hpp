#pragma once
// UTF-8 for bytes that come from outside (environment, files, error texts, URLs, records): the
// one place that knows which byte sequences are well formed, what they decode to, and which
// characters are white space.
//
// Well formed means the Unicode definition: no overlong forms, no surrogates, nothing above
// U+10FFFF. The sequence checks are inline because the JSON reader and writer run them for every
// non-ASCII character of every string.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm::utf8 {

// How the bytes s[0, avail) begin (avail >= 1). `length` is the length of the well-formed
// sequence that starts there (1 for an ASCII byte), 0 when there is none; `valid` counts the
// bytes before the first one that breaks it: 0 when s[0] cannot start a sequence, `avail` when
// the bytes end inside the sequence, `length` when it is well formed.
struct SequenceCheck {
    std::size_t length;
    std::size_t valid;
};

inline SequenceCheck check_sequence(const unsigned char* s, std::size_t avail) {
    const unsigned char c = s[0];
    if (c < 0x80) return {1, 1};
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2;
        lo = 0xA0;  // below is overlong
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
    } else if (c == 0xED) {
        need = 2;
        hi = 0x9F;  // above are surrogates
    } else if (c == 0xF0) {
        need = 3;
        lo = 0x90;  // below is overlong
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else if (c == 0xF4) {
        need = 3;
        hi = 0x8F;  // above is beyond U+10FFFF
    } else {
        return {0, 0};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (k >= avail) return {0, k};
        const unsigned char b = s[k];
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {0, k};
    }
    return {need + 1, need + 1};
}

// Length of the well-formed sequence at the start of s[0, avail) (avail >= 1), 0 when there is none.
inline std::size_t sequence_length(const unsigned char* s, std::size_t avail) {
    return check_sequence(s, avail).length;
}

struct CodePoint {
    char32_t value;
    std::size_t length;  // of its encoding, in bytes
};

// The character whose encoding starts at s[i] (i < s.size()); nothing when no well-formed
// sequence starts there.
inline std::optional<CodePoint> decode_at(std::string_view s, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    const std::size_t n = sequence_length(p, s.size() - i);
    if (n == 0) return std::nullopt;
    if (n == 1) return CodePoint{p[0], 1};
    char32_t cp = p[0] & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (p[k] & 0x3F);
    return CodePoint{cp, n};
}

// Appends the encoding of a Unicode scalar value.
inline void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the white space character whose encoding starts at s[i] (i < s.size()), or 0.
inline std::size_t white_space_at(std::string_view s, std::size_t i) {
    auto d = decode_at(s, i);
    return d && is_white_space(d->value) ? d->length : 0;
}

// The text without the white space characters at both ends. Stops at the first byte that does
// not start a well-formed sequence: such a byte is never taken for white space.
std::string_view trim_white_space(std::string_view s);

// True when the bytes are well-formed UTF-8.
bool is_valid(std::string_view bytes);

// The first `count` characters (Unicode scalar values) of the text, never a character cut in
// two; an ill-formed byte counts as one.
std::string_view first_chars(std::string_view text, std::size_t count);

// Valid UTF-8 is copied; each maximal ill-formed part becomes one U+FFFD.
std::string lossy(std::string_view bytes);

// Every occurrence of `from` (not empty), left to right and not overlapping, replaced by `to`;
// replaced text is not searched again.
inline void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
    }
    out.append(text, at);
    text = std::move(out);
}

// The text with terminal control sequences taken out: a CSI sequence (ESC [ ... final byte),
// an OSC sequence (ESC ] ... BEL, or ESC and a backslash), a character set's choice (ESC ( B)
// and any other two-byte escape go whole, a lone ESC at the end too. A program whose user asked
// for colour always (git's `color.advice=always`, a hook colouring its words) writes them into
// words that are shown as text, where they would stand as codes.
std::string without_terminal_sequences(std::string_view text);

}  // namespace qm::utf8
