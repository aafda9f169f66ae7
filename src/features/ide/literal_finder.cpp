#include "features/ide/literal_finder.hpp"

#include <string.h>

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::ide {
namespace {

// How common a byte is in source code and prose, higher for more common: a rough order is all
// the choice of the two bytes needs (a poor choice only costs more comparisons, never a result).
constexpr std::array<std::uint8_t, 256> kByteRank = [] {
    std::array<std::uint8_t, 256> rank{};
    for (int b = 0; b < 256; ++b) rank[b] = b >= 0x80 ? 40 : 10;  // bytes of other scripts; controls
    for (int b = 0x21; b < 0x7F; ++b) rank[b] = 90;                // punctuation at large
    for (char c = 'A'; c <= 'Z'; ++c) rank[static_cast<unsigned char>(c)] = 110;
    for (char c = '0'; c <= '9'; ++c) rank[static_cast<unsigned char>(c)] = 130;
    constexpr std::string_view by_use = "etaoinsrlcdhupmfgybwvkxjqz";  // most used first
    for (std::size_t i = 0; i < by_use.size(); ++i)
        rank[static_cast<unsigned char>(by_use[i])] = static_cast<std::uint8_t>(250 - 4 * i);
    for (char c : std::string_view("ETAOINSRLC")) rank[static_cast<unsigned char>(c)] = 140;
    for (char c : std::string_view("();,.=_\"'{}/-:*<>[]")) rank[static_cast<unsigned char>(c)] = 170;
    rank[' '] = 255;
    rank['\n'] = 200;
    rank['\t'] = 180;
    return rank;
}();

// The plain search from `from` on, for what the block search leaves.
std::size_t find_plain(std::string_view hay, std::string_view needle, std::size_t from) {
    if (from > hay.size() || needle.size() > hay.size() - from) return std::string_view::npos;
    const void* hit = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data()) : std::string_view::npos;
}

}  // namespace

LiteralFinder::LiteralFinder(std::string_view needle) : needle_(needle) {
    auto rank = [&](std::size_t i) { return kByteRank[static_cast<unsigned char>(needle_[i])]; };
    for (std::size_t i = 1; i < needle_.size(); ++i)
        if (rank(i) < rank(rare1_)) rare1_ = i;
    rare2_ = rare1_ == 0 ? 1 : 0;
    for (std::size_t i = 0; i < needle_.size(); ++i)
        if (i != rare1_ && rank(i) < rank(rare2_)) rare2_ = i;
}

std::size_t LiteralFinder::find(std::string_view hay, std::size_t from) const {
    const std::size_t n = needle_.size();
    if (n == 0 || from > hay.size() || n > hay.size() - from) return std::string_view::npos;
    if (n == 1) {
        const void* hit = std::memchr(hay.data() + from, needle_[0], hay.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data()) : std::string_view::npos;
    }
    std::size_t at = from;
#if defined(__SSE2__)
    // Sixteen candidate starts at a time: a start counts where the needle's two rare bytes stand
    // at their offsets from it; each such start is then compared whole, in order, so the first
    // that matches is the leftmost. A block is taken only while all sixteen starts have room for
    // the whole needle; the rest goes to the plain search.
    const char* data = hay.data();
    const __m128i first = _mm_set1_epi8(needle_[rare1_]);
    const __m128i second = _mm_set1_epi8(needle_[rare2_]);
    while (hay.size() - at >= n + 15) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + rare1_));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + rare2_));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
        while (mask != 0) {
            const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(data + start, needle_.data(), n) == 0) return start;
            mask &= mask - 1;
        }
        at += 16;
    }
#endif
    return find_plain(hay, needle_, at);
}

}  // namespace qm::ide
