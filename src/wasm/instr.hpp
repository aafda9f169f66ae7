#pragma once
// Function code, pre-decoded into fixed-size records the interpreter steps through by index.
//
// `op` is the instruction's opcode, with the prefixed families moved into ranges of their own
// (0xFC n becomes kPrefixFC + n, 0xFD n becomes kPrefixFD + n), so one switch covers them all.
//
// The decoder fills the immediates as they appear in the binary; the validator then rewrites
// the control instructions so that no label needs to be looked up at run time:
//   block, loop          nothing (compilation then drops them, with nop and the inner ends,
//                        and fuses frequent runs into instructions of our own: see lower.hpp)
//   if                   a = index of the first instruction of the else arm (or of the end)
//   else                 a = index of the matching end
//   end                  y = 1 on the function's closing end (a return), else nothing
//   br, br_if            a = target index, b = BranchTarget packing (see pack_branch)
//   br_table             a = first entry in Function::branch_tables, b = entry count (default last)
//   local.get/set/tee    a = slot offset of the local in the frame, x = its slot count
//   select, drop         x = slot count of the operand
// and every other instruction keeps its decoded immediates:
//   i32.const            a = value;  i64/f32/f64.const  b = value bits
//   v128.const, shuffle  a = index into the function's (or the module's) v128_constants
//   loads and stores     a = alignment exponent, b = offset, x = lane (lane forms)
//   extract/replace lane x = lane
//   call, return_call    a = function index
//   call_indirect        a = type index, b = table index
//   ref.null             x = the reference type's encoding
//   0xFC bulk ops        a, b = the segment, memory and table indices in binary order
#include <array>
#include <cstdint>

namespace qm::wasm {

constexpr std::uint16_t kPrefixFC = 0x100;
constexpr std::uint16_t kPrefixFD = 0x200;

struct Instr {
    std::uint16_t op = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint32_t a = 0;
    std::uint64_t b = 0;
};
static_assert(sizeof(Instr) == 16);

using V128 = std::array<std::uint8_t, 16>;

// A resolved branch: jump to `target`, keeping the top `keep` slots of the value stack and
// dropping everything between them and `height` (counted in slots from the frame's operand
// base).
struct BranchTarget {
    std::uint32_t target = 0;
    std::uint32_t height = 0;
    std::uint32_t keep = 0;
};

constexpr std::uint64_t pack_branch(std::uint32_t height, std::uint32_t keep) {
    return (static_cast<std::uint64_t>(keep) << 32) | height;
}
constexpr std::uint32_t branch_height(std::uint64_t b) { return static_cast<std::uint32_t>(b); }
constexpr std::uint32_t branch_keep(std::uint64_t b) { return static_cast<std::uint32_t>(b >> 32); }

namespace op {
// Control and variable instructions the decoder and validator treat by name; the numeric and
// vector instructions are handled by range.
constexpr std::uint16_t Unreachable = 0x00, Nop = 0x01, Block = 0x02, Loop = 0x03, If = 0x04, Else = 0x05,
                        End = 0x0B, Br = 0x0C, BrIf = 0x0D, BrTable = 0x0E, Return = 0x0F, Call = 0x10,
                        CallIndirect = 0x11, ReturnCall = 0x12, ReturnCallIndirect = 0x13, Drop = 0x1A,
                        Select = 0x1B, SelectT = 0x1C, LocalGet = 0x20, LocalSet = 0x21, LocalTee = 0x22,
                        GlobalGet = 0x23, GlobalSet = 0x24, TableGet = 0x25, TableSet = 0x26,
                        MemorySize = 0x3F, MemoryGrow = 0x40, I32Const = 0x41, I64Const = 0x42,
                        F32Const = 0x43, F64Const = 0x44, I32Add = 0x6A, I32Sub = 0x6B, I32Mul = 0x6C,
                        I64Add = 0x7C, I64Sub = 0x7D, I64Mul = 0x7E, RefNull = 0xD0, RefIsNull = 0xD1,
                        RefFunc = 0xD2;
constexpr std::uint16_t MemoryInit = kPrefixFC + 8, DataDrop = kPrefixFC + 9, MemoryCopy = kPrefixFC + 10,
                        MemoryFill = kPrefixFC + 11, TableInit = kPrefixFC + 12, ElemDrop = kPrefixFC + 13,
                        TableCopy = kPrefixFC + 14, TableGrow = kPrefixFC + 15, TableSize = kPrefixFC + 16,
                        TableFill = kPrefixFC + 17;
constexpr std::uint16_t V128Const = kPrefixFD + 0x0C, I8x16Shuffle = kPrefixFD + 0x0D;

// Instructions of our own, which compilation puts in place of the most frequent short runs of
// WebAssembly instructions (each replaces the run shown, with its immediates as listed), so
// that the interpreter dispatches once where it would have dispatched two or three times. They
// sit in the unused part of the 0xFC range and never appear in a binary.
constexpr std::uint16_t kFused = kPrefixFC + 0x80;
constexpr std::uint16_t
    LocalGetConstAdd = kFused + 0,   // local.get a; i32.const b; i32.add
    ConstAddSet = kFused + 1,        // i32.const b; i32.add; local.set a
    ConstAdd = kFused + 2,           // i32.const a; i32.add
    ConstShl = kFused + 3,           // i32.const a; i32.shl
    ConstAnd = kFused + 4,           // i32.const a; i32.and
    LocalGet2 = kFused + 5,          // local.get a; local.get b
    LocalSetGet = kFused + 6,        // local.set a; local.get b
    LocalGetConst = kFused + 7,      // local.get a; i32.const b
    AddSet = kFused + 8,             // i32.add; local.set a
    I64ConstAdd = kFused + 9,        // i64.const b; i64.add
    LocalGetConstShl = kFused + 10,  // local.get a; i32.const b; i32.shl
    // i32.const a; i32.add; <load> with the load's offset in b
    ConstAddLoadI32 = kFused + 11, ConstAddLoadI64 = kFused + 12, ConstAddLoad8U = kFused + 13,
    // local.get a; i32.const (b & 0xFFFFFFFF); i32.add; i32.load with offset (b >> 32)
    LocalGetConstAddLoadI32 = kFused + 14,
    // <i32 comparison>; br_if, with the br_if's immediates
    BrIfEqz = kFused + 15, BrIfEq = kFused + 16, BrIfNe = kFused + 17, BrIfLtU = kFused + 18,
    BrIfGtU = kFused + 19, BrIfGeU = kFused + 20, BrIfLtS = kFused + 21, BrIfGtS = kFused + 22,
    ConstLocalGet = kFused + 23,     // i32.const b; local.get a
    ShlAdd = kFused + 24,            // i32.const a; i32.shl; i32.add
    LocalShlAdd = kFused + 25,       // local.get a; i32.const b; i32.shl; i32.add
    ConstAddTee = kFused + 26,       // i32.const b; i32.add; local.tee a
    // local.get a; i32.const (b & 0xFFFFFFFF); i32.add; local.set (b >> 32)
    LocalConstAddSet = kFused + 27,
    LocalCopy = kFused + 28,         // local.get a; local.set b
    AddLoadI32 = kFused + 29,        // i32.add; i32.load with offset b
    AddLoadI64 = kFused + 30,        // i32.add; i64.load with offset b
    I64ConstMul = kFused + 31;       // i64.const b; i64.mul
// (local.get, local.set and local.tee in these are of one-slot locals; a is a slot offset.)

// Binary operators taken into three-address forms of our own: each names its WebAssembly opcode,
// a label and its result from the operands a and b (i32 operands arrive as 32-bit values).
#define QM_WASM_THREE_ADDRESS_OPS(X)                                   \
    X(0x6A, I32Add, std::uint32_t, a + b)                              \
    X(0x6B, I32Sub, std::uint32_t, a - b)                              \
    X(0x6C, I32Mul, std::uint32_t, a * b)                              \
    X(0x71, I32And, std::uint32_t, a & b)                              \
    X(0x72, I32Or, std::uint32_t, a | b)                               \
    X(0x73, I32Xor, std::uint32_t, a ^ b)                              \
    X(0x74, I32Shl, std::uint32_t, a << (b & 31))                      \
    X(0x75, I32ShrS, std::uint32_t, static_cast<std::int32_t>(a) >> (b & 31)) \
    X(0x76, I32ShrU, std::uint32_t, a >> (b & 31))                     \
    X(0x46, I32Eq, std::uint32_t, a == b)                              \
    X(0x47, I32Ne, std::uint32_t, a != b)                              \
    X(0x48, I32LtS, std::uint32_t, static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b)) \
    X(0x49, I32LtU, std::uint32_t, a < b)                              \
    X(0x4A, I32GtS, std::uint32_t, static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b)) \
    X(0x4B, I32GtU, std::uint32_t, a > b)                              \
    X(0x4C, I32LeS, std::uint32_t, static_cast<std::int32_t>(a) <= static_cast<std::int32_t>(b)) \
    X(0x4E, I32GeS, std::uint32_t, static_cast<std::int32_t>(a) >= static_cast<std::int32_t>(b)) \
    X(0x4F, I32GeU, std::uint32_t, a >= b)                             \
    X(0x7C, I64Add, std::uint64_t, a + b)                              \
    X(0x7D, I64Sub, std::uint64_t, a - b)                              \
    X(0x7E, I64Mul, std::uint64_t, a * b)                              \
    X(0x83, I64And, std::uint64_t, a & b)                              \
    X(0x84, I64Or, std::uint64_t, a | b)                               \
    X(0x85, I64Xor, std::uint64_t, a ^ b)

