// The runtime's own guarantees, which the official suite does not exercise: fuel, epoch
// deadlines, the store's limits, host functions and modules shared between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <thread>

#include "core/platform/process.hpp"
#include "temp_env.hpp"
#include "wasm/jit.hpp"
#include "wasm/runtime.hpp"

using namespace qm::wasm;

namespace {

// Compiles WebAssembly text with the suite's converter (wabt), then with our own compiler.
std::shared_ptr<const Module> wat(const std::string& text) {
    qm::test::TempDir dir("qm-wasm-wat");
    const auto src = dir.path() / "m.wat";
    const auto out = dir.path() / "m.wasm";
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the converter opens the file.
    std::ofstream(src) << text;
    qm::process::Command cmd;
    cmd.program = "wat2wasm";
    // The tail-call switch is needed for `return_call` in kLoops.
    cmd.args = {"--enable-tail-call", src.string(), "-o", out.string()};
    auto r = qm::process::run(cmd);
    // A module that cannot be built throws instead of returning null, so a test fails at once with
    // the converter's own message. The conditional covers a process that never started and has no
    // stderr to quote.
    if (!r || !r->success()) throw std::runtime_error("wat2wasm failed: " + (r ? r->err : std::string("not started")));
    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto m = compile_module(bytes);
    if (!m) throw std::runtime_error(m.error().text());
    return *m;
}

// Gives null both for a missing name and for an export that is not a function, so a misspelt name
// shows up as a null pointer in the tests that check it.
FuncInst* exported(Instance* inst, const char* name) {
    const Extern* e = inst->get_export(name);
    return e && e->kind == ExternKind::Func ? e->func : nullptr;
}

// Four workloads shared by several tests. `spin` never returns. `fib` makes a number of calls that
// grows exponentially. `down` recurses through a tail call and ends with 7. `deep` still has an
// addition to do after its inner call, so each level needs a frame of its own and the result
// equals the depth.
const char* kLoops = R"(
(module
  (func (export "spin") (loop $l (br $l)))
  (func $fib (export "fib") (param i32) (result i32)
    (if (result i32) (i32.lt_u (local.get 0) (i32.const 2))
      (then (local.get 0))
      (else (i32.add (call $fib (i32.sub (local.get 0) (i32.const 1)))
                     (call $fib (i32.sub (local.get 0) (i32.const 2)))))))
  (func $down (export "down") (param i64) (result i64)
    (if (result i64) (i64.eqz (local.get 0)) (then (i64.const 7))
      (else (return_call $down (i64.sub (local.get 0) (i64.const 1))))))
  (func $deep (export "deep") (param i32) (result i32)
    (if (result i32) (i32.eqz (local.get 0)) (then (i32.const 0))
      (else (i32.add (i32.const 1) (call $deep (i32.sub (local.get 0) (i32.const 1))))))))
)";

}  // namespace

// The first half gives more fuel than the call needs and checks that some, but not all, is spent.
// The second half runs an endless loop, for which no amount would do, so the trap has to come from
// the fuel.
TEST(WasmRuntime, FuelRunsOutWithATrapOfItsOwnKind) {
    auto module = wat(kLoops);
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;

    store.set_fuel(100000);
    auto r = store.call(exported(*inst, "fib"), std::vector{Value::i32(10)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)[0].lo, 55u);
    ASSERT_TRUE(store.fuel());
    EXPECT_LT(*store.fuel(), 100000u);
    EXPECT_GT(*store.fuel(), 0u);

    store.set_fuel(5000);
    r = store.call(exported(*inst, "spin"), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::OutOfFuel);
    EXPECT_EQ(r.error().text, "all fuel consumed");
    // After the trap the counter reads exactly zero; it has neither wrapped below zero nor kept a
    // remainder.
    EXPECT_EQ(store.fuel(), 0u);
}

TEST(WasmRuntime, FuelIsChargedExactlyAcrossJumpsCallsAndReturns) {
    // Fuel is paid per straight run of code; however the runs are cut, a call costs the same
    // every time, succeeds with exactly that much fuel and traps with one unit less.
    auto module = wat(kLoops);
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst);
    FuncInst* fib = exported(*inst, "fib");
    FuncInst* down = exported(*inst, "down");
    // The two functions cover different ways of moving between runs of code: `fib` through
    // ordinary calls and returns, `down` through 500 tail calls. Their parameters differ in type,
    // so each pair carries a ready-made Value.
    for (auto [func, arg] : {std::pair{fib, Value::i32(15)}, std::pair{down, Value::i64(500)}}) {
        store.set_fuel(10000000);
        ASSERT_TRUE(store.call(func, std::vector{arg}));
        // The cost is what is missing from the generous allowance afterwards. The later steps
        // reuse this figure as an exact budget, so it must be taken before the fuel is set again.
        const std::uint64_t cost = 10000000 - *store.fuel();
        EXPECT_GT(cost, 500u);
        store.set_fuel(10000000);
        ASSERT_TRUE(store.call(func, std::vector{arg}));
        EXPECT_EQ(10000000 - *store.fuel(), cost);
        store.set_fuel(cost);
        auto r = store.call(func, std::vector{arg});
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(store.fuel(), 0u);
        store.set_fuel(cost - 1);
        r = store.call(func, std::vector{arg});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, TrapKind::OutOfFuel);
        // Being one unit short still leaves zero: what could not pay for the next run of code is
        // not reported as left over.
        EXPECT_EQ(store.fuel(), 0u);
    }
}

TEST(WasmRuntime, CompilationNeverFusesARunThatABranchLandsInside) {
    // "local.get; i32.const; i32.add" would be one fused instruction, but the loop's branch
    // lands on the add (with its own two operands on the stack): the run must stay apart.
    auto module = wat(R"(
      (module
        (func (export "steps") (param $n i32) (result i32) (local $i i32)
          (local.get $n)
          (i32.const 3)
          (loop $l (param i32 i32) (result i32)
            (i32.add)
            (local.set $i (i32.add (local.get $i) (i32.const 1)))
            (i32.const 7)
            (br_if $l (i32.lt_u (local.get $i) (i32.const 4)))
            (drop))))
    )");
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    auto r = store.call(exported(*inst, "steps"), std::vector{Value::i32(100)});
    ASSERT_TRUE(r) << r.error().text;
    // The first pass adds 100 and 3. The branch is then taken while $i is 1, 2 and 3, each time
    // carrying the running sum and a fresh 7 back to the add, which gives 103, 110, 117 and 124.
    // At $i = 4 it falls through and the last 7 is dropped.
    EXPECT_EQ((*r)[0].lo, 100u + 3 + 7 * 3);
}

