#pragma once
// The C programs beside this header, built with clang for wasm32 (freestanding) and natively,
// and run three ways with the same inputs: by our runtime, natively, and by node's own
// WebAssembly engine. Each way answers, per input, the bytes the program wrote and the best
// time of a number of calls. Shared by the differential tests and the benchmark.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/platform/process.hpp"
#include "wasm/runtime.hpp"

namespace qm::wasm::programs {

struct Input {
    std::uint32_t n = 0;
    std::uint32_t seed = 0;
};

struct Outcome {
    std::string hex;         // the bytes the program wrote, in hex
    std::int64_t ns = 0;     // best time of one call
};

struct Build {
    std::filesystem::path wasm;
    std::filesystem::path native;
};

inline std::expected<void, std::string> run_tool(const std::string& program, std::vector<std::string> args) {
    process::Command cmd;
    cmd.program = program;
    cmd.args = std::move(args);
    cmd.timeout = std::chrono::minutes(2);
    auto r = process::run(cmd);
    if (!r) return std::unexpected(fmt::format("{} could not be started ({})", program, process::error_kind_text(r.error().code)));
    if (!r->success()) return std::unexpected(fmt::format("{} failed: {}{}", program, r->err, r->out));
    return {};
}

// Compiles `dir/<name>.c` into `out_dir/<name>.wasm` and the native `out_dir/<name>`.
inline std::expected<Build, std::string> build(const std::filesystem::path& dir, const std::string& name,
                                               const std::filesystem::path& out_dir) {
    Build b{out_dir / (name + ".wasm"), out_dir / name};
    const std::string src = (dir / (name + ".c")).string();
    // Bulk memory lets clang turn copies and fills into memory.copy and memory.fill: there is no
    // C library to call.
    if (auto r = run_tool("clang", {"--target=wasm32", "-O2", "-mbulk-memory", "-nostdlib", "-Wl,--no-entry",
                                    "-o", b.wasm.string(), src});
        !r)
        return std::unexpected(r.error());
    if (auto r = run_tool("clang", {"-O2", "-o", b.native.string(), src, (dir / "native_main.c").string(), "-lm"}); !r)
        return std::unexpected(r.error());
    return b;
}

inline std::vector<std::string> pair_args(int reps, const std::vector<Input>& inputs) {
    std::vector<std::string> args{std::to_string(reps)};
    for (const Input& in : inputs) {
        args.push_back(std::to_string(in.n));
        args.push_back(std::to_string(in.seed));
    }
    return args;
}

// Reads the drivers' lines: "<hex> <ns>" per input.
inline std::expected<std::vector<Outcome>, std::string> parse_lines(const std::string& text, std::size_t want) {
    std::vector<Outcome> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.rfind(' ');
        if (space == std::string::npos) return std::unexpected("unexpected driver output: " + line);
        out.push_back({line.substr(0, space), std::stoll(line.substr(space + 1))});
    }
    if (out.size() != want) return std::unexpected(fmt::format("expected {} results, got: {}", want, text));
    return out;
}

inline std::expected<std::vector<Outcome>, std::string> run_driver(process::Command cmd, std::size_t want) {
    cmd.timeout = std::chrono::minutes(5);
    auto r = process::run(cmd);
    if (!r) return std::unexpected(fmt::format("{} could not be started", cmd.program));
    if (!r->success()) return std::unexpected(fmt::format("{} failed: {}", cmd.program, r->err));
    return parse_lines(r->out, want);
}

inline std::expected<std::vector<Outcome>, std::string> run_native(const Build& b, int reps, const std::vector<Input>& inputs) {
    process::Command cmd;
    cmd.program = b.native.string();
    cmd.args = pair_args(reps, inputs);
    return run_driver(std::move(cmd), inputs.size());
}

inline std::expected<std::vector<Outcome>, std::string> run_node(const std::filesystem::path& dir, const Build& b, int reps,
                                                                 const std::vector<Input>& inputs) {
    process::Command cmd;
    cmd.program = "node";
    cmd.args = {(dir / "run_node.mjs").string(), b.wasm.string()};
    for (auto& a : pair_args(reps, inputs)) cmd.args.push_back(std::move(a));
    return run_driver(std::move(cmd), inputs.size());
}

inline std::vector<std::uint8_t> read_binary(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Our runtime: one store and instance for all inputs, as the drivers keep one instance.
inline std::expected<std::vector<Outcome>, std::string> run_ours(const Build& b, int reps, const std::vector<Input>& inputs) {
    auto module = compile_module(read_binary(b.wasm));
    if (!module) return std::unexpected(module.error().text());
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, *module);
    if (!inst) return std::unexpected(inst.error().text);
    const Extern* run = (*inst)->get_export("run");
    const Extern* out = (*inst)->get_export("out");
    const Extern* memory = (*inst)->get_export("memory");
    if (!run || !out || !memory || run->kind != ExternKind::Func || out->kind != ExternKind::Func ||
        memory->kind != ExternKind::Memory)
        return std::unexpected(std::string("the module lacks run, out or memory"));
    std::vector<Outcome> results;
    for (const Input& in : inputs) {
        std::int64_t best = -1;
        std::uint32_t len = 0;
        for (int r = 0; r < reps; ++r) {
            const auto start = std::chrono::steady_clock::now();
            auto v = store.call(run->func, std::vector{Value::i32(in.n), Value::i32(in.seed)});
            const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
            if (!v) return std::unexpected(fmt::format("run({}, {}) trapped: {}", in.n, in.seed, v.error().text));
            len = static_cast<std::uint32_t>((*v)[0].lo);
            if (best < 0 || ns < best) best = ns;
        }
        auto at = store.call(out->func, {});
        if (!at) return std::unexpected(at.error().text);
        const auto addr = static_cast<std::uint32_t>((*at)[0].lo);
        const auto& bytes = memory->memory->bytes;
        if (std::uint64_t{addr} + len > bytes.size()) return std::unexpected(std::string("output outside the memory"));
        std::string hex;
        hex.reserve(len * 2);
        for (std::uint32_t i = 0; i < len; ++i) hex += fmt::format("{:02x}", bytes[addr + i]);
        results.push_back({std::move(hex), best});
    }
    return results;
}

}  // namespace qm::wasm::programs
