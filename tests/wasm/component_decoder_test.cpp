// The component decoder on hand-made binaries: every section read into its definitions, the
// offsets of damaged bytes (nested core modules included) and the text of each refused feature.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "temp_env.hpp"
#include "wasm/component/component.hpp"
#include "wasm/component/types.hpp"

using namespace qm::wasm::component;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds WebAssembly component binaries byte by byte, hands them to `decode_component` and
// compares what comes back with exact expectations: definitions for well-formed input, error text,
// offset and kind for the rest. The helpers stack up: numbers and strings are encoded first,
// joined into a section payload, then framed by section id and size behind the preamble. Validator
// tests go one step further and pass the decoded component to `validate_component`, so their bytes
// must decode before the rule under test can fail. Other tests read prebuilt components from the
// build directory. Expected offsets follow from the byte layout, so changing a helper's output
// moves them.
Bytes preamble() { return {0x00, 0x61, 0x73, 0x6D, 0x0d, 0x00, 0x01, 0x00}; }

// Unsigned LEB128: seven bits per byte, lowest first, with the top bit set while more bytes
// follow. For example 300 (0x12C) gives 0xAC 0x02. The loop tests at its end so that 0 still
// produces one byte; an empty encoding would shift everything after it.
void leb(Bytes& out, std::uint32_t v) {
    do {
        std::uint8_t b = v & 0x7f;
        v >>= 7;
        if (v) b |= 0x80;
        out.push_back(b);
    } while (v);
}

