#pragma once
// The baseline compiler: validated function code translated in one pass into x86-64 machine
// code, which the interpreter calls in place of stepping through a function. A function it
// does not take (vector code, tail calls) stays with the interpreter, and so does everything on
// other processors; both kinds call each other freely, on the store's one value stack.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// One defined function's machine code (its index among the definitions), compiled from its
// validated code before that is lowered for the interpreter; functions compile independently,
// on any thread. `ok` is false for a function the compiler does not take.
struct FunctionCode {
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;  // rel32 fields to patch, callee
    bool ok = false;
};
FunctionCode compile_function(const Module& module, std::size_t index);
// Places the functions' code together in executable memory. Null when nothing compiled.
ModuleCodePtr link(const Module& module, std::vector<FunctionCode>& parts);

// The entry of a defined function (its index among the module's definitions), or null.
const void* entry_of(const ModuleCode& code, std::uint32_t defined_index);

// Runs a compiled function whose arguments are at `frame` on the store's value stack; its
// results are left there. Fuel is taken from the store and written back.
std::optional<Trap> invoke(Store& store, FuncInst* func, std::uint64_t* frame);

}  // namespace jit
}  // namespace qm::wasm
