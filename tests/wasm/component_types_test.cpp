// Component types resolved out of their index spaces and compared: field and case names and
// order, resources by identity, abstract resources bound on first use, `eq` imports, instance
// width subtyping, and the index errors of bad definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_env.hpp"
#include "wasm/component/abi.hpp"
#include "wasm/component/linker.hpp"
#include "wasm/component/types.hpp"

using namespace qm::wasm::component;

namespace {

// The flag says whether the primitive or the index counts; the other member only gets a filler,
// here and in `idx`.
ValType prim(Prim p) { return ValType{true, p, 0}; }
ValType idx(std::uint32_t i) { return ValType{false, Prim::Bool, i}; }

Type record(std::vector<Field> fields) {
    DefValType d;
    d.kind = DefValType::Kind::Record;
    d.fields = std::move(fields);
    return Type{d, 0};
}

// `resource` is the type index of the resource itself, so `handle(Own, 0)` needs a resource at
// index 0 of the scope it is defined in.
Type handle(DefValType::Kind kind, std::uint32_t resource) {
    DefValType d;
    d.kind = kind;
    d.resource = resource;
    return Type{d, 0};
}

Type func(std::vector<Field> params, std::optional<ValType> result) { return Type{FuncType{std::move(params), result}, 0}; }

// Each declaration of this kind takes the next type index inside the instance or component type
// that holds it. The tests count these indexes by hand, so adding a declaration shifts the `idx`
// values of those after it.
Decl type_decl(Type t) {
    Decl d;
    d.kind = Decl::Kind::Type;
    d.type = std::make_shared<Type>(std::move(t));
    return d;
}

// `index` points at an earlier type: the function's type for a function, the equal type for a type
// export. With `sub_resource` the export brings in a new abstract resource instead. A type export
// also takes an index of its own, while a function export takes none.
Decl export_decl(std::string name, ExternType::Kind kind, std::uint32_t index, bool sub_resource = false) {
    Decl d;
    d.kind = Decl::Kind::Export;
    d.name = ExternName{std::move(name), 0};
    d.extern_type = ExternType{kind, index, sub_resource};
    return d;
}

// An instance type exporting a location record (with `column` spelled as given) and a
// function taking it.
CTypePtr location_instance(TypeScope& scope, const std::string& column) {
    // Indexes inside this type: the record is 0, its export `location` is 1, the function type is
    // 2 and `show` exports it. The function takes `idx(1)`, the exported name, and not the bare
    // record at 0.
    InstanceType it;
    it.decls.push_back(type_decl(record({{"line", prim(Prim::U32)}, {column, prim(Prim::U32)}})));
    it.decls.push_back(export_decl("location", ExternType::Kind::Type, 0));
    it.decls.push_back(type_decl(func({{"at", idx(1)}}, prim(Prim::Bool))));
    it.decls.push_back(export_decl("show", ExternType::Kind::Func, 2));
    auto r = scope.define(Type{it, 0});
    // The error is guarded by hand as well, and null goes back after a failure, which the tests
    // check for with ASSERT.
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
    return r ? *r : nullptr;
}

// Returns an empty string when `actual` can stand in for `expected`, and the reason otherwise. The
// bindings are new on each call, so an abstract resource bound in one comparison has no effect on
// the next.
std::string mismatch(const CType& actual, const CType& expected) {
    ResourceBindings b;
    auto r = check_subtype(actual, expected, b);
    return r ? "" : r.error();
}

}  // namespace

