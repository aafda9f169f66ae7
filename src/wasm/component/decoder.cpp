// The component binary decoder: every section of the component binary format into Definition
// records, in binary order. Features this runtime does not run are refused at the byte that
// introduces them, so a user learns which feature their toolchain emitted.
#include <fmt/format.h>

#include <cstring>

#include "wasm/component/component.hpp"
#include "wasm/reader.hpp"

namespace qm::wasm::component {

using detail::fail_at;
using detail::Failure;
using detail::Reader;

std::string DecodeError::text() const { return fmt::format("invalid component: {} at offset {}", message, offset); }

// These names are for messages. The switch has no default label, so a compiler that checks enum
// switches can point out a newly added enumerator; until its case is added, it prints as "?".
const char* sort_name(Sort s) {
    switch (s) {
        case Sort::CoreFunc: return "core func";
        case Sort::CoreTable: return "core table";
        case Sort::CoreMemory: return "core memory";
        case Sort::CoreGlobal: return "core global";
        case Sort::CoreType: return "core type";
        case Sort::CoreModule: return "core module";
        case Sort::CoreInstance: return "core instance";
        case Sort::Func: return "func";
        case Sort::Type: return "type";
        case Sort::Component: return "component";
        case Sort::Instance: return "instance";
    }
    // Reached when the value matches no enumerator, which a cast from a raw number can produce.
    return "?";
}

// The spelling is that of the text format, so a Prim::S16 read from byte 0x7c shows up as "s16".
// As in sort_name, a value outside the enumerators gives "?".
const char* prim_name(Prim p) {
    switch (p) {
        case Prim::Bool: return "bool";
        case Prim::S8: return "s8";
        case Prim::U8: return "u8";
        case Prim::S16: return "s16";
        case Prim::U16: return "u16";
        case Prim::S32: return "s32";
        case Prim::U32: return "u32";
        case Prim::S64: return "s64";
        case Prim::U64: return "u64";
        case Prim::F32: return "f32";
        case Prim::F64: return "f64";
        case Prim::Char: return "char";
        case Prim::String: return "string";
    }
    return "?";
}

// The size test comes first, so input shorter than 8 bytes, empty input included, answers false
// without memcmp reading past its end. All 8 bytes must match: 00 61 73 6D 01 00 00 00 is a core
// module and answers false, and so does a component of another version. Decoder::component makes
// its own finer checks, to say which part of the preamble is wrong.
bool is_component(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPreamble[8] = {0x00, 0x61, 0x73, 0x6D, 0x0d, 0x00, 0x01, 0x00};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kPreamble, 8) == 0;
}

namespace {

// Marks a construct the decoder recognises but will not accept, which callers can tell from
// Malformed (bytes that fit no rule) and Invalid (well-formed bytes that break a rule).
constexpr auto kUnsupported = CompileError::Kind::Unsupported;

// Callers end `what` with the verb, because the text goes on with "not supported": "map types are"
// becomes "map types are not supported". It does not return, so a switch case that ends in it
// needs no break.
[[noreturn]] void refuse(std::size_t at, std::string_view what) {
    fail_at(at, fmt::format("{} not supported", what), kUnsupported);
}

// Supplies the verb itself, unlike refuse, so callers pass a bare singular noun: "the stream type"
// becomes "the stream type (component model async) is not supported".
[[noreturn]] void refuse_async(std::size_t at, std::string_view what) {
    refuse(at, fmt::format("{} (component model async) is", what));
}

// A recursive descent over one binary. Methods taking `Reader&` move the caller's reader past what
// they read, so the order of calls is the order of the bytes; those taking a Reader by value own a
// whole section body or component. Errors leave by exception through fail_at, so no method returns
// a partial result. Indices are stored as read: nothing here looks up what they refer to.
class Decoder {
public:
    explicit Decoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // A component whose preamble starts at `r`'s position and which runs to `r`'s end.
    Component component(Reader r);

private:
    void section(std::uint8_t id, Reader r, std::size_t section_at, Component& c);
    SortIdx core_sortidx(Reader& r);
    Sort core_sort(Reader& r);
    SortIdx sortidx(Reader& r);
    Sort sort(Reader& r);
    CoreInstance core_instance(Reader& r);
    Instance instance(Reader& r);
    Alias alias(Reader& r);
    CoreType core_type(Reader& r);
    wasm::Import core_import(Reader& r, bool with_module);
    Type type(Reader& r);
    ValType valtype(Reader& r);
    std::optional<ValType> opt_valtype(Reader& r);
    DefValType defvaltype(Reader& r, std::uint8_t op, std::size_t at);
    std::vector<Decl> decls(Reader& r, bool component);
    ExternType externtype(Reader& r);
    ExternName name_attributes(Reader& r);
    Canon canon(Reader& r);
    CanonOptions options(Reader& r);
    std::shared_ptr<const Module> core_module(Reader r, std::size_t at);

