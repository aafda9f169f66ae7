#pragma once
// Float semantics the C library does not give as WebAssembly wants them, shared by the scalar
// and the vector instructions.
#include <cmath>
#include <cstdint>
#include <limits>

namespace qm::wasm::detail {

// min and max: a NaN operand gives a NaN (quietened, payload kept); -0 is below +0.
template <class F>
F wasm_min(F a, F b) {
    if (std::isnan(a)) return a + b;
    if (std::isnan(b)) return b + a;
    if (a == 0 && b == 0) return std::signbit(a) ? a : b;
    return a < b ? a : b;
}

template <class F>
F wasm_max(F a, F b) {
    if (std::isnan(a)) return a + b;
    if (std::isnan(b)) return b + a;
    if (a == 0 && b == 0) return std::signbit(a) ? b : a;
    return a > b ? a : b;
}

// Rounding keeps a NaN's payload but must quieten it, which the C library leaves undone.
template <class F>
F wasm_ceil(F a) { return std::isnan(a) ? a + a : std::ceil(a); }
template <class F>
F wasm_floor(F a) { return std::isnan(a) ? a + a : std::floor(a); }
template <class F>
F wasm_trunc(F a) { return std::isnan(a) ? a + a : std::trunc(a); }
template <class F>
F wasm_nearest(F a) { return std::isnan(a) ? a + a : std::nearbyint(a); }

// Sign, absolute value and copysign work on the bits, so NaN payloads pass unchanged.
constexpr std::uint64_t kF32Sign = 0x80000000u;
constexpr std::uint64_t kF64Sign = 0x8000000000000000ull;

// Float-to-integer conversion that traps: the truncated value must fit the target.
enum class Conv { Ok, Nan, Overflow };

template <class I, class F>
Conv trunc_checked(F x, I& out) {
    if (std::isnan(x)) return Conv::Nan;
    const long double t = std::trunc(static_cast<long double>(x));
    if (t < static_cast<long double>(std::numeric_limits<I>::min()) ||
        t > static_cast<long double>(std::numeric_limits<I>::max()))
        return Conv::Overflow;
    out = static_cast<I>(t);
    return Conv::Ok;
}

template <class I, class F>
I trunc_sat(F x) {
    if (std::isnan(x)) return 0;
    const long double t = std::trunc(static_cast<long double>(x));
    if (t < static_cast<long double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (t > static_cast<long double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(t);
}

}  // namespace qm::wasm::detail
