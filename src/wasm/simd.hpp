#pragma once
// The 128-bit vector instructions, run one at a time on the interpreter's value stack (a vector
// is two slots, its low half first).
#include <cstdint>

#include "wasm/instr.hpp"
#include "wasm/module.hpp"

namespace qm::wasm::detail {

// Runs the vector instruction `in` (op in the 0xFD range) on the stack whose top is `sp` and
// returns the new top, or nullptr when a memory access falls outside [0, mem_size), the only way
// these instructions trap. (The stack pointer goes in and out by value so that the interpreter
// can keep its own in a register.)
std::uint64_t* run_simd(const Instr& in, std::uint64_t* sp, std::uint8_t* mem, std::uint64_t mem_size,
                        const Function& body);

}  // namespace qm::wasm::detail
