// The baseline compiler: one pass over a validated function's code, with the operand stack
// kept as a list of places (a register, a constant, a local not yet read, or the value's own
// slot on the value stack) so that most instructions become one or two machine instructions.
//
// The frame of a compiled function is the interpreter's: its arguments, locals and operand
// stack in 8-byte slots on the store's value stack, r13 at its first slot. The most used
// locals live in registers for the whole function (written back around calls). At every label
// the operand stack is in its slots, so that branches meet in one state.
//
// Registers: r15 the context, r14 the memory's base, r13 the frame, r11 scratch; rax, rcx, rdx
// and rsi hold operands; rbx, rbp, r12, r8, r9, r10 and rdi hold locals.
#include "wasm/jit.hpp"
#include "wasm/jit_runtime.hpp"
#include "wasm/module.hpp"

#if defined(__x86_64__)

#include <cpuid.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "wasm/interpreter.hpp"
#include "wasm/x64.hpp"

namespace qm::wasm::jit {

using namespace x64;

class ModuleCode {
public:
    ~ModuleCode() {
        if (mem_) munmap(mem_, size_);
    }
    void* mem_ = nullptr;
    std::size_t size_ = 0;
    std::vector<const void*> entries;
};


namespace {

constexpr int kTemps[] = {RAX, RCX, RDX, RSI};
constexpr int kLocalRegs[] = {RBX, RBP, R12, R8, R9, R10, RDI};
constexpr int kAllLocals = static_cast<int>(std::size(kLocalRegs));  // lost across a call of compiled code
constexpr int kCallerSavedLocals = 4;  // r8, r9, r10, rdi: lost across a call into C++
constexpr int CTX = R15, MEM = R14, FRAME = R13, SCRATCH = R11;

#define HOT(field) Mem{CTX, static_cast<int32_t>(offsetof(Hot, field))}

// Where a member sits in a type offsetof does not take (one with a std::function in it).
template <class T, class M>
int32_t member_offset(M T::*member) {
    static const T probe{};
    return static_cast<int32_t>(reinterpret_cast<const char*>(&(probe.*member)) - reinterpret_cast<const char*>(&probe));
}

// Executable memory: written while mapped read-write, then made read-execute.
void* map_code(const std::vector<uint8_t>& bytes, std::size_t& size) {
    const std::size_t page = 4096;
    size = (bytes.size() + page - 1) / page * page;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    std::memcpy(p, bytes.data(), bytes.size());
    if (mprotect(p, size, PROT_READ | PROT_EXEC) != 0) {
        munmap(p, size);
        return nullptr;
    }
    return p;
}

// The entry routine, once per process: entry(hot, code, frame) runs `code` with the frame at
// `frame` and answers 0, or 1 when the code trapped (the kind in the context).
using EntryFn = int (*)(Hot*, const void*, std::uint64_t*);
struct EntryCode {
    EntryFn entry = nullptr;
    const void* trap_exit = nullptr;
};

const EntryCode& entry_code() {
    static const EntryCode code = [] {
        Asm a;
        for (int r : {RBX, RBP, R12, R13, R14, R15}) a.push(r);
        a.rm(0, {0xFF}, false, 6, Mem{RDI, static_cast<int32_t>(offsetof(Hot, entry_rsp))});  // push [rdi+entry_rsp]
        a.store(true, Mem{RDI, static_cast<int32_t>(offsetof(Hot, entry_rsp))}, RSP);
        a.mov(true, CTX, RDI);
        a.mov(true, FRAME, RDX);
        a.load(true, MEM, HOT(mem_base));
        a.call_reg(RSI);
        a.alu(XOR, false, RAX, RAX);
        const int exit = a.pos();
        a.rm(0, {0x8F}, false, 0, HOT(entry_rsp));  // pop [r15+entry_rsp]
        for (int r : {R15, R14, R13, R12, RBP, RBX}) a.pop(r);
        a.ret();
        const int trap = a.pos();
        a.load(true, RSP, HOT(entry_rsp));
        a.movi(RAX, 1);
        a.jmp_to(exit);
        std::size_t size = 0;
        auto* p = static_cast<std::uint8_t*>(map_code(a.take(), size));
        EntryCode c;
        if (p) {
            c.entry = reinterpret_cast<EntryFn>(p);
            c.trap_exit = p + trap;
        }
        return c;
    }();
    return code;
}

// A place of an operand.
enum class K : uint8_t { Reg, Const, Local, Slot };
struct V {
    K k = K::Slot;
    int reg = -1;
    uint32_t local = 0;
    uint64_t c = 0;
};

struct Ctrl {
    uint16_t op;
    uint32_t height;    // operand count below the block's parameters
    uint32_t params, results;
};

// Thrown for a function the compiler does not take.
struct Unsupported {};

class FunctionCompiler {
public:
    FunctionCompiler(const Module& m, const Function& f, Asm& a, std::vector<std::pair<int, uint32_t>>& call_fixups)
        : m_(m), f_(f), a_(a), call_fixups_(call_fixups), type_(m.types[f.type_index]) {}

    void run();

private:
    // ----- places -----
    int nlocals() const { return static_cast<int>(type_.params.size() + f_.locals.size()); }
    Mem local_mem(uint32_t i) const { return Mem{FRAME, static_cast<int32_t>(8 * i)}; }
    Mem home(std::size_t pos) const { return Mem{FRAME, static_cast<int32_t>(8 * (nlocals() + pos))}; }
    int local_reg(uint32_t i) const { return i < local_reg_.size() ? local_reg_[i] : -1; }

    bool reg_used(int r) const {
        for (const V& v : vs_)
            if (v.k == K::Reg && v.reg == r) return true;
        return false;
    }
    int alloc(uint32_t avoid = 0) {
        for (int r : kTemps)
            if (!(avoid & (1u << r)) && !reg_used(r)) return r;
        // None free: the deepest operand in a register goes to its slot.
        for (std::size_t i = 0; i < vs_.size(); ++i) {
            V& v = vs_[i];
            if (v.k == K::Reg && !(avoid & (1u << v.reg))) {
                const int r = v.reg;
                a_.store(true, home(i), r);
                v = V{};
                return r;
            }
        }
        throw Unsupported{};
    }
    // Writes the value of `v` into register r (no flags touched).
    void load_to(int r, const V& v, std::size_t pos) {
        switch (v.k) {
            case K::Reg: a_.mov(true, r, v.reg); break;
            case K::Const: a_.movi(r, v.c); break;
            case K::Local:
                if (int lr = local_reg(v.local); lr >= 0) a_.mov(true, r, lr);
                else a_.load(true, r, local_mem(v.local));
                break;
            case K::Slot: a_.load(true, r, home(pos)); break;
        }
    }
    // The operand at `pos` in a register of its own, which the caller may change.
    int own(std::size_t pos, uint32_t avoid = 0) {
        V& v = vs_[pos];
        if (v.k == K::Reg && !(avoid & (1u << v.reg))) return v.reg;
        const int r = alloc(avoid);
        load_to(r, vs_[pos], pos);
        vs_[pos] = V{K::Reg, r};
        return r;
    }
    // The operand at `pos` in some register (maybe a local's, not to be changed).
    int any_reg(std::size_t pos, uint32_t avoid = 0) {
        const V& v = vs_[pos];
        if (v.k == K::Reg && !(avoid & (1u << v.reg))) return v.reg;
        if (v.k == K::Local && local_reg(v.local) >= 0) return local_reg(v.local);
        return own(pos, avoid);
    }
    bool in_reg(const V& v) const { return v.k == K::Reg || (v.k == K::Local && local_reg(v.local) >= 0); }
    int reg_of(const V& v) const { return v.k == K::Reg ? v.reg : local_reg(v.local); }
    bool in_mem(const V& v) const { return v.k == K::Slot || (v.k == K::Local && local_reg(v.local) < 0); }
    Mem mem_of(const V& v, std::size_t pos) const { return v.k == K::Slot ? home(pos) : local_mem(v.local); }
    // A constant usable as a sign-extended 32-bit immediate of an operation of this width.
    static bool imm_ok(const V& v, bool w) {
        return v.k == K::Const && (w ? is32(static_cast<int64_t>(v.c)) : true);
    }
    static int32_t imm_of(const V& v) { return static_cast<int32_t>(static_cast<uint32_t>(v.c)); }

