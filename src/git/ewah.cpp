/*
 * Decodes one compressed bitmap in a single forward pass: a marker word gives a run of equal bits
 * and a number of literal words, and `pos` tracks the bit position across both. Numbers are
 * big-endian.
 */
#include "git/ewah.hpp"

#include <cstdint>

namespace qm::git {

namespace {

std::uint64_t be(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::optional<EwahBitmap> read_ewah(std::string_view data, std::size_t most) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    if (data.size() < 8) return std::nullopt;
    EwahBitmap map;
    map.bits = static_cast<std::size_t>(be(p, 4));
    const std::uint64_t words = be(p + 4, 4);
    // Eight header bytes, the words and four trailing bytes must fit: two words need 28 bytes. The
    // first test keeps the subtraction in the second from wrapping.
    if (words > (data.size() - 8) / 8 || data.size() - 8 - words * 8 < 4) return std::nullopt;
    map.bytes = static_cast<std::size_t>(8 + words * 8 + 4);
    const unsigned char* word = p + 8;
    std::uint64_t pos = 0;
    for (std::uint64_t at = 0; at < words;) {
        const std::uint64_t marker = be(word + 8 * at++, 8);
        // Marker 0x200000007 has bit 0 set, a run of 3 words (192 one bits) and 1 literal word.
        const std::uint64_t run = ((marker >> 1) & 0xffffffffu) * 64;
        const std::uint64_t literals = marker >> 33;
        if (marker & 1) {
            if (run > 0 && pos + run > most) return std::nullopt;
            for (std::uint64_t k = 0; k < run; ++k) map.set.push_back(static_cast<std::size_t>(pos + k));
        }
        pos += run;
        if (literals > words - at) return std::nullopt;
        for (std::uint64_t k = 0; k < literals; ++k, ++at, pos += 64) {
            const std::uint64_t bits = be(word + 8 * at, 8);
            for (int c = 0; c < 64; ++c) {
                if (!(bits >> c & 1)) continue;
                if (pos + c >= most) return std::nullopt;
                map.set.push_back(static_cast<std::size_t>(pos + c));
            }
        }
        // Runs of zeros are not held to `most`, so this cap keeps `pos` far from overflow.
        if (pos > (std::uint64_t{1} << 40)) return std::nullopt;
    }
    return map;
}

}  // namespace qm::git