TEST(ComponentTypes, InstancesCompareByNamesAndStructure) {
    TypeScope scope;
    const CTypePtr want = location_instance(scope, "column");
    // A second definition with the same content, so the match with `want` has to come from names
    // and structure and not from a shared pointer.
    const CTypePtr same = location_instance(scope, "column");
    const CTypePtr col = location_instance(scope, "col");
    ASSERT_TRUE(want && same && col);
    EXPECT_EQ(mismatch(*same, *want), "");
    // The message starts with the path to the difference, here the export, and then names the
    // field that was expected before the one found.
    EXPECT_EQ(mismatch(*col, *want), "in export `location`: expected a field named `column`, found `col`");

    const CExtern* show = want->export_named("show");
    ASSERT_NE(show, nullptr);
    // The description follows indexes to what they name: the parameter was given as index 1 and is
    // shown as the full record.
    EXPECT_EQ(describe(*show->type), "func(at: record { line: u32, column: u32 }) -> bool");

    // An instance may export more than is wanted, never less.
    InstanceType wider;
    wider.decls.push_back(type_decl(record({{"line", prim(Prim::U32)}, {"column", prim(Prim::U32)}})));
    wider.decls.push_back(export_decl("location", ExternType::Kind::Type, 0));
    wider.decls.push_back(type_decl(func({{"at", idx(1)}}, prim(Prim::Bool))));
    wider.decls.push_back(export_decl("show", ExternType::Kind::Func, 2));
    // `extra` reuses function type 2; exporting a function does not use up a type index, so the
    // numbers above stay as in `location_instance`.
    wider.decls.push_back(export_decl("extra", ExternType::Kind::Func, 2));
    auto w = scope.define(Type{wider, 0});
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(mismatch(**w, *want), "");
    // The same two types with their roles swapped: what was surplus before is now demanded and
    // lacking.
    EXPECT_EQ(mismatch(*want, **w), "instance does not have export `extra`");
}

TEST(ComponentTypes, ResourcesCompareByIdentity) {
    TypeScope scope;
    ASSERT_TRUE(scope.define(Type{ResourceType{}, 0}).has_value());  // 0
    // Has the same content as resource 0, but each resource definition is a type of its own.
    ASSERT_TRUE(scope.define(Type{ResourceType{}, 0}).has_value());  // 1
    auto own0 = scope.define(handle(DefValType::Kind::Own, 0));       // 2
    auto own1 = scope.define(handle(DefValType::Kind::Own, 1));       // 3
    auto borrow0 = scope.define(handle(DefValType::Kind::Borrow, 0));
    ASSERT_TRUE(own0 && own1 && borrow0);
    EXPECT_EQ(mismatch(**own0, **own0), "");
    // `own1` is the actual type and `own0` the expected one, so the text names resource 0 first.
    EXPECT_EQ(mismatch(**own1, **own0), "expected resource `resource 0`, found resource `resource 1`");
    // Both handles are of the same resource, so the difference found is that between borrowing and
    // owning.
    EXPECT_NE(mismatch(**borrow0, **own0), "");

    // An instance type's `sub resource` export is abstract: it binds to the first resource it
    // is compared with, and then only that one fits.
    InstanceType it;
    // Inside this type the abstract `file` is index 0, its owned handle is 1 and the function type
    // is 2. The 0 passed here points to no earlier type, since the resource begins with this
    // export.
    it.decls.push_back(export_decl("file", ExternType::Kind::Type, 0, true));
    it.decls.push_back(type_decl(handle(DefValType::Kind::Own, 0)));
    it.decls.push_back(type_decl(func({{"a", idx(1)}, {"b", idx(1)}}, std::nullopt)));
    it.decls.push_back(export_decl("pair", ExternType::Kind::Func, 2));
    auto expected = scope.define(Type{it, 0});
    ASSERT_TRUE(expected.has_value()) << expected.error().text();
    // Defines the function in the outer scope, where indexes 2 and 3 are the owned handles of
    // resource 0 and resource 1.
    auto actual_func = [&](std::uint32_t a, std::uint32_t b) {
        auto f = scope.define(func({{"a", idx(a)}, {"b", idx(b)}}, std::nullopt));
        EXPECT_TRUE(f.has_value());
        return *f;
    };
    // The pointer leads into the type held by `expected`, which has to stay alive for the
    // comparisons below.
    const CExtern* pair = (*expected)->export_named("pair");
    ASSERT_NE(pair, nullptr);
    // Parameter `a` binds `file` to resource 0, and `b` then finds the same resource.
    EXPECT_EQ(mismatch(*actual_func(2, 2), *pair->type), "");
    // `a` again binds `file` to resource 0, so `b` with resource 1 no longer fits. The message
    // keeps the name `file` for the abstract side.
    EXPECT_EQ(mismatch(*actual_func(2, 3), *pair->type),
              "in parameter `b`: expected resource `file`, found resource `resource 1`");
}

