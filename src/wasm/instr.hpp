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
//   if                   a = index of the first instruction of the else arm (or of the end),
//                        b = the block type's immediate (x as decoded)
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
#include <bit>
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
    LocalGet2 = kFused + 5,          // local.get a; local.get b
    LocalSetGet = kFused + 6,        // local.set a; local.get b
    LocalGetConst = kFused + 7,      // local.get a; i32.const b
    // i32.eqz; br_if, with the br_if's immediates
    BrIfEqz = kFused + 15,
    ConstLocalGet = kFused + 23,     // i32.const b; local.get a
    ShlAdd = kFused + 24,            // i32.const a; i32.shl; i32.add
    LocalShlAdd = kFused + 25,       // local.get a; i32.const b; i32.shl; i32.add
    LocalCopy = kFused + 28,         // local.get a; local.set b
    AddLoadI32 = kFused + 29,        // i32.add; i32.load with offset b
    AddLoadI64 = kFused + 30;        // i32.add; i64.load with offset b
// (local.get, local.set and local.tee in these are of one-slot locals; a is a slot offset.)

// Binary operators taken into forms of our own that read their operands from locals or
// constants and write their result to a local: each names its WebAssembly opcode, a label, its
// operand type and its result from the operands a and b (i32 operands arrive as 32-bit values;
// comparisons give 0 or 1).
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
    X(0x77, I32Rotl, std::uint32_t, std::rotl(a, static_cast<int>(b & 31))) \
    X(0x78, I32Rotr, std::uint32_t, std::rotr(a, static_cast<int>(b & 31))) \
    X(0x46, I32Eq, std::uint32_t, a == b)                              \
    X(0x47, I32Ne, std::uint32_t, a != b)                              \
    X(0x48, I32LtS, std::uint32_t, static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b)) \
    X(0x49, I32LtU, std::uint32_t, a < b)                              \
    X(0x4A, I32GtS, std::uint32_t, static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b)) \
    X(0x4B, I32GtU, std::uint32_t, a > b)                              \
    X(0x4C, I32LeS, std::uint32_t, static_cast<std::int32_t>(a) <= static_cast<std::int32_t>(b)) \
    X(0x4D, I32LeU, std::uint32_t, a <= b)                             \
    X(0x4E, I32GeS, std::uint32_t, static_cast<std::int32_t>(a) >= static_cast<std::int32_t>(b)) \
    X(0x4F, I32GeU, std::uint32_t, a >= b)                             \
    X(0x7C, I64Add, std::uint64_t, a + b)                              \
    X(0x7D, I64Sub, std::uint64_t, a - b)                              \
    X(0x7E, I64Mul, std::uint64_t, a * b)                              \
    X(0x83, I64And, std::uint64_t, a & b)                              \
    X(0x84, I64Or, std::uint64_t, a | b)                               \
    X(0x85, I64Xor, std::uint64_t, a ^ b)                              \
    X(0x86, I64Shl, std::uint64_t, a << (b & 63))                      \
    X(0x87, I64ShrS, std::uint64_t, static_cast<std::int64_t>(a) >> (b & 63)) \
    X(0x88, I64ShrU, std::uint64_t, a >> (b & 63))                     \
    X(0x89, I64Rotl, std::uint64_t, std::rotl(a, static_cast<int>(b & 63))) \
    X(0x8A, I64Rotr, std::uint64_t, std::rotr(a, static_cast<int>(b & 63))) \
    X(0x51, I64Eq, std::uint64_t, a == b)                              \
    X(0x52, I64Ne, std::uint64_t, a != b)                              \
    X(0x53, I64LtS, std::uint64_t, static_cast<std::int64_t>(a) < static_cast<std::int64_t>(b)) \
    X(0x54, I64LtU, std::uint64_t, a < b)                              \
    X(0x55, I64GtS, std::uint64_t, static_cast<std::int64_t>(a) > static_cast<std::int64_t>(b)) \
    X(0x56, I64GtU, std::uint64_t, a > b)                              \
    X(0x57, I64LeS, std::uint64_t, static_cast<std::int64_t>(a) <= static_cast<std::int64_t>(b)) \
    X(0x58, I64LeU, std::uint64_t, a <= b)                             \
    X(0x59, I64GeS, std::uint64_t, static_cast<std::int64_t>(a) >= static_cast<std::int64_t>(b)) \
    X(0x5A, I64GeU, std::uint64_t, a >= b)

