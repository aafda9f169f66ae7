#pragma once
// The types of WebAssembly modules: value types, function types, limits, and the types of
// tables, memories and globals.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::wasm {

// Value types carry their binary encoding as their value.
enum class ValType : std::uint8_t {
    I32 = 0x7F,
    I64 = 0x7E,
    F32 = 0x7D,
    F64 = 0x7C,
    V128 = 0x7B,
    FuncRef = 0x70,
    ExternRef = 0x6F,
};

constexpr bool is_num(ValType t) {
    return t == ValType::I32 || t == ValType::I64 || t == ValType::F32 || t == ValType::F64;
}
constexpr bool is_ref(ValType t) { return t == ValType::FuncRef || t == ValType::ExternRef; }

// The interpreter's value stack is made of 8-byte slots; a 128-bit vector takes two.
constexpr std::uint32_t slot_count(ValType t) { return t == ValType::V128 ? 2 : 1; }

const char* type_name(ValType t);

struct FuncType {
    std::vector<ValType> params;
    std::vector<ValType> results;
    std::uint32_t param_slots = 0;
    std::uint32_t result_slots = 0;

    bool operator==(const FuncType& o) const { return params == o.params && results == o.results; }
};

std::string to_string(const FuncType& type);

struct Limits {
    std::uint32_t min = 0;
    std::optional<std::uint32_t> max;
};

struct TableType {
    ValType elem = ValType::FuncRef;
    Limits limits;
};

struct MemoryType {
    Limits limits;  // in pages of 64 KiB
};

struct GlobalType {
    ValType type = ValType::I32;
    bool mut = false;
};

enum class ExternKind : std::uint8_t { Func = 0, Table = 1, Memory = 2, Global = 3 };

const char* kind_name(ExternKind k);

constexpr std::uint32_t kPageSize = 65536;
constexpr std::uint32_t kMaxPages = 65536;

}  // namespace qm::wasm