TEST(ComponentTypes, EqImportsAndOuterAliasesNameTheSameType) {
    TypeScope scope;
    ASSERT_TRUE(scope.define(record({{"x", prim(Prim::S32)}})).has_value());  // 0
    ComponentType ct;
    Decl outer;
    outer.kind = Decl::Kind::Alias;
    // The 1 steps out by one scope and the 0 picks the type there, which is the record defined
    // above. The alias becomes the first type inside the component type.
    outer.alias = Alias{Sort::Type, Alias::Target::Outer, 0, "", 1, 0};
    ct.decls.push_back(outer);                                         // type 0 inside: the outer record
    Decl import;
    import.kind = Decl::Kind::Import;
    import.name = ExternName{"point", 0};
    import.extern_type = ExternType{ExternType::Kind::Type, 0, false};  // (eq 0)
    // The import must follow the alias, as it equals index 0. It takes index 1 itself, and the
    // function type below becomes 2.
    ct.decls.push_back(import);
    ct.decls.push_back(type_decl(func({{"p", idx(1)}}, std::nullopt)));
    ct.decls.push_back(export_decl("take", ExternType::Kind::Func, 2));
    auto c = scope.define(Type{ct, 0});
    ASSERT_TRUE(c.has_value()) << c.error().text();
    ASSERT_EQ((*c)->imports.size(), 1u);
    // Compares pointers, not structure: a copy of the record with equal fields would fail here.
    EXPECT_EQ((*c)->imports[0].second.type, scope.types[0]) << "an eq import is the type it equals";
    // Seen through the import and the alias, the parameter still reads as the outer record.
    EXPECT_EQ(describe(*(*c)->export_named("take")->type), "func(p: record { x: s32 })");
}

TEST(ComponentTypes, BadDefinitionsAreRefused) {
    struct Case {
        Type type;
        std::string message;
    };
    // All cases share this scope, and its three accepted definitions are what the indexes 0, 1 and
    // 2 in the table refer to. Index 9 lies past them.
    TypeScope scope;
    ASSERT_TRUE(scope.define(func({}, std::nullopt)).has_value());  // 0: not a value type
    ASSERT_TRUE(scope.define(Type{ResourceType{}, 0}).has_value());  // 1
    ASSERT_TRUE(scope.define(handle(DefValType::Kind::Borrow, 1)).has_value());  // 2
    InstanceType with_resource;
    with_resource.decls.push_back(type_decl(Type{ResourceType{}, 0}));
    // Both exports name a valid function type, so the repeated name is the only thing wrong.
    InstanceType dup;
    dup.decls.push_back(type_decl(func({}, std::nullopt)));
    dup.decls.push_back(export_decl("f", ExternType::Kind::Func, 0));
    dup.decls.push_back(export_decl("f", ExternType::Kind::Func, 0));
    // The export claims to be a function while index 0 is a record.
    InstanceType wrong_kind;
    wrong_kind.decls.push_back(type_decl(record({{"a", prim(Prim::U8)}})));
    wrong_kind.decls.push_back(export_decl("f", ExternType::Kind::Func, 0));
    // Each entry breaks one rule. Equal names are called duplicates, while names that differ only
    // in case, such as `is-xml` and `is-XML`, are called a conflict and get a different text. A
    // borrowed handle is accepted as a type at index 2 but refused as a function result.
    const std::vector<Case> cases = {
        {record({{"a", idx(9)}}), "type index 9 out of bounds"},
        {record({{"a", idx(0)}}), "type index 0 is not a value type"},
        {record({{"a", prim(Prim::U8)}, {"a", prim(Prim::U8)}}), "duplicate field `a`"},
        {record({{"is-xml", prim(Prim::U8)}, {"is-XML", prim(Prim::U8)}}), "field `is-XML` conflicts with `is-xml`"},
        {func({}, idx(2)), "a function result cannot hold a borrowed handle"},
        {func({{"x", prim(Prim::U8)}, {"x", prim(Prim::U8)}}, std::nullopt), "duplicate parameter `x`"},
        {handle(DefValType::Kind::Own, 0), "type index 0 is not a resource type"},
        {Type{with_resource, 0}, "resource definitions are not allowed in component and instance types"},
        {Type{dup, 0}, "duplicate export name `f`"},
        {Type{wrong_kind, 0}, "`f` must have a function type"},
    };
    for (const auto& c : cases) {
        auto r = scope.define(c.type);
        ASSERT_FALSE(r.has_value()) << c.message;
        // `message` is compared and not `text()`, which the tests use elsewhere to print an error.
        EXPECT_EQ(r.error().message, c.message);
    }
}

