#pragma once
// A decoded and validated WebAssembly module: compiled once, immutable afterwards, and shared
// (through std::shared_ptr<const Module>) by every instance made from it on any thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "wasm/custom_section.hpp"
#include "wasm/instr.hpp"
#include "wasm/jit.hpp"
#include "wasm/types.hpp"

namespace qm::wasm {

// Why a binary was refused. Callers branch on `kind`; `text()` is for people.
struct CompileError {
    enum class Kind {
        Malformed,    // the bytes do not follow the binary format
        Invalid,      // well formed, but the module breaks a validation rule
        Unsupported,  // uses a proposal this runtime refuses (threads, memory64, ...)
    };
    Kind kind = Kind::Malformed;
    std::string message;
    std::size_t offset = 0;

    // "invalid module: <message> at offset <N>"
    std::string text() const;
};

// A constant expression (global initialisers, segment offsets and elements), kept as code; it
// ends with its `end`.
struct ConstExpr {
    std::vector<Instr> code;
    std::size_t offset = 0;  // of its first instruction in the binary
};

struct Import {
    std::string module;
    std::string name;
    ExternKind kind = ExternKind::Func;
    std::uint32_t type_index = 0;  // Func
    TableType table;               // Table
    MemoryType memory;             // Memory
    GlobalType global;             // Global
    std::size_t offset = 0;        // of the entry in the binary
};

struct Export {
    std::string name;
    ExternKind kind = ExternKind::Func;
    std::uint32_t index = 0;
    std::size_t offset = 0;
};

struct Global {
    GlobalType type;
    ConstExpr init;
};

enum class SegmentMode : std::uint8_t { Active, Passive, Declarative };

struct ElemSegment {
    SegmentMode mode = SegmentMode::Active;
    ValType type = ValType::FuncRef;
    std::uint32_t table = 0;
    ConstExpr offset;                 // Active only
    std::vector<ConstExpr> items;     // one expression per element
    std::size_t offset_in_binary = 0;
};

struct DataSegment {
    SegmentMode mode = SegmentMode::Active;
    std::uint32_t memory = 0;
    ConstExpr offset;  // Active only
    std::size_t offset_in_binary = 0;
    std::size_t data_offset = 0;  // position of the bytes in the binary
    std::vector<std::uint8_t> bytes;
};

// Runs of declared locals, as written (count, type).
struct LocalRun {
    std::uint32_t count = 0;
    ValType type = ValType::I32;
};

// A function defined by the module.
struct Function {
    std::uint32_t type_index = 0;
    std::vector<LocalRun> local_runs;
    std::vector<ValType> locals;       // the declared locals (parameters not included), flattened
    std::vector<Instr> code;           // ends with the function's closing `end`
    std::vector<std::uint32_t> offsets;  // byte offset in the binary of each instruction
    std::size_t body_offset = 0;
    // Immediates too large for an instruction record.
    std::vector<V128> v128_constants;
    std::vector<std::uint32_t> branch_depths;  // br_table labels as decoded
    std::vector<BranchTarget> branch_tables;   // br_table targets as resolved by the validator
    // Filled by the validator.
    std::uint32_t param_slots = 0;
    std::uint32_t local_slots = 0;   // declared locals only
    std::uint32_t max_stack_slots = 0;  // the operand stack's deepest point
};

struct Module {
    std::vector<FuncType> types;
    std::vector<Import> imports;
    // Index spaces: imports first, then definitions. The `*_types` vectors cover the whole space.
    std::vector<std::uint32_t> func_types;  // type index of every function
    std::vector<TableType> tables;
    std::vector<MemoryType> memories;
    std::vector<GlobalType> globals;
    std::uint32_t imported_funcs = 0, imported_tables = 0, imported_memories = 0, imported_globals = 0;
    // Where each function declaration, table and memory (imported or defined) sits in the binary.
    std::vector<std::size_t> func_offsets, table_offsets, memory_offsets;

    std::vector<Function> functions;  // defined ones, function index minus imported_funcs
    std::vector<Global> global_inits;  // defined ones
    std::vector<Export> exports;
    std::optional<std::uint32_t> start;
    std::size_t start_offset = 0;
    std::vector<ElemSegment> elems;
    std::optional<std::uint32_t> data_count;
    std::vector<DataSegment> datas;
    std::vector<CustomSection> customs;

    // The 128-bit constants of constant expressions (those of functions sit with them).
    std::vector<V128> v128_constants;
    // The functions compiled to machine code (null when none are).
    jit::ModuleCodePtr native;

    const FuncType& func_type(std::uint32_t func_index) const { return types[func_types[func_index]]; }
    // The custom sections with this name, in binary order.
    std::vector<const CustomSection*> custom_sections(std::string_view name) const;
};

// Decodes the binary (no validation).
std::expected<Module, CompileError> decode_module(std::span<const std::uint8_t> bytes);
// Checks a decoded module and resolves its branches. A module that fails is left half resolved
// and must not be used.
std::expected<void, CompileError> validate_module(Module& module);
// Both, in order, and the code then lowered for the interpreter (the instructions that do
// nothing once branches are resolved dropped, frequent runs fused; see lower.hpp): the module
// an engine instantiates.
std::expected<std::shared_ptr<const Module>, CompileError> compile_module(std::span<const std::uint8_t> bytes);

}  // namespace qm::wasm
