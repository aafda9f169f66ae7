/* A small bytecode machine: a stack interpreter with a switch loop, calls through a table of
 * function pointers for its "builtins", running a program that counts Collatz steps and primes
 * below `n`. Output: the machine's results and the number of instructions it stepped. */
#include "kernel.h"

enum { PUSH, LOAD, STORE, ADD, SUB, MUL, DIVU, REMU, LT, EQ, JZ, JMP, BUILTIN, HALT };

static i64 b_abs(i64 x) { return x < 0 ? -x : x; }
static i64 b_half(i64 x) { return x >> 1; }
static i64 b_odd(i64 x) { return x & 1; }
static i64 b_mix(i64 x) { return (i64)(((u64)x * 0x9E3779B97F4A7C15ull) >> 7); }
static i64 (*const builtins[])(i64) = {b_abs, b_half, b_odd, b_mix};

typedef struct {
    u8 op;
    i32 arg;
} Ins;

static Ins prog[256];
static u32 prog_len;
static void emit(u8 op, i32 arg) { prog[prog_len].op = op; prog[prog_len].arg = arg; ++prog_len; }

static u64 steps;
static i64 vars[16];

static i64 execute(void) {
    i64 stack[64];
    u32 sp = 0, pc = 0;
    for (;;) {
        const Ins in = prog[pc++];
        ++steps;
        switch (in.op) {
            case PUSH: stack[sp++] = in.arg; break;
            case LOAD: stack[sp++] = vars[in.arg]; break;
            case STORE: vars[in.arg] = stack[--sp]; break;
            case ADD: --sp; stack[sp - 1] += stack[sp]; break;
            case SUB: --sp; stack[sp - 1] -= stack[sp]; break;
            case MUL: --sp; stack[sp - 1] *= stack[sp]; break;
            case DIVU: --sp; stack[sp - 1] = stack[sp] ? (i64)((u64)stack[sp - 1] / (u64)stack[sp]) : 0; break;
            case REMU: --sp; stack[sp - 1] = stack[sp] ? (i64)((u64)stack[sp - 1] % (u64)stack[sp]) : 0; break;
            case LT: --sp; stack[sp - 1] = stack[sp - 1] < stack[sp]; break;
            case EQ: --sp; stack[sp - 1] = stack[sp - 1] == stack[sp]; break;
            case JZ: if (stack[--sp] == 0) pc = (u32)in.arg; break;
            case JMP: pc = (u32)in.arg; break;
            case BUILTIN: stack[sp - 1] = builtins[in.arg & 3](stack[sp - 1]); break;
            case HALT: return sp ? stack[sp - 1] : 0;
        }
    }
}

/* vars: 0 i, 1 limit, 2 x, 3 collatz total, 4 d, 5 primes, 6 is_prime, 7 mix */
static void build(void) {
    prog_len = 0;
    emit(PUSH, 1); emit(STORE, 0);
    u32 outer = prog_len;
    emit(LOAD, 0); emit(LOAD, 1); emit(LT, 0);
    u32 exit_jump = prog_len; emit(JZ, 0);
    /* collatz: x = i; while (x != 1) { x = odd(x) ? 3x+1 : half(x); ++total } */
    emit(LOAD, 0); emit(STORE, 2);
    u32 col = prog_len;
    emit(LOAD, 2); emit(PUSH, 1); emit(EQ, 0); emit(PUSH, 0); emit(EQ, 0);
    u32 col_exit = prog_len; emit(JZ, 0);
    emit(LOAD, 2); emit(BUILTIN, 2);
    u32 even_jump = prog_len; emit(JZ, 0);
    emit(LOAD, 2); emit(PUSH, 3); emit(MUL, 0); emit(PUSH, 1); emit(ADD, 0); emit(STORE, 2);
    u32 join_jump = prog_len; emit(JMP, 0);
    prog[even_jump].arg = (i32)prog_len;
    emit(LOAD, 2); emit(BUILTIN, 1); emit(STORE, 2);
    prog[join_jump].arg = (i32)prog_len;
    emit(LOAD, 3); emit(PUSH, 1); emit(ADD, 0); emit(STORE, 3);
    emit(JMP, (i32)col);
    prog[col_exit].arg = (i32)prog_len;
    /* trial division: d = 2; is_prime = i > 1; while (d*d <= i) { if (i % d == 0) is_prime = 0; ++d } */
    emit(PUSH, 2); emit(STORE, 4);
    emit(PUSH, 1); emit(LOAD, 0); emit(LT, 0); emit(STORE, 6);
    u32 trial = prog_len;
    emit(LOAD, 0); emit(LOAD, 4); emit(LOAD, 4); emit(MUL, 0); emit(LT, 0); emit(PUSH, 0); emit(EQ, 0);
    u32 trial_exit = prog_len; emit(JZ, 0);
    emit(LOAD, 0); emit(LOAD, 4); emit(REMU, 0); emit(PUSH, 0); emit(EQ, 0);
    u32 not_divisor = prog_len; emit(JZ, 0);
    emit(PUSH, 0); emit(STORE, 6);
    prog[not_divisor].arg = (i32)prog_len;
    emit(LOAD, 4); emit(PUSH, 1); emit(ADD, 0); emit(STORE, 4);
    emit(JMP, (i32)trial);
    prog[trial_exit].arg = (i32)prog_len;
    emit(LOAD, 5); emit(LOAD, 6); emit(ADD, 0); emit(STORE, 5);
    emit(LOAD, 7); emit(LOAD, 0); emit(ADD, 0); emit(BUILTIN, 3); emit(PUSH, 1000); emit(DIVU, 0); emit(STORE, 7);
    emit(LOAD, 0); emit(PUSH, 1); emit(ADD, 0); emit(STORE, 0);
    emit(JMP, (i32)outer);
    prog[exit_jump].arg = (i32)prog_len;
    emit(LOAD, 3); emit(PUSH, -1); emit(BUILTIN, 0); emit(MUL, 0); emit(HALT, 0);
}

/* n: the machine's loop bound; seed offsets the start of its mixing value */
EXPORT("run") u32 run(u32 n, u32 seed) {
    out_len = 0;
    steps = 0;
    for (int i = 0; i < 16; ++i) vars[i] = 0;
    vars[1] = n;
    vars[7] = seed;
    build();
    put_u64((u64)execute());
    put_u64((u64)vars[3]);
    put_u64((u64)vars[5]);
    put_u64((u64)vars[7]);
    put_u64(steps);
    return out_len;
}
