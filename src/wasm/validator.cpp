// The validator: the module-level rules and the operand/control stack algorithm over each
// function's code. While it walks a function it also resolves every branch to an instruction
// index and a stack height in slots, so the interpreter never searches for a label.
#include <fmt/format.h>

#include <array>
#include <optional>
#include <unordered_set>

#include "wasm/lower.hpp"
#include "wasm/module.hpp"
#include "wasm/parallel.hpp"
#include "wasm/reader.hpp"
#include "wasm/simd_ops.hpp"

namespace qm::wasm {

using detail::fail_at;
using detail::Failure;
using detail::SimdShape;

namespace {

// Checks a decoded module against WebAssembly's typing rules and rewrites its instructions in
// place with what the interpreter needs at run time. Validator::run checks the module-level parts
// first, then gives each function body to a fresh Validator, because the operand and control
// stacks are per-body state. Violations are thrown through fail_at, and validate_module turns them
// into an error value. compile_module chains the stages in a fixed order: decode, validate,
// generate machine code where that is available, then lower for the interpreter.
constexpr auto kInvalid = CompileError::Kind::Invalid;

// It never returns, so a check can be followed directly by code that relies on the condition
// having held.
[[noreturn]] void invalid(std::size_t at, std::string message) { fail_at(at, std::move(message), kInvalid); }

// The operand stack's "any type" of unreachable code.
constexpr ValType kUnknown = static_cast<ValType>(0);

// kUnknown is not a real value type, so it is named here and never reaches type_name.
const char* name_of(ValType t) { return t == kUnknown ? "unknown" : type_name(t); }

// An entry left at its default has n == 0, which function() reads as "not in this table" before it
// tries the other opcode groups.
struct NumSig {
    ValType in[2];
    int n = 0;  // operand count; 0 when the opcode is not a plain numeric instruction
    ValType out;
};

// Operand and result types of the numeric instructions without immediates.
constexpr std::optional<NumSig> compute_numeric_sig(std::uint16_t op) {
    using T = ValType;
    // Both operand slots are filled even for one operand; n decides how many are popped. For
    // i32.eqz (0x45) this gives one i32 in and one i32 out.
    auto un = [](T a, T r) { return NumSig{{a, a}, 1, r}; };
    auto bin = [](T a, T r) { return NumSig{{a, a}, 2, r}; };
    if (op == 0x45) return un(T::I32, T::I32);
    if (op >= 0x46 && op <= 0x4F) return bin(T::I32, T::I32);
    if (op == 0x50) return un(T::I64, T::I32);
    if (op >= 0x51 && op <= 0x5A) return bin(T::I64, T::I32);
    if (op >= 0x5B && op <= 0x60) return bin(T::F32, T::I32);
    if (op >= 0x61 && op <= 0x66) return bin(T::F64, T::I32);
    if (op >= 0x67 && op <= 0x69) return un(T::I32, T::I32);
    if (op >= 0x6A && op <= 0x78) return bin(T::I32, T::I32);
    if (op >= 0x79 && op <= 0x7B) return un(T::I64, T::I64);
    if (op >= 0x7C && op <= 0x8A) return bin(T::I64, T::I64);
    if (op >= 0x8B && op <= 0x91) return un(T::F32, T::F32);
    if (op >= 0x92 && op <= 0x98) return bin(T::F32, T::F32);
    if (op >= 0x99 && op <= 0x9F) return un(T::F64, T::F64);
    if (op >= 0xA0 && op <= 0xA6) return bin(T::F64, T::F64);
    // The conversions do not form long runs with one signature, so they are listed singly. 0xA7,
    // for example, takes an i64 and gives an i32.
    switch (op) {
        case 0xA7: return un(T::I64, T::I32);
        case 0xA8: case 0xA9: return un(T::F32, T::I32);
        case 0xAA: case 0xAB: return un(T::F64, T::I32);
        case 0xAC: case 0xAD: return un(T::I32, T::I64);
        case 0xAE: case 0xAF: return un(T::F32, T::I64);
        case 0xB0: case 0xB1: return un(T::F64, T::I64);
        case 0xB2: case 0xB3: return un(T::I32, T::F32);
        case 0xB4: case 0xB5: return un(T::I64, T::F32);
        case 0xB6: return un(T::F64, T::F32);
        case 0xB7: case 0xB8: return un(T::I32, T::F64);
        case 0xB9: case 0xBA: return un(T::I64, T::F64);
        case 0xBB: return un(T::F32, T::F64);
        case 0xBC: return un(T::F32, T::I32);
        case 0xBD: return un(T::F64, T::I64);
        case 0xBE: return un(T::I32, T::F32);
        case 0xBF: return un(T::I64, T::F64);
        case 0xC0: case 0xC1: return un(T::I32, T::I32);
        case 0xC2: case 0xC3: case 0xC4: return un(T::I64, T::I64);
        // Opcodes behind the 0xFC prefix are numbered kPrefixFC plus their sub-opcode. Only
        // sub-opcodes 0 to 7 are plain conversions; the others carry immediates, get nullopt here
        // and are handled by the switch in function().
        case kPrefixFC + 0: case kPrefixFC + 1: return un(T::F32, T::I32);
        case kPrefixFC + 2: case kPrefixFC + 3: return un(T::F64, T::I32);
        case kPrefixFC + 4: case kPrefixFC + 5: return un(T::F32, T::I64);
        case kPrefixFC + 6: case kPrefixFC + 7: return un(T::F64, T::I64);
        default: return std::nullopt;
    }
}

// The same as a table over the core and 0xFC opcodes, looked up once per instruction.
constexpr auto kNumericSigs = [] {
    // The size covers every opcode below the vector range, so an index must be checked against
    // kPrefixFD first. Value initialisation leaves n at 0 wherever no signature is stored.
    std::array<NumSig, kPrefixFD> table{};
    for (std::uint16_t op = 0; op < kPrefixFD; ++op)
        if (auto sig = compute_numeric_sig(op)) table[op] = *sig;
    return table;
}();

// What one scalar load or store moves. The natural alignment is an exponent, so 2 means 4 bytes,
// and it is the largest value the instruction's alignment immediate may have.
struct MemAccess {
    ValType type;
    std::uint8_t natural;  // alignment exponent
    bool store;
};

// The opcode must lie in 0x28..0x3E, which the caller checks; the table has one entry for each of
// those 23 values. Opcode 0x35 gives index 13: an i64 load with natural alignment 2, because it
// reads 4 bytes and widens them.
MemAccess mem_access(std::uint16_t op) {
    using T = ValType;
    static constexpr MemAccess kTable[] = {
        {T::I32, 2, false}, {T::I64, 3, false}, {T::F32, 2, false}, {T::F64, 3, false},  // 0x28..0x2B
        {T::I32, 0, false}, {T::I32, 0, false}, {T::I32, 1, false}, {T::I32, 1, false},  // 0x2C..0x2F
        {T::I64, 0, false}, {T::I64, 0, false}, {T::I64, 1, false}, {T::I64, 1, false},  // 0x30..0x33
        {T::I64, 2, false}, {T::I64, 2, false},                                          // 0x34..0x35
        {T::I32, 2, true},  {T::I64, 3, true},  {T::F32, 2, true},  {T::F64, 3, true},   // 0x36..0x39
        {T::I32, 0, true},  {T::I32, 1, true},  {T::I64, 0, true},  {T::I64, 1, true},   // 0x3A..0x3D
        {T::I64, 2, true},                                                               // 0x3E
    };
    return kTable[op - 0x28];
}

// Keeping the slot height with each operand lets pop restore the height in one step, even for an
// operand whose width is not known.
struct Operand {
    ValType type;
    std::uint32_t slot_base;  // slot height below this operand
};

// One open block, loop, if, else or function body. It is created on entry and removed at the
// matching end, which is when branches out of it can finally be given their target.
struct Ctrl {
    std::uint16_t op;
    std::vector<ValType> params;
    std::vector<ValType> results;
    std::size_t height;         // operand count at entry, below the params
    std::uint32_t slot_height;  // the same in slots
    bool unreachable = false;
    std::uint32_t start_pc;     // loop: the branch target
    std::uint32_t if_pc = 0;    // if: the instruction whose else target is patched
    std::uint32_t else_pc = 0;  // else: the instruction whose end target is patched
    std::vector<std::uint32_t> patches;        // br/br_if instructions to this block's end
    std::vector<std::uint32_t> table_patches;  // branch_tables entries to this block's end
};

// For {i32, v128, f64} this gives 1 + 2 + 1 = 4. The types must be real ones; the unknown type is
// counted separately where it can occur.
std::uint32_t slots_of(const std::vector<ValType>& ts) {
    std::uint32_t n = 0;
    for (ValType t : ts) n += slot_count(t);
    return n;
}

// About how many bytes of code the module's bodies hold: what decides whether to spread the
// work over threads.
std::size_t code_size(const Module& m) {
    std::size_t bytes = 0;
    // An instruction is taken as about two bytes. The result is only an estimate for scheduling
    // and takes no part in validation.
    for (const Function& f : m.functions) bytes += f.code.size() * 2;
    return bytes;
}

// The module reference is shared, while the stacks belong to one body at a time. run() uses only
// the module-level part of the object and leaves its own body stacks untouched.
class Validator {
public:
    // Only a reference is kept, so the module must outlive the validator. It is not const because
    // function() rewrites instructions.
    explicit Validator(Module& m) : m_(m) {}
    void run();
    // Checks one body; a validator per thread may check bodies of the same module at once.
    void function(Function& f, const std::unordered_set<std::uint32_t>& refs);

private:
    void check_limits(const Limits& l, std::uint64_t bound, std::size_t at, const char* what);
    void const_expr(const ConstExpr& e, ValType expected, std::uint32_t visible_globals);
    // The index is checked before use, so callers can rely on the returned reference. It points
    // into the module's type list.
    const FuncType& type_at(std::uint32_t idx, std::size_t at) const {
        if (idx >= m_.types.size()) invalid(at, fmt::format("unknown type {}", idx));
        return m_.types[idx];
    }
    void need_memory(std::uint32_t idx, std::size_t at) const {
        if (idx >= m_.memories.size()) invalid(at, fmt::format("unknown memory {}", idx));
    }
    const TableType& table_at(std::uint32_t idx, std::size_t at) const {
        if (idx >= m_.tables.size()) invalid(at, fmt::format("unknown table {}", idx));
        return m_.tables[idx];
    }