    void store_value(Mem dst, const V& v, std::size_t pos) {
        switch (v.k) {
            case K::Reg: a_.store(true, dst, v.reg); break;
            case K::Const:
                if (is32(static_cast<int64_t>(v.c))) a_.storei(true, dst, static_cast<int32_t>(v.c));
                else {
                    a_.movi(SCRATCH, v.c);
                    a_.store(true, dst, SCRATCH);
                }
                break;
            case K::Local:
                if (int lr = local_reg(v.local); lr >= 0) a_.store(true, dst, lr);
                else {
                    a_.load(true, SCRATCH, local_mem(v.local));
                    a_.store(true, dst, SCRATCH);
                }
                break;
            case K::Slot:
                if (dst.disp != home(pos).disp || dst.base != FRAME) {
                    a_.load(true, SCRATCH, home(pos));
                    a_.store(true, dst, SCRATCH);
                }
                break;
        }
    }
    // Every operand into its own slot.
    void spill_all() {
        for (std::size_t i = 0; i < vs_.size(); ++i) {
            if (vs_[i].k != K::Slot) store_value(home(i), vs_[i], i);
            vs_[i] = V{};
        }
    }
    // Operands that still stand for local i read it now (it is about to change).
    void detach_local(uint32_t i, std::size_t upto) {
        for (std::size_t p = 0; p < upto; ++p)
            if (vs_[p].k == K::Local && vs_[p].local == i) own(p);
    }
    // Frees register r for an instruction that needs it.
    void evict(int r, uint32_t avoid) {
        for (std::size_t i = 0; i < vs_.size(); ++i)
            if (vs_[i].k == K::Reg && vs_[i].reg == r) {
                const int n = alloc(avoid | (1u << r));
                a_.mov(true, n, r);
                vs_[i].reg = n;
            }
    }
    void push(V v) { vs_.push_back(v); }
    void push_reg(int r) { vs_.push_back(V{K::Reg, r}); }
    void drop(std::size_t n = 1) { vs_.resize(vs_.size() - n); }

    // ----- locals in registers -----
    void save_locals(int count) {
        for (std::size_t i = 0; i < local_reg_.size(); ++i)
            if (local_reg_[i] >= 0 && is_lost(local_reg_[i], count)) a_.store(true, local_mem(static_cast<uint32_t>(i)), local_reg_[i]);
    }
    void load_locals(int count) {
        for (std::size_t i = 0; i < local_reg_.size(); ++i)
            if (local_reg_[i] >= 0 && is_lost(local_reg_[i], count)) a_.load(true, local_reg_[i], local_mem(static_cast<uint32_t>(i)));
    }
    // count: how many of the local registers a call loses (all, or the caller-saved ones).
    static bool is_lost(int r, int count) {
        if (count == kAllLocals) return true;
        return r == R8 || r == R9 || r == R10 || r == RDI;
    }

    // ----- labels -----
    void jump_to(uint32_t target, std::optional<Cond> c = std::nullopt) {
        const int at = c ? a_.jcc(*c) : a_.jmp();
        if (label_pos_[target] >= 0) {
            a_.bind_rel(at, label_pos_[target]);
        } else {
            // Forward: kept in a list per target, its head in fixup_head_.
            fixup_pool_.push_back({at, fixup_head_[target]});
            fixup_head_[target] = static_cast<int>(fixup_pool_.size() - 1);
        }
    }
    bool has_fixups(std::size_t index) const { return fixup_head_[index] >= 0; }
    void bind(uint32_t index) {
        label_pos_[index] = a_.pos();
        for (int f = fixup_head_[index]; f >= 0; f = fixup_pool_[f].second) a_.bind_rel(fixup_pool_[f].first, label_pos_[index]);
        fixup_head_[index] = -1;
    }
    // Out-of-line code for traps: a jump to a stub that records the kind and leaves.
    void trap_if(Cond c, TrapKind kind) { trap_jumps_.push_back({a_.jcc(c), kind}); }
    void trap_always(TrapKind kind) { trap_jumps_.push_back({a_.jmp(), kind}); }

    // ----- pieces -----
    void charge(std::uint32_t cost, bool check_epoch);
    void call_helper(Helper h, std::size_t nargs, std::uint64_t imm, bool traps, bool result);
    void branch(uint32_t target, uint32_t height, uint32_t keep);
    bool branch_needs_moves(uint32_t height, uint32_t keep) const;
    void cond_branch(Cond c, uint32_t target, uint32_t height, uint32_t keep);
    void do_return();
    void compare(uint16_t o, std::size_t& pc);
    void use_condition(Cond c, std::size_t& pc);
    void to_xmm(int x, bool dbl, std::size_t pos);
    void int_binop(uint16_t o, std::size_t& pc);
    void div_rem(uint16_t o);
    void shift(uint16_t o);
    void float_binop(uint16_t o);
    void float_compare(uint16_t o, std::size_t& pc);
    void convert(uint16_t o);
    void memory_load(uint16_t o, uint64_t offset, std::size_t& pc);
    void memory_store(uint16_t o, uint64_t offset);
    Mem address(std::size_t pos, uint64_t offset, unsigned size, uint32_t avoid);
    void call_direct(uint32_t func);
    void block_type(const Instr& in, uint32_t& params, uint32_t& results) const;
    void choose_local_regs();
    std::vector<uint32_t> fuel_costs() const;

    const Module& m_;
    const Function& f_;
    Asm& a_;
    std::vector<std::pair<int, uint32_t>>& call_fixups_;
    const FuncType& type_;
    std::vector<V> vs_;
    std::vector<Ctrl> ctrls_;
    std::vector<int> local_reg_;
    std::vector<int> label_pos_;
    std::vector<int> fixup_head_;
    std::vector<std::pair<int, int>> fixup_pool_;  // (rel32 field, next in the list)
    std::vector<std::pair<int, TrapKind>> trap_jumps_;
    std::vector<std::function<void()>> cold_;
    struct FuelCharge {
        int jump, back;
        uint32_t cost;
    };
    std::vector<FuelCharge> fuel_cold_;
    struct TableEntry {
        int at, table;
        uint32_t target;
    };
    std::vector<TableEntry> table_fixups_;
    std::vector<uint32_t> cost_;
};

bool is_v128(ValType t) { return t == ValType::V128; }

void FunctionCompiler::block_type(const Instr& in, uint32_t& params, uint32_t& results) const {
    params = results = 0;
    const uint32_t imm = in.op == op::If ? static_cast<uint32_t>(in.b) : in.a;
    if (in.x == 1) {
        if (is_v128(static_cast<ValType>(imm))) throw Unsupported{};
        results = 1;
    } else if (in.x == 2) {
        const FuncType& t = m_.types[imm];
        for (ValType v : t.params)
            if (is_v128(v)) throw Unsupported{};
        for (ValType v : t.results)
            if (is_v128(v)) throw Unsupported{};
        params = static_cast<uint32_t>(t.params.size());
        results = static_cast<uint32_t>(t.results.size());
    }
}

// The locals used most (a use inside loops counting more) get the registers.
void FunctionCompiler::choose_local_regs() {
    std::vector<uint64_t> weight(nlocals(), 0);
    uint64_t w = 1;
    std::vector<uint64_t> stack;
    for (const Instr& in : f_.code) {
        if (in.op == op::Block || in.op == op::If) stack.push_back(w);
        else if (in.op == op::Loop) {
            stack.push_back(w);
            w = std::min<uint64_t>(w * 8, 1u << 24);
        } else if (in.op == op::End && !stack.empty()) {
            w = stack.back();
            stack.pop_back();
        } else if (in.op == op::LocalGet || in.op == op::LocalSet || in.op == op::LocalTee) {
            weight[in.a] += w;
        }
    }
    std::vector<uint32_t> order(nlocals());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return weight[x] > weight[y]; });
    local_reg_.assign(nlocals(), -1);
    std::size_t next = 0;
    for (uint32_t i : order) {
        if (next == std::size(kLocalRegs) || weight[i] == 0) break;
        local_reg_[i] = kLocalRegs[next++];
    }
}

// Fuel is charged per straight run of code, at its start, for the instructions in it that do
// work: markers of structure are free, as the interpreter drops them, and so are reads of
// locals and constants, which it folds into the instructions using them. Runs start at the
// function's entry, in a loop, in each arm of an if and after every end. A run a br_if leaves
// early is paid whole; every path still costs the same each time it is taken.
std::vector<uint32_t> FunctionCompiler::fuel_costs() const {
    std::vector<uint32_t> cost(f_.code.size() + 1, 0);
    std::size_t start = 0;
    for (std::size_t pc = 0; pc < f_.code.size(); ++pc) {
        const uint16_t o = f_.code[pc].op;
        const bool free = o == op::Block || o == op::Loop || o == op::End || o == op::Else || o == op::Nop ||
                          o == op::LocalGet || (o >= op::I32Const && o <= op::F64Const);
        if (!free) ++cost[start];
        if (o == op::Loop || o == op::If || o == op::Else || o == op::End) start = pc + 1;
    }
    return cost;
}

void FunctionCompiler::charge(std::uint32_t cost, bool check_epoch) {
    // Stores without fuel skip the charge (no chain of writes through memory in every loop).
    if (cost) {
        a_.alui(CMP, false, HOT(metered), 0);
        fuel_cold_.push_back({a_.jcc(NE), a_.pos(), cost});
    }
    if (check_epoch) {
        a_.load(true, RAX, HOT(epoch));
        a_.load(true, RAX, Mem{RAX});
        a_.load(true, SCRATCH, HOT(deadline));
        a_.alu(CMP, true, RAX, Mem{SCRATCH});
        const int slow = a_.jcc(AE);
        const int back = a_.pos();
        cold_.push_back([this, slow, back] {
            a_.bind_rel(slow, a_.pos());
            save_locals(kCallerSavedLocals);
            a_.mov(true, RDI, CTX);
            a_.movi(RAX, reinterpret_cast<uint64_t>(helpers().epoch));
            a_.call_reg(RAX);
            a_.alui(CMP, false, HOT(trap_kind), 0);
            trap_if(NE, TrapKind::Host);
            load_locals(kCallerSavedLocals);
            a_.jmp_to(back);
        });
    }
}