namespace {

// One function of the fused-forms table: its instructions (";" between them, "#" where a
// branch target keeps the neighbours apart) with $a, $b of the operand type T, a local $c of
// the result type R, and $c returned after the result.
struct Shape {
    // Becomes part of the export name. The generating loops also look for "loop", "eqz" and
    // "store" in it to choose how a shape is built, so renaming a shape can change what is tested.
    const char* name;
    const char* code;
    // When set, the shape is generated once for each of the four constants of its type instead of
    // once.
    bool uses_constant;
    bool branches;  // needs an i32 result
};

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// The instructions as written, or with a branch target between every two, which no fused form
// may span, so the same computation runs through the plain instructions.
std::string body(const std::string& code, bool apart) {
    // The condition is a constant 0, so the branch is never taken and neither the operand stack
    // nor a local changes. What matters is the block's end: it is a branch target, and it sits
    // between the two neighbouring instructions.
    const std::string barrier = " block i32.const 0 br_if 0 end ";
    std::string out;
    std::size_t start = 0;
    // The last token has no ";" behind it, so its end is cut to the length of the text. `start`
    // then becomes one more than that length, which ends the loop.
    while (start <= code.size()) {
        const std::size_t end = std::min(code.find(';', start), code.size());
        const std::string token = code.substr(start, end - start);
        // A "#" sets a barrier in both versions, while the other gaps get one just when `apart` is
        // set. For "x;#;y;z" the fused version keeps y and z adjacent and cuts x off, whereas the
        // apart version separates all three.
        if (token.find('#') != std::string::npos) out += barrier;
        else out += (apart && !out.empty() ? barrier : " ") + token;
        start = end + 1;
    }
    return out;
}

}  // namespace

// Builds one large module in which each combination of shape, operator, type and constant appears
// twice, once as written and once with barriers. Both twins then run on the same arguments, so the
// plain instructions supply the expected values and no table of results is needed.
TEST(WasmRuntime, FusedFormsComputeWhatTheirInstructionsComputeApart) {
    // OP stands for the typed operator, "T." for the operand type's prefix and K for the constant;
    // all three are filled in below. A "#" in a shape limits how much can fuse: "local-op" cuts
    // off the first local.get, so just the second one is next to the operator.
    const Shape shapes[] = {
        {"locals-op", "local.get $a;local.get $b;OP", false, false},
        {"locals-op-set", "local.get $a;local.get $b;OP;local.set $c;#;local.get $c", false, false},
        {"locals-op-tee", "local.get $a;local.get $b;OP;local.tee $c", false, false},
        {"local-op", "local.get $a;#;local.get $b;OP", false, false},
        {"op-set", "local.get $a;#;local.get $b;#;OP;local.set $c;#;local.get $c", false, false},
        {"op-tee", "local.get $a;#;local.get $b;#;OP;local.tee $c", false, false},
        {"local-op-set", "local.get $a;#;local.get $b;OP;local.set $c;#;local.get $c", false, false},
        {"local-op-tee", "local.get $a;#;local.get $b;OP;local.tee $c", false, false},
        {"local-const-op", "local.get $a;T.const K;OP", true, false},
        {"const-op", "local.get $a;#;T.const K;OP", true, false},
        {"local-const-op-set", "local.get $a;T.const K;OP;local.set $c;#;local.get $c", true, false},
        {"local-const-op-tee", "local.get $a;T.const K;OP;local.tee $c", true, false},
        {"const-op-set", "local.get $a;#;T.const K;OP;local.set $c;#;local.get $c", true, false},
        {"const-op-tee", "local.get $a;#;T.const K;OP;local.tee $c", true, false},
        // branches keep the block's value (1 when taken) over what they test
        {"br-if-locals", "block (result i32);i32.const 1;#;local.get $a;local.get $b;OP;br_if 0;drop;i32.const 0;end", false, true},
        {"br-if-local-const", "block (result i32);i32.const 1;#;local.get $a;T.const K;OP;br_if 0;drop;i32.const 0;end", true, true},
        {"br-if-local", "block (result i32);i32.const 1;#;local.get $a;#;local.get $b;OP;br_if 0;drop;i32.const 0;end", false, true},
        {"br-if-const", "block (result i32);i32.const 1;#;local.get $a;#;T.const K;OP;br_if 0;drop;i32.const 0;end", true, true},
        {"br-if-stack", "block (result i32);i32.const 1;#;local.get $a;#;local.get $b;#;OP;br_if 0;drop;i32.const 0;end", false, true},
        {"if-locals", "local.get $a;local.get $b;OP;if (result i32);i32.const 1;else;i32.const 0;end", false, true},
        {"if-local-const", "local.get $a;T.const K;OP;if (result i32);i32.const 1;else;i32.const 0;end", true, true},
        {"if-local", "local.get $a;#;local.get $b;OP;if (result i32);i32.const 1;else;i32.const 0;end", false, true},
        {"if-const", "local.get $a;#;T.const K;OP;if (result i32);i32.const 1;else;i32.const 0;end", true, true},
        {"if-stack", "local.get $a;#;local.get $b;#;OP;if (result i32);i32.const 1;else;i32.const 0;end", false, true},
        // a counted loop's step and test, the counter in $c (from $a), its bound $b, $c itself or 7
        {"loop-locals", "local.get $a;local.set $c;#;block (result i32);i32.const 1;#;local.get $b;local.get $c;T.const K;i32.add;local.tee $c;OP;br_if 0;drop;i32.const 0;end", true, true},
        {"loop-locals-self", "local.get $a;local.set $c;#;block (result i32);i32.const 1;#;local.get $c;local.get $c;T.const K;i32.add;local.tee $c;OP;br_if 0;drop;i32.const 0;end", true, true},
        {"loop-locals-after", "local.get $a;local.set $c;#;block (result i32);i32.const 1;#;local.get $c;T.const K;i32.add;local.tee $c;local.get $b;OP;br_if 0;drop;i32.const 0;end", true, true},
        {"loop-const", "local.get $a;local.set $c;#;block (result i32);i32.const 1;#;local.get $c;T.const K;i32.add;local.tee $c;i32.const 7;OP;br_if 0;drop;i32.const 0;end", true, true},
        // a local's eqz, or the local alone, as the test
        {"br-if-eqz", "block (result i32);i32.const 1;#;local.get $a;T.eqz;br_if 0;drop;i32.const 0;end", false, true},
        {"if-eqz", "local.get $a;T.eqz;if (result i32);i32.const 1;else;i32.const 0;end", false, true},
        {"if-stack-eqz", "local.get $a;#;T.eqz;if (result i32);i32.const 1;else;i32.const 0;end", false, true},
    };
    // Division and remainder are absent, so no generated function can trap on its operands and
    // each call has to succeed.
    const char* ops[] = {"add", "sub", "mul", "and", "or", "xor", "shl", "shr_s", "shr_u", "rotl", "rotr",
                         "eq", "ne", "lt_s", "lt_u", "gt_s", "gt_u", "le_s", "le_u", "ge_s", "ge_u"};
    // The first row is for i32, the second for i64. The last i64 constant does not fit in 32 bits,
    // and 65 as a shift count goes past the width, where WebAssembly takes it modulo 64 and shifts
    // by 1.
    const char* constants[2][4] = {{"0", "1", "-1", "-2147483615"}, {"0", "-1", "65", "0x123456789"}};
    struct Fn {
        std::string name;
        bool wide;
    };
    std::vector<Fn> fns;
    std::string text = "(module\n";
    for (int wide = 0; wide < 2; ++wide) {
        const std::string t = wide ? "i64" : "i32";
        for (const char* o : ops) {
            const std::string op = o;
            // Comparisons yield an i32 whatever their operands are, so the result type and the
            // type of $c depend on this test. It relies on the names in `ops`: those that begin
            // with "l" or "g" are all comparisons.
            const bool compare = op.size() <= 4 && (op == "eq" || op == "ne" || op[0] == 'l' || op[0] == 'g');
            const std::string r = compare ? "i32" : t;
            for (const Shape& s : shapes) {
                const bool eqz = std::string(s.name).find("eqz") != std::string::npos;
                if (eqz && op != "add") continue;  // the eqz shapes need no operator: once per type
                // These shapes feed the operator's result straight to a br_if or an if, which take
                // an i32. With i32 operands each operator qualifies; with i64 operands just the
                // comparisons do.
                if (s.branches && r != "i32") continue;
                if (wide && std::string(s.name).starts_with("loop")) continue;  // the counter is an i32
                // In the branching shapes $c is either the i32 loop counter or is not written at
                // all and stays 0.
                const std::string c_type = s.branches ? "i32" : eqz ? "i32" : r;
                for (int k = 0; k < (s.uses_constant ? 4 : 1); ++k) {
                    // OP is filled in first and brings its own type prefix; the remaining "T."
                    // prefixes belong to constants and to eqz. For i64 and add, "T.const K;OP"
                    // becomes "i64.const K;i64.add".
                    std::string code = replace_all(replace_all(s.code, "OP", t + "." + op), "T.", t + ".");
                    // Matching "const K" and not a bare "const" leaves the literal constants of a
                    // shape, such as "i32.const 1", alone.
                    code = replace_all(code, "const K", std::string("const ") + constants[wide][k]);
                    for (int apart = 0; apart < 2; ++apart) {
                        // An example is "i32.add/local-const-op/2", which uses the third constant,
                        // and its twin "i32.add/local-const-op/2/apart".
                        const std::string name = t + "." + op + "/" + s.name + "/" + std::to_string(k) + (apart ? "/apart" : "");
                        // Each function returns two values, the shape's result and then $c. That
                        // exposes a fused form which computes the right value but fails to write
                        // the local, or writes something else into it.
                        text += "(func (export \"" + name + "\") (param $a " + t + ") (param $b " + t + ") (result " +
                                (s.branches ? "i32" : r) + " " + c_type + ") (local $c " + c_type + ")" + body(code, apart) +
                                " local.get $c)\n";
                        // Just the fused name is kept, as the twin's name follows from it.
                        if (!apart) fns.push_back({name, wide == 1});
                    }
                }
            }
        }
    }
    text += ")";
    // Everything goes into a single module, so the external converter runs once and not once for
    // each function.
    auto module = wat(text);
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    // For i32 functions the values are cut to their low 32 bits: 0xFFFFFFFFFFFFFFFB turns into
    // 0xFFFFFFFB, which is -5, and 0x8000000000000001 turns into 1.
    const std::uint64_t values[] = {0, 1, 7, 33, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFBull, 0x8000000000000001ull};
    for (const Fn& fn : fns) {
        FuncInst* fused = exported(*inst, fn.name.c_str());
        FuncInst* apart = exported(*inst, (fn.name + "/apart").c_str());
        ASSERT_TRUE(fused && apart) << fn.name;
        for (std::uint64_t a : values)
            for (std::uint64_t b : values) {
                const auto arg = [&](std::uint64_t v) { return fn.wide ? Value::i64(v) : Value::i32(static_cast<std::uint32_t>(v)); };
                const std::vector args{arg(a), arg(b)};
                auto want = store.call(apart, args);
                auto got = store.call(fused, args);
                ASSERT_TRUE(want && got) << fn.name;
                ASSERT_EQ((*got)[0].lo, (*want)[0].lo) << fn.name << " a=" << a << " b=" << b;
                // The second result is $c, so this compares the effect of local.set and local.tee
                // and not the value left on the stack.
                ASSERT_EQ((*got)[1].lo, (*want)[1].lo) << fn.name << " (the local) a=" << a << " b=" << b;
            }
    }
}

