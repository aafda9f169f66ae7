// C programs compiled here twice, with clang for wasm32 and natively, run on the same inputs by
// our runtime, by the native build and by node's WebAssembly engine: all three must write the
// same bytes. The programs (tests/wasm/programs/) cover hashing, sorting, integer and float
// arithmetic over edge values, memory growth and a bytecode interpreter with indirect calls.
#include <gtest/gtest.h>

#include <future>

#include "programs/programs.hpp"
#include "wasm/jit.hpp"
#include "temp_env.hpp"

using namespace qm::wasm;
namespace fs = std::filesystem;

namespace {

struct Case {
    const char* program;
    std::vector<programs::Input> inputs;
};

const std::vector<Case> kCases = {
    {"hash", {{0, 1}, {1, 2}, {63, 3}, {4096, 4}, {100000, 0xFFFFFFFFu}}},
    {"sort", {{0, 1}, {1, 2}, {17, 3}, {1000, 7}, {5000, 8}, {20000, 0x80000000u}}},
    {"math", {{0, 1}, {200, 2}, {2000, 0xDEADBEEFu}}},
    {"grow", {{0, 1}, {1, 2}, {40, 3}, {200, 4}}},
    {"interp", {{0, 1}, {2, 2}, {500, 3}, {3000, 0xFFFFFFFFu}}},
};

fs::path programs_dir() { return qm::test::source_dir() / "tests" / "wasm" / "programs"; }

}  // namespace

TEST(WasmDifferential, CompiledProgramsAgreeWithTheNativeBuildAndWithNode) {
    qm::test::TempDir dir("qm-wasm-diff");
    // clang takes most of the time: build every program at once.
    std::vector<std::future<std::expected<programs::Build, std::string>>> builds;
    for (const Case& c : kCases)
        builds.push_back(std::async(std::launch::async, [&] { return programs::build(programs_dir(), c.program, dir.path()); }));
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.program);
        auto b = builds[i].get();
        ASSERT_TRUE(b) << b.error();
        // The programs use nothing the machine-code compiler leaves to the interpreter: every
        // function of theirs runs compiled (where there is a compiler).
        if (qm::wasm::jit::available()) {
            auto m = qm::wasm::compile_module(programs::read_binary(b->wasm));
            ASSERT_TRUE(m && (*m)->native);
            for (std::uint32_t f = 0; f < (*m)->functions.size(); ++f)
                EXPECT_TRUE(qm::wasm::jit::entry_of(*(*m)->native, f)) << "function " << f << " was not compiled";
        }
        auto native = programs::run_native(*b, 1, c.inputs);
        ASSERT_TRUE(native) << native.error();
        auto node = programs::run_node(programs_dir(), *b, 1, c.inputs);
        ASSERT_TRUE(node) << node.error();
        auto ours = programs::run_ours(*b, 1, c.inputs);
        ASSERT_TRUE(ours) << ours.error();
        for (std::size_t k = 0; k < c.inputs.size(); ++k) {
            SCOPED_TRACE(fmt::format("run({}, {})", c.inputs[k].n, c.inputs[k].seed));
            EXPECT_FALSE((*native)[k].hex.empty());
            EXPECT_EQ((*native)[k].hex, (*node)[k].hex) << "the two oracles disagree";
            EXPECT_EQ((*ours)[k].hex, (*native)[k].hex);
        }
    }
}