// Calls a helper with the top `nargs` operands (after the context), `imm` last; all operands
// are in their slots during the call and the locals in caller-saved registers written back.
void FunctionCompiler::call_helper(Helper h, std::size_t nargs, std::uint64_t imm, bool traps, bool result) {
    spill_all();
    save_locals(kCallerSavedLocals);
    const std::size_t base = vs_.size() - nargs;
    static constexpr int kArgs[] = {RSI, RDX, RCX};
    for (std::size_t i = 0; i < nargs; ++i) a_.load(true, kArgs[i], home(base + i));
    a_.movi(R8, imm);
    a_.mov(true, RDI, CTX);
    a_.movi(RAX, reinterpret_cast<uint64_t>(h));
    a_.call_reg(RAX);
    if (traps) {
        a_.alui(CMP, false, HOT(trap_kind), 0);
        trap_if(NE, TrapKind::Host);  // the kind is already recorded
    }
    load_locals(kCallerSavedLocals);
    a_.load(true, MEM, HOT(mem_base));
    drop(nargs);
    if (result) push_reg(RAX);
}

bool FunctionCompiler::branch_needs_moves(uint32_t height, uint32_t keep) const {
    const std::size_t from = vs_.size() - keep;
    for (uint32_t k = 0; k < keep; ++k)
        if (vs_[from + k].k != K::Slot || from != height) return true;
    return false;
}

// Moves the kept operands to the target's height (without changing what the compiler knows
// of the fall-through path) and jumps.
void FunctionCompiler::branch(uint32_t target, uint32_t height, uint32_t keep) {
    const std::size_t from = vs_.size() - keep;
    for (uint32_t k = 0; k < keep; ++k) store_value(home(height + k), vs_[from + k], from + k);
    // Operands below the kept ones that are not in their slots yet: only possible at the
    // function's own block, whose end is a return.
    jump_to(target);
}

void FunctionCompiler::cond_branch(Cond c, uint32_t target, uint32_t height, uint32_t keep) {
    if (!branch_needs_moves(height, keep)) {
        jump_to(target, c);
        return;
    }
    const int skip = a_.jcc(invert(c));
    branch(target, height, keep);
    a_.bind_rel(skip, a_.pos());
}

void FunctionCompiler::do_return() {
    const std::size_t nres = type_.results.size();
    if (nres == 1) {
        const std::size_t p = vs_.size() - 1;
        if (vs_[p].k == K::Reg) a_.store(true, Mem{FRAME}, vs_[p].reg);
        else {
            load_to(SCRATCH, vs_[p], p);
            a_.store(true, Mem{FRAME}, SCRATCH);
        }
    } else if (nres > 1) {
        spill_all();
        const std::size_t from = vs_.size() - nres;
        for (std::size_t k = 0; k < nres; ++k) {
            a_.load(true, SCRATCH, home(from + k));
            a_.store(true, Mem{FRAME, static_cast<int32_t>(8 * k)}, SCRATCH);
        }
    }
    a_.alui(SUB, false, HOT(depth), 1);
    a_.alui(ADD, true, RSP, 8);
    a_.ret();
}

Cond int_cond(uint16_t o) {
    switch (o) {
        case 0x46: case 0x51: return E;
        case 0x47: case 0x52: return NE;
        case 0x48: case 0x53: return L;
        case 0x49: case 0x54: return B;
        case 0x4A: case 0x55: return G;
        case 0x4B: case 0x56: return A;
        case 0x4C: case 0x57: return LE;
        case 0x4D: case 0x58: return BE;
        case 0x4E: case 0x59: return GE;
        default: return AE;
    }
}
Cond swapped(Cond c) {
    switch (c) {
        case L: return G;
        case G: return L;
        case LE: return GE;
        case GE: return LE;
        case B: return A;
        case A: return B;
        case BE: return AE;
        case AE: return BE;
        default: return c;
    }
}

// Integer comparisons (and eqz), joined with a following br_if, if or select.
void FunctionCompiler::compare(uint16_t o, std::size_t& pc) {
    const bool eqz = o == 0x45 || o == 0x50;
    const bool w = o >= 0x50;
    Cond c;
    const std::size_t n = vs_.size();
    if (eqz) {
        const int r = any_reg(n - 1);
        a_.test(w, r, r);
        drop();
        c = E;
    } else {
        c = int_cond(o);
        V& x = vs_[n - 2];
        V& y = vs_[n - 1];
        if (!in_reg(x) && in_reg(y)) {
            // cmp y, x with the condition turned around
            const int ry = reg_of(y);
            if (imm_ok(x, w)) a_.alui(CMP, w, ry, imm_of(x));
            else if (in_mem(x)) a_.alu(CMP, w, ry, mem_of(x, n - 2));
            else {
                a_.movi(SCRATCH, x.c);
                a_.alu(CMP, w, ry, SCRATCH);
            }
            c = swapped(c);
        } else {
            const int rx = any_reg(n - 2);
            const V& yy = vs_[n - 1];
            if (imm_ok(yy, w)) a_.alui(CMP, w, rx, imm_of(yy));
            else if (in_mem(yy)) a_.alu(CMP, w, rx, mem_of(yy, n - 1));
            else if (in_reg(yy)) a_.alu(CMP, w, rx, reg_of(yy));
            else {
                a_.movi(SCRATCH, yy.c);
                a_.alu(CMP, w, rx, SCRATCH);
            }
        }
        drop(2);
    }
    use_condition(c, pc);
}

// The flags hold a comparison's outcome as condition `c`: whatever follows is fused when it
// reads the condition at once (a br_if, an if, a select, after any number of eqz), else the
// value itself is made.
void FunctionCompiler::use_condition(Cond c, std::size_t& pc) {
    std::size_t next = pc + 1;
    while (next < f_.code.size() && f_.code[next].op == 0x45) {  // eqz of a condition: its inverse
        c = invert(c);
        ++next;
    }
    const Instr& in = f_.code[next];
    if (in.op == op::BrIf) {
        pc = next;
        cond_branch(c, in.a, branch_height(in.b), branch_keep(in.b));
        return;
    }
    if (in.op == op::If) {
        pc = next;
        // Operands are put in their slots before the test (moves keep the flags).
        spill_all();
        uint32_t params, results;
        block_type(in, params, results);
        ctrls_.push_back({op::If, static_cast<uint32_t>(vs_.size() - params), params, results});
        jump_to(in.a, invert(c));
        charge(cost_[next + 1], false);
        return;
    }
    if (in.op == op::Select || in.op == op::SelectT) {
        pc = next;
        const std::size_t m = vs_.size();
        const int d = own(m - 2);
        V& y = vs_[m - 1];
        if (in_reg(y)) a_.cmov(invert(c), true, d, reg_of(y));
        else if (in_mem(y)) a_.cmov(invert(c), true, d, mem_of(y, m - 1));
        else {
            a_.movi(SCRATCH, y.c);
            a_.cmov(invert(c), true, d, SCRATCH);
        }
        drop();
        return;
    }
    // The value itself: 0 or 1. pc stays before the eqz that were looked at.
    const int r = alloc();
    a_.setcc(c, r);
    a_.movzx8(r, r);
    push_reg(r);
    pc = next - 1;
}