TEST(WasmRuntime, FusedLoadsAndStoresReadWriteAndTrapAsTheirInstructionsApart) {
    // Every load and integer store with its address (and value) in locals, near the memory's
    // end too, where the fused and the plain instructions must trap alike.
    const Shape shapes[] = {
        {"local-load", "local.get $a;LOAD offset=3", false, false},
        {"load-set", "local.get $a;#;LOAD offset=3;local.set $c;#;local.get $c", false, false},
        {"local-load-set", "local.get $a;LOAD offset=3;local.set $c;#;local.get $c", false, false},
        {"load-tee", "local.get $a;#;LOAD offset=3;local.tee $c", false, false},
        // (an address of -1 plus 5 wraps around to 4)
        {"const-add-load", "local.get $a;#;i32.const 5;i32.add;LOAD offset=3", false, false},
        {"local-const-add-load", "local.get $a;i32.const 5;i32.add;LOAD offset=3", false, false},
        {"local-const-add-load-set", "local.get $a;i32.const 5;i32.add;LOAD offset=3;local.set $c;#;local.get $c", false, false},
        {"locals-store", "local.get $a;local.get $v;STORE offset=3;#;local.get $a;#;BACK offset=3", false, false},
        {"local-store", "local.get $a;#;local.get $v;STORE offset=3;#;local.get $a;#;BACK offset=3", false, false},
    };
    // One memory instruction to put in place of LOAD or STORE in a shape.
    struct Access {
        const char* op;
        const char* type;  // of the value
        // Empty for loads, whose shapes contain no BACK to replace.
        const char* back;  // what reads a store back
    };
    const Access loads[] = {{"i32.load", "i32", ""}, {"i64.load", "i64", ""}, {"f32.load", "f32", ""},
                            {"f64.load", "f64", ""}, {"i32.load8_s", "i32", ""}, {"i32.load8_u", "i32", ""},
                            {"i32.load16_s", "i32", ""}, {"i32.load16_u", "i32", ""}, {"i64.load8_s", "i64", ""},
                            {"i64.load8_u", "i64", ""}, {"i64.load16_s", "i64", ""}, {"i64.load16_u", "i64", ""},
                            {"i64.load32_s", "i64", ""}, {"i64.load32_u", "i64", ""}};
    // The narrow stores are read back with unsigned loads of the same width, so the result shows
    // just the bytes written: i32.store8 of 0xA1B2C3D4 reads back as 0xD4.
    const Access stores[] = {{"i32.store", "i32", "i32.load"}, {"i64.store", "i64", "i64.load"},
                             {"i32.store8", "i32", "i32.load8_u"}, {"i32.store16", "i32", "i32.load16_u"},
                             {"i64.store8", "i64", "i64.load8_u"}, {"i64.store16", "i64", "i64.load16_u"},
                             {"i64.store32", "i64", "i64.load32_u"}};
    struct Fn {
        std::string name;
        bool wide;
    };
    std::vector<Fn> fns;
    // The second segment fills the last twelve bytes of the single page, 65524 to 65535, so loads
    // close to the end read something other than zeros. Bytes with and without the top bit are
    // mixed, which tells sign extension from zero extension.
    std::string text = "(module (memory 1) (data (i32.const 0) \"\\81\\02\\f3\\04\\95\\06\\f7\\08\\89\\0a\\fb\\0c\")"
                       "(data (i32.const 65524) \"\\f1\\f2\\03\\f4\\05\\f6\\07\\f8\\09\\fa\\0b\\fc\")\n";
    for (const Shape& s : shapes) {
        // The shape's name decides which table of instructions it is combined with and whether $b
        // carries a value to store.
        const bool store = std::string(s.name).find("store") != std::string::npos;
        for (const Access& x : store ? std::span<const Access>(stores) : std::span<const Access>(loads)) {
            // $v is an alias for the second parameter, which the store shapes use as the value.
            const std::string code = replace_all(replace_all(replace_all(s.code, store ? "STORE" : "LOAD", x.op), "BACK", x.back), "$v", "$b");
            const std::string t = x.type;
            for (int apart = 0; apart < 2; ++apart) {
                const std::string name = std::string(x.op) + "/" + s.name + (apart ? "/apart" : "");
                // Load shapes ignore $b, but still declare it as an i32 so that both kinds take
                // two arguments and share the calling loop below.
                text += "(func (export \"" + name + "\") (param $a i32) (param $b " + (store ? t : "i32") + ") (result " + t + " " + t +
                        ") (local $c " + t + ")" + body(code, apart) + " local.get $c)\n";
                // `wide` says that the second argument must be an i64, which is so just for the
                // i64 stores; the address is an i32 throughout.
                if (!apart) fns.push_back({name, store && t == "i64"});
            }
        }
    }
    text += ")";
    auto module = wat(text);
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    // With the offset of 3, an eight-byte access last fits at 65525, a four-byte one at 65529 and
    // a single byte at 65532, and 65533 is too far for any width. The offset itself does not wrap,
    // so 0xFFFFFFFF is out of bounds except in the shapes that first add 5.
    const std::uint32_t addresses[] = {0, 5, 65520, 65524, 65525, 65526, 65528, 65529, 65532, 65533, 65535, 0xFFFFFFFF};
    // The store shapes come last in the table, so the loads all run while memory still holds the
    // data segments.
    for (const Fn& fn : fns) {
        FuncInst* fused = exported(*inst, fn.name.c_str());
        FuncInst* apart = exported(*inst, (fn.name + "/apart").c_str());
        ASSERT_TRUE(fused && apart) << fn.name;
        for (std::uint32_t a : addresses) {
            const std::vector args{Value::i32(a), fn.wide ? Value::i64(0x8877665544332211ull) : Value::i32(0xA1B2C3D4u)};
            auto want = store.call(apart, args);
            auto got = store.call(fused, args);
            // Trapping is a valid outcome here, so the twins have to agree on whether the call
            // succeeded before there are results to compare.
            ASSERT_EQ(got.has_value(), want.has_value()) << fn.name << " at " << a;
            if (!want) {
                EXPECT_EQ(got.error().text, want.error().text) << fn.name << " at " << a;
                EXPECT_EQ(got.error().text, "out of bounds memory access");
                // A trapped call has no results, so the comparisons below must be skipped.
                continue;
            }
            EXPECT_EQ((*got)[0].lo, (*want)[0].lo) << fn.name << " at " << a;
            EXPECT_EQ((*got)[1].lo, (*want)[1].lo) << fn.name << " (the local) at " << a;
        }
    }
}

