/*
 * Turns bytes into base64 letters and back, three bytes to four letters, by packing them into one
 * 24-bit number. Both encoders share one routine and differ in alphabet and padding; both decoders
 * share another, driven by a table built from the same alphabet string. The padded decoder takes
 * the "=" off first, so the shared routine expects letters only.
 */
#include "core/platform/base64.hpp"

#include <array>
#include <cstdint>

namespace qm::base64 {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode_with(std::string_view bytes, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift : {18, 12, 6, 0}) out += alphabet[v >> shift & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return out;
    // One or two bytes are left, placed at the top of the 24 bits with zeros below: "M" (0x4D)
    // gives the values 19 and 16, so "TQ", then "==" when padded.
    std::uint32_t v = byte(i) << 16;
    if (rest == 2) v |= byte(i + 1) << 8;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    if (rest == 2) out += alphabet[v >> 6 & 63];
    if (pad) out.append(rest == 2 ? 1 : 2, '=');
    return out;
}

// Each byte's six-bit value in the alphabet, 0xFF for bytes outside it.
using Table = std::array<std::uint8_t, 256>;

constexpr Table table_of(const char* alphabet) {
    Table t{};
    for (auto& v : t) v = 0xFF;
    for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
}

constexpr Table kStandardTable = table_of(kStandard);
constexpr Table kUrlSafeTable = table_of(kUrlSafe);

// The letters only, padding already taken off: whole groups of four, then a last group of two
// or three letters whose bits beyond its bytes are zero.
std::optional<std::string> decode_letters(std::string_view text, const Table& table) {
    // A lone last letter holds six bits, too few for a byte.
    const std::size_t rest = text.size() % 4;
    if (rest == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    auto letter = [&](std::size_t i, std::uint32_t& into) {
        const std::uint8_t v = table[static_cast<unsigned char>(text[i])];
        // A byte outside the alphabet spoils the number with 0xFF, so callers must drop it when
        // this answers false.
        into = into << 6 | v;
        return v != 0xFF;
    };
    std::size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        std::uint32_t v = 0;
        if (!(letter(i, v) && letter(i + 1, v) && letter(i + 2, v) && letter(i + 3, v))) return std::nullopt;
        out += static_cast<char>(v >> 16 & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
        out += static_cast<char>(v & 0xFF);
    }
    if (rest == 0) return out;
    std::uint32_t v = 0;
    if (!(letter(i, v) && letter(i + 1, v))) return std::nullopt;
    if (rest == 2) {
        // Two letters carry 12 bits, the upper eight being the byte: "TQ" gives 0x4D0 and passes,
        // "TR" gives 0x4D1 and is refused, else two texts would spell one byte.
        if (v & 0x0F) return std::nullopt;
        out += static_cast<char>(v >> 4 & 0xFF);
        return out;
    }
    // Three letters carry 18 bits for two bytes, so the lowest two must be zero.
    if (!letter(i + 2, v) || (v & 0x03)) return std::nullopt;
    out += static_cast<char>(v >> 10 & 0xFF);
    out += static_cast<char>(v >> 2 & 0xFF);
    return out;
}

}  // namespace

std::string encode(std::string_view bytes) { return encode_with(bytes, kStandard, true); }

std::string encode_url_unpadded(std::string_view bytes) { return encode_with(bytes, kUrlSafe, false); }

std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // One "=" stands for a last group of three letters, two for one of two.
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    // A further "=" stays in the text and is refused as no letter: "A===" is cut to "A=" and
    // fails.
    return decode_letters(text.substr(0, text.size() - pad), kStandardTable);
}

std::optional<std::string> decode_url_unpadded(std::string_view text) {
    return decode_letters(text, kUrlSafeTable);
}

}  // namespace qm::base64
