// The decoder's and validator's own cases where the official suite does not show a fault
// clearly: LEB128 bounds, the offsets in messages, the texts of refused proposals and the
// branch targets the validator resolves for the interpreter.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "wasm/module.hpp"
#include "wasm/reader.hpp"

using namespace qm::wasm;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes header() { return {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00}; }

void section(Bytes& out, std::uint8_t id, const Bytes& payload) {
    out.push_back(id);
    out.push_back(static_cast<std::uint8_t>(payload.size()));  // the fixtures stay under 128 bytes
    out.insert(out.end(), payload.begin(), payload.end());
}

// A module with one function of type [] -> [results...] whose body (locals included) is `body`.
Bytes one_function(const Bytes& results, const Bytes& body, const Bytes& memory = {}) {
    Bytes m = header();
    Bytes types = {0x01, 0x60, 0x00, static_cast<std::uint8_t>(results.size())};
    types.insert(types.end(), results.begin(), results.end());
    section(m, 1, types);
    section(m, 3, {0x01, 0x00});
    if (!memory.empty()) section(m, 5, memory);
    Bytes code = {0x01, static_cast<std::uint8_t>(body.size())};
    code.insert(code.end(), body.begin(), body.end());
    section(m, 10, code);
    return m;
}

// The module as validated, before compilation lowers its code for the interpreter.
Module validated(const Bytes& bytes) {
    auto m = decode_module(bytes);
    if (!m) throw std::runtime_error(m.error().text());
    if (auto ok = validate_module(*m); !ok) throw std::runtime_error(ok.error().text());
    return std::move(*m);
}

struct LebCase {
    Bytes bytes;
    int width;  // 32 unsigned, -32 / -33 / -64 signed
    std::int64_t value;
    const char* error;  // nullptr when it must decode to `value`
};

}  // namespace

TEST(WasmLeb128, ReadsExactWidthsAndRefusesOverlongOrOverflowingForms) {
    const LebCase cases[] = {
        {{0x00}, 32, 0, nullptr},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 32, 0xFFFFFFFF, nullptr},
        {{0x80, 0x80, 0x80, 0x80, 0x00}, 32, 0, nullptr},  // padded but within five bytes
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, 32, 0, "integer too large"},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 32, 0, "integer representation too long"},
        {{0x80, 0x80}, 32, 0, "unexpected end of LEB128 integer"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x07}, -32, INT32_MAX, nullptr},
        {{0x80, 0x80, 0x80, 0x80, 0x78}, -32, INT32_MIN, nullptr},
        {{0x7F}, -32, -1, nullptr},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, -32, -1, nullptr},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, -32, 0, "integer too large"},  // sign bit clear, high bits set
        {{0x80, 0x80, 0x80, 0x80, 0x70}, -32, 0, "integer too large"},  // sign bit set, high bits clear
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, -33, 0xFFFFFFFF, nullptr},
        {{0x80, 0x80, 0x80, 0x80, 0x70}, -33, -(std::int64_t{1} << 32), nullptr},
        {{0x80, 0x80, 0x80, 0x80, 0x20}, -33, 0, "integer too large"},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}, -64, INT64_MIN, nullptr},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, -64, INT64_MAX, nullptr},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, -64, 0, "integer too large"},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, -64, 0, "integer representation too long"},
    };
    for (const LebCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", " << c.bytes.size() << " bytes");
        detail::Reader r(c.bytes.data(), 0, c.bytes.size());
        try {
            std::int64_t v = 0;
            switch (c.width) {
                case 32: v = r.u32(); break;
                case -32: v = r.s32(); break;
                case -33: v = r.s33(); break;
                default: v = r.s64(); break;
            }
            EXPECT_EQ(c.error, nullptr) << "decoded " << v;
            if (!c.error) {
                EXPECT_EQ(v, c.value);
                EXPECT_TRUE(r.at_end());
            }
        } catch (const detail::Failure& f) {
            ASSERT_NE(c.error, nullptr) << f.message;
            EXPECT_EQ(f.message, c.error);
            EXPECT_EQ(f.kind, CompileError::Kind::Malformed);
        }
    }
}

