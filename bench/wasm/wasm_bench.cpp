// Our WebAssembly engine (machine code where it compiles, the interpreter elsewhere) against
// node's engine running the same module and against the same C built natively: a few compute
// kernels compiled with clang, each timed as the best of a
// number of calls after instantiation, printed with the ratios. Then the compilation and
// instantiation of a generated 12 MB module. Aims: within 3x of node's time, and the large
// module ready in under 150 ms. Then the echo add-on component (from the component fixtures)
// against node running the same component transpiled by the pinned jco: a round trip (lower,
// call, lift, post-return) with 1 KiB and 100 KiB argument lists, aim within 10x of node, and
// our instantiation. Then the JavaScript add-on (a whole script engine, 12 MB) against node
// running it transpiled: a fresh store per invocation instantiated and its first `invoke`
// (aim: under 1 s), against node importing the transpiled add-on in a fresh process and calling
// it once; and the compilation of that component and of a 32 MiB one built here (one large core
// module, padded to the runtime's component limit), against node compiling the same core
// modules. These print the minimum and the median of the runs. Prints; asserts nothing about
// time. Fails only when a kernel cannot be built or run, or when the three disagree on its
// output.
//
//   qm_wasm_bench [--programs DIR] [--components DIR --jco PATH] [--kernel NAME] [small|full] [runs]
//   (default: every kernel, full, 3 runs; the components only when their folder is given;
//   --kernel echo or js-addon runs one component case)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include <fstream>
#include <iterator>

#include "../bench_timing.hpp"
#include "programs/programs.hpp"
#include "wasm/component/instance.hpp"
#include "wasm/module.hpp"
#include "wasm/runtime.hpp"
#include "wasm/wasi/host.hpp"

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

// The request both sides send: `count` text arguments of 90 bytes each (about 100 bytes apiece
// once encoded), so 10 make about 1 KiB and 1000 about 100 KiB.
constexpr int kArgumentCounts[] = {10, 1000};

// Node's side: the transpiled echo, called like ours, best time of each size in nanoseconds.
constexpr const char* kNodeEcho = R"js(
import { commands } from './out/echo.js';
const runs = Number(process.argv[2]);
const out = [];
for (const count of [10, 1000]) {
  const args = [];
  for (let i = 0; i < count; ++i) args.push({ name: 'arg' + i, value: { tag: 'text', val: 'x'.repeat(90) } });
  const request = { commandId: 'bench.echo', arguments: args };
  let best = Infinity;
  for (let r = 0; r < runs * 20; ++r) {
    const t = process.hrtime.bigint();
    const result = commands.invoke(request);
    const ns = Number(process.hrtime.bigint() - t);
    if (result.values.length !== count) throw new Error('echo answered ' + result.values.length + ' values');
    best = Math.min(best, ns);
  }
  out.push(best);
}
console.log(out.join(' '));
)js";