// The names of an instance type's exports: functions of a resource named after it, with the
// shapes those names promise, and names that must differ once case and prefixes are set aside.
TEST(ComponentTypes, ResourceFunctionNamesAndStrongUniqueness) {
    // Types every case starts from: a resource `r` (0), own<r> (1), borrow<r> (2), result<own<r>> (3).
    auto base = [] {
        // Builds a new copy for each case, since the cases append their own declarations to it.
        InstanceType it;
        it.decls.push_back(export_decl("r", ExternType::Kind::Type, 0, true));
        it.decls.push_back(type_decl(handle(DefValType::Kind::Own, 0)));
        it.decls.push_back(type_decl(handle(DefValType::Kind::Borrow, 0)));
        // Only the ok side is set, so the result has no error type.
        DefValType result;
        result.kind = DefValType::Kind::Result;
        result.ok = idx(1);
        it.decls.push_back(type_decl(Type{result, 0}));
        return it;
    };
    struct Export {
        std::string name;
        Type type;  // a function type, or a value type exported as a type
    };
    struct Case {
        const char* what;
        std::vector<Export> exports;
        std::string message;  // empty: accepted
    };
    // Takes no parameter and names no index, so it is valid in any scope and can be reused under
    // several export names.
    const Type u32_func = func({}, prim(Prim::U32));
    const Type method = func({{"self", idx(2)}}, prim(Prim::U32));
    // The `idx` values count from `base`: 1 is the owned handle, 2 the borrowed one and 3 the
    // result. The first row puts several valid names together, and `R-list` is accepted beside `r`
    // because the whole name counts and not its beginning. In the conflict rows `[method]r.r`
    // clashes with the resource `r` itself, and a method clashes with a static function of the
    // same name.
    const std::vector<Case> cases = {
        {"a resource's functions",
         {{"[constructor]r", func({}, idx(1))}, {"[method]r.size", method}, {"[static]r.make", func({}, idx(3))}, {"R-list", u32_func}},
         ""},
        {"a constructor giving a result of own", {{"[constructor]r", func({{"n", prim(Prim::U32)}}, idx(3))}}, ""},
        {"a constructor giving a number", {{"[constructor]r", u32_func}},
         "constructor `[constructor]r` must return `own<r>` or a result holding it"},
        {"a method without self", {{"[method]r.size", func({{"this", idx(2)}}, prim(Prim::U32))}},
         "method `[method]r.size` must take `self: borrow<r>` first"},
        {"a method taking self owned", {{"[method]r.size", func({{"self", idx(1)}}, prim(Prim::U32))}},
         "method `[method]r.size` must take `self: borrow<r>` first"},
        {"a static function of no resource", {{"[static]s.make", func({}, idx(1))}},
         "export `[static]s.make` names `s`, which is not a resource export before it"},
        {"a method without a function name", {{"[method]size", method}}, "`[method]size` is not a valid export name"},
        {"an unknown annotation", {{"[async]r.size", method}}, "`[async]r.size` is not a valid export name"},
        {"a method name on a type", {{"[method]r.size", record({{"n", prim(Prim::U32)}})}},
         "export `[method]r.size` is not a function"},
        {"names equal but for case", {{"size", u32_func}, {"SIZE", u32_func}}, "export name `SIZE` conflicts with `size`"},
        {"a method named like its resource", {{"[method]r.r", method}}, "export name `[method]r.r` conflicts with `r`"},
        {"a method and a static function of one name", {{"[method]r.size", method}, {"[static]r.size", u32_func}},
         "export name `[static]r.size` conflicts with `[method]r.size`"},
        {"a borrowed handle exported as a type", {{"lent", handle(DefValType::Kind::Borrow, 0)}},
         "exported type `lent` holds a borrowed handle"},
        {"a record holding one", {{"view", record({{"of", idx(2)}})}}, "exported type `view` holds a borrowed handle"},
    };
    for (const Case& c : cases) {
        InstanceType it = base();
        // `base` fills indexes 0 to 3, so the first type a case adds gets 4.
        std::uint32_t next = 4;
        for (const Export& e : c.exports) {
            // The type alone decides how it is exported, which is how a row can put a method's
            // name on a record and test that this is refused.
            const bool is_func = std::holds_alternative<FuncType>(e.type.def);
            it.decls.push_back(type_decl(e.type));
            it.decls.push_back(export_decl(e.name, is_func ? ExternType::Kind::Func : ExternType::Kind::Type, next));
            // The index has to stay in step with the declarations. A function type at 4 leaves 5
            // free next; a record at 4 whose export takes 5 leaves 6.
            next += is_func ? 1 : 2;  // an exported type is a new index of its own
        }
        // A new scope for each case keeps one definition from affecting the next.
        TypeScope scope;
        auto r = scope.define(Type{it, 0});
        if (c.message.empty()) {
            EXPECT_TRUE(r.has_value()) << c.what << ": " << r.error().message;
        } else {
            ASSERT_FALSE(r.has_value()) << c.what;
            EXPECT_EQ(r.error().message, c.message) << c.what;
        }
    }
}