    std::span<const std::uint8_t> bytes_;
    // Levels open at the moment, counted together for nested components, core module types, and
    // component and instance types. A type nested 40 deep inside a component nested 60 deep stands
    // at 100, the limit, and one level more is refused. An exception leaves the count raised,
    // which does no harm because decode_component makes a new Decoder for each call.
    int depth_ = 0;
};

// Nesting deep enough for any real toolchain's output; past it the binary is refused rather
// than the decoder's own stack being exhausted.
constexpr int kMaxDepth = 100;

// Checks the 8 preamble bytes and then hands the rest, section by section, to section(). It calls
// itself through section id 4, and each call fills a Component of its own, so a nested component's
// definitions do not mix with its parent's.
Component Decoder::component(Reader r) {
    const std::size_t start = r.pos();
    static constexpr std::uint8_t kMagic[4] = {0x00, 0x61, 0x73, 0x6D};
    // The length is tested before take(4), so empty or very short input fails here at the
    // component's own start instead of reading past the end.
    if (r.remaining() < 4 || std::memcmp(r.take(4), kMagic, 4) != 0) fail_at(start, "magic header not detected");
    if (r.remaining() < 4) fail_at(r.pos(), "unexpected end of the preamble");
    const std::size_t version_at = r.pos();
    const std::uint8_t* v = r.take(4);
    // The last two bytes hold the layer and are judged before the version. A core module has 01 00
    // 00 00 here; testing the version first would report it as an unknown component version and
    // hide the real mistake.
    if (v[2] == 0x00 && v[3] == 0x00) fail_at(version_at, "a core module, not a component");
    if (v[2] != 0x01 || v[3] != 0x00) fail_at(version_at + 2, "unknown binary layer");
    // The version is little-endian: bytes 0e 00 give 0x0e | 0x00 << 8 and print as 0x000e.
    if (v[0] != 0x0d || v[1] != 0x00) fail_at(version_at, fmt::format("unknown component version 0x{:04x}", v[0] | v[1] << 8));
    if (++depth_ > kMaxDepth) fail_at(start, "components nested too deeply");
    Component c;
    while (!r.at_end()) {
        const std::size_t at = r.pos();
        const std::uint8_t id = r.u8();
        const std::uint32_t size = r.length();
        // The section gets a reader limited to its declared size, so a wrong count or length
        // inside it cannot run on into the next section. An empty component, with nothing after
        // the preamble, skips the loop and is accepted.
        Reader body = r.sub(size);
        section(id, body, at, c);
    }
    --depth_;
    return c;
}

// Appends what one section holds to `c`. Section ids may repeat and come in any order, and each
// occurrence adds to the end of `definitions`, which keeps the binary order that index spaces
// depend on.
void Decoder::section(std::uint8_t id, Reader r, std::size_t section_at, Component& c) {
    // Reads a counted section: `read` yields one entry per call, whatever its type, and
    // Definition's variant takes it. The offset is noted before the entry is read, so it points at
    // the entry's first byte. The lambdas passed in capture the same `r`, so each one continues
    // where the previous entry ended.
    auto each = [&](auto read) {
        const std::uint32_t n = r.count();
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t at = r.pos();
            c.definitions.push_back(Definition{read(), at});
        }
        // The count and the byte size must agree. A section that declares 2 entries but has bytes
        // left after the second is refused, since those bytes would otherwise be dropped silently.
        if (!r.at_end()) fail_at(r.pos(), "section size mismatch");
    };
    switch (id) {
        // Custom sections go to `customs` and not to `definitions`, since they take no place in an
        // index space. The payload is whatever follows the name, may be empty, and is copied, so
        // it outlives the input; `offset` is where the payload starts, after the name.
        case 0: {
            CustomSection cs;
            cs.name = r.name();
            cs.offset = r.pos();
            const std::size_t n = r.remaining();
            const std::uint8_t* p = r.take(n);
            cs.payload.assign(p, p + n);
            c.customs.push_back(std::move(cs));
            return;
        }
        // A module section has no count: its whole body is one module. Two offsets are in play:
        // the definition records the section's id byte, while core_module gets the start of the
        // body, from which the module's own errors are measured.
        case 1: c.definitions.push_back(Definition{core_module(r, r.pos()), section_at}); return;
        case 2: return each([&] { return core_instance(r); });
        case 3: return each([&] { return core_type(r); });
        case 4: {
            // The body is a complete component with its own preamble. The recursion is bounded by
            // the depth check in component(), and an error in there carries on outwards as the
            // same exception.
            auto nested = std::make_shared<Component>(component(r));
            c.definitions.push_back(Definition{std::move(nested), section_at});
            return;
        }
        case 5: return each([&] { return instance(r); });
        case 6: return each([&] { return alias(r); });
        case 7: return each([&] { return type(r); });
        case 8: return each([&] { return canon(r); });
        case 9: {
            Start s;
            s.func = r.u32();
            const std::size_t args_at = r.pos();
            // The section holds a function index, an argument count and a result count, and both
            // counts must be 0. Each has its own offset, so the refusal points at the count that
            // is not.
            if (r.u32() != 0) refuse(args_at, "start functions taking values are");
            const std::size_t results_at = r.pos();
            if (r.u32() != 0) refuse(results_at, "start functions giving values are");
            if (!r.at_end()) fail_at(r.pos(), "section size mismatch");
            c.definitions.push_back(Definition{s, section_at});
            return;
        }
        // The braces matter: list initialisation evaluates left to right, so the name is read
        // before the type. As arguments of an ordinary function call the two reads could happen in
        // either order.
        case 10: return each([&] { return Import{name_attributes(r), externtype(r)}; });
        case 11: return each([&] {
            Export e;
            e.name = name_attributes(r);
            e.item = sortidx(r);
            const std::size_t at = r.pos();
            const std::uint8_t has = r.u8();
            // The declared type is optional, and without it `type` stays empty, which differs from
            // a default ExternType. A flag byte other than 0x00 or 0x01 is an error, so a misread
            // export does not pass as one without a type.
            if (has == 0x01) e.type = externtype(r);
            else if (has != 0x00) fail_at(at, "malformed optional export type");
            return e;
        });
        case 12: refuse(section_at, "value definitions are");
        default: fail_at(section_at, fmt::format("unknown section id {}", id));
    }
}

