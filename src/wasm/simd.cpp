#include "wasm/simd.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include "wasm/float_ops.hpp"

namespace qm::wasm::detail {

namespace {

template <class T>
using Lanes = std::array<T, 16 / sizeof(T)>;

template <class T>
Lanes<T> get(const std::uint64_t* p) {
    Lanes<T> l;
    std::memcpy(l.data(), p, 16);
    return l;
}

template <class T>
void put(std::uint64_t* p, const Lanes<T>& l) {
    std::memcpy(p, l.data(), 16);
}

template <std::size_t N>
struct IntOf;
template <> struct IntOf<1> { using S = std::int8_t; using U = std::uint8_t; };
template <> struct IntOf<2> { using S = std::int16_t; using U = std::uint16_t; };
template <> struct IntOf<4> { using S = std::int32_t; using U = std::uint32_t; };
template <> struct IntOf<8> { using S = std::int64_t; using U = std::uint64_t; };

template <class T>
using S = typename IntOf<sizeof(T)>::S;
template <class T>
using U = typename IntOf<sizeof(T)>::U;

// The vector on top of the stack sits at sp - 2.
template <class T, class F>
void unop(std::uint64_t* sp, F f) {
    auto a = get<T>(sp - 2);
    for (auto& x : a) x = f(x);
    put(sp - 2, a);
}

template <class T, class F>
void binop(std::uint64_t*& sp, F f) {
    const auto b = get<T>(sp - 2);
    sp -= 2;
    auto a = get<T>(sp - 2);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = f(a[i], b[i]);
    put(sp - 2, a);
}

template <class T, class F>
void cmpop(std::uint64_t*& sp, F f) {
    const auto b = get<T>(sp - 2);
    sp -= 2;
    const auto a = get<T>(sp - 2);
    Lanes<S<T>> r;
    for (std::size_t i = 0; i < a.size(); ++i) r[i] = f(a[i], b[i]) ? S<T>(-1) : S<T>(0);
    put(sp - 2, r);
}

template <class T>
void shift(std::uint64_t*& sp, int kind) {  // 0 shl, 1 shr_s, 2 shr_u
    const auto count = static_cast<std::uint32_t>(*--sp) % (sizeof(T) * 8);
    if (kind == 0) {
        unop<U<T>>(sp, [count](U<T> a) { return U<T>(a << count); });
    } else if (kind == 1) {
        unop<S<T>>(sp, [count](S<T> a) { return S<T>(a >> count); });
    } else {
        unop<U<T>>(sp, [count](U<T> a) { return U<T>(a >> count); });
    }
}

template <class T>
T wrap_neg(T a) { return T(U<T>(0) - U<T>(a)); }

template <class Narrow, class Wide>
Narrow saturate(Wide v) {
    if (v < static_cast<Wide>(std::numeric_limits<Narrow>::min())) return std::numeric_limits<Narrow>::min();
    if (v > static_cast<Wide>(std::numeric_limits<Narrow>::max())) return std::numeric_limits<Narrow>::max();
    return static_cast<Narrow>(v);
}

// Two vectors of wide signed lanes into one of narrow lanes, saturated to Narrow's range.
template <class Wide, class Narrow>
void narrow(std::uint64_t*& sp) {
    const auto b = get<Wide>(sp - 2);
    sp -= 2;
    const auto a = get<Wide>(sp - 2);
    Lanes<Narrow> r;
    const std::size_t n = a.size();
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = saturate<Narrow>(a[i]);
        r[i + n] = saturate<Narrow>(b[i]);
    }
    put(sp - 2, r);
}

// Half the lanes (low or high) of `From`, widened to `To`.
template <class From, class To>
void extend(std::uint64_t* sp, bool high) {
    const auto a = get<From>(sp - 2);
    Lanes<To> r;
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<To>(a[i + (high ? r.size() : 0)]);
    put(sp - 2, r);
}

template <class From, class To>
void extmul(std::uint64_t*& sp, bool high) {
    const auto b = get<From>(sp - 2);
    sp -= 2;
    const auto a = get<From>(sp - 2);
    Lanes<To> r;
    const std::size_t off = high ? r.size() : 0;
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<To>(static_cast<To>(a[i + off]) * static_cast<To>(b[i + off]));
    put(sp - 2, r);
}

template <class From, class To>
void extadd_pairwise(std::uint64_t* sp) {
    const auto a = get<From>(sp - 2);
    Lanes<To> r;
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<To>(static_cast<To>(a[2 * i]) + static_cast<To>(a[2 * i + 1]));
    put(sp - 2, r);
}

template <class T>
void all_true(std::uint64_t*& sp) {
    const auto a = get<T>(sp - 2);
    bool all = true;
    for (T x : a) all = all && x != 0;
    sp -= 2;
    *sp++ = all ? 1 : 0;
}

template <class T>
void bitmask(std::uint64_t*& sp) {
    const auto a = get<S<T>>(sp - 2);
    std::uint32_t m = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] < 0) m |= 1u << i;
    sp -= 2;
    *sp++ = m;
}

