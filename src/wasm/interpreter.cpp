// The interpreter loop. Values live in 8-byte slots on the store's stack (a v128 takes two, low
// half first); a frame is its function's locals followed by its operand stack. Calls push an
// explicit frame, so deep WebAssembly recursion never recurses in C++.
#include "wasm/interpreter.hpp"

#include <fmt/format.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "wasm/float_ops.hpp"
#include "wasm/simd.hpp"

namespace qm::wasm {

using namespace detail;

namespace {

// Handlers by opcode: the core and 0xFC ranges, every possible vector opcode, then our own forms.
constexpr std::size_t kDispatchSize = op::kOwnEnd;

// A call of an interpreted function, held in run's `frames`. While a frame is on top, run works on
// local copies of these fields, and the `ip` here is out of date until the frame calls another
// interpreted function. The operand stack's height is not kept: a callee's results start where its
// arguments were, and that gives the caller's new `sp`.
struct Frame {
    FuncInst* func;
    const Instr* ip;  // where the caller resumes
    std::uint64_t* locals;
    std::uint64_t* opbase;
};

// memcpy is used because a WebAssembly address may have any alignment, and reading through a cast
// pointer would be undefined for an unaligned one. Nothing is checked here: the handlers first
// compare the address plus sizeof(T) with the memory's size.
template <class T>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Writes exactly sizeof(T) bytes; the handlers narrow the slot first. An i32.store8 of 0x1234
// arrives here as 0x34 and changes one byte. As with load, the range must already have been
// checked.
template <class T>
void store_to(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Takes the low half of the slot as the float's representation and ignores the upper half; this is
// a reinterpretation of bits, not a numeric conversion.
float f32(std::uint64_t s) { return std::bit_cast<float>(static_cast<std::uint32_t>(s)); }
double f64(std::uint64_t s) { return std::bit_cast<double>(s); }
// The upper half of the slot comes out as zero: bits(1.0f) is 0x000000003F800000. The i32 and f32
// reinterpretations do no work at all, so an f32 must already look like a zero-extended i32.
std::uint64_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

}  // namespace

// Checks the arguments against the function's type, lays them out on the store's stack from the
// first unused slot, lets `run` replace them with the results, and reads those back by the result
// types. A host function called from `run` may come back in here; its arguments then go above the
// slots the outer run has marked as used.
std::expected<std::vector<Value>, Trap> Interpreter::call(FuncInst* func, std::span<const Value> args) {
    const FuncType& t = func->type;
    // Count and types are checked before the stack is touched. The handlers never look at a
    // value's type, so a wrong argument would otherwise be read as whatever the function declares.
    if (args.size() != t.params.size())
        return std::unexpected(Trap{TrapKind::Host, fmt::format("expected {} arguments, got {}", t.params.size(), args.size())});
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i].type != t.params[i])
            return std::unexpected(Trap{TrapKind::Host, fmt::format("argument {} should be {}, got {}", i,
                                                                    type_name(t.params[i]), type_name(args[i].type))});
    // The stack is made at the first call and kept by the store for later ones. Its slots are not
    // initialised, which is why `enter` clears a function's own locals.
    if (!store_.stack_) store_.stack_.reset(new std::uint64_t[kStackSlots]);
    const std::size_t base = store_.stack_used_;
    // Results are written over the arguments, so the larger of the two has to fit. A function with
    // one i64 parameter and two v128 results needs max(1, 4) = 4 slots. The room for locals and
    // operands is checked later, when `run` enters the function.
    const std::size_t need = std::max(t.param_slots, t.result_slots);
    if (base + need + 16 > kStackSlots) return std::unexpected(Trap{TrapKind::CallStackExhausted, trap_text(TrapKind::CallStackExhausted)});
    std::uint64_t* p = store_.stack_.get() + base;
    for (const Value& v : args) {
        *p++ = v.lo;
        // The low half goes first, the order in which the handlers and the result loop below
        // expect a v128.
        if (v.type == ValType::V128) *p++ = v.hi;
    }
    // `run` moves `stack_used_` up before each host or compiled call and does not move it back, so
    // the old level is restored here, whether the call trapped or not.
    const std::size_t saved_used = store_.stack_used_;
    auto trap = run(func, base);
    store_.stack_used_ = saved_used;
    if (trap) return std::unexpected(std::move(*trap));
    std::vector<Value> out;
    // Back to the first slot: the results start exactly where the first argument was. After a trap
    // this is not reached, since the slots then hold no finished results.
    p = store_.stack_.get() + base;
    for (ValType r : t.results) {
        Value v;
        v.type = r;
        v.lo = *p++;
        if (r == ValType::V128) v.hi = *p++;
        out.push_back(v);
    }
    return out;
}