// A value's bytes in memory stay below 2^28: a tuple of two of the last type, again and again,
// doubles its size each time, and is measured at once however often its parts are shared.
TEST(ComponentTypes, TypesTooLargeForMemoryAreRefused) {
    TypeScope scope;
    DefValType first;
    first.kind = DefValType::Kind::Tuple;
    first.items = {prim(Prim::U64), prim(Prim::U64)};
    ASSERT_TRUE(scope.define(Type{first, 0}).has_value());  // 16 bytes
    // Type i is a pair of type i - 1 and takes 2^(4 + i) bytes: 32 for type 1, 64 for type 2, and
    // 2^27 for type 23, the last one. Visiting each use separately would mean 2^23 visits to the
    // first tuple for that type alone, so a measure that does not reuse earlier sizes would show
    // up as a very slow test.
    for (std::uint32_t i = 1; i < 24; ++i) {
        DefValType twice;
        twice.kind = DefValType::Kind::Tuple;
        twice.items = {idx(i - 1), idx(i - 1)};
        ASSERT_TRUE(scope.define(Type{twice, 0}).has_value()) << i;
    }
    EXPECT_EQ(layout(*scope.types.back()).size, 1u << 27);
    DefValType past;
    past.kind = DefValType::Kind::Tuple;
    // Twice 2^27 is 2^28, or 268435456, which is one byte over the limit. The tuple before it is
    // accepted, so the test pins the limit to between those two doublings and the message to its
    // exact value.
    past.items = {idx(23), idx(23)};
    auto r = scope.define(Type{past, 0});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "a value of this type takes 268435456 bytes, more than the limit of 268435455");
    // A list of it is a pointer and a length, whatever it holds.
    DefValType list;
    list.kind = DefValType::Kind::List;
    // The element is the largest accepted tuple, so a check that added up what the list holds
    // would be likely to refuse it.
    list.items = {idx(23)};
    EXPECT_TRUE(scope.define(Type{list, 0}).has_value());
}

