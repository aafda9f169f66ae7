/* What every program here shares: fixed-width types, the output buffer the drivers read, and
 * the export of `run` and `out`. A program is built twice, freestanding for wasm32 and natively,
 * and must write the same bytes in both. `run(n, seed)` starts from scratch on every call. */
#ifndef QM_KERNEL_H
#define QM_KERNEL_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef int i32;
typedef long long i64;

#ifdef __wasm__
#define EXPORT(name) __attribute__((export_name(name)))
#else
#define EXPORT(name)
#endif

#define OUT_CAPACITY (1 << 18)
static u8 out_buf[OUT_CAPACITY];
static u32 out_len;

EXPORT("out") u8* out(void) { return out_buf; }

static void put_u8(u32 v) {
    if (out_len < OUT_CAPACITY) out_buf[out_len++] = (u8)v;
}
static void put_u32(u32 v) {
    for (int i = 0; i < 4; ++i) put_u8(v >> (8 * i));
}
static void put_u64(u64 v) {
    for (int i = 0; i < 8; ++i) put_u8((u32)(v >> (8 * i)));
}
/* A NaN's sign and payload may differ between engines; every NaN is written as one pattern. */
static void put_f64(double d) {
    u64 bits;
    __builtin_memcpy(&bits, &d, 8);
    if (d != d) bits = 0x7FF8000000000000ull;
    put_u64(bits);
}
static void put_f32(float f) {
    u32 bits;
    __builtin_memcpy(&bits, &f, 4);
    if (f != f) bits = 0x7FC00000u;
    put_u32(bits);
}

/* A small, fast pseudo-random sequence (xorshift64*), the same on every build. */
static u64 rng_state;
static void rng_seed(u32 seed) { rng_state = 0x9E3779B97F4A7C15ull ^ ((u64)seed * 0xBF58476D1CE4E5B9ull) ^ 1; }
static u64 rng_next(void) {
    rng_state ^= rng_state >> 12;
    rng_state ^= rng_state << 25;
    rng_state ^= rng_state >> 27;
    return rng_state * 0x2545F4914F6CDD1Dull;
}

#endif
