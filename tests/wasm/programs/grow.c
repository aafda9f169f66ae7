/* Memory growth: a bump allocator that asks for pages as it goes, fills what it got, and reads
 * it all back after more growth. Natively the pages come from a static arena. Output is relative
 * to the size at the start (which differs between builds): the page counts each growth
 * returned, whether data survived growth, the checksum of everything written, and the failure
 * of a growth past the 4 GiB address space. */
#include "kernel.h"

#define PAGE 65536u
#define MAX_GROWN 256u

#ifdef __wasm__
static u32 pages_now(void) { return (u32)__builtin_wasm_memory_size(0); }
static i32 grow_pages(u32 n) { return (i32)__builtin_wasm_memory_grow(0, n); }
static u8* page_at(u32 page, u32 base) { (void)base; return (u8*)0 + (unsigned long)page * PAGE; }
#else
static u8 arena[MAX_GROWN * PAGE];
static u32 fake_pages;
static u32 pages_now(void) { return fake_pages; }
static i32 grow_pages(u32 n) {
    if ((u64)fake_pages + n > 65536u) return -1;
    u32 old = fake_pages;
    fake_pages += n;
    return (i32)old;
}
static u8* page_at(u32 page, u32 base) { return arena + (unsigned long)(page - base) * PAGE; }
#endif

/* n: growth steps (their total stays under MAX_GROWN pages). */
EXPORT("run") u32 run(u32 n, u32 seed) {
    out_len = 0;
    rng_seed(seed);
#ifndef __wasm__
    fake_pages = 17; /* any start will do: only differences are written */
    __builtin_memset(arena, 0, sizeof arena);
#endif
    const u32 base = pages_now();
    put_u32((u32)grow_pages(0) - base); /* growing by nothing answers the current size */
    u32 total = 0;
    u64 sum = 0;
    for (u32 step = 0; step < n; ++step) {
        u32 want = 1 + (u32)(rng_next() % 4);
        if (total + want > MAX_GROWN) break;
        u32 before = pages_now();
        i32 old = grow_pages(want);
        put_u32(old < 0 ? 0xFFFFFFFFu : (u32)old - base);
        put_u32(pages_now() - before);
        if (old < 0) break;
        total += want;
        /* fresh pages read as zero, then get a pattern */
        u8* p = page_at((u32)old, base);
        u32 nonzero = 0;
        for (u32 i = 0; i < want * PAGE; i += 97) nonzero += p[i] != 0;
        put_u32(nonzero);
        u64 x = rng_next();
        for (u32 i = 0; i < want * PAGE; i += 8) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            __builtin_memcpy(p + i, &x, 8);
        }
    }
    /* everything written survives later growth */
    u8* first = page_at(base, base);
    for (u64 i = 0; i < (u64)total * PAGE; i += 64) sum = sum * 31 + first[i] + ((u64)first[i + 63] << 8);
    put_u64(sum);
    put_u32(total);
    put_u32(grow_pages(70000) == -1);
    put_u32(pages_now() - base);
    return out_len;
}
