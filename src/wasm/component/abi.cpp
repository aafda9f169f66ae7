/*
 * Moves component values between a guest's linear memory or flat 64-bit slots and the host's Value
 * trees. The layout functions give sizes, alignments and offsets, and both directions rely on
 * them, so a change there alters what is read and written alike. The public load and store check
 * the outermost range once and then recurse without checking again; strings and lists point
 * elsewhere and are checked on their own. Lowering asks the target's realloc for space and fetches
 * the memory view again afterwards. Bad guest input comes back as an error string, not an
 * exception.
 */
#include "wasm/component/abi.hpp"

#include <algorithm>

namespace qm::wasm::component {

namespace {

using K = CType::Kind;

// The payload types of a variant-like type, in case order (null for a case without one).
std::vector<const CType*> cases_of(const CType& t) {
    switch (t.kind) {
        case K::Variant: {
            std::vector<const CType*> out;
            for (const auto& c : t.named) out.push_back(c.second.get());
            return out;
        }
        case K::Enum: return std::vector<const CType*>(t.labels.size(), nullptr);
        // The empty case comes first, so discriminant 0 means no value and 1 means a payload
        // follows.
        case K::Option: return {nullptr, t.items[0].get()};
        case K::Result: return {t.ok.get(), t.err.get()};
        default: return {};
    }
}

// Records keep their fields in `named`, while the other kinds use `items`; callers get one list in
// declaration order for both.
std::vector<const CType*> fields_of(const CType& t) {
    std::vector<const CType*> out;
    if (t.kind == K::Record)
        for (const auto& f : t.named) out.push_back(f.second.get());
    else
        for (const auto& i : t.items) out.push_back(i.get());
    return out;
}

// Starting from 1 gives a type whose cases have no payload, such as an enum, a valid alignment for
// the rounding that follows.
std::uint32_t max_case_alignment(const std::vector<const CType*>& cases) {
    std::uint32_t a = 1;
    for (const CType* c : cases)
        if (c) a = std::max(a, alignment(*c));
    return a;
}

// One bit per label, rounded up to a 1, 2 or 4 byte integer: 8 labels take one byte, 9 take two
// and 17 take four.
std::uint32_t flags_size(std::size_t n) { return n <= 8 ? 1 : n <= 16 ? 2 : 4; }

}  // namespace

// Discriminants count from 0, so 256 cases still fit one byte (0 to 255), and the 257th case moves
// the field to two bytes.
std::uint32_t discriminant_size(std::size_t cases) { return cases <= 256 ? 1 : cases <= 65536 ? 2 : 4; }

// Kinds with a fixed layout are answered by the first switch and never reach the cache. Only the
// aggregate kinds recurse into their parts, and those are worth remembering.
Layout layout(const CType& t, LayoutCache* cache) {
    // Rounds n up to a multiple of a: 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8. The 64-bit
    // arithmetic keeps sums of large members from wrapping at 32 bits.
    auto align64 = [](std::uint64_t n, std::uint32_t a) { return (n + a - 1) / a * a; };
    switch (t.kind) {
        case K::Prim:
            switch (t.prim) {
                case Prim::Bool:
                case Prim::S8:
                case Prim::U8: return {1, 1};
                case Prim::S16:
                case Prim::U16: return {2, 2};
                case Prim::S64:
                case Prim::U64:
                case Prim::F64: return {8, 8};
                case Prim::String: return {8, 4};  // pointer and length
                default: return {4, 4};            // 32-bit numbers and char
            }
        case K::List: return {8, 4};
        case K::Own:
        case K::Borrow: return {4, 4};
        case K::Flags: {
            const std::uint32_t n = flags_size(t.labels.size());
            return {n, n};
        }
        default: break;
    }
    // The key is the address of the type node, so a cache may only be reused while the nodes it
    // has seen stay alive, in place and unchanged.
    if (cache)
        if (auto it = cache->find(&t); it != cache->end()) return it->second;
    Layout out;
    switch (t.kind) {
        case K::Record:
        case K::Tuple: {
            std::uint64_t s = 0;
            for (const CType* f : fields_of(t)) {
                const Layout l = layout(*f, cache);
                // Each field is placed at its own alignment after the previous one. For u8, u32,
                // u8 the offsets are 0, 4 and 8, the running end is 9, and the final rounding to
                // alignment 4 makes the size 12.
                s = align64(s, l.align) + l.size;
                out.align = std::max(out.align, l.align);
            }
            out.size = align64(s, out.align);
            break;
        }
        case K::Variant:
        case K::Enum:
        case K::Option:
        case K::Result: {
            const auto cases = cases_of(t);
            const std::uint32_t discriminant = discriminant_size(cases.size());
            std::uint32_t case_align = 1;
            std::uint64_t largest = 0;
            for (const CType* c : cases)
                if (c) {
                    const Layout l = layout(*c, cache);
                    case_align = std::max(case_align, l.align);
                    largest = std::max(largest, l.size);
                }
            out.align = std::max(discriminant, case_align);
            // The payload starts at the discriminant's size rounded up to the strictest case
            // alignment, and the largest case sets the room. With cases u8 and u64 that is 1
            // rounded to 8, plus 8, giving 16; an option of u16 gives 2 + 2 = 4.
            out.size = align64(align64(discriminant, case_align) + largest, out.align);
            break;
        }
        default: break;
    }
    if (cache) cache->emplace(&t, out);
    return out;
}

std::uint32_t alignment(const CType& t) { return layout(t).align; }

// Repeats the walk that layout makes over a record or tuple, but keeps each field's start. The two
// must place fields by the same rule, or a field would be read outside the size that was
// bounds-checked.
std::vector<std::uint32_t> field_offsets(const CType& t) {
    std::vector<std::uint32_t> out;
    std::uint32_t s = 0;
    for (const CType* f : fields_of(t)) {
        s = align_to(s, alignment(*f));
        out.push_back(s);
        s += elem_size(*f);
    }
    return out;
}

// One offset serves all cases, because it uses the strictest alignment among them and not that of
// the active case. It has to agree with the inner rounding in layout.
std::uint32_t payload_offset(const CType& t) {
    const auto cases = cases_of(t);
    return align_to(discriminant_size(cases.size()), max_case_alignment(cases));
}

std::uint32_t elem_size(const CType& t) { return static_cast<std::uint32_t>(layout(t).size); }

}  // namespace qm::wasm::component

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "core/platform/utf8.hpp"