// add, sub, mul, and, or, xor of both widths; computed straight into a local in a register
// when a local.set or local.tee of it follows.
void FunctionCompiler::int_binop(uint16_t o, std::size_t& pc) {
    const bool w = o >= 0x7C;
    const uint16_t base = w ? o - 0x7C + 0x6A : o;
    Alu alu = ADD;
    bool mul = false;
    switch (base) {
        case 0x6A: alu = ADD; break;
        case 0x6B: alu = SUB; break;
        case 0x6C: mul = true; break;
        case 0x71: alu = AND; break;
        case 0x72: alu = OR; break;
        case 0x73: alu = XOR; break;
    }
    const bool commutative = base != 0x6B;
    const std::size_t n = vs_.size();
    // Into a local?
    const Instr& next = f_.code[pc + 1];
    int dst = -1;
    bool into_local = false;
    if ((next.op == op::LocalSet || next.op == op::LocalTee) && local_reg(next.a) >= 0) {
        const int lr = local_reg(next.a);
        const V& y = vs_[n - 1];
        const bool y_reads = y.k == K::Local && y.local == next.a;
        const V& x = vs_[n - 2];
        const bool x_is = x.k == K::Local && x.local == next.a;
        if (x_is || !y_reads) {
            detach_local(next.a, n - 2);
            if (!x_is && !mul && alu == ADD && imm_ok(vs_[n - 1], w) && in_reg(vs_[n - 2])) {
                // lr = x + k in one
                a_.lea(w, lr, Mem{reg_of(vs_[n - 2]), imm_of(vs_[n - 1])});
                drop(2);
                ++pc;
                if (next.op == op::LocalTee) push(V{K::Local, -1, next.a});
                return;
            }
            if (!x_is) load_to(lr, vs_[n - 2], n - 2);  // (a register of x's is freed by the drop below)
            dst = lr;
            into_local = true;
        }
    }
    if (!into_local && !mul && alu == ADD && imm_ok(vs_[n - 1], w) && vs_[n - 2].k == K::Local && in_reg(vs_[n - 2])) {
        // A local in a register plus a constant: one lea into a new register.
        const int d = alloc();
        a_.lea(w, d, Mem{reg_of(vs_[n - 2]), imm_of(vs_[n - 1])});
        drop(2);
        push_reg(d);
        return;
    }
    if (!into_local) {
        if (commutative && vs_[n - 2].k != K::Reg && vs_[n - 2].k != K::Slot && vs_[n - 1].k == K::Reg) std::swap(vs_[n - 2], vs_[n - 1]);
        dst = own(n - 2);
    }
    const V& y = vs_[n - 1];
    if (mul) {
        if (y.k == K::Const && is32(static_cast<int64_t>(y.c))) a_.imuli(w, dst, dst, static_cast<int32_t>(y.c));
        else if (y.k == K::Const && !w) a_.imuli(w, dst, dst, imm_of(y));
        else if (in_reg(y)) a_.imul(w, dst, reg_of(y));
        else if (in_mem(y)) a_.imul(w, dst, mem_of(y, n - 1));
        else {
            a_.movi(SCRATCH, y.c);
            a_.imul(w, dst, SCRATCH);
        }
    } else {
        if (imm_ok(y, w)) a_.alui(alu, w, dst, imm_of(y));
        else if (in_reg(y)) a_.alu(alu, w, dst, reg_of(y));
        else if (in_mem(y)) a_.alu(alu, w, dst, mem_of(y, n - 1));
        else {
            a_.movi(SCRATCH, y.c);
            a_.alu(alu, w, dst, SCRATCH);
        }
    }
    drop(2);
    if (into_local) {
        ++pc;
        if (next.op == op::LocalTee) push(V{K::Local, -1, next.a});
    } else {
        push_reg(dst);
    }
}

void FunctionCompiler::shift(uint16_t o) {
    const bool w = o >= 0x86;
    Shift s = SHL;
    switch (w ? o - 0x86 + 0x74 : o) {
        case 0x74: s = SHL; break;
        case 0x75: s = SAR; break;
        case 0x76: s = SHR; break;
        case 0x77: s = ROL; break;
        case 0x78: s = ROR; break;
    }
    const std::size_t n = vs_.size();
    if (vs_[n - 1].k == K::Const) {
        const int d = own(n - 2);
        a_.shifti(s, w, d, static_cast<int>(vs_[n - 1].c & (w ? 63 : 31)));
        drop(2);
        push_reg(d);
        return;
    }
    // The count in cl.
    if (!(vs_[n - 1].k == K::Reg && vs_[n - 1].reg == RCX)) {
        evict(RCX, 0);
        load_to(RCX, vs_[n - 1], n - 1);
        vs_[n - 1] = V{K::Reg, RCX};
    }
    const int d = own(n - 2, 1u << RCX);
    a_.shiftcl(s, w, d);
    drop(2);
    push_reg(d);
}

void FunctionCompiler::div_rem(uint16_t o) {
    const bool w = o >= 0x7F;
    const int kind = w ? o - 0x7F : o - 0x6D;  // div_s, div_u, rem_s, rem_u
    const bool is_signed = kind == 0 || kind == 2;
    const std::size_t n = vs_.size();
    const uint32_t avoid = (1u << RAX) | (1u << RDX);
    evict(RAX, avoid);
    evict(RDX, avoid);
    // The divisor in a register other than rax and rdx.
    int d;
    V& y = vs_[n - 1];
    if (y.k == K::Reg && y.reg != RAX && y.reg != RDX) d = y.reg;
    else if (y.k == K::Local && local_reg(y.local) >= 0) d = local_reg(y.local);
    else {
        load_to(SCRATCH, y, n - 1);
        d = SCRATCH;
    }
    load_to(RAX, vs_[n - 2], n - 2);
    vs_[n - 2] = V{K::Reg, RAX};
    a_.test(w, d, d);
    trap_if(E, TrapKind::IntegerDivideByZero);
    int done = -1;
    if (is_signed) {
        a_.alui(CMP, w, d, -1);
        const int normal = a_.jcc(NE);
        if (kind == 0) {
            if (w) {
                a_.movi(RDX, 0x8000000000000000ull);
                a_.alu(CMP, true, RAX, RDX);
            } else {
                a_.alui(CMP, false, RAX, static_cast<int32_t>(0x80000000u));
            }
            trap_if(E, TrapKind::IntegerOverflow);
            // x / -1 is -x
            a_.rr(0, {0xF7}, w, 3, RAX);  // neg
            done = a_.jmp();
        } else {
            a_.alu(XOR, false, RDX, RDX);
            done = a_.jmp();
        }
        a_.bind_rel(normal, a_.pos());
        if (w) a_.byte(0x48);
        a_.byte(0x99);  // cdq / cqo
        a_.rr(0, {0xF7}, w, 7, d);  // idiv
    } else {
        a_.alu(XOR, false, RDX, RDX);
        a_.rr(0, {0xF7}, w, 6, d);  // div
    }
    if (done >= 0) a_.bind_rel(done, a_.pos());
    drop(2);
    const bool rem = kind >= 2;
    if (rem) {
        if (!w) a_.mov(false, RDX, RDX);
        push_reg(RDX);
    } else {
        if (!w) a_.mov(false, RAX, RAX);
        push_reg(RAX);
    }
}

// Float arithmetic on values kept as their bits in general registers.
void FunctionCompiler::float_binop(uint16_t o) {
    const bool dbl = o >= 0xA0;
    const int pfx = dbl ? 0xF2 : 0xF3;
    int opc = 0x58;
    switch (dbl ? o - 0xA0 : o - 0x92) {
        case 0: opc = 0x58; break;
        case 1: opc = 0x5C; break;
        case 2: opc = 0x59; break;
        case 3: opc = 0x5E; break;
    }
    const std::size_t n = vs_.size();
    load_to(SCRATCH, vs_[n - 2], n - 2);
    a_.movq_xg(dbl, 0, SCRATCH);
    const V& y = vs_[n - 1];
    if (in_reg(y)) {
        a_.movq_xg(dbl, 1, reg_of(y));
        a_.sse(pfx, opc, false, 0, 1);
    } else if (in_mem(y)) {
        a_.sse(pfx, opc, false, 0, mem_of(y, n - 1));
    } else {
        a_.movi(SCRATCH, y.c);
        a_.movq_xg(dbl, 1, SCRATCH);
        a_.sse(pfx, opc, false, 0, 1);
    }
    drop(2);
    const int d = alloc();
    a_.movq_gx(dbl, d, 0);
    push_reg(d);
}

// A float operand's bits into xmm register x, read straight from its slot when it is there.
void FunctionCompiler::to_xmm(int x, bool dbl, std::size_t pos) {
    const V& v = vs_[pos];
    if (in_reg(v)) a_.movq_xg(dbl, x, reg_of(v));
    else if (in_mem(v)) a_.movq_xm(dbl, x, mem_of(v, pos));
    else {
        a_.movi(SCRATCH, v.c);
        a_.movq_xg(dbl, x, SCRATCH);
    }
}

void FunctionCompiler::float_compare(uint16_t o, std::size_t& pc) {
    const bool dbl = o >= 0x61;
    const int k = dbl ? o - 0x61 : o - 0x5B;  // eq ne lt gt le ge
    const std::size_t n = vs_.size();
    // lt and le compare the other way round, so that unordered is false with one condition.
    const bool flip = k == 2 || k == 4;
    const std::size_t first = flip ? n - 1 : n - 2, second = flip ? n - 2 : n - 1;
    to_xmm(0, dbl, first);
    to_xmm(1, dbl, second);
    a_.sse(dbl ? 0x66 : 0, 0x2E, false, 0, 1);  // ucomis
    drop(2);
    if (k >= 2) {
        // One condition tells it (and its inverse is exact: unordered makes it false), so it
        // joins a branch that follows like an integer comparison.
        use_condition(k <= 3 ? A : AE, pc);
        return;
    }
    const int d = alloc();
    if (k == 0) {
        a_.setcc(E, d);
        a_.setcc(NP, SCRATCH);
        a_.rr(0, {0x20}, false, SCRATCH, d, true);  // and d8, r11b
    } else {
        a_.setcc(NE, d);
        a_.setcc(P, SCRATCH);
        a_.rr(0, {0x08}, false, SCRATCH, d, true);  // or d8, r11b
    }
    a_.movzx8(d, d);
    push_reg(d);
}

