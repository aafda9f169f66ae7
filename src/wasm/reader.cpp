/*
 * Decodes a byte range front to back: reads check the bytes left before `end_`, advance `pos_`,
 * and throw Failure through `fail_at` when the input is short or malformed. Positions count from
 * the base pointer `data_`, which sub-readers share, so offsets in errors stay comparable across
 * nested ranges. `length`, `name` and `count` build on `u32`, and the fixed-width reads on `take`.
 */
#include "wasm/reader.hpp"

#include <string_view>

#include "core/platform/utf8.hpp"

namespace qm::wasm::detail {

void fail_at(std::size_t offset, std::string message, CompileError::Kind kind) {
    throw Failure{kind, std::move(message), offset};
}

void Reader::eof() const { fail_at(pos_, "unexpected end"); }

std::uint8_t Reader::u8() {
    if (pos_ >= end_) eof();
    return data_[pos_++];
}

std::uint8_t Reader::peek() const {
    if (pos_ >= end_) eof();
    return data_[pos_];
}

// Unsigned LEB128 of at most ceil(32 / 7) = 5 bytes; the bits of the last byte beyond 32 must be
// zero.
std::uint32_t Reader::u32() {
    // Kept so that a bad encoding is reported at the integer's first byte; running out of input is
    // reported where the bytes ended.
    const std::size_t start = pos_;
    std::uint32_t result = 0;
    for (int i = 0; i < 5; ++i) {
        if (pos_ >= end_) fail_at(pos_, "unexpected end of LEB128 integer");
        const std::uint8_t b = data_[pos_++];
        // The fifth byte lands at bit 28, so only its low four bits fit: FF FF FF FF 0F gives
        // 0xFFFFFFFF, while a last byte of 0x10 would set bit 32.
        if (i == 4) {
            if (b & 0x80) fail_at(start, "integer representation too long");
            if (b & 0x70) fail_at(start, "integer too large");
        }
        result |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return result;
    }
    // Not reached: a fifth byte that passes the checks has no continuation bit and returns inside
    // the loop.
    return result;
}

namespace {

// Signed LEB128 of `bits` bits: at most ceil(bits / 7) bytes, and the unused high bits of the
// last byte must repeat the sign bit.
std::int64_t read_signed(const std::uint8_t* data, std::size_t& pos, std::size_t end, int bits) {
    const std::size_t start = pos;
    const int max_bytes = (bits + 6) / 7;
    std::uint64_t result = 0;
    int shift = 0;
    for (int i = 0; i < max_bytes; ++i) {
        if (pos >= end) fail_at(pos, "unexpected end of LEB128 integer");
        const std::uint8_t b = data[pos++];
        if (i == max_bytes - 1) {
            if (b & 0x80) fail_at(start, "integer representation too long");
            // Bits of this byte at and above the sign bit's position must all be equal.
            const int used = bits - 7 * i;  // value bits this byte carries, sign bit last
            // For 32 bits the fifth byte carries 4 value bits, so the mask is 0x78: 0x7F and 0x07
            // pass, 0x08 is refused.
            const std::uint8_t mask = static_cast<std::uint8_t>((0x7F >> (used - 1)) << (used - 1));
            const std::uint8_t high = b & mask;
            if (high != 0 && high != mask) fail_at(start, "integer too large");
        }
        result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80)) {
            // A short encoding is filled from its own sign bit, so the single byte 0x7F gives -1.
            // The tenth byte of a 64-bit value leaves shift at 70, which must not be used as a
            // shift count.
            if (shift < 64 && (b & 0x40)) result |= ~std::uint64_t{0} << shift;
            break;
        }
    }
    // Sign-extend from `bits`.
    if (bits < 64) {
        const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
        result &= (sign << 1) - 1;
        result = (result ^ sign) - sign;
    }
    return static_cast<std::int64_t>(result);
}

}  // namespace

std::int32_t Reader::s32() { return static_cast<std::int32_t>(read_signed(data_, pos_, end_, 32)); }
std::int64_t Reader::s33() { return read_signed(data_, pos_, end_, 33); }
std::int64_t Reader::s64() { return read_signed(data_, pos_, end_, 64); }

std::uint32_t Reader::fixed32() {
    const std::uint8_t* p = take(4);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Reader::fixed64() {
    // Two statements fix the order: the low word comes first in the binary.
    const std::uint64_t lo = fixed32();
    const std::uint64_t hi = fixed32();
    return lo | hi << 32;
}

const std::uint8_t* Reader::take(std::size_t n) {
    // Comparing with what is left avoids a sum that could wrap. Moving to the end first makes
    // `eof` report that position.
    if (n > end_ - pos_) {
        pos_ = end_;
        eof();
    }
    const std::uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

std::uint32_t Reader::length() {
    const std::size_t at = pos_;
    const std::uint32_t n = u32();
    if (n > end_ - pos_) fail_at(at, "length out of bounds");
    return n;
}

std::string Reader::name() {
    const std::uint32_t n = length();
    const std::size_t at = pos_;
    const std::uint8_t* p = take(n);
    std::string s(reinterpret_cast<const char*>(p), n);
    if (!utf8::is_valid(s)) fail_at(at, "malformed UTF-8 encoding");
    return s;
}

std::uint32_t Reader::count(std::size_t min_item_size) {
    const std::size_t at = pos_;
    const std::uint32_t n = u32();
    // Dividing avoids overflow in n * min_item_size: 10 bytes left at 3 per item admit a count of
    // 3 but not 4. A minimum of 0 turns the check off.
    if (min_item_size > 0 && n > (end_ - pos_) / min_item_size) fail_at(at, "unexpected end: count too large");
    return n;
}

Reader Reader::sub(std::size_t size) {
    if (size > end_ - pos_) fail_at(pos_, "unexpected end: section or body exceeds its container");
    Reader r(data_, pos_, pos_ + size);
    // Skips the whole range at once, so bytes the sub-reader leaves unread show only in its own
    // `at_end()`.
    pos_ += size;
    return r;
}

}  // namespace qm::wasm::detail
