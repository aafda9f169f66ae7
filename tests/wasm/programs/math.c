/* Integer and floating-point arithmetic over edge values (zero, one, minus one, the extremes of
 * each width, powers of two, infinities, signed zeros, NaN, subnormals) followed by `n`
 * generated values: division and remainder, shifts and rotations by any count, bit counts,
 * sign extension, conversions both ways, rounding and square roots. Every operation C leaves
 * undefined (division by zero, the most negative number divided by minus one, float-to-integer
 * conversion out of range) is avoided by the program itself. */
#include "kernel.h"

static const u32 edge32[] = {0, 1, 2, 3, 7, 31, 32, 33, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                             0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x12345678u};
static const u64 edge64[] = {0, 1, 2, 63, 64, 65, 0xFFFFFFFFull, 0x100000000ull, 0x7FFFFFFFFFFFFFFFull,
                             0x8000000000000000ull, 0x8000000000000001ull, 0xFFFFFFFFFFFFFFFFull,
                             0x0123456789ABCDEFull};
static const double edgef[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1.5, 2.5, -2.5, 3.5, 1e-310, -1e-310,
                               4.9406564584124654e-324, 2147483647.0, 2147483648.0, -2147483648.0,
                               -2147483649.0, 4294967295.0, 4294967296.0, 9.2233720368547758e18,
                               1.8446744073709552e19, 1e300, -1e300, 3.4028234663852886e38,
                               1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0, 0.1, 1.0 / 3.0};

#define N_EDGE32 (sizeof edge32 / sizeof edge32[0])
#define N_EDGE64 (sizeof edge64 / sizeof edge64[0])
#define N_EDGEF (sizeof edgef / sizeof edgef[0])

static u32 clz32(u32 x) { return x ? (u32)__builtin_clz(x) : 32; }
static u32 ctz32(u32 x) { return x ? (u32)__builtin_ctz(x) : 32; }
static u64 clz64(u64 x) { return x ? (u64)__builtin_clzll(x) : 64; }
static u32 rotl32(u32 x, u32 r) { r &= 31; return r ? (x << r) | (x >> (32 - r)) : x; }
static u64 rotr64(u64 x, u64 r) { r &= 63; return r ? (x >> r) | (x << (64 - r)) : x; }

static void ints32(u32 a, u32 b) {
    i32 sa = (i32)a, sb = (i32)b;
    put_u32(a + b);
    put_u32(a - b);
    put_u32(a * b);
    put_u32(b ? a / b : 0xDEAD);
    put_u32(b ? a % b : 0xDEAD);
    if (sb != 0 && !(sa == (i32)0x80000000u && sb == -1)) {
        put_u32((u32)(sa / sb));
        put_u32((u32)(sa % sb));
    }
    put_u32(a << (b & 31));
    put_u32(a >> (b & 31));
    put_u32((u32)(sa >> (b & 31)));
    put_u32(rotl32(a, b));
    put_u32((sa < sb) | (a < b) << 1 | (sa >= sb) << 2 | (a == b) << 3);
}

static void ints64(u64 a, u64 b) {
    i64 sa = (i64)a, sb = (i64)b;
    put_u64(a + b);
    put_u64(a * b);
    put_u64(b ? a / b : 0xDEAD);
    put_u64(b ? a % b : 0xDEAD);
    if (sb != 0 && !(sa == (i64)0x8000000000000000ull && sb == -1)) {
        put_u64((u64)(sa / sb));
        put_u64((u64)(sa % sb));
    }
    put_u64(a << (b & 63));
    put_u64((u64)(sa >> (b & 63)));
    put_u64(rotr64(a, b));
    put_u32((sa < sb) | (a < b) << 1);
}

static void bits(u64 x) {
    u32 lo = (u32)x;
    put_u32(clz32(lo));
    put_u32(ctz32(lo));
    put_u32((u32)__builtin_popcount(lo));
    put_u64(clz64(x));
    put_u64((u64)__builtin_popcountll(x));
    put_u32((u32)(i32)(signed char)lo);
    put_u32((u32)(i32)(short)lo);
    put_u64((u64)(i64)(i32)lo);
    put_u64((u64)(i64)(signed char)lo);
    /* integer to float, both widths and signs */
    put_f64((double)(i32)lo);
    put_f64((double)lo);
    put_f64((double)(i64)x);
    put_f64((double)x);
    put_f32((float)(i64)x);
    put_f32((float)x);
    put_f32((float)lo);
}

/* Float to integer only where C defines it; the program reports the range check itself. */
static void to_int(double d) {
    if (d > -2147483649.0 && d < 2147483648.0) put_u32((u32)(i32)d); else put_u32(0xBAD0);
    if (d > -1.0 && d < 4294967296.0) put_u32((u32)d); else put_u32(0xBAD1);
    if (d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) put_u64((u64)(i64)d); else put_u32(0xBAD2);
    if (d > -1.0 && d < 1.8446744073709552e19) put_u64((u64)d); else put_u32(0xBAD3);
}

static void floats(double a, double b) {
    put_f64(a + b);
    put_f64(a - b);
    put_f64(a * b);
    put_f64(a / b);
    put_f64(__builtin_sqrt(a));
    put_f64(__builtin_floor(a));
    put_f64(__builtin_ceil(a));
    put_f64(__builtin_trunc(a));
    put_f64(__builtin_nearbyint(a));
    put_f64(__builtin_fabs(a));
    put_f64(__builtin_copysign(a, b));
    put_u32((a < b) | (a <= b) << 1 | (a == b) << 2 | (a != b) << 3 | (a > b) << 4);
    float fa = (float)a, fb = (float)b;
    put_f32(fa);
    put_f32(fa + fb);
    put_f32(fa * fb);
    put_f32(fa / fb);
    put_f32(__builtin_sqrtf(fa));
    put_f32(__builtin_nearbyintf(fa));
    put_f64((double)fa);
    to_int(a);
    to_int((double)fa);
}

static double random_double(void) {
    u64 r = rng_next();
    switch (r & 3) {
        case 0: return (double)(i64)rng_next() / (double)(rng_next() | 1);
        case 1: { double d; u64 bits = rng_next(); __builtin_memcpy(&d, &bits, 8); return d; }
        case 2: return (double)(i32)(r >> 32) + 0.5;
        default: return (double)(r >> 40) * 1e-3;
    }
}

EXPORT("run") u32 run(u32 n, u32 seed) {
    out_len = 0;
    rng_seed(seed);
    for (u32 i = 0; i < N_EDGE32; ++i)
        for (u32 j = 0; j < N_EDGE32; j += 3) ints32(edge32[i], edge32[j]);
    for (u32 i = 0; i < N_EDGE64; ++i)
        for (u32 j = 0; j < N_EDGE64; ++j) ints64(edge64[i], edge64[j]);
    for (u32 i = 0; i < N_EDGE64; ++i) bits(edge64[i]);
    for (u32 i = 0; i < N_EDGEF; ++i)
        for (u32 j = 0; j < N_EDGEF; j += 4) floats(edgef[i], edgef[j]);
    u64 acc = 0;
    for (u32 i = 0; i < n; ++i) {
        u64 a = rng_next(), b = rng_next() >> (i & 63);
        u32 before = out_len;
        ints32((u32)a, (u32)b);
        ints64(a, b);
        bits(a);
        floats(random_double(), random_double());
        /* fold what this round wrote so that long runs fit the buffer */
        for (u32 k = before; k < out_len; ++k) acc = acc * 131 + out_buf[k];
        out_len = before;
    }
    put_u64(acc);
    return out_len;
}