namespace qm::wasm::component {

namespace {

using Trap = std::unexpected<std::string>;

// Does no bounds check of its own: the caller must already know that at + n lies within m.
// Assembling byte by byte makes the result independent of the host's byte order and of alignment.
std::uint64_t read_le(std::span<const std::uint8_t> m, std::uint64_t at, unsigned n) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= std::uint64_t{m[at + i]} << (8 * i);
    return v;
}

std::uint64_t sign_extend(std::uint64_t v, unsigned bytes) {
    // Moves the value's sign bit to bit 63, so that the arithmetic shift back copies it downwards.
    // With one byte 0xFE the shift is 56 and the result is -2 in 64 bits. `bytes` must be 1 to 8,
    // since 0 would shift by the full width.
    const unsigned shift = 64 - 8 * bytes;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v << shift) >> shift);
}

std::expected<std::string, std::string> load_string(std::span<const std::uint8_t> m, std::uint32_t ptr,
                                                    std::uint32_t tagged, StringEncoding enc) {
    constexpr std::uint32_t kUtf16Tag = 1u << 31;
    // The length word means different things by encoding: bytes for UTF-8 and latin-1, 16-bit
    // units for UTF-16. It is widened to 64 bits before doubling so that large unit counts cannot
    // wrap.
    std::uint64_t bytes = tagged;
    std::uint32_t align = 1;
    bool utf16 = false;
    if (enc == StringEncoding::Utf16) {
        bytes = 2ull * tagged;
        align = 2;
        utf16 = true;
    } else if (enc == StringEncoding::Latin1Utf16) {
        align = 2;
        // In this encoding the top bit tells which form the guest stored. 0x80000003 means three
        // UTF-16 units, thus 6 bytes, while a plain 3 means three latin-1 bytes.
        if (tagged & kUtf16Tag) {
            bytes = 2ull * (tagged ^ kUtf16Tag);
            utf16 = true;
        }
    }
    if (bytes > kMaxListByteLength) return Trap(fmt::format("string of {} bytes is longer than the limit", bytes));
    if (ptr % align) return Trap(fmt::format("string pointer {} is not aligned to {}", ptr, align));
    // The sum is made in 64 bits, so a pointer near 4 GiB cannot wrap round to a small address.
    // Everything below reads memory on the strength of this check.
    if (ptr + bytes > m.size()) return Trap(fmt::format("string at {} of {} bytes runs past the end of memory", ptr, bytes));
    std::string out;
    if (enc == StringEncoding::Utf8) {
        out.assign(reinterpret_cast<const char*>(m.data() + ptr), bytes);
        if (!qm::utf8::is_valid(out)) return Trap("string is not valid UTF-8");
        return out;
    }
    if (!utf16) {  // latin-1
        // Each latin-1 byte is itself a code point below 0x100, so it is appended as a character;
        // bytes from 0x80 upwards become two bytes of UTF-8.
        for (std::uint64_t i = 0; i < bytes; ++i) qm::utf8::append(out, m[ptr + i]);
        return out;
    }
    for (std::uint64_t i = 0; i < bytes; i += 2) {
        std::uint32_t u = static_cast<std::uint32_t>(read_le(m, ptr + i, 2));
        // A high surrogate must be followed by a low one inside the string. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of 2 skips the second unit.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 2 >= bytes) return Trap("string is not valid UTF-16");
            const auto low = static_cast<std::uint32_t>(read_le(m, ptr + i + 2, 2));
            if (low < 0xDC00 || low > 0xDFFF) return Trap("string is not valid UTF-16");
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return Trap("string is not valid UTF-16");
        }
        qm::utf8::append(out, u);
    }
    return out;
}