// Compiles the rest of `r` as one core module, at the point where it is met, so a bad module stops
// the decoding before any later section is read.
std::shared_ptr<const Module> Decoder::core_module(Reader r, std::size_t at) {
    const std::size_t n = r.remaining();
    const std::uint8_t* p = r.take(n);
    auto module = compile_module(std::span<const std::uint8_t>(p, n));
    // compile_module sees just the module's bytes and counts from their start, so `at` is added
    // back: an error at 12 in a module that begins at 30 is reported at 42. The error's kind is
    // passed on too, which keeps an unsupported feature apart from a malformed module.
    if (!module)
        fail_at(at + module.error().offset, fmt::format("core module: {}", module.error().message), module.error().kind);
    return *module;
}

Sort Decoder::core_sort(Reader& r) {
    const std::size_t at = r.pos();
    switch (r.u8()) {
        case 0x00: return Sort::CoreFunc;
        case 0x01: return Sort::CoreTable;
        case 0x02: return Sort::CoreMemory;
        case 0x03: return Sort::CoreGlobal;
        case 0x04: refuse(at, "core tags (exception handling proposal) are");
        case 0x10: return Sort::CoreType;
        case 0x11: return Sort::CoreModule;
        case 0x12: return Sort::CoreInstance;
        default: fail_at(at, "malformed core sort");
    }
}

// For places where only core items can stand: the sort is a single byte without the 0x00 prefix
// that sort() expects. Bytes 02 00 mean core memory 0 here, whereas sortidx would need 00 02 00.
SortIdx Decoder::core_sortidx(Reader& r) {
    SortIdx s;
    s.sort = core_sort(r);
    s.index = r.u32();
    return s;
}

// Component sorts take one byte and core sorts two, 0x00 being a prefix that hands over to
// core_sort: 01 is a func, 00 11 a core module. An error in the second byte is reported at that
// byte, as core_sort notes its own position.
Sort Decoder::sort(Reader& r) {
    const std::size_t at = r.pos();
    switch (r.u8()) {
        case 0x00: return core_sort(r);
        case 0x01: return Sort::Func;
        case 0x02: refuse(at, "value definitions are");
        case 0x03: return Sort::Type;
        case 0x04: return Sort::Component;
        case 0x05: return Sort::Instance;
        default: fail_at(at, "malformed sort");
    }
}