// Runs `entry`, whose arguments already sit in the slots from `base`, and leaves its results
// there; an empty optional means success. Control moves between handlers by jumps: `enter` starts
// a call, `branch` moves within a function, `do_return` and `tail_call` remove a frame, and `out`
// is the one way to leave once the setup is done. One C++ call of `run` serves all the interpreted
// calls beneath `entry`.
std::optional<Trap> Interpreter::run(FuncInst* entry, std::size_t base) {
    // Threaded dispatch: every handler ends by jumping straight to the next instruction's
    // handler through this table (indexed by opcode), which predicts far better than one shared
    // switch. Label addresses exist only inside this function, so the table is filled here,
    // once per process.
    static void* table[kDispatchSize];
    static std::atomic<bool> table_ready{false};
    // The acquire load pairs with the release store after the table is filled: a thread that reads
    // true here also sees the table's entries, and no later call takes the lock.
    if (!table_ready.load(std::memory_order_acquire)) {
        static std::mutex table_lock;
        std::scoped_lock lock(table_lock);
        // Another thread may have filled the table while this one waited for the lock. A relaxed
        // load is enough here because the mutex already orders the two threads.
        if (!table_ready.load(std::memory_order_relaxed)) {
            // Validation lets nothing but the vector instructions through without a handler here.
            for (void*& t : table) t = &&L_simd;
// The label is pasted together from the first argument, which may be a name or a hex opcode:
// SET(0x45, 0x45) stores the address of L_0x45. A new instruction needs an entry here as well as a
// handler; without the entry its opcode keeps the default and runs as a vector instruction.
#define SET(LABEL, OPC) table[OPC] = &&L_##LABEL;
            SET(Unreachable, op::Unreachable) SET(Nop, op::Nop) SET(Block, op::Block) SET(Loop, op::Loop)
            SET(If, op::If) SET(Else, op::Else) SET(End, op::End) SET(Br, op::Br) SET(BrIf, op::BrIf)
            SET(BrTable, op::BrTable) SET(Return, op::Return) SET(Call, op::Call)
            SET(CallIndirect, op::CallIndirect) SET(ReturnCallIndirect, op::ReturnCallIndirect)
            SET(ReturnCall, op::ReturnCall) SET(Drop, op::Drop) SET(Select, op::Select) SET(SelectT, op::SelectT)
            SET(LocalGet, op::LocalGet) SET(LocalSet, op::LocalSet) SET(LocalTee, op::LocalTee)
            SET(GlobalGet, op::GlobalGet) SET(GlobalSet, op::GlobalSet) SET(TableGet, op::TableGet)
            SET(TableSet, op::TableSet) SET(MemorySize, op::MemorySize) SET(MemoryGrow, op::MemoryGrow)
            SET(I32Const, op::I32Const) SET(I64Const, op::I64Const) SET(F32Const, op::F32Const)
            SET(F64Const, op::F64Const) SET(0x50, 0x50) SET(0x8B, 0x8B) SET(0x8C, 0x8C) SET(0x98, 0x98)
            SET(0x99, 0x99) SET(0x9A, 0x9A) SET(0xA6, 0xA6) SET(0xA7, 0xA7) SET(0xAC, 0xAC) SET(0xAD, 0xAD)
            SET(0xB2, 0xB2) SET(0xB3, 0xB3) SET(0xB4, 0xB4) SET(0xB5, 0xB5) SET(0xB6, 0xB6) SET(0xB7, 0xB7)
            SET(0xB8, 0xB8) SET(0xB9, 0xB9) SET(0xBA, 0xBA) SET(0xBB, 0xBB) SET(0xBC, 0xBC) SET(0xBD, 0xBD)
            SET(0xBE, 0xBE) SET(0xBF, 0xBF) SET(0xC0, 0xC0) SET(0xC1, 0xC1) SET(0xC2, 0xC2) SET(0xC3, 0xC3)
            SET(0xC4, 0xC4) SET(RefNull, op::RefNull) SET(RefIsNull, op::RefIsNull) SET(RefFunc, op::RefFunc)
            SET(FC0, kPrefixFC + 0) SET(FC1, kPrefixFC + 1) SET(FC2, kPrefixFC + 2) SET(FC3, kPrefixFC + 3)
            SET(FC4, kPrefixFC + 4) SET(FC5, kPrefixFC + 5) SET(FC6, kPrefixFC + 6) SET(FC7, kPrefixFC + 7)
            SET(MemoryInit, op::MemoryInit) SET(DataDrop, op::DataDrop) SET(MemoryCopy, op::MemoryCopy)
            SET(MemoryFill, op::MemoryFill) SET(TableInit, op::TableInit) SET(ElemDrop, op::ElemDrop)
            SET(TableCopy, op::TableCopy) SET(TableGrow, op::TableGrow) SET(TableSize, op::TableSize)
            SET(TableFill, op::TableFill) SET(0x28, 0x28) SET(0x29, 0x29) SET(0x2A, 0x2A) SET(0x2B, 0x2B)
            SET(0x2C, 0x2C) SET(0x2D, 0x2D) SET(0x2E, 0x2E) SET(0x2F, 0x2F) SET(0x30, 0x30) SET(0x31, 0x31)
            SET(0x32, 0x32) SET(0x33, 0x33) SET(0x34, 0x34) SET(0x35, 0x35) SET(0x36, 0x36) SET(0x37, 0x37)
            SET(0x38, 0x38) SET(0x39, 0x39) SET(0x3A, 0x3A) SET(0x3B, 0x3B) SET(0x3C, 0x3C) SET(0x3D, 0x3D)
            SET(0x3E, 0x3E) SET(0x45, 0x45) SET(0x46, 0x46) SET(0x47, 0x47) SET(0x48, 0x48) SET(0x49, 0x49)
            SET(0x4A, 0x4A) SET(0x4B, 0x4B) SET(0x4C, 0x4C) SET(0x4D, 0x4D) SET(0x4E, 0x4E) SET(0x4F, 0x4F)
            SET(0x51, 0x51) SET(0x52, 0x52) SET(0x53, 0x53) SET(0x54, 0x54) SET(0x55, 0x55) SET(0x56, 0x56)
            SET(0x57, 0x57) SET(0x58, 0x58) SET(0x59, 0x59) SET(0x5A, 0x5A) SET(0x5B, 0x5B) SET(0x5C, 0x5C)
            SET(0x5D, 0x5D) SET(0x5E, 0x5E) SET(0x5F, 0x5F) SET(0x60, 0x60) SET(0x61, 0x61) SET(0x62, 0x62)
            SET(0x63, 0x63) SET(0x64, 0x64) SET(0x65, 0x65) SET(0x66, 0x66) SET(0x67, 0x67) SET(0x68, 0x68)
            SET(0x69, 0x69) SET(0x6A, 0x6A) SET(0x6B, 0x6B) SET(0x6C, 0x6C) SET(0x6D, 0x6D) SET(0x6D_1, 0x6E)
            SET(0x6D_2, 0x6F) SET(0x6D_3, 0x70) SET(0x71, 0x71) SET(0x72, 0x72) SET(0x73, 0x73) SET(0x74, 0x74)
            SET(0x75, 0x75) SET(0x76, 0x76) SET(0x77, 0x77) SET(0x78, 0x78) SET(0x79, 0x79) SET(0x7A, 0x7A)
            SET(0x7B, 0x7B) SET(0x7C, 0x7C) SET(0x7D, 0x7D) SET(0x7E, 0x7E) SET(0x7F, 0x7F) SET(0x7F_1, 0x80)
            SET(0x7F_2, 0x81) SET(0x7F_3, 0x82) SET(0x83, 0x83) SET(0x84, 0x84) SET(0x85, 0x85) SET(0x86, 0x86)
            SET(0x87, 0x87) SET(0x88, 0x88) SET(0x89, 0x89) SET(0x8A, 0x8A) SET(0x8D, 0x8D) SET(0x8E, 0x8E)
            SET(0x8F, 0x8F) SET(0x90, 0x90) SET(0x91, 0x91) SET(0x92, 0x92) SET(0x93, 0x93) SET(0x94, 0x94)
            SET(0x95, 0x95) SET(0x96, 0x96) SET(0x97, 0x97) SET(0x9B, 0x9B) SET(0x9C, 0x9C) SET(0x9D, 0x9D)
            SET(0x9E, 0x9E) SET(0x9F, 0x9F) SET(0xA0, 0xA0) SET(0xA1, 0xA1) SET(0xA2, 0xA2) SET(0xA3, 0xA3)
            SET(0xA4, 0xA4) SET(0xA5, 0xA5) SET(0xA8, 0xA8) SET(0xA9, 0xA9) SET(0xAA, 0xAA) SET(0xAB, 0xAB)
            SET(0xAE, 0xAE) SET(0xAF, 0xAF) SET(0xB0, 0xB0) SET(0xB1, 0xB1)
            // our own fused instructions
            SET(LocalGet2, op::LocalGet2) SET(LocalSetGet, op::LocalSetGet) SET(LocalGetConst, op::LocalGetConst)
            SET(BrIfEqz, op::BrIfEqz) SET(ConstLocalGet, op::ConstLocalGet) SET(ShlAdd, op::ShlAdd)
            SET(LocalShlAdd, op::LocalShlAdd) SET(LocalCopy, op::LocalCopy) SET(AddLoadI32, op::AddLoadI32)
            SET(AddLoadI64, op::AddLoadI64)
#define QM_FORM(FORM, NAME) table[op::three_address(op::k##FORM, op::k##NAME)] = &&L_##FORM##_##NAME;
#define QM_X(OPC, NAME, T, EXPR)                                                                       \
    QM_FORM(LocalsOp, NAME) QM_FORM(LocalsOpSet, NAME) QM_FORM(LocalOp, NAME) QM_FORM(OpSet, NAME)             \
    QM_FORM(LocalConstOp, NAME) QM_FORM(ConstOp, NAME) QM_FORM(LocalConstOpSet, NAME) QM_FORM(OpTee, NAME)      \
    QM_FORM(LocalsOpTee, NAME) QM_FORM(LocalOpSet, NAME) QM_FORM(ConstOpSet, NAME) QM_FORM(LocalConstOpTee, NAME) \
    QM_FORM(ConstOpTee, NAME) QM_FORM(LocalOpTee, NAME) QM_FORM(BrIfLocals, NAME) QM_FORM(BrIfLocalConst, NAME)   \
    QM_FORM(BrIfLocal, NAME) QM_FORM(BrIfConst, NAME) QM_FORM(BrIfStack, NAME) QM_FORM(IfLocals, NAME)           \
    QM_FORM(IfLocalConst, NAME) QM_FORM(IfLocal, NAME) QM_FORM(IfConst, NAME) QM_FORM(IfStack, NAME)               \
    QM_FORM(LoopLocals, NAME) QM_FORM(LoopLocalsAfter, NAME) QM_FORM(LoopConst, NAME)
            QM_WASM_THREE_ADDRESS_OPS(QM_X)
#undef QM_X
#undef QM_FORM
#define QM_X(OPC, NAME, T, CONV)                                          \
    table[op::memory_form(op::kLocalLoad, OPC)] = &&L_LocalLoad_##NAME;     \
    table[op::memory_form(op::kLoadSet, OPC)] = &&L_LoadSet_##NAME;         \
    table[op::memory_form(op::kLocalLoadSet, OPC)] = &&L_LocalLoadSet_##NAME; \
    table[op::memory_form(op::kLoadTee, OPC)] = &&L_LoadTee_##NAME;         \
    table[op::memory_form(op::kConstAddLoad, OPC)] = &&L_ConstAddLoad_##NAME; \
    table[op::memory_form(op::kLocalConstAddLoad, OPC)] = &&L_LocalConstAddLoad_##NAME; \
    table[op::memory_form(op::kLocalConstAddLoadSet, OPC)] = &&L_LocalConstAddLoadSet_##NAME;
            QM_WASM_LOAD_OPS(QM_X)
#undef QM_X
#define QM_X(OPC, NAME, T)                                                \
    table[op::memory_form(op::kLocalsStore, OPC)] = &&L_LocalsStore_##NAME; \
    table[op::memory_form(op::kLocalStore, OPC)] = &&L_LocalStore_##NAME;
            QM_WASM_STORE_OPS(QM_X)
#undef QM_X
#undef SET
            table_ready.store(true, std::memory_order_release);
        }
    }

    // `call` allocates the stack once and does not resize it, so `sp`, `locals` and the pointers
    // in the frames stay valid while a host function runs more WebAssembly on the same store.
    std::uint64_t* const stack = store_.stack_.get();
    std::uint64_t* const stack_end = stack + kStackSlots;
    Engine& engine = store_.engine();
    // Fuel is charged per straight run of code rather than per instruction: at every jump,
    // call, return and host call the instructions since the last one (`seg`) are paid for
    // together, so unmetered code pays nothing per instruction and metered code little.
    const bool metered = store_.fuel_.has_value();
    // The count is worked on in a local copy. It has to be written to the store before host or
    // compiled code runs, read again afterwards, and written once more at `out`.
    std::uint64_t fuel = metered ? *store_.fuel_ : 0;
    // Frames in use are frames[0, depth); the vector only grows (rarely), so that pushing and
    // popping stay inline.
    std::vector<Frame> frames(64);
    // Zero means that no interpreted frame is left, so a call or return that finishes with `depth`
    // at 0 finishes the whole run.
    std::size_t depth = 0;

    FuncInst* fn = nullptr;
    const Function* body = nullptr;
    const Instr* code = nullptr;  // the current function's first instruction
    const Instr* ip = nullptr;    // the next instruction
    const Instr* seg = nullptr;   // where the run of code not yet paid for began
    std::uint64_t* locals = nullptr;
    std::uint64_t* opbase = nullptr;
    // The first free slot, just past the arguments that `call` stored. This is the state a caller
    // in WebAssembly leaves behind after pushing the arguments.
    std::uint64_t* sp = stack + base + entry->type.param_slots;
    // The instance that `mem` and `mem_size` belong to. It is null at first, so the first
    // interpreted function to be entered always loads them.
    Instance* inst = nullptr;
    // Copies of the first memory's address and size, kept here so that loads and stores need no
    // lookup. Whatever may resize that memory has to be followed by LOAD_MEM, or later accesses
    // would use the old buffer. With no memory the size is 0, and each access of a byte or more
    // fails its bounds check.
    std::uint8_t* mem = nullptr;
    std::uint64_t mem_size = 0;
    // The entry function takes the same path as a later call: control falls into `enter` below
    // with `depth` still 0.
    FuncInst* callee = entry;
    // Stays empty unless something traps; `out` returns it in both cases.
    std::optional<Trap> result;
    TrapKind trap_kind = TrapKind::Unreachable;
    // The inputs of `branch`, which the branching handlers set before they go there. They are
    // shared variables because the handlers reach `branch` by goto and cannot pass arguments.
    std::uint32_t br_target = 0, br_height = 0, br_keep = 0;

    // (Macros rather than lambdas: a variable a lambda captures by reference has its address
    // taken and lives in memory instead of a register.)
#define LOAD_MEM()                                              \
    do {                                                        \
        if (!inst->memories.empty()) {                          \
            mem = inst->memories[0]->bytes.data();              \
            mem_size = inst->memories[0]->bytes.size();         \
        } else {                                                \
            mem = nullptr;                                      \
            mem_size = 0;                                       \
        }                                                       \
    } while (0)

// (The trap is built in one place: a handler that may trap stays small, for the cache.)
#define TRAP_K(kind)              \
    do {                          \
        trap_kind = (kind);       \
        goto trap_of_kind;        \
    } while (0)
// For traps whose text depends on the place as well as on the kind: TableOutOfBounds is reported
// as "undefined element" by an indirect call but as "out of bounds table access" by the table
// instructions.
#define TRAP_T(kind, text)                \
    do {                                  \
        result = Trap{(kind), (text)};    \
        goto out;                         \
    } while (0)
// The instruction being run is the one before `ip` (no register of its own).
#define in (ip - 1)
// `sp` points at the first free slot, so the top value is at sp[-1]. Neither macro checks for
// overflow or underflow: `enter` has made sure that the function's deepest operand stack fits, and
// the handlers rely on validated code for the rest.
#define POP() (*--sp)
#define PUSH(v) (*sp++ = (v))
#define TOP() (sp[-1])
#define H(LABEL) L_##LABEL:
#define H2(OPC, K) L_##OPC##_##K:
// `ip` moves on before the handler runs, which is why `in` is the record before it. There is no
// test for the end of the code: the function's closing `end` leaves through `do_return` before
// `ip` can run past it.
#define NEXT()                   \
    do {                         \
        goto* table[(ip++)->op]; \
    } while (0)
// Pays for the code run since `seg`; running dry traps.
#define CHARGE()                                                          \
    do {                                                                  \
        if (metered) {                                                    \
            const auto used = static_cast<std::uint64_t>(ip - seg);       \
            seg = ip;                                                     \
            if (used > fuel) {                                            \
                fuel = 0;                                                 \
                TRAP_K(TrapKind::OutOfFuel);                              \
            }                                                             \
            fuel -= used;                                                 \
        }                                                                 \
    } while (0)
// The charge has to come before `ip` changes, since `ip - seg` counts instructions only while both
// point into the same straight run. Setting `seg` to the target starts the next run there. If the
// fuel runs out, the jump does not happen.
#define JUMP(TARGET)          \
    do {                      \
        CHARGE();             \
        ip = seg = (TARGET);  \
        NEXT();               \
    } while (0)

// Every call arrives here, among them the entry call and tail calls that have already removed
// their own frame. A host or compiled callee runs to its end in one C++ call and gets no frame, so
// execution goes on at the `ip` still held in the local variable. Only an interpreted callee
// pushes a frame and moves `ip`.
enter:
    // `callee`'s arguments are the top slots of the stack; what the caller ran is paid for.
    if (callee->host) {
        const std::uint32_t ps = callee->type.param_slots, rs = callee->type.result_slots;
        std::uint64_t* args = sp - ps;
        // Up to four result slots fit in this array, so a host call with few results needs no heap
        // allocation. The results get a buffer of their own, apart from the arguments, so the host
        // can write a result and still read every argument afterwards.
        std::uint64_t small_results[4] = {};
        std::vector<std::uint64_t> big_results;
        std::span<std::uint64_t> results(small_results, rs);
        if (rs > 4) {
            big_results.resize(rs);
            results = big_results;
        }
        // The host may call back into WebAssembly: above our slots, and with the fuel left now.
        store_.stack_used_ = static_cast<std::size_t>(sp - stack);
        // A nested run takes its fuel from the store, so it must find what is left now and not the
        // amount this run started with. The code up to and including the call instruction has
        // already been paid for.
        if (metered) store_.fuel_ = fuel;
        auto t = callee->host(store_, std::span<const std::uint64_t>(args, ps), results);
        // `metered` was settled at the start of the run. If the store has no fuel setting any more
        // when the host returns, the count goes on from 0 and the next charge of any instruction
        // traps.
        if (metered) fuel = store_.fuel_.value_or(0);
        // No unwinding is needed after a trap: the frames are a local vector, and `call` resets
        // the stack level.
        if (t) {
            result = std::move(*t);
            goto out;
        }
        // The results replace the arguments, starting at the same slot, where the calling code
        // expects them.
        std::copy(results.begin(), results.end(), args);
        sp = args + rs;
        // There is no interpreted frame to go back to: either the entry function was itself a host
        // function, or a tail call has replaced the last frame. The results already start at the
        // run's first slot, where `call` reads them.
        if (depth == 0) goto out;
        LOAD_MEM();  // the host may have grown the memory
        NEXT();
    }
    if (callee->native) {
        // Compiled: runs natively on the same stack, its results left where its arguments were.
        std::uint64_t* args = sp - callee->type.param_slots;
        // Marks the slots up to and including the arguments as used, so that a nested `call`
        // during the compiled code starts above them.
        store_.stack_used_ = static_cast<std::size_t>(sp - stack);
        // As for a host call, the store holds the current count while other code runs, and the
        // local copy is read again afterwards.
        if (metered) store_.fuel_ = fuel;
        auto t = jit::invoke(store_, callee, args);
        if (metered) fuel = store_.fuel_.value_or(0);
        if (t) {
            result = std::move(*t);
            goto out;
        }
        // The callee's arguments are gone and its results are in their place: with three parameter
        // slots and one result slot, `sp` ends two slots lower than before the call.
        sp = args + callee->type.result_slots;
        if (depth == 0) goto out;
        // The memory may have been grown, and so moved, while the compiled code ran.
        LOAD_MEM();
        NEXT();
    }
    {
        // Both limits are checked before any variable of the caller changes. This one bounds the
        // number of frames even when each needs hardly any stack slots.
        if (depth >= kMaxFrames) TRAP_K(TrapKind::CallStackExhausted);
        const Function* f = callee->code;
        // The arguments are not copied: the slots where the caller pushed them become the callee's
        // first locals.
        std::uint64_t* new_locals = sp - callee->type.param_slots;
        // Checks room for the whole frame at once, the declared locals plus the deepest operand
        // stack plus 4 spare slots, which is what lets PUSH go unchecked. With `sp` at slot 100, 3
        // local slots and a maximum of 5 operands, the stack must have at least 112 slots.
        if (sp + f->local_slots + f->max_stack_slots + 4 > stack_end) TRAP_K(TrapKind::CallStackExhausted);
        // WebAssembly locals start at zero, while these slots may hold leftovers of earlier calls.
        // The parameters lie below `sp` and keep their values.
        std::fill(sp, sp + f->local_slots, 0);
        // The caller's place is saved only now, because host and compiled calls do not need it. At
        // `depth` 0 there is no caller. After a tail call `ip` is already the resume point of the
        // frame now on top, so saving it again changes nothing.
        if (depth) frames[depth - 1].ip = ip;
        fn = callee;
        body = f;
        code = f->code.data();
        ip = seg = code;
        locals = new_locals;
        sp = new_locals + callee->type.param_slots + f->local_slots;
        // The operand stack begins right after the locals; branch heights are counted from here.
        opbase = sp;
        // Frames of one instance share its memory variables, which memory.grow keeps current.
        if (inst != callee->instance) {
            inst = callee->instance;
            LOAD_MEM();
        }
        // The vector is doubled when it is full: 64 frames, then 128, and so on. This may move the
        // frames, so no reference into the vector may be held across a call.
        if (depth == frames.size()) frames.resize(depth * 2);
        // `code` only fills the `ip` field for now; the real resume point is stored when this
        // function calls another interpreted one.
        frames[depth++] = {fn, code, locals, opbase};
        // Checked once for each interpreted call, so that recursion and chains of tail calls,
        // which may contain no loop, also notice the deadline. `branch` does the same for loops.
        // If epoch_expired returns nothing, the function simply starts.
        if (engine.epoch() >= store_.epoch_deadline_) {
            if (auto t = store_.epoch_expired()) {
                result = std::move(*t);
                goto out;
            }
        }
        NEXT();
    }

    H(Unreachable) TRAP_K(TrapKind::Unreachable);
    H(Nop) H(Block) H(Loop) NEXT();
    // A nonzero condition falls through into the then arm. On zero it jumps straight to the first
    // instruction of the else arm, past the `else` itself.
    H(If)
        if (static_cast<std::uint32_t>(POP()) == 0) JUMP(code + in->a);
        NEXT();
    // Met only when the then arm has run to its end, so it skips the else arm. Both jumps lead
    // forward and leave the operands alone, so they need neither `branch` nor a deadline check.
    H(Else) JUMP(code + in->a);
    // Only the function's closing `end` has `y` set and returns; any other is a mere marker.
    H(End)
        if (in->y) goto do_return;
        NEXT();
    H(Br)
        br_target = in->a;
        br_height = branch_height(in->b);
        br_keep = branch_keep(in->b);
        goto branch;
    // The condition is popped whether or not the branch is taken, so the height and the kept slots
    // refer to the stack without it.
    H(BrIf)
        if (static_cast<std::uint32_t>(POP()) == 0) NEXT();
        br_target = in->a;
        br_height = branch_height(in->b);
        br_keep = branch_keep(in->b);
        goto branch;
    // The last entry is the default, and the clamp selects it for any index that is too large:
    // with 4 entries, index 2 takes entry 2 and index 9 takes min(9, 3) = 3. The index is
    // unsigned, so -1 also ends up at the default. There must be at least one entry, or `n - 1`
    // would wrap.
    H(BrTable) {
        const auto i = static_cast<std::uint32_t>(POP());
        const auto n = static_cast<std::uint32_t>(in->b);
        const BranchTarget& t = body->branch_tables[in->a + std::min(i, n - 1)];
        br_target = t.target;
        br_height = t.height;
        br_keep = t.keep;
        goto branch;
    }
// Moves the kept slots down to the label's height and jumps. With 5 operand slots in use, a height
// of 2 and 1 slot kept, slot 4 is copied to slot 2 and `sp` becomes opbase + 3; slots 3 and 4 are
// dropped.
branch: {
    std::uint64_t* dest = opbase + br_height;
    // Source and destination may overlap when several slots are kept, hence memmove. The move is
    // skipped when nothing is kept or the values already lie in the right place.
    if (br_keep && dest != sp - br_keep) std::memmove(dest, sp - br_keep, br_keep * sizeof(std::uint64_t));
    sp = dest + br_keep;
    const Instr* target = code + br_target;
    // `ip` is already past the branch, so any target at or before the branch counts as backward.
    // Forward branches skip the check, since they cannot repeat code by themselves. When the
    // deadline has passed, epoch_expired decides: a trap ends the run, and an empty result lets
    // the loop go on.
    if (target < ip && engine.epoch() >= store_.epoch_deadline_) {  // a loop's back-edge
        if (auto t = store_.epoch_expired()) {
            result = std::move(*t);
            goto out;
        }
    }
    JUMP(target);
}
    H(Return) goto do_return;
    H(Call)
        callee = inst->funcs[in->a];
        // Payment has to happen before `enter`: an interpreted callee starts a new run of code,
        // and a host or compiled callee is handed the remaining fuel.
        CHARGE();
        goto enter;
    // Both instructions find and check the callee in the same way and part only at the end. The
    // checks go in order: the index must lie inside the table, the element must not be null, and
    // the function's type must match the one the instruction names.
    H(CallIndirect) H(ReturnCallIndirect) {
        TableInst& t = *inst->tables[static_cast<std::uint32_t>(in->b)];
        // The table index is on top of the stack, above the arguments, so once it is popped `sp`
        // is just past the last argument, as `enter` and `tail_call` require.
        const auto i = static_cast<std::uint32_t>(POP());
        if (i >= t.elements.size()) TRAP_T(TrapKind::TableOutOfBounds, "undefined element");
        const Ref r = t.elements[i];
        // A null reference is stored as 0, the same value that ref.null pushes.
        if (r == 0) TRAP_K(TrapKind::UninitializedElement);
        // A non-null function reference is the FuncInst's address, as ref.func makes it.
        callee = reinterpret_cast<FuncInst*>(r);
        // The same module's own type index settles it without comparing the types' lists.
        const bool same_type = (callee->code && callee->instance->module == inst->module && callee->code->type_index == in->a) ||
                               callee->type == inst->module->types[in->a];
        // The shortcut above applies only to a callee that has `code` and comes from the same
        // module, where equal type indices mean the same type. Otherwise, also for two equal types
        // listed under different indices, the types themselves are compared.
        if (!same_type) TRAP_K(TrapKind::IndirectCallTypeMismatch);
        CHARGE();
        // `in` is still this instruction, because CHARGE moves `seg` but not `ip`.
        if (in->op == op::CallIndirect) goto enter;
        goto tail_call;
    }
    H(ReturnCall)
        callee = inst->funcs[in->a];
        CHARGE();
        goto tail_call;
            H(Drop) sp -= in->x; NEXT();
            // The operands are the first value, the second value and the condition on top.
            // Dropping the second leaves the first in place, which is the answer for a nonzero
            // condition; on zero the second is copied over it from just above `sp`. With x = 2,
            // for a v128, two slots are dropped and two are copied.
            H(Select) H(SelectT) {
                const auto c = static_cast<std::uint32_t>(POP());
                sp -= in->x;  // the second operand
                if (!c) std::memcpy(sp - in->x, sp, in->x * sizeof(std::uint64_t));
                NEXT();
            }
            // A v128 local takes two slots, so `x` decides whether a second one follows. The low
            // half is pushed first, which leaves the high half on top.
            H(LocalGet) PUSH(locals[in->a]);
                if (in->x == 2) PUSH(locals[in->a + 1]);
                NEXT();
            // The reverse of local.get: the high half of a v128 is on top and has to be popped
            // first.
            H(LocalSet) if (in->x == 2) locals[in->a + 1] = POP();
                locals[in->a] = POP();
                NEXT();
            // Copies without popping, so the operands are read relative to `sp`: for a v128 the
            // low half is at sp[-2] and the high half at sp[-1].
            H(LocalTee) if (in->x == 2) {
                    locals[in->a] = sp[-2];
                    locals[in->a + 1] = sp[-1];
                } else {
                    locals[in->a] = TOP();
                }
                NEXT();
            // Here the width comes from the global's own type, not from `x`, because validation
            // leaves `x` as decoded for the global instructions.
            H(GlobalGet) {
                const GlobalInst& g = *inst->globals[in->a];
                PUSH(g.lo);
                if (g.type.type == ValType::V128) PUSH(g.hi);
                NEXT();
            }
            H(GlobalSet) {
                GlobalInst& g = *inst->globals[in->a];
                if (g.type.type == ValType::V128) g.hi = POP();
                g.lo = POP();
                NEXT();
            }
            H(TableGet) {
                TableInst& t = *inst->tables[in->a];
                // The index is read in place and then overwritten with the element, so the stack
                // keeps its height.
                const auto i = static_cast<std::uint32_t>(TOP());
                if (i >= t.elements.size()) TRAP_T(TrapKind::TableOutOfBounds, "out of bounds table access");
                TOP() = t.elements[i];
                NEXT();
            }
            H(TableSet) {
                TableInst& t = *inst->tables[in->a];
                // The new reference lies above the index. Both are popped before the check, which
                // does not matter if it fails, because a trap abandons the stack.
                const Ref r = POP();
                const auto i = static_cast<std::uint32_t>(POP());
                if (i >= t.elements.size()) TRAP_T(TrapKind::TableOutOfBounds, "out of bounds table access");
                t.elements[i] = r;
                NEXT();
            }

// The address operand and the offset are added in 64 bits, so the sum cannot wrap back into the
// memory: 0xFFFFFFFF plus an offset of 8 gives 0x100000007 and fails the check. The access size is
// added too: a 4-byte load at 65533 in a memory of 65536 bytes traps, while one at 65532 reads the
// last four bytes.
#define LOAD(OPC, T, CONV)                                                    \
    H(OPC) {                                                               \
        const std::uint64_t ea = static_cast<std::uint32_t>(TOP()) + in->b;    \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);   \
        TOP() = CONV(load<T>(mem + ea));                                      \
        NEXT();                                                                \
    }