template <class T>
void splat(std::uint64_t*& sp) {
    const std::uint64_t v = *--sp;
    Lanes<T> r;
    T lane;
    std::memcpy(&lane, &v, sizeof(T));
    r.fill(lane);
    put(sp, r);
    sp += 2;
}

// Integer lane arithmetic shared by the four lane widths.
template <class T>
bool int_arith(std::uint32_t k, std::uint64_t*& sp) {
    using SI = S<T>;
    using UI = U<T>;
    switch (k) {
        case 0: binop<UI>(sp, [](UI a, UI b) { return UI(a + b); }); return true;
        case 1: binop<UI>(sp, [](UI a, UI b) { return UI(a - b); }); return true;
        case 2: binop<UI>(sp, [](UI a, UI b) { return UI(static_cast<std::uint64_t>(a) * b); }); return true;
        case 3: binop<SI>(sp, [](SI a, SI b) { return a < b ? a : b; }); return true;
        case 4: binop<UI>(sp, [](UI a, UI b) { return a < b ? a : b; }); return true;
        case 5: binop<SI>(sp, [](SI a, SI b) { return a > b ? a : b; }); return true;
        case 6: binop<UI>(sp, [](UI a, UI b) { return a > b ? a : b; }); return true;
        case 12: unop<SI>(sp, [](SI a) { return a < 0 ? wrap_neg(a) : a; }); return true;
        case 13: unop<SI>(sp, [](SI a) { return wrap_neg(a); }); return true;
        default: break;
    }
    // Saturating arithmetic and rounding averages exist for 8- and 16-bit lanes only.
    if constexpr (sizeof(T) <= 2) {
        switch (k) {
            case 7: binop<SI>(sp, [](SI a, SI b) { return saturate<SI>(std::int32_t{a} + b); }); return true;
            case 8: binop<UI>(sp, [](UI a, UI b) { return saturate<UI>(std::int32_t{a} + b); }); return true;
            case 9: binop<SI>(sp, [](SI a, SI b) { return saturate<SI>(std::int32_t{a} - b); }); return true;
            case 10: binop<UI>(sp, [](UI a, UI b) { return saturate<UI>(std::int32_t{a} - b); }); return true;
            case 11: binop<UI>(sp, [](UI a, UI b) { return UI((std::uint32_t{a} + b + 1) >> 1); }); return true;
            default: break;
        }
    }
    return false;
}

template <class T>
void int_cmp(std::uint32_t k, std::uint64_t*& sp) {
    using SI = S<T>;
    using UI = U<T>;
    switch (k) {
        case 0: cmpop<UI>(sp, [](UI a, UI b) { return a == b; }); break;
        case 1: cmpop<UI>(sp, [](UI a, UI b) { return a != b; }); break;
        case 2: cmpop<SI>(sp, [](SI a, SI b) { return a < b; }); break;
        case 3: cmpop<UI>(sp, [](UI a, UI b) { return a < b; }); break;
        case 4: cmpop<SI>(sp, [](SI a, SI b) { return a > b; }); break;
        case 5: cmpop<UI>(sp, [](UI a, UI b) { return a > b; }); break;
        case 6: cmpop<SI>(sp, [](SI a, SI b) { return a <= b; }); break;
        case 7: cmpop<UI>(sp, [](UI a, UI b) { return a <= b; }); break;
        case 8: cmpop<SI>(sp, [](SI a, SI b) { return a >= b; }); break;
        case 9: cmpop<UI>(sp, [](UI a, UI b) { return a >= b; }); break;
    }
}