// The position in the result is the discriminant value, and a null entry marks a case without
// payload. Callers must test the discriminant against the size before indexing.
std::vector<const CType*> payloads(const CType& t) {
    using K = CType::Kind;
    std::vector<const CType*> out;
    switch (t.kind) {
        case K::Variant:
            for (const auto& c : t.named) out.push_back(c.second.get());
            break;
        case K::Enum: out.assign(t.labels.size(), nullptr); break;
        case K::Option: out = {nullptr, t.items[0].get()}; break;
        case K::Result: out = {t.ok.get(), t.err.get()}; break;
        default: break;
    }
    return out;
}

std::expected<Value, std::string> load_at(std::span<const std::uint8_t> m, std::uint64_t ptr, const CType& t,
                                          StringEncoding enc);

// The elements of a list of type `t` stored at `begin`.
std::expected<Value, std::string> load_list(std::span<const std::uint8_t> m, std::uint64_t begin, std::uint64_t length,
                                            const CType& t, StringEncoding enc) {
    const CType& e = *t.items[0];
    // Both factors are below 2^32, as the callers take length from a 32-bit field or slot, so the
    // 64-bit product cannot overflow.
    const std::uint64_t bytes = length * elem_size(e);
    if (bytes > kMaxListByteLength) return Trap(fmt::format("list of {} bytes is longer than the limit", bytes));
    if (begin % alignment(e)) return Trap(fmt::format("list pointer {} is not aligned to {}", begin, alignment(e)));
    // This covers the whole element array at once, which is what lets load_at read each element
    // without checking its range again.
    if (begin + bytes > m.size()) return Trap(fmt::format("list at {} of {} bytes runs past the end of memory", begin, bytes));
    Value v;
    v.kind = CType::Kind::List;
    // Bytes stay bytes: a guest's buffer of N bytes must not cost the host N values.
    if (e.kind == CType::Kind::Prim && e.prim == Prim::U8) {
        v.text.assign(reinterpret_cast<const char*>(m.data() + begin), length);
        return v;
    }
    // Reserving comes after the limit and range checks, so the count is not taken from the guest
    // untested.
    v.items.reserve(length);
    for (std::uint64_t i = 0; i < length; ++i) {
        // elem_size includes trailing padding, so it is also the stride between elements. The
        // first element that fails ends the list, and its error becomes the result.
        auto item = load_at(m, begin + i * elem_size(e), e, enc);
        if (!item) return item;
        v.items.push_back(std::move(*item));
    }
    return v;
}