// The value is on top with the address below it. The whole range is checked before anything is
// written, so a store that traps leaves the memory unchanged.
#define STORE(OPC, T)                                                         \
    H(OPC) {                                                               \
        const std::uint64_t v = POP();                                        \
        const std::uint64_t ea = static_cast<std::uint32_t>(POP()) + in->b;    \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);   \
        store_to<T>(mem + ea, static_cast<T>(v));                             \
        NEXT();                                                                \
    }
// These set how a narrow value fills its slot. For the loaded signed byte 0xFF, U32 extends the
// sign to 32 bits and clears the rest, 0x00000000FFFFFFFF, as an i32 has to be; U64 extends it
// through all 64 bits, 0xFFFFFFFFFFFFFFFF, as an i64 needs.
#define U32(x) static_cast<std::uint64_t>(static_cast<std::uint32_t>(x))
#define U64(x) static_cast<std::uint64_t>(x)
            LOAD(0x28, std::uint32_t, U64)
            LOAD(0x29, std::uint64_t, U64)
            LOAD(0x2A, std::uint32_t, U64)
            LOAD(0x2B, std::uint64_t, U64)
            LOAD(0x2C, std::int8_t, U32)
            LOAD(0x2D, std::uint8_t, U32)
            LOAD(0x2E, std::int16_t, U32)
            LOAD(0x2F, std::uint16_t, U32)
            LOAD(0x30, std::int8_t, U64)
            LOAD(0x31, std::uint8_t, U64)
            LOAD(0x32, std::int16_t, U64)
            LOAD(0x33, std::uint16_t, U64)
            LOAD(0x34, std::int32_t, U64)
            LOAD(0x35, std::uint32_t, U64)
            STORE(0x36, std::uint32_t)
            STORE(0x37, std::uint64_t)
            STORE(0x38, std::uint32_t)
            STORE(0x39, std::uint64_t)
            STORE(0x3A, std::uint8_t)
            STORE(0x3B, std::uint16_t)
            STORE(0x3C, std::uint8_t)
            STORE(0x3D, std::uint16_t)
            STORE(0x3E, std::uint32_t)
            H(MemorySize) PUSH(mem_size / kPageSize); NEXT();
            // Returns the old size in pages, or -1 as an i32 when the growth is refused. The
            // operand's slot is reused for the answer. A delta of 0 is allowed and gives the
            // current size.
            H(MemoryGrow) {
                MemoryInst& m = *inst->memories[0];
                const auto delta = static_cast<std::uint32_t>(TOP());
                const std::uint64_t old_pages = m.pages();
                // Added in 64 bits, so a very large delta gives a large sum and is refused, where
                // a 32-bit sum could wrap to a small one.
                const std::uint64_t want = old_pages + delta;
                const std::uint64_t max = m.type.limits.max ? *m.type.limits.max : kMaxPages;
                // Going beyond the memory's declared maximum, or kMaxPages if it has none, is an
                // ordinary failure that the program sees as -1.
                if (want > max) {
                    TOP() = 0xFFFFFFFFu;
                    NEXT();
                }
                // The store's own limit is handled differently: exceeding it traps and does not
                // return -1.
                if (want * kPageSize > store_.limits_.memory_bytes) TRAP_K(TrapKind::GrowthLimit);
                try {
                    // The added bytes are zero, as WebAssembly requires. The resize may move the
                    // buffer, and from here until LOAD_MEM below `mem` must not be used.
                    m.bytes.resize(want * kPageSize, 0);
                } catch (const std::bad_alloc&) {
                    TOP() = 0xFFFFFFFFu;  // the system is out of memory: growth fails, the call goes on
                    NEXT();
                }
                // Refreshes the copies for this instance. A caller in another instance that shares
                // the memory reloads its own when control returns to it.
                LOAD_MEM();
                TOP() = old_pages;
                NEXT();
            }
            // `a` is unsigned, so the constant is zero-extended into its slot: -1 is pushed as
            // 0x00000000FFFFFFFF.
            H(I32Const) PUSH(in->a); NEXT();
            H(I64Const) H(F32Const) H(F64Const) PUSH(in->b); NEXT();