int bench_components(const fs::path& components, const fs::path& jco, const fs::path& work, int runs) {
    namespace wc = qm::wasm::component;
    std::ifstream in(components / "echo.wasm", std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.empty()) {
        std::fprintf(stderr, "echo component: %s is missing (run the fixtures test)\n", (components / "echo.wasm").c_str());
        return 1;
    }
    auto decoded = wc::decode_component(bytes);
    if (!decoded) return std::fprintf(stderr, "echo component: %s\n", decoded.error().text().c_str()), 1;
    auto type = wc::validate_component(*decoded);
    if (!type) return std::fprintf(stderr, "echo component: %s\n", type.error().text().c_str()), 1;

    std::int64_t best_instantiate = -1;
    std::vector<std::int64_t> ours;
    for (int count : kArgumentCounts) {
        wc::Value args{.kind = wc::CType::Kind::List};
        for (int i = 0; i < count; ++i)
            args.items.push_back(wc::Value{
                .kind = wc::CType::Kind::Record,
                .items = {wc::Value{.text = "arg" + std::to_string(i)},
                          wc::Value{.kind = wc::CType::Kind::Variant, .bits = 0, .items = {wc::Value{.text = std::string(90, 'x')}}}}});
        const wc::Value request{.kind = wc::CType::Kind::Record, .items = {wc::Value{.text = "bench.echo"}, args}};
        std::int64_t best = -1;
        for (int r = 0; r < runs; ++r) {
            // A fresh store each run, as every invocation gets; its bump allocator grows per call.
            Store store(std::make_shared<Engine>());
            const auto t0 = std::chrono::steady_clock::now();
            auto inst = wc::instantiate(store, *decoded, **type, wc::Linker{});
            const auto t1 = std::chrono::steady_clock::now();
            if (!inst) return std::fprintf(stderr, "echo component: %s\n", inst.error().text.c_str()), 1;
            const auto i_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
            if (best_instantiate < 0 || i_ns < best_instantiate) best_instantiate = i_ns;
            const wc::Func* invoke = (*inst)->func("zorvharbor:qvx-addon/commands@1.0.0", "invoke");
            for (int k = 0; k < 20; ++k) {
                const auto c0 = std::chrono::steady_clock::now();
                auto v = (*inst)->call(*invoke, std::span(&request, 1));
                const auto c1 = std::chrono::steady_clock::now();
                if (!v || (*v)->items[0].items[0].items.size() != static_cast<std::size_t>(count))
                    return std::fprintf(stderr, "echo component: %s\n", v ? "wrong answer" : v.error().text.c_str()), 1;
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(c1 - c0).count();
                if (best < 0 || ns < best) best = ns;
            }
        }
        ours.push_back(best);
    }

    const fs::path node_dir = work / "echo-node";
    fs::create_directories(node_dir);
    qm::process::Command transpile;
    transpile.program = jco.string();
    transpile.args = {"transpile", (components / "echo.wasm").string(), "-o", (node_dir / "out").string(), "--quiet"};
    transpile.timeout = std::chrono::seconds(120);
    auto t = qm::process::run(transpile);
    if (!t || !t->success()) return std::fprintf(stderr, "jco transpile failed: %s\n", t ? t->err.c_str() : "not started"), 1;
    std::ofstream(node_dir / "bench.mjs") << kNodeEcho;
    qm::process::Command node;
    node.program = "node";
    node.args = {(node_dir / "bench.mjs").string(), std::to_string(runs)};
    node.cwd = node_dir;
    node.timeout = std::chrono::seconds(120);
    auto n = qm::process::run(node);
    if (!n || !n->success()) return std::fprintf(stderr, "node failed: %s\n", n ? n->err.c_str() : "not started"), 1;
    std::int64_t node_ns[2] = {0, 0};
    if (std::sscanf(n->out.c_str(), "%ld %ld", &node_ns[0], &node_ns[1]) != 2)
        return std::fprintf(stderr, "node answered: %s\n", n->out.c_str()), 1;

    std::printf("\n%-22s %10s %10s %10s\n", "echo round trip", "ours us", "node us", "ours/node");
    const char* names[] = {"1 KiB arguments", "100 KiB arguments"};
    for (int i = 0; i < 2; ++i)
        std::printf("%-22s %10.1f %10.1f %9.1fx   (aim: within 10x)\n", names[i], ours[i] / 1e3, node_ns[i] / 1e3,
                    static_cast<double>(ours[i]) / static_cast<double>(std::max<std::int64_t>(node_ns[i], 1)));
    std::printf("echo instantiated in %.2f ms (a fresh store per invocation)\n", ms(best_instantiate));
    return 0;
}

double ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Node's side of the JavaScript add-on: the transpiled add-on imported (its core modules
// compiled and instantiated) and invoked once, in this fresh process; both in milliseconds.
constexpr const char* kNodeJsAddon = R"js(
const t0 = process.hrtime.bigint();
const { commands } = await import('./out/js-addon.js');
const t1 = process.hrtime.bigint();
const result = commands.invoke({ commandId: 'acme.js.run', arguments: [{ name: 'n', value: { tag: 'integer', val: 7n } }] });
const t2 = process.hrtime.bigint();
if (result.message !== 'js:acme.js.run') throw new Error('the add-on answered ' + JSON.stringify(result));
console.log(Number(t1 - t0) / 1e6, Number(t2 - t1) / 1e6);
)js";

// Node compiling core modules: the files named, each compiled `runs` times; per run the sum,
// in milliseconds, one line of them.
constexpr const char* kNodeCompile = R"js(
import { readFileSync } from 'node:fs';
const runs = Number(process.argv[2]);
const modules = process.argv.slice(3).map((f) => readFileSync(f));
const out = [];
for (let r = 0; r < runs; ++r) {
  const t = process.hrtime.bigint();
  for (const bytes of modules) await WebAssembly.compile(bytes);
  out.push(Number(process.hrtime.bigint() - t) / 1e6);
}
console.log(out.join(' '));
)js";

std::expected<std::vector<double>, std::string> node_compile(const fs::path& dir, const std::vector<fs::path>& modules, int runs) {
    std::ofstream(dir / "compile.mjs") << kNodeCompile;
    qm::process::Command node;
    node.program = "node";
    node.args = {(dir / "compile.mjs").string(), std::to_string(runs)};
    for (const auto& m : modules) node.args.push_back(m.string());
    node.cwd = dir;
    node.timeout = std::chrono::seconds(300);
    auto n = qm::process::run(node);
    if (!n || !n->success()) return std::unexpected(std::string("node failed: ") + (n ? n->err : "not started"));
    std::vector<double> out;
    std::istringstream in(n->out);
    for (double v; in >> v;) out.push_back(v);
    if (out.empty()) return std::unexpected("node answered: " + n->out);
    return out;
}