TEST(WasmDecoder, MessagesNameTheByteOffsetOfTheFault) {
    // Header 8, type section 2+4, function section 2+2, code section header 2, function count
    // and body size 2: the body starts at offset 22 with its local count, the first instruction
    // is at 23.
    {
        const auto r = compile_module(one_function({}, {0x00, 0xFF, 0x0B}));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, CompileError::Kind::Malformed);
        EXPECT_EQ(r.error().text(), "invalid module: illegal opcode 0xff at offset 23");
    }
    {
        // One result type more: i32.const 1 at 24, the add at 26 is the fault.
        const auto r = compile_module(one_function({0x7F}, {0x00, 0x41, 0x01, 0x6A, 0x0B}));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, CompileError::Kind::Invalid);
        EXPECT_EQ(r.error().offset, 26u);
        EXPECT_EQ(r.error().text(), "invalid module: type mismatch: operand stack is empty at offset 26");
    }
    {
        // A body that runs past its declared size ends the module early.
        Bytes m = one_function({}, {0x00, 0x0B});
        m.pop_back();
        m[m.size() - 2] = 0x02;
        const auto r = compile_module(m);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, CompileError::Kind::Malformed);
    }
    {
        const Bytes m = {0x00, 0x61, 0x73, 0x6D, 0x02, 0x00, 0x00, 0x00};
        const auto r = compile_module(m);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "invalid module: unknown binary version 0x2 at offset 4");
    }
}