    // Function-body state.
    void push(ValType t) {
        // The height is stored before this operand's own slots are added. With slots_ at 3,
        // pushing a v128 records base 3 and moves slots_ to 5.
        stack_.push_back({t, slots_});
        // An unknown operand counts as one slot. It exists only in unreachable code, so its true
        // width never matters at run time.
        slots_ += t == kUnknown ? 1 : slot_count(t);
        // The high-water mark has to be taken at each push, because later pops lower slots_ again.
        // It becomes the function's max_stack_slots.
        if (slots_ > max_slots_) max_slots_ = slots_;
    }
    // Takes the top operand of the innermost block whatever its type. A control frame must be
    // open, since the block's entry height is the floor.
    ValType pop(std::size_t at) {
        const Ctrl& c = ctrls_.back();
        // Operands below the entry height belong to the enclosing block, so an inner block may not
        // consume them even though they are on the same stack.
        if (stack_.size() == c.height) [[unlikely]] {
            // After an unconditional branch the stack is treated as holding as many operands of
            // any type as needed. Nothing is removed, so slots_ stays at the block's entry height.
            if (c.unreachable) return kUnknown;
            invalid(at, "type mismatch: operand stack is empty");
        }
        const Operand o = stack_.back();
        stack_.pop_back();
        // Restoring the stored base is exact for one-slot, two-slot and unknown operands alike.
        slots_ = o.slot_base;
        return o.type;
    }
    // Returns the type found, which is kUnknown only in unreachable code.
    ValType pop(ValType expected, std::size_t at) {
        const ValType actual = pop(at);
        // The unknown type matches anything on either side, so a mismatch is reported only between
        // two real types.
        if (actual != expected && actual != kUnknown && expected != kUnknown) [[unlikely]]
            mismatch(expected, actual, at);
        return actual;
    }
    [[noreturn]] static void mismatch(ValType expected, ValType actual, std::size_t at) {
        invalid(at, fmt::format("type mismatch: expected {}, found {}", name_of(expected), name_of(actual)));
    }
    void pop_all(const std::vector<ValType>& ts, std::size_t at);
    void pop_i32s(int n, std::size_t at) {
        for (int i = 0; i < n; ++i) pop(ValType::I32, at);
    }
    void push_all(const std::vector<ValType>& ts) {
        for (ValType t : ts) push(t);
    }
    // Called after an instruction that never falls through. Operands pushed in this block are
    // dropped and the heights go back to the entry values, so that later pops yield unknown types
    // until the block's else or end.
    void set_unreachable() {
        Ctrl& c = ctrls_.back();
        stack_.resize(c.height);
        slots_ = c.slot_height;
        c.unreachable = true;
    }
    void push_ctrl(std::uint16_t op, std::vector<ValType> params, std::vector<ValType> results, std::uint32_t pc);
    // Depth 0 is the innermost block and the largest allowed depth is the function's own label.
    // With three frames open, depth 2 selects ctrls_[0]. The reference is valid only until a frame
    // is pushed or popped.
    Ctrl& label(std::uint32_t depth, std::size_t at) {
        if (depth >= ctrls_.size()) invalid(at, fmt::format("unknown label {}", depth));
        return ctrls_[ctrls_.size() - 1 - depth];
    }
    // A branch to a loop restarts it and so supplies its parameters; a branch to any other block
    // leaves it and supplies its results.
    static const std::vector<ValType>& label_types(const Ctrl& c) { return c.op == op::Loop ? c.params : c.results; }
    void block_type(const Instr& in, std::size_t at, std::vector<ValType>& params, std::vector<ValType>& results);