// A component of exactly `size` bytes: one large core module, and a custom section making up
// the rest.
std::vector<std::uint8_t> large_component(std::size_t size, std::vector<std::uint8_t>& core) {
    core = large_module(size * 5 / 8, size / 4);
    auto leb5 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {  // fixed 5 bytes, so sizes add up
        for (int i = 0; i < 5; ++i, x >>= 7) v.push_back(static_cast<std::uint8_t>((x & 0x7F) | (i < 4 ? 0x80 : 0)));
    };
    std::vector<std::uint8_t> out = {0x00, 0x61, 0x73, 0x6D, 0x0d, 0x00, 0x01, 0x00, 0x01};
    leb5(out, static_cast<std::uint32_t>(core.size()));
    out.insert(out.end(), core.begin(), core.end());
    const std::size_t pad = size - out.size() - 1 - 5;  // id and size of the custom section
    out.push_back(0x00);
    leb5(out, static_cast<std::uint32_t>(pad));
    out.insert(out.end(), {0x07, 'p', 'a', 'd', 'd', 'i', 'n', 'g'});
    out.resize(size, 0);
    return out;
}

// A component compiled `runs` times as the runtime's component cache does once per changed file
// (decoded, every core module compiled, and validated); each time in milliseconds.
std::expected<std::pair<qm::wasm::component::Component, qm::wasm::component::CTypePtr>, std::string> compile_timed(
    const std::vector<std::uint8_t>& bytes, int runs, std::vector<double>& ms) {
    namespace wc = qm::wasm::component;
    std::expected<std::pair<wc::Component, wc::CTypePtr>, std::string> out = std::unexpected("no runs");
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        auto c = wc::decode_component(bytes);
        if (!c) return std::unexpected(c.error().text());
        auto t = wc::validate_component(*c);
        if (!t) return std::unexpected(t.error().text());
        ms.push_back(ms_between(t0, std::chrono::steady_clock::now()));
        out = std::pair{std::move(*c), *t};
    }
    return out;
}

