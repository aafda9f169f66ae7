#pragma once
// What compiled code and the C++ side share while it runs: the context the code keeps in r15
// (its first part read and written by the machine code at fixed offsets), the helpers the code
// calls for what it does not do inline, and the entry routine.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "wasm/runtime.hpp"

namespace qm::wasm::jit {

struct Context;

// The part machine code addresses directly.
struct Hot {
    std::uint8_t* mem_base = nullptr;
    std::uint64_t mem_size = 0;
    GlobalInst* const* globals = nullptr;
    FuncInst* const* funcs = nullptr;
    std::int64_t fuel = 0;                      // what is left; below zero: ran dry
    const std::uint64_t* epoch = nullptr;       // the engine's counter
    const std::uint64_t* deadline = nullptr;    // the store's deadline
    const std::uint64_t* stack_end = nullptr;   // the value stack's end
    std::uint32_t depth = 0;                    // compiled frames live
    std::uint32_t metered = 0;                  // whether the store counts fuel
    std::uint32_t trap_kind = 0;                // TrapKind + 1 once trapped
    void* entry_rsp = nullptr;                  // where a trap unwinds to
    const void* trap_exit = nullptr;
    Context* self = nullptr;
    Instance* inst = nullptr;                   // the instance whose code runs
    TableInst* const* tables = nullptr;
};

// Compiled code reads a table's elements in place: where a std::vector keeps its first and
// past-the-end pointers (checked once, else indirect calls always go through C++).
bool vector_layout_known();

struct Context {
    Hot hot;
    Store* store = nullptr;
    Instance* inst = nullptr;
    MemoryInst* memory = nullptr;
    std::optional<Trap> trap;  // a trap with a text of its own (a host's, the epoch callback's)
};

constexpr std::uint32_t kMaxDepth = 20000;
// What a call that leaves compiled code through C++ (a host function, the interpreter, another
// instance's code) counts against kMaxDepth: its native frames are far larger.
constexpr std::uint32_t kThroughCppDepth = 40;

// Helpers take the context and up to three operands and an immediate, and answer one value.
using Helper = std::uint64_t (*)(Hot*, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t);

struct Helpers {
    Helper call, call_indirect, epoch, memory_grow;
    Helper table_get, table_set, table_size, table_grow, table_fill, table_copy, table_init, elem_drop;
    Helper memory_init, memory_copy, memory_fill, data_drop;
    Helper float_op;   // imm: which (see compiler.cpp), a and b the operands' bits
};
const Helpers& helpers();

// Makes `inst`'s memory, globals and functions the ones compiled code sees.
void enter_instance(Context& c, Instance* inst);
// After C++ ran (the memory may have grown): the memory's current place and size.
void refresh_memory(Context& c);

}  // namespace qm::wasm::jit
