#pragma once
// The last step of compilation, after validation: rewrites a function's code into the form the
// interpreter runs fastest.
#include "wasm/module.hpp"

namespace qm::wasm::detail {

// Drops the instructions that do nothing at run time once branches are resolved (nop, block,
// loop, and every end but the function's last), moving every branch target to the next
// instruction that remains, then fuses the most frequent short runs into the instructions of
// our own in instr.hpp (never a run a branch lands inside). The function must have passed
// validation.
void lower_function(Function& f);

}  // namespace qm::wasm::detail