Mem FunctionCompiler::address(std::size_t pos, uint64_t offset, unsigned size, uint32_t avoid) {
    const V& v = vs_[pos];
    if (v.k == K::Const) {
        const uint64_t ea = (v.c & 0xFFFFFFFFu) + offset;
        if (ea + size <= 0x7FFFFFFF) {
            a_.alui(CMP, true, HOT(mem_size), static_cast<int32_t>(ea + size));
            trap_if(B, TrapKind::MemoryOutOfBounds);
            return Mem{MEM, static_cast<int32_t>(ea)};
        }
    }
    const int r = any_reg(pos, avoid);
    if (offset + size <= 0x7FFFFFFF) {
        a_.lea(SCRATCH, Mem{r, static_cast<int32_t>(offset + size)});
        a_.alu(CMP, true, SCRATCH, HOT(mem_size));
        trap_if(A, TrapKind::MemoryOutOfBounds);
        return Mem{MEM, static_cast<int32_t>(offset), r};
    }
    a_.movi(SCRATCH, offset + size);
    a_.alu(ADD, true, SCRATCH, r);
    a_.alu(CMP, true, SCRATCH, HOT(mem_size));
    trap_if(A, TrapKind::MemoryOutOfBounds);
    a_.movi(SCRATCH, offset);
    a_.alu(ADD, true, SCRATCH, r);
    return Mem{MEM, 0, SCRATCH};
}

