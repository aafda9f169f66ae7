/*
 * Writes x86-64 machine code byte by byte into one growing buffer. The instruction methods pass
 * prefix, opcode and operands to rr (register operand) or rm (memory operand), which emit the
 * prefix, REX, opcode and ModRM bytes in the order the processor demands; immediates are appended
 * after that. Forward jumps, calls and RIP-relative addresses are written with a zero field whose
 * offset is returned, and bind_rel fills it in once the target is known. Places in the code are
 * offsets from the start of the buffer, not pointers, because growth moves the bytes.
 */
#pragma once
// A small x86-64 encoder: the instructions the baseline compiler emits, with labels patched
// once their place is known.
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace qm::wasm::jit::x64 {

// The values are the processor's register numbers. The low three bits go into ModRM, SIB or the
// opcode, and bit 3 goes into REX: R9 is 9, so its field is 1 with the REX bit set.
enum Reg : int { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };
// The values are the processor's condition codes, added to the base opcodes of jcc, setcc and
// cmov, so the order is fixed.
enum Cond : int { O, NO, B, AE, E, NE, BE, A, S, NS, P, NP, L, GE, LE, G };
// Opposite conditions are neighbours that differ in bit 0: E is 4 and NE is 5, L is 12 and GE is
// 13.
inline Cond invert(Cond c) { return static_cast<Cond>(c ^ 1); }

// [base + index + disp] (index -1: none).
struct Mem {
    // A base register is required. RSP cannot serve as the index, because its number in the index
    // field means "no index"; R12 can, since its REX bit tells it apart.
    int base;
    int32_t disp = 0;
    int index = -1;
    // From 0 to 3: a scale of 3 multiplies the index by 8.
    int scale = 0;  // log2 of the index's factor
};

// ALU operations in their /digit order.
enum Alu : int { ADD = 0, OR = 1, AND = 4, SUB = 5, XOR = 6, CMP = 7 };
// These are also /digit values; they go into the reg field of the shift opcodes.
enum Shift : int { ROL = 0, ROR = 1, SHL = 4, SHR = 5, SAR = 7 };

// The range of a byte that the processor sign-extends: 127 fits, 128 does not.
inline bool is8(int64_t v) { return v >= -128 && v <= 127; }
inline bool is32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Owns its bytes through a unique_ptr, so it can be moved but not copied. Offsets returned by its
// methods stay valid while code is added; the pointer from data() does not.
class Asm {
public:
    int pos() const { return static_cast<int>(n_); }
    void byte(int v) {
        if (n_ == cap_) grow(n_ + 1);
        buf_[n_++] = static_cast<uint8_t>(v);
    }
    // Sets capacity only; size and contents stay as they are, and a smaller request does nothing.
    void reserve(std::size_t bytes) {
        if (bytes > cap_) grow(bytes);
    }
    // Null before the first byte or reservation, and stale after the next growth.
    const uint8_t* data() const { return buf_.get(); }
    std::size_t size() const { return n_; }
    // Copies the code out; the assembler keeps its own bytes and can go on.
    std::vector<uint8_t> take() const { return std::vector<uint8_t>(buf_.get(), buf_.get() + n_); }
    // Aligns the offset in the buffer, so the final address is aligned only if the code is placed
    // at a suitably aligned start. With 13 bytes and an alignment of 16, three fillers follow. The
    // alignment must not be zero.
    void fill_to(std::size_t align, int v) {
        while (n_ % align) byte(v);
    }
    void u32(uint32_t v) {
        // Lowest byte first, as the processor reads immediates and displacements.
        for (int i = 0; i < 4; ++i) byte(static_cast<int>(v >> (8 * i)) & 0xFF);
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) byte(static_cast<int>(v >> (8 * i)) & 0xFF);
    }
    // Overwrites four bytes that have already been emitted; size() does not change. Relative
    // fields count from the end of the field: with the field at 10 and the target at 30, bind_rel
    // stores 16.
    void patch32(int at, int32_t v) { std::memcpy(buf_.get() + at, &v, 4); }
    // A rel32 field at `at` made to reach `target`.
    void bind_rel(int at, int target) { patch32(at, target - (at + 4)); }

    // Register form: reg field `reg`, r/m field the register `rm`.
    void rr(int pfx, std::initializer_list<int> opc, bool w, int reg, int rm, bool force_rex = false) {
        // A mandatory prefix has to come before REX, since REX counts only directly in front of
        // the opcode.
        if (pfx) byte(pfx);
        rex(w, reg, 0, rm, force_rex);
        for (int o : opc) byte(o);
        // The top two bits set mean that the r/m field names a register, not an address.
        byte(0xC0 | (reg & 7) << 3 | (rm & 7));
    }
    // Memory form.
    void rm(int pfx, std::initializer_list<int> opc, bool w, int reg, Mem m, bool force_rex = false) {
        if (pfx) byte(pfx);
        // The absent index is passed as 0, because bit 3 of -1 is set and would turn on the REX
        // index bit.
        rex(w, reg, m.index < 0 ? 0 : m.index, m.base, force_rex);
        for (int o : opc) byte(o);
        modrm(reg, m);
    }

    void mov(bool w, int dst, int src) {
        // A 32-bit move of a register onto itself is still emitted: it clears the upper 32 bits.
        // The 64-bit one has no effect and is left out.
        if (dst != src || !w) rr(0, {0x89}, w, src, dst);
    }
    void load(bool w, int dst, Mem m) { rm(0, {0x8B}, w, dst, m); }
    void store(bool w, Mem m, int src) { rm(0, {0x89}, w, src, m); }
    // Any 64-bit constant, with the shortest form (never touching the flags).
    void movi(int dst, uint64_t v) {
        // Writing a 32-bit register zeroes its upper half, so five bytes (six for R8 and up) cover
        // values up to 0xFFFFFFFF. Zero takes this path as well, because the shorter xor would
        // change the flags.
        if (v <= 0xFFFFFFFFull) {
            if (dst >= 8) byte(0x41);
            byte(0xB8 + (dst & 7));
            u32(static_cast<uint32_t>(v));
        } else if (is32(static_cast<int64_t>(v))) {
            // For values whose upper half is the sign extension of the lower: all 64 bits set, or
            // -1, becomes a 32-bit immediate of 0xFFFFFFFF in seven bytes instead of ten.
            rr(0, {0xC7}, true, 0, dst);
            u32(static_cast<uint32_t>(v));
        } else {
            // The register number sits in the opcode byte here, so its bit 3 goes into the REX
            // base bit.
            byte(0x48 | (dst >= 8 ? 1 : 0));
            byte(0xB8 + (dst & 7));
            u64(v);
        }
    }
    // A sign-extended 32-bit constant into a 64-bit (or a 32-bit) memory word.
    void storei(bool w, Mem m, int32_t v) {
        rm(0, {0xC7}, w, 0, m);
        u32(static_cast<uint32_t>(v));
    }
    // The opcode is built from the operation: SUB is 5, so 5 << 3 | 1 gives 0x29. This form has
    // the destination in the r/m field, hence the swapped arguments.
    void alu(Alu op, bool w, int dst, int src) { rr(0, {op << 3 | 1}, w, src, dst); }
    // Adding 3 instead of 1 selects the direction that reads memory into the register operand:
    // 0x2B for SUB.
    void alu(Alu op, bool w, int dst, Mem src) { rm(0, {op << 3 | 3}, w, dst, src); }
    void alui(Alu op, bool w, int dst, int32_t imm) {
        // The one-byte immediate is sign-extended by the processor, so -1 works at both widths and
        // saves three bytes.
        if (is8(imm)) {
            rr(0, {0x83}, w, op, dst);
            byte(imm & 0xFF);
        } else {
            rr(0, {0x81}, w, op, dst);
            u32(static_cast<uint32_t>(imm));
        }
    }
    void alui(Alu op, bool w, Mem dst, int32_t imm) {
        if (is8(imm)) {
            rm(0, {0x83}, w, op, dst);
            byte(imm & 0xFF);
        } else {
            rm(0, {0x81}, w, op, dst);
            u32(static_cast<uint32_t>(imm));
        }
    }
    void test(bool w, int a, int b2) { rr(0, {0x85}, w, b2, a); }
    void imul(bool w, int dst, int src) { rr(0, {0x0F, 0xAF}, w, dst, src); }
    void imul(bool w, int dst, Mem src) { rm(0, {0x0F, 0xAF}, w, dst, src); }
    // Three operands: dst gets src times imm, and src keeps its value unless it is the same
    // register.
    void imuli(bool w, int dst, int src, int32_t imm) {
        rr(0, {0x69}, w, dst, src);
        u32(static_cast<uint32_t>(imm));
    }
    // The processor masks the count to five bits, or to six for 64-bit operands.
    void shifti(Shift op, bool w, int dst, int n) {
        rr(0, {0xC1}, w, op, dst);
        byte(n);
    }
    // The count is read from CL, so the caller must have it in RCX beforehand, and dst should not
    // be RCX if the count is still needed.
    void shiftcl(Shift op, bool w, int dst) { rr(0, {0xD3}, w, op, dst); }
    // Writes the low byte and leaves the rest of dst unchanged. Without a REX prefix, byte
    // registers 4 to 7 mean AH, CH, DH and BH, so it is forced from 4 up: RSI then gives SIL, not
    // DH.
    void setcc(Cond c, int dst) { rr(0, {0x0F, 0x90 + c}, false, 0, dst, dst >= 4); }
    // The byte source has the same REX rule as in setcc. The 32-bit destination clears all of the
    // upper bits of the 64-bit register.
    void movzx8(int dst, int src) { rr(0, {0x0F, 0xB6}, false, dst, src, src >= 4); }
    // With w false the upper 32 bits of dst are cleared even when the condition does not hold.
    void cmov(Cond c, bool w, int dst, int src) { rr(0, {0x0F, 0x40 + c}, w, dst, src); }
    // The memory is read whether or not the condition holds, so the address must be readable in
    // both cases.
    void cmov(Cond c, bool w, int dst, Mem src) { rm(0, {0x0F, 0x40 + c}, w, dst, src); }
    void lea(int dst, Mem m) { rm(0, {0x8D}, true, dst, m); }
    // 32 bits wide: the sum wraps as an i32.add does.
    void lea(bool w, int dst, Mem m) { rm(0, {0x8D}, w, dst, m); }
    // lea dst, [rip + rel32]: the place of the rel32 field.
    int lea_rip(int dst) {
        // dst is in the reg field here, so its bit 3 maps to REX bit 4 rather than to bit 1.
        byte(0x48 | (dst >= 8 ? 4 : 0));
        byte(0x8D);
        // Mod 0 with r/m 5 means RIP plus a 32-bit displacement. That field ends the instruction,
        // so bind_rel's distance from the end of the field is the right one.
        byte((dst & 7) << 3 | 5);
        u32(0);
        return pos() - 4;
    }
    void push(int r) {
        // push and pop are 64 bits wide by default in long mode, so REX is needed just to reach R8
        // to R15.
        if (r >= 8) byte(0x41);
        byte(0x50 + (r & 7));
    }
    void pop(int r) {
        if (r >= 8) byte(0x41);
        byte(0x58 + (r & 7));
    }
    void ret() { byte(0xC3); }
    // Near calls and jumps through a register or memory use 64-bit targets without REX.W, so w
    // stays false.
    void call_reg(int r) { rr(0, {0xFF}, false, 2, r); }
    void jmp_mem(Mem m) { rm(0, {0xFF}, false, 4, m); }
    void jmp_reg(int r) { rr(0, {0xFF}, false, 4, r); }
    // Jumps and calls: the place of their rel32 field, to bind later.
    int jmp() {
        // Uses the rel32 form at any distance, so the instruction's length is known before its
        // target is.
        byte(0xE9);
        u32(0);
        return pos() - 4;
    }
    int jcc(Cond c) {
        byte(0x0F);
        byte(0x80 + c);
        u32(0);
        return pos() - 4;
    }
    int call() {
        byte(0xE8);
        u32(0);
        return pos() - 4;
    }
    // For targets already emitted. From offset 100 back to 20, the field is at 101 and ends at
    // 105, so it gets -85.
    void jmp_to(int target) { bind_rel(jmp(), target); }
    void jcc_to(Cond c, int target) { bind_rel(jcc(c), target); }

    // SSE scalar operations between xmm registers (or xmm and memory), and moves to and from
    // the general registers.
    void sse(int pfx, int opc, bool w, int xdst, int src) { rr(pfx, {0x0F, opc}, w, xdst, src); }
    void sse(int pfx, int opc, bool w, int xdst, Mem src) { rm(pfx, {0x0F, opc}, w, xdst, src); }
    void movq_xg(bool w, int x, int g) { rr(0x66, {0x0F, 0x6E}, w, x, g); }
    // The xmm register stays in the reg field although it is the source here; the opcode sets the
    // direction.
    void movq_gx(bool w, int g, int x) { rr(0x66, {0x0F, 0x7E}, w, x, g); }
    void movq_xm(bool w, int x, Mem m) { rm(0x66, {0x0F, 0x6E}, w, x, m); }

private:
    // The bytes, not initialised past n_ (growing copies what there is).
    std::unique_ptr<uint8_t[]> buf_;
    // n_ never exceeds cap_; byte() grows the buffer when the two are equal.
    std::size_t n_ = 0, cap_ = 0;

    void grow(std::size_t need) {
        // Doubling keeps the copying cost per byte low on average, and the constant gives an empty
        // buffer a start: one byte asked for yields 256, and the next step is 768.
        const std::size_t cap = std::max(need, cap_ * 2 + 256);
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[cap]);
        if (n_) std::memcpy(bigger.get(), buf_.get(), n_);
        // Replaces the old block after its bytes have been copied, which frees it.
        buf_ = std::move(bigger);
        cap_ = cap;
    }

    void rex(bool w, int reg, int index, int base, bool force) {
        // The layout is 0100WRXB. A 64-bit operation with R9 in the reg field and R12 as base
        // gives 0x40 | 8 | 4 | 1 = 0x4D.
        const int r = 0x40 | (w ? 8 : 0) | ((reg >> 3) & 1) << 2 | ((index >> 3) & 1) << 1 | ((base >> 3) & 1);
        // A bare 0x40 adds nothing except for byte registers 4 to 7, which is what force is for.
        if (r != 0x40 || force) byte(r);
    }
    void modrm(int reg, Mem m) {
        const int base = m.base & 7;
        // An r/m field of 4 announces a SIB byte, so RSP and R12 as base need one even without an
        // index.
        const bool sib = m.index >= 0 || base == 4;
        // Base 5 with mod 0 would mean a displacement without that base, so RBP and R13 get an
        // explicit zero byte: [R13] is encoded as [R13 + 0].
        const int mod = (m.disp == 0 && base != 5) ? 0 : (is8(m.disp) ? 1 : 2);
        byte(mod << 6 | (reg & 7) << 3 | (sib ? 4 : base));
        // Index 4 stands for none. For RAX and [RSP + 8] the bytes are 0x44, 0x24, 0x08.
        if (sib) byte(m.scale << 6 | ((m.index >= 0 ? m.index : 4) & 7) << 3 | base);
        if (mod == 1) byte(m.disp & 0xFF);
        if (mod == 2) u32(static_cast<uint32_t>(m.disp));
    }
};

}  // namespace qm::wasm::jit::x64
