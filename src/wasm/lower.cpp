#include "wasm/lower.hpp"

namespace qm::wasm::detail {

namespace {

bool does_nothing(const Instr& in) {
    return in.op == op::Nop || in.op == op::Block || in.op == op::Loop || (in.op == op::End && !in.y);
}

bool is_branch(std::uint16_t o) {
    return o == op::If || o == op::Else || o == op::Br || o == op::BrIf || (o >= op::BrIfEqz && o <= op::BrIfGtS);
}

constexpr std::uint16_t kI32Load = 0x28, kI64Load = 0x29, kI32Load8U = 0x2D, kI32And = 0x71, kI32Shl = 0x74,
                        kI64Mul = 0x7E;

// The fused form of "<comparison>; br_if", or 0.
std::uint16_t br_if_after(std::uint16_t compare) {
    switch (compare) {
        case 0x45: return op::BrIfEqz;
        case 0x46: return op::BrIfEq;
        case 0x47: return op::BrIfNe;
        case 0x48: return op::BrIfLtS;
        case 0x49: return op::BrIfLtU;
        case 0x4A: return op::BrIfGtS;
        case 0x4B: return op::BrIfGtU;
        case 0x4F: return op::BrIfGeU;
        default: return 0;
    }
}

// The fused form of "i32.const; i32.add; <load>", or 0.
std::uint16_t load_after_add(std::uint16_t load) {
    switch (load) {
        case kI32Load: return op::ConstAddLoadI32;
        case kI64Load: return op::ConstAddLoadI64;
        case kI32Load8U: return op::ConstAddLoad8U;
        default: return 0;
    }
}

bool one_slot_local(const Instr& in, std::uint16_t o) { return in.op == o && in.x == 1; }

// Rewrites the code in place through `step(i, written)`: how many instructions starting at i
// become the one written (0 drops instruction i). The code only shrinks, so what is written
// never overtakes what is still to be read. Every branch target follows its instruction (a
// target on a dropped one moves to the next that remains).
template <class Step>
void rewrite(Function& f, Step&& step) {
    const auto n = static_cast<std::uint32_t>(f.code.size());
    thread_local std::vector<std::uint32_t> new_index;
    new_index.assign(n + 1, 0);
    const bool has_offsets = f.offsets.size() == n;
    std::uint32_t w = 0;
    for (std::uint32_t i = 0; i < n;) {
        Instr written;
        const std::uint32_t used = step(i, written);
        new_index[i] = w;
        if (used == 0) {
            ++i;
            continue;
        }
        for (std::uint32_t k = 1; k < used; ++k) new_index[i + k] = w;
        if (has_offsets) f.offsets[w] = f.offsets[i];
        f.code[w++] = written;
        i += used;
    }
    new_index[n] = w;
    f.code.resize(w);
    f.code.shrink_to_fit();
    if (has_offsets) f.offsets.resize(w);
    for (Instr& in : f.code)
        if (is_branch(in.op)) in.a = new_index[in.a];
    for (BranchTarget& t : f.branch_tables) t.target = new_index[t.target];
}

}  // namespace

void lower_function(Function& f) {
    rewrite(f, [&](std::uint32_t i, Instr& w) -> std::uint32_t {
        w = f.code[i];
        return does_nothing(w) ? 0 : 1;
    });

    // A run may be fused only when no branch lands inside it.
    const auto n = f.code.size();
    thread_local std::vector<char> target;
    target.assign(n + 1, 0);
    for (const Instr& in : f.code)
        if (is_branch(in.op)) target[in.a] = 1;
    for (const BranchTarget& t : f.branch_tables) target[t.target] = 1;
    const std::vector<Instr>& c = f.code;
    auto run_of = [&](std::size_t i, std::size_t len) {
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k)
            if (target[i + k]) return false;
        return true;
    };
    rewrite(f, [&](std::uint32_t i, Instr& w) -> std::uint32_t {
        const Instr& a = c[i];
        w = a;
        // The three-address forms first, where they apply: locals straight into an operator
        // (and its result into a local) need no stack at all.
        if (run_of(i, 3) && one_slot_local(a, op::LocalGet) && one_slot_local(c[i + 1], op::LocalGet)) {
            const std::uint16_t k = op::three_address_index(c[i + 2].op);
            if (k != op::kThreeAddressCount) {
                if (run_of(i, 4) && one_slot_local(c[i + 3], op::LocalSet)) {
                    w = Instr{static_cast<std::uint16_t>(op::kLocalsOpSet + k), 1, 0, a.a,
                              (std::uint64_t{c[i + 3].a} << 32) | c[i + 1].a};
                    return 4;
                }
                w = Instr{static_cast<std::uint16_t>(op::kLocalsOp + k), 1, 0, a.a, c[i + 1].a};
                return 3;
            }
        }
        if (run_of(i, 4)) {
            const Instr& b = c[i + 1];
            if (one_slot_local(a, op::LocalGet) && b.op == op::I32Const && c[i + 2].op == op::I32Add &&
                one_slot_local(c[i + 3], op::LocalSet)) {
                w = Instr{op::LocalConstAddSet, 1, 0, a.a, (std::uint64_t{c[i + 3].a} << 32) | b.a};
                return 4;
            }
            if (one_slot_local(a, op::LocalGet) && b.op == op::I32Const && c[i + 2].op == kI32Shl &&
                c[i + 3].op == op::I32Add) {
                w = Instr{op::LocalShlAdd, 1, 0, a.a, b.a & 31};
                return 4;
            }
            if (one_slot_local(a, op::LocalGet) && b.op == op::I32Const && c[i + 2].op == op::I32Add &&
                c[i + 3].op == kI32Load && c[i + 3].b <= 0xFFFFFFFFu) {
                w = Instr{op::LocalGetConstAddLoadI32, 1, 0, a.a, (c[i + 3].b << 32) | b.a};
                return 4;
            }
        }
        if (run_of(i, 3)) {
            const Instr& b = c[i + 1];
            const Instr& d = c[i + 2];
            if (one_slot_local(a, op::LocalGet) && b.op == op::I32Const && d.op == op::I32Add) {
                w = Instr{op::LocalGetConstAdd, 1, 0, a.a, b.a};
                return 3;
            }
            if (one_slot_local(a, op::LocalGet) && b.op == op::I32Const && d.op == kI32Shl) {
                w = Instr{op::LocalGetConstShl, 1, 0, a.a, b.a & 31};
                return 3;
            }
            if (a.op == op::I32Const && b.op == kI32Shl && d.op == op::I32Add) {
                w = Instr{op::ShlAdd, 0, 0, a.a & 31, 0};
                return 3;
            }
            if (a.op == op::I32Const && b.op == op::I32Add && one_slot_local(d, op::LocalTee)) {
                w = Instr{op::ConstAddTee, 1, 0, d.a, a.a};
                return 3;
            }
            if (a.op == op::I32Const && b.op == op::I32Add && load_after_add(d.op)) {
                w = Instr{load_after_add(d.op), 0, 0, a.a, d.b};
                return 3;
            }
            if (a.op == op::I32Const && b.op == op::I32Add && one_slot_local(d, op::LocalSet)) {
                w = Instr{op::ConstAddSet, 1, 0, d.a, a.a};
                return 3;
            }
        }
        if (run_of(i, 2)) {
            const Instr& b = c[i + 1];
            if (a.op == op::I32Const) {
                if (b.op == op::I32Add) return w = Instr{op::ConstAdd, 0, 0, a.a, 0}, 2;
                if (b.op == kI32Shl) return w = Instr{op::ConstShl, 0, 0, a.a & 31, 0}, 2;
                if (b.op == kI32And) return w = Instr{op::ConstAnd, 0, 0, a.a, 0}, 2;
            }
            if (one_slot_local(a, op::LocalGet)) {
                if (one_slot_local(b, op::LocalGet)) return w = Instr{op::LocalGet2, 1, 0, a.a, b.a}, 2;
                if (b.op == op::I32Const) return w = Instr{op::LocalGetConst, 1, 0, a.a, b.a}, 2;
            }
            if (one_slot_local(a, op::LocalSet) && one_slot_local(b, op::LocalGet))
                return w = Instr{op::LocalSetGet, 1, 0, a.a, b.a}, 2;
            if (a.op == op::I32Add && one_slot_local(b, op::LocalSet)) return w = Instr{op::AddSet, 1, 0, b.a, 0}, 2;
            if (a.op == op::I64Const && b.op == op::I64Add) return w = Instr{op::I64ConstAdd, 0, 0, 0, a.b}, 2;
            if (b.op == op::BrIf && br_if_after(a.op)) return w = Instr{br_if_after(a.op), b.x, b.y, b.a, b.b}, 2;
            if (a.op == op::I32Const && one_slot_local(b, op::LocalGet)) return w = Instr{op::ConstLocalGet, 1, 0, b.a, a.a}, 2;
            if (one_slot_local(a, op::LocalGet) && one_slot_local(b, op::LocalSet))
                return w = Instr{op::LocalCopy, 1, 0, a.a, b.a}, 2;
            if (a.op == op::I32Add && b.op == kI32Load) return w = Instr{op::AddLoadI32, 0, 0, 0, b.b}, 2;
            if (a.op == op::I32Add && b.op == kI64Load) return w = Instr{op::AddLoadI64, 0, 0, 0, b.b}, 2;
            if (a.op == op::I64Const && b.op == kI64Mul) return w = Instr{op::I64ConstMul, 0, 0, 0, a.b}, 2;
            if (one_slot_local(a, op::LocalGet) && op::three_address_index(b.op) != op::kThreeAddressCount)
                return w = Instr{static_cast<std::uint16_t>(op::kLocalOp + op::three_address_index(b.op)), 1, 0, a.a, 0}, 2;
            if (op::three_address_index(a.op) != op::kThreeAddressCount && one_slot_local(b, op::LocalSet))
                return w = Instr{static_cast<std::uint16_t>(op::kOpSet + op::three_address_index(a.op)), 1, 0, b.a, 0}, 2;
        }
        return 1;
    });
}

}  // namespace qm::wasm::detail
