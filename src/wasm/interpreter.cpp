// The interpreter loop. Values live in 8-byte slots on the store's stack (a v128 takes two, low
// half first); a frame is its function's locals followed by its operand stack. Calls push an
// explicit frame, so deep WebAssembly recursion never recurses in C++.
#include "wasm/interpreter.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "wasm/float_ops.hpp"
#include "wasm/simd.hpp"

namespace qm::wasm {

using namespace detail;

namespace {

struct Frame {
    FuncInst* func;
    std::uint32_t pc;  // where the caller resumes
    std::uint64_t* locals;
    std::uint64_t* opbase;
};

template <class T>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store_to(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

float f32(std::uint64_t s) { return std::bit_cast<float>(static_cast<std::uint32_t>(s)); }
double f64(std::uint64_t s) { return std::bit_cast<double>(s); }
std::uint64_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

}  // namespace

std::expected<std::vector<Value>, Trap> Interpreter::call(FuncInst* func, std::span<const Value> args) {
    const FuncType& t = func->type;
    if (args.size() != t.params.size())
        return std::unexpected(Trap{TrapKind::Host, fmt::format("expected {} arguments, got {}", t.params.size(), args.size())});
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i].type != t.params[i])
            return std::unexpected(Trap{TrapKind::Host, fmt::format("argument {} should be {}, got {}", i,
                                                                    type_name(t.params[i]), type_name(args[i].type))});
    if (!store_.stack_) store_.stack_.reset(new std::uint64_t[kStackSlots]);
    const std::size_t base = store_.stack_used_;
    const std::size_t need = std::max(t.param_slots, t.result_slots);
    if (base + need + 16 > kStackSlots) return std::unexpected(Trap{TrapKind::CallStackExhausted, trap_text(TrapKind::CallStackExhausted)});
    std::uint64_t* p = store_.stack_.get() + base;
    for (const Value& v : args) {
        *p++ = v.lo;
        if (v.type == ValType::V128) *p++ = v.hi;
    }
    const std::size_t saved_used = store_.stack_used_;
    auto trap = run(func, base);
    store_.stack_used_ = saved_used;
    if (trap) return std::unexpected(std::move(*trap));
    std::vector<Value> out;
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

std::optional<Trap> Interpreter::run(FuncInst* entry, std::size_t base) {
    std::uint64_t* const stack = store_.stack_.get();
    std::uint64_t* const stack_end = stack + kStackSlots;
    Engine& engine = store_.engine();
    const bool metered = store_.fuel_.has_value();
    std::uint64_t fuel = metered ? *store_.fuel_ : 0;
    std::vector<Frame> frames;
    frames.reserve(64);

    FuncInst* fn = nullptr;
    const Function* body = nullptr;
    const Instr* code = nullptr;
    std::uint32_t pc = 0;
    std::uint64_t* locals = nullptr;
    std::uint64_t* opbase = nullptr;
    std::uint64_t* sp = stack + base + entry->type.param_slots;
    Instance* inst = nullptr;
    std::uint8_t* mem = nullptr;
    std::uint64_t mem_size = 0;
    FuncInst* callee = entry;
    std::optional<Trap> result;

    auto load_mem = [&] {
        if (inst && !inst->memories.empty()) {
            mem = inst->memories[0]->bytes.data();
            mem_size = inst->memories[0]->bytes.size();
        } else {
            mem = nullptr;
            mem_size = 0;
        }
    };
    auto epoch_due = [&]() -> std::optional<Trap> {
        if (engine.epoch() < store_.epoch_deadline_) return std::nullopt;
        if (!store_.epoch_callback_) return Trap{TrapKind::Interrupted, trap_text(TrapKind::Interrupted)};
        auto r = store_.epoch_callback_(store_);
        if (!r) return r.error();
        store_.epoch_deadline_ = engine.epoch() + *r;
        return std::nullopt;
    };

#define TRAP_K(kind)                                  \
    do {                                              \
        result = Trap{(kind), trap_text(kind)};       \
        goto out;                                     \
    } while (0)
#define TRAP_T(kind, text)                \
    do {                                  \
        result = Trap{(kind), (text)};    \
        goto out;                         \
    } while (0)
#define POP() (*--sp)
#define PUSH(v) (*sp++ = (v))
#define TOP() (sp[-1])

enter:
    // `callee`'s arguments are the top slots of the stack.
    if (callee->host) {
        const std::uint32_t ps = callee->type.param_slots, rs = callee->type.result_slots;
        std::uint64_t* args = sp - ps;
        std::vector<std::uint64_t> results(rs);
        // The host may call back into WebAssembly: above our slots, and with the fuel left now.
        store_.stack_used_ = static_cast<std::size_t>(sp - stack);
        if (metered) store_.fuel_ = fuel;
        auto t = callee->host(store_, std::span<const std::uint64_t>(args, ps), results);
        if (metered) fuel = store_.fuel_.value_or(0);
        if (t) {
            result = std::move(*t);
            goto out;
        }
        std::copy(results.begin(), results.end(), args);
        sp = args + rs;
        if (frames.empty()) goto out;
        load_mem();
        goto dispatch;
    }
    {
        if (frames.size() >= kMaxFrames) TRAP_K(TrapKind::CallStackExhausted);
        const Function* f = callee->code;
        std::uint64_t* new_locals = sp - callee->type.param_slots;
        if (sp + f->local_slots + f->max_stack_slots + 4 > stack_end) TRAP_K(TrapKind::CallStackExhausted);
        std::fill(sp, sp + f->local_slots, 0);
        if (!frames.empty()) frames.back().pc = pc;
        fn = callee;
        body = f;
        code = f->code.data();
        pc = 0;
        locals = new_locals;
        sp = new_locals + callee->type.param_slots + f->local_slots;
        opbase = sp;
        inst = callee->instance;
        frames.push_back({fn, 0, locals, opbase});
        load_mem();
        if (auto t = epoch_due()) {
            result = std::move(*t);
            goto out;
        }
    }

dispatch:
    for (;;) {
        const Instr& in = code[pc++];
        if (metered) {
            if (fuel == 0) TRAP_K(TrapKind::OutOfFuel);
            --fuel;
        }
        switch (in.op) {
            case op::Unreachable: TRAP_K(TrapKind::Unreachable);
            case op::Nop: case op::Block: case op::Loop: break;
            case op::If:
                if (static_cast<std::uint32_t>(POP()) == 0) pc = in.a;
                break;
            case op::Else: pc = in.a; break;
            case op::End:
                if (in.y) goto do_return;
                break;
            case op::Br: case op::BrIf: case op::BrTable: {
                std::uint32_t target, height, keep;
                if (in.op == op::BrTable) {
                    const auto i = static_cast<std::uint32_t>(POP());
                    const auto n = static_cast<std::uint32_t>(in.b);
                    const BranchTarget& t = body->branch_tables[in.a + std::min(i, n - 1)];
                    target = t.target;
                    height = t.height;
                    keep = t.keep;
                } else {
                    if (in.op == op::BrIf && static_cast<std::uint32_t>(POP()) == 0) break;
                    target = in.a;
                    height = branch_height(in.b);
                    keep = branch_keep(in.b);
                }
                std::uint64_t* dest = opbase + height;
                if (dest != sp - keep) std::memmove(dest, sp - keep, keep * sizeof(std::uint64_t));
                sp = dest + keep;
                if (target < pc) {
                    if (auto t = epoch_due()) {
                        result = std::move(*t);
                        goto out;
                    }
                }
                pc = target;
                break;
            }
            case op::Return: goto do_return;
            case op::Call:
                callee = inst->funcs[in.a];
                goto enter;
            case op::CallIndirect: case op::ReturnCallIndirect: {
                TableInst& t = *inst->tables[static_cast<std::uint32_t>(in.b)];
                const auto i = static_cast<std::uint32_t>(POP());
                if (i >= t.elements.size()) TRAP_T(TrapKind::TableOutOfBounds, "undefined element");
                const Ref r = t.elements[i];
                if (r == 0) TRAP_K(TrapKind::UninitializedElement);
                callee = reinterpret_cast<FuncInst*>(r);
                if (!(callee->type == inst->module->types[in.a])) TRAP_K(TrapKind::IndirectCallTypeMismatch);
                if (in.op == op::CallIndirect) goto enter;
                goto tail_call;
            }
            case op::ReturnCall:
                callee = inst->funcs[in.a];
                goto tail_call;
            case op::Drop: sp -= in.x; break;
            case op::Select: case op::SelectT: {
                const auto c = static_cast<std::uint32_t>(POP());
                sp -= in.x;  // the second operand
                if (!c) std::memcpy(sp - in.x, sp, in.x * sizeof(std::uint64_t));
                break;
            }
            case op::LocalGet:
                PUSH(locals[in.a]);
                if (in.x == 2) PUSH(locals[in.a + 1]);
                break;
            case op::LocalSet:
                if (in.x == 2) locals[in.a + 1] = POP();
                locals[in.a] = POP();
                break;
            case op::LocalTee:
                if (in.x == 2) {
                    locals[in.a] = sp[-2];
                    locals[in.a + 1] = sp[-1];
                } else {
                    locals[in.a] = TOP();
                }
                break;
            case op::GlobalGet: {
                const GlobalInst& g = *inst->globals[in.a];
                PUSH(g.lo);
                if (g.type.type == ValType::V128) PUSH(g.hi);
                break;
            }
            case op::GlobalSet: {
                GlobalInst& g = *inst->globals[in.a];
                if (g.type.type == ValType::V128) g.hi = POP();
                g.lo = POP();
                break;
            }
            case op::TableGet: {
                TableInst& t = *inst->tables[in.a];
                const auto i = static_cast<std::uint32_t>(TOP());
                if (i >= t.elements.size()) TRAP_T(TrapKind::TableOutOfBounds, "out of bounds table access");
                TOP() = t.elements[i];
                break;
            }
            case op::TableSet: {
                TableInst& t = *inst->tables[in.a];
                const Ref r = POP();
                const auto i = static_cast<std::uint32_t>(POP());
                if (i >= t.elements.size()) TRAP_T(TrapKind::TableOutOfBounds, "out of bounds table access");
                t.elements[i] = r;
                break;
            }

#define LOAD(OPC, T, CONV)                                                    \
    case OPC: {                                                               \
        const std::uint64_t ea = static_cast<std::uint32_t>(TOP()) + in.b;    \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);   \
        TOP() = CONV(load<T>(mem + ea));                                      \
        break;                                                                \
    }
#define STORE(OPC, T)                                                         \
    case OPC: {                                                               \
        const std::uint64_t v = POP();                                        \
        const std::uint64_t ea = static_cast<std::uint32_t>(POP()) + in.b;    \
        if (ea + sizeof(T) > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);   \
        store_to<T>(mem + ea, static_cast<T>(v));                             \
        break;                                                                \
    }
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
            case op::MemorySize: PUSH(mem_size / kPageSize); break;
            case op::MemoryGrow: {
                MemoryInst& m = *inst->memories[0];
                const auto delta = static_cast<std::uint32_t>(TOP());
                const std::uint64_t old_pages = m.pages();
                const std::uint64_t want = old_pages + delta;
                const std::uint64_t max = m.type.limits.max ? *m.type.limits.max : kMaxPages;
                if (want > max) {
                    TOP() = 0xFFFFFFFFu;
                    break;
                }
                if (want * kPageSize > store_.limits_.memory_bytes) TRAP_K(TrapKind::GrowthLimit);
                try {
                    m.bytes.resize(want * kPageSize, 0);
                } catch (const std::bad_alloc&) {
                    TOP() = 0xFFFFFFFFu;  // the system is out of memory: growth fails, the call goes on
                    break;
                }
                load_mem();
                TOP() = old_pages;
                break;
            }
            case op::I32Const: PUSH(in.a); break;
            case op::I64Const: case op::F32Const: case op::F64Const: PUSH(in.b); break;

#define I32_UN(OPC, EXPR)                                   \
    case OPC: {                                             \
        const auto a = static_cast<std::uint32_t>(TOP());   \
        TOP() = U32(EXPR);                                  \
        break;                                              \
    }
#define I32_BIN(OPC, EXPR)                                  \
    case OPC: {                                             \
        const auto b = static_cast<std::uint32_t>(POP());   \
        const auto a = static_cast<std::uint32_t>(TOP());   \
        TOP() = U32(EXPR);                                  \
        break;                                              \
    }
#define I64_UN(OPC, EXPR)             \
    case OPC: {                       \
        const std::uint64_t a = TOP(); \
        TOP() = U64(EXPR);            \
        break;                        \
    }
#define I64_BIN(OPC, EXPR)            \
    case OPC: {                       \
        const std::uint64_t b = POP(); \
        const std::uint64_t a = TOP(); \
        TOP() = U64(EXPR);            \
        break;                        \
    }
// div_s, div_u, rem_s and rem_u of one width, in opcode order from OPC.
#define DIV_REM(OPC, SI, UI, WIDEN)                                                          \
    case OPC: {                                                                              \
        const auto b = static_cast<SI>(POP());                                               \
        const auto a = static_cast<SI>(TOP());                                               \
        if (b == 0) TRAP_K(TrapKind::IntegerDivideByZero);                                   \
        if (a == std::numeric_limits<SI>::min() && b == -1) TRAP_K(TrapKind::IntegerOverflow); \
        TOP() = WIDEN(a / b);                                                                \
        break;                                                                               \
    }                                                                                        \
    case OPC + 1: {                                                                          \
        const auto b = static_cast<UI>(POP());                                               \
        const auto a = static_cast<UI>(TOP());                                               \
        if (b == 0) TRAP_K(TrapKind::IntegerDivideByZero);                                   \
        TOP() = WIDEN(a / b);                                                                \
        break;                                                                               \
    }                                                                                        \
    case OPC + 2: {                                                                          \
        const auto b = static_cast<SI>(POP());                                               \
        const auto a = static_cast<SI>(TOP());                                               \
        if (b == 0) TRAP_K(TrapKind::IntegerDivideByZero);                                   \
        TOP() = b == -1 ? 0 : WIDEN(a % b); /* INT_MIN % -1 is 0, not undefined */          \
        break;                                                                               \
    }                                                                                        \
    case OPC + 3: {                                                                          \
        const auto b = static_cast<UI>(POP());                                               \
        const auto a = static_cast<UI>(TOP());                                               \
        if (b == 0) TRAP_K(TrapKind::IntegerDivideByZero);                                   \
        TOP() = WIDEN(a % b);                                                                \
        break;                                                                               \
    }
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
            case 0x50: TOP() = TOP() == 0; break;
#define I64_CMP(OPC, EXPR)             \
    case OPC: {                        \
        const std::uint64_t b = POP(); \
        const std::uint64_t a = TOP(); \
        TOP() = (EXPR) ? 1 : 0;        \
        break;                         \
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
    case OPC: {                           \
        const auto b = CONV(POP());       \
        const auto a = CONV(TOP());       \
        TOP() = (a OPER b) ? 1 : 0;       \
        break;                            \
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
    case OPC: {                       \
        const float a = f32(TOP());   \
        TOP() = bits(EXPR);           \
        break;                        \
    }
#define F32_BIN(OPC, EXPR)            \
    case OPC: {                       \
        const float b = f32(POP());   \
        const float a = f32(TOP());   \
        TOP() = bits(EXPR);           \
        break;                        \
    }
#define F64_UN(OPC, EXPR)             \
    case OPC: {                       \
        const double a = f64(TOP());  \
        TOP() = bits(EXPR);           \
        break;                        \
    }
#define F64_BIN(OPC, EXPR)            \
    case OPC: {                       \
        const double b = f64(POP());  \
        const double a = f64(TOP());  \
        TOP() = bits(EXPR);           \
        break;                        \
    }
            case 0x8B: TOP() = TOP() & ~kF32Sign & 0xFFFFFFFFu; break;
            case 0x8C: TOP() = (TOP() ^ kF32Sign) & 0xFFFFFFFFu; break;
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
            case 0x98: {
                const std::uint64_t b = POP();
                TOP() = (TOP() & ~kF32Sign & 0xFFFFFFFFu) | (b & kF32Sign);
                break;
            }
            case 0x99: TOP() = TOP() & ~kF64Sign; break;
            case 0x9A: TOP() = TOP() ^ kF64Sign; break;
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
            case 0xA6: {
                const std::uint64_t b = POP();
                TOP() = (TOP() & ~kF64Sign) | (b & kF64Sign);
                break;
            }
            case 0xA7: TOP() = U32(TOP()); break;

#define TRUNC(OPC, I, CONV, WIDEN)                                              \
    case OPC: {                                                                 \
        I v{};                                                                  \
        switch (trunc_checked<I>(CONV(TOP()), v)) {                             \
            case Conv::Nan: TRAP_K(TrapKind::InvalidConversion);                \
            case Conv::Overflow: TRAP_K(TrapKind::IntegerOverflow);             \
            case Conv::Ok: break;                                               \
        }                                                                       \
        TOP() = WIDEN(v);                                                       \
        break;                                                                  \
    }
            TRUNC(0xA8, std::int32_t, f32, U32)
            TRUNC(0xA9, std::uint32_t, f32, U32)
            TRUNC(0xAA, std::int32_t, f64, U32)
            TRUNC(0xAB, std::uint32_t, f64, U32)
            case 0xAC: TOP() = U64(S64(S32(TOP()))); break;
            case 0xAD: TOP() = U32(TOP()); break;
            TRUNC(0xAE, std::int64_t, f32, U64)
            TRUNC(0xAF, std::uint64_t, f32, U64)
            TRUNC(0xB0, std::int64_t, f64, U64)
            TRUNC(0xB1, std::uint64_t, f64, U64)
            case 0xB2: TOP() = bits(static_cast<float>(S32(TOP()))); break;
            case 0xB3: TOP() = bits(static_cast<float>(static_cast<std::uint32_t>(TOP()))); break;
            case 0xB4: TOP() = bits(static_cast<float>(S64(TOP()))); break;
            case 0xB5: TOP() = bits(static_cast<float>(TOP())); break;
            case 0xB6: TOP() = bits(static_cast<float>(f64(TOP()))); break;
            case 0xB7: TOP() = bits(static_cast<double>(S32(TOP()))); break;
            case 0xB8: TOP() = bits(static_cast<double>(static_cast<std::uint32_t>(TOP()))); break;
            case 0xB9: TOP() = bits(static_cast<double>(S64(TOP()))); break;
            case 0xBA: TOP() = bits(static_cast<double>(TOP())); break;
            case 0xBB: TOP() = bits(static_cast<double>(f32(TOP()))); break;
            case 0xBC: case 0xBD: case 0xBE: case 0xBF: break;  // reinterpretations keep the bits
            case 0xC0: TOP() = U32(static_cast<std::int8_t>(TOP())); break;
            case 0xC1: TOP() = U32(static_cast<std::int16_t>(TOP())); break;
            case 0xC2: TOP() = U64(static_cast<std::int8_t>(TOP())); break;
            case 0xC3: TOP() = U64(static_cast<std::int16_t>(TOP())); break;
            case 0xC4: TOP() = U64(static_cast<std::int32_t>(TOP())); break;
            case op::RefNull: PUSH(0); break;
            case op::RefIsNull: TOP() = TOP() == 0 ? 1 : 0; break;
            case op::RefFunc: PUSH(reinterpret_cast<Ref>(inst->funcs[in.a])); break;

            case kPrefixFC + 0: TOP() = U32(trunc_sat<std::int32_t>(f32(TOP()))); break;
            case kPrefixFC + 1: TOP() = U32(trunc_sat<std::uint32_t>(f32(TOP()))); break;
            case kPrefixFC + 2: TOP() = U32(trunc_sat<std::int32_t>(f64(TOP()))); break;
            case kPrefixFC + 3: TOP() = U32(trunc_sat<std::uint32_t>(f64(TOP()))); break;
            case kPrefixFC + 4: TOP() = U64(trunc_sat<std::int64_t>(f32(TOP()))); break;
            case kPrefixFC + 5: TOP() = U64(trunc_sat<std::uint64_t>(f32(TOP()))); break;
            case kPrefixFC + 6: TOP() = U64(trunc_sat<std::int64_t>(f64(TOP()))); break;
            case kPrefixFC + 7: TOP() = U64(trunc_sat<std::uint64_t>(f64(TOP()))); break;
            case op::MemoryInit: {
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const std::uint64_t s = static_cast<std::uint32_t>(POP());
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                const auto& data = inst->datas[in.a].bytes;
                if (s + n > data.size() || d + n > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);
                if (n) std::memcpy(mem + d, data.data() + s, n);
                break;
            }
            case op::DataDrop: inst->datas[in.a].bytes = {}; break;
            case op::MemoryCopy: {
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const std::uint64_t s = static_cast<std::uint32_t>(POP());
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                if (s + n > mem_size || d + n > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);
                if (n) std::memmove(mem + d, mem + s, n);
                break;
            }
            case op::MemoryFill: {
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const auto v = static_cast<std::uint8_t>(POP());
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                if (d + n > mem_size) TRAP_K(TrapKind::MemoryOutOfBounds);
                if (n) std::memset(mem + d, v, n);
                break;
            }
            case op::TableInit: {
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const std::uint64_t s = static_cast<std::uint32_t>(POP());
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                const auto& elems = inst->elems[in.a].elements;
                TableInst& t = *inst->tables[static_cast<std::uint32_t>(in.b)];
                if (s + n > elems.size() || d + n > t.elements.size())
                    TRAP_T(TrapKind::TableOutOfBounds, "out of bounds table access");
                std::copy_n(elems.begin() + static_cast<std::ptrdiff_t>(s), n, t.elements.begin() + static_cast<std::ptrdiff_t>(d));
                break;
            }
            case op::ElemDrop: inst->elems[in.a].elements.clear(); inst->elems[in.a].elements.shrink_to_fit(); break;
            case op::TableCopy: {
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const std::uint64_t s = static_cast<std::uint32_t>(POP());
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                TableInst& dst = *inst->tables[in.a];
                TableInst& src = *inst->tables[static_cast<std::uint32_t>(in.b)];
                if (s + n > src.elements.size() || d + n > dst.elements.size())
                    TRAP_T(TrapKind::TableOutOfBounds, "out of bounds table access");
                if (n) std::memmove(dst.elements.data() + d, src.elements.data() + s, n * sizeof(Ref));
                break;
            }
            case op::TableGrow: {
                TableInst& t = *inst->tables[in.a];
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const Ref init = TOP();
                const std::uint64_t old = t.elements.size();
                const std::uint64_t max = t.type.limits.max ? *t.type.limits.max : 0xFFFFFFFFull;
                if (old + n > max) {
                    TOP() = 0xFFFFFFFFu;
                    break;
                }
                if (old + n > store_.limits_.table_elements) TRAP_K(TrapKind::GrowthLimit);
                try {
                    t.elements.resize(old + n, init);
                } catch (const std::bad_alloc&) {
                    TOP() = 0xFFFFFFFFu;
                    break;
                }
                TOP() = old;
                break;
            }
            case op::TableSize: PUSH(inst->tables[in.a]->elements.size()); break;
            case op::TableFill: {
                TableInst& t = *inst->tables[in.a];
                const std::uint64_t n = static_cast<std::uint32_t>(POP());
                const Ref v = POP();
                const std::uint64_t d = static_cast<std::uint32_t>(POP());
                if (d + n > t.elements.size()) TRAP_T(TrapKind::TableOutOfBounds, "out of bounds table access");
                std::fill_n(t.elements.begin() + static_cast<std::ptrdiff_t>(d), n, v);
                break;
            }
            default:
                // Validation lets nothing else through, so this is a vector instruction.
                sp = run_simd(in, sp, mem, mem_size, *body);
                if (!sp) TRAP_K(TrapKind::MemoryOutOfBounds);
                break;
        }
    }

tail_call:
    // The callee replaces the current frame: its arguments move down to the frame's base.
    {
        const std::uint32_t ps = callee->type.param_slots;
        std::memmove(locals, sp - ps, ps * sizeof(std::uint64_t));
        sp = locals + ps;
        frames.pop_back();
        if (!frames.empty()) {
            const Frame& f = frames.back();
            fn = f.func;
            body = fn->code;
            code = body->code.data();
            pc = f.pc;
            locals = f.locals;
            opbase = f.opbase;
            inst = fn->instance;
        }
        goto enter;
    }

do_return: {
    const std::uint32_t rs = fn->type.result_slots;
    std::memmove(locals, sp - rs, rs * sizeof(std::uint64_t));
    sp = locals + rs;
    frames.pop_back();
    if (frames.empty()) goto out;
    const Frame& f = frames.back();
    fn = f.func;
    body = fn->code;
    code = body->code.data();
    pc = f.pc;
    locals = f.locals;
    opbase = f.opbase;
    inst = fn->instance;
    load_mem();
    goto dispatch;
}

out:
    if (metered) store_.fuel_ = fuel;
    return result;
#undef TRAP_K
#undef TRAP_T
#undef POP
#undef PUSH
#undef TOP
}

}  // namespace qm::wasm
