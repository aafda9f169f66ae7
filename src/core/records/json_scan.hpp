#pragma once
// The fast path the JSON reader and writer share inside strings: bytes that stand in a JSON
// string as they are, passed over eight at a time.
#include <cstdint>
#include <cstring>

namespace qm::records::detail {

// True when the 8 bytes hold a quote, a backslash, a control byte or a byte of 0x80 and above
// (part of a multi-byte sequence, which must be checked).
inline bool has_special_byte(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & high; };
    std::uint64_t below_space = (w - ones * 0x20) & ~w & high;
    return (has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\')) | below_space | (w & high)) != 0;
}

// Passes over whole words of plain bytes: the result is where fewer than 8 bytes remain or the
// first word that holds a special byte starts. The caller goes on byte by byte from there.
template <class Byte>
inline const Byte* skip_plain_words(const Byte* p, const Byte* end) {
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (has_special_byte(w)) break;
        p += 8;
    }
    return p;
}

}  // namespace qm::records::detail
