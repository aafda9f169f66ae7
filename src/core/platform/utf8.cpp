/*
 * Walks UTF-8 text by byte offset to cut it, trim it, check it, repair it and strip terminal
 * escape sequences from it. The functions share no state: each keeps its own offset and moves it
 * by the length a decoding helper reports. Results of type string_view point into the caller's
 * text, which must outlive them, while string results are copies.
 */
#include "core/platform/utf8.hpp"

#include <cstdint>
#include <cstring>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

const unsigned char* bytes_at(std::string_view s, std::size_t i) {
    return reinterpret_cast<const unsigned char*>(s.data()) + i;
}

}  // namespace

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        auto cp = decode_at(text, at);
        // A byte that does not decode counts as one character, so malformed text still moves the
        // cut forward.
        at += cp ? cp->length : 1;
    }
    return text.substr(0, at);
}

std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t n = white_space_at(s, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Back to the byte that starts the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t n = white_space_at(s, start);
        // The white space must reach exactly to end. With a three-byte space followed by a stray
        // continuation byte, the walk back lands on the space's first byte, n is 3 but end - start
        // is 4, so trimming stops and both stay.
        if (n == 0 || start + n != end) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

bool is_valid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Runs of ASCII, 32 and then eight bytes at a time: most text is nothing else.
#if defined(__SSE2__)
        while (i + 32 <= s.size()) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 16));
            // The mask gathers the top bit of each byte, set only outside ASCII; OR-ing the halves
            // lets one test cover 32 bytes.
            if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) break;
            i += 32;
        }
#endif
        while (i + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= s.size()) break;
        // Also reached for plain ASCII when fewer than eight bytes remain or a non-ASCII byte lies
        // within the next eight.
        std::size_t n = sequence_length(bytes_at(s, i), s.size() - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        SequenceCheck c = check_sequence(bytes_at(in, i), in.size() - i);
        if (c.length != 0) {
            out.append(in.substr(i, c.length));
            i += c.length;
        } else {
            // The bytes read so far; resume at the one that failed.
            out.append(kReplacement);
            // For E2 82 41 with two valid bytes, one replacement is written and "A" is read next.
            // The minimum of 1 keeps the loop moving when the first byte itself fails.
            i += std::max<std::size_t>(c.valid, 1);
        }
    }
    return out;
}

std::string without_terminal_sequences(std::string_view text) {
    if (text.find('\x1b') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\x1b') {
            out.push_back(text[i++]);
            continue;
        }
        // A lone escape at the end is dropped.
        if (i + 1 >= text.size()) break;
        const char kind = text[i + 1];
        // For a kind no branch below takes, such as "7", these two bytes are the whole sequence.
        i += 2;
        if (kind == '[') {
            // Parameter and intermediate bytes (0x20-0x3f), then one final byte (0x40-0x7e).
            while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) <= 0x3f)
                ++i;
            // "\x1b[31mred" leaves "red". A byte outside the final range is not consumed, so a
            // newline after "\x1b[31" is kept as text.
            if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x40 && static_cast<unsigned char>(text[i]) <= 0x7e) ++i;
        } else if (kind == ']') {
            while (i < text.size() && text[i] != '\a' && !(text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\'))
                ++i;
            // BEL is one byte, escape and backslash two. Without a terminator, i passes the end
            // and the rest of the text is dropped.
            i += i < text.size() && text[i] == '\a' ? 1 : 2;
        } else if (static_cast<unsigned char>(kind) >= 0x20 && static_cast<unsigned char>(kind) <= 0x2f) {
            // A character set's choice and its like: more intermediate bytes, then a final one.
            while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) <= 0x2f)
                ++i;
            if (i < text.size()) ++i;
        }
    }
    return out;
}

}  // namespace qm::utf8