// A second thread advances the engine's epoch while the main thread is inside a call. `spin` shows
// that a bare loop notices the deadline, `fib` that work made of nested calls does.
TEST(WasmRuntime, EpochDeadlineStopsEndlessLoopsAndDeepWorkThroughTheCallback) {
    auto module = wat(kLoops);
    auto engine = std::make_shared<Engine>();
    // Written here and read by the ticker, so it has to be atomic.
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            engine->increment_epoch();
        }
    });
    for (const char* name : {"spin", "fib"}) {
        SCOPED_TRACE(name);
        Store store(engine);
        auto inst = Linker().instantiate(store, module);
        ASSERT_TRUE(inst);
        int calls = 0;
        store.set_epoch_deadline(1);
        // A returned number extends the deadline by that many ticks and the call goes on, while an
        // error ends the call with that trap. Two extensions and one refusal make the three calls
        // expected below.
        store.set_epoch_callback([&](Store&) -> std::expected<std::uint64_t, Trap> {
            if (++calls < 3) return 1;  // carry on for one more tick, twice
            return std::unexpected(Trap{TrapKind::Interrupted, "invocation timed out"});
        });
        const auto start = std::chrono::steady_clock::now();
        // fib(60) would take about five trillion calls, so it cannot finish before the deadline
        // and hide a missed interruption.
        auto r = std::string(name) == "spin" ? store.call(exported(*inst, "spin"), {})
                                             : store.call(exported(*inst, "fib"), std::vector{Value::i32(60)});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, TrapKind::Interrupted);
        EXPECT_EQ(r.error().text, "invocation timed out");
        EXPECT_EQ(calls, 3);
        // A few ticks of 2 ms are enough in principle; the wide bound leaves room for a busy
        // machine and still catches a call that ignores the deadline.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    // The thread has to be told to stop and then joined, because destroying a joinable std::thread
    // ends the process.
    stop = true;
    ticker.join();
}

// Walks the memory and the table up to exactly their limits, which must work, and then one step
// past them, which must trap instead of returning the usual -1 of a failed grow.
TEST(WasmRuntime, StoreLimitsRefuseLargeMemoriesAndTrapGrowthPastThem) {
    auto module = wat(R"(
      (module
        (memory (export "mem") 1)
        (table 1 funcref)
        (func (export "grow") (param i32) (result i32) (memory.grow (local.get 0)))
        (func (export "grow_table") (param i32) (result i32) (table.grow 0 (ref.null func) (local.get 0))))
    )");
    // Room for one more page than the module starts with, for three more table elements, and for
    // no second instance.
    StoreLimits limits;
    limits.memory_bytes = 2 * kPageSize;
    limits.table_elements = 4;
    limits.instances = 1;
    Store store(std::make_shared<Engine>(), limits);
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    auto r = store.call(exported(*inst, "grow"), std::vector{Value::i32(1)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].lo, 1u);  // the old size in pages
    // This would make three pages, one more than the limit allows.
    r = store.call(exported(*inst, "grow"), std::vector{Value::i32(1)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::GrowthLimit);
    // One element plus three is four, so growing to the limit itself is allowed; the result is
    // again the old size.
    r = store.call(exported(*inst, "grow_table"), std::vector{Value::i32(3)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].lo, 1u);
    r = store.call(exported(*inst, "grow_table"), std::vector{Value::i32(1)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::GrowthLimit);

    // A second instance is over the count; a memory whose minimum is over the size fails too.
    auto second = Linker().instantiate(store, module);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, InstantiateError::Kind::Limit);
    // The limit here is half a page, 32768 bytes, so the module's declared minimum of one page is
    // already too much and instantiation fails before any code could grow it.
    Store small(std::make_shared<Engine>(), StoreLimits{kPageSize / 2, 10, 10, 10, 10});
    auto big = Linker().instantiate(small, module);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind, InstantiateError::Kind::Limit);
    EXPECT_EQ(big.error().text, "memory minimum of 1 pages exceeds the store's limit of 32768 bytes");
}

// Separates two kinds of depth. Tail calls reuse their frame and may go on for a million rounds,
// while ordinary recursion uses up the runtime's own limit and has to end in a trap, not in a
// crash of the test process.
TEST(WasmRuntime, DeepRecursionAndTailCallsUseNoNativeStack) {
    auto module = wat(kLoops);
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst);
    // A million tail calls run in one frame.
    auto r = store.call(exported(*inst, "down"), std::vector{Value::i64(1000000)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)[0].lo, 7u);
    // Each level adds 1 on the way back, so a result equal to the argument shows that all ten
    // thousand frames returned properly.
    r = store.call(exported(*inst, "deep"), std::vector{Value::i32(10000)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)[0].lo, 10000u);
    // The same function a hundred times deeper; its addition after the inner call rules out
    // reusing the frame.
    r = store.call(exported(*inst, "deep"), std::vector{Value::i32(1000000)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::CallStackExhausted);
    EXPECT_EQ(r.error().text, "call stack exhausted");
    // The store stays usable after the trap.
    r = store.call(exported(*inst, "fib"), std::vector{Value::i32(15)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].lo, 610u);
}