int bench_js_addon(const fs::path& components, const fs::path& jco, const fs::path& work, int runs) {
    namespace wc = qm::wasm::component;
    std::ifstream in(components / "js-addon.wasm", std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.empty()) return std::fprintf(stderr, "JS add-on: %s is missing\n", (components / "js-addon.wasm").c_str()), 1;

    // Compiling, as the runtime's component cache does.
    std::vector<double> compile_ms;
    auto compiled = compile_timed(bytes, runs, compile_ms);
    if (!compiled) return std::fprintf(stderr, "JS add-on: %s\n", compiled.error().c_str()), 1;
    const wc::Component& decoded = compiled->first;
    const wc::CTypePtr& type = compiled->second;

    // An invocation: a fresh WASI context and store, the component instantiated in it, and
    // the first `invoke`.
    const wc::Value request{.kind = wc::CType::Kind::Record,
                            .items = {wc::Value{.text = "acme.js.run"},
                                      wc::Value{.kind = wc::CType::Kind::List,
                                                .items = {wc::Value{.kind = wc::CType::Kind::Record,
                                                                    .items = {wc::Value{.text = "n"},
                                                                              wc::Value{.kind = wc::CType::Kind::Variant,
                                                                                        .bits = 1,
                                                                                        .items = {wc::Value{.bits = 7}}}}}}}}};
    std::vector<double> instantiate_ms, invoke_ms, total_ms;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        auto context = std::make_shared<wasi::Context>();
        wc::Linker linker;
        wasi::link(linker, context);
        StoreLimits limits;
        limits.instances = 16;
        Store store(std::make_shared<Engine>(), limits);
        auto inst = wc::instantiate(store, decoded, *type, linker);
        const auto t1 = std::chrono::steady_clock::now();
        if (!inst) return std::fprintf(stderr, "JS add-on: %s\n", inst.error().text.c_str()), 1;
        auto v = (*inst)->call(*(*inst)->func("zorvharbor:qvx-addon/commands@1.0.0", "invoke"), std::span(&request, 1));
        const auto t2 = std::chrono::steady_clock::now();
        if (!v) return std::fprintf(stderr, "JS add-on: %s\n", v.error().text.c_str()), 1;
        instantiate_ms.push_back(ms_between(t0, t1));
        invoke_ms.push_back(ms_between(t1, t2));
        total_ms.push_back(ms_between(t0, t2));
    }

    // Node: the same component transpiled, imported and invoked once in a fresh process each run.
    const fs::path node_dir = work / "js-node";
    fs::create_directories(node_dir);
    std::error_code ec;
    fs::create_directory_symlink(fs::absolute(jco).parent_path().parent_path(), node_dir / "node_modules", ec);  // for the WASI shim
    qm::process::Command transpile;
    transpile.program = jco.string();
    transpile.args = {"transpile", (components / "js-addon.wasm").string(), "-o", (node_dir / "out").string(), "--quiet"};
    transpile.timeout = std::chrono::seconds(300);
    auto t = qm::process::run(transpile);
    if (!t || !t->success()) return std::fprintf(stderr, "jco transpile failed: %s\n", t ? t->err.c_str() : "not started"), 1;
    std::ofstream(node_dir / "run.mjs") << kNodeJsAddon;
    std::vector<double> node_import_ms, node_invoke_ms, node_total_ms;
    for (int r = 0; r < runs; ++r) {
        qm::process::Command node;
        node.program = "node";
        node.args = {(node_dir / "run.mjs").string()};
        node.cwd = node_dir;
        node.timeout = std::chrono::seconds(120);
        auto n = qm::process::run(node);
        if (!n || !n->success()) return std::fprintf(stderr, "node failed: %s\n", n ? n->err.c_str() : "not started"), 1;
        double a = 0, b = 0;
        if (std::sscanf(n->out.c_str(), "%lf %lf", &a, &b) != 2) return std::fprintf(stderr, "node answered: %s\n", n->out.c_str()), 1;
        node_import_ms.push_back(a);
        node_invoke_ms.push_back(b);
        node_total_ms.push_back(a + b);
    }
    std::vector<fs::path> core_files;
    for (const auto& e : fs::directory_iterator(node_dir / "out"))
        if (e.path().extension() == ".wasm") core_files.push_back(e.path());
    auto node_js_compile = node_compile(node_dir, core_files, runs);
    if (!node_js_compile) return std::fprintf(stderr, "%s\n", node_js_compile.error().c_str()), 1;

    // A component at the runtime's 32 MiB limit, and node compiling its core module.
    std::vector<std::uint8_t> core;
    const auto large = large_component(32u << 20, core);
    std::vector<double> large_ms;
    if (auto c = compile_timed(large, runs, large_ms); !c) return std::fprintf(stderr, "32 MiB component: %s\n", c.error().c_str()), 1;
    std::ofstream(node_dir / "large.core.wasm", std::ios::binary).write(reinterpret_cast<const char*>(core.data()),
                                                                         static_cast<std::streamsize>(core.size()));
    auto node_large = node_compile(node_dir, {node_dir / "large.core.wasm"}, runs);
    if (!node_large) return std::fprintf(stderr, "%s\n", node_large.error().c_str()), 1;

    auto row = [](const char* what, const std::vector<double>& ours, const std::vector<double>& node, const char* aim) {
        const bench::Spread o = bench::spread(ours), n = bench::spread(node);
        std::printf("%-34s %9.1f %9.1f %9.1f %9.1f %8.2fx   %s\n", what, o.min, o.median, n.min, n.median,
                    o.median / std::max(n.median, 1e-9), aim);
    };
    std::printf("\n%-34s %9s %9s %9s %9s %9s   (ms; node: a fresh process per run)\n", "JS add-on (12 MB) and 32 MiB",
                "ours min", "ours med", "node min", "node med", "ours/node");
    row("instantiate, fresh store", instantiate_ms, node_import_ms, "(node: import, compiling included)");
    row("first invoke", invoke_ms, node_invoke_ms, "");
    row("instantiate + first invoke", total_ms, node_total_ms, "(aim: under 1 s)");
    row("compile the JS add-on", compile_ms, *node_js_compile, "(node: WebAssembly.compile of its core modules)");
    row("compile a 32 MiB component", large_ms, *node_large, "(node: WebAssembly.compile of its core module)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = QM_WASM_PROGRAMS;
    bool small = false;
    int runs = 3;
    std::string only;
    fs::path components, jco;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--programs" && i + 1 < argc) dir = argv[++i];
        else if (a == "--components" && i + 1 < argc) components = argv[++i];
        else if (a == "--jco" && i + 1 < argc) jco = argv[++i];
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
    std::printf("slowest against node: %.1fx (aim: within 3x)\n", worst);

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
    if (!components.empty() && (only.empty() || only == "echo")) status |= bench_components(components, jco, work, runs);
    if (!components.empty() && (only.empty() || only == "js-addon")) status |= bench_js_addon(components, jco, work, runs);
    fs::remove_all(work);
    return status;
}