// Their forms, each a range of opcodes in the list's order (instead of two to four dispatches):
//   LocalsOp   local.get a; local.get b; <op>                  pushes a op b
//   LocalsOpSet local.get a; local.get b; <op>; local.set c   c = a op b, nothing pushed
//                                                              (b holds b's slot, c's above bit 32)
//   LocalOp    local.get a; <op>                               top = top op a
//   OpSet      <op>; local.set a                                a = second op top, both popped
enum ThreeAddressIndex : std::uint16_t {
#define QM_X(OPC, NAME, T, EXPR) k##NAME,
    QM_WASM_THREE_ADDRESS_OPS(QM_X)
#undef QM_X
    kThreeAddressCount
};
constexpr std::uint16_t kLocalsOp = kFused + 0x20;
constexpr std::uint16_t kLocalsOpSet = kLocalsOp + kThreeAddressCount;
constexpr std::uint16_t kLocalOp = kLocalsOpSet + kThreeAddressCount;
constexpr std::uint16_t kOpSet = kLocalOp + kThreeAddressCount;
static_assert(kOpSet + kThreeAddressCount <= kPrefixFC + 0x100, "the forms stay in the 0xFC range");

// The list index of a WebAssembly binary opcode, or kThreeAddressCount.
constexpr std::uint16_t three_address_index(std::uint16_t opcode) {
    switch (opcode) {
#define QM_X(OPC, NAME, T, EXPR) \
    case OPC: return k##NAME;
        QM_WASM_THREE_ADDRESS_OPS(QM_X)
#undef QM_X
        default: return kThreeAddressCount;
    }
}
}  // namespace op

}  // namespace qm::wasm