SortIdx Decoder::sortidx(Reader& r) {
    SortIdx s;
    s.sort = sort(r);
    s.index = r.u32();
    return s;
}

// Either instantiates a module with named arguments (0x00) or bundles existing core items under
// names (0x01). `instantiate` tells which, and the fields of the other form keep their defaults.
CoreInstance Decoder::core_instance(Reader& r) {
    CoreInstance ci;
    const std::size_t at = r.pos();
    const std::uint8_t op = r.u8();
    if (op == 0x00) {
        ci.module = r.u32();
        // An entry takes no fewer than 3 bytes, one each for the name's length, the sort and the
        // index, which matches the 3 given to count.
        const std::uint32_t n = r.count(3);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::string name = r.name();
            const std::size_t sort_at = r.pos();
            // 0x12 is the core instance sort of core_sort. No other sort is accepted, so the
            // argument is stored as a bare index without its sort.
            if (r.u8() != 0x12) fail_at(sort_at, "a core instantiation argument must be an instance");
            ci.args.emplace_back(std::move(name), r.u32());
        }
    } else if (op == 0x01) {
        ci.instantiate = false;
        const std::uint32_t n = r.count(3);
        for (std::uint32_t i = 0; i < n; ++i) {
            // The name is read into a local first because function arguments have no fixed order
            // of evaluation: with both reads inside emplace_back, the sort could be taken from the
            // bytes of the name.
            std::string name = r.name();
            ci.exports.emplace_back(std::move(name), core_sortidx(r));
        }
    } else {
        fail_at(at, "malformed core instance expression");
    }
    return ci;
}

Instance Decoder::instance(Reader& r) {
    Instance in;
    const std::size_t at = r.pos();
    const std::uint8_t op = r.u8();
    if (op == 0x00) {
        in.component = r.u32();
        const std::uint32_t n = r.count(3);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::string name = r.name();
            in.args.emplace_back(std::move(name), sortidx(r));
        }
    } else if (op == 0x01) {
        in.instantiate = false;
        const std::uint32_t n = r.count(3);
        for (std::uint32_t i = 0; i < n; ++i) {
            // Inline exports carry a full extern name, with a leading form byte, while the
            // instantiation arguments above are plain names. Mixing up the two readers would shift
            // everything after by a byte. The name's offset and attributes are not kept.
            std::string name = name_attributes(r).name;
            in.exports.emplace_back(std::move(name), sortidx(r));
        }
    } else {
        fail_at(at, "malformed instance expression");
    }
    return in;
}

// The sort comes before the target in the binary. An export alias names an item of an instance,
// while an outer alias has no name and gives a count of enclosing levels and an index there; the
// fields of the other form stay at their defaults.
Alias Decoder::alias(Reader& r) {
    Alias a;
    a.sort = sort(r);
    const std::size_t at = r.pos();
    switch (r.u8()) {
        case 0x00:
            a.target = Alias::Target::Export;
            a.instance = r.u32();
            a.name = r.name();
            break;
        case 0x01:
            a.target = Alias::Target::CoreExport;
            a.instance = r.u32();
            a.name = r.name();
            break;
        case 0x02:
            a.target = Alias::Target::Outer;
            a.outer_count = r.u32();
            a.outer_index = r.u32();
            break;
        default: fail_at(at, "malformed alias target");
    }
    return a;
}

// Shared by imports and exports of a core module type, whose entries differ just in the module
// name. With `with_module` false, `module` stays empty and the single name read is the export's.
wasm::Import Decoder::core_import(Reader& r, bool with_module) {
    wasm::Import im;
    im.offset = r.pos();
    if (with_module) im.module = r.name();
    im.name = r.name();
    const std::size_t at = r.pos();
    switch (r.u8()) {
        case 0x00:
            im.kind = ExternKind::Func;
            im.type_index = r.u32();
            break;
        case 0x01:
            im.kind = ExternKind::Table;
            im.table.elem = detail::read_reftype(r);
            im.table.limits = detail::read_limits(r, false);
            break;
        case 0x02:
            im.kind = ExternKind::Memory;
            im.memory.limits = detail::read_limits(r, true);
            break;
        case 0x03:
            im.kind = ExternKind::Global;
            im.global = detail::read_globaltype(r);
            break;
        case 0x04: refuse(at, "core tags (exception handling proposal) are");
        default: fail_at(at, "malformed core extern type");
    }
    return im;
}