// The expression sees the operand as `a`, and the result replaces it in the same slot, with the
// upper half cleared.
#define I32_UN(OPC, EXPR)                                   \
    H(OPC) {                                             \
        const auto a = static_cast<std::uint32_t>(TOP());   \
        TOP() = U32(EXPR);                                  \
        NEXT();                                              \
    }
// The right operand `b` is on top, which matters for subtraction, shifts and comparisons: pushing
// 7 and then 2 for i32.sub gives 5. The operands are unsigned, so add, subtract and multiply wrap
// modulo 2^32 with no signed overflow; signed operators convert them with S32.
#define I32_BIN(OPC, EXPR)                                  \
    H(OPC) {                                             \
        const auto b = static_cast<std::uint32_t>(POP());   \
        const auto a = static_cast<std::uint32_t>(TOP());   \
        TOP() = U32(EXPR);                                  \
        NEXT();                                              \
    }
#define I64_UN(OPC, EXPR)             \
    H(OPC) {                       \
        const std::uint64_t a = TOP(); \
        TOP() = U64(EXPR);            \
        NEXT();                        \
    }
// As I32_BIN, but on whole slots: the arithmetic wraps modulo 2^64 and nothing has to be cleared.
#define I64_BIN(OPC, EXPR)            \
    H(OPC) {                       \
        const std::uint64_t b = POP(); \
        const std::uint64_t a = TOP(); \
        TOP() = U64(EXPR);            \
        NEXT();                        \
    }