TEST(WasmDecoder, RefusedProposalsFailAsUnsupportedWithTheirName) {
    struct Case {
        const char* what;
        Bytes module;
        const char* text;
    };
    auto with_section = [](std::uint8_t id, const Bytes& payload) {
        Bytes m = header();
        section(m, id, payload);
        return m;
    };
    const Case cases[] = {
        {"shared memory", with_section(5, {0x01, 0x03, 0x01, 0x02}),
         "invalid module: shared memories (threads proposal) are not supported at offset 11"},
        {"64-bit memory", with_section(5, {0x01, 0x04, 0x01}),
         "invalid module: 64-bit memories (memory64 proposal) are not supported at offset 11"},
        {"second memory", with_section(5, {0x02, 0x00, 0x01, 0x00, 0x01}),
         "invalid module: multiple memories (multi-memory proposal) are not supported at offset 13"},
        {"tag section", with_section(13, {0x00}),
         "invalid module: the tag section (exception-handling proposal) is not supported at offset 8"},
        {"struct type", with_section(1, {0x01, 0x5F, 0x00}),
         "invalid module: struct, array, sub and rec types (GC proposal) are not supported at offset 11"},
        {"atomic instruction", one_function({}, {0x00, 0xFE, 0x03, 0x00, 0x0B}),
         "invalid module: the 0xfe prefix (threads proposal) is not supported at offset 23"},
        {"try block", one_function({}, {0x00, 0x06, 0x40, 0x0B, 0x0B}),
         "invalid module: opcode 0x06 (exception-handling proposal) is not supported at offset 23"},
        {"typed reference local", one_function({}, {0x01, 0x01, 0x64, 0x00, 0x0B}),
         "invalid module: typed references (function-references and GC proposals) are not supported at offset 24"},
        {"component", {0x00, 0x61, 0x73, 0x6D, 0x0D, 0x00, 0x01, 0x00},
         "invalid module: component binaries (where a core module was expected) are not supported at offset 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = compile_module(c.module);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, CompileError::Kind::Unsupported);
        EXPECT_EQ(r.error().text(), c.text);
    }
}

TEST(WasmValidator, ResolvesBranchesToInstructionIndicesAndSlotHeights) {
    // (func (result i32) (local v128)
    //   (block (result i32)            ;; 0
    //     (i32.const 7)                ;; 1
    //     (loop                        ;; 2
    //       (local.get 0) (drop)       ;; 3 4   a v128: two slots
    //       (br_if 0 (i32.const 0)))   ;; 5 6   back to the loop's first instruction
    //     (br 0))                      ;; 7 8   8 is the block's end
    //   )                              ;; 9     the function's end
    const Bytes body = {0x01, 0x01, 0x7B,                     // one v128 local
                        0x02, 0x7F, 0x41, 0x07, 0x03, 0x40,  // block i32, i32.const 7, loop
                        0x20, 0x00, 0x1A, 0x41, 0x00, 0x0D, 0x00, 0x0B,  // local.get drop i32.const br_if end
                        0x0C, 0x00, 0x0B, 0x0B};
    const Module m = validated(one_function({0x7F}, body));
    const Function& f = m.functions.at(0);
    ASSERT_EQ(f.code.size(), 11u);
    EXPECT_EQ(f.local_slots, 2u);
    EXPECT_EQ(f.code[3].op, op::LocalGet);
    EXPECT_EQ(f.code[3].x, 2);  // slot count of a v128
    EXPECT_EQ(f.code[4].x, 2);  // drop of a v128
    // br_if 0 targets the loop: back to index 3, nothing kept, stack cut to the loop's base (1 slot).
    EXPECT_EQ(f.code[6].op, op::BrIf);
    EXPECT_EQ(f.code[6].a, 3u);
    EXPECT_EQ(branch_height(f.code[6].b), 1u);
    EXPECT_EQ(branch_keep(f.code[6].b), 0u);
    // br 0 leaves the block with its i32: to the block's end at index 9, keeping one slot.
    EXPECT_EQ(f.code[8].op, op::Br);
    EXPECT_EQ(f.code[8].a, 9u);
    EXPECT_EQ(branch_height(f.code[8].b), 0u);
    EXPECT_EQ(branch_keep(f.code[8].b), 1u);
    EXPECT_EQ(f.max_stack_slots, 3u);
}

TEST(WasmCompile, LowersAwayTheInstructionsThatDoNothingAndMovesTheBranchTargets) {
    // The function of the test above: block, loop and the inner ends are gone, the br_if lands
    // on the loop's first instruction and the br on the function's end.
    const Bytes body = {0x01, 0x01, 0x7B, 0x02, 0x7F, 0x41, 0x07, 0x03, 0x40, 0x20, 0x00, 0x1A,
                        0x41, 0x00, 0x0D, 0x00, 0x0B, 0x0C, 0x00, 0x0B, 0x0B};
    const auto r = compile_module(one_function({0x7F}, body));
    ASSERT_TRUE(r) << r.error().text();
    const Function& f = (*r)->functions.at(0);
    std::vector<std::uint16_t> ops;
    for (const Instr& in : f.code) ops.push_back(in.op);
    EXPECT_EQ(ops, (std::vector<std::uint16_t>{op::I32Const, op::LocalGet, op::Drop, op::I32Const, op::BrIf, op::Br, op::End}));
    EXPECT_EQ(f.code[4].a, 1u);
    EXPECT_EQ(f.code[5].a, 6u);
    EXPECT_EQ(f.code[6].y, 1);  // the function's end returns
}

TEST(WasmValidator, ResolvesIfElseAndBrTableTargets) {
    // (func (result i32)
    //   (block (result i32)                 ;; 0
    //     (if (result i32) (i32.const 1)    ;; 1 2
    //       (then (i32.const 2))            ;; 3
    //       (else (i32.const 3)))           ;; 4 5 6(end)
    //     (br_table 0 1 (i32.const 0)))     ;; 7 8 9(end)
    // )                                     ;; 10
    const Bytes body = {0x00, 0x02, 0x7F, 0x41, 0x01, 0x04, 0x7F, 0x41, 0x02, 0x05, 0x41, 0x03, 0x0B,
                        0x41, 0x00, 0x0E, 0x01, 0x00, 0x01, 0x0B, 0x0B};
    const Module m = validated(one_function({0x7F}, body));
    const Function& f = m.functions.at(0);
    ASSERT_EQ(f.code.size(), 11u);
    EXPECT_EQ(f.code[2].a, 5u);  // if: false goes to the else arm's first instruction
    EXPECT_EQ(f.code[4].a, 6u);  // else: the then arm jumps to the end
    ASSERT_EQ(f.code[8].op, op::BrTable);
    ASSERT_EQ(f.code[8].b, 2u);
    const BranchTarget& inner = f.branch_tables.at(f.code[8].a);
    const BranchTarget& outer = f.branch_tables.at(f.code[8].a + 1);
    EXPECT_EQ(inner.target, 9u);
    EXPECT_EQ(inner.height, 0u);
    EXPECT_EQ(inner.keep, 1u);
    EXPECT_EQ(outer.target, 10u);  // the function's own label: its final end
    EXPECT_EQ(outer.height, 0u);
    EXPECT_EQ(outer.keep, 1u);
}

namespace {

void leb_u32(Bytes& out, std::uint32_t v) {
    do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        out.push_back(v ? (b | 0x80) : b);
    } while (v);
}

// Enough functions to be decoded and validated on several threads: each pushes and drops
// a constant `per_body` times. Returns the module and the offset of every body's first drop.
Bytes many_functions(std::uint32_t count, std::uint32_t per_body, std::vector<std::size_t>& first_drop) {
    Bytes body = {0x00};
    for (std::uint32_t k = 0; k < per_body; ++k) body.insert(body.end(), {0x41, 0x01, 0x1A});
    body.push_back(0x0B);
    Bytes m = header();
    section(m, 1, {0x01, 0x60, 0x00, 0x00});
    Bytes funcs;
    leb_u32(funcs, count);
    funcs.insert(funcs.end(), count, 0x00);
    m.push_back(3);
    leb_u32(m, static_cast<std::uint32_t>(funcs.size()));
    m.insert(m.end(), funcs.begin(), funcs.end());
    Bytes code;
    leb_u32(code, count);
    std::vector<std::size_t> drops_in_code;
    for (std::uint32_t i = 0; i < count; ++i) {
        leb_u32(code, static_cast<std::uint32_t>(body.size()));
        drops_in_code.push_back(code.size() + 3);  // local count, i32.const 1, then the drop
        code.insert(code.end(), body.begin(), body.end());
    }
    m.push_back(10);
    leb_u32(m, static_cast<std::uint32_t>(code.size()));
    const std::size_t code_start = m.size();
    m.insert(m.end(), code.begin(), code.end());
    for (std::size_t d : drops_in_code) first_drop.push_back(code_start + d);
    return m;
}

}  // namespace