// Reads a function type (0x60) or a module type (0x50). A module type can declare types of its
// own, which come back through this method, so that branch counts its depth while the function
// branch, which cannot nest, does not.
CoreType Decoder::core_type(Reader& r) {
    const std::size_t at = r.pos();
    const std::uint8_t op = r.u8();
    if (op == 0x60) {
        wasm::FuncType ft;
        const std::uint32_t np = r.count();
        for (std::uint32_t i = 0; i < np; ++i) ft.params.push_back(detail::read_valtype(r));
        const std::uint32_t nr = r.count();
        for (std::uint32_t i = 0; i < nr; ++i) ft.results.push_back(detail::read_valtype(r));
        return CoreType{ft};
    }
    if (op == 0x50) {
        if (++depth_ > kMaxDepth) fail_at(at, "types nested too deeply");
        auto mt = std::make_shared<CoreModuleType>();
        const std::uint32_t n = r.count();
        for (std::uint32_t i = 0; i < n; ++i) {
            CoreModuleDecl d;
            const std::size_t decl_at = r.pos();
            switch (r.u8()) {
                case 0x00:
                    d.kind = CoreModuleDecl::Kind::Import;
                    d.import = core_import(r, true);
                    break;
                case 0x01:
                    d.kind = CoreModuleDecl::Kind::Type;
                    d.type = core_type(r);
                    break;
                case 0x02: {
                    d.kind = CoreModuleDecl::Kind::Alias;
                    const std::size_t sort_at = r.pos();
                    // Only an outer alias (0x01) of a core type (0x10) is accepted, so neither
                    // byte needs storing. If the first byte is wrong the second is not read, and
                    // both cases report the position of the first.
                    if (r.u8() != 0x10 || r.u8() != 0x01) fail_at(sort_at, "malformed core alias");
                    d.outer_count = r.u32();
                    d.outer_index = r.u32();
                    break;
                }
                case 0x03:
                    d.kind = CoreModuleDecl::Kind::Export;
                    // An export's name and type share the `import` field, so `kind` must be
                    // checked before it is read as an import.
                    d.import = core_import(r, false);
                    break;
                default: fail_at(decl_at, "malformed core module declaration");
            }
            mt->decls.push_back(std::move(d));
        }
        --depth_;
        return CoreType{mt};
    }
    // These opcodes are known forms of core types, so they get the "not supported" text; any other
    // byte is reported as malformed with its value.
    if (op == 0x4e || op == 0x4f || op == 0x5e || op == 0x5f || op == 0x00)
        refuse(at, "core GC types (GC proposal) are");
    fail_at(at, fmt::format("malformed core type 0x{:02x}", op));
}

std::optional<ValType> Decoder::opt_valtype(Reader& r) {
    const std::size_t at = r.pos();
    const std::uint8_t has = r.u8();
    if (has == 0x00) return std::nullopt;
    if (has != 0x01) fail_at(at, "malformed optional value type");
    return valtype(r);
}

// A signed 33-bit number holds both cases: zero and above is a type index, and the 33rd bit leaves
// room for the full unsigned 32-bit range; below zero is an opcode. The byte 0x79 reads as -7, and
// -7 & 0x7f gives back 0x79, Prim::U32. The byte 0x05 is simply type index 5.
ValType Decoder::valtype(Reader& r) {
    const std::size_t at = r.pos();
    const std::int64_t v = r.s33();
    if (v >= 0) return ValType{false, Prim::Bool, static_cast<std::uint32_t>(v)};
    const auto op = static_cast<std::uint8_t>(v & 0x7f);
    if (op >= 0x73 && op <= 0x7f) return ValType{true, static_cast<Prim>(op), 0};
    if (op == 0x64) refuse_async(at, "the error-context type");
    fail_at(at, fmt::format("malformed value type 0x{:02x}", op));
}

