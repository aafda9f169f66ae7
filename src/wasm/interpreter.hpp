#pragma once
// The interpreter: steps through pre-decoded code with explicit frames on the store's own
// value stack (no native recursion), charging fuel and watching the epoch deadline.
#include <expected>
#include <span>
#include <vector>

#include "wasm/runtime.hpp"

namespace qm::wasm {

class Interpreter {
public:
    explicit Interpreter(Store& store) : store_(store) {}

    std::expected<std::vector<Value>, Trap> call(FuncInst* func, std::span<const Value> args);

    // Most frames live at once before "call stack exhausted".
    static constexpr std::size_t kMaxFrames = 20000;
    // Slots of the value stack (8 bytes each).
    static constexpr std::size_t kStackSlots = std::size_t{1} << 21;

    // Runs `func` with its arguments at slot `base` of the store's stack (compiled code calls
    // interpreted functions through this).
    std::optional<Trap> run(FuncInst* func, std::size_t base);

private:

    Store& store_;
};

}  // namespace qm::wasm
