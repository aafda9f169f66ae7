/*
 * Tells a raster image's format by its signature and reads width and height at the place that
 * format keeps them. image_dimensions tests each signature together with a minimum length, so the
 * fixed reads behind it stay inside the view. JPEG, WebP and TIFF go on to helpers that rely on
 * that check and test further bounds themselves. A side of zero gives no answer, except in ICO,
 * where it has a meaning.
 */
#include "core/platform/image_header.hpp"

#include <cstdlib>

#include "core/platform/byte_order.hpp"

namespace qm::image {
namespace {

std::uint32_t be16(std::string_view b, std::size_t i) { return bytes::be16(b, i); }
using bytes::be32;
std::uint32_t le16(std::string_view b, std::size_t i) { return bytes::le16(b, i); }
using bytes::le24;
using bytes::le32;

std::optional<Dimensions> nonzero(std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) return std::nullopt;
    return Dimensions{w, h};
}

// Steps from marker to marker, starting behind the two-byte start-of-image marker that the caller
// has matched. In a frame segment the height comes before the width, hence the swapped offsets.
std::optional<Dimensions> jpeg(std::string_view b) {
    std::size_t i = 2;
    // Nine bytes reach the end of the width at i + 7, the farthest read of a round.
    while (i + 9 <= b.size()) {
        if (std::uint8_t(b[i]) != 0xFF) return std::nullopt;
        const std::uint8_t marker = std::uint8_t(b[i + 1]);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // These markers stand alone without a length field, so reading one would take the
        // following bytes for a length.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        // A start-of-frame marker holds the size; C4 (tables), C8 and CC are no frames.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return nonzero(be16(b, i + 7), be16(b, i + 5));
        const std::uint32_t length = be16(b, i + 2);
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
        // followed by one at 20.
        if (length < 2) return std::nullopt;
        i += 2 + length;
    }
    return std::nullopt;
}

std::optional<Dimensions> webp(std::string_view b) {
    // Thirty bytes cover the farthest read of all three chunk kinds, which ends at byte 29.
    if (b.size() < 30) return std::nullopt;
    const std::string_view chunk = b.substr(12, 4);
    if (chunk == "VP8 ") {
        if (std::uint8_t(b[23]) != 0x9D || std::uint8_t(b[24]) != 0x01 || std::uint8_t(b[25]) != 0x2A) return std::nullopt;
        return nonzero(le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF);
    }
    if (chunk == "VP8L") {
        if (std::uint8_t(b[20]) != 0x2F) return std::nullopt;
        const std::uint32_t bits = le32(b, 21);
        // Each side is stored less one in 14 bits: 0x7C03F holds 63 and 31, so the image is 64 by
        // 32.
        return nonzero((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk == "VP8X") return nonzero(le24(b, 24) + 1, le24(b, 27) + 1);
    return std::nullopt;
}

std::optional<Dimensions> tiff(std::string_view b) {
    const bool little = b[0] == 'I';
    auto u16 = [&](std::size_t i) { return little ? le16(b, i) : be16(b, i); };
    auto u32 = [&](std::size_t i) { return little ? le32(b, i) : be32(b, i); };
    const std::size_t ifd = u32(4);
    if (ifd + 2 > b.size()) return std::nullopt;
    const std::size_t count = u16(ifd);
    std::uint32_t w = 0, h = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t e = ifd + 2 + k * 12;
        if (e + 12 > b.size()) return std::nullopt;
        const std::uint32_t tag = u16(e), type = u16(e + 2);
        // A 16-bit value fills the first two bytes of its field in either byte order. Other types
        // count as zero, which nonzero refuses at the end.
        const std::uint32_t value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : 0;
        if (tag == 256) w = value;
        if (tag == 257) h = value;
    }
    return nonzero(w, h);
}

}  // namespace

std::optional<Dimensions> image_dimensions(std::string_view b) {
    if (b.size() >= 24 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n" && b.substr(12, 4) == "IHDR")
        return nonzero(be32(b, 16), be32(b, 20));
    if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return nonzero(le16(b, 6), le16(b, 8));
    if (b.size() >= 4 && std::uint8_t(b[0]) == 0xFF && std::uint8_t(b[1]) == 0xD8 && std::uint8_t(b[2]) == 0xFF) return jpeg(b);
    if (b.size() >= 16 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return webp(b);
    if (b.size() >= 26 && b.substr(0, 2) == "BM") {
        const auto w = static_cast<std::int32_t>(le32(b, 18)), h = static_cast<std::int32_t>(le32(b, 22));
        // INT32_MIN has no positive counterpart, so it must be refused before std::abs.
        if (w <= 0 || h == 0 || h == INT32_MIN) return std::nullopt;
        return nonzero(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(std::abs(h)));  // negative: top-down rows
    }
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    if (b.size() >= 22 && b.substr(0, 4) == std::string_view("\0\0\1\0", 4) && le16(b, 4) > 0) {
        // Only the first entry is read. One byte cannot hold 256, so zero stands for it: 0 and 48
        // mean 256 by 48.
        const std::uint32_t w = std::uint8_t(b[6]), h = std::uint8_t(b[7]);
        return Dimensions{w ? w : 256, h ? h : 256};
    }
    if (b.size() >= 8 && (b.substr(0, 4) == std::string_view("II*\0", 4) || b.substr(0, 4) == std::string_view("MM\0*", 4)))
        return tiff(b);
    return std::nullopt;
}

}  // namespace qm::image