// The caller has already read the opcode, so `at` is its position and errors about the whole type
// point there. Parts of a type are read with valtype, which yields a primitive or an index and no
// inline definition, so this method does not recurse and needs no depth count.
DefValType Decoder::defvaltype(Reader& r, std::uint8_t op, std::size_t at) {
    DefValType d;
    using K = DefValType::Kind;
    switch (op) {
        case 0x72: {
            d.kind = K::Record;
            const std::uint32_t n = r.count(2);
            // An empty record can be read perfectly well but is not allowed, hence Invalid. The
            // same test guards variants, tuples, flags and enums.
            if (n == 0) fail_at(at, "a record needs at least one field", CompileError::Kind::Invalid);
            for (std::uint32_t i = 0; i < n; ++i) {
                std::string label = r.name();
                d.fields.push_back(Field{std::move(label), valtype(r)});
            }
            return d;
        }
        case 0x71: {
            d.kind = K::Variant;
            const std::uint32_t n = r.count(3);
            if (n == 0) fail_at(at, "a variant needs at least one case", CompileError::Kind::Invalid);
            for (std::uint32_t i = 0; i < n; ++i) {
                Case cs;
                cs.label = r.name();
                cs.type = opt_valtype(r);
                const std::size_t refines_at = r.pos();
                // Each case ends with a byte that must be 0x00. It carries nothing to store but
                // has to be consumed, or the next case's label would start one byte early.
                if (r.u8() != 0x00) fail_at(refines_at, "variant case refinements are malformed");
                d.cases.push_back(std::move(cs));
            }
            return d;
        }
        case 0x70:
            d.kind = K::List;
            d.items.push_back(valtype(r));
            return d;
        case 0x67: refuse(at, "fixed-length lists are");
        case 0x6f: {
            d.kind = K::Tuple;
            const std::uint32_t n = r.count();
            if (n == 0) fail_at(at, "a tuple needs at least one type", CompileError::Kind::Invalid);
            for (std::uint32_t i = 0; i < n; ++i) d.items.push_back(valtype(r));
            return d;
        }
        case 0x6e:
        case 0x6d: {
            d.kind = op == 0x6e ? K::Flags : K::Enum;
            const std::uint32_t n = r.count();
            if (n == 0) fail_at(at, op == 0x6e ? "flags need at least one label" : "an enum needs at least one case",
                                CompileError::Kind::Invalid);
            // The limit holds for flags and not for enums, which share this branch: 32 labels
            // pass, 33 are refused. A flags value has one bit per label, while an enum value is a
            // single index.
            if (op == 0x6e && n > 32) fail_at(at, "flags may have at most 32 labels", CompileError::Kind::Invalid);
            for (std::uint32_t i = 0; i < n; ++i) d.labels.push_back(r.name());
            return d;
        }
        case 0x6b:
            d.kind = K::Option;
            d.items.push_back(valtype(r));
            return d;
        case 0x6a:
            d.kind = K::Result;
            // The order is fixed, ok and then err, and each may be absent on its own: 00 00 is a
            // result with no payload on either side, and 00 01 73 has just a string error.
            d.ok = opt_valtype(r);
            d.err = opt_valtype(r);
            return d;
        case 0x69:
        case 0x68:
            d.kind = op == 0x69 ? K::Own : K::Borrow;
            // The resource index is read unsigned, not through valtype: the byte 0x64 is index 100
            // here, while valtype would take it for the error-context opcode.
            d.resource = r.u32();
            return d;
        case 0x66: refuse_async(at, "the stream type");
        case 0x65: refuse_async(at, "the future type");
        case 0x64: refuse_async(at, "the error-context type");
        case 0x63: refuse(at, "map types are");
        default:
            // A type definition may be a bare primitive. The enumerators of Prim fill 0x73 to 0x7f
            // without a gap, so the cast gives a named value for each byte let through.
            if (op >= 0x73 && op <= 0x7f) {
                d.kind = K::Prim;
                d.prim = static_cast<Prim>(op);
                return d;
            }
            fail_at(at, fmt::format("malformed type 0x{:02x}", op));
    }
}