    Module& m_;
    std::unordered_set<std::uint32_t> refs_;  // functions a ref.func may name
    // Body validators do not copy the set: function() points this at the set run() collected,
    // which must stay unchanged while bodies are being checked.
    const std::unordered_set<std::uint32_t>* body_refs_ = &refs_;
    std::vector<Operand> stack_;
    std::uint32_t slots_ = 0;
    std::uint32_t max_slots_ = 0;
    std::vector<Ctrl> ctrls_;
};

// The bound applies to the minimum and, when given, to the maximum. For a memory with min 2 and
// max 1, both pass the bound and the last check rejects the pair.
void Validator::check_limits(const Limits& l, std::uint64_t bound, std::size_t at, const char* what) {
    if (l.min > bound)
        invalid(at, std::string(what) == "memory" ? "memory size must be at most 65536 pages (4GiB)"
                                                   : "table size must be at most 2^32-1");
    if (l.max) {
        if (*l.max > bound)
            invalid(at, std::string(what) == "memory" ? "memory size must be at most 65536 pages (4GiB)"
                                                       : "table size must be at most 2^32-1");
        if (l.min > *l.max) invalid(at, "size minimum must not be greater than maximum");
    }
}

// Runs the initialiser on a small type stack of its own. There is no control flow here, so no
// frames or unknown types are needed. For i32.const 2, i32.const 3, i32.add, the stack goes from
// two i32 to one, which is then compared with the expected type.
void Validator::const_expr(const ConstExpr& e, ValType expected, std::uint32_t visible_globals) {
    const std::size_t at = e.offset;
    std::vector<ValType> st;
    auto pop_t = [&](ValType t) {
        if (st.empty() || st.back() != t) invalid(at, "type mismatch in constant expression");
        st.pop_back();
    };
    for (const Instr& in : e.code) {
        switch (in.op) {
            case op::I32Const: st.push_back(ValType::I32); break;
            case op::I64Const: st.push_back(ValType::I64); break;
            case op::F32Const: st.push_back(ValType::F32); break;
            case op::F64Const: st.push_back(ValType::F64); break;
            case op::V128Const: st.push_back(ValType::V128); break;
            // The reference type is held in the immediate as its binary encoding, which is also
            // the enum's value, so a cast is enough.
            case op::RefNull: st.push_back(static_cast<ValType>(in.x)); break;
            case op::RefFunc:
                if (in.a >= m_.func_types.size()) invalid(at, fmt::format("unknown function {}", in.a));
                st.push_back(ValType::FuncRef);
                break;
            case op::GlobalGet:
                // This bound must come before the lookup in m_.globals below. It also rejects
                // globals that exist but are defined in this module.
                if (in.a >= visible_globals) invalid(at, fmt::format("unknown global {}", in.a));
                if (m_.globals[in.a].mut) invalid(at, "constant expression required");
                st.push_back(m_.globals[in.a].type);
                break;
            case op::I32Add: case op::I32Sub: case op::I32Mul:
                pop_t(ValType::I32);
                pop_t(ValType::I32);
                st.push_back(ValType::I32);
                break;
            case op::I64Add: case op::I64Sub: case op::I64Mul:
                pop_t(ValType::I64);
                pop_t(ValType::I64);
                st.push_back(ValType::I64);
                break;
            // The closing end leaves the stack alone; the check after the loop decides whether the
            // result is right.
            case op::End: break;
            default: invalid(at, "constant expression required");
        }
    }
    // An empty expression and one that leaves extra values both fail here, as does a single value
    // of the wrong type.
    if (st.size() != 1 || st.back() != expected)
        invalid(at, fmt::format("type mismatch: constant expression must give one {}", type_name(expected)));
}

// The order matters: indices and limits are checked before anything looks through them, and the
// bodies come last because they use the types, tables, globals and reference set established here.
void Validator::run() {
    for (const Import& im : m_.imports) {
        switch (im.kind) {
            case ExternKind::Func: type_at(im.type_index, im.offset); break;
            case ExternKind::Table: check_limits(im.table.limits, 0xFFFFFFFFull, im.offset, "table"); break;
            case ExternKind::Memory: check_limits(im.memory.limits, kMaxPages, im.offset, "memory"); break;
            case ExternKind::Global: break;
        }
    }
    // Imported functions come first in the index space and had their types checked in the loop
    // above, so this starts with the first defined one.
    for (std::uint32_t i = m_.imported_funcs; i < m_.func_types.size(); ++i) type_at(m_.func_types[i], m_.func_offsets[i]);
    for (std::size_t i = m_.imported_tables; i < m_.tables.size(); ++i)
        check_limits(m_.tables[i].limits, 0xFFFFFFFFull, m_.table_offsets[i], "table");
    for (std::size_t i = m_.imported_memories; i < m_.memories.size(); ++i)
        check_limits(m_.memories[i].limits, kMaxPages, m_.memory_offsets[i], "memory");
    // This is reported as unsupported, not invalid. Since at most one memory gets past this point,
    // the memory instructions in function() only need to check index 0.
    if (m_.memories.size() > 1)
        fail_at(m_.memory_offsets[1], "multiple memories (multi-memory proposal) are not supported",
                CompileError::Kind::Unsupported);

    // Functions a ref.func in code may name: those referenced outside function bodies.
    for (const Global& g : m_.global_inits)
        for (const Instr& in : g.init.code)
            if (in.op == op::RefFunc) refs_.insert(in.a);
    // Segments of every mode count, since naming a function in one is what declares it. Indices
    // are collected unchecked here; const_expr rejects bad ones below.
    for (const ElemSegment& s : m_.elems)
        for (const ConstExpr& e : s.items)
            for (const Instr& in : e.code)
                if (in.op == op::RefFunc) refs_.insert(in.a);
    // Exporting a function also declares it. The index is collected before its range check, which
    // follows in the export loop before any body is looked at.
    for (const Export& e : m_.exports)
        if (e.kind == ExternKind::Func) refs_.insert(e.index);

    // Constant expressions see only imported globals: defined ones are not initialised yet.
    const std::uint32_t imported = m_.imported_globals;
    for (const Global& g : m_.global_inits) const_expr(g.init, g.type.type, imported);

    // Holds views, not copies, so the export list must not change while the set is in use.
    std::unordered_set<std::string_view> names;
    for (const Export& e : m_.exports) {
        // Names must be unique across all kinds: a function and a memory exported as "a" are
        // rejected at the second one.
        if (!names.insert(e.name).second) invalid(e.offset, fmt::format("duplicate export name \"{}\"", e.name));
        switch (e.kind) {
            case ExternKind::Func:
                if (e.index >= m_.func_types.size()) invalid(e.offset, fmt::format("unknown function {}", e.index));
                break;
            case ExternKind::Table: table_at(e.index, e.offset); break;
            case ExternKind::Memory: need_memory(e.index, e.offset); break;
            case ExternKind::Global:
                if (e.index >= m_.globals.size()) invalid(e.offset, fmt::format("unknown global {}", e.index));
                break;
        }
    }
    if (m_.start) {
        const std::size_t at = m_.start_offset;
        // The range check has to come before func_type, which is called with the same index.
        if (*m_.start >= m_.func_types.size()) invalid(at, fmt::format("unknown function {}", *m_.start));
        const FuncType& t = m_.func_type(*m_.start);
        if (!t.params.empty() || !t.results.empty()) invalid(at, "start function must take and return nothing");
    }
    for (const ElemSegment& s : m_.elems) {
        // Only active segments are copied into a table at instantiation, so only they have a table
        // and an offset to check. The items are checked in every mode.
        if (s.mode == SegmentMode::Active) {
            const TableType& t = table_at(s.table, s.offset_in_binary);
            if (t.elem != s.type) invalid(s.offset_in_binary, "type mismatch: element segment and table types differ");
            const_expr(s.offset, ValType::I32, imported);
        }
        for (const ConstExpr& e : s.items) const_expr(e, s.type, imported);
    }
    for (const DataSegment& d : m_.datas) {
        if (d.mode == SegmentMode::Active) {
            need_memory(d.memory, d.offset_in_binary);
            const_expr(d.offset, ValType::I32, imported);
        }
    }
    // Each body gets its own Validator and writes only to its own Function, so bodies can run at
    // the same time. They all read refs_, which is complete by now.
    detail::for_each_body(m_.functions.size(), code_size(m_), [&](std::size_t i) {
        Validator body(m_);
        body.function(m_.functions[i], refs_);
    });
}

// Goes from last to first, because the last type of a list is on top of the stack. The decrement
// inside the test ends the loop at 0 without wrapping the unsigned counter.
void Validator::pop_all(const std::vector<ValType>& ts, std::size_t at) {
    for (std::size_t i = ts.size(); i-- > 0;) pop(ts[i], at);
}

void Validator::push_ctrl(std::uint16_t op, std::vector<ValType> params, std::vector<ValType> results,
                          std::uint32_t pc) {
    Ctrl c;
    c.op = op;
    // Both heights are taken before the parameters are pushed, so the caller must already have
    // popped them from the enclosing block. They are then pushed again as the new block's first
    // operands.
    c.height = stack_.size();
    c.slot_height = slots_;
    c.start_pc = pc;
    c.params = std::move(params);
    c.results = std::move(results);
    ctrls_.push_back(std::move(c));
    // The arguments were moved from, so the list is read from the stored frame.
    push_all(ctrls_.back().params);
}

void Validator::block_type(const Instr& in, std::size_t at, std::vector<ValType>& params,
                           std::vector<ValType>& results) {
    params.clear();
    results.clear();
    // The immediate in x tells the three encodings apart: 1 means a holds a single result type, 2
    // means a is an index into the type list, and anything else leaves both lists empty.
    if (in.x == 1) {
        results.push_back(static_cast<ValType>(in.a));
    } else if (in.x == 2) {
        const FuncType& t = type_at(in.a, at);
        params = t.params;
        results = t.results;
    }
}

// Walks the body once, with both stacks tracking what would be live at each instruction.
// Immediates are replaced on the way: local indices become slots and branch depths become targets.
// A body must therefore be validated only once, as a second pass would misread the new values.
// f.type_index must already be a valid type index, since it is used unchecked.
void Validator::function(Function& f, const std::unordered_set<std::uint32_t>& refs) {
    body_refs_ = &refs;
    const FuncType& type = m_.types[f.type_index];
    const std::size_t body_at = f.body_offset;
    // Slot offset and count of every local, parameters first.
    std::vector<ValType> local_types = type.params;
    // Declared locals follow the parameters in one index space, as local.get and the others
    // address them.
    local_types.insert(local_types.end(), f.locals.begin(), f.locals.end());
    std::vector<std::uint32_t> local_slot(local_types.size());
    std::uint32_t slot = 0;
    // For parameters (i32, v128) and one i64 local, the slots are 0, 1 and 3 and the total is 4,
    // so with param_slots at 3 one slot is left for locals.
    for (std::size_t i = 0; i < local_types.size(); ++i) {
        local_slot[i] = slot;
        slot += slot_count(local_types[i]);
    }
    f.param_slots = type.param_slots;
    f.local_slots = slot - type.param_slots;

    stack_.clear();
    ctrls_.clear();
    slots_ = 0;
    max_slots_ = 0;
    // The function's own label: its results, with branches to it landing on the final end.
    {
        Ctrl c;
        c.op = op::Block;
        c.height = 0;
        c.slot_height = 0;
        c.start_pc = 0;
        c.results = type.results;
        // With this frame at the bottom, a branch to the outermost depth needs no special case,
        // and the stack of frames becomes empty only at the function's final end.
        ctrls_.push_back(std::move(c));
    }
    std::vector<ValType> params, results;
    const auto n = static_cast<std::uint32_t>(f.code.size());
    for (std::uint32_t pc = 0; pc < n; ++pc) {
        Instr& in = f.code[pc];
        // Errors point at the instruction where its offset is known and otherwise at the start of
        // the body.
        const std::size_t at = pc < f.offsets.size() ? f.offsets[pc] : body_at;
        const std::uint16_t o = in.op;
        // The range test must come first, because the table ends at kPrefixFD.
        if (o < kPrefixFD && kNumericSigs[o].n != 0) {
            const NumSig& sig = kNumericSigs[o];
            for (int k = sig.n; k-- > 0;) pop(sig.in[k], at);
            push(sig.out);
            continue;
        }
        if (o >= 0x28 && o <= 0x3E) {
            need_memory(0, at);
            const MemAccess acc = mem_access(o);
            // For scalar accesses a holds the alignment exponent. An i32.load may state 0, 1 or 2;
            // 3 is rejected because it would promise more than its 4 bytes.
            if (in.a > acc.natural) invalid(at, "alignment must not be larger than natural");
            if (acc.store) {
                // The address was pushed before the value, so the value comes off first.
                pop(acc.type, at);
                pop(ValType::I32, at);
            } else {
                pop(ValType::I32, at);
                push(acc.type);
            }
            continue;
        }
        if (o >= kPrefixFD) {
            // Subtracting the prefix base gives the sub-opcode that simd_info is keyed by. The
            // shape alone then decides the immediates to check and the operands to move.
            const detail::SimdInfo info = detail::simd_info(o - kPrefixFD);
            const ValType V = ValType::V128;
            switch (info.shape) {
                case SimdShape::Load: case SimdShape::Store: case SimdShape::LoadLane: case SimdShape::StoreLane:
                    need_memory(0, at);
                    if (in.a > info.max_align) invalid(at, "alignment must not be larger than natural");
                    // The lane is in x and must be below the lane count: a 16-bit lane load has 8
                    // lanes, so 7 passes and 8 fails.
                    if ((info.shape == SimdShape::LoadLane || info.shape == SimdShape::StoreLane) && in.x >= info.lanes)
                        invalid(at, fmt::format("invalid lane index {}", in.x));
                    // All memory shapes but the plain load take a vector, which lies above the
                    // address.
                    if (info.shape != SimdShape::Load) pop(V, at);
                    pop(ValType::I32, at);
                    if (info.shape == SimdShape::Load || info.shape == SimdShape::LoadLane) push(V);
                    break;
                case SimdShape::Const: push(V); break;
                case SimdShape::Shuffle:
                    // A shuffle picks bytes from its two 16-byte inputs laid end to end, so an
                    // index runs from 0 to 31. The index bytes are kept in the function's constant
                    // list, with a as the entry number.
                    for (std::uint8_t lane : f.v128_constants[in.a])
                        if (lane >= 32) invalid(at, fmt::format("invalid lane index {}", lane));
                    pop(V, at);
                    pop(V, at);
                    push(V);
                    break;
                case SimdShape::Splat:
                    pop(info.scalar, at);
                    push(V);
                    break;
                case SimdShape::ExtractLane:
                    if (in.x >= info.lanes) invalid(at, fmt::format("invalid lane index {}", in.x));
                    pop(V, at);
                    push(info.scalar);
                    break;
                case SimdShape::ReplaceLane:
                    if (in.x >= info.lanes) invalid(at, fmt::format("invalid lane index {}", in.x));
                    // The new lane value was pushed after the vector, so it is popped first.
                    pop(info.scalar, at);
                    pop(V, at);
                    push(V);
                    break;
                case SimdShape::Unary: pop(V, at); push(V); break;
                case SimdShape::Binary: pop(V, at); pop(V, at); push(V); break;
                case SimdShape::Ternary: pop(V, at); pop(V, at); pop(V, at); push(V); break;
                case SimdShape::Test: pop(V, at); push(ValType::I32); break;
                // The shift count is an i32 on top of the vector.
                case SimdShape::Shift: pop(ValType::I32, at); pop(V, at); push(V); break;
                case SimdShape::None: invalid(at, "illegal opcode");
            }
            continue;
        }
        switch (o) {
            case op::Unreachable: set_unreachable(); break;
            case op::Nop: break;
            case op::Block: case op::Loop:
                block_type(in, at, params, results);
                pop_all(params, at);
                // The body starts at the next instruction, which is also where a branch back to a
                // loop lands.
                push_ctrl(o, params, results, pc + 1);
                break;
            case op::If:
                block_type(in, at, params, results);
                in.b = in.a;  // the block type stays readable once a is the else target
                // The condition lies above the block's parameters, so it has to come off before
                // them.
                pop(ValType::I32, at);
                pop_all(params, at);
                push_ctrl(o, params, results, pc + 1);
                // The false target is not known yet. It is written into this instruction at the
                // else, or at the end if there is none.
                ctrls_.back().if_pc = pc;
                break;
            case op::Else: {
                Ctrl& c = ctrls_.back();
                if (c.op != op::If) invalid(at, "else without matching if");
                // The end of the first arm must satisfy the same rule as the end of a block:
                // exactly the results, nothing below or above them.
                pop_all(c.results, at);
                if (stack_.size() != c.height) invalid(at, "type mismatch: values left on the stack at else");
                // The same frame serves both arms, so branches recorded in the first arm are still
                // patched at the common end. Changing op also makes a second else in this block
                // fail the check above.
                c.op = op::Else;
                // The second arm can be reached through the false condition even if the first one
                // ended in a branch, so its operands are checked strictly again.
                c.unreachable = false;
                // With the if at 3, the else at 7 and the end at 10, a false condition jumps to 8.
                // The else instruction itself is reached only by finishing the first arm, and end
                // later sets its target to 10.
                f.code[c.if_pc].a = pc + 1;
                c.else_pc = pc;
                push_all(c.params);
                break;
            }
            case op::End: {
                Ctrl& c = ctrls_.back();
                pop_all(c.results, at);
                // pop_all consumed the results; whatever is left above the entry height was never
                // used and is an error.
                if (stack_.size() != c.height) invalid(at, "type mismatch: values left on the stack at end of block");
                if (c.op == op::If) {
                    // Without an else arm the block must pass its parameters through unchanged.
                    if (c.params != c.results) invalid(at, "type mismatch: if without else must not change the stack types");
                    f.code[c.if_pc].a = pc;
                }
                if (c.op == op::Else) f.code[c.else_pc].a = pc;
                // All forward branches to this block land on its end instruction, whose index is
                // known only now.
                for (std::uint32_t p : c.patches) f.code[p].a = pc;
                for (std::uint32_t p : c.table_patches) f.branch_tables[p].target = pc;
                // The results have to be moved out first, because removing the frame destroys what
                // c refers to.
                std::vector<ValType> res = std::move(c.results);
                ctrls_.pop_back();
                if (ctrls_.empty()) {
                    // No frame is open any more, and further instructions would need one, so the
                    // final end must be the last instruction.
                    if (pc + 1 != n) invalid(at, "code after the function's end");
                    in.y = 1;  // the function's own end: the interpreter returns here
                    break;
                }
                push_all(res);
                // Outside the block, its results are pushed on the enclosing frame, at the height
                // left after its parameters were consumed.
                break;
            }
            case op::Br: case op::BrIf: {
                if (o == op::BrIf) pop(ValType::I32, at);
                Ctrl& c = label(in.a, at);
                // This reference and c stay valid for the whole case, since pushing and popping
                // operands does not touch the frames.
                const auto& ts = label_types(c);
                pop_all(ts, at);
                const std::uint32_t keep = slots_of(ts);
                const std::uint32_t height = c.slot_height;
                // A loop's start is already known, so the branch is complete at once. For other
                // labels the instruction's index is queued, and a keeps the old depth until end
                // overwrites it.
                if (c.op == op::Loop) {
                    in.a = c.start_pc;
                } else {
                    c.patches.push_back(pc);
                }
                // Records the slot height to cut back to and how many top slots to carry over it.
                // Leaving a block entered at height 2 with a v128 result gives height 2 and keep
                // 2.
                in.b = pack_branch(height, keep);
                if (o == op::BrIf) {
                    // When the condition is false, execution goes on with the same values. They
                    // are pushed back with the label's types, so an operand that was unknown
                    // becomes a known one.
                    push_all(ts);
                } else {
                    set_unreachable();
                }
                break;
            }
            case op::BrTable: {
                pop(ValType::I32, at);
                const std::uint32_t first = in.a;
                const auto count = static_cast<std::uint32_t>(in.b);
                // The default label is the last entry and is included in count, so count must be
                // at least 1.
                const std::uint32_t default_depth = f.branch_depths[first + count - 1];
                const std::size_t arity = label_types(label(default_depth, at)).size();
                // Resolved entries are appended to one list per function, so each br_table
                // remembers where its own run begins.
                const auto table_start = static_cast<std::uint32_t>(f.branch_tables.size());
                for (std::uint32_t k = 0; k < count; ++k) {
                    const std::uint32_t depth = f.branch_depths[first + k];
                    Ctrl& c = label(depth, at);
                    const auto& ts = label_types(c);
                    // Labels may differ in types only where unreachable code supplies unknown
                    // operands, but the number of values must be the same for all.
                    if (ts.size() != arity) invalid(at, "type mismatch: br_table labels have different arities");
                    // Check the top of the stack against this label without consuming it.
                    std::vector<ValType> popped(ts.size());
                    for (std::size_t i = ts.size(); i-- > 0;) popped[i] = pop(ts[i], at);
                    // The types actually found are restored, not the label's, so an unknown
                    // operand stays unknown and can still match a different type at the next
                    // label.
                    for (ValType t : popped) push(t);
                    BranchTarget bt;
                    bt.height = c.slot_height;
                    bt.keep = slots_of(ts);
                    if (c.op == op::Loop) {
                        bt.target = c.start_pc;
                    } else {
                        // Entry k will be appended at table_start + k, because exactly one entry
                        // is added per round. An index is stored because the list may move as it
                        // grows.
                        c.table_patches.push_back(table_start + k);
                    }
                    f.branch_tables.push_back(bt);
                }
                // From here on a is an index into branch_tables instead of branch_depths, while b
                // still holds the count.
                in.a = table_start;
                pop_all(label_types(label(default_depth, at)), at);
                set_unreachable();
                break;
            }
            case op::Return:
                // Checked against the function's own results whatever the nesting depth; no jump
                // target is needed.
                pop_all(type.results, at);
                set_unreachable();
                break;
            case op::Call: case op::ReturnCall: {
                if (in.a >= m_.func_types.size()) invalid(at, fmt::format("unknown function {}", in.a));
                const FuncType& t = m_.func_type(in.a);
                // A tail call hands the callee's results straight to this function's caller, so
                // they must match exactly.
                if (o == op::ReturnCall && t.results != type.results)
                    invalid(at, "type mismatch: tail call results differ from the caller's");
                pop_all(t.params, at);
                if (o == op::ReturnCall) {
                    set_unreachable();
                } else {
                    push_all(t.results);
                }
                break;
            }
            case op::CallIndirect: case op::ReturnCallIndirect: {
                // The table index is in b and the expected signature in a.
                const TableType& tab = table_at(static_cast<std::uint32_t>(in.b), at);
                if (tab.elem != ValType::FuncRef) invalid(at, "type mismatch: call_indirect needs a funcref table");
                const FuncType& t = type_at(in.a, at);
                if (o == op::ReturnCallIndirect && t.results != type.results)
                    invalid(at, "type mismatch: tail call results differ from the caller's");
                // The table index of the callee was pushed after the arguments and so lies on top
                // of them.
                pop(ValType::I32, at);
                pop_all(t.params, at);
                if (o == op::ReturnCallIndirect) {
                    set_unreachable();
                } else {
                    push_all(t.results);
                }
                break;
            }
            case op::Drop: {
                const ValType t = pop(at);
                // The interpreter's slots carry no types, so the width found here is stored in the
                // instruction: 2 for a vector, otherwise 1.
                in.x = static_cast<std::uint8_t>(t == kUnknown ? 1 : slot_count(t));
                break;
            }
            case op::Select: {
                pop(ValType::I32, at);
                // t1 is the upper operand and t2 the lower, which is why the message below prints
                // t2 first.
                const ValType t1 = pop(at);
                const ValType t2 = pop(at);
                if (is_ref(t1) || is_ref(t2)) invalid(at, "type mismatch: select without a type needs numeric or vector operands");
                if (t1 != t2 && t1 != kUnknown && t2 != kUnknown)
                    invalid(at, fmt::format("type mismatch: select operands {} and {}", name_of(t2), name_of(t1)));
                // One known operand settles the type of the result. If both are unknown, the
                // result stays unknown and counts as one slot.
                const ValType t = t1 == kUnknown ? t2 : t1;
                in.x = static_cast<std::uint8_t>(t == kUnknown ? 1 : slot_count(t));
                push(t);
                break;
            }
            case op::SelectT: {
                if (in.b != 1) invalid(at, "invalid result arity: select takes exactly one type");
                const auto t = static_cast<ValType>(in.a);
                pop(ValType::I32, at);
                // The type is written in the instruction, so references are allowed here and the
                // width is known even in unreachable code.
                pop(t, at);
                pop(t, at);
                in.x = static_cast<std::uint8_t>(slot_count(t));
                push(t);
                break;
            }
            case op::LocalGet: case op::LocalSet: case op::LocalTee: {
                if (in.a >= local_types.size()) invalid(at, fmt::format("unknown local {}", in.a));
                const ValType t = local_types[in.a];
                if (o == op::LocalGet) {
                    push(t);
                } else {
                    pop(t, at);
                    if (o == op::LocalTee) push(t);
                }
                // The index is replaced last, after its uses above. With locals (i32, v128, i64),
                // index 2 becomes slot 3, and x is set to 1 for the i64.
                in.a = local_slot[in.a];
                in.x = static_cast<std::uint8_t>(slot_count(t));
                break;
            }
            case op::GlobalGet: case op::GlobalSet: {
                if (in.a >= m_.globals.size()) invalid(at, fmt::format("unknown global {}", in.a));
                const GlobalType& g = m_.globals[in.a];
                if (o == op::GlobalGet) {
                    push(g.type);
                } else {
                    if (!g.mut) invalid(at, fmt::format("global {} is immutable", in.a));
                    pop(g.type, at);
                }
                break;
            }
            case op::TableGet: {
                const TableType& t = table_at(in.a, at);
                pop(ValType::I32, at);
                push(t.elem);
                break;
            }
            case op::TableSet: {
                const TableType& t = table_at(in.a, at);
                // The new element was pushed after the table index, so it comes off first.
                pop(t.elem, at);
                pop(ValType::I32, at);
                break;
            }
            case op::MemorySize:
                need_memory(0, at);
                push(ValType::I32);
                break;
            case op::MemoryGrow:
                need_memory(0, at);
                pop(ValType::I32, at);
                push(ValType::I32);
                break;
            case op::I32Const: push(ValType::I32); break;
            case op::I64Const: push(ValType::I64); break;
            case op::F32Const: push(ValType::F32); break;
            case op::F64Const: push(ValType::F64); break;
            case op::RefNull: push(static_cast<ValType>(in.x)); break;
            case op::RefIsNull: {
                const ValType t = pop(at);
                if (t != kUnknown && !is_ref(t)) invalid(at, fmt::format("type mismatch: ref.is_null of {}", name_of(t)));
                push(ValType::I32);
                break;
            }
            case op::RefFunc:
                if (in.a >= m_.func_types.size()) invalid(at, fmt::format("unknown function {}", in.a));
                // The function must exist and must also be named somewhere outside the bodies; a
                // ref.func inside a body does not declare it.
                if (!body_refs_->contains(in.a)) invalid(at, fmt::format("undeclared function reference {}", in.a));
                push(ValType::FuncRef);
                break;
            case op::MemoryInit: case op::DataDrop:
                if (o == op::MemoryInit) need_memory(0, at);
                // Checked against the declared count, not the segment list, because the code
                // section comes before the data section in the binary. A module without that count
                // fails here even if it has data segments.
                if (!m_.data_count || in.a >= *m_.data_count) invalid(at, fmt::format("unknown data segment {}", in.a));
                if (o == op::MemoryInit) pop_i32s(3, at);
                break;
            case op::MemoryCopy: case op::MemoryFill:
                need_memory(0, at);
                pop_i32s(3, at);
                break;
            case op::TableInit: {
                // The segment index is in a and the table index in b. Their element types must be
                // equal, as no conversion happens on copying.
                const TableType& t = table_at(static_cast<std::uint32_t>(in.b), at);
                if (in.a >= m_.elems.size()) invalid(at, fmt::format("unknown elem segment {}", in.a));
                if (m_.elems[in.a].type != t.elem) invalid(at, "type mismatch: element segment and table types differ");
                pop_i32s(3, at);
                break;
            }
            case op::ElemDrop:
                if (in.a >= m_.elems.size()) invalid(at, fmt::format("unknown elem segment {}", in.a));
                break;
            case op::TableCopy: {
                // The destination is in a and the source in b; the same table may serve as both.
                const TableType& dst = table_at(in.a, at);
                const TableType& src = table_at(static_cast<std::uint32_t>(in.b), at);
                if (dst.elem != src.elem) invalid(at, "type mismatch: tables of different element types");
                pop_i32s(3, at);
                break;
            }
            case op::TableGrow: {
                const TableType& t = table_at(in.a, at);
                // The number of new elements lies on top of the value that fills them. The i32
                // result is pushed in their place.
                pop(ValType::I32, at);
                pop(t.elem, at);
                push(ValType::I32);
                break;
            }
            case op::TableSize:
                table_at(in.a, at);
                push(ValType::I32);
                break;
            case op::TableFill: {
                const TableType& t = table_at(in.a, at);
                // From the top down the operands are the count, the fill value and the start
                // index.
                pop(ValType::I32, at);
                pop(t.elem, at);
                pop(ValType::I32, at);
                break;
            }
            default: invalid(at, fmt::format("illegal opcode {}", o));
        }
    }
    // Each block needs its own end, so a frame left here means that the code stopped before the
    // last one closed.
    if (!ctrls_.empty()) invalid(f.body_offset, "unexpected end of function");
    // Counts operand slots only. Parameters and locals are recorded separately in param_slots and
    // local_slots.
    f.max_stack_slots = max_slots_;
}

}  // namespace

// The module is changed even when validation fails, because bodies are rewritten as they are
// checked, so a rejected module must not be used. Only Failure is turned into an error value; any
// other exception passes through.
std::expected<void, CompileError> validate_module(Module& module) {
    try {
        Validator(module).run();
        return {};
    } catch (const Failure& f) {
        return std::unexpected(CompileError{f.kind, f.message, f.offset});
    }
}

std::expected<std::shared_ptr<const Module>, CompileError> compile_module(std::span<const std::uint8_t> bytes) {
    // Decoding errors are returned as they are, so the later stages run only on a module that was
    // read completely.
    auto m = decode_module(bytes);
    if (!m) return std::unexpected(std::move(m.error()));
    if (auto ok = validate_module(*m); !ok) return std::unexpected(std::move(ok.error()));
    // Machine code from the validated code, before that is lowered for the interpreter.
    std::vector<jit::FunctionCode> native(jit::available() ? m->functions.size() : 0);
    // Runs once per function, possibly on several threads; each call stores into its own element
    // of native, which is sized beforehand and never grows here.
    detail::for_each_body(m->functions.size(), code_size(*m), [&](std::size_t i) {
        if (!native.empty()) native[i] = jit::compile_function(*m, i);
        // Lowering changes the function in place, so it must follow both validation and the
        // machine code step for the same function.
        detail::lower_function(m->functions[i]);
    });
    // Linking needs the code of all functions, so it waits until the loop is done. Where no
    // machine code is available, native is empty and m->native is left as it was.
    if (!native.empty()) m->native = jit::link(*m, native);
    // The finished module is moved into shared ownership as const, so its holders cannot change it
    // from here on.
    return std::make_shared<const Module>(std::move(*m));
}

}  // namespace qm::wasm
