/*
 * Checks and repairs UTF-8 by walking the bytes from one lead byte to the next. Both functions
 * accept the same sequences, with overlong forms, surrogates and values above U+10FFFF refused, so
 * text that is_valid passes comes out of lossy unchanged. Neither keeps state between calls.
 */
#include "platform/utf8.hpp"

namespace qm::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

bool is_valid(std::string_view s) {
    size_t i = 0;
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // counts as invalid.
    auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            i += 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(1)) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(1) || !cont(2)) return false;
            auto c1 = static_cast<unsigned char>(s[i + 1]);
            if (c == 0xE0 && c1 < 0xA0) return false;  // overlong
            if (c == 0xED && c1 > 0x9F) return false;  // surrogates
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3)) return false;
            auto c1 = static_cast<unsigned char>(s[i + 1]);
            // Below F0 90 the form would be overlong; above F4 8F the value would pass U+10FFFF.
            if (c == 0xF0 && c1 < 0x90) return false;
            if (c == 0xF4 && c1 > 0x8F) return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::string lossy(std::string_view in) {
    std::string out;
    // Only a first guess: a single bad byte can turn into the three bytes of U+FFFD.
    out.reserve(in.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned char b = byte(i);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out.append(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (std::size_t k = 0; k < need; ++k, ++j) {
            if (j >= in.size()) {
                ok = false;
                break;
            }
            const unsigned char c = byte(j);
            const unsigned char min = k == 0 ? lo : 0x80;
            const unsigned char max = k == 0 ? hi : 0xBF;
            if (c < min || c > max) {
                ok = false;
                break;
            }
        }
        if (ok) {
            out.append(in.substr(i, j - i));
        } else {
            out.append(kReplacement);  // the bytes read so far; resume at the one that failed
        }
        // On failure j stands on the byte that did not fit, which may start a character itself: E2
        // 82 41 gives one U+FFFD and then "A". Since j is at least i + 1, the loop moves on every
        // time.
        i = j;
    }
    return out;
}

}  // namespace qm::utf8