// Dispatches on the first byte: functions, component and instance types and resources are read
// here, and any other byte goes to defvaltype, which also reports the malformed ones. `offset` is
// taken before that byte, so it marks the start of the definition.
Type Decoder::type(Reader& r) {
    Type t;
    t.offset = r.pos();
    const std::uint8_t op = r.u8();
    switch (op) {
        case 0x40: {
            FuncType ft;
            const std::uint32_t n = r.count(2);
            for (std::uint32_t i = 0; i < n; ++i) {
                std::string label = r.name();
                ft.params.push_back(Field{std::move(label), valtype(r)});
            }
            const std::size_t results_at = r.pos();
            const std::uint8_t form = r.u8();
            if (form == 0x00) {
                ft.result = valtype(r);
            } else if (form == 0x01) {
                const std::size_t zero_at = r.pos();
                // A function without a result is written 01 00, a list of named results that is
                // empty, and leaves `result` unset. A count above zero would bring named results,
                // which are refused at the count.
                if (r.u8() != 0x00) refuse(zero_at, "named results are");
            } else {
                fail_at(results_at, "malformed result list");
            }
            t.def = std::move(ft);
            return t;
        }
        case 0x43: refuse_async(t.offset, "an async function type");
        case 0x41:
        case 0x42: {
            // This is the recursion type, decls, type. Counting before decls is called stops deep
            // nesting before the stack grows further, and the count is lowered afterwards so that
            // types side by side do not add up.
            if (++depth_ > kMaxDepth) fail_at(t.offset, "types nested too deeply");
            auto ds = decls(r, op == 0x41);
            --depth_;
            if (op == 0x41) t.def = ComponentType{std::move(ds)};
            else t.def = InstanceType{std::move(ds)};
            return t;
        }
        case 0x3f: {
            ResourceType rt;
            const std::size_t rep_at = r.pos();
            rt.rep = detail::read_valtype(r);
            if (rt.rep != wasm::ValType::I32)
                fail_at(rep_at, "a resource's representation must be i32", CompileError::Kind::Invalid);
            const std::size_t has_at = r.pos();
            const std::uint8_t has = r.u8();
            if (has == 0x01) rt.dtor = r.u32();
            else if (has != 0x00) fail_at(has_at, "malformed optional destructor");
            t.def = rt;
            return t;
        }
        default: t.def = defvaltype(r, op, t.offset); return t;
    }
}

// Component and instance types share this list. `component` decides whether an import declarator
// is allowed and how the error for an unknown one is worded.
std::vector<Decl> Decoder::decls(Reader& r, bool component) {
    std::vector<Decl> out;
    const std::uint32_t n = r.count(2);
    for (std::uint32_t i = 0; i < n; ++i) {
        Decl d;
        const std::size_t at = r.pos();
        const std::uint8_t op = r.u8();
        switch (op) {
            case 0x00:
                d.kind = Decl::Kind::CoreType;
                d.core_type = core_type(r);
                break;
            case 0x01:
                d.kind = Decl::Kind::Type;
                d.type = std::make_shared<Type>(type(r));
                break;
            case 0x02:
                d.kind = Decl::Kind::Alias;
                d.alias = alias(r);
                break;
            case 0x03:
                // Tested before the name is read, so the error points at the declarator itself and
                // not at something inside it.
                if (!component) fail_at(at, "an instance type cannot declare imports");
                d.kind = Decl::Kind::Import;
                d.name = name_attributes(r);
                d.extern_type = externtype(r);
                break;
            case 0x04:
                d.kind = Decl::Kind::Export;
                d.name = name_attributes(r);
                d.extern_type = externtype(r);
                break;
            default: fail_at(at, fmt::format("malformed {} type declarator", component ? "component" : "instance"));
        }
        out.push_back(std::move(d));
    }
    return out;
}

ExternType Decoder::externtype(Reader& r) {
    ExternType e;
    const std::size_t at = r.pos();
    switch (r.u8()) {
        case 0x00: {
            const std::size_t sort_at = r.pos();
            // 0x11 is the core module sort, the one core item that an import or export may declare
            // here, so `kind` records it and the byte is not kept.
            if (r.u8() != 0x11) fail_at(sort_at, "malformed core extern type");
            e.kind = ExternType::Kind::CoreModule;
            e.index = r.u32();
            return e;
        }
        case 0x01: e.kind = ExternType::Kind::Func; e.index = r.u32(); return e;
        case 0x02: refuse(at, "value imports and exports are");
        case 0x03: {
            e.kind = ExternType::Kind::Type;
            const std::size_t bound_at = r.pos();
            const std::uint8_t bound = r.u8();
            // For a (sub resource) bound no index follows, and `index` keeps its default 0. Check
            // `sub_resource` before using it, or the bound would look like equality with type 0.
            if (bound == 0x00) e.index = r.u32();
            else if (bound == 0x01) e.sub_resource = true;
            else fail_at(bound_at, "malformed type bound");
            return e;
        }
        case 0x04: e.kind = ExternType::Kind::Component; e.index = r.u32(); return e;
        case 0x05: e.kind = ExternType::Kind::Instance; e.index = r.u32(); return e;
        default: fail_at(at, "malformed extern type");
    }
}

// Forms 0x00 and 0x01 are read alike and the form is not recorded; 0x02 adds attributes after the
// name. `offset` is that of the form byte, one before the name's length.
ExternName Decoder::name_attributes(Reader& r) {
    ExternName n;
    n.offset = r.pos();
    const std::uint8_t form = r.u8();
    if (form > 0x02) fail_at(n.offset, "malformed extern name");
    n.name = r.name();
    if (form == 0x02) {
        // Attributes say nothing to the type checker; they are read past.
        const std::uint32_t count = r.count(2);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = r.pos();
            const std::uint8_t kind = r.u8();
            if (kind > 0x02) fail_at(at, "malformed name attribute");
            r.name();
        }
    }
    return n;
}

