/* Runs a program built natively, the way the WebAssembly drivers run its module:
 *   <program> REPS N SEED [N SEED ...]
 * prints, for each pair, the output bytes in hex and the best time of REPS calls in ns. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

unsigned int run(unsigned int n, unsigned int seed);
unsigned char* out(void);

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2) return 2;
    const int reps = atoi(argv[1]);
    for (int i = 2; i + 1 < argc; i += 2) {
        const unsigned n = (unsigned)strtoul(argv[i], 0, 10), seed = (unsigned)strtoul(argv[i + 1], 0, 10);
        long long best = -1;
        unsigned len = 0;
        for (int r = 0; r < reps; ++r) {
            struct timespec a, b;
            clock_gettime(CLOCK_MONOTONIC, &a);
            len = run(n, seed);
            clock_gettime(CLOCK_MONOTONIC, &b);
            const long long ns = (b.tv_sec - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec);
            if (best < 0 || ns < best) best = ns;
        }
        const unsigned char* p = out();
        for (unsigned k = 0; k < len; ++k) printf("%02x", p[k]);
        printf(" %lld\n", best);
    }
    return 0;
}
