// Our WebAssembly interpreter against node's engine running the same module and against the
// same C built natively: a few compute kernels compiled with clang, each timed as the best of a
// number of calls after instantiation, printed with the ratios. Then the compilation and
// instantiation of a generated 12 MB module. Aims: within 10x of node's time, and the large
// module ready in under 150 ms. Prints; asserts nothing about time. Fails only when a kernel
// cannot be built or run, or when the three disagree on its output.
//
//   qm_wasm_bench [--programs DIR] [--kernel NAME] [small|full] [runs]   (default: every kernel, full,
//   3 runs)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "programs/programs.hpp"
#include "wasm/module.hpp"
#include "wasm/runtime.hpp"

namespace fs = std::filesystem;
using namespace qm::wasm;

namespace {

struct Kernel {
    const char* name;
    const char* what;
    std::uint32_t small_n;
    std::uint32_t full_n;
};

const Kernel kKernels[] = {
    {"hash", "FNV-1a, CRC-32 and a Murmur mix over n bytes", 200000, 1000000},
    {"sort", "quick, merge and heap sort of n keys", 20000, 200000},
    {"interp", "a bytecode interpreter loop up to n", 3000, 30000},
    {"math", "integer and float edge arithmetic, n rounds", 2000, 20000},
};

// A module of about `code_bytes` of function bodies and `data_bytes` of data: many functions
// with loops, branches and arithmetic, the shape of a large compiled program.
std::vector<std::uint8_t> large_module(std::size_t code_bytes, std::size_t data_bytes) {
    std::vector<std::uint8_t> out = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    auto leb = [](std::vector<std::uint8_t>& v, std::uint64_t x) {
        do {
            std::uint8_t b = x & 0x7F;
            x >>= 7;
            if (x) b |= 0x80;
            v.push_back(b);
        } while (x);
    };
    auto section = [&](std::uint8_t id, const std::vector<std::uint8_t>& payload) {
        out.push_back(id);
        leb(out, payload.size());
        out.insert(out.end(), payload.begin(), payload.end());
    };
    // One body: a counted loop whose inside repeats arithmetic, a load and a conditional.
    std::vector<std::uint8_t> body = {1, 2, 0x7F};  // two i32 locals
    const std::uint8_t head[] = {0x02, 0x40, 0x03, 0x40};  // block, loop
    body.insert(body.end(), std::begin(head), std::end(head));
    for (int i = 0; i < 40; ++i) {
        const std::uint8_t step[] = {
            0x20, 0x00, 0x20, 0x02, 0x6A, 0x41, static_cast<std::uint8_t>(i + 1), 0x6C, 0x21, 0x02,  // l2 = (l0 + l2) * k
            0x20, 0x02, 0x41, 0xFF, 0x1F, 0x71, 0x28, 0x02, 0x00, 0x20, 0x03, 0x73, 0x21, 0x03,    // l3 ^= mem[l2 & 4095]
            0x20, 0x03, 0x41, 0x07, 0x71, 0x04, 0x40, 0x20, 0x01, 0x41, 0x01, 0x6B, 0x21, 0x01, 0x0B,  // if l3 & 7: --l1
        };
        body.insert(body.end(), std::begin(step), std::end(step));
    }
    const std::uint8_t tail[] = {0x20, 0x01, 0x41, 0x01, 0x6B, 0x22, 0x01, 0x0D, 0x00, 0x0B, 0x0B,  // br_if loop on --l1
                                 0x20, 0x03, 0x0B};
    body.insert(body.end(), std::begin(tail), std::end(tail));
    const std::size_t funcs = code_bytes / (body.size() + 2) + 1;

    section(1, {1, 0x60, 2, 0x7F, 0x7F, 1, 0x7F});  // (i32, i32) -> i32
    std::vector<std::uint8_t> p;
    leb(p, funcs);
    for (std::size_t i = 0; i < funcs; ++i) p.push_back(0);
    section(3, p);
    p.clear();
    const std::uint64_t pages = data_bytes / kPageSize + 1;
    p = {1, 0x00};
    leb(p, pages);
    section(5, p);
    section(7, {1, 3, 'r', 'u', 'n', 0x00, 0x00});
    p.clear();
    leb(p, funcs);
    for (std::size_t i = 0; i < funcs; ++i) {
        leb(p, body.size());
        p.insert(p.end(), body.begin(), body.end());
    }
    section(10, p);
    p = {1, 0x00, 0x41, 0x00, 0x0B};
    leb(p, data_bytes);
    for (std::size_t i = 0; i < data_bytes; ++i) p.push_back(static_cast<std::uint8_t>(i * 131 + (i >> 9)));
    section(11, p);
    return out;
}

double ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = QM_WASM_PROGRAMS;
    bool small = false;
    int runs = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--programs" && i + 1 < argc) dir = argv[++i];
        else if (a == "--kernel" && i + 1 < argc) only = argv[++i];
        else if (a == "small") small = true;
        else if (a == "full") small = false;
        else runs = std::max(1, std::atoi(a.c_str()));
    }
    char tmpl[] = "/tmp/qm-wasm-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = tmpl;
    int status = 0;
    std::printf("%-8s %10s %10s %10s %12s %14s\n", "kernel", "ours ms", "node ms", "native ms", "ours/node", "ours/native");
    double worst = 0;
    for (const Kernel& k : kKernels) {
        if (!only.empty() && only != k.name) continue;
        const std::vector<programs::Input> input = {{small ? k.small_n : k.full_n, 12345}};
        auto b = programs::build(dir, k.name, work);
        if (!b) {
            std::fprintf(stderr, "%s: %s\n", k.name, b.error().c_str());
            status = 1;
            continue;
        }
        auto ours = programs::run_ours(*b, runs, input);
        auto node = programs::run_node(dir, *b, runs, input);
        auto native = programs::run_native(*b, runs, input);
        if (!ours || !node || !native) {
            std::fprintf(stderr, "%s: %s\n", k.name,
                         (!ours ? ours.error() : !node ? node.error() : native.error()).c_str());
            status = 1;
            continue;
        }
        const auto& o = (*ours)[0];
        const auto& j = (*node)[0];
        const auto& c = (*native)[0];
        if (o.hex != c.hex || j.hex != c.hex) {
            std::fprintf(stderr, "%s: the outputs differ\n", k.name);
            status = 1;
        }
        const double vs_node = static_cast<double>(o.ns) / static_cast<double>(std::max<std::int64_t>(j.ns, 1));
        const double vs_native = static_cast<double>(o.ns) / static_cast<double>(std::max<std::int64_t>(c.ns, 1));
        worst = std::max(worst, vs_node);
        std::printf("%-8s %10.2f %10.2f %10.2f %11.1fx %13.1fx   (%s, n=%u)\n", k.name, ms(o.ns), ms(j.ns), ms(c.ns), vs_node,
                    vs_native, k.what, input[0].n);
    }
    std::printf("slowest against node: %.1fx (aim: within 10x)\n", worst);

    const auto bytes = large_module(8u << 20, 4u << 20);
    std::int64_t best_compile = -1, best_total = -1;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        auto m = compile_module(bytes);
        const auto compiled = std::chrono::steady_clock::now();
        if (!m) {
            std::fprintf(stderr, "large module: %s\n", m.error().text().c_str());
            status = 1;
            break;
        }
        Store store(std::make_shared<Engine>());
        auto inst = Linker().instantiate(store, *m);
        const auto done = std::chrono::steady_clock::now();
        if (!inst) {
            std::fprintf(stderr, "large module: %s\n", inst.error().text.c_str());
            status = 1;
            break;
        }
        const auto c = std::chrono::duration_cast<std::chrono::nanoseconds>(compiled - start).count();
        const auto t = std::chrono::duration_cast<std::chrono::nanoseconds>(done - start).count();
        if (best_total < 0 || t < best_total) best_total = t, best_compile = c;
    }
    if (best_total >= 0)
        std::printf("%.1f MB module: compiled in %.1f ms, instantiated in %.1f ms in all (aim: under 150 ms)\n",
                    static_cast<double>(bytes.size()) / (1 << 20), ms(best_compile), ms(best_total));
    fs::remove_all(work);
    return status;
}
