/*
 * Draws version-4 UUIDs from the kernel's random source and converts between the 16 raw bytes and
 * their text. Both text generators go through the byte generator and the one formatter, so their
 * spellings differ in the hyphens alone. Parsing takes off an outer wrapper and leaves length,
 * hyphens and digits to one strict reader.
 */
#include "core/platform/uuid.hpp"

#include <sys/random.h>

#include <cerrno>

#include "core/error/app_error.hpp"

namespace qm::uuid {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 32 hexadecimal digits, with hyphens exactly after the 8th, 12th, 16th and 20th when `hyphens`.
std::optional<Bytes> read_digits(std::string_view text, bool hyphens) {
    // This length leaves exactly 32 digits once the four hyphens are skipped, so digit / 2 stays
    // below 16.
    if (text.size() != (hyphens ? 36u : 32u)) return std::nullopt;
    Bytes out{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        int v = hex_value(text[i]);
        if (v < 0) return std::nullopt;
        // The first digit of a pair sets the high half, the second is or-ed in: "a7" gives 0xA0,
        // then 0xA7.
        out[digit / 2] = static_cast<std::uint8_t>(digit % 2 == 0 ? v << 4 : out[digit / 2] | v);
        ++digit;
    }
    return out;
}

}  // namespace

Bytes new_v4_bytes() {
    Bytes b{};
    std::size_t filled = 0;
    while (filled < b.size()) {
        // The kernel may deliver fewer bytes than asked, so each call continues after those
        // already filled.
        ssize_t n = ::getrandom(b.data() + filled, b.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw AppError::io_errno(errno);
        }
        filled += static_cast<std::size_t>(n);
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return b;
}

std::string new_v4() { return format(new_v4_bytes()); }

std::string new_v4_simple() {
    std::string id = new_v4();
    std::erase(id, '-');
    return id;
}

std::string format(const Bytes& b) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0x0F];
    }
    return out;
}

std::optional<Bytes> parse(std::string_view text) {
    if (text.size() == 45 && text.substr(0, 9) == "urn:uuid:") return read_digits(text.substr(9), true);
    // The size test comes first because front() and back() need a non-empty text.
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
    if (text.size() == 36) return read_digits(text, true);
    return read_digits(text, false);
}

}  // namespace qm::uuid
