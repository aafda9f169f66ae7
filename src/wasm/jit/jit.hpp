#pragma once
// The baseline compiler: validated function code translated in one pass into x86-64 machine
// code, which the interpreter calls in place of stepping through a function. A function it
// does not take (vector code, tail calls) stays with the interpreter, and so does everything on
// other processors; both kinds call each other freely, on the store's one value stack.
#include <cstdint>
#include <memory>
#include <optional>

namespace qm::wasm {

struct Module;
struct FuncInst;
struct Trap;
class Store;

namespace jit {

// The machine code of one module's functions, executable memory freed with it.
class ModuleCode;
using ModuleCodePtr = std::shared_ptr<const ModuleCode>;

// Whether this process compiles at all: an x86-64 processor with the bit-count instructions,
// and not turned off by QM_WASM_JIT=0 (which runs everything in the interpreter).
bool available();

// Compiles every function it can take; call after validation and before the code is lowered
// for the interpreter. Null when nothing was compiled.
ModuleCodePtr compile(const Module& module);

// The entry of a defined function (its index among the module's definitions), or null.
const void* entry_of(const ModuleCode& code, std::uint32_t defined_index);

// Runs a compiled function whose arguments are at `frame` on the store's value stack; its
// results are left there. Fuel is taken from the store and written back.
std::optional<Trap> invoke(Store& store, FuncInst* func, std::uint64_t* frame);

}  // namespace jit
}  // namespace qm::wasm