// div_s, div_u, rem_s and rem_u of one width, in opcode order from OPC.
#define DIV_REM(OPC, SI, UI, WIDEN)                                                          \
    H(OPC) {                                                                              \
        const auto b = static_cast<SI>(POP());                                               \
        const auto a = static_cast<SI>(TOP());                                               \
        if (b == 0) TRAP_K(TrapKind::IntegerDivideByZero);                                   \
        if (a == std::numeric_limits<SI>::min() && b == -1) TRAP_K(TrapKind::IntegerOverflow); \
        TOP() = WIDEN(a / b);                                                                \
        NEXT();                                                                               \
    }                                                                                        \
    H2(OPC, 1) {                                                                          \
        const auto b = static_cast<UI>(POP());                                               \
        const auto a = static_cast<UI>(TOP());                                               \
        if (b == 0) TRAP_K(TrapKind::IntegerDivideByZero);                                   \
        TOP() = WIDEN(a / b);                                                                \
        NEXT();                                                                               \
    }                                                                                        \
    H2(OPC, 2) {                                                                          \
        const auto b = static_cast<SI>(POP());                                               \
        const auto a = static_cast<SI>(TOP());                                               \
        if (b == 0) TRAP_K(TrapKind::IntegerDivideByZero);                                   \
        TOP() = b == -1 ? 0 : WIDEN(a % b); /* INT_MIN % -1 is 0, not undefined */          \
        NEXT();                                                                               \
    }                                                                                        \
    H2(OPC, 3) {                                                                          \
        const auto b = static_cast<UI>(POP());                                               \
        const auto a = static_cast<UI>(TOP());                                               \
        if (b == 0) TRAP_K(TrapKind::IntegerDivideByZero);                                   \
        TOP() = WIDEN(a % b);                                                                \
        NEXT();                                                                               \
    }
// Signed views of the unsigned operands. Since C++20 the conversion is defined as two's
// complement, so S32(0xFFFFFFFF) is -1, and a right shift of the result copies the sign bit.
#define S32(x) static_cast<std::int32_t>(x)
#define S64(x) static_cast<std::int64_t>(x)
            I32_UN(0x45, a == 0)
            I32_BIN(0x46, a == b)
            I32_BIN(0x47, a != b)
            I32_BIN(0x48, S32(a) < S32(b))
            I32_BIN(0x49, a < b)
            I32_BIN(0x4A, S32(a) > S32(b))
            I32_BIN(0x4B, a > b)
            I32_BIN(0x4C, S32(a) <= S32(b))
            I32_BIN(0x4D, a <= b)
            I32_BIN(0x4E, S32(a) >= S32(b))
            I32_BIN(0x4F, a >= b)
            H(0x50) TOP() = TOP() == 0; NEXT();
// The operands are i64, but the result is an i32 that is 0 or 1, so a following br_if, if or
// select can test its low 32 bits.
#define I64_CMP(OPC, EXPR)             \
    H(OPC) {                        \
        const std::uint64_t b = POP(); \
        const std::uint64_t a = TOP(); \
        TOP() = (EXPR) ? 1 : 0;        \
        NEXT();                         \
    }
            I64_CMP(0x51, a == b)
            I64_CMP(0x52, a != b)
            I64_CMP(0x53, S64(a) < S64(b))
            I64_CMP(0x54, a < b)
            I64_CMP(0x55, S64(a) > S64(b))
            I64_CMP(0x56, a > b)
            I64_CMP(0x57, S64(a) <= S64(b))
            I64_CMP(0x58, a <= b)
            I64_CMP(0x59, S64(a) >= S64(b))
            I64_CMP(0x5A, a >= b)
#define F_CMP(OPC, CONV, OPER)            \
    H(OPC) {                           \
        const auto b = CONV(POP());       \
        const auto a = CONV(TOP());       \
        TOP() = (a OPER b) ? 1 : 0;       \
        NEXT();                            \
    }
            F_CMP(0x5B, f32, ==)
            F_CMP(0x5C, f32, !=)
            F_CMP(0x5D, f32, <)
            F_CMP(0x5E, f32, >)
            F_CMP(0x5F, f32, <=)
            F_CMP(0x60, f32, >=)
            F_CMP(0x61, f64, ==)
            F_CMP(0x62, f64, !=)
            F_CMP(0x63, f64, <)
            F_CMP(0x64, f64, >)
            F_CMP(0x65, f64, <=)
            F_CMP(0x66, f64, >=)
            I32_UN(0x67, std::countl_zero(a))
            I32_UN(0x68, std::countr_zero(a))
            I32_UN(0x69, std::popcount(a))
            I32_BIN(0x6A, a + b)
            I32_BIN(0x6B, a - b)
            I32_BIN(0x6C, a * b)
            DIV_REM(0x6D, std::int32_t, std::uint32_t, U32)
            I32_BIN(0x71, a & b)
            I32_BIN(0x72, a | b)
            I32_BIN(0x73, a ^ b)
            I32_BIN(0x74, a << (b & 31))
            I32_BIN(0x75, S32(a) >> (b & 31))
            I32_BIN(0x76, a >> (b & 31))
            I32_BIN(0x77, std::rotl(a, static_cast<int>(b & 31)))
            I32_BIN(0x78, std::rotr(a, static_cast<int>(b & 31)))
            I64_UN(0x79, std::countl_zero(a))
            I64_UN(0x7A, std::countr_zero(a))
            I64_UN(0x7B, std::popcount(a))
            I64_BIN(0x7C, a + b)
            I64_BIN(0x7D, a - b)
            I64_BIN(0x7E, a * b)
            DIV_REM(0x7F, std::int64_t, std::uint64_t, U64)
            I64_BIN(0x83, a & b)
            I64_BIN(0x84, a | b)
            I64_BIN(0x85, a ^ b)
            I64_BIN(0x86, a << (b & 63))
            I64_BIN(0x87, S64(a) >> (b & 63))
            I64_BIN(0x88, a >> (b & 63))
            I64_BIN(0x89, std::rotl(a, static_cast<int>(b & 63)))
            I64_BIN(0x8A, std::rotr(a, static_cast<int>(b & 63)))

#define F32_UN(OPC, EXPR)             \
    H(OPC) {                       \
        const float a = f32(TOP());   \
        TOP() = bits(EXPR);           \
        NEXT();                        \
    }
#define F32_BIN(OPC, EXPR)            \
    H(OPC) {                       \
        const float b = f32(POP());   \
        const float a = f32(TOP());   \
        TOP() = bits(EXPR);           \
        NEXT();                        \
    }
#define F64_UN(OPC, EXPR)             \
    H(OPC) {                       \
        const double a = f64(TOP());  \
        TOP() = bits(EXPR);           \
        NEXT();                        \
    }
#define F64_BIN(OPC, EXPR)            \
    H(OPC) {                       \
        const double b = f64(POP());  \
        const double a = f64(TOP());  \
        TOP() = bits(EXPR);           \
        NEXT();                        \
    }
            H(0x8B) TOP() = TOP() & ~kF32Sign & 0xFFFFFFFFu; NEXT();
            // Negation flips the sign bit alone, so it also works on NaN and zero and leaves the
            // other bits as they were. The mask keeps the upper half of the slot zero.
            H(0x8C) TOP() = (TOP() ^ kF32Sign) & 0xFFFFFFFFu; NEXT();
            F32_UN(0x8D, wasm_ceil(a))
            F32_UN(0x8E, wasm_floor(a))
            F32_UN(0x8F, wasm_trunc(a))
            F32_UN(0x90, wasm_nearest(a))
            F32_UN(0x91, std::sqrt(a))
            F32_BIN(0x92, a + b)
            F32_BIN(0x93, a - b)
            F32_BIN(0x94, a * b)
            F32_BIN(0x95, a / b)
            F32_BIN(0x96, wasm_min(a, b))
            F32_BIN(0x97, wasm_max(a, b))
            H(0x98) {
                // The sign comes from the operand on top and everything else from the one below:
                // copysign of 3.0 with -0.0 gives -3.0.
                const std::uint64_t b = POP();
                TOP() = (TOP() & ~kF32Sign & 0xFFFFFFFFu) | (b & kF32Sign);
                NEXT();
            }
            // Absolute value and negation of an f64 also work on the bits and do no floating-point
            // arithmetic. They need no mask, since an f64 fills its slot.
            H(0x99) TOP() = TOP() & ~kF64Sign; NEXT();
            H(0x9A) TOP() = TOP() ^ kF64Sign; NEXT();
            F64_UN(0x9B, wasm_ceil(a))
            F64_UN(0x9C, wasm_floor(a))
            F64_UN(0x9D, wasm_trunc(a))
            F64_UN(0x9E, wasm_nearest(a))
            F64_UN(0x9F, std::sqrt(a))
            F64_BIN(0xA0, a + b)
            F64_BIN(0xA1, a - b)
            F64_BIN(0xA2, a * b)
            F64_BIN(0xA3, a / b)
            F64_BIN(0xA4, wasm_min(a, b))
            F64_BIN(0xA5, wasm_max(a, b))
            H(0xA6) {
                const std::uint64_t b = POP();
                TOP() = (TOP() & ~kF64Sign) | (b & kF64Sign);
                NEXT();
            }
            // Wrapping an i64 to an i32 keeps its low half and clears the rest: 0x100000005
            // becomes 5.
            H(0xA7) TOP() = U32(TOP()); NEXT();