// The prefix counts bytes, not characters. `get` becomes 0x03 'g' 'e' 't', four bytes, which
// matters when working out the offsets expected below.
Bytes str(std::string_view s) {
    Bytes out;
    leb(out, static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// Joins the pieces without adding a count or separator, so callers spell out vector counts
// themselves as leading bytes.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The size is computed from the payload, so a test that wants a wrong size has to damage the
// finished bytes. `payload` must not be `out` itself, because `out` grows while the payload is
// still to be read.
void section(Bytes& out, std::uint8_t id, const Bytes& payload) {
    out.push_back(id);
    leb(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

// Keeps the order given and lets an id repeat. With the 8-byte preamble, the first section has its
// id at offset 8 and its size at 9; its payload starts at 10 as long as it is under 128 bytes and
// the size fits one byte.
Bytes component(std::initializer_list<std::pair<std::uint8_t, Bytes>> sections) {
    Bytes c = preamble();
    for (const auto& [id, payload] : sections) section(c, id, payload);
    return c;
}

// (module (func (export "f") (result i32) i32.const 7) (memory (export "memory") 1))
Bytes core_module() {
    // Sizes here are written by hand, so adding or removing a byte means updating the section
    // size, and for code the body size too. The export section, for example, is 0x0E = 14: one
    // count byte, 4 for `f` and 9 for `memory`. The whole module is 48 bytes, and its last three
    // are the constant instruction, its operand 7 and the end opcode.
    return {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00,  // header
            0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7F,        // type [] -> [i32]
            0x03, 0x02, 0x01, 0x00,                          // one function
            0x05, 0x03, 0x01, 0x00, 0x01,                    // memory 1
            0x07, 0x0E, 0x02, 0x01, 'f', 0x00, 0x00,         // export "f" func 0
            0x06, 'm', 'e', 'm', 'o', 'r', 'y', 0x02, 0x00,  // export "memory" memory 0
            0x0A, 0x06, 0x01, 0x04, 0x00, 0x41, 0x07, 0x0B};  // code
}

// The expectation does not stop the test, so an unexpected success must still return something: a
// default error, whose message then fails the caller's comparison. This avoids calling `error()`
// on a result that holds a value.
DecodeError refused(const Bytes& bytes) {
    auto r = decode_component(bytes);
    EXPECT_FALSE(r.has_value());
    return r ? DecodeError{} : r.error();
}

}  // namespace

// A component as a toolchain lays one out: a core module instantiated, its function lifted
// through a record type, exported in an instance, beside an imported interface and a nested
// component instantiated with it.
TEST(ComponentDecoder, ReadsEverySectionInOrder) {
    // The labels start at 1 because the type section placed before this one already defines type
    // 0, and indices run on across sections. The instance type opens an index space of its own:
    // the `type 0` that `log` refers to is the function type declared inside it, not the outer
    // result type.
    const Bytes types = cat({{0x03},
                             // 1: (record (field "line" u32) (field "path" string))
                             {0x72, 0x02}, str("line"), {0x79}, str("path"), {0x73},
                             // 2: (func (param "r" 0) (result 1))
                             {0x40, 0x01}, str("r"), {0x00, 0x00, 0x01},
                             // 3: (instance (type (func)) (export "log" (func (type 0))))
                             {0x42, 0x02, 0x01, 0x40, 0x00, 0x01, 0x00, 0x04, 0x00}, str("log"), {0x01, 0x00}});
    // Eleven sections give thirteen definitions, since the second type section holds three. The
    // bytes need only decode, not validate: the nested component's import refers to type 0
    // although that component defines no type. Index checks are left to `validate_component`.
    const Bytes bytes = component({
        {1, core_module()},
        {2, cat({{0x01, 0x00, 0x00, 0x00}})},                   // core instance 0: instantiate module 0
        {6, cat({{0x01, 0x00, 0x00, 0x01, 0x00}, str("f")})},    // alias core export 0 "f" (core func)
        {6, cat({{0x01, 0x00, 0x02, 0x01, 0x00}, str("memory")})},
        {7, cat({{0x01, 0x6a, 0x01, 0x79, 0x01, 0x73}})},       // type 0: (result u32 (error string))
        {7, types},
        {10, cat({{0x01, 0x00}, str("wasi:cli/environment@0.2.6"), {0x05, 0x03}})},
        {8, cat({{0x01, 0x00, 0x00, 0x00, 0x02, 0x03, 0x00, 0x01, 0x02}})},  // lift core func 0, memory 0, utf16, type 2
        {4, component({{10, cat({{0x01, 0x00}, str("x"), {0x05, 0x00}})}})},
        {5, cat({{0x01, 0x00, 0x00, 0x01}, str("x"), {0x05, 0x00}})},      // instantiate component 0 with x = instance 0
        {11, cat({{0x01, 0x00}, str("get"), {0x01, 0x00, 0x00}})},        // export "get" func 0
    });
    auto c = decode_component(bytes);
    // gtest evaluates the streamed operands only when the check fails, so `error()` is not called
    // on a successful result.
    ASSERT_TRUE(c.has_value()) << c.error().text();
    const auto& d = c->definitions;
    // Fatal, because the lines below index up to `d[12]`.
    ASSERT_EQ(d.size(), 13u);
    // `std::get` throws if the definition holds another alternative, so each of these lookups also
    // checks the kind of definition at that position.
    const auto& module = std::get<std::shared_ptr<const qm::wasm::Module>>(d[0].def);
    ASSERT_EQ(module->exports.size(), 2u);
    EXPECT_EQ(module->exports[1].name, "memory");
    EXPECT_TRUE(std::get<CoreInstance>(d[1].def).instantiate);
    const auto& alias = std::get<Alias>(d[2].def);
    EXPECT_EQ(alias.sort, Sort::CoreFunc);
    EXPECT_EQ(alias.name, "f");
    EXPECT_EQ(std::get<Alias>(d[3].def).sort, Sort::CoreMemory);
    // Two variants are unwrapped here: the definition must be a type, and that type must be a
    // value type.
    const auto& result = std::get<DefValType>(std::get<Type>(d[4].def).def);
    EXPECT_EQ(result.kind, DefValType::Kind::Result);
    EXPECT_EQ(result.ok->prim, Prim::U32);
    EXPECT_EQ(result.err->prim, Prim::String);
    const auto& record = std::get<DefValType>(std::get<Type>(d[5].def).def);
    ASSERT_EQ(record.fields.size(), 2u);
    EXPECT_EQ(record.fields[1].label, "path");
    const auto& func = std::get<FuncType>(std::get<Type>(d[6].def).def);
    ASSERT_EQ(func.params.size(), 1u);
    // The parameter is given as type index 0, not as a primitive code. The result on the next line
    // is likewise index 1, the record.
    EXPECT_FALSE(func.params[0].type.is_prim);
    EXPECT_EQ(func.result->index, 1u);
    const auto& inst = std::get<InstanceType>(std::get<Type>(d[7].def).def);
    ASSERT_EQ(inst.decls.size(), 2u);
    EXPECT_EQ(inst.decls[1].name.name, "log");
    const auto& import = std::get<Import>(d[8].def);
    EXPECT_EQ(import.name.name, "wasi:cli/environment@0.2.6");
    EXPECT_EQ(import.type.kind, ExternType::Kind::Instance);
    const auto& lift = std::get<Canon>(d[9].def);
    EXPECT_EQ(lift.kind, Canon::Kind::Lift);
    EXPECT_EQ(lift.options.encoding, StringEncoding::Utf16);
    EXPECT_EQ(lift.options.memory, 0u);
    // This index is in the component's type space, not a position in `d`: type 2 is the function
    // type at `d[6]`, since types 0 to 3 sit at `d[4]` to `d[7]`.
    EXPECT_EQ(lift.type, 2u);
    const auto& nested = std::get<std::shared_ptr<Component>>(d[10].def);
    ASSERT_EQ(nested->definitions.size(), 1u);
    const auto& instance = std::get<Instance>(d[11].def);
    ASSERT_EQ(instance.args.size(), 1u);
    EXPECT_EQ(instance.args[0].first, "x");
    EXPECT_EQ(instance.args[0].second.sort, Sort::Instance);
    const auto& exp = std::get<Export>(d[12].def);
    EXPECT_EQ(exp.name.name, "get");
    // The final 0x00 of the export says that no type is ascribed to it.
    EXPECT_FALSE(exp.type.has_value());
}

TEST(ComponentDecoder, DamagedBytesNameTheirOffset) {
    // `text` is the full rendering, prefix and offset included, so a case fails if the message is
    // right but the position is not.
    struct Case {
        const char* what;
        Bytes bytes;
        std::string text;
    };
    // Third from the end is the opcode 0x41 of `i32.const`. Sizes stay correct, so the section
    // framing is intact and the error comes from inside the function body.
    Bytes nested_bad = core_module();
    nested_bad[nested_bad.size() - 3] = 0xFF;  // an unknown opcode in the body
    // The payload is 9 bytes. Dropping one leaves 8 behind a size that still says 9, and the error
    // points at the size field, offset 9, rather than at the end of the bytes.
    Bytes truncated = component({{11, cat({{0x01, 0x00}, str("get"), {0x01, 0x00, 0x00}})}});
    truncated.pop_back();
    // Offsets count from the start of the component, with the first payload at 10. In the bad sort
    // case the count, name kind, length and `get` fill 10 to 15, which puts the sort at 16. In the
    // duplicate option case the first `memory` option takes 15 and 16, so the second is reported
    // at 17. The empty record is reported at its type byte, 11, not at the zero field count after
    // it.
    const std::vector<Case> cases = {
        {"bad magic", {0x00, 0x61, 0x73, 0x6E, 0x0d, 0x00, 0x01, 0x00}, "invalid component: magic header not detected at offset 0"},
        {"core module", {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00}, "invalid component: a core module, not a component at offset 4"},
        {"old version", {0x00, 0x61, 0x73, 0x6D, 0x0c, 0x00, 0x01, 0x00}, "invalid component: unknown component version 0x000c at offset 4"},
        {"unknown section", component({{13, {}}}), "invalid component: unknown section id 13 at offset 8"},
        {"truncated", truncated, "invalid component: length out of bounds at offset 9"},
        {"bad sort", component({{11, cat({{0x01, 0x00}, str("get"), {0x09, 0x00, 0x00}})}}),
         "invalid component: malformed sort at offset 16"},
        // The module starts at 10 (section id, size); its bad opcode offset counts from there.
        {"nested module", component({{1, nested_bad}}),
         fmt::format("invalid component: core module: illegal opcode 0xff at offset {}", 10 + nested_bad.size() - 3)},
        {"duplicate option", component({{8, {0x01, 0x00, 0x00, 0x00, 0x02, 0x03, 0x00, 0x03, 0x00, 0x00}}}),
         "invalid component: canonical option `memory` given twice at offset 17"},
        {"empty record", component({{7, {0x01, 0x72, 0x00}}}), "invalid component: a record needs at least one field at offset 11"},
    };
    for (const auto& c : cases) {
        auto r = decode_component(c.bytes);
        ASSERT_FALSE(r.has_value()) << c.what;
        EXPECT_EQ(r.error().text(), c.text) << c.what;
    }
}

// Each feature this runtime does not run is refused with its own text, as unsupported rather
// than malformed, so a caller can tell the two apart.
TEST(ComponentDecoder, RefusesValuesAndAsyncFeatures) {
    // `message` is the bare text without prefix or offset, so these cases do not depend on where
    // the feature sits in the bytes.
    struct Case {
        Bytes bytes;
        std::string message;
    };
    // Start section payloads carry no leading count: they open with the function index, then the
    // arguments, then the number of results. The error-context type appears twice, on its own and
    // as a list element, because a refused type must also be caught when used inside another.
    const std::vector<Case> cases = {
        {component({{12, {0x00}}}), "value definitions are not supported"},
        {component({{9, {0x00, 0x01, 0x00, 0x00}}}), "start functions taking values are not supported"},
        {component({{9, {0x00, 0x00, 0x01}}}), "start functions giving values are not supported"},
        {component({{10, cat({{0x01, 0x00}, str("v"), {0x02, 0x01, 0x79}})}}), "value imports and exports are not supported"},
        {component({{11, cat({{0x01, 0x00}, str("v"), {0x02, 0x00}})}}), "value definitions are not supported"},
        {component({{7, {0x01, 0x66, 0x00}}}), "the stream type (component model async) is not supported"},
        {component({{7, {0x01, 0x65, 0x00}}}), "the future type (component model async) is not supported"},
        {component({{7, {0x01, 0x64}}}), "the error-context type (component model async) is not supported"},
        {component({{7, {0x01, 0x70, 0x64}}}), "the error-context type (component model async) is not supported"},
        {component({{7, {0x01, 0x43, 0x00, 0x01, 0x00}}}), "an async function type (component model async) is not supported"},
        {component({{8, {0x01, 0x00, 0x00, 0x00, 0x01, 0x06, 0x00}}}),
         "the `async` canonical option (component model async) is not supported"},
        {component({{8, {0x01, 0x01, 0x00, 0x00, 0x01, 0x07, 0x00}}}),
         "the `callback` canonical option (component model async) is not supported"},
        {component({{8, {0x01, 0x09, 0x01, 0x00, 0x00}}}), "the task built-in 0x09 (component model async) is not supported"},
        {component({{8, {0x01, 0x1f}}}), "the task built-in 0x1f (component model async) is not supported"},
        {component({{8, {0x01, 0x24}}}), "the task built-in 0x24 (component model async) is not supported"},
    };
    for (const auto& c : cases) {
        const DecodeError e = refused(c.bytes);
        EXPECT_EQ(e.message, c.message);
        // The text alone would not prove the distinction; callers tell unsupported from malformed
        // by this kind.
        EXPECT_EQ(e.kind, qm::wasm::CompileError::Kind::Unsupported) << c.message;
    }
    // A start function with neither arguments nor results is a plain start function.
    auto plain = decode_component(component({{9, {0x03, 0x00, 0x00}}}));
    // The component defines no functions, yet start index 3 decodes: the decoder records the index
    // without checking its range.
    ASSERT_TRUE(plain.has_value()) << plain.error().text();
    EXPECT_EQ(std::get<Start>(plain->definitions[0].def).func, 3u);
}

// Wraps an empty component in 200 more, then expects an ordinary error instead of exhausted stack.
// Every layer must be well formed or another error would come first. That relies on multi-byte
// sizes: after 12 wraps the binary is 128 bytes, so from the next wrap on the size field takes two
// bytes.
TEST(ComponentDecoder, NestingTooDeepIsRefusedNotACrash) {
    Bytes inner = preamble();
    for (int i = 0; i < 200; ++i) {
        Bytes outer = preamble();
        section(outer, 4, inner);
        inner = std::move(outer);
    }
    EXPECT_EQ(refused(inner).message, "components nested too deeply");
}

// Both inputs start with the same four magic bytes, so the answer has to come from the four bytes
// after them.
TEST(ComponentDecoder, TellsComponentsFromModules) {
    EXPECT_TRUE(is_component(preamble()));
    EXPECT_FALSE(is_component(core_module()));
}

namespace {

// A missing file is reported but does not end the test; the caller then gets an empty vector.
// Binary mode keeps the platform from translating line endings, and the stream-buffer iterator
// does not skip whitespace as formatted reading would.
Bytes fixture(const std::string& name) {
    const auto path = qm::test::build_dir() / "wasm-components" / (name + ".wasm");
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path << " is missing: the component fixtures are built by CTest";
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Collects definitions of one kind in their order in the component, without descending into nested
// components. The pointers refer into `c.definitions`, so `c` must outlive them and stay
// unmodified; do not pass a temporary and keep the result.
template <class T>
std::vector<const T*> top_level(const Component& c) {
    std::vector<const T*> out;
    for (const auto& d : c.definitions)
        if (const T* t = std::get_if<T>(&d.def)) out.push_back(t);
    return out;
}

}  // namespace

// The components a toolchain makes: the add-on world's exports, and every WASI interface the host links as an import.
TEST(ComponentDecoder, DecodesToolchainComponents) {
    // Fixtures are compared by what they export and import, not by definition positions, which
    // depend on how the toolchain lays the component out.
    auto echo = decode_component(fixture("echo"));
    ASSERT_TRUE(echo.has_value()) << echo.error().text();
    std::vector<std::string> exports;
    for (const Export* e : top_level<Export>(*echo)) exports.push_back(e->name.name);
    // `commands` comes first: the other two use its types.
    EXPECT_EQ(exports, (std::vector<std::string>{"zorvharbor:qvx-addon/commands@1.0.0", "zorvharbor:qvx-addon/lifecycle@1.0.0",
                                                 "zorvharbor:qvx-addon/ui-contributions@1.0.0"}));
    EXPECT_TRUE(top_level<Import>(*echo).empty()) << "the world's shared types must not become an import";

    auto no_ui = decode_component(fixture("no-ui"));
    ASSERT_TRUE(no_ui.has_value()) << no_ui.error().text();
    EXPECT_EQ(top_level<Export>(*no_ui).size(), 2u);

    auto all = decode_component(fixture("all-wasi"));
    ASSERT_TRUE(all.has_value()) << all.error().text();
    std::vector<std::string> imports;
    // Imports of other kinds are skipped, so the count below is of imported interfaces alone.
    for (const Import* i : top_level<Import>(*all))
        if (i->type.kind == ExternType::Kind::Instance) imports.push_back(i->name.name);
    // Fatal because `front()` on an empty vector is undefined behaviour.
    ASSERT_EQ(imports.size(), 27u);
    EXPECT_EQ(imports.front(), "wasi:clocks/wall-clock@0.2.12");
    for (const auto& name : imports) EXPECT_TRUE(name.starts_with("wasi:") && name.ends_with("@0.2.12")) << name;

    for (const char* name : {"addon-dummy", "col"}) {
        auto c = decode_component(fixture(name));
        EXPECT_TRUE(c.has_value()) << name << ": " << c.error().text();
    }
}

// Every prefix of a real component is refused with an offset inside the bytes given, never
// read past them.
TEST(ComponentDecoder, EveryTruncationOfARealComponentIsRefused) {
    const Bytes echo = fixture("echo");
    // With an empty fixture the loop below would not run and the test would pass without checking
    // anything.
    ASSERT_FALSE(echo.empty());
    // Samples every seventh length (0, 7, 14 and so on) to limit the number of decodes.
    for (std::size_t n = 0; n < echo.size(); n += 7) {
        // Copies the prefix, so the decoder is given a vector that really ends at `n` instead of a
        // view into the longer one.
        const Bytes cut(echo.begin(), echo.begin() + static_cast<std::ptrdiff_t>(n));
        auto r = decode_component(cut);
        // Below 8 bytes the preamble is incomplete, so refusal is required. From 8 on, a cut that
        // falls between two sections can leave a shorter but well-formed component, so success is
        // accepted and only the offset of an error is checked. It may equal `n`, the position just
        // past the last byte.
        if (n < 8) {
            ASSERT_FALSE(r.has_value()) << n;
        } else if (!r) {
            EXPECT_LE(r.error().offset, n) << r.error().text();
        }
    }
}

// What the validator refuses, at the definition that breaks the rule; and a resource imported
// with a method taking it borrowed, which checks out.
TEST(ComponentValidator, AcceptsAResourceWithItsMethod) {
    // The imported resource takes type index 0, so the next section defines types 1 and 2: a
    // borrow of type 0, and a function whose `self` parameter is type 1 and which has no result.
    // The method import then uses type 2. The resource import must come first, since both the
    // borrow and the `[method]r.go` name refer back to it.
    const Bytes bytes = component({{10, cat({{0x01, 0x00}, str("r"), {0x03, 0x01}})},
                                   {7, cat({{0x02, 0x68, 0x00, 0x40, 0x01}, str("self"), {0x01, 0x01, 0x00}})},
                                   {10, cat({{0x01, 0x00}, str("[method]r.go"), {0x01, 0x02}})}});
    auto decoded = decode_component(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    auto r = validate_component(*decoded);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ((*r)->imports.size(), 2u);
}

// Every input here is well formed at the byte level and breaks a rule about how definitions fit
// together, so decoding must succeed and validation must fail.
TEST(ComponentValidator, RefusesMismatchedDefinitions) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    // Cases are built to break one rule each. The string lift gets past the core type check,
    // because a string result is returned as a single i32 pointer, which matches `f`'s [] ->
    // [i32]; what remains is the absent `memory` option. In the case-conflict entry, the last 0x00
    // of {0x05, 0x00, 0x00} is not part of the first import: it is the name kind byte that opens
    // the second.
    const std::vector<Case> cases = {
        {"lift of the wrong core type",
         component({{1, core_module()},
                    {2, {0x01, 0x00, 0x00, 0x00}},
                    {6, cat({{0x01, 0x00, 0x00, 0x01, 0x00}, str("f")})},
                    {7, cat({{0x01, 0x40, 0x01}, str("x"), {0x79, 0x00, 0x79}})},
                    {8, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}}}),
         "the lifted core function has type [] -> [i32], the function type needs [i32] -> [i32]"},
        {"instantiation without an import",
         component({{4, component({{7, {0x01, 0x42, 0x00}}, {10, cat({{0x01, 0x00}, str("x"), {0x05, 0x00}})}})},
                    {5, {0x01, 0x00, 0x00, 0x00}}}),
         "missing import named `x`"},
        {"alias of a missing export",
         component({{5, {0x01, 0x01, 0x00}}, {6, cat({{0x01, 0x01, 0x00, 0x00}, str("nope")})}}),
         "instance 0 has no export named `nope`"},
        {"lift of a string without memory",
         component({{1, core_module()},
                    {2, {0x01, 0x00, 0x00, 0x00}},
                    {6, cat({{0x01, 0x00, 0x00, 0x01, 0x00}, str("f")})},
                    {7, {0x01, 0x40, 0x00, 0x00, 0x73}},
                    {8, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}}}),
         "canonical option `memory` is required"},
        {"export of a missing function", component({{11, cat({{0x01, 0x00}, str("get"), {0x01, 0x00, 0x00}})}}),
         "function index 0 out of bounds"},
        {"a destructor of the wrong core type",
         component({{1, core_module()},
                    {2, {0x01, 0x00, 0x00, 0x00}},
                    {6, cat({{0x01, 0x00, 0x00, 0x01, 0x00}, str("f")})},
                    {7, {0x01, 0x3f, 0x7f, 0x01, 0x00}}}),
         "a resource destructor must have type [i32] -> [], not [] -> [i32]"},
        {"a destructor that is not there", component({{7, {0x01, 0x3f, 0x7f, 0x01, 0x05}}}), "core func index 5 out of bounds"},
        {"imports equal but for case",
         component({{7, {0x01, 0x42, 0x00}}, {10, cat({{0x02, 0x00}, str("wasi:cli/env"), {0x05, 0x00, 0x00}, str("wasi:cli/ENV"), {0x05, 0x00}})}}),
         "import name `wasi:cli/ENV` conflicts with `wasi:cli/env`"},
        {"a borrowed handle exported as a type",
         component({{7, {0x02, 0x3f, 0x7f, 0x00, 0x68, 0x00}}, {11, cat({{0x01, 0x00}, str("lent"), {0x03, 0x01, 0x00}})}}),
         "exported type `lent` holds a borrowed handle"},
        {"a method of a resource not imported",
         component({{7, {0x01, 0x40, 0x00, 0x01, 0x00}}, {10, cat({{0x01, 0x00}, str("[method]r.go"), {0x01, 0x00}})}}),
         "import `[method]r.go` names `r`, which is not a resource import before it"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_component(c.bytes);
        // If decoding failed, the case would say nothing about the validator, and `*decoded` below
        // would have no component to refer to.
        ASSERT_TRUE(decoded.has_value()) << c.what << ": " << decoded.error().text();
        auto r = validate_component(*decoded);
        ASSERT_FALSE(r.has_value()) << c.what;
        EXPECT_EQ(r.error().message, c.message) << c.what;
        // A broken rule is reported as invalid, as opposed to the unsupported kind used for
        // refused features.
        EXPECT_EQ(r.error().kind, qm::wasm::CompileError::Kind::Invalid) << c.what;
    }
}
