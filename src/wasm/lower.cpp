/*
 * Shortens a function's instruction list in place, in two passes. The first drops instructions
 * that do nothing at run time; the second replaces runs of neighbours by single instructions with
 * the operands packed into their fields. Both go through one rewriting routine, which asks a step
 * what to do at each position and then moves the branch targets to the new indexes. Between the
 * passes the targets are marked, by the indexes the first pass left, so that no run swallows a
 * place some branch lands on. The second pass reads the very list it is overwriting.
 */
#include "wasm/lower.hpp"

namespace qm::wasm::detail {

namespace {

// Block and Loop can go because a branch already holds the index of its target, which rewrite
// moves on to the next instruction kept. An End with y set stays.
bool does_nothing(const Instr& in) {
    return in.op == op::Nop || in.op == op::Block || in.op == op::Loop || (in.op == op::End && !in.y);
}

// Must name each instruction whose `a` is a target, or rewrite would leave an old index in it. The
// range of forms is there because the second pass writes fused branches before rewrite corrects
// the targets. Table branches keep theirs in f.branch_tables.
bool is_branch(std::uint16_t o) {
    return o == op::If || o == op::Else || o == op::Br || o == op::BrIf || o == op::BrIfEqz ||
           op::is_form(o, op::kBrIfLocals, op::kLoopConst);
}

constexpr std::uint16_t kI32Load = 0x28, kI64Load = 0x29, kI32Shl = 0x74, kI32Eqz = 0x45,
                        kI64Eqz = 0x50;

bool is_load(std::uint16_t o) { return o >= 0x28 && o <= 0x35; }
bool is_store(std::uint16_t o) { return o >= 0x36 && o <= 0x3E; }

bool one_slot_local(const Instr& in, std::uint16_t o) { return in.op == o && in.x == 1; }

// Rewrites the code in place through `step(i, written)`: how many instructions starting at i
// become the one written (0 drops instruction i). The code only shrinks, so what is written
// never overtakes what is still to be read. Every branch target follows its instruction (a
// target on a dropped one moves to the next that remains).
template <class Step>
void rewrite(Function& f, Step&& step) {
    const auto n = static_cast<std::uint32_t>(f.code.size());
    thread_local std::vector<std::uint32_t> new_index;
    // One entry more than there are instructions, since a target may be the end of the code. With
    // steps of 0, 2, 1 and 1 over five instructions the entries become 0, 0, 0, 1, 2 and 3.
    new_index.assign(n + 1, 0);
    const bool has_offsets = f.offsets.size() == n;
    std::uint32_t w = 0;
    for (std::uint32_t i = 0; i < n;) {
        Instr written;
        // The step must read all it needs before it returns, as the write at w may then replace
        // instruction i itself.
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
    // Left until now because a forward branch's new target isn't known before the pass has reached
    // it.
    for (Instr& in : f.code)
        if (is_branch(in.op)) in.a = new_index[in.a];
    for (BranchTarget& t : f.branch_tables) t.target = new_index[t.target];
}

// The three-address list index of a binary operator, or kThreeAddressCount.
std::uint16_t operator_index(const Instr& in) { return op::three_address_index(in.op); }

// Whether `in` is a constant of the operator's type (i32 or i64), and its value.
bool constant_for(const Instr& in, std::uint16_t index, std::uint64_t& value) {
    // Indexes below kI64First are the i32 operators. An i32 constant is held in `a`, an i64 one in
    // `b`.
    if (index < op::kI64First) {
        if (in.op != op::I32Const) return false;
        value = in.a;
        return true;
    }
    if (in.op != op::I64Const) return false;
    value = in.b;
    return true;
}
// Whether a constant of the operator's type packs into 32 bits (an i64 one as a signed int32).
bool fits_i32(std::uint16_t index, std::uint64_t k) {
    // An i64 -1 packs, since widening the int32 gives it back; 0x80000000 doesn't, as it would
    // come back as -2147483648. An i32 constant needs no test.
    return index < op::kI64First || static_cast<std::int64_t>(k) == static_cast<std::int32_t>(k);
}

// "i32.eqz" (or i64.eqz) before a branch: its operand's Eq with 0.
std::uint16_t eqz_index(std::uint16_t o) {
    return o == kI32Eqz ? op::kI32Eq : o == kI64Eqz ? op::kI64Eq : op::kThreeAddressCount;
}

std::uint16_t form(op::ThreeAddressForm f, std::uint16_t index) { return op::three_address(f, index); }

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
    // A reference, not a copy: the list changes under the second pass, but from i on it still
    // holds the instructions not yet read.
    const std::vector<Instr>& c = f.code;
    // The first instruction of a run may be a target, as the branch then lands on the fused one,
    // so the check starts at the second.
    auto run_of = [&](std::size_t i, std::size_t len) {
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k)
            if (target[i + k]) return false;
        return true;
    };
    auto local = [&](std::size_t j, std::uint16_t o) { return one_slot_local(c[j], o); };
    auto small = [](std::uint64_t v) { return v < 0x10000; };
    rewrite(f, [&](std::uint32_t i, Instr& w) -> std::uint32_t {
        const Instr& a = c[i];
        w = a;
        const std::uint16_t none = op::kThreeAddressCount;
        // The comparison (or operator) a branch tests, with the branch's shape: the test taken
        // straight into the branch needs neither the stack nor a dispatch of its own.
        auto branch = [&](std::size_t j, std::uint16_t index, std::uint32_t used, op::ThreeAddressForm br_form,
                          op::ThreeAddressForm if_form, std::uint64_t br_operands, std::uint64_t if_operands,
                          bool br_fits) -> std::uint32_t {
            // Gives `used` when c[j] is a branch it could take in, otherwise 0, and the caller
            // tries the next shape. BrIf needs its height packed beside the operands, which
            // br_fits vouches for, and its keep count in the 8 bits of y. If carries neither, so a
            // run may fuse for If where it can't for BrIf.
            const Instr& b = c[j];
            if (b.op == op::BrIf && br_fits && branch_keep(b.b) < 256) {
                w = Instr{form(br_form, index), 1, static_cast<std::uint8_t>(branch_keep(b.b)), b.a, br_operands};
                return used;
            }
            if (b.op == op::If) {
                w = Instr{form(if_form, index), 1, 0, b.a, if_operands};
                return used;
            }
            return 0;
        };
        auto height_of = [&](std::size_t j) -> std::uint64_t { return branch_height(c[j].b); };
        if (local(i, op::LocalGet) && run_of(i, 7) && c[i + 6].op == op::BrIf) {
            // A counted loop's step and test: i += k, then i against a local or a constant.
            const Instr& br = c[i + 6];
            const std::uint16_t k = operator_index(c[i + 5]);
            // Both counts go in the 8-bit x and y, because `b` is filled by the locals and
            // constants and `a` by the target. Only i32 tests qualify.
            const bool fits = k < op::kI64First && branch_height(br.b) < 256 && branch_keep(br.b) < 256;
            auto loop = [&](op::ThreeAddressForm f, std::uint64_t operands) {
                w = Instr{form(f, k), static_cast<std::uint8_t>(branch_height(br.b)), static_cast<std::uint8_t>(branch_keep(br.b)),
                          br.a, operands};
                return 7u;
            };
            auto step = [&](std::size_t j) {  // L i; K k; i32.add; T i at j
                // The tee must write the local that was read, or it's no step of a counter, and
                // the fused form has room for just one index.
                return local(j, op::LocalGet) && c[j + 1].op == op::I32Const && c[j + 2].op == op::I32Add &&
                       local(j + 3, op::LocalTee) && c[j + 3].a == c[j].a && small(c[j].a);
            };
            // The other local goes in the low 16 bits, then the counter, then the step in the
            // upper half: local 2 against counter 3 stepping by 1 packs as 0x100030002.
            if (fits && local(i, op::LocalGet) && small(a.a) && step(i + 1))
                return loop(op::kLoopLocals, a.a | (std::uint64_t{c[i + 1].a} << 16) | (std::uint64_t{c[i + 2].a} << 32));
            // The same packing with the counter tested first. It needs a form of its own because i
            // < n and n < i differ.
            if (fits && step(i) && local(i + 4, op::LocalGet) && small(c[i + 4].a))
                return loop(op::kLoopLocalsAfter,
                            c[i + 4].a | (std::uint64_t{a.a} << 16) | (std::uint64_t{c[i + 1].a} << 32));
            // The constant bound takes the upper half here, which leaves 16 bits for the step: -1
            // is stored as 0xFFFF, and a step of 40000 falls through to the shorter shapes.
            const auto step16 = static_cast<std::int32_t>(c[i + 1].a);
            if (fits && step(i) && c[i + 4].op == op::I32Const && step16 >= -32768 && step16 < 32768)
                return loop(op::kLoopConst, a.a | (std::uint64_t{c[i + 1].a & 0xFFFFu} << 16) | (std::uint64_t{c[i + 4].a} << 32));
        }
        if (local(i, op::LocalGet)) {
            // L p; L q; <op> ...
            if (run_of(i, 3) && local(i + 1, op::LocalGet)) {
                const Instr& q = c[i + 1];
                const std::uint16_t k = operator_index(c[i + 2]);
                if (k != none) {
                    if (run_of(i, 4)) {
                        if (local(i + 3, op::LocalSet)) {
                            w = Instr{form(op::kLocalsOpSet, k), 1, 0, a.a, (std::uint64_t{c[i + 3].a} << 32) | q.a};
                            return 4;
                        }
                        if (local(i + 3, op::LocalTee)) {
                            w = Instr{form(op::kLocalsOpTee, k), 1, 0, a.a, (std::uint64_t{c[i + 3].a} << 32) | q.a};
                            return 4;
                        }
                        // The target takes `a`, so both locals share the upper half of `b` with 16
                        // bits each, above the height.
                        if (small(a.a) && small(q.a))
                            if (auto used = branch(i + 3, k, 4, op::kBrIfLocals, op::kIfLocals,
                                                   height_of(i + 3) | (std::uint64_t{a.a} << 32) | (std::uint64_t{q.a} << 48),
                                                   (std::uint64_t{q.a} << 32) | a.a, true))
                                return used;
                    }
                    w = Instr{form(op::kLocalsOp, k), 1, 0, a.a, q.a};
                    return 3;
                }
                if (is_store(c[i + 2].op) && c[i + 2].b <= 0xFFFFFFFFu) {
                    w = Instr{op::memory_form(op::kLocalsStore, c[i + 2].op), 1, 0, a.a, (std::uint64_t{q.a} << 32) | c[i + 2].b};
                    return 3;
                }
            }
            // L p; K k; <op> ...
            if (run_of(i, 3)) {
                const std::uint16_t k = operator_index(c[i + 2]);
                std::uint64_t value = 0;
                if (k != none && constant_for(c[i + 1], k, value)) {
                    // (the older special forms first where they save a further dispatch)
                    if (run_of(i, 5) && k == op::kI32Add && is_load(c[i + 3].op) && c[i + 3].b <= 0xFFFFFFFFu &&
                        local(i + 4, op::LocalSet) && small(c[i + 4].a)) {
                        // `a` and `b` are full, so the destination is split over two bytes: 258
                        // gives x = 2 and y = 1. x is not a slot count in this form.
                        w = Instr{op::memory_form(op::kLocalConstAddLoadSet, c[i + 3].op), static_cast<std::uint8_t>(c[i + 4].a),
                                  static_cast<std::uint8_t>(c[i + 4].a >> 8), a.a, (c[i + 3].b << 32) | value};
                        return 5;
                    }
                    if (run_of(i, 4) && k == op::kI32Add && is_load(c[i + 3].op) && c[i + 3].b <= 0xFFFFFFFFu) {
                        w = Instr{op::memory_form(op::kLocalConstAddLoad, c[i + 3].op), 1, 0, a.a, (c[i + 3].b << 32) | value};
                        return 4;
                    }
                    if (run_of(i, 4) && k == op::kI32Shl && c[i + 3].op == op::I32Add) {
                        // Wasm takes i32 shift counts modulo 32, so 33 is stored as 1. The other
                        // addend is already on the stack.
                        w = Instr{op::LocalShlAdd, 1, 0, a.a, value & 31};
                        return 4;
                    }
                    const std::uint64_t k32 = value & 0xFFFFFFFFu;
                    if (run_of(i, 4) && fits_i32(k, value)) {
                        if (local(i + 3, op::LocalSet)) {
                            w = Instr{form(op::kLocalConstOpSet, k), 1, 0, a.a, (std::uint64_t{c[i + 3].a} << 32) | k32};
                            return 4;
                        }
                        if (local(i + 3, op::LocalTee)) {
                            w = Instr{form(op::kLocalConstOpTee, k), 1, 0, a.a, (std::uint64_t{c[i + 3].a} << 32) | k32};
                            return 4;
                        }
                        // Three values share `b`: the height in bits 0 to 15, the local in 16 to
                        // 31 and the constant above. That is why both the local and the height
                        // have to be small.
                        if (small(a.a))
                            if (auto used = branch(i + 3, k, 4, op::kBrIfLocalConst, op::kIfLocalConst,
                                                   height_of(i + 3) | (std::uint64_t{a.a} << 16) | (k32 << 32),
                                                   (k32 << 32) | a.a, small(height_of(i + 3))))
                                return used;
                    }
                    // With `b` to itself the constant keeps its 64 bits, so one that failed
                    // fits_i32 still fuses here.
                    w = Instr{form(op::kLocalConstOp, k), 1, 0, a.a, value};
                    return 3;
                }
            }
            if (run_of(i, 2)) {
                const Instr& b = c[i + 1];
                const std::uint16_t k = operator_index(b);
                // L p; eqz; <branch>, and L p; <branch>: p == 0 and p != 0
                if (run_of(i, 3) && eqz_index(b.op) != none && small(a.a))
                    if (auto used = branch(i + 2, eqz_index(b.op), 3, op::kBrIfLocalConst, op::kIfLocalConst,
                                           height_of(i + 2) | (std::uint64_t{a.a} << 16), a.a, small(height_of(i + 2))))
                        return used;
                // The constant's half of `b` is left zero, which makes this a test of p against 0.
                if (small(a.a))
                    if (auto used = branch(i + 1, op::kI32Ne, 2, op::kBrIfLocalConst, op::kIfLocalConst,
                                           height_of(i + 1) | (std::uint64_t{a.a} << 16), a.a, small(height_of(i + 1))))
                        return used;
                if (k != none) {
                    if (run_of(i, 3)) {
                        // The local is the right operand here and the left one comes from the
                        // stack.
                        if (local(i + 2, op::LocalSet)) return w = Instr{form(op::kLocalOpSet, k), 1, 0, a.a, c[i + 2].a}, 3;
                        if (local(i + 2, op::LocalTee)) return w = Instr{form(op::kLocalOpTee, k), 1, 0, a.a, c[i + 2].a}, 3;
                        if (auto used = branch(i + 2, k, 3, op::kBrIfLocal, op::kIfLocal,
                                               height_of(i + 2) | (std::uint64_t{a.a} << 32), a.a, true))
                            return used;
                    }
                    return w = Instr{form(op::kLocalOp, k), 1, 0, a.a, 0}, 2;
                }
                if (is_load(b.op) && b.b <= 0xFFFFFFFFu) {
                    if (run_of(i, 3) && local(i + 2, op::LocalSet)) {
                        w = Instr{op::memory_form(op::kLocalLoadSet, b.op), 1, 0, a.a, (std::uint64_t{c[i + 2].a} << 32) | b.b};
                        return 3;
                    }
                    return w = Instr{op::memory_form(op::kLocalLoad, b.op), 1, 0, a.a, b.b}, 2;
                }
                // The stored value is the local and the address comes from the stack. The offset
                // has `b` to itself, so its size isn't tested.
                if (is_store(b.op)) return w = Instr{op::memory_form(op::kLocalStore, b.op), 1, 0, a.a, b.b}, 2;
                if (local(i + 1, op::LocalGet)) return w = Instr{op::LocalGet2, 1, 0, a.a, b.a}, 2;
                if (b.op == op::I32Const) return w = Instr{op::LocalGetConst, 1, 0, a.a, b.a}, 2;
                if (local(i + 1, op::LocalSet)) return w = Instr{op::LocalCopy, 1, 0, a.a, b.a}, 2;
            }
            return 1;
        }
        if ((a.op == op::I32Const || a.op == op::I64Const) && run_of(i, 2)) {
            // K k; <op> ...
            const Instr& b = c[i + 1];
            const std::uint16_t k = operator_index(b);
            std::uint64_t value = 0;
            if (k != none && constant_for(a, k, value)) {
                if (run_of(i, 3)) {
                    const Instr& d = c[i + 2];
                    if (k == op::kI32Shl && d.op == op::I32Add) return w = Instr{op::ShlAdd, 0, 0, a.a & 31, 0}, 3;
                    if (k == op::kI32Add && is_load(d.op))
                        return w = Instr{op::memory_form(op::kConstAddLoad, d.op), 0, 0, a.a, d.b}, 3;
                    // The destination is in `a` and the constant fills `b`, so an i64 of any value
                    // fits; the branch form below also needs room for the height and takes only
                    // those that pass fits_i32.
                    if (local(i + 2, op::LocalSet)) return w = Instr{form(op::kConstOpSet, k), 1, 0, d.a, value}, 3;
                    if (local(i + 2, op::LocalTee)) return w = Instr{form(op::kConstOpTee, k), 1, 0, d.a, value}, 3;
                    if (fits_i32(k, value))
                        if (auto used = branch(i + 2, k, 3, op::kBrIfConst, op::kIfConst,
                                               height_of(i + 2) | ((value & 0xFFFFFFFFu) << 32), value, true))
                            return used;
                }
                return w = Instr{form(op::kConstOp, k), 0, 0, 0, value}, 2;
            }
            if (a.op == op::I32Const && local(i + 1, op::LocalGet)) return w = Instr{op::ConstLocalGet, 1, 0, b.a, a.a}, 2;
            return 1;
        }
        if (run_of(i, 2)) {
            const Instr& b = c[i + 1];
            const std::uint16_t k = operator_index(a);
            if (k != none) {
                if (local(i + 1, op::LocalSet)) return w = Instr{form(op::kOpSet, k), 1, 0, b.a, 0}, 2;
                if (local(i + 1, op::LocalTee)) return w = Instr{form(op::kOpTee, k), 1, 0, b.a, 0}, 2;
                // Both operands come from the stack, so the branch's own `b`, height and keep
                // together, is passed on as it stands.
                if (auto used = branch(i + 1, k, 2, op::kBrIfStack, op::kIfStack, b.b, 0, true)) return used;
                if (k == op::kI32Add && b.op == kI32Load) return w = Instr{op::AddLoadI32, 0, 0, 0, b.b}, 2;
                if (k == op::kI32Add && b.op == kI64Load) return w = Instr{op::AddLoadI64, 0, 0, 0, b.b}, 2;
            }
            if (a.op == kI32Eqz && b.op == op::BrIf) return w = Instr{op::BrIfEqz, b.x, b.y, b.a, b.b}, 2;
            if (a.op == kI32Eqz && b.op == op::If) return w = Instr{form(op::kIfConst, op::kI32Eq), 1, 0, b.a, 0}, 2;
            if (is_load(a.op) && a.b <= 0xFFFFFFFFu) {
                if (local(i + 1, op::LocalSet)) return w = Instr{op::memory_form(op::kLoadSet, a.op), 1, 0, b.a, a.b}, 2;
                if (local(i + 1, op::LocalTee)) return w = Instr{op::memory_form(op::kLoadTee, a.op), 1, 0, b.a, a.b}, 2;
            }
            if (local(i, op::LocalSet) && local(i + 1, op::LocalGet)) return w = Instr{op::LocalSetGet, 1, 0, a.a, b.a}, 2;
        }
        // w still holds the copy of c[i], so an instruction that fits no shape passes through
        // unchanged.
        return 1;
    });
}

}  // namespace qm::wasm::detail