namespace {

// A missing file gives an empty vector along with the recorded failure, and decoding then goes on
// with no bytes.
std::vector<std::uint8_t> fixture_bytes(const std::string& name) {
    const auto path = qm::test::build_dir() / "wasm-components" / (name + ".wasm");
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path << " is missing: the component fixtures are built by CTest";
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Gives null after a failed decoding or validation, with the reason recorded under the fixture's
// name. Callers test the pointer before they look inside.
CTypePtr component_type(const std::string& name) {
    auto c = decode_component(fixture_bytes(name));
    EXPECT_TRUE(c.has_value()) << name << ": " << c.error().text();
    if (!c) return nullptr;
    auto t = validate_component(*c);
    EXPECT_TRUE(t.has_value()) << name << ": " << t.error().text();
    return t ? *t : nullptr;
}

}  // namespace

// A toolchain's component, shim components and all, checks out, and its exported instances
// carry the world's functions with the world's types.
TEST(ComponentTypes, ToolchainComponentsValidate) {
    const CTypePtr echo = component_type("echo");
    ASSERT_TRUE(echo);
    const CExtern* commands = echo->export_named("zorvharbor:qvx-addon/commands@1.0.0");
    ASSERT_NE(commands, nullptr);
    // The first lookup finds the exported instance and this one goes into its type, as the
    // functions belong to the interface and not to the component directly.
    const CExtern* invoke = commands->type->export_named("invoke");
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(describe(*invoke->type),
              "func(request: record { command-id: string, arguments: list<record { name: string, value: variant { text(string), "
              "integer(s64), decimal(f64), boolean(bool), locations(list<record { repository: string, path: string, line: u32, "
              "column: u32, severity: enum { info, warning, error }, label: string, explanation: string }>), empty } }> }) -> "
              "result<record { values: list<record { name: string, value: variant { text(string), integer(s64), decimal(f64), "
              "boolean(bool), locations(list<record { repository: string, path: string, line: u32, column: u32, severity: enum { "
              "info, warning, error }, label: string, explanation: string }>), empty } }>, message: option<string> }, record { "
              "code: string, message: string }>");
    // The request record flattens to four values: pointer and length of the command text, then
    // pointer and length of the argument list. The result would need more than the one flat value
    // allowed, so it is left in memory and a single pointer to it is returned.
    EXPECT_EQ(flatten_function(*invoke->type, true), (qm::wasm::FuncType{{qm::wasm::ValType::I32, qm::wasm::ValType::I32,
                                                                         qm::wasm::ValType::I32, qm::wasm::ValType::I32},
                                                                        {qm::wasm::ValType::I32}}));

    const CTypePtr col = component_type("col");
    ASSERT_TRUE(col);
    ResourceBindings b;
    // `check_subtype` is called directly because these are exports with a kind, while `mismatch`
    // takes bare types. The `commands` of `echo` is the expected side.
    auto r = check_subtype(*col->export_named("zorvharbor:qvx-addon/commands@1.0.0"), *commands, b);
    ASSERT_FALSE(r.has_value());
    // Only the end of the reason is searched for, since the path leading to the nested field comes
    // before it.
    EXPECT_NE(r.error().find("expected a field named `column`, found `col`"), std::string::npos) << r.error();

    for (const char* name : {"addon-dummy", "no-ui", "all-wasi"}) EXPECT_TRUE(component_type(name)) << name;
    const CTypePtr all = component_type("all-wasi");
    ASSERT_TRUE(all);
    // The count is repeated in the linker test, so a change to the imports of the fixture has to
    // be made in both places.
    EXPECT_EQ(all->imports.size(), 27u);
}

namespace {

// A host offering, under their 0.2.12 names, the WASI interfaces the all-WASI fixture imports.
Linker wasi_host(const CType& all) {
    // The types are taken from the component's own imports, so types match by construction and a
    // refusal can only come from a name. No functions are given, which is enough for resolving but
    // gives nothing to call.
    Linker host;
    for (const auto& [name, e] : all.imports) host.define_instance(name, e.type);
    return host;
}

}  // namespace

TEST(ComponentLinker, BindsCompatibleVersionsAndRefusesTheRest) {
    const CTypePtr all = component_type("all-wasi");
    ASSERT_TRUE(all);
    const Linker host = wasi_host(*all);
    ASSERT_EQ(host.interfaces().size(), 27u);

    auto every = host.resolve(*all);
    ASSERT_TRUE(every.has_value()) << every.error();
    // One binding for each import, in the same number as the host's interfaces.
    EXPECT_EQ(every->size(), 27u);

    // Any 0.2.z binds to the host's 0.2.12; names of other versions or packages do not bind.
    CType older = *all;
    for (auto& [name, e] : older.imports) name = name.substr(0, name.rfind('@')) + "@0.2.6";
    auto bound = host.resolve(older);
    ASSERT_TRUE(bound.has_value()) << bound.error();
    // The binding carries the host's own name, not the older one that was asked for.
    EXPECT_EQ((*bound)[0]->name, "wasi:clocks/wall-clock@0.2.12");

    struct Case {
        std::string import;
        bool binds;
    };
    // The last number may be lower or higher than the host's 12. A different minor version, a
    // pre-release, a missing version, a name with one letter more and another package are each
    // refused.
    for (const Case& c : std::vector<Case>{{"wasi:cli/environment@0.2.0", true},
                                           {"wasi:cli/environment@0.2.99", true},
                                           {"wasi:cli/environment@0.3.0", false},
                                           {"wasi:cli/environment@0.2.0-rc-2023-11-10", false},
                                           {"wasi:cli/environment", false},
                                           {"wasi:cli/environments@0.2.12", false},
                                           {"wasi:http/types@0.2.10", false}}) {
        // `find` is asked by name alone; the type of the interface is compared when `resolve` is
        // used.
        EXPECT_EQ(host.find(c.import) != nullptr, c.binds) << c.import;
    }

    CType http = *all;
    // One import is kept and renamed, so the refusal can be about no other. Its type no longer
    // belongs to the name, which does not matter because the name already fails.
    http.imports.resize(1);
    http.imports[0].first = "wasi:http/types@0.2.10";
    auto refused = host.resolve(http);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "import `wasi:http/types@0.2.10` is not provided by the host");

    // An interface that exists but lacks a function the component imports does not bind.
    Linker thin;
    // The name and version match exactly but the instance type exports nothing, so the refusal has
    // to come from comparing the types.
    thin.define_instance("wasi:cli/environment@0.2.12", std::make_shared<const CType>(CType{.kind = CType::Kind::Instance}));
    CType env = *all;
    // Leaves just the import that `thin` offers; any other would be refused as not provided and
    // hide the type error.
    std::erase_if(env.imports, [](const auto& i) { return i.first != "wasi:cli/environment@0.2.12"; });
    ASSERT_EQ(env.imports.size(), 1u);
    auto mismatch = thin.resolve(env);
    ASSERT_FALSE(mismatch.has_value());
    // The comparison stops inside the function name, so the test does not depend on which of the
    // `get-` functions is found lacking first.
    EXPECT_TRUE(mismatch.error().starts_with("import `wasi:cli/environment@0.2.12` has the wrong type: instance does not have export `get-"))
        << mismatch.error();
}