enum ThreeAddressIndex : std::uint16_t {
#define QM_X(OPC, NAME, T, EXPR) k##NAME,
    QM_WASM_THREE_ADDRESS_OPS(QM_X)
#undef QM_X
    kThreeAddressCount
};
constexpr std::uint16_t kI64First = kI64Add;  // the list's i64 operators follow its i32 ones

// Their forms, each a range of opcodes in the list's order; L is a local, K a constant (an i32
// or i64 of the operator's type), S the operand stack, and T a local.tee:
//   LocalsOp        L a; L b; <op>                  push a op b
//   LocalsOpSet     L a; L b; <op>; local.set c     c = a op b   (b: b's slot, c's above bit 32)
//   LocalOp         L a; <op>                        top = top op a
//   OpSet           <op>; local.set a                a = second op top, both popped
//   LocalConstOp    L a; K b; <op>                   push a op b
//   ConstOp         K b; <op>                        top = top op b
//   LocalConstOpSet L a; K k; <op>; local.set c     c = a op k   (b: k as an int32, c above bit 32)
//   OpTee           <op>; T a                        second op top, left on the stack and in a
//   LocalsOpTee     L a; L b; <op>; T c              push a op b, also into c (b as LocalsOpSet)
//   LocalOpSet      L a; <op>; local.set b           b = top op a, popped
//   ConstOpSet      K b; <op>; local.set a           a = top op b, popped
//   LocalConstOpTee L a; K k; <op>; T c              push a op k, also into c (b as LocalConstOpSet)
//   ConstOpTee      K b; <op>; T a                   top = top op b, also into a
//   LocalOpTee      L a; <op>; T b                   top = top op a, also into b
// and, with a = the br_if's target (or the if's else arm), y = the br_if's kept slots, the
// comparison taken straight into the branch (br_if jumps when the result is not 0, if runs its
// else arm when it is 0):
//   BrIfLocals      L p; L q; <op>; br_if            b: height, p above bit 32, q above bit 48
//   BrIfLocalConst  L p; K k; <op>; br_if            b: height (16 bits), p above bit 16, k above 32
//   BrIfLocal       <S>; L q; <op>; br_if            b: height, q above bit 32
//   BrIfConst       <S>; K k; <op>; br_if            b: height, k above bit 32
//   BrIfStack       <op>; br_if                      b: the br_if's packing
//   IfLocals        L p; L q; <op>; if               b: p, q above bit 32
//   IfLocalConst    L p; K k; <op>; if               b: p, k above bit 32
//   IfLocal         <S>; L q; <op>; if               b: q
//   IfConst         <S>; K k; <op>; if               b: k
//   IfStack         <op>; if
// (a local's eqz before a branch is its Eq with 0, a local alone its Ne with 0), and the step
// and test of the counted loops clang emits, with x = the br_if's height and y its kept slots
// (i32 comparisons only):
//   LoopLocals      L e; L i; K k; i32.add; T i; <op>; br_if    i += k, branch if e op i
//                                                   b: e, i above bit 16, k above bit 32
//   LoopLocalsAfter L i; K k; i32.add; T i; L e; <op>; br_if    i += k, branch if i op e (b: the same)
//   LoopConst       L i; K k; i32.add; T i; K n; <op>; br_if    i += k, branch if i op n
//                                                   b: i, k (16 bits) above bit 16, n above bit 32
enum ThreeAddressForm : std::uint16_t {
    kLocalsOp, kLocalsOpSet, kLocalOp, kOpSet, kLocalConstOp, kConstOp, kLocalConstOpSet, kOpTee, kLocalsOpTee,
    kLocalOpSet, kConstOpSet, kLocalConstOpTee, kConstOpTee, kLocalOpTee,
    kBrIfLocals, kBrIfLocalConst, kBrIfLocal, kBrIfConst, kBrIfStack,
    kIfLocals, kIfLocalConst, kIfLocal, kIfConst, kIfStack, kLoopLocals, kLoopLocalsAfter, kLoopConst,
    kThreeAddressForms
};
constexpr std::uint16_t kFormStride = 48;
static_assert(kThreeAddressCount <= kFormStride);
// The forms sit above every opcode a binary can hold.
constexpr std::uint16_t kThreeAddress = kPrefixFD + 0x200;
constexpr std::uint16_t three_address(ThreeAddressForm form, std::uint16_t index) {
    return static_cast<std::uint16_t>(kThreeAddress + form * kFormStride + index);
}
constexpr bool is_form(std::uint16_t opcode, ThreeAddressForm first, ThreeAddressForm last) {
    return opcode >= three_address(first, 0) && opcode < three_address(last, kFormStride);
}