// The trapping float-to-integer conversions. NaN and values out of range are told apart, because
// they trap with different kinds. The target type decides the range: 3000000000.0 overflows
// std::int32_t but fits std::uint32_t. `v` is used only when the conversion reports Ok.
#define TRUNC(OPC, I, CONV, WIDEN)                                              \
    H(OPC) {                                                                 \
        I v{};                                                                  \
        switch (trunc_checked<I>(CONV(TOP()), v)) {                             \
            case Conv::Nan: TRAP_K(TrapKind::InvalidConversion);                \
            case Conv::Overflow: TRAP_K(TrapKind::IntegerOverflow);             \
            case Conv::Ok: break;                                               \
        }                                                                       \
        TOP() = WIDEN(v);                                                       \
        NEXT();                                                                  \
    }
            TRUNC(0xA8, std::int32_t, f32, U32)
            TRUNC(0xA9, std::uint32_t, f32, U32)
            TRUNC(0xAA, std::int32_t, f64, U32)
            TRUNC(0xAB, std::uint32_t, f64, U32)
            H(0xAC) TOP() = U64(S64(S32(TOP()))); NEXT();
            // Unsigned extension of an i32 to an i64: clearing the upper half is the whole
            // operation. The signed form before it goes through a 32-bit signed value, so that the
            // sign fills the upper half.
            H(0xAD) TOP() = U32(TOP()); NEXT();
            TRUNC(0xAE, std::int64_t, f32, U64)
            TRUNC(0xAF, std::uint64_t, f32, U64)
            TRUNC(0xB0, std::int64_t, f64, U64)
            TRUNC(0xB1, std::uint64_t, f64, U64)
            H(0xB2) TOP() = bits(static_cast<float>(S32(TOP()))); NEXT();
            // The cast to 32 bits unsigned decides the value: the bits 0xFFFFFFFF count as
            // 4294967295 here, while the signed conversion before this one reads them as -1.
            H(0xB3) TOP() = bits(static_cast<float>(static_cast<std::uint32_t>(TOP()))); NEXT();
            // Converted straight from 64 bits to float, so the value is rounded once. Going
            // through a double could round twice and give a different last bit.
            H(0xB4) TOP() = bits(static_cast<float>(S64(TOP()))); NEXT();
            H(0xB5) TOP() = bits(static_cast<float>(TOP())); NEXT();
            H(0xB6) TOP() = bits(static_cast<float>(f64(TOP()))); NEXT();
            H(0xB7) TOP() = bits(static_cast<double>(S32(TOP()))); NEXT();
            H(0xB8) TOP() = bits(static_cast<double>(static_cast<std::uint32_t>(TOP()))); NEXT();
            H(0xB9) TOP() = bits(static_cast<double>(S64(TOP()))); NEXT();
            H(0xBA) TOP() = bits(static_cast<double>(TOP())); NEXT();
            H(0xBB) TOP() = bits(static_cast<double>(f32(TOP()))); NEXT();
            H(0xBC) H(0xBD) H(0xBE) H(0xBF) NEXT();  // reinterpretations keep the bits
            // The sign extensions take the low 8, 16 or 32 bits and ignore what was above them.
            // For a low byte of 0x80 this handler gives 0xFFFFFF80, and the i64 form below gives
            // 0xFFFFFFFFFFFFFF80.
            H(0xC0) TOP() = U32(static_cast<std::int8_t>(TOP())); NEXT();
            H(0xC1) TOP() = U32(static_cast<std::int16_t>(TOP())); NEXT();
            H(0xC2) TOP() = U64(static_cast<std::int8_t>(TOP())); NEXT();
            H(0xC3) TOP() = U64(static_cast<std::int16_t>(TOP())); NEXT();
            H(0xC4) TOP() = U64(static_cast<std::int32_t>(TOP())); NEXT();
            H(RefNull) PUSH(0); NEXT();
            // The null reference is 0 for every reference type, so one comparison serves them all.
            H(RefIsNull) TOP() = TOP() == 0 ? 1 : 0; NEXT();
            // The reference is the address of the function's instance, and an indirect call turns
            // it back into a FuncInst pointer.
            H(RefFunc) PUSH(reinterpret_cast<Ref>(inst->funcs[in->a])); NEXT();

            // The eight saturating conversions have no trap path, unlike the TRUNC handlers:
            // whatever trunc_sat returns goes into the slot. The source width follows the opcode,
            // and U32 or U64 the width of the result.
            H(FC0) TOP() = U32(trunc_sat<std::int32_t>(f32(TOP()))); NEXT();
            H(FC1) TOP() = U32(trunc_sat<std::uint32_t>(f32(TOP()))); NEXT();
            H(FC2) TOP() = U32(trunc_sat<std::int32_t>(f64(TOP()))); NEXT();
            H(FC3) TOP() = U32(trunc_sat<std::uint32_t>(f64(TOP()))); NEXT();
            H(FC4) TOP() = U64(trunc_sat<std::int64_t>(f32(TOP()))); NEXT();
            H(FC5) TOP() = U64(trunc_sat<std::uint64_t>(f32(TOP()))); NEXT();
            H(FC6) TOP() = U64(trunc_sat<std::int64_t>(f64(TOP()))); NEXT();
            H(FC7) TOP() = U64(trunc_sat<std::uint64_t>(f64(TOP()))); NEXT();
            H(MemoryInit) {
                // The length is on top, then the source offset, then the destination. Each is
                // widened from 32 to 64 bits, so the sums in the check cannot wrap. The other bulk
                // instructions read their operands in the same way.
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const std::uint64_t s = static_cast<std::uint32_t>(POP());
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                const auto& data = inst->datas[in->a].bytes;
                // Both ranges are checked before the first byte is copied, so a trap leaves the
                // memory as it was. A length of 0 does not excuse a bad offset: a destination
                // equal to the memory's size passes, and one byte more traps.
                if (s + n > data.size() || d + n > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);
                // The test for 0 keeps null pointers away from memcpy, since `mem` is null without
                // a memory and a dropped segment may have no data pointer.
                if (n) std::memcpy(mem + d, data.data() + s, n);
                NEXT();
            }
            // The segment stays in the list, so the other indices remain valid, but its length
            // becomes 0. A later memory.init from it succeeds only with length 0 and source offset
            // 0.
            H(DataDrop) inst->datas[in->a].bytes = {}; NEXT();
            H(MemoryCopy) {
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const std::uint64_t s = static_cast<std::uint32_t>(POP());
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                if (s + n > mem_size || d + n > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);
                // The two ranges may overlap within the one memory, so the copy has to be a
                // memmove.
                if (n) std::memmove(mem + d, mem + s, n);
                NEXT();
            }
            H(MemoryFill) {
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                // Only the low byte of the i32 is used: a fill value of 0x1FF writes 0xFF.
                const auto v = static_cast<std::uint8_t>(POP());
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                if (d + n > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);
                if (n) std::memset(mem + d, v, n);
                NEXT();
            }
            H(TableInit) {
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const std::uint64_t s = static_cast<std::uint32_t>(POP());
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                // `a` names the element segment and `b` the table. A dropped segment has no
                // elements, so only an empty copy from offset 0 gets past the check below.
                const auto& elems = inst->elems[in->a].elements;
                TableInst& t = *inst->tables[static_cast<std::uint32_t>(in->b)];
                if (s + n > elems.size() || d + n > t.elements.size())
                    TRAP_T(TrapKind::TableOutOfBounds, "out of bounds table access");
                std::copy_n(elems.begin() + static_cast<std::ptrdiff_t>(s), n, t.elements.begin() + static_cast<std::ptrdiff_t>(d));
                NEXT();
            }
            // clear alone would keep the buffer, so shrink_to_fit then asks for the storage back.
            // The empty segment keeps its place in the list.
            H(ElemDrop) inst->elems[in->a].elements.clear(); inst->elems[in->a].elements.shrink_to_fit(); NEXT();
            H(TableCopy) {
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const std::uint64_t s = static_cast<std::uint32_t>(POP());
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                // The destination table comes first in the immediates, then the source. Both may
                // be the same table, which is why the elements are moved with memmove.
                TableInst& dst = *inst->tables[in->a];
                TableInst& src = *inst->tables[static_cast<std::uint32_t>(in->b)];
                if (s + n > src.elements.size() || d + n > dst.elements.size())
                    TRAP_T(TrapKind::TableOutOfBounds, "out of bounds table access");
                if (n) std::memmove(dst.elements.data() + d, src.elements.data() + s, n * sizeof(Ref));
                NEXT();
            }
            // Takes the initial reference and, on top of it, the number of new elements. The
            // answer, the old size or -1 as an i32, goes into the reference's slot. As with
            // memory.grow, passing the declared maximum returns -1, while passing the store's
            // limit traps.
            H(TableGrow) {
                TableInst& t = *inst->tables[in->a];
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                // Read by value before the slot is overwritten with the answer; every new element
                // gets this reference.
                const Ref init = TOP();
                const std::uint64_t old = t.elements.size();
                const std::uint64_t max = t.type.limits.max ? *t.type.limits.max : 0xFFFFFFFFull;
                if (old + n > max) {
                    TOP() = 0xFFFFFFFFu;
                    NEXT();
                }
                if (old + n > store_.limits_.table_elements) TRAP_K(TrapKind::GrowthLimit);
                // Running out of memory is reported to the program as a failed growth and does not
                // leave `run` as a C++ exception. The vector keeps its old contents then.
                try {
                    t.elements.resize(old + n, init);
                } catch (const std::bad_alloc&) {
                    TOP() = 0xFFFFFFFFu;
                    NEXT();
                }
                TOP() = old;
                NEXT();
            }
            H(TableSize) PUSH(inst->tables[in->a]->elements.size()); NEXT();
            H(TableFill) {
                TableInst& t = *inst->tables[in->a];
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                // The reference lies between the length on top and the start index below, so it is
                // popped second.
                const Ref v = POP();
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                if (d + n > t.elements.size()) TRAP_T(TrapKind::TableOutOfBounds, "out of bounds table access");
                std::fill_n(t.elements.begin() + static_cast<std::ptrdiff_t>(d), n, v);
                NEXT();
            }
    // The fused runs (see instr.hpp); i32 values sit zero-extended in their slots.
    H(LocalGet2)
        sp[0] = locals[in->a];
        // Both slots are written relative to the old `sp`, which then moves once. They lie within
        // the depth reserved at `enter`, because the two separate instructions would have used the
        // same slots.
        sp[1] = locals[in->b];
        sp += 2;
        NEXT();
    H(LocalSetGet)
        locals[in->a] = TOP();
        // The local has to be written before this read: when a and b are the same local, the value
        // just stored must come back, as it does in the run that this replaces.
        TOP() = locals[in->b];
        NEXT();
    H(LocalGetConst)
        sp[0] = locals[in->a];
        // The i32 constant sits in the 64-bit `b` and is copied as it is, so it must be stored
        // there already zero-extended to keep the slot's upper half clear.
        sp[1] = in->b;
        sp += 2;
        NEXT();
    H(BrIfEqz) {
        const auto a = static_cast<std::uint32_t>(POP());
        // The opposite sense to br_if: a nonzero value falls through and zero branches, because
        // the i32.eqz before the branch has been folded in.
        if (a != 0) NEXT();
        goto fused_branch;
    }
    H(ConstLocalGet)
        sp[0] = in->b;
        sp[1] = locals[in->a];
        sp += 2;
        NEXT();
    // Computes base + (index << a), the usual step for addressing an array. The index is on top:
    // base 1000, index 3 and shift 2 give 1012. The shift is done in 64 bits and U32 drops the
    // excess. The count is not masked as i32.shl would mask it, so `a` has to be below 32 already.
    H(ShlAdd) {
        const std::uint64_t b = POP();
        TOP() = U32(TOP() + (b << in->a));
        NEXT();
    }
    // The same with the index in a local, so that only the base is on the stack. Here too the
    // shift count in `b` must already be below 32.
    H(LocalShlAdd) TOP() = U32(TOP() + (locals[in->a] << in->b)); NEXT();
    // For one-slot locals only; the operand stack is not touched.
    H(LocalCopy) locals[in->b] = locals[in->a]; NEXT();