// The same module is linked three times: with nothing defined, with a function of the wrong type
// under the right name, and with both imports correct. Only the last attempt succeeds, and its
// instance is then used to follow results and a trap through host calls.
TEST(WasmRuntime, HostFunctionsAreLinkedByNameAndTheirTrapsEndTheCall) {
    auto module = wat(R"(
      (module
        (import "host" "twice" (func $twice (param i32) (result i32)))
        (import "host" "fail" (func $fail))
        (func (export "quad") (param i32) (result i32) (call $twice (call $twice (local.get 0))))
        (func (export "boom") (call $fail) (unreachable)))
    )");
    Store store(std::make_shared<Engine>());
    Linker linker;
    FuncType i32_i32{{ValType::I32}, {ValType::I32}};
    Extern twice{ExternKind::Func};
    // Arguments and results travel as raw 64-bit slots, in the order of the function type. An
    // empty optional means success and a Trap ends the WebAssembly call.
    twice.func = store.add_host_func(i32_i32, [](Store&, std::span<const std::uint64_t> a, std::span<std::uint64_t> r) {
        // The cast keeps the product to 32 bits, as an i32 result should be, so no carry reaches
        // the upper half of the slot.
        r[0] = static_cast<std::uint32_t>(a[0] * 2);
        return std::optional<Trap>();
    });
    Extern fail{ExternKind::Func};
    fail.func = store.add_host_func(FuncType{}, [](Store&, std::span<const std::uint64_t>, std::span<std::uint64_t>) {
        return std::optional<Trap>(Trap{TrapKind::Host, "the host refused"});
    });
    // Missing imports and imports of the wrong type fail to link.
    auto missing = linker.instantiate(store, module);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, InstantiateError::Kind::Unlinkable);
    EXPECT_EQ(missing.error().text, "unknown import host::twice");
    // `fail` takes and returns nothing, so it stands under the name "twice" with a type the import
    // does not accept.
    linker.define("host", "twice", fail);
    auto wrong = linker.instantiate(store, module);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text, "incompatible import type for host::twice: expected [i32] -> [i32], found [] -> []");

    // Defining the name again replaces the wrong function, after which the same linker can
    // instantiate the module.
    linker.define("host", "twice", twice);
    linker.define("host", "fail", fail);
    auto inst = linker.instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    auto r = store.call(exported(*inst, "quad"), std::vector{Value::i32(5)});
    ASSERT_TRUE(r);
    // The host function is called twice from WebAssembly: 5 becomes 10, then 20.
    EXPECT_EQ((*r)[0].lo, 20u);
    // An `unreachable` follows the host call in `boom`. If execution went on after the host's
    // trap, the kind reported would be Unreachable and not Host.
    r = store.call(exported(*inst, "boom"), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::Host);
    EXPECT_EQ(r.error().text, "the host refused");
    // Arguments are checked against the function's type.
    r = store.call(exported(*inst, "quad"), std::vector{Value::i64(5)});
    // An i64 where an i32 is declared makes the call fail; it is not cut down to fit.
    ASSERT_FALSE(r);
}

// The module and the engine are shared between the threads, while each thread has its own store
// and instance.
TEST(WasmRuntime, OneCompiledModuleRunsInEightStoresAtOnce) {
    auto module = wat(kLoops);
    auto engine = std::make_shared<Engine>();
    // Each thread writes one element of its own, so no lock is needed. An element stays 0 if its
    // thread fails, which the comparison after the joins then reports.
    std::vector<std::uint64_t> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            Store store(engine);
            auto inst = Linker().instantiate(store, module);
            if (!inst) return;
            // Odd and even threads ask for different numbers, 21 and 20, so state leaking from one
            // store into another has a chance to show as a wrong result.
            auto r = store.call(exported(*inst, "fib"), std::vector{Value::i32(20 + static_cast<std::uint32_t>(t % 2))});
            if (r) results[t] = (*r)[0].lo;
        });
    }
    // The joins come before the first read of `results`, which makes the threads' writes visible
    // here.
    for (auto& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], t % 2 ? 10946u : 6765u) << t;
}

// WebAssembly calls the host, which calls back into WebAssembly in the same store. The test
// compares the fuel of the inner work alone with that of the nested call, then gives too little
// for the inner work.
TEST(WasmRuntime, HostCallbacksIntoWebAssemblyShareTheStackAndTheFuel) {
    auto module = wat(R"(
      (module
        (import "host" "back" (func $back (param i32) (result i32)))
        (func (export "work") (param i32) (result i32) (local i32)
          (loop $l
            (local.set 1 (i32.add (local.get 1) (local.get 0)))
            (local.set 0 (i32.sub (local.get 0) (i32.const 1)))
            (br_if $l (local.get 0)))
          (local.get 1))
        (func (export "outer") (param i32) (result i32)
          (i32.add (i32.const 1) (call $back (local.get 0)))))
    )");
    Store store(std::make_shared<Engine>());
    // The import has to be defined before the module can be instantiated, but the function it
    // calls exists only afterwards. The host function therefore captures this pointer by
    // reference, and it must be filled in before `outer` runs.
    FuncInst* work = nullptr;
    Extern back{ExternKind::Func};
    back.func = store.add_host_func(FuncType{{ValType::I32}, {ValType::I32}},
                                    [&](Store& s, std::span<const std::uint64_t> a, std::span<std::uint64_t> r) {
                                        auto v = s.call(work, std::vector{Value::i32(static_cast<std::uint32_t>(a[0]))});
                                        // The inner call's trap is handed on as the host
                                        // function's own, which is how running out of fuel inside
                                        // the callback reaches the caller of `outer`.
                                        if (!v) return std::optional<Trap>(v.error());
                                        r[0] = (*v)[0].lo;
                                        return std::optional<Trap>();
                                    });
    Linker linker;
    linker.define("host", "back", back);
    auto inst = linker.instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    work = exported(*inst, "work");

    store.set_fuel(1000000);
    auto r = store.call(work, std::vector{Value::i32(1000)});
    ASSERT_TRUE(r);
    // What `work` costs when called directly, measured with the argument that `outer` passes on
    // below.
    const std::uint64_t work_alone = 1000000 - *store.fuel();
    store.set_fuel(1000000);
    r = store.call(exported(*inst, "outer"), std::vector{Value::i32(1000)});
    ASSERT_TRUE(r) << r.error().text;
    // The sum from 1 to 1000 is 500500, and `outer` adds 1 to it.
    EXPECT_EQ((*r)[0].lo, 500501u);
    EXPECT_GT(1000000 - *store.fuel(), work_alone);  // the callback's fuel is not handed back
    // Running dry inside the callback ends the outer call too.
    store.set_fuel(work_alone / 2);
    r = store.call(exported(*inst, "outer"), std::vector{Value::i32(1000)});
    ASSERT_FALSE(r);
    // Half of what the inner work needs cannot be enough, so the fuel gives out at the latest
    // inside the callback, and the kind of the trap survives the way through the host.
    EXPECT_EQ(r.error().kind, TrapKind::OutOfFuel);
}

