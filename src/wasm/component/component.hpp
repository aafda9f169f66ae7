#pragma once
// A decoded WebAssembly component: its definitions in binary order (index spaces grow one
// definition at a time, so order is meaning), nested core modules decoded in place, and nested
// components as components of their own. Decoding refuses, each with its own text, what this
// runtime does not run: value definitions, a start function taking or giving values, and every
// async feature (stream, future, error-context, async options and the task built-ins).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "wasm/module.hpp"

namespace qm::wasm::component {

// Why a component binary was refused; `text()` is "invalid component: <message> at offset <N>".
// Offsets count from the start of the outermost binary, nested modules included.
struct DecodeError {
    CompileError::Kind kind = CompileError::Kind::Malformed;
    std::string message;
    std::size_t offset = 0;

    std::string text() const;
};

enum class Sort : std::uint8_t {
    CoreFunc, CoreTable, CoreMemory, CoreGlobal, CoreType, CoreModule, CoreInstance,
    Func, Type, Component, Instance,
};
const char* sort_name(Sort s);

struct SortIdx {
    Sort sort = Sort::Func;
    std::uint32_t index = 0;
};

// The primitive value types, by their binary opcodes.
enum class Prim : std::uint8_t {
    Bool = 0x7f, S8 = 0x7e, U8 = 0x7d, S16 = 0x7c, U16 = 0x7b, S32 = 0x7a, U32 = 0x79,
    S64 = 0x78, U64 = 0x77, F32 = 0x76, F64 = 0x75, Char = 0x74, String = 0x73,
};
const char* prim_name(Prim p);

// A value type as written: a primitive, or an index into the type index space.
struct ValType {
    bool is_prim = true;
    Prim prim = Prim::Bool;
    std::uint32_t index = 0;
};

struct Field {
    std::string label;
    ValType type;
};

struct Case {
    std::string label;
    std::optional<ValType> type;
};

struct DefValType {
    enum class Kind : std::uint8_t { Prim, Record, Variant, List, Tuple, Flags, Enum, Option, Result, Own, Borrow };
    Kind kind = Kind::Prim;
    Prim prim = Prim::Bool;           // Prim
    std::vector<Field> fields;        // Record
    std::vector<Case> cases;          // Variant
    std::vector<ValType> items;       // List (one), Tuple, Option (one)
    std::vector<std::string> labels;  // Flags, Enum
    std::optional<ValType> ok, err;   // Result
    std::uint32_t resource = 0;       // Own, Borrow: a type index
};

struct FuncType {
    std::vector<Field> params;
    std::optional<ValType> result;
};

struct ResourceType {
    wasm::ValType rep = wasm::ValType::I32;
    std::optional<std::uint32_t> dtor;  // a core function index
};

// What an import or export declares.
struct ExternType {
    enum class Kind : std::uint8_t { CoreModule, Func, Type, Component, Instance };
    Kind kind = Kind::Func;
    std::uint32_t index = 0;  // a (core) type index; for Type with `eq`, the type it equals
    bool sub_resource = false;  // Type: (sub resource) rather than (eq index)
};

struct ExternName {
    std::string name;
    std::size_t offset = 0;
};

struct Alias {
    enum class Target : std::uint8_t { Export, CoreExport, Outer };
    Sort sort = Sort::Func;
    Target target = Target::Export;
    std::uint32_t instance = 0;  // Export, CoreExport
    std::string name;            // Export, CoreExport
    std::uint32_t outer_count = 0, outer_index = 0;  // Outer
};

// A core type definition: a function type or a module type.
struct CoreModuleType;
struct CoreType {
    std::variant<wasm::FuncType, std::shared_ptr<CoreModuleType>> def;
};

struct CoreModuleDecl {
    enum class Kind : std::uint8_t { Import, Type, Alias, Export };
    Kind kind = Kind::Import;
    wasm::Import import;  // Import; Export keeps its name and type here too
    CoreType type;        // Type
    std::uint32_t outer_count = 0, outer_index = 0;  // Alias (of a type)
};

struct CoreModuleType {
    std::vector<CoreModuleDecl> decls;
};

struct Type;

// A declarator of a component or instance type.
struct Decl {
    enum class Kind : std::uint8_t { CoreType, Type, Alias, Import, Export };
    Kind kind = Kind::Type;
    CoreType core_type;
    std::shared_ptr<Type> type;
    Alias alias;
    ExternName name;
    ExternType extern_type;
};

struct ComponentType {
    std::vector<Decl> decls;
};
struct InstanceType {
    std::vector<Decl> decls;
};

struct Type {
    std::variant<DefValType, FuncType, ComponentType, InstanceType, ResourceType> def;
    std::size_t offset = 0;
};

struct CoreInstance {
    bool instantiate = true;
    std::uint32_t module = 0;  // instantiate
    std::vector<std::pair<std::string, std::uint32_t>> args;  // name, core instance index
    std::vector<std::pair<std::string, SortIdx>> exports;     // inline exports
};

struct Instance {
    bool instantiate = true;
    std::uint32_t component = 0;
    std::vector<std::pair<std::string, SortIdx>> args;     // `with` name, what it binds
    std::vector<std::pair<std::string, SortIdx>> exports;  // inline exports
};

enum class StringEncoding : std::uint8_t { Utf8, Utf16, Latin1Utf16 };

struct CanonOptions {
    StringEncoding encoding = StringEncoding::Utf8;
    std::optional<std::uint32_t> memory, realloc, post_return;
};

struct Canon {
    enum class Kind : std::uint8_t { Lift, Lower, ResourceNew, ResourceDrop, ResourceRep };
    Kind kind = Kind::Lift;
    std::uint32_t func = 0;  // Lift: core function; Lower: component function
    std::uint32_t type = 0;  // Lift: function type; resource built-ins: the resource type
    CanonOptions options;
};

struct Start {
    std::uint32_t func = 0;
};

struct Import {
    ExternName name;
    ExternType type;
};

struct Export {
    ExternName name;
    SortIdx item;
    std::optional<ExternType> type;
};

struct Component;

struct Definition {
    std::variant<std::shared_ptr<const Module>, CoreInstance, CoreType, std::shared_ptr<Component>, Instance,
                 Alias, Type, Canon, Start, Import, Export>
        def;
    std::size_t offset = 0;  // of the definition (or the section of a module or component)
};

struct Component {
    std::vector<Definition> definitions;
    std::vector<CustomSection> customs;
};

// Decodes a component binary, the core modules inside it compiled (decoded and validated) as
// they come.
std::expected<Component, DecodeError> decode_component(std::span<const std::uint8_t> bytes);

// Whether these bytes start like a component (rather than a core module).
bool is_component(std::span<const std::uint8_t> bytes);

}  // namespace qm::wasm::component