template <class F>
void float_cmp(std::uint32_t k, std::uint64_t*& sp) {
    switch (k) {
        case 0: cmpop<F>(sp, [](F a, F b) { return a == b; }); break;
        case 1: cmpop<F>(sp, [](F a, F b) { return a != b; }); break;
        case 2: cmpop<F>(sp, [](F a, F b) { return a < b; }); break;
        case 3: cmpop<F>(sp, [](F a, F b) { return a > b; }); break;
        case 4: cmpop<F>(sp, [](F a, F b) { return a <= b; }); break;
        case 5: cmpop<F>(sp, [](F a, F b) { return a >= b; }); break;
    }
}

// abs neg _ sqrt add sub mul div min max pmin pmax, in opcode order from 0xE0 (f32) / 0xEC (f64).
template <class F>
void float_arith(std::uint32_t k, std::uint64_t*& sp) {
    using UI = U<F>;
    constexpr UI sign = UI(1) << (sizeof(F) * 8 - 1);
    switch (k) {
        case 0: unop<UI>(sp, [](UI a) { return UI(a & ~sign); }); break;
        case 1: unop<UI>(sp, [](UI a) { return UI(a ^ sign); }); break;
        case 3: unop<F>(sp, [](F a) { return std::sqrt(a); }); break;
        case 4: binop<F>(sp, [](F a, F b) { return a + b; }); break;
        case 5: binop<F>(sp, [](F a, F b) { return a - b; }); break;
        case 6: binop<F>(sp, [](F a, F b) { return a * b; }); break;
        case 7: binop<F>(sp, [](F a, F b) { return a / b; }); break;
        case 8: binop<F>(sp, [](F a, F b) { return wasm_min(a, b); }); break;
        case 9: binop<F>(sp, [](F a, F b) { return wasm_max(a, b); }); break;
        case 10: binop<F>(sp, [](F a, F b) { return b < a ? b : a; }); break;
        case 11: binop<F>(sp, [](F a, F b) { return a < b ? b : a; }); break;
    }
}

template <class F>
void float_round(std::uint32_t k, std::uint64_t* sp) {  // ceil floor trunc nearest
    switch (k) {
        case 0: unop<F>(sp, [](F a) { return wasm_ceil(a); }); break;
        case 1: unop<F>(sp, [](F a) { return wasm_floor(a); }); break;
        case 2: unop<F>(sp, [](F a) { return wasm_trunc(a); }); break;
        case 3: unop<F>(sp, [](F a) { return wasm_nearest(a); }); break;
    }
}

template <class T>
void extract(std::uint64_t*& sp, std::uint8_t lane, bool sign) {
    const auto a = get<T>(sp - 2);
    sp -= 2;
    std::uint64_t v = 0;
    if constexpr (std::is_integral_v<T> && sizeof(T) < 4) {
        v = sign ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<S<T>>(a[lane])))
                 : static_cast<std::uint32_t>(static_cast<U<T>>(a[lane]));
    } else {
        std::memcpy(&v, &a[lane], sizeof(T));
    }
    *sp++ = v;
}

template <class T>
void replace(std::uint64_t*& sp, std::uint8_t lane) {
    const std::uint64_t v = *--sp;
    auto a = get<T>(sp - 2);
    std::memcpy(&a[lane], &v, sizeof(T));
    put(sp - 2, a);
}

}  // namespace