CanonOptions Decoder::options(Reader& r) {
    CanonOptions o;
    // `encoding` starts out as Utf8, so its value cannot show whether an option set it. The flag
    // can, and it also refuses the same encoding given twice.
    bool encoding_seen = false;
    const std::uint32_t n = r.count();
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t at = r.pos();
        const std::uint8_t op = r.u8();
        // The optional doubles as the mark that the option was given. Testing whether it is
        // engaged, not its value, means that a first `memory` of index 0 still makes a second one
        // an error.
        auto once = [&](std::optional<std::uint32_t>& slot, const char* what) {
            if (slot) fail_at(at, fmt::format("canonical option `{}` given twice", what), CompileError::Kind::Invalid);
            slot = r.u32();
        };
        switch (op) {
            case 0x00:
            case 0x01:
            case 0x02:
                if (encoding_seen) fail_at(at, "conflicting string encodings", CompileError::Kind::Invalid);
                encoding_seen = true;
                // The option bytes 0x00, 0x01 and 0x02 equal the enumerators' values in order, so
                // reordering StringEncoding would silently change which encoding is read.
                o.encoding = static_cast<StringEncoding>(op);
                break;
            case 0x03: once(o.memory, "memory"); break;
            case 0x04: once(o.realloc, "realloc"); break;
            case 0x05: once(o.post_return, "post-return"); break;
            case 0x06: refuse_async(at, "the `async` canonical option");
            case 0x07: refuse_async(at, "the `callback` canonical option");
            default: fail_at(at, "malformed canonical option");
        }
    }
    return o;
}

Canon Decoder::canon(Reader& r) {
    Canon c;
    const std::size_t at = r.pos();
    const std::uint8_t op = r.u8();
    // Lift and lower have a 0x00 byte between the opcode and the function index. It must be
    // checked and consumed before the index is read; the resource built-ins below have no such
    // byte.
    auto func_sort = [&] {
        const std::size_t sort_at = r.pos();
        if (r.u8() != 0x00) fail_at(sort_at, "malformed canonical definition");
    };
    switch (op) {
        case 0x00:
            func_sort();
            c.kind = Canon::Kind::Lift;
            c.func = r.u32();
            // The function type comes after the options, so these reads cannot be swapped or
            // grouped with the other index. A lower has no type, and its `type` stays 0.
            c.options = options(r);
            c.type = r.u32();
            return c;
        case 0x01:
            func_sort();
            c.kind = Canon::Kind::Lower;
            c.func = r.u32();
            c.options = options(r);
            return c;
        case 0x02:
        case 0x03:
        case 0x04:
            c.kind = op == 0x02 ? Canon::Kind::ResourceNew : op == 0x03 ? Canon::Kind::ResourceDrop : Canon::Kind::ResourceRep;
            c.type = r.u32();
            return c;
        default:
            if ((op >= 0x05 && op <= 0x25) || op == 0x0c) refuse_async(at, fmt::format("the task built-in 0x{:02x}", op));
            // This text brings its own "is", so it goes to refuse directly. Bytes between the two
            // ranges, such as 0x30, fall through to the malformed error.
            if ((op >= 0x26 && op <= 0x2d) || (op >= 0x40 && op <= 0x42))
                refuse(at, fmt::format("the thread built-in 0x{:02x} (shared-everything threads) is", op));
            fail_at(at, fmt::format("malformed canonical definition 0x{:02x}", op));
    }
}

}  // namespace

// The boundary between the decoder's exceptions and the expected result: a Failure thrown at any
// depth becomes a DecodeError with the same kind, message and offset. Other exceptions, such as
// std::bad_alloc, pass through to the caller.
std::expected<Component, DecodeError> decode_component(std::span<const std::uint8_t> bytes) {
    try {
        Decoder d(bytes);
        // The reader starts at position 0, so reported offsets count from the first byte of
        // `bytes`. Empty input fails in component() with "magic header not detected" at offset 0.
        return d.component(Reader(bytes.data(), 0, bytes.size()));
    } catch (const Failure& f) {
        return std::unexpected(DecodeError{f.kind, f.message, f.offset});
    }
}

}  // namespace qm::wasm::component