TEST(WasmCompile, LargeModulesReportTheFirstFaultyBodyWhateverTheThreadsDo) {
    std::vector<std::size_t> drop;
    const Bytes good = many_functions(1200, 400, drop);
    ASSERT_GT(good.size(), std::size_t{1} << 20);
    const auto ok = compile_module(good);
    ASSERT_TRUE(ok) << ok.error().text();
    ASSERT_EQ((*ok)->functions.size(), 1200u);
    for (const Function& f : (*ok)->functions) {
        ASSERT_EQ(f.code.size(), 801u);
        EXPECT_EQ(f.max_stack_slots, 1u);
    }
    // Several bodies break; the lowest-numbered one is reported, each time.
    Bytes bad = good;
    for (std::size_t i : {1100u, 700u, 301u, 900u}) bad[drop[i]] = 0x6A;  // drop -> i32.add: one operand short
    for (int round = 0; round < 5; ++round) {
        const auto r = compile_module(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, CompileError::Kind::Invalid);
        EXPECT_EQ(r.error().offset, drop[301]);
    }
    bad = good;
    for (std::size_t i : {1000u, 650u, 999u}) bad[drop[i]] = 0xFF;
    for (int round = 0; round < 5; ++round) {
        const auto r = compile_module(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), fmt::format("invalid module: illegal opcode 0xff at offset {}", drop[650]));
    }
}