std::expected<Value, std::string> load_at(std::span<const std::uint8_t> m, std::uint64_t ptr, const CType& t,
                                          StringEncoding enc) {
    using K = CType::Kind;
    // Expects ptr to be aligned and its elem_size(t) bytes to be in bounds; load and load_list
    // establish this for the outer value, and the layout rules carry it to nested fields and
    // payloads.
    Value v;
    v.kind = t.kind;
    switch (t.kind) {
        case K::Prim: {
            const unsigned n = elem_size(t);
            switch (t.prim) {
                // Any non-zero byte counts as true and is normalised to 1.
                case Prim::Bool: v.bits = m[ptr] != 0; return v;
                case Prim::S8:
                case Prim::S16:
                case Prim::S32:
                case Prim::S64: v.bits = sign_extend(read_le(m, ptr, n), n); return v;
                case Prim::F32: {
                    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(read_le(m, ptr, 4)));
                    // Every NaN is replaced by one fixed bit pattern, so the sign and payload bits
                    // of a guest's NaN do not reach the host value.
                    v.f = std::isnan(f) ? static_cast<double>(std::bit_cast<float>(0x7fc00000u)) : f;
                    return v;
                }
                case Prim::F64: {
                    const double d = std::bit_cast<double>(read_le(m, ptr, 8));
                    v.f = std::isnan(d) ? std::bit_cast<double>(0x7ff8000000000000ull) : d;
                    return v;
                }
                case Prim::Char: {
                    v.bits = read_le(m, ptr, 4);
                    // Only Unicode scalar values pass: the surrogate range and anything from
                    // 0x110000 up are refused.
                    if (v.bits >= 0x110000 || (v.bits >= 0xD800 && v.bits <= 0xDFFF))
                        return Trap(fmt::format("invalid char 0x{:x}", v.bits));
                    return v;
                }
                case Prim::String: {
                    // In memory a string is two 32-bit words, the pointer at ptr and the length at
                    // ptr + 4. The characters lie elsewhere, so load_string checks their range
                    // separately.
                    auto s = load_string(m, static_cast<std::uint32_t>(read_le(m, ptr, 4)),
                                         static_cast<std::uint32_t>(read_le(m, ptr + 4, 4)), enc);
                    if (!s) return Trap(s.error());
                    v.text = std::move(*s);
                    return v;
                }
                default: v.bits = read_le(m, ptr, n); return v;
            }
        }
        case K::List: return load_list(m, read_le(m, ptr, 4), read_le(m, ptr + 4, 4), t, enc);
        case K::Record:
        case K::Tuple: {
            const auto offsets = field_offsets(t);
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                const CType& f = t.kind == K::Record ? *t.named[i].second : *t.items[i];
                auto item = load_at(m, ptr + offsets[i], f, enc);
                if (!item) return item;
                v.items.push_back(std::move(*item));
            }
            return v;
        }
        case K::Variant:
        case K::Enum:
        case K::Option:
        case K::Result: {
            const auto cases = payloads(t);
            v.bits = read_le(m, ptr, discriminant_size(cases.size()));
            // The guest chooses this number, so it has to be tested before it indexes the case
            // list. An option with discriminant 2 fails here, as it has two cases.
            if (v.bits >= cases.size()) return Trap(fmt::format("invalid discriminant {} for {} cases", v.bits, cases.size()));
            if (const CType* c = cases[v.bits]) {
                auto item = load_at(m, ptr + payload_offset(t), *c, enc);
                if (!item) return item;
                v.items.push_back(std::move(*item));
            }
            return v;
        }
        case K::Flags: {
            v.bits = read_le(m, ptr, elem_size(t));
            // Bits without a label are dropped: three labels give the mask 7. With 32 labels every
            // bit of the field is in use, so no mask is needed.
            if (t.labels.size() < 32) v.bits &= (1ull << t.labels.size()) - 1;
            return v;
        }
        case K::Own:
        case K::Borrow: v.bits = read_le(m, ptr, 4); return v;
        default: return Trap(fmt::format("a {} is not a value", describe(t)));
    }
}

}  // namespace

std::expected<Value, std::string> load(std::span<const std::uint8_t> memory, std::uint32_t ptr, const CType& t,
                                       StringEncoding encoding) {
    if (ptr % alignment(t)) return Trap(fmt::format("pointer {} is not aligned to {}", ptr, alignment(t)));
    // Widening the pointer first keeps the sum from wrapping. The rest of the load trusts this
    // range for everything stored inline.
    if (std::uint64_t{ptr} + elem_size(t) > memory.size())
        return Trap(fmt::format("pointer {} of {} bytes is out of bounds", ptr, elem_size(t)));
    return load_at(memory, ptr, t, encoding);
}

}  // namespace qm::wasm::component