void FunctionCompiler::memory_load(uint16_t o, uint64_t offset, std::size_t& pc) {
    static constexpr unsigned kSize[] = {4, 8, 4, 8, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    const std::size_t n = vs_.size();
    // Loaded straight into a local in a register when a local.set or local.tee of it follows.
    const Instr& next = f_.code[pc + 1];
    const bool into_local = (next.op == op::LocalSet || next.op == op::LocalTee) && local_reg(next.a) >= 0;
    if (into_local) detach_local(next.a, n - 1);
    const Mem m = address(n - 1, offset, kSize[o - 0x28], 0);
    // Else the result goes to the address's register when it is ours, or to a new one.
    int d = into_local ? local_reg(next.a) : (vs_[n - 1].k == K::Reg) ? vs_[n - 1].reg : -1;
    drop();
    if (d < 0) d = alloc();
    switch (o) {
        case 0x28: case 0x2A: case 0x35: a_.load(false, d, m); break;
        case 0x29: case 0x2B: a_.load(true, d, m); break;
        case 0x2C: a_.rm(0, {0x0F, 0xBE}, false, d, m); break;
        case 0x2D: case 0x31: a_.rm(0, {0x0F, 0xB6}, false, d, m); break;
        case 0x2E: a_.rm(0, {0x0F, 0xBF}, false, d, m); break;
        case 0x2F: case 0x33: a_.rm(0, {0x0F, 0xB7}, false, d, m); break;
        case 0x30: a_.rm(0, {0x0F, 0xBE}, true, d, m); break;
        case 0x32: a_.rm(0, {0x0F, 0xBF}, true, d, m); break;
        case 0x34: a_.rm(0, {0x63}, true, d, m); break;
    }
    if (into_local) {
        ++pc;
        if (next.op == op::LocalTee) push(V{K::Local, -1, next.a});
    } else {
        push_reg(d);
    }
}

void FunctionCompiler::memory_store(uint16_t o, uint64_t offset) {
    static constexpr unsigned kSize[] = {4, 8, 4, 8, 1, 2, 1, 2, 4};
    const unsigned size = kSize[o - 0x36];
    const std::size_t n = vs_.size();
    // The value in a register (or a small constant), then the address.
    V& v = vs_[n - 1];
    int vr = -1;
    const bool imm = v.k == K::Const && (size < 8 || is32(static_cast<int64_t>(v.c)));
    if (!imm) vr = any_reg(n - 1);
    const Mem m = address(n - 2, offset, size, vr >= 0 ? 1u << vr : 0u);
    const int32_t iv = imm_of(vs_[n - 1]);
    switch (size) {
        case 1:
            if (imm) {
                a_.rm(0, {0xC6}, false, 0, m);
                a_.byte(iv & 0xFF);
            } else {
                a_.rm(0, {0x88}, false, vr, m, vr >= 4);
            }
            break;
        case 2:
            if (imm) {
                a_.rm(0x66, {0xC7}, false, 0, m);
                a_.byte(iv & 0xFF);
                a_.byte((iv >> 8) & 0xFF);
            } else {
                a_.rm(0x66, {0x89}, false, vr, m);
            }
            break;
        case 4:
            if (imm) a_.storei(false, m, iv);
            else a_.store(false, m, vr);
            break;
        default:
            if (imm) a_.storei(true, m, static_cast<int32_t>(vs_[n - 1].c));
            else a_.store(true, m, vr);
            break;
    }
    drop(2);
}

void FunctionCompiler::convert(uint16_t o) {
    const std::size_t n = vs_.size();
    switch (o) {
        case 0xA7: {  // i32.wrap_i64
            const int d = own(n - 1);
            a_.mov(false, d, d);
            return;
        }
        case 0xAC: case 0xC4: {  // i64.extend_i32_s, i64.extend32_s
            const int d = own(n - 1);
            a_.rr(0, {0x63}, true, d, d);
            return;
        }
        case 0xAD: return;  // i64.extend_i32_u: every i32 is kept zero-extended
        case 0xC0: { const int d = own(n - 1); a_.rr(0, {0x0F, 0xBE}, false, d, d, d >= 4); return; }
        case 0xC1: { const int d = own(n - 1); a_.rr(0, {0x0F, 0xBF}, false, d, d); return; }
        case 0xC2: { const int d = own(n - 1); a_.rr(0, {0x0F, 0xBE}, true, d, d); return; }
        case 0xC3: { const int d = own(n - 1); a_.rr(0, {0x0F, 0xBF}, true, d, d); return; }
        case 0xBC: case 0xBD: case 0xBE: case 0xBF: return;  // reinterpretations keep the bits
        default: break;
    }
    // Conversions to floats and between them, through xmm0.
    const int d = own(n - 1);
    a_.sse(0, 0x57, false, 0, 0);  // xorps xmm0, xmm0
    switch (o) {
        case 0xB2: a_.sse(0xF3, 0x2A, false, 0, d); break;             // f32.convert_i32_s
        case 0xB3: a_.mov(false, d, d); a_.sse(0xF3, 0x2A, true, 0, d); break;  // f32.convert_i32_u
        case 0xB4: a_.sse(0xF3, 0x2A, true, 0, d); break;              // f32.convert_i64_s
        case 0xB6: a_.movq_xg(true, 1, d); a_.sse(0xF2, 0x5A, false, 0, 1); break;  // f32.demote_f64
        case 0xB7: a_.sse(0xF2, 0x2A, false, 0, d); break;             // f64.convert_i32_s
        case 0xB8: a_.mov(false, d, d); a_.sse(0xF2, 0x2A, true, 0, d); break;  // f64.convert_i32_u
        case 0xB9: a_.sse(0xF2, 0x2A, true, 0, d); break;              // f64.convert_i64_s
        case 0xBB: a_.movq_xg(false, 1, d); a_.sse(0xF3, 0x5A, false, 0, 1); break;  // f64.promote_f32
    }
    const bool to_f64 = o >= 0xB7;
    a_.movq_gx(to_f64, d, 0);
}

void FunctionCompiler::call_direct(uint32_t func) {
    const FuncType& t = m_.func_type(func);
    for (ValType v : t.params)
        if (is_v128(v)) throw Unsupported{};
    for (ValType v : t.results)
        if (is_v128(v)) throw Unsupported{};
    const std::size_t np = t.params.size();
    // Defined functions are called directly (one left to the interpreter through a stub).
    const bool local_code = func >= m_.imported_funcs;
    spill_all();
    const std::size_t at = vs_.size() - np;
    if (!local_code) {
        save_locals(kCallerSavedLocals);
        a_.lea(RSI, home(at));
        a_.movi(R8, func);
        a_.mov(true, RDI, CTX);
        a_.movi(RAX, reinterpret_cast<uint64_t>(helpers().call));
        a_.call_reg(RAX);
        a_.alui(CMP, false, HOT(trap_kind), 0);
        trap_if(NE, TrapKind::Host);
        load_locals(kCallerSavedLocals);
        a_.load(true, MEM, HOT(mem_base));
        drop(np);
        for (std::size_t i = 0; i < t.results.size(); ++i) push(V{});
        return;
    }
    save_locals(kAllLocals);
    const std::size_t base = vs_.size() - np;
    const int32_t shift = static_cast<int32_t>(8 * (nlocals() + base));
    if (shift) a_.lea(FRAME, Mem{FRAME, shift});
    call_fixups_.push_back({a_.call(), func - m_.imported_funcs});
    if (shift) a_.lea(FRAME, Mem{FRAME, -shift});
    a_.load(true, MEM, HOT(mem_base));
    load_locals(kAllLocals);
    drop(np);
    for (std::size_t i = 0; i < t.results.size(); ++i) push(V{});
}

void FunctionCompiler::run() {
    for (ValType v : type_.params)
        if (is_v128(v)) throw Unsupported{};
    for (ValType v : type_.results)
        if (is_v128(v)) throw Unsupported{};
    for (ValType v : f_.locals)
        if (is_v128(v)) throw Unsupported{};
    choose_local_regs();
    cost_ = fuel_costs();
    const auto& cost = cost_;
    const std::size_t ncode = f_.code.size();
    label_pos_.assign(ncode + 1, -1);
    fixup_head_.assign(ncode + 1, -1);

    // Prologue: the frame limits, the declared locals zeroed, the local registers loaded.
    a_.alui(SUB, true, RSP, 8);
    a_.alui(ADD, false, HOT(depth), 1);
    a_.alui(CMP, false, HOT(depth), static_cast<int32_t>(kMaxDepth));
    trap_if(A, TrapKind::CallStackExhausted);
    const uint32_t frame_slots = static_cast<uint32_t>(nlocals()) + f_.max_stack_slots + 16;
    a_.lea(SCRATCH, Mem{FRAME, static_cast<int32_t>(8 * frame_slots)});
    a_.alu(CMP, true, SCRATCH, HOT(stack_end));
    trap_if(A, TrapKind::CallStackExhausted);
    const uint32_t np = static_cast<uint32_t>(type_.params.size());
    for (uint32_t i = 0; i < static_cast<uint32_t>(nlocals()); ++i) {
        const int r = local_reg(i);
        if (i < np) {
            if (r >= 0) a_.load(true, r, local_mem(i));
        } else if (r >= 0) {
            a_.alu(XOR, false, r, r);
        } else {
            a_.storei(true, local_mem(i), 0);
        }
    }
    charge(cost[0], true);
    ctrls_.push_back({op::Block, 0, 0, static_cast<uint32_t>(type_.results.size())});

    bool dead = false;
    for (std::size_t pc = 0; pc < ncode; ++pc) {
        const Instr& in = f_.code[pc];
        const uint16_t o = in.op;
        if (dead) {
            // Skip to the else or end of the block the code became unreachable in.
            int nest = 0;
            for (; pc < ncode; ++pc) {
                const uint16_t p = f_.code[pc].op;
                if (p == op::Block || p == op::Loop || p == op::If) ++nest;
                else if (p == op::End) {
                    if (nest == 0) break;
                    --nest;
                } else if (p == op::Else && nest == 0) break;
            }
            const Ctrl& c = ctrls_.back();
            vs_.assign(c.height + (f_.code[pc].op == op::Else ? c.params : c.results), V{});
            dead = false;
            --pc;
            continue;
        }
        // Forward labels (an else arm's start); ends bind their own after putting the
        // operands in their slots.
        if (o != op::End && has_fixups(pc)) bind(static_cast<uint32_t>(pc));
        if (pc > 0 && f_.code[pc - 1].op == op::Else) charge(cost[pc], false);  // the else arm's run
        if (o >= kPrefixFD || o == op::ReturnCall || o == op::ReturnCallIndirect) throw Unsupported{};
        switch (o) {
            case op::Unreachable: trap_always(TrapKind::Unreachable); dead = true; break;
            case op::Nop: break;
            case op::Block: {
                uint32_t p, r;
                block_type(in, p, r);
                spill_all();
                ctrls_.push_back({o, static_cast<uint32_t>(vs_.size() - p), p, r});
                break;
            }
            case op::Loop: {
                uint32_t p, r;
                block_type(in, p, r);
                spill_all();
                ctrls_.push_back({o, static_cast<uint32_t>(vs_.size() - p), p, r});
                bind(static_cast<uint32_t>(pc + 1));
                charge(cost[pc + 1], true);
                // A label bound here is the loop's start: the charge is part of every turn.
                break;
            }
            case op::If: {
                uint32_t p, r;
                block_type(in, p, r);
                const std::size_t n = vs_.size();
                const int c = any_reg(n - 1);
                drop();
                spill_all();
                a_.test(false, c, c);
                ctrls_.push_back({o, static_cast<uint32_t>(vs_.size() - p), p, r});
                jump_to(in.a, E);
                charge(cost[pc + 1], false);
                break;
            }
            case op::Else: {
                spill_all();
                jump_to(in.a);
                const Ctrl& c = ctrls_.back();
                vs_.assign(c.height + c.params, V{});
                break;
            }
            case op::End: {
                if (in.y) {
                    if (has_fixups(pc)) {
                        spill_all();
                        bind(static_cast<uint32_t>(pc));
                    }
                    do_return();
                    break;
                }
                spill_all();
                const Ctrl c = ctrls_.back();
                ctrls_.pop_back();
                vs_.assign(c.height + c.results, V{});
                // The end is the block's label (bound at the next instruction's start).
                bind(static_cast<uint32_t>(pc));  // (jump tables read its place at the end)
                charge(cost[pc + 1], false);
                break;
            }
            case op::Br:
                if (in.a == ncode - 1) {
                    // A branch to the function's end is a return.
                    do_return();
                } else {
                    branch(in.a, branch_height(in.b), branch_keep(in.b));
                }
                dead = true;
                break;
            case op::BrIf: {
                const std::size_t n = vs_.size();
                const int c = any_reg(n - 1);
                drop();
                a_.test(false, c, c);
                cond_branch(NE, in.a, branch_height(in.b), branch_keep(in.b));
                break;
            }
            case op::BrTable: {
                const std::size_t n = vs_.size();
                const int idx = own(n - 1);
                drop();
                const uint32_t count = static_cast<uint32_t>(in.b);
                // An index past the table takes the last entry, out of line: the usual path
                // reaches the jump with nothing between the index and the table's read.
                a_.alui(CMP, false, idx, static_cast<int32_t>(count - 1));
                const int past = a_.jcc(AE);
                const int back = a_.pos();
                cold_.push_back([this, past, back, idx, count] {
                    a_.bind_rel(past, a_.pos());
                    a_.movi(idx, count - 1);
                    a_.jmp_to(back);
                });
                // The table holds each target's offset from the table; targets with operands to
                // move go through a stub of their own.
                const int lea_at = a_.lea_rip(SCRATCH);
                a_.rm(0, {0x63}, true, idx, Mem{SCRATCH, 0, idx, 2});  // movsxd idx, [r11 + 4 idx]
                a_.alu(ADD, true, idx, SCRATCH);
                a_.jmp_reg(idx);
                a_.fill_to(4, 0xCC);
                const int table = a_.pos();
                a_.bind_rel(lea_at, table);
                for (uint32_t k = 0; k < count; ++k) a_.u32(0);
                for (uint32_t k = 0; k < count; ++k) {
                    const BranchTarget& t = f_.branch_tables[in.a + k];
                    if (t.target != ncode - 1 && !branch_needs_moves(t.height, t.keep)) {
                        // Straight to the target, once its place is known.
                        table_fixups_.push_back({table + 4 * static_cast<int>(k), table, t.target});
                        continue;
                    }
                    const int entry = a_.pos();
                    a_.patch32(table + 4 * static_cast<int>(k), entry - table);
                    // Each path starts from the same operands (a return moves them).
                    const std::vector<V> before = vs_;
                    if (t.target == ncode - 1) do_return();
                    else branch(t.target, t.height, t.keep);
                    vs_ = before;
                }
                dead = true;
                break;
            }
            case op::Return: do_return(); dead = true; break;
            case op::Call: call_direct(in.a); break;
            case op::CallIndirect: {
                const FuncType& t = m_.types[in.a];
                for (ValType v : t.params)
                    if (is_v128(v)) throw Unsupported{};
                for (ValType v : t.results)
                    if (is_v128(v)) throw Unsupported{};
                // The element index is the top operand, the arguments below it. A function of
                // this instance, compiled, of this very type is called directly; any other
                // goes through C++, which checks and reports what is wrong.
                spill_all();
                const std::size_t np2 = t.params.size();
                const std::size_t args_at = vs_.size() - 1 - np2;
                save_locals(kAllLocals);
                a_.load(false, RSI, home(vs_.size() - 1));
                int slow[6];
                int nslow = 0;
                if (vector_layout_known()) {
                    const int32_t elems = static_cast<int32_t>(offsetof(TableInst, elements));
                    a_.load(true, SCRATCH, HOT(tables));
                    a_.load(true, SCRATCH, Mem{SCRATCH, static_cast<int32_t>(8 * in.b)});
                    a_.load(true, RAX, Mem{SCRATCH, elems + 8});
                    a_.alu(SUB, true, RAX, Mem{SCRATCH, elems});
                    a_.shifti(SHR, true, RAX, 3);
                    a_.alu(CMP, true, RSI, RAX);
                    slow[nslow++] = a_.jcc(AE);
                    a_.load(true, RAX, Mem{SCRATCH, elems});
                    a_.load(true, RAX, Mem{RAX, 0, RSI, 3});
                    a_.test(true, RAX, RAX);
                    slow[nslow++] = a_.jcc(E);
                    a_.load(true, SCRATCH, Mem{RAX, member_offset(&FuncInst::instance)});
                    a_.alu(CMP, true, SCRATCH, HOT(inst));
                    slow[nslow++] = a_.jcc(NE);
                    a_.load(true, SCRATCH, Mem{RAX, member_offset(&FuncInst::native)});
                    a_.test(true, SCRATCH, SCRATCH);
                    slow[nslow++] = a_.jcc(E);
                    a_.load(true, RAX, Mem{RAX, member_offset(&FuncInst::code)});
                    a_.alui(CMP, false, Mem{RAX, static_cast<int32_t>(offsetof(Function, type_index))}, static_cast<int32_t>(in.a));
                    slow[nslow++] = a_.jcc(NE);
                    const int32_t shift = static_cast<int32_t>(8 * (nlocals() + args_at));
                    if (shift) a_.lea(FRAME, Mem{FRAME, shift});
                    a_.call_reg(SCRATCH);
                    if (shift) a_.lea(FRAME, Mem{FRAME, -shift});
                    slow[nslow++] = a_.jmp();
                }
                const int done_at = nslow - (nslow ? 1 : 0);
                for (int k = 0; k < done_at; ++k) a_.bind_rel(slow[k], a_.pos());
                a_.lea(RDX, home(args_at));
                a_.movi(R8, static_cast<uint64_t>(in.a) | static_cast<uint64_t>(in.b) << 32);
                a_.mov(true, RDI, CTX);
                a_.movi(RAX, reinterpret_cast<uint64_t>(helpers().call_indirect));
                a_.call_reg(RAX);
                a_.alui(CMP, false, HOT(trap_kind), 0);
                trap_if(NE, TrapKind::Host);
                if (nslow) a_.bind_rel(slow[nslow - 1], a_.pos());
                load_locals(kAllLocals);
                a_.load(true, MEM, HOT(mem_base));
                drop(np2 + 1);
                for (std::size_t i = 0; i < t.results.size(); ++i) push(V{});
                break;
            }
            case op::Drop:
                if (in.x == 2) throw Unsupported{};
                drop();
                break;
            case op::Select: case op::SelectT: {
                if (in.x == 2) throw Unsupported{};
                const std::size_t n = vs_.size();
                const int c = any_reg(n - 1);
                a_.test(false, c, c);
                drop();
                const std::size_t m = vs_.size();
                const int d = own(m - 2);
                V& y = vs_[m - 1];
                if (in_reg(y)) a_.cmov(E, true, d, reg_of(y));
                else if (in_mem(y)) a_.cmov(E, true, d, mem_of(y, m - 1));
                else {
                    a_.movi(SCRATCH, y.c);
                    a_.cmov(E, true, d, SCRATCH);
                }
                drop();
                break;
            }
            case op::LocalGet: push(V{K::Local, -1, in.a}); break;
            case op::LocalSet: case op::LocalTee: {
                const std::size_t n = vs_.size();
                const V v = vs_[n - 1];
                if (!(v.k == K::Local && v.local == in.a)) {
                    detach_local(in.a, n - 1);
                    const V& vv = vs_[n - 1];
                    if (int lr = local_reg(in.a); lr >= 0) load_to(lr, vv, n - 1);
                    else if (vv.k == K::Reg) a_.store(true, local_mem(in.a), vv.reg);
                    else store_value(local_mem(in.a), vv, n - 1);
                }
                const V kept = vs_[n - 1];
                drop();
                if (o == op::LocalTee) {
                    // A local kept in memory is not read back: the value is still at hand.
                    if (local_reg(in.a) < 0 && (kept.k == K::Reg || kept.k == K::Const)) push(kept);
                    else push(V{K::Local, -1, in.a});
                }
                break;
            }
            case op::GlobalGet: case op::GlobalSet: {
                if (is_v128(m_.globals[in.a].type)) throw Unsupported{};
                a_.load(true, SCRATCH, HOT(globals));
                a_.load(true, SCRATCH, Mem{SCRATCH, static_cast<int32_t>(8 * in.a)});
                const Mem g{SCRATCH, static_cast<int32_t>(offsetof(GlobalInst, lo))};
                if (o == op::GlobalGet) {
                    const int d = alloc();
                    a_.load(true, d, g);
                    push_reg(d);
                } else {
                    const std::size_t n = vs_.size();
                    const V& v = vs_[n - 1];
                    if (v.k == K::Const && is32(static_cast<int64_t>(v.c))) a_.storei(true, g, static_cast<int32_t>(v.c));
                    else {
                        const int r = in_reg(v) ? reg_of(v) : own(n - 1);
                        a_.store(true, g, r);
                    }
                    drop();
                }
                break;
            }
            case op::TableGet: call_helper(helpers().table_get, 1, in.a, true, true); break;
            case op::TableSet: call_helper(helpers().table_set, 2, in.a, true, false); break;
            case op::MemorySize: {
                const int d = alloc();
                a_.load(true, d, HOT(mem_size));
                a_.shifti(SHR, true, d, 16);
                push_reg(d);
                break;
            }
            case op::MemoryGrow: call_helper(helpers().memory_grow, 1, 0, true, true); break;
            case op::I32Const: push(V{K::Const, -1, 0, in.a}); break;
            case op::I64Const: case op::F32Const: case op::F64Const: push(V{K::Const, -1, 0, in.b}); break;
            case 0x45: case 0x50: case 0x46: case 0x47: case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C:
            case 0x4D: case 0x4E: case 0x4F: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56:
            case 0x57: case 0x58: case 0x59: case 0x5A:
                compare(o, pc);
                break;
            case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: case 0x60: case 0x61: case 0x62: case 0x63:
            case 0x64: case 0x65: case 0x66:
                float_compare(o, pc);
                break;
            case 0x67: case 0x68: case 0x69: case 0x79: case 0x7A: case 0x7B: {
                const bool w = o >= 0x79;
                const int k = w ? o - 0x79 : o - 0x67;
                const int d = own(vs_.size() - 1);
                a_.rr(0xF3, {0x0F, k == 0 ? 0xBD : k == 1 ? 0xBC : 0xB8}, w, d, d);
                break;
            }
            case 0x6A: case 0x6B: case 0x6C: case 0x71: case 0x72: case 0x73:
            case 0x7C: case 0x7D: case 0x7E: case 0x83: case 0x84: case 0x85:
                int_binop(o, pc);
                break;
            case 0x6D: case 0x6E: case 0x6F: case 0x70: case 0x7F: case 0x80: case 0x81: case 0x82: div_rem(o); break;
            case 0x74: case 0x75: case 0x76: case 0x77: case 0x78: case 0x86: case 0x87: case 0x88: case 0x89:
            case 0x8A:
                shift(o);
                break;
            case 0x8B: { const int d = own(vs_.size() - 1); a_.alui(AND, false, d, 0x7FFFFFFF); break; }
            case 0x8C: { const int d = own(vs_.size() - 1); a_.alui(XOR, false, d, static_cast<int32_t>(0x80000000u)); break; }
            case 0x99: { const int d = own(vs_.size() - 1); a_.rr(0, {0x0F, 0xBA}, true, 6, d); a_.byte(63); break; }  // btr
            case 0x9A: { const int d = own(vs_.size() - 1); a_.rr(0, {0x0F, 0xBA}, true, 7, d); a_.byte(63); break; }  // btc
            case 0x98: case 0xA6: {  // copysign
                const std::size_t n = vs_.size();
                load_to(SCRATCH, vs_[n - 1], n - 1);
                const int d = own(n - 2);
                if (o == 0x98) {
                    a_.alui(AND, false, d, 0x7FFFFFFF);
                    a_.alui(AND, false, SCRATCH, static_cast<int32_t>(0x80000000u));
                    a_.alu(OR, false, d, SCRATCH);
                } else {
                    a_.rr(0, {0x0F, 0xBA}, true, 6, d);
                    a_.byte(63);
                    a_.shifti(SHR, true, SCRATCH, 63);
                    a_.shifti(SHL, true, SCRATCH, 63);
                    a_.alu(OR, true, d, SCRATCH);
                }
                drop();
                break;
            }
            case 0x91: case 0x9F: {  // sqrt
                const bool dbl = o == 0x9F;
                const int d = own(vs_.size() - 1);
                a_.movq_xg(dbl, 0, d);
                a_.sse(dbl ? 0xF2 : 0xF3, 0x51, false, 0, 0);
                a_.movq_gx(dbl, d, 0);
                break;
            }
            case 0x92: case 0x93: case 0x94: case 0x95: case 0xA0: case 0xA1: case 0xA2: case 0xA3: float_binop(o); break;
            case 0x8D: case 0x8E: case 0x8F: case 0x90: case 0x9B: case 0x9C: case 0x9D: case 0x9E: case 0xB5: case 0xBA:
                call_helper(helpers().float_op, 1, o, false, true);
                break;
            case 0x96: case 0x97: case 0xA4: case 0xA5: call_helper(helpers().float_op, 2, o, false, true); break;
            case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAE: case 0xAF: case 0xB0: case 0xB1:
                call_helper(helpers().float_op, 1, o, true, true);
                break;
            case 0xA7: case 0xAC: case 0xAD: case 0xB2: case 0xB3: case 0xB4: case 0xB6: case 0xB7: case 0xB8: case 0xB9:
            case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF: case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4:
                convert(o);
                break;
            case op::RefNull: push(V{K::Const, -1, 0, 0}); break;
            case op::RefIsNull: compare(0x50, pc); break;
            case op::RefFunc: {
                const int d = alloc();
                a_.load(true, d, HOT(funcs));
                a_.load(true, d, Mem{d, static_cast<int32_t>(8 * in.a)});
                push_reg(d);
                break;
            }
            case kPrefixFC + 0: case kPrefixFC + 1: case kPrefixFC + 2: case kPrefixFC + 3:
            case kPrefixFC + 4: case kPrefixFC + 5: case kPrefixFC + 6: case kPrefixFC + 7:
                call_helper(helpers().float_op, 1, o, false, true);
                break;
            case op::MemoryInit:
                call_helper(helpers().memory_init, 3, in.a, true, false);
                break;
            case op::DataDrop: call_helper(helpers().data_drop, 0, in.a, false, false); break;
            case op::MemoryCopy: call_helper(helpers().memory_copy, 3, 0, true, false); break;
            case op::MemoryFill: call_helper(helpers().memory_fill, 3, 0, true, false); break;
            case op::TableInit:
                call_helper(helpers().table_init, 3, static_cast<uint64_t>(in.a) | in.b << 32, true, false);
                break;
            case op::ElemDrop: call_helper(helpers().elem_drop, 0, in.a, false, false); break;
            case op::TableCopy:
                call_helper(helpers().table_copy, 3, static_cast<uint64_t>(in.a) | in.b << 32, true, false);
                break;
            case op::TableGrow: call_helper(helpers().table_grow, 2, in.a, true, true); break;
            case op::TableSize: call_helper(helpers().table_size, 0, in.a, false, true); break;
            case op::TableFill: call_helper(helpers().table_fill, 3, in.a, true, false); break;
            default:
                if (o >= 0x28 && o <= 0x35) {
                    memory_load(o, in.b, pc);
                    break;
                }
                if (o >= 0x36 && o <= 0x3E) {
                    memory_store(o, in.b);
                    break;
                }
                throw Unsupported{};
        }
    }
    if (label_pos_[ncode] < 0 && has_fixups(ncode)) throw Unsupported{};
    for (const TableEntry& e : table_fixups_) {
        if (label_pos_[e.target] < 0) throw Unsupported{};
        a_.patch32(e.at, label_pos_[e.target] - e.table);
    }

    // Cold code: slow paths, then the trap stubs.
    for (std::size_t i = 0; i < cold_.size(); ++i) cold_[i]();
    for (const FuelCharge& f : fuel_cold_) {
        a_.bind_rel(f.jump, a_.pos());
        a_.alui(SUB, true, HOT(fuel), static_cast<int32_t>(f.cost));
        trap_if(L, TrapKind::OutOfFuel);
        a_.jmp_to(f.back);
    }
    std::array<int, 16> stub{};
    stub.fill(-1);
    const int leave = a_.pos();
    a_.jmp_mem(HOT(trap_exit));
    for (auto [at, kind] : trap_jumps_) {
        if (kind == TrapKind::Host) {  // recorded already
            a_.bind_rel(at, leave);
            continue;
        }
        const auto k = static_cast<std::size_t>(kind);
        if (stub[k] < 0) {
            stub[k] = a_.pos();
            a_.storei(false, HOT(trap_kind), static_cast<int32_t>(k + 1));
            a_.jmp_to(leave);
        }
        a_.bind_rel(at, stub[k]);
    }
}

}  // namespace