std::uint64_t* run_simd(const Instr& in, std::uint64_t* sp, std::uint8_t* mem, std::uint64_t mem_size,
                        const Function& body) {
    const std::uint32_t k = in.op - kPrefixFD;
    // Memory forms first: they take the address, and maybe a vector, from the stack.
    auto address = [&](std::uint64_t* addr_slot, std::uint64_t size, std::uint64_t& ea) {
        ea = static_cast<std::uint32_t>(*addr_slot) + in.b;
        return ea + size <= mem_size;
    };
    std::uint64_t ea = 0;
    switch (k) {
        case 0x00: {
            if (!address(sp - 1, 16, ea)) return nullptr;
            std::memcpy(sp - 1, mem + ea, 16);
            ++sp;
            return sp;
        }
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: {
            if (!address(sp - 1, 8, ea)) return nullptr;
            --sp;
            std::uint64_t half;
            std::memcpy(&half, mem + ea, 8);
            std::uint64_t tmp[2] = {half, 0};
            std::uint64_t* t = tmp + 2;
            switch (k) {
                case 0x01: extend<std::int8_t, std::int16_t>(t, false); break;
                case 0x02: extend<std::uint8_t, std::uint16_t>(t, false); break;
                case 0x03: extend<std::int16_t, std::int32_t>(t, false); break;
                case 0x04: extend<std::uint16_t, std::uint32_t>(t, false); break;
                case 0x05: extend<std::int32_t, std::int64_t>(t, false); break;
                case 0x06: extend<std::uint32_t, std::uint64_t>(t, false); break;
            }
            sp[0] = tmp[0];
            sp[1] = tmp[1];
            sp += 2;
            return sp;
        }
        case 0x07: case 0x08: case 0x09: case 0x0A: {
            const std::uint64_t size = std::uint64_t{1} << (k - 0x07);
            if (!address(sp - 1, size, ea)) return nullptr;
            std::uint64_t v = 0;
            std::memcpy(&v, mem + ea, size);
            sp[-1] = v;
            switch (k) {
                case 0x07: splat<std::uint8_t>(sp); break;
                case 0x08: splat<std::uint16_t>(sp); break;
                case 0x09: splat<std::uint32_t>(sp); break;
                case 0x0A: splat<std::uint64_t>(sp); break;
            }
            return sp;
        }
        case 0x0B: {
            if (!address(sp - 3, 16, ea)) return nullptr;
            std::memcpy(mem + ea, sp - 2, 16);
            sp -= 3;
            return sp;
        }
        case 0x5C: case 0x5D: {
            const std::uint64_t size = k == 0x5C ? 4 : 8;
            if (!address(sp - 1, size, ea)) return nullptr;
            std::uint64_t v = 0;
            std::memcpy(&v, mem + ea, size);
            sp[-1] = v;
            *sp++ = 0;
            return sp;
        }
        case 0x54: case 0x55: case 0x56: case 0x57: case 0x58: case 0x59: case 0x5A: case 0x5B: {
            const std::uint64_t size = std::uint64_t{1} << ((k - 0x54) & 3);
            if (!address(sp - 3, size, ea)) return nullptr;
            std::uint8_t bytes[16];
            std::memcpy(bytes, sp - 2, 16);
            if (k <= 0x57) {
                std::memcpy(bytes + in.x * size, mem + ea, size);
                std::memcpy(sp - 3, bytes, 16);
                sp -= 1;
            } else {
                std::memcpy(mem + ea, bytes + in.x * size, size);
                sp -= 3;
            }
            return sp;
        }
        default: break;
    }

    switch (k) {
        case 0x0C: {
            std::memcpy(sp, body.v128_constants[in.a].data(), 16);
            sp += 2;
            break;
        }
        case 0x0D: {
            const auto b = get<std::uint8_t>(sp - 2);
            sp -= 2;
            const auto a = get<std::uint8_t>(sp - 2);
            const V128& lanes = body.v128_constants[in.a];
            Lanes<std::uint8_t> r;
            for (std::size_t i = 0; i < 16; ++i) r[i] = lanes[i] < 16 ? a[lanes[i]] : b[lanes[i] - 16];
            put(sp - 2, r);
            break;
        }
        case 0x0E: {
            const auto idx = get<std::uint8_t>(sp - 2);
            sp -= 2;
            const auto a = get<std::uint8_t>(sp - 2);
            Lanes<std::uint8_t> r;
            for (std::size_t i = 0; i < 16; ++i) r[i] = idx[i] < 16 ? a[idx[i]] : 0;
            put(sp - 2, r);
            break;
        }
        case 0x0F: splat<std::uint8_t>(sp); break;
        case 0x10: splat<std::uint16_t>(sp); break;
        case 0x11: case 0x13: splat<std::uint32_t>(sp); break;
        case 0x12: case 0x14: splat<std::uint64_t>(sp); break;
        case 0x15: extract<std::int8_t>(sp, in.x, true); break;
        case 0x16: extract<std::int8_t>(sp, in.x, false); break;
        case 0x17: replace<std::uint8_t>(sp, in.x); break;
        case 0x18: extract<std::int16_t>(sp, in.x, true); break;
        case 0x19: extract<std::int16_t>(sp, in.x, false); break;
        case 0x1A: replace<std::uint16_t>(sp, in.x); break;
        case 0x1B: case 0x1F: extract<std::uint32_t>(sp, in.x, false); break;
        case 0x1C: case 0x20: replace<std::uint32_t>(sp, in.x); break;
        case 0x1D: case 0x21: extract<std::uint64_t>(sp, in.x, false); break;
        case 0x1E: case 0x22: replace<std::uint64_t>(sp, in.x); break;
        case 0x4D: unop<std::uint64_t>(sp, [](std::uint64_t a) { return ~a; }); break;
        case 0x4E: binop<std::uint64_t>(sp, [](std::uint64_t a, std::uint64_t b) { return a & b; }); break;
        case 0x4F: binop<std::uint64_t>(sp, [](std::uint64_t a, std::uint64_t b) { return a & ~b; }); break;
        case 0x50: binop<std::uint64_t>(sp, [](std::uint64_t a, std::uint64_t b) { return a | b; }); break;
        case 0x51: binop<std::uint64_t>(sp, [](std::uint64_t a, std::uint64_t b) { return a ^ b; }); break;
        case 0x52: {
            const std::uint64_t clo = sp[-2], chi = sp[-1];
            sp -= 2;
            const std::uint64_t blo = sp[-2], bhi = sp[-1];
            sp -= 2;
            sp[-2] = (sp[-2] & clo) | (blo & ~clo);
            sp[-1] = (sp[-1] & chi) | (bhi & ~chi);
            break;
        }
        case 0x53: {
            const bool any = (sp[-2] | sp[-1]) != 0;
            sp -= 2;
            *sp++ = any ? 1 : 0;
            break;
        }
        case 0x5E: {
            const auto a = get<double>(sp - 2);
            Lanes<float> r{static_cast<float>(a[0]), static_cast<float>(a[1]), 0.0f, 0.0f};
            put(sp - 2, r);
            break;
        }
        case 0x5F: {
            const auto a = get<float>(sp - 2);
            Lanes<double> r{static_cast<double>(a[0]), static_cast<double>(a[1])};
            put(sp - 2, r);
            break;
        }
        case 0x62: unop<std::uint8_t>(sp, [](std::uint8_t a) { return static_cast<std::uint8_t>(std::popcount(a)); }); break;
        case 0x63: all_true<std::uint8_t>(sp); break;
        case 0x64: bitmask<std::uint8_t>(sp); break;
        case 0x65: narrow<std::int16_t, std::int8_t>(sp); break;
        case 0x66: narrow<std::int16_t, std::uint8_t>(sp); break;
        case 0x67: case 0x68: case 0x69: case 0x6A: float_round<float>(k - 0x67, sp); break;
        case 0x6B: case 0x6C: case 0x6D: shift<std::uint8_t>(sp, static_cast<int>(k - 0x6B)); break;
        case 0x74: case 0x75: float_round<double>(k - 0x74, sp); break;
        case 0x7A: float_round<double>(2, sp); break;
        case 0x94: float_round<double>(3, sp); break;
        case 0x7C: extadd_pairwise<std::int8_t, std::int16_t>(sp); break;
        case 0x7D: extadd_pairwise<std::uint8_t, std::uint16_t>(sp); break;
        case 0x7E: extadd_pairwise<std::int16_t, std::int32_t>(sp); break;
        case 0x7F: extadd_pairwise<std::uint16_t, std::uint32_t>(sp); break;
        case 0x82:
            binop<std::int16_t>(sp, [](std::int16_t a, std::int16_t b) {
                return saturate<std::int16_t>((std::int32_t{a} * b + 0x4000) >> 15);
            });
            break;
        case 0x83: all_true<std::uint16_t>(sp); break;
        case 0x84: bitmask<std::uint16_t>(sp); break;
        case 0x85: narrow<std::int32_t, std::int16_t>(sp); break;
        case 0x86: narrow<std::int32_t, std::uint16_t>(sp); break;
        case 0x87: extend<std::int8_t, std::int16_t>(sp, false); break;
        case 0x88: extend<std::int8_t, std::int16_t>(sp, true); break;
        case 0x89: extend<std::uint8_t, std::uint16_t>(sp, false); break;
        case 0x8A: extend<std::uint8_t, std::uint16_t>(sp, true); break;
        case 0x8B: case 0x8C: case 0x8D: shift<std::uint16_t>(sp, static_cast<int>(k - 0x8B)); break;
        case 0x9C: extmul<std::int8_t, std::int16_t>(sp, false); break;
        case 0x9D: extmul<std::int8_t, std::int16_t>(sp, true); break;
        case 0x9E: extmul<std::uint8_t, std::uint16_t>(sp, false); break;
        case 0x9F: extmul<std::uint8_t, std::uint16_t>(sp, true); break;
        case 0xA3: all_true<std::uint32_t>(sp); break;
        case 0xA4: bitmask<std::uint32_t>(sp); break;
        case 0xA7: extend<std::int16_t, std::int32_t>(sp, false); break;
        case 0xA8: extend<std::int16_t, std::int32_t>(sp, true); break;
        case 0xA9: extend<std::uint16_t, std::uint32_t>(sp, false); break;
        case 0xAA: extend<std::uint16_t, std::uint32_t>(sp, true); break;
        case 0xAB: case 0xAC: case 0xAD: shift<std::uint32_t>(sp, static_cast<int>(k - 0xAB)); break;
        case 0xBA: {
            const auto b = get<std::int16_t>(sp - 2);
            sp -= 2;
            const auto a = get<std::int16_t>(sp - 2);
            Lanes<std::int32_t> r;
            for (std::size_t i = 0; i < 4; ++i)
                r[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::int32_t{a[2 * i]} * b[2 * i]) +
                                                 static_cast<std::uint32_t>(std::int32_t{a[2 * i + 1]} * b[2 * i + 1]));
            put(sp - 2, r);
            break;
        }
        case 0xBC: extmul<std::int16_t, std::int32_t>(sp, false); break;
        case 0xBD: extmul<std::int16_t, std::int32_t>(sp, true); break;
        case 0xBE: extmul<std::uint16_t, std::uint32_t>(sp, false); break;
        case 0xBF: extmul<std::uint16_t, std::uint32_t>(sp, true); break;
        case 0xC3: all_true<std::uint64_t>(sp); break;
        case 0xC4: bitmask<std::uint64_t>(sp); break;
        case 0xC7: extend<std::int32_t, std::int64_t>(sp, false); break;
        case 0xC8: extend<std::int32_t, std::int64_t>(sp, true); break;
        case 0xC9: extend<std::uint32_t, std::uint64_t>(sp, false); break;
        case 0xCA: extend<std::uint32_t, std::uint64_t>(sp, true); break;
        case 0xCB: case 0xCC: case 0xCD: shift<std::uint64_t>(sp, static_cast<int>(k - 0xCB)); break;
        case 0xD6: int_cmp<std::uint64_t>(0, sp); break;
        case 0xD7: int_cmp<std::uint64_t>(1, sp); break;
        case 0xD8: int_cmp<std::uint64_t>(2, sp); break;
        case 0xD9: int_cmp<std::uint64_t>(4, sp); break;
        case 0xDA: int_cmp<std::uint64_t>(6, sp); break;
        case 0xDB: int_cmp<std::uint64_t>(8, sp); break;
        case 0xDC: extmul<std::int32_t, std::int64_t>(sp, false); break;
        case 0xDD: extmul<std::int32_t, std::int64_t>(sp, true); break;
        case 0xDE: extmul<std::uint32_t, std::uint64_t>(sp, false); break;
        case 0xDF: extmul<std::uint32_t, std::uint64_t>(sp, true); break;
        case 0xF8: {
            auto a = get<float>(sp - 2);
            Lanes<std::int32_t> r;
            for (std::size_t i = 0; i < 4; ++i) r[i] = trunc_sat<std::int32_t>(a[i]);
            put(sp - 2, r);
            break;
        }
        case 0xF9: {
            auto a = get<float>(sp - 2);
            Lanes<std::uint32_t> r;
            for (std::size_t i = 0; i < 4; ++i) r[i] = trunc_sat<std::uint32_t>(a[i]);
            put(sp - 2, r);
            break;
        }
        case 0xFA: {
            auto a = get<std::int32_t>(sp - 2);
            Lanes<float> r;
            for (std::size_t i = 0; i < 4; ++i) r[i] = static_cast<float>(a[i]);
            put(sp - 2, r);
            break;
        }
        case 0xFB: {
            auto a = get<std::uint32_t>(sp - 2);
            Lanes<float> r;
            for (std::size_t i = 0; i < 4; ++i) r[i] = static_cast<float>(a[i]);
            put(sp - 2, r);
            break;
        }
        case 0xFC: case 0xFD: {
            auto a = get<double>(sp - 2);
            Lanes<std::uint32_t> r{};
            for (std::size_t i = 0; i < 2; ++i)
                r[i] = k == 0xFC ? static_cast<std::uint32_t>(trunc_sat<std::int32_t>(a[i])) : trunc_sat<std::uint32_t>(a[i]);
            put(sp - 2, r);
            break;
        }
        case 0xFE: case 0xFF: {
            auto a = get<std::uint32_t>(sp - 2);
            Lanes<double> r;
            for (std::size_t i = 0; i < 2; ++i)
                r[i] = k == 0xFE ? static_cast<double>(static_cast<std::int32_t>(a[i])) : static_cast<double>(a[i]);
            put(sp - 2, r);
            break;
        }
        default:
            if (k >= 0x23 && k <= 0x2C) {
                int_cmp<std::uint8_t>(k - 0x23, sp);
            } else if (k >= 0x2D && k <= 0x36) {
                int_cmp<std::uint16_t>(k - 0x2D, sp);
            } else if (k >= 0x37 && k <= 0x40) {
                int_cmp<std::uint32_t>(k - 0x37, sp);
            } else if (k >= 0x41 && k <= 0x46) {
                float_cmp<float>(k - 0x41, sp);
            } else if (k >= 0x47 && k <= 0x4C) {
                float_cmp<double>(k - 0x47, sp);
            } else if (k >= 0xE0 && k <= 0xEB) {
                float_arith<float>(k - 0xE0, sp);
            } else if (k >= 0xEC && k <= 0xF7) {
                float_arith<double>(k - 0xEC, sp);
            } else {
                // Integer arithmetic, by lane width: add sub mul min_s min_u max_s max_u add_sat_s
                // add_sat_u sub_sat_s sub_sat_u avgr_u abs neg.
                struct Row {
                    std::uint32_t op;
                    int width;
                    std::uint32_t kind;
                };
                static constexpr Row kRows[] = {
                    {0x6E, 1, 0}, {0x71, 1, 1}, {0x76, 1, 3}, {0x77, 1, 4}, {0x78, 1, 5}, {0x79, 1, 6},
                    {0x6F, 1, 7}, {0x70, 1, 8}, {0x72, 1, 9}, {0x73, 1, 10}, {0x7B, 1, 11}, {0x60, 1, 12},
                    {0x61, 1, 13},
                    {0x8E, 2, 0}, {0x91, 2, 1}, {0x95, 2, 2}, {0x96, 2, 3}, {0x97, 2, 4}, {0x98, 2, 5},
                    {0x99, 2, 6}, {0x8F, 2, 7}, {0x90, 2, 8}, {0x92, 2, 9}, {0x93, 2, 10}, {0x9B, 2, 11},
                    {0x80, 2, 12}, {0x81, 2, 13},
                    {0xAE, 4, 0}, {0xB1, 4, 1}, {0xB5, 4, 2}, {0xB6, 4, 3}, {0xB7, 4, 4}, {0xB8, 4, 5},
                    {0xB9, 4, 6}, {0xA0, 4, 12}, {0xA1, 4, 13},
                    {0xCE, 8, 0}, {0xD1, 8, 1}, {0xD5, 8, 2}, {0xC0, 8, 12}, {0xC1, 8, 13},
                };
                for (const Row& row : kRows) {
                    if (row.op != k) continue;
                    switch (row.width) {
                        case 1: int_arith<std::uint8_t>(row.kind, sp); break;
                        case 2: int_arith<std::uint16_t>(row.kind, sp); break;
                        case 4: int_arith<std::uint32_t>(row.kind, sp); break;
                        case 8: int_arith<std::uint64_t>(row.kind, sp); break;
                    }
                    break;
                }
            }
    }
    return sp;
}

}  // namespace qm::wasm::detail