// An i32.add and a load in one step. The sum of the two operands has to wrap at 32 bits, as
// i32.add does, before the offset is added in 64 bits: base 0xFFFFFFFC plus index 8 wraps to 4,
// and with offset 16 the address is 20. Adding everything in 64 bits would make this valid access
// trap.
#define ADD_LOAD(LABEL, T)                                                  \
    H(LABEL) {                                                              \
        const auto i = static_cast<std::uint32_t>(POP());                   \
        const std::uint64_t ea = static_cast<std::uint32_t>(TOP() + i) + in->b; \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds); \
        TOP() = load<T>(mem + ea);                                          \
        NEXT();                                                             \
    }
    ADD_LOAD(AddLoadI32, std::uint32_t)
    ADD_LOAD(AddLoadI64, std::uint64_t)
#undef ADD_LOAD
    // The three-address forms (instr.hpp): OPND reads an operand as the operator's type, RES
    // widens a result into its slot (i32 results sit zero-extended), K32 is a constant packed as
    // an int32 (sign-extended for i64 operators).
#define OPND(T, v) static_cast<T>(v)
#define RES(T, v) U64(static_cast<T>(v))
#define K32(T, v) static_cast<T>(static_cast<std::int64_t>(static_cast<std::int32_t>(v)))
#define LOW32(v) static_cast<std::uint32_t>(v)
#define QM_X(OPC, NAME, T, EXPR)                                                                   \
    L_LocalsOp_##NAME : {                                                                          \
        const T a = OPND(T, locals[in->a]), b = OPND(T, locals[in->b]);                             \
        PUSH(RES(T, EXPR));                                                                          \
        NEXT();                                                                                      \
    }                                                                                                \
    L_LocalsOpSet_##NAME : {                                                                       \
        const T a = OPND(T, locals[in->a]), b = OPND(T, locals[LOW32(in->b)]);                      \
        locals[in->b >> 32] = RES(T, EXPR);                                                          \
        NEXT();                                                                                      \
    }                                                                                                \
    L_LocalsOpTee_##NAME : {                                                                       \
        const T a = OPND(T, locals[in->a]), b = OPND(T, locals[LOW32(in->b)]);                      \
        PUSH(locals[in->b >> 32] = RES(T, EXPR));                                                    \
        NEXT();                                                                                      \
    }                                                                                                \
    L_LocalOp_##NAME : {                                                                           \
        const T a = OPND(T, TOP()), b = OPND(T, locals[in->a]);                                     \
        TOP() = RES(T, EXPR);                                                                        \
        NEXT();                                                                                      \
    }                                                                                                \
    L_LocalOpSet_##NAME : {                                                                        \
        const T a = OPND(T, POP()), b = OPND(T, locals[in->a]);                                     \
        locals[in->b] = RES(T, EXPR);                                                                \
        NEXT();                                                                                      \
    }                                                                                                \
    L_LocalOpTee_##NAME : {                                                                        \
        const T a = OPND(T, TOP()), b = OPND(T, locals[in->a]);                                     \
        TOP() = locals[in->b] = RES(T, EXPR);                                                        \
        NEXT();                                                                                      \
    }                                                                                                \
    L_OpSet_##NAME : {                                                                             \
        const T b = OPND(T, POP());                                                                 \
        const T a = OPND(T, POP());                                                                 \
        locals[in->a] = RES(T, EXPR);                                                                \
        NEXT();                                                                                      \
    }                                                                                                \
    L_OpTee_##NAME : {                                                                             \
        const T b = OPND(T, POP());                                                                 \
        const T a = OPND(T, TOP());                                                                 \
        TOP() = locals[in->a] = RES(T, EXPR);                                                        \
        NEXT();                                                                                      \
    }                                                                                                \
    L_LocalConstOp_##NAME : {                                                                      \
        const T a = OPND(T, locals[in->a]), b = OPND(T, in->b);                                     \
        PUSH(RES(T, EXPR));                                                                          \
        NEXT();                                                                                      \
    }                                                                                                \
    L_LocalConstOpSet_##NAME : {                                                                   \
        const T a = OPND(T, locals[in->a]), b = K32(T, in->b);                                      \
        locals[in->b >> 32] = RES(T, EXPR);                                                          \
        NEXT();                                                                                      \
    }                                                                                                \
    L_LocalConstOpTee_##NAME : {                                                                   \
        const T a = OPND(T, locals[in->a]), b = K32(T, in->b);                                      \
        PUSH(locals[in->b >> 32] = RES(T, EXPR));                                                    \
        NEXT();                                                                                      \
    }                                                                                                \
    L_ConstOp_##NAME : {                                                                           \
        const T a = OPND(T, TOP()), b = OPND(T, in->b);                                             \
        TOP() = RES(T, EXPR);                                                                        \
        NEXT();                                                                                      \
    }                                                                                                \
    L_ConstOpSet_##NAME : {                                                                        \
        const T a = OPND(T, POP()), b = OPND(T, in->b);                                             \
        locals[in->a] = RES(T, EXPR);                                                                \
        NEXT();                                                                                      \
    }                                                                                                \
    L_ConstOpTee_##NAME : {                                                                        \
        const T a = OPND(T, TOP()), b = OPND(T, in->b);                                             \
        TOP() = locals[in->a] = RES(T, EXPR);                                                        \
        NEXT();                                                                                      \
    }                                                                                                \
    L_BrIfLocals_##NAME : {                                                                        \
        const T a = OPND(T, locals[(in->b >> 32) & 0xFFFF]), b = OPND(T, locals[in->b >> 48]);      \
        if (LOW32(EXPR) == 0) NEXT();                                                                    \
        br_height = LOW32(in->b);                                                                    \
        goto form_branch;                                                                            \
    }                                                                                                \
    L_BrIfLocalConst_##NAME : {                                                                    \
        const T a = OPND(T, locals[(in->b >> 16) & 0xFFFF]), b = K32(T, in->b >> 32);               \
        if (LOW32(EXPR) == 0) NEXT();                                                                    \
        br_height = in->b & 0xFFFF;                                                                  \
        goto form_branch;                                                                            \
    }                                                                                                \
    L_BrIfLocal_##NAME : {                                                                         \
        const T a = OPND(T, POP()), b = OPND(T, locals[in->b >> 32]);                               \
        if (LOW32(EXPR) == 0) NEXT();                                                                    \
        br_height = LOW32(in->b);                                                                    \
        goto form_branch;                                                                            \
    }                                                                                                \
    L_BrIfConst_##NAME : {                                                                         \
        const T a = OPND(T, POP()), b = K32(T, in->b >> 32);                                        \
        if (LOW32(EXPR) == 0) NEXT();                                                                    \
        br_height = LOW32(in->b);                                                                    \
        goto form_branch;                                                                            \
    }                                                                                                \
    L_BrIfStack_##NAME : {                                                                         \
        const T b = OPND(T, POP());                                                                 \
        const T a = OPND(T, POP());                                                                 \
        if (LOW32(EXPR) == 0) NEXT();                                                                    \
        goto fused_branch;                                                                           \
    }                                                                                                \
    L_IfLocals_##NAME : {                                                                          \
        const T a = OPND(T, locals[LOW32(in->b)]), b = OPND(T, locals[in->b >> 32]);                \
        if (LOW32(EXPR) == 0) JUMP(code + in->a);                                                        \
        NEXT();                                                                                      \
    }                                                                                                \
    L_IfLocalConst_##NAME : {                                                                      \
        const T a = OPND(T, locals[LOW32(in->b)]), b = K32(T, in->b >> 32);                         \
        if (LOW32(EXPR) == 0) JUMP(code + in->a);                                                        \
        NEXT();                                                                                      \
    }                                                                                                \
    L_IfLocal_##NAME : {                                                                           \
        const T a = OPND(T, POP()), b = OPND(T, locals[in->b]);                                     \
        if (LOW32(EXPR) == 0) JUMP(code + in->a);                                                        \
        NEXT();                                                                                      \
    }                                                                                                \
    L_IfConst_##NAME : {                                                                           \
        const T a = OPND(T, POP()), b = OPND(T, in->b);                                             \
        if (LOW32(EXPR) == 0) JUMP(code + in->a);                                                        \
        NEXT();                                                                                      \
    }                                                                                                \
    L_IfStack_##NAME : {                                                                           \
        const T b = OPND(T, POP());                                                                 \
        const T a = OPND(T, POP());                                                                 \
        if (LOW32(EXPR) == 0) JUMP(code + in->a);                                                        \
        NEXT();                                                                                      \
    }                                                                                                \
    L_LoopLocals_##NAME : {                                                                        \
        const T a = OPND(T, locals[in->b & 0xFFFF]); /* read before the step: e may be i */         \
        std::uint64_t& counter = locals[(in->b >> 16) & 0xFFFF];                                    \
        counter = U32(counter + (in->b >> 32));                                                     \
        const T b = OPND(T, counter);                                                               \
        if (LOW32(EXPR) == 0) NEXT();                                                                \
        br_height = in->x;                                                                           \
        goto form_branch;                                                                            \
    }                                                                                                \
    L_LoopLocalsAfter_##NAME : {                                                                   \
        std::uint64_t& counter = locals[(in->b >> 16) & 0xFFFF];                                    \
        counter = U32(counter + (in->b >> 32));                                                     \
        const T a = OPND(T, counter), b = OPND(T, locals[in->b & 0xFFFF]);                          \
        if (LOW32(EXPR) == 0) NEXT();                                                                \
        br_height = in->x;                                                                           \
        goto form_branch;                                                                            \
    }                                                                                                \
    L_LoopConst_##NAME : {                                                                         \
        std::uint64_t& counter = locals[in->b & 0xFFFF];                                            \
        counter = U32(counter + static_cast<std::int16_t>(in->b >> 16));                            \
        const T a = OPND(T, counter), b = OPND(T, in->b >> 32);                                     \
        if (LOW32(EXPR) == 0) NEXT();                                                                \
        br_height = in->x;                                                                           \
        goto form_branch;                                                                            \
    }
    QM_WASM_THREE_ADDRESS_OPS(QM_X)