// While a host function sleeps, no WebAssembly code runs that could notice the deadline, so the
// wait itself has to. Three waits are tried: one that runs its full length, one that the deadline
// cuts short and one whose condition is already met.
TEST(WasmRuntime, HostCallsThatWaitAreStoppedByTheDeadlineWithinATick) {
    auto module = wat(R"(
      (module
        (import "host" "sleep" (func $sleep (param i32)))
        (func (export "nap") (param i32) (call $sleep (local.get 0))))
    )");
    auto engine = std::make_shared<Engine>();
    constexpr auto kTick = std::chrono::milliseconds(50);
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop) {
            std::this_thread::sleep_for(kTick);
            engine->increment_epoch();
        }
    });
    Store store(engine);
    std::atomic<bool> ready{false};
    Extern sleep{ExternKind::Func};
    sleep.func = store.add_host_func(FuncType{{ValType::I32}, {}},
                                     [&](Store& s, std::span<const std::uint64_t> a, std::span<std::uint64_t>) {
                                         // The wait returns an optional trap, which is passed on
                                         // directly as the host function's outcome: empty when the
                                         // time is up or `ready` is set, filled when the
                                         // deadline's callback refuses to go on.
                                         return s.wait_interruptible(std::chrono::milliseconds(a[0]), [&] { return ready.load(); });
                                     });
    Linker linker;
    linker.define("host", "sleep", sleep);
    auto inst = linker.instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    FuncInst* nap = exported(*inst, "nap");
    using clock = std::chrono::steady_clock;

    // With no deadline near, a short wait runs its whole length and the call succeeds.
    auto start = clock::now();
    auto r = store.call(nap, std::vector{Value::i32(30)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(30));

    // A five-second sleep ends with the deadline: the callback lets it go on for one more
    // tick, then ends the call with its own error.
    int calls = 0;
    store.set_epoch_deadline(1);
    store.set_epoch_callback([&](Store&) -> std::expected<std::uint64_t, Trap> {
        // The first call grants one more tick and the second refuses, which gives the count of 2
        // checked below.
        if (++calls < 2) return 1;
        return std::unexpected(Trap{TrapKind::Interrupted, "invocation timed out"});
    });
    start = clock::now();
    r = store.call(nap, std::vector{Value::i32(5000)});
    const auto took = clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::Interrupted);
    EXPECT_EQ(r.error().text, "invocation timed out");
    EXPECT_EQ(calls, 2);
    // The bound allows for three ticks (150 ms), two slices of the wait and 100 ms for scheduling,
    // far below the five seconds that were asked for.
    EXPECT_LT(took, 3 * kTick + 2 * Store::kWaitSlice + std::chrono::milliseconds(100));

    // What the host waits for ends the wait early.
    store.set_epoch_deadline(1000000);
    // Set before the call, so the condition already holds when the wait begins. The deadline has
    // been moved far away, so it cannot be what ends the wait.
    ready = true;
    start = clock::now();
    r = store.call(nap, std::vector{Value::i32(5000)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_LT(clock::now() - start, std::chrono::seconds(1));
    stop = true;
    ticker.join();
}

// What follows holds with the machine-code compiler on (the default on x86-64) and off
// (QM_WASM_JIT=0, the interpreter alone); `compiled` says which functions it took.
bool compiled(FuncInst* f) { return f && f->native != nullptr; }

// `mix` recurses and on each level calls `$pair`, `$vector` and a table entry, some of which call
// back to `$twice`. Calls thus cross between the two kinds of code in both directions, directly
// and through the table, with one and with two results.
TEST(WasmRuntime, CompiledAndInterpretedFunctionsCallEachOtherBothWays) {
    // $vector uses a vector instruction, which only the interpreter runs; the others compile.
    auto module = wat(R"(
      (module
        (type $ii (func (param i32) (result i32)))
        (table 2 funcref)
        (elem (i32.const 0) $twice $vector)
        (func $twice (export "twice") (type $ii) (i32.mul (local.get 0) (i32.const 2)))
        (func $vector (export "vector") (type $ii)
          (i32.add (i32x4.extract_lane 1 (i32x4.splat (call $twice (local.get 0)))) (i32.const 1)))
        (func $pair (param i32) (result i32 i64)
          (i32x4.extract_lane 0 (i32x4.splat (local.get 0))) (i64.extend_i32_u (call $twice (local.get 0))))
        (func $mix (export "mix") (param i32) (result i32) (local i64)
          (if (result i32) (i32.eqz (local.get 0)) (then (i32.const 0))
            (else
              (call $pair (local.get 0))
              (local.set 1)
              (i32.add (i32.wrap_i64 (local.get 1)))
              (i32.add (call $vector (local.get 0)))
              (i32.add (call_indirect (type $ii) (local.get 0) (i32.and (local.get 0) (i32.const 1))))
              (i32.add (call $mix (i32.sub (local.get 0) (i32.const 1))))))))
    )");
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    // Holds with the compiler on or off, because of the vector instruction.
    EXPECT_FALSE(compiled(exported(*inst, "vector")));
    // Compared with `available()` and not with true, so the same check passes when the
    // machine-code compiler is off.
    EXPECT_EQ(compiled(exported(*inst, "mix")), qm::wasm::jit::available());
    EXPECT_EQ(compiled(exported(*inst, "twice")), qm::wasm::jit::available());
    for (std::uint32_t n : {0u, 1u, 2u, 9u, 300u}) {
        std::uint32_t want = 0;
        // Per level: `$pair` gives k and 2k, `$vector` gives 2k + 1, and the table entry k & 1 is
        // `$vector` for odd k and `$twice` for even k. Level 1 adds 1 + 2 + 3 + 3 = 9 and level 2
        // adds 2 + 4 + 5 + 4 = 15, so n = 2 gives 24.
        for (std::uint32_t k = 1; k <= n; ++k) want += k + 2 * k + (2 * k + 1) + (k % 2 ? 2 * k + 1 : 2 * k);
        auto r = store.call(exported(*inst, "mix"), std::vector{Value::i32(n)});
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ((*r)[0].lo, want) << n;
    }
}

// Generates one function for each type, operator and shape, and checks it against the same
// comparison done in C++.
TEST(WasmRuntime, FloatComparisonsTestedByBranchesAgreeWithTheComparisonItself) {
    // Each comparison as a value, and joined with what reads it (a br_if, an if, a select, with
    // and without an eqz before it), its operands in registers, in their slots or constant.
    // NaN makes every ordered comparison false and its inverse true.
    const struct {
        const char* name;
        const char* code;
        // True where the eqz turns the answer round. "br-unless" has an eqz too, but its two
        // constants are swapped as well, so it still gives 1 when the comparison holds.
        bool inverted;
        bool against_constant = false;  // b is 1.5 there
    } shapes[] = {
        {"value", "local.get $a;local.get $b;OP", false},
        {"value-stack", "local.get $a;#;local.get $b;#;OP", false},
        {"br-if", "block (result i32);i32.const 1;local.get $a;local.get $b;OP;br_if 0;drop;i32.const 0;end", false},
        {"br-if-stack", "block (result i32);i32.const 1;#;local.get $a;#;local.get $b;#;OP;br_if 0;drop;i32.const 0;end", false},
        {"br-if-const", "block (result i32);i32.const 1;local.get $a;T.const 1.5;OP;br_if 0;drop;i32.const 0;end", false, true},
        {"br-unless", "block (result i32);i32.const 0;local.get $a;local.get $b;OP;i32.eqz;br_if 0;drop;i32.const 1;end", false},
        {"if", "local.get $a;local.get $b;OP;if (result i32);i32.const 1;else;i32.const 0;end", false},
        {"if-not", "local.get $a;local.get $b;OP;i32.eqz;if (result i32);i32.const 1;else;i32.const 0;end", true},
        {"select", "i32.const 1;i32.const 0;local.get $a;local.get $b;OP;select", false},
        {"select-not", "i32.const 1;i32.const 0;local.get $a;#;local.get $b;#;OP;i32.eqz;select", true},
    };
    const char* ops[] = {"eq", "ne", "lt", "gt", "le", "ge"};
    std::string text = "(module\n";
    for (const char* t : {"f32", "f64"})
        for (const char* op : ops)
            for (const auto& shape : shapes) {
                // As in the tables above, OP goes first and "T." after it, so "T.const 1.5" gets
                // the type of the operands.
                const std::string code = replace_all(replace_all(shape.code, "OP", std::string(t) + "." + op), "T.", std::string(t) + ".");
                // Passing false to `body` keeps barriers just where a shape has a "#"; the
                // expected values come from C++, so no twin is needed.
                text += "(func (export \"" + std::string(t) + "." + op + "/" + shape.name + "\") (param $a " + t +
                        ") (param $b " + t + ") (result i32)" + body(code, false) + ")\n";
            }
    text += ")";
    auto module = wat(text);
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each of these values is exact as a float too, so the answers worked out in double also hold
    // for the f32 functions. Zero appears with both signs because the two must compare equal.
    const double values[] = {0.0, -0.0, 1.5, -2.0, inf, -inf, nan};
    // Each operator is written out by itself and not as the negation of another, because with NaN
    // `a >= b` and `!(a < b)` differ.
    auto holds = [](const std::string& op, double a, double b) {
        if (op == "eq") return a == b;
        if (op == "ne") return a != b;
        if (op == "lt") return a < b;
        if (op == "gt") return a > b;
        if (op == "le") return a <= b;
        return a >= b;
    };
    for (const bool wide : {false, true})
        for (const char* op : ops)
            for (const auto& shape : shapes) {
                const std::string name = std::string(wide ? "f64." : "f32.") + op + "/" + shape.name;
                FuncInst* f = exported(*inst, name.c_str());
                ASSERT_TRUE(f) << name;
                EXPECT_EQ(compiled(f), qm::wasm::jit::available()) << name;
                for (double a : values)
                    for (double b : {0.0, 1.5, -inf, nan}) {
                        // Passes the bit pattern, so the sign of zero and NaN arrive unchanged;
                        // for f32 the value is narrowed first.
                        auto arg = [&](double v) {
                            if (wide) return Value::f64_bits(std::bit_cast<std::uint64_t>(v));
                            return Value::f32_bits(std::bit_cast<std::uint32_t>(static_cast<float>(v)));
                        };
                        auto r = store.call(f, std::vector{arg(a), arg(b)});
                        ASSERT_TRUE(r) << name;
                        // The `!=` between the two booleans flips the expected answer for inverted
                        // shapes. With "lt", a = NaN and "if-not" the comparison is false and the
                        // shape inverted, so 1 is expected. The constant shape ignores the b it is
                        // passed and compares with 1.5.
                        EXPECT_EQ((*r)[0].lo, holds(op, a, shape.against_constant ? 1.5 : b) != shape.inverted ? 1u : 0u) << name << " a=" << a << " b=" << b;
                    }
            }
}

// A register that is not saved around one of the three calls would spoil a local. Since each local
// feeds into others and all seven enter the result with different factors, such a loss is very
// likely to change the final sum.
TEST(WasmRuntime, LocalsKeptInRegistersOutliveCallsOfEveryKind) {
    // Eight locals, all busy in a loop (so the compiler keeps most of them in registers), live
    // across a host call, a call of compiled code and an indirect call in every turn.
    auto module = wat(R"(
      (module
        (import "host" "bump" (func $bump (param i32) (result i32)))
        (type $ii (func (param i32) (result i32)))
        (table 1 funcref)
        (elem (i32.const 0) $neg)
        (func $neg (type $ii) (i32.sub (i32.const 0) (local.get 0)))
        (func $spoil (param i32) (result i32) (local i32 i32 i32 i32 i32 i32 i32)
          (local.set 1 (i32.const 11)) (local.set 2 (i32.const 12)) (local.set 3 (i32.const 13))
          (local.set 4 (i32.const 14)) (local.set 5 (i32.const 15)) (local.set 6 (i32.const 16))
          (local.set 7 (i32.const 17))
          (i32.add (local.get 0) (i32.add (local.get 1) (i32.add (local.get 2) (i32.add (local.get 3)
            (i32.add (local.get 4) (i32.add (local.get 5) (i32.add (local.get 6) (local.get 7)))))))))
        (func (export "run") (param $n i32) (result i32)
          (local $a i32) (local $b i32) (local $c i32) (local $d i32) (local $e i32) (local $f i32) (local $g i32)
          (local.set $a (i32.const 1)) (local.set $b (i32.const 2)) (local.set $c (i32.const 3))
          (local.set $d (i32.const 4)) (local.set $e (i32.const 5)) (local.set $f (i32.const 6))
          (local.set $g (i32.const 7))
          (loop $turn
            (local.set $b (i32.add (call $bump (local.get $c)) (local.get $b)))
            (local.set $c (i32.add (call $spoil (local.get $d)) (local.get $c)))
            (local.set $d (i32.add (call_indirect (type $ii) (local.get $e) (i32.const 0)) (local.get $d)))
            (local.set $a (i32.add (local.get $a) (local.get $b)))
            (local.set $e (i32.xor (local.get $e) (local.get $f)))
            (local.set $f (i32.add (local.get $f) (local.get $g)))
            (local.set $g (i32.mul (local.get $g) (i32.const 3)))
            (br_if $turn (local.tee $n (i32.sub (local.get $n) (i32.const 1)))))
          (i32.add (local.get $a) (i32.mul (local.get $b) (i32.const 3)))
          (i32.add (i32.mul (local.get $c) (i32.const 5)))
          (i32.add (i32.mul (local.get $d) (i32.const 7)))
          (i32.add (i32.mul (local.get $e) (i32.const 11)))
          (i32.add (i32.mul (local.get $f) (i32.const 13)))
          (i32.add (i32.mul (local.get $g) (i32.const 17)))))
    )");
    Store store(std::make_shared<Engine>());
    Linker linker;
    Extern bump{ExternKind::Func};
    bump.func = store.add_host_func(FuncType{{ValType::I32}, {ValType::I32}},
                                    [](Store&, std::span<const std::uint64_t> a, std::span<std::uint64_t> r) {
                                        // Adds 100 to $c; the loop adds the result to $b, which is
                                        // live across this very call.
                                        r[0] = static_cast<std::uint32_t>(a[0] + 100);
                                        return std::optional<Trap>();
                                    });
    linker.define("host", "bump", bump);
    auto inst = linker.instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    FuncInst* run = exported(*inst, "run");
    EXPECT_EQ(compiled(run), qm::wasm::jit::available());
    // n must be at least 1: the WebAssembly loop counts down and tests at the bottom, so 0 would
    // wrap around to 0xFFFFFFFF and keep it going.
    for (std::uint32_t n : {1u, 2u, 50u}) {
        std::uint32_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7;
        for (std::uint32_t k = 0; k < n; ++k) {
            // The statements follow the order of the WebAssembly loop, and it matters: b reads c
            // before c changes, while a reads the new b. After one turn b = 105, c = 105, d = -1,
            // a = 106, e = 3, f = 13 and g = 21, which gives 1498.
            b += c + 100;
            // The constants 11 to 17 are the locals that `$spoil` fills to make use of registers
            // itself; they add up to 98.
            c += d + 11 + 12 + 13 + 14 + 15 + 16 + 17;
            // Unsigned arithmetic wraps in the same way as i32.sub, so the negative values of d
            // need no special care.
            d += 0u - e;
            a += b;
            e ^= f;
            f += g;
            g *= 3;
        }
        auto r = store.call(run, std::vector{Value::i32(n)});
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ((*r)[0].lo, a + 3 * b + 5 * c + 7 * d + 11 * e + 13 * f + 17 * g) << n;
    }
}

// Each failing call is followed by a succeeding one in the same store, so frames or state left
// behind by the trap would show up there.
TEST(WasmRuntime, ATrapDeepInCompiledCodeLeavesTheStoreUsable) {
    // $down recurses n frames, then calls table entry `which`; every trap kind of the code
    // itself is raised at the bottom, after which the same store runs again as before.
    auto module = wat(R"(
      (module
        (type $v (func (result i32)))
        (type $other (func (param i64)))
        (memory 1)
        (table 10 funcref)
        (elem (i32.const 0) $unreachable $div0 $overflow $conv $oob $mismatch)
        (elem (i32.const 7) $ok $grow)
        (global $calls (export "calls") (mut i32) (i32.const 0))
        (func $unreachable (type $v) (unreachable))
        (func $div0 (type $v) (i32.div_u (i32.const 1) (i32.sub (global.get $calls) (global.get $calls))))
        (func $overflow (type $v) (i32.div_s (i32.const 0x80000000) (i32.const -1)))
        (func $conv (type $v) (i32.trunc_f64_s (f64.const nan)))
        (func $oob (type $v) (i32.load offset=4 (i32.sub (i32.mul (memory.size) (i32.const 65536)) (i32.const 2))))
        (func $mismatch (type $other))
        (func $ok (type $v) (i32.const 7))
        (func $grow (type $v) (drop (memory.grow (i32.const 1))) (i32.load (i32.const 70000)))
        (func $down (export "down") (param $n i32) (param $which i32) (result i32)
          (global.set $calls (i32.add (global.get $calls) (i32.const 1)))
          (if (result i32) (local.get $n)
            (then (i32.add (i32.const 1) (call $down (i32.sub (local.get $n) (i32.const 1)) (local.get $which))))
            (else (call_indirect (type $v) (local.get $which))))))
    )");
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    FuncInst* down = exported(*inst, "down");
    EXPECT_EQ(compiled(down), qm::wasm::jit::available());
    // `which` is an index into the table of ten. Entries 0 to 5 hold the functions that fail, 6 is
    // left empty by the element segments, and 10 is one past the end, which is reported as a
    // different kind of trap.
    const struct {
        std::uint32_t which;
        TrapKind kind;
        const char* text;
    } cases[] = {
        {0, TrapKind::Unreachable, "unreachable"},
        {1, TrapKind::IntegerDivideByZero, "integer divide by zero"},
        {2, TrapKind::IntegerOverflow, "integer overflow"},
        {3, TrapKind::InvalidConversion, "invalid conversion to integer"},
        {4, TrapKind::MemoryOutOfBounds, "out of bounds memory access"},
        {5, TrapKind::IndirectCallTypeMismatch, "indirect call type mismatch"},
        {6, TrapKind::UninitializedElement, "uninitialized element"},
        {10, TrapKind::TableOutOfBounds, "undefined element"},
    };
    for (const auto& c : cases) {
        auto r = store.call(down, std::vector{Value::i32(300), Value::i32(c.which)});
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
        EXPECT_EQ(r.error().text, c.text);
        // Entry 7 returns 7 and each of the 300 levels above it adds 1, hence 307.
        r = store.call(down, std::vector{Value::i32(300), Value::i32(7)});
        ASSERT_TRUE(r) << c.text << ": " << r.error().text;
        EXPECT_EQ((*r)[0].lo, 307u);
    }
    // Exhausting the call stack leaves the whole depth for the next call.
    auto r = store.call(down, std::vector{Value::i32(1000000), Value::i32(7)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::CallStackExhausted);
    // Repeated so that depth lost a little at a time would add up: three calls of 15000 levels
    // must each find the room they need.
    for (int i = 0; i < 3; ++i) {
        r = store.call(down, std::vector{Value::i32(15000), Value::i32(7)});
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ((*r)[0].lo, 15007u);
    }
    // Memory grown deep down is there for the code above it and for later calls.
    r = store.call(down, std::vector{Value::i32(50), Value::i32(8)});
    ASSERT_TRUE(r) << r.error().text;
    // `$grow` adds a second page and reads address 70000, which lies past the first page. The
    // fresh memory holds 0, so just the 50 levels are counted.
    EXPECT_EQ((*r)[0].lo, 50u);
    // `$oob` works its address out from the current memory size. With two pages it reads at 131070
    // + 4, still past the end, so the trap also shows that the bound moved with the memory and did
    // not vanish.
    r = store.call(down, std::vector{Value::i32(50), Value::i32(4)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::MemoryOutOfBounds);
}

// One endless function is stopped in three ways in the same store: by fuel, by the deadline's
// callback and by the deadline alone. Each stop has to leave the store fit for the next call.
TEST(WasmRuntime, FuelTheDeadlineAndCancellationStopCompiledLoops) {
    // An endless outer loop around a counting inner one: no call, no host function.
    auto module = wat(R"(
      (module
        (func (export "forever") (local i32)
          (loop $outer
            (local.set 0 (i32.const 1000))
            (loop $inner (br_if $inner (local.tee 0 (i32.sub (local.get 0) (i32.const 1)))))
            (br $outer))))
    )");
    auto engine = std::make_shared<Engine>();
    Store store(engine);
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst);
    FuncInst* forever = exported(*inst, "forever");
    EXPECT_EQ(compiled(forever), qm::wasm::jit::available());

    store.set_fuel(200000);
    auto r = store.call(forever, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::OutOfFuel);
    EXPECT_EQ(store.fuel(), 0u);
    // Takes the fuel limit away again. The counter stands at zero, so the next call would
    // otherwise run out of fuel before it could reach the deadline.
    store.set_fuel(std::nullopt);

    // The deadline's callback decides: carry on twice, then stop with its own trap.
    int calls = 0;
    store.set_epoch_deadline(1);
    store.set_epoch_callback([&](Store&) -> std::expected<std::uint64_t, Trap> {
        // Two extensions of one tick each, then the refusal, so the callback runs three times.
        if (++calls < 3) return 1;
        return std::unexpected(Trap{TrapKind::Interrupted, "invocation timed out"});
    });
    std::atomic<bool> stop{false};
    // Started after the fuel part, as the loop cannot end by itself and from here on depends on
    // this thread to move the epoch.
    std::thread ticker([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            engine->increment_epoch();
        }
    });
    r = store.call(forever, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "invocation timed out");
    EXPECT_EQ(calls, 3);

    // Cancellation from another thread: the deadline without a callback.
    store.set_epoch_callback({});
    // With the callback removed, reaching the deadline traps by itself, and the text is the
    // runtime's "interrupted" and no longer the callback's message.
    store.set_epoch_deadline(1);
    r = store.call(forever, {});
    // The ticker has to run until the call has returned, since nothing else moves the epoch
    // towards the deadline.
    stop = true;
    ticker.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::Interrupted);
    EXPECT_EQ(r.error().text, "interrupted");
}
