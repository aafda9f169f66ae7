#pragma once
// The canonical ABI's memory layout of component values in a 32-bit memory: the alignment and
// size of each type, the discriminant width of variants and the byte offsets of record fields.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "wasm/component/types.hpp"

namespace qm::wasm::component {

// A type's size and alignment, the size in 64 bits so that no type is too large to measure.
// With a cache, each subtype is measured once however often it is shared (what a validator
// facing hostile types needs).
struct Layout {
    std::uint64_t size = 0;
    std::uint32_t align = 1;
};
using LayoutCache = std::unordered_map<const CType*, Layout>;
Layout layout(const CType& t, LayoutCache* cache = nullptr);

std::uint32_t alignment(const CType& t);
std::uint32_t elem_size(const CType& t);
// Bytes of a variant's (option's, result's, enum's) discriminant: 1, 2 or 4 by its case count.
std::uint32_t discriminant_size(std::size_t cases);
// Where each field of a record (or item of a tuple) sits, from the record's start.
std::vector<std::uint32_t> field_offsets(const CType& t);
// Where a variant's payload sits, from its start.
std::uint32_t payload_offset(const CType& t);

inline std::uint32_t align_to(std::uint32_t n, std::uint32_t a) { return (n + a - 1) / a * a; }

}  // namespace qm::wasm::component

#include <expected>
#include <span>
#include <string>

namespace qm::wasm::component {

// A component value as lifted: the kind of its type, and what that kind holds.
struct Value {
    CType::Kind kind = CType::Kind::Prim;
    // bool (0/1), integers (signed ones sign-extended), a char's code point, a flags mask, a
    // variant's case index, a handle's index.
    std::uint64_t bits = 0;
    double f = 0;              // f32 and f64 (NaN canonical)
    std::string text;          // a string, as UTF-8; a list<u8>'s bytes (lifted so, and lowered from either form)
    std::vector<Value> items;  // list elements, record or tuple fields, a variant's payload (0 or 1)

    friend bool operator==(const Value&, const Value&) = default;
};

// Reads a value of type `t` at `ptr` of `memory` as the canonical ABI lifts it, or the trap's
// text ("invalid discriminant 7 for 3 cases", "string pointer 12 is not aligned to 2", ...).
// Strings come back as UTF-8 whatever `encoding` they were stored in.
std::expected<Value, std::string> load(std::span<const std::uint8_t> memory, std::uint32_t ptr, const CType& t,
                                       StringEncoding encoding = StringEncoding::Utf8);

// A list or string longer than this many bytes traps rather than being copied.
constexpr std::uint32_t kMaxListByteLength = (1u << 28) - 1;

}  // namespace qm::wasm::component

#include <functional>

namespace qm::wasm::component {

// The guest's memory as the host lowers into it: `realloc` is the component's own allocation
// function (which may grow memory, so `bytes` is asked again after each call).
struct LowerTarget {
    std::function<std::span<std::uint8_t>()> bytes;
    std::function<std::expected<std::uint32_t, std::string>(std::uint32_t align, std::uint32_t size)> realloc;
};

// Writes `v` of type `t` at `ptr` as the canonical ABI lowers it, strings and lists into memory
// got from `realloc` (each pointer it answers checked for alignment and bounds), or the trap's
// text. Strings given as UTF-8 are stored in `encoding`.
std::expected<void, std::string> store(LowerTarget& target, std::uint32_t ptr, const Value& v, const CType& t,
                                       StringEncoding encoding = StringEncoding::Utf8);

// The bytes lowering `v` needs in all, its own and those of every string and list in it, so a
// host can refuse a value too large before anything is allocated.
std::uint64_t lowered_size(const Value& v, const CType& t);

}  // namespace qm::wasm::component

namespace qm::wasm::component {

// Core values as a call passes them: one 8-byte slot each (an i32 zero-extended, a float's bits).
// Reads a value of type `t` from `slots` at `cursor` (moved past what it used), strings and
// lists from `memory`, or the trap's text.
std::expected<Value, std::string> lift_flat(std::span<const std::uint8_t> memory, std::span<const std::uint64_t> slots,
                                            std::size_t& cursor, const CType& t,
                                            StringEncoding encoding = StringEncoding::Utf8);
// Appends the slots of `v` to `out`, strings and lists copied into memory through realloc.
std::expected<void, std::string> lower_flat(LowerTarget& target, const Value& v, const CType& t, StringEncoding encoding,
                                            std::vector<std::uint64_t>& out);

}  // namespace qm::wasm::component
