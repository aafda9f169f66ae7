/* Sorting generated numbers: an introsort-like quicksort of unsigned 32-bit keys, a bottom-up
 * merge sort of signed 64-bit keys, and a heap sort of doubles. Output: whether each result is
 * ordered, a position-weighted checksum of each, and a few sampled entries. */
#include "kernel.h"

/* Capacity of the four static arrays, 262144 entries each; `run` cuts n down to it before filling
   them. */
#define MAX_N (1u << 18)
static u32 keys[MAX_N];
static i64 wide[MAX_N];
static i64 scratch[MAX_N];
static double reals[MAX_N];

static void insertion_u32(u32* a, i32 lo, i32 hi) {
    for (i32 i = lo + 1; i <= hi; ++i) {
        u32 v = a[i];
        i32 j = i - 1;
        while (j >= lo && a[j] > v) {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = v;
    }
}

static void quicksort_u32(u32* a, i32 lo, i32 hi) {
    /* Ranges of at most 17 entries leave the loop and go to the insertion sort. */
    while (hi - lo > 16) {
        u32 x = a[lo], y = a[lo + (hi - lo) / 2], z = a[hi];
        /* Median of three: for 5, 9, 7, x < y holds, y < z fails and x < z holds, so z = 7 becomes
           the pivot. */
        u32 pivot = x < y ? (y < z ? y : (x < z ? z : x)) : (x < z ? x : (y < z ? z : y));
        i32 i = lo, j = hi;
        while (i <= j) {
            while (a[i] < pivot) ++i;
            while (a[j] > pivot) --j;
            if (i <= j) {
                u32 t = a[i];
                a[i] = a[j];
                a[j] = t;
                ++i;
                --j;
            }
        }
        /* Recursing into the smaller part and looping on the larger keeps the native stack depth
           logarithmic, even when the partitions are lopsided. */
        if (j - lo < hi - i) {
            quicksort_u32(a, lo, j);
            lo = i;
        } else {
            quicksort_u32(a, i, hi);
            hi = j;
        }
    }
    insertion_u32(a, lo, hi);
}

static void mergesort_i64(i64* a, i64* tmp, u32 n) {
    for (u32 width = 1; width < n; width *= 2) {
        for (u32 lo = 0; lo < n; lo += 2 * width) {
            /* Both ends are cut to n: with n = 10, width = 4 and lo = 8 they are both 10, so the
               short tail is just copied. */
            u32 mid = lo + width < n ? lo + width : n;
            u32 hi = lo + 2 * width < n ? lo + 2 * width : n;
            u32 i = lo, j = mid, k = lo;
            while (i < mid && j < hi) tmp[k++] = a[j] < a[i] ? a[j++] : a[i++];
            while (i < mid) tmp[k++] = a[i++];
            while (j < hi) tmp[k++] = a[j++];
        }
        for (u32 i = 0; i < n; ++i) a[i] = tmp[i];
    }
}

static void sift_down(double* a, u32 root, u32 n) {
    for (;;) {
        u32 child = 2 * root + 1;
        if (child >= n) return;
        if (child + 1 < n && a[child] < a[child + 1]) ++child;
        if (!(a[root] < a[child])) return;
        double t = a[root];
        a[root] = a[child];
        a[child] = t;
        root = child;
    }
}
static void heapsort_f64(double* a, u32 n) {
    /* The decrement happens in the test, so the unsigned i visits n / 2 - 1 down to 0, and n = 0
       does nothing. */
    for (u32 i = n / 2; i-- > 0;) sift_down(a, i, n);
    for (u32 end = n; end > 1; --end) {
        double t = a[0];
        a[0] = a[end - 1];
        a[end - 1] = t;
        sift_down(a, 0, end - 1);
    }
}

EXPORT("run") u32 run(u32 n, u32 seed) {
    out_len = 0;
    if (n > MAX_N) n = MAX_N;
    rng_seed(seed);
    for (u32 i = 0; i < n; ++i) {
        u64 r = rng_next();
        keys[i] = (u32)(r >> 32) % (seed % 7 == 0 ? 50u : 0xFFFFFFFFu); /* some runs full of duplicates */
        wide[i] = (i64)r;
        /* After the shift the value is below 2^53, so turning it into a double is exact. */
        reals[i] = (double)(i64)(r >> 11) / 3.0 - 1e15;
    }
    if (n) quicksort_u32(keys, 0, (i32)n - 1);
    mergesort_i64(wide, scratch, n);
    heapsort_f64(reals, n);

    u32 ordered = 1;
    u64 sum_k = 0, sum_w = 0, sum_r = 0;
    for (u32 i = 0; i < n; ++i) {
        if (i && (keys[i - 1] > keys[i] || wide[i - 1] > wide[i] || reals[i - 1] > reals[i])) ordered = 0;
        sum_k = sum_k * 1000003u + keys[i];
        sum_w = sum_w * 1000003u + (u64)wide[i];
        u64 bits;
        __builtin_memcpy(&bits, &reals[i], 8);
        sum_r = sum_r * 1000003u + bits;
    }
    put_u32(ordered);
    put_u64(sum_k);
    put_u64(sum_w);
    put_u64(sum_r);
    /* The step gives at most eight samples: n = 100 steps by 13 and takes entries 0, 13 and so on
       up to 91. */
    for (u32 i = 0; i < n; i += n / 8 + 1) {
        put_u32(keys[i]);
        put_u64((u64)wide[i]);
        put_f64(reals[i]);
    }
    return out_len;
}