bool available() {
    static const bool ok = [] {
        if (const char* e = std::getenv("QM_WASM_JIT"); e && std::string_view(e) == "0") return false;
        unsigned a, b, c, d;
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 23))) return false;  // popcnt
        if (!__get_cpuid(0x80000001, &a, &b, &c, &d) || !(c & (1u << 5))) return false;  // lzcnt
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & (1u << 3))) return false;  // tzcnt (bmi1)
        return entry_code().entry != nullptr;
    }();
    return ok;
}

FunctionCode compile_function(const Module& m, std::size_t index) {
    FunctionCode out;
    if (!available()) return out;
    Asm a;
    a.reserve(m.functions[index].code.size() * 12);
    std::vector<std::pair<int, uint32_t>> calls;
    try {
        FunctionCompiler(m, m.functions[index], a, calls).run();
    } catch (const Unsupported&) {
        return out;
    }
    out.bytes = a.take();
    out.calls.reserve(calls.size());
    for (auto [at, callee] : calls) out.calls.emplace_back(static_cast<uint32_t>(at), callee);
    out.ok = true;
    return out;
}

ModuleCodePtr link(const Module& m, std::vector<FunctionCode>& parts) {
    const std::size_t n = parts.size();
    std::vector<std::size_t> starts(n, 0);
    std::size_t end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!parts[i].ok) continue;
        end = (end + 15) / 16 * 16;
        starts[i] = end;
        end += parts[i].bytes.size();
    }
    if (end == 0) return nullptr;
    // A direct call of a function left to the interpreter lands in a stub that behaves like
    // compiled code: the frame in r13, results left in it, traps leaving through the context.
    end = (end + 15) / 16 * 16;
    Asm stubs;
    std::vector<int> stub_at(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        for (auto [at, callee] : parts[i].calls) {
            if (parts[callee].ok || stub_at[callee] >= 0) continue;
            stubs.fill_to(16, 0xCC);
            stub_at[callee] = stubs.pos();
            stubs.alui(SUB, true, RSP, 8);
            stubs.mov(true, RSI, FRAME);
            stubs.movi(R8, m.imported_funcs + callee);
            stubs.mov(true, RDI, CTX);
            stubs.movi(RAX, reinterpret_cast<uint64_t>(helpers().call));
            stubs.call_reg(RAX);
            stubs.alui(CMP, false, HOT(trap_kind), 0);
            const int ok = stubs.jcc(E);
            stubs.jmp_mem(HOT(trap_exit));
            stubs.bind_rel(ok, stubs.pos());
            stubs.alui(ADD, true, RSP, 8);
            stubs.ret();
        }
    const std::vector<uint8_t> stub_code = stubs.take();
    const std::size_t size = (end + stub_code.size() + 4095) / 4096 * 4096;
    void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mem == MAP_FAILED) return nullptr;
    auto* base = static_cast<std::uint8_t*>(mem);
    std::memset(base, 0xCC, size);
    for (std::size_t i = 0; i < n; ++i) {
        if (!parts[i].ok) continue;
        std::memcpy(base + starts[i], parts[i].bytes.data(), parts[i].bytes.size());
        for (auto [at, callee] : parts[i].calls) {
            const std::size_t target = parts[callee].ok ? starts[callee] : end + static_cast<std::size_t>(stub_at[callee]);
            const auto rel = static_cast<int32_t>(static_cast<std::int64_t>(target) - static_cast<std::int64_t>(starts[i] + at + 4));
            std::memcpy(base + starts[i] + at, &rel, 4);
        }
        std::vector<std::uint8_t>().swap(parts[i].bytes);
    }
    if (!stub_code.empty()) std::memcpy(base + end, stub_code.data(), stub_code.size());
    if (mprotect(mem, size, PROT_READ | PROT_EXEC) != 0) {
        munmap(mem, size);
        return nullptr;
    }
    auto code = std::make_shared<ModuleCode>();
    code->mem_ = mem;
    code->size_ = size;
    code->entries.assign(n, nullptr);
    for (std::size_t i = 0; i < n; ++i)
        if (parts[i].ok) code->entries[i] = base + starts[i];
    return code;
}

const void* entry_of(const ModuleCode& code, std::uint32_t defined_index) {
    return defined_index < code.entries.size() ? code.entries[defined_index] : nullptr;
}

// Run-time half.
EntryFn entry_fn() { return entry_code().entry; }
const void* trap_exit_address() { return entry_code().trap_exit; }

}  // namespace qm::wasm::jit

#else  // other processors: everything runs in the interpreter

namespace qm::wasm::jit {
class ModuleCode {};
bool available() { return false; }
FunctionCode compile_function(const Module&, std::size_t) { return {}; }
ModuleCodePtr link(const Module&, std::vector<FunctionCode>&) { return nullptr; }
const void* entry_of(const ModuleCode&, std::uint32_t) { return nullptr; }
using EntryFn = int (*)(Hot*, const void*, std::uint64_t*);
EntryFn entry_fn() { return nullptr; }
const void* trap_exit_address() { return nullptr; }
}  // namespace qm::wasm::jit

#endif