#undef QM_X
    // Loads and stores with their address or value in a local (instr.hpp).
#define QM_X(OPC, NAME, T, CONV)                                                           \
    L_LocalLoad_##NAME : {                                                                 \
        const std::uint64_t ea = static_cast<std::uint64_t>(LOW32(locals[in->a])) + in->b;   \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);                  \
        PUSH(CONV(load<T>(mem + ea)));                                                       \
        NEXT();                                                                              \
    }                                                                                        \
    L_LoadSet_##NAME : {                                                                   \
        const std::uint64_t ea = static_cast<std::uint64_t>(LOW32(POP())) + in->b;           \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);                  \
        locals[in->a] = CONV(load<T>(mem + ea));                                             \
        NEXT();                                                                              \
    }                                                                                        \
    L_LocalLoadSet_##NAME : {                                                              \
        const std::uint64_t ea = static_cast<std::uint64_t>(LOW32(locals[in->a])) + LOW32(in->b); \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);                  \
        locals[in->b >> 32] = CONV(load<T>(mem + ea));                                       \
        NEXT();                                                                              \
    }                                                                                        \
    L_LoadTee_##NAME : {                                                                   \
        const std::uint64_t ea = static_cast<std::uint64_t>(LOW32(TOP())) + in->b;           \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);                  \
        TOP() = locals[in->a] = CONV(load<T>(mem + ea));                                     \
        NEXT();                                                                              \
    }                                                                                        \
    L_ConstAddLoad_##NAME : {                                                              \
        const std::uint64_t ea = static_cast<std::uint64_t>(LOW32(TOP() + in->a)) + in->b;   \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);                  \
        TOP() = CONV(load<T>(mem + ea));                                                     \
        NEXT();                                                                              \
    }                                                                                        \
    L_LocalConstAddLoad_##NAME : {                                                         \
        const std::uint64_t ea = static_cast<std::uint64_t>(LOW32(locals[in->a] + in->b)) + (in->b >> 32); \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);                  \
        PUSH(CONV(load<T>(mem + ea)));                                                       \
        NEXT();                                                                              \
    }                                                                                        \
    L_LocalConstAddLoadSet_##NAME : {                                                      \
        const std::uint64_t ea = static_cast<std::uint64_t>(LOW32(locals[in->a] + in->b)) + (in->b >> 32); \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);                  \
        locals[in->x | (std::uint32_t{in->y} << 8)] = CONV(load<T>(mem + ea));               \
        NEXT();                                                                              \
    }
    QM_WASM_LOAD_OPS(QM_X)
#undef QM_X
#define QM_X(OPC, NAME, T)                                                                 \
    L_LocalsStore_##NAME : {                                                               \
        const std::uint64_t ea = static_cast<std::uint64_t>(LOW32(locals[in->a])) + LOW32(in->b); \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);                  \
        store_to<T>(mem + ea, static_cast<T>(locals[in->b >> 32]));                          \
        NEXT();                                                                              \
    }                                                                                        \
    L_LocalStore_##NAME : {                                                                \
        const std::uint64_t ea = static_cast<std::uint64_t>(LOW32(POP())) + in->b;           \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);                  \
        store_to<T>(mem + ea, static_cast<T>(locals[in->a]));                                \
        NEXT();                                                                              \
    }
    QM_WASM_STORE_OPS(QM_X)
#undef QM_X
#undef OPND
#undef RES
#undef K32
#undef LOW32
form_branch:
    // For the comparisons fused with a branch whose `b` also holds local offsets or a constant.
    // The handler has already unpacked `br_height`, since its place in the record differs between
    // forms; the target and the kept slots are in the same fields for each of them. `y` is one
    // byte, so such a branch can keep at most 255 slots.
    br_target = in->a;
    br_keep = in->y;
    goto branch;
fused_branch:
    // For fused branches whose `b` holds nothing but the packing of the original br_if: BrIfEqz
    // and the BrIfStack forms. Their conditions are already popped, so `branch` finds the stack as
    // it would after a plain br_if.
    br_target = in->a;
    br_height = branch_height(in->b);
    br_keep = branch_keep(in->b);
    goto branch;

    H(simd)
        // Everything else is a vector instruction.
        sp = run_simd(*in, sp, mem, mem_size, *body);
        // A null stack pointer is run_simd's way of reporting an access outside the memory. `sp`
        // is lost by then, but neither the trap path nor `out` reads it.
        if (!sp) TRAP_K(TrapKind::MemoryOutOfBounds);
        NEXT();

tail_call:
    // The callee replaces the current frame: its arguments move down to the frame's base.
    {
        // Read from the callee, whose parameters may take up more or fewer slots than those of the
        // function being replaced.
        const std::uint32_t ps = callee->type.param_slots;
        // The old locals are overwritten, which is allowed because the function is finished. The
        // arguments may overlap their new place when the frame is small, hence memmove.
        std::memmove(locals, sp - ps, ps * sizeof(std::uint64_t));
        sp = locals + ps;
        // The old frame goes before `enter` adds the new one, so a long chain of tail calls stays
        // at the same depth and does not use up kMaxFrames.
        --depth;
        // The caller's state is restored now and not when the callee returns, because a host or
        // compiled callee does not pass through `do_return`: `enter` simply goes on at `ip`, which
        // must then be the caller's. At `depth` 0 there is nothing to restore, and such a callee
        // ends the run.
        if (depth) {
            const Frame& f = frames[depth - 1];
            fn = f.func;
            body = fn->code;
            code = body->code.data();
            ip = seg = f.ip;
            locals = f.locals;
            opbase = f.opbase;
            inst = fn->instance;
            // The frame just removed may have belonged to another instance, so the memory copies
            // are reloaded for the caller without a comparison.
            LOAD_MEM();
        }
        goto enter;
    }

// Ends the current function, whether by `return` or by its closing `end`. `sp` may stand above
// more than the results, since `return` can leave other operands behind; only the top result slots
// count.
do_return: {
    CHARGE();
    const std::uint32_t rs = fn->type.result_slots;
    // The results go to the frame's base, where the caller had pushed the arguments, so the caller
    // finds them on top of its own operand stack. With 2 parameter slots and 1 result slot, the
    // caller's stack ends one slot lower than before the call.
    std::memmove(locals, sp - rs, rs * sizeof(std::uint64_t));
    sp = locals + rs;
    --depth;
    // The entry function has returned, and its results start at the slot that was passed to `run`
    // as `base`.
    if (depth == 0) goto out;
    const Frame& f = frames[depth - 1];
    fn = f.func;
    body = fn->code;
    code = body->code.data();
    // The saved `ip` is the instruction after the call. `seg` starts there too, because the caller
    // paid for everything up to the call before it made it.
    ip = seg = f.ip;
    locals = f.locals;
    opbase = f.opbase;
    // Within one instance the copies are still good, since memory.grow and the returns from host
    // and compiled code refresh them, so the usual return skips the reload.
    if (inst != fn->instance) {
        inst = fn->instance;
        LOAD_MEM();  // a callee elsewhere may also have grown a memory this instance shares
    }
    NEXT();
}

trap_of_kind:
    // The text is looked up only here, so a trapping handler has to do no more than store a kind
    // and jump.
    result = Trap{trap_kind, trap_text(trap_kind)};
out:
    if (metered) {
        // A trap pays for what ran before it.
        const auto used = static_cast<std::uint64_t>(ip - seg);
        // Gives the store back what is left. After a normal return `seg` equals `ip`, so nothing
        // more is taken, and after running out of fuel the result is 0. A trap in the middle of a
        // run pays for that run up to and including the trapping instruction; the clamp keeps the
        // subtraction from wrapping when less fuel than that is left.
        store_.fuel_ = used > fuel ? 0 : fuel - used;
    }
    // Empty after a normal end; otherwise the trap, which `call` passes on to its own caller.
    return result;
#undef TRAP_K
#undef TRAP_T
#undef in
#undef POP
#undef PUSH
#undef TOP
#undef H
#undef H2
#undef NEXT
#undef CHARGE
#undef JUMP
#undef LOAD_MEM
}

}  // namespace qm::wasm