// Loads and stores taken into forms of our own: opcode, label, the type in memory, and how the
// loaded value widens into its slot.
#define QM_WASM_LOAD_OPS(X)                                             \
    X(0x28, I32Load, std::uint32_t, U64) X(0x29, I64Load, std::uint64_t, U64) \
    X(0x2A, F32Load, std::uint32_t, U64) X(0x2B, F64Load, std::uint64_t, U64) \
    X(0x2C, I32Load8S, std::int8_t, U32) X(0x2D, I32Load8U, std::uint8_t, U32) \
    X(0x2E, I32Load16S, std::int16_t, U32) X(0x2F, I32Load16U, std::uint16_t, U32) \
    X(0x30, I64Load8S, std::int8_t, U64) X(0x31, I64Load8U, std::uint8_t, U64) \
    X(0x32, I64Load16S, std::int16_t, U64) X(0x33, I64Load16U, std::uint16_t, U64) \
    X(0x34, I64Load32S, std::int32_t, U64) X(0x35, I64Load32U, std::uint32_t, U64)
#define QM_WASM_STORE_OPS(X)                                                    \
    X(0x36, I32Store, std::uint32_t) X(0x37, I64Store, std::uint64_t) X(0x38, F32Store, std::uint32_t) \
    X(0x39, F64Store, std::uint64_t) X(0x3A, I32Store8, std::uint8_t) X(0x3B, I32Store16, std::uint16_t) \
    X(0x3C, I64Store8, std::uint8_t) X(0x3D, I64Store16, std::uint16_t) X(0x3E, I64Store32, std::uint32_t)
// Their forms, 16 opcodes apart, with the offset in b (or its low 32 bits):
//   LocalLoad      L a; <load>                      push the value at a
//   LoadSet        <load>; local.set a              a = the value at top, popped
//   LocalLoadSet   L a; <load>; local.set c         c = the value at a (c above bit 32)
//   LoadTee        <load>; T a                      top = the value at top, also into a
//   LocalConstAddLoadSet  L a; i32.const k; i32.add; <load>; local.set c   c = the value at a + k
//                                                  (b as LocalConstAddLoad, c in x and y, low first)
//   LocalsStore    L p; L v; <store>                store v at p (p in a, v above bit 32)
//   ConstAddLoad   i32.const a; i32.add; <load>     top = the value at top + a
//   LocalConstAddLoad  L a; i32.const k; i32.add; <load>   push the value at a + k (k: b's low
//                                                           32 bits, the offset above them)
//   LocalConstAddLoadSet  L a; i32.const k; i32.add; <load>; local.set c   c = the value at a + k
//                                                  (b as LocalConstAddLoad, c in x and y, low first)
//   LocalsStore    L p; L v; <store>                store v at p (p in a, v above bit 32)
//   LocalStore     L v; <store>                     store v at top, popped (v in a)
enum MemoryForm : std::uint16_t {
    kLocalLoad, kLoadSet, kLocalLoadSet, kLoadTee, kConstAddLoad, kLocalConstAddLoad, kLocalConstAddLoadSet,
    kLocalsStore, kLocalStore,
    kMemoryForms
};
constexpr std::uint16_t kMemoryOps = three_address(kThreeAddressForms, 0);
constexpr std::uint16_t memory_form(MemoryForm form, std::uint16_t opcode) {
    return static_cast<std::uint16_t>(kMemoryOps + form * 16 + (form >= kLocalsStore ? opcode - 0x36 : opcode - 0x28));
}
constexpr std::uint16_t kOwnEnd = kMemoryOps + kMemoryForms * 16;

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