namespace qm::wasm::component {

namespace {

void write_le(std::span<std::uint8_t> m, std::uint64_t at, std::uint64_t v, unsigned n) {
    // Keeps only the low n bytes, so a negative number held in 64 bits is stored in its narrow
    // form: -2 in one byte becomes 0xFE. The caller must have checked that the range lies within
    // m.
    for (unsigned i = 0; i < n; ++i) m[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::expected<std::uint32_t, std::string> allocate(LowerTarget& target, std::uint32_t align, std::uint64_t size) {
    // The limit is tested on the 64-bit size, before the narrowing cast that passes it to realloc.
    if (size > kMaxListByteLength) return Trap(fmt::format("a value of {} bytes is longer than the limit", size));
    auto p = target.realloc(align, static_cast<std::uint32_t>(size));
    if (!p) return p;
    if (*p % align) return Trap(fmt::format("realloc answered pointer {}, not aligned to {}", *p, align));
    // The pointer comes from the guest, so it is checked like any other. bytes() is asked for
    // after the call, because realloc may have grown the memory and changed the view.
    if (std::uint64_t{*p} + size > target.bytes().size())
        return Trap(fmt::format("realloc answered pointer {}, whose {} bytes run past the end of memory", *p, size));
    return p;
}

// The code points of a UTF-8 text the host made (so well formed).
std::vector<std::uint32_t> code_points(std::string_view s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Strips the length marker from the lead byte. For C3 A9, n is 2, C3 & 0x1F gives 3, and
        // (3 << 6) | 0x29 gives 0xE9.
        std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Copies a string into memory got from realloc: its pointer and its length in code units
// (tagged for latin1+utf16 when stored as UTF-16).
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> store_string(LowerTarget& target, const std::string& text,
                                                                                 StringEncoding enc) {
    // The text is encoded fully on the host first, so one realloc call can ask for the exact size.
    std::vector<std::uint8_t> bytes;
    std::uint32_t units = 0, align = 1;
    if (enc == StringEncoding::Utf8) {
        bytes.assign(text.begin(), text.end());
        units = static_cast<std::uint32_t>(bytes.size());
    } else {
        align = 2;
        const auto cps = code_points(text);
        // The compact form is used only if every code point fits one byte; a single character from
        // 0x100 upwards puts the whole text into UTF-16.
        const bool latin1 = enc == StringEncoding::Latin1Utf16 &&
                            std::all_of(cps.begin(), cps.end(), [](std::uint32_t c) { return c < 0x100; });
        if (latin1) {
            for (auto c : cps) bytes.push_back(static_cast<std::uint8_t>(c));
            units = static_cast<std::uint32_t>(bytes.size());
        } else {
            for (auto c : cps) {
                auto unit = [&](std::uint32_t u) {
                    bytes.push_back(static_cast<std::uint8_t>(u));
                    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
                };
                if (c >= 0x10000) {
                    // The reverse of the pairing in load_string: 0x1F600 less 0x10000 is 0xF600,
                    // whose upper bits give D83D and lower ten bits DE00.
                    unit(0xD800 + ((c - 0x10000) >> 10));
                    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
                } else {
                    unit(c);
                }
            }
            units = static_cast<std::uint32_t>(bytes.size() / 2);
            // The tag has to go on after the count is taken, and it lets the reader tell units
            // from latin-1 bytes. Three units are reported as 0x80000003.
            if (enc == StringEncoding::Latin1Utf16) units |= 1u << 31;
        }
    }
    auto at = allocate(target, align, bytes.size());
    if (!at) return Trap(at.error());
    // The view is taken only after allocate, since one obtained earlier could be stale once
    // realloc has run.
    auto m = target.bytes();
    if (!bytes.empty()) std::memcpy(m.data() + *at, bytes.data(), bytes.size());
    return std::pair{*at, units};
}

std::expected<void, std::string> store_at(LowerTarget& target, std::uint64_t ptr, const Value& v, const CType& t,
                                          StringEncoding enc);

// A list<u8> given as bytes rather than as values.
bool is_byte_list(const Value& v, const CType& t) {
    // An empty list does not count as a byte list, but that makes no difference: both forms then
    // have length 0. If both items and text are filled, the items win.
    const CType& e = *t.items[0];
    return e.kind == CType::Kind::Prim && e.prim == Prim::U8 && v.items.empty() && !v.text.empty();
}

// Has to choose between text and items as store_list does, or the length given to the guest would
// not match the elements written.
std::size_t list_length(const Value& v, const CType& t) { return is_byte_list(v, t) ? v.text.size() : v.items.size(); }

// Copies a list's elements into memory got from realloc; answers where they start.
std::expected<std::uint32_t, std::string> store_list(LowerTarget& target, const Value& v, const CType& t, StringEncoding enc) {
    const CType& e = *t.items[0];
    if (is_byte_list(v, t)) {
        auto at = allocate(target, 1, v.text.size());
        if (!at) return at;
        if (!v.text.empty()) std::memcpy(target.bytes().data() + *at, v.text.data(), v.text.size());
        return at;
    }
    const std::uint64_t size = std::uint64_t{elem_size(e)} * v.items.size();
    auto at = allocate(target, alignment(e), size);
    if (!at) return at;
    // The whole array is allocated before any element is stored. Strings and lists inside an
    // element then get blocks of their own, while their pointers go into the slots reserved here.
    for (std::size_t i = 0; i < v.items.size(); ++i)
        if (auto r = store_at(target, *at + i * elem_size(e), v.items[i], e, enc); !r) return Trap(r.error());
    return at;
}

std::expected<void, std::string> store_at(LowerTarget& target, std::uint64_t ptr, const Value& v, const CType& t,
                                          StringEncoding enc) {
    using K = CType::Kind;
    // Expects the aligned, in-bounds range that store or store_list has checked. The view is
    // fetched through target.bytes() at every write, as a nested string or list may call realloc
    // in between.
    switch (t.kind) {
        case K::Prim:
            switch (t.prim) {
                case Prim::F32: write_le(target.bytes(), ptr, std::bit_cast<std::uint32_t>(static_cast<float>(v.f)), 4); return {};
                case Prim::F64: write_le(target.bytes(), ptr, std::bit_cast<std::uint64_t>(v.f), 8); return {};
                case Prim::String: {
                    // The characters are placed first, because the pointer and length written at
                    // ptr are known only after that.
                    auto at = store_string(target, v.text, enc);
                    if (!at) return Trap(at.error());
                    write_le(target.bytes(), ptr, at->first, 4);
                    write_le(target.bytes(), ptr + 4, at->second, 4);
                    return {};
                }
                // Serves bool, char and the integers of each width: elem_size picks how many low
                // bytes of `bits` are written.
                default: write_le(target.bytes(), ptr, v.bits, elem_size(t)); return {};
            }
        case K::List: {
            auto at = store_list(target, v, t, enc);
            if (!at) return Trap(at.error());
            write_le(target.bytes(), ptr, *at, 4);
            write_le(target.bytes(), ptr + 4, list_length(v, t), 4);
            return {};
        }
        case K::Record:
        case K::Tuple: {
            const auto offsets = field_offsets(t);
            for (std::size_t i = 0; i < offsets.size() && i < v.items.size(); ++i) {
                const CType& f = t.kind == K::Record ? *t.named[i].second : *t.items[i];
                if (auto r = store_at(target, ptr + offsets[i], v.items[i], f, enc); !r) return r;
            }
            return {};
        }
        case K::Variant:
        case K::Enum:
        case K::Option:
        case K::Result: {
            const auto cases = payloads(t);
            write_le(target.bytes(), ptr, v.bits, discriminant_size(cases.size()));
            // The payload is written only when the discriminant names a case that has one and the
            // value carries it. Bytes of the payload area that are not used keep their previous
            // contents.
            if (v.bits < cases.size() && cases[v.bits] && !v.items.empty())
                return store_at(target, ptr + payload_offset(t), v.items[0], *cases[v.bits], enc);
            return {};
        }
        case K::Flags: write_le(target.bytes(), ptr, v.bits, elem_size(t)); return {};
        case K::Own:
        case K::Borrow: write_le(target.bytes(), ptr, v.bits, 4); return {};
        default: return Trap(fmt::format("a {} is not a value", describe(t)));
    }
}

}  // namespace

std::expected<void, std::string> store(LowerTarget& target, std::uint32_t ptr, const Value& v, const CType& t,
                                       StringEncoding encoding) {
    if (ptr % alignment(t)) return Trap(fmt::format("pointer {} is not aligned to {}", ptr, alignment(t)));
    // Checks the space for the outer value only; blocks for strings and lists inside it are
    // checked by allocate as they are made.
    if (std::uint64_t{ptr} + elem_size(t) > target.bytes().size())
        return Trap(fmt::format("pointer {} of {} bytes is out of bounds", ptr, elem_size(t)));
    return store_at(target, ptr, v, t, encoding);
}

std::uint64_t lowered_size(const Value& v, const CType& t) {
    using K = CType::Kind;
    // Starts with the inline size and adds what is stored out of line. Text counts by its host
    // byte length, and padding before separate blocks is not included.
    std::uint64_t n = elem_size(t);
    switch (t.kind) {
        case K::Prim:
            if (t.prim == Prim::String) n += v.text.size();
            return n;
        case K::List:
            // Elements live outside the list's own 8 bytes, so each counts in full. A list of the
            // strings "ab" and "cde" gives 8 + (8 + 2) + (8 + 3) = 29.
            for (const auto& i : v.items) n += lowered_size(i, *t.items[0]);
            return n + (v.items.empty() ? v.text.size() : 0);
        case K::Record:
        case K::Tuple:
            for (std::size_t i = 0; i < v.items.size(); ++i)
                n += lowered_size(v.items[i], t.kind == K::Record ? *t.named[i].second : *t.items[i]) - elem_size(
                         t.kind == K::Record ? *t.named[i].second : *t.items[i]);
            return n;
        case K::Variant:
        case K::Option:
        case K::Result: {
            const auto cases = payloads(t);
            if (v.bits < cases.size() && cases[v.bits] && !v.items.empty())
                n += lowered_size(v.items[0], *cases[v.bits]) - elem_size(*cases[v.bits]);
            return n;
        }
        default: return n;
    }
}

}  // namespace qm::wasm::component

namespace qm::wasm::component {

namespace {

std::uint32_t low32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

std::expected<Value, std::string> lift_flat_at(std::span<const std::uint8_t> m, std::span<const std::uint64_t> slots,
                                               std::size_t& at, const CType& t, StringEncoding enc) {
    using K = CType::Kind;
    // All nested calls share `at`, so values are taken strictly in order. Once the slots run out,
    // further reads give 0 and stay within the span.
    auto next = [&]() -> std::uint64_t { return at < slots.size() ? slots[at++] : 0; };
    Value v;
    v.kind = t.kind;
    switch (t.kind) {
        case K::Prim:
            switch (t.prim) {
                case Prim::Bool: v.bits = low32(next()) != 0; return v;
                // A narrow integer arrives in a wider slot whose upper bits are ignored. 0x1FE is
                // cut to 0xFE and then extended to -2.
                case Prim::S8: v.bits = sign_extend(next() & 0xFF, 1); return v;
                case Prim::U8: v.bits = next() & 0xFF; return v;
                case Prim::S16: v.bits = sign_extend(next() & 0xFFFF, 2); return v;
                case Prim::U16: v.bits = next() & 0xFFFF; return v;
                case Prim::S32: v.bits = sign_extend(low32(next()), 4); return v;
                case Prim::U32: v.bits = low32(next()); return v;
                case Prim::S64:
                case Prim::U64: v.bits = next(); return v;
                case Prim::F32: {
                    const float f = std::bit_cast<float>(low32(next()));
                    v.f = std::isnan(f) ? static_cast<double>(std::bit_cast<float>(0x7fc00000u)) : f;
                    return v;
                }
                case Prim::F64: {
                    const double d = std::bit_cast<double>(next());
                    v.f = std::isnan(d) ? std::bit_cast<double>(0x7ff8000000000000ull) : d;
                    return v;
                }
                case Prim::Char:
                    v.bits = low32(next());
                    if (v.bits >= 0x110000 || (v.bits >= 0xD800 && v.bits <= 0xDFFF))
                        return Trap(fmt::format("invalid char 0x{:x}", v.bits));
                    return v;
                case Prim::String: {
                    // The two initialisers run left to right, so the pointer takes the first slot
                    // and the length the second.
                    const std::uint32_t ptr = low32(next()), len = low32(next());
                    auto s = load_string(m, ptr, len, enc);
                    if (!s) return Trap(s.error());
                    v.text = std::move(*s);
                    return v;
                }
            }
            return v;
        case K::List: {
            const std::uint32_t ptr = low32(next()), len = low32(next());
            return load_list(m, ptr, len, t, enc);
        }
        case K::Record:
        case K::Tuple:
            for (std::size_t i = 0; i < (t.kind == K::Record ? t.named.size() : t.items.size()); ++i) {
                auto item = lift_flat_at(m, slots, at, t.kind == K::Record ? *t.named[i].second : *t.items[i], enc);
                // A failed field ends the lift at once, leaving the cursor wherever that field
                // stopped.
                if (!item) return item;
                v.items.push_back(std::move(*item));
            }
            return v;
        case K::Variant:
        case K::Enum:
        case K::Option:
        case K::Result: {
            const auto cases = payloads(t);
            v.bits = low32(next());
            if (v.bits >= cases.size()) return Trap(fmt::format("invalid discriminant {} for {} cases", v.bits, cases.size()));
            // Every case's payload reads from the same joined slots; what it does not use is padding.
            const std::size_t end = at + flatten_type(t).size() - 1;
            if (const CType* c = cases[v.bits]) {
                auto item = lift_flat_at(m, slots, at, *c, enc);
                if (!item) return item;
                v.items.push_back(std::move(*item));
            }
            // The cursor moves past the whole payload area, even if the active case read less.
            // Otherwise the next field would start in this value's padding.
            at = end;
            return v;
        }
        case K::Flags:
            v.bits = low32(next());
            if (t.labels.size() < 32) v.bits &= (1ull << t.labels.size()) - 1;
            return v;
        case K::Own:
        case K::Borrow: v.bits = low32(next()); return v;
        default: return Trap(fmt::format("a {} is not a value", describe(t)));
    }
}

std::expected<void, std::string> lower_flat_at(LowerTarget& target, const Value& v, const CType& t, StringEncoding enc,
                                               std::vector<std::uint64_t>& out) {
    using K = CType::Kind;
    // Scalars become slots only, while strings and lists are first copied into guest memory and
    // then represented by pointer and length. A failure can therefore leave slots already appended
    // to `out` and blocks already allocated.
    switch (t.kind) {
        case K::Prim:
            switch (t.prim) {
                case Prim::Bool: out.push_back(v.bits != 0); return {};
                case Prim::S64:
                case Prim::U64: out.push_back(v.bits); return {};
                case Prim::F32: {
                    const auto f = static_cast<float>(v.f);
                    // NaNs are reduced to the same fixed pattern that lifting uses, so their
                    // payload bits do not reach the guest.
                    out.push_back(std::isnan(f) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(f));
                    return {};
                }
                case Prim::F64:
                    out.push_back(std::isnan(v.f) ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t>(v.f));
                    return {};
                case Prim::String: {
                    auto at = store_string(target, v.text, enc);
                    if (!at) return Trap(at.error());
                    out.insert(out.end(), {at->first, at->second});
                    return {};
                }
                // The integers up to 32 bits and char share this path. A signed -2 goes out as
                // 0xFFFFFFFE, which keeps its sign within 32 bits.
                default: out.push_back(low32(v.bits)); return {};
            }
        case K::List: {
            auto at = store_list(target, v, t, enc);
            if (!at) return Trap(at.error());
            out.insert(out.end(), {*at, list_length(v, t)});
            return {};
        }
        case K::Record:
        case K::Tuple:
            for (std::size_t i = 0; i < v.items.size(); ++i)
                if (auto r = lower_flat_at(target, v.items[i], t.kind == K::Record ? *t.named[i].second : *t.items[i], enc, out); !r)
                    return r;
            return {};
        case K::Variant:
        case K::Enum:
        case K::Option:
        case K::Result: {
            const auto cases = payloads(t);
            out.push_back(low32(v.bits));
            // Taken after the discriminant is pushed, so it marks where the payload slots must end
            // whichever case is active.
            const std::size_t end = out.size() + flatten_type(t).size() - 1;
            if (v.bits < cases.size() && cases[v.bits] && !v.items.empty())
                if (auto r = lower_flat_at(target, v.items[0], *cases[v.bits], enc, out); !r) return r;
            // Fills the slots the active case left over with zeros, giving all cases the same slot
            // count and keeping later fields in their places.
            out.resize(end, 0);
            return {};
        }
        case K::Flags:
        case K::Own:
        case K::Borrow: out.push_back(low32(v.bits)); return {};
        default: return Trap(fmt::format("a {} is not a value", describe(t)));
    }
}

}  // namespace

std::expected<Value, std::string> lift_flat(std::span<const std::uint8_t> memory, std::span<const std::uint64_t> slots,
                                            std::size_t& cursor, const CType& t, StringEncoding encoding) {
    // The cursor is both input and output: passing the same variable again lifts the next value
    // from the slots that follow.
    return lift_flat_at(memory, slots, cursor, t, encoding);
}

std::expected<void, std::string> lower_flat(LowerTarget& target, const Value& v, const CType& t, StringEncoding encoding,
                                            std::vector<std::uint64_t>& out) {
    // Slots are appended to `out` without clearing it, so several values can be lowered one after
    // another into one vector.
    return lower_flat_at(target, v, t, encoding, out);
}

}  // namespace qm::wasm::component
