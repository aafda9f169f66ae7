// The binary decoder: sections in their fixed order, every instruction of the supported
// proposals into Instr records, and a clear refusal for the proposals this runtime leaves out.
#include <fmt/format.h>

#include <cstring>

#include "wasm/module.hpp"
#include "wasm/parallel.hpp"
#include "wasm/reader.hpp"
#include "wasm/simd_ops.hpp"

namespace qm::wasm {

using detail::fail_at;
using detail::Failure;
using detail::Reader;
using detail::SimdShape;

std::string CompileError::text() const { return fmt::format("invalid module: {} at offset {}", message, offset); }

const char* type_name(ValType t) {
    switch (t) {
        case ValType::I32: return "i32";
        case ValType::I64: return "i64";
        case ValType::F32: return "f32";
        case ValType::F64: return "f64";
        case ValType::V128: return "v128";
        case ValType::FuncRef: return "funcref";
        case ValType::ExternRef: return "externref";
    }
    // The switch has no default, so a compiler can warn when an enumerator lacks a case. Only a
    // value outside the enumeration gets here, and it still yields a printable string.
    return "?";
}

const char* kind_name(ExternKind k) {
    switch (k) {
        case ExternKind::Func: return "function";
        case ExternKind::Table: return "table";
        case ExternKind::Memory: return "memory";
        case ExternKind::Global: return "global";
    }
    return "?";
}

// Spaces go between types only, so params i32 i64 with result f32 print as "[i32 i64] -> [f32]",
// and a type with neither prints as "[] -> []".
std::string to_string(const FuncType& type) {
    std::string s = "[";
    for (std::size_t i = 0; i < type.params.size(); ++i) s += fmt::format("{}{}", i ? " " : "", type_name(type.params[i]));
    s += "] -> [";
    for (std::size_t i = 0; i < type.results.size(); ++i)
        s += fmt::format("{}{}", i ? " " : "", type_name(type.results[i]));
    return s + "]";
}

// Names may repeat, so every exact match is returned, in the order the sections were stored; no
// match gives an empty vector. The pointers refer to elements of customs and must not be used
// after the module is gone or that list has changed.
std::vector<const CustomSection*> Module::custom_sections(std::string_view name) const {
    std::vector<const CustomSection*> out;
    for (const auto& c : customs)
        if (c.name == name) out.push_back(&c);
    return out;
}

namespace {

constexpr auto kUnsupported = CompileError::Kind::Unsupported;

// The phrase must end in its own verb, because " not supported" is appended: "shared memories
// (threads proposal) are" becomes a full sentence. The Unsupported kind lets a caller tell a
// binary that uses a left-out proposal from a malformed one.
[[noreturn]] void refuse(std::size_t at, std::string_view what) {
    fail_at(at, fmt::format("{} not supported", what), kUnsupported);
}

// Value type bytes of the typed-reference and GC proposals, refused rather than called malformed.
bool is_typed_ref_byte(std::uint8_t b) { return b == 0x63 || b == 0x64 || (b >= 0x65 && b <= 0x6E) || (b >= 0x71 && b <= 0x74); }

// A byte accepted here is cast straight to ValType by read_valtype, so this set and the
// enumerators must stay in step. The range covers the four number types and v128; 0x70 is funcref
// and 0x6F externref.
bool is_valtype_byte(std::uint8_t b) { return (b >= 0x7B && b <= 0x7F) || b == 0x70 || b == 0x6F; }

}  // namespace

namespace detail {

// The position is taken before the byte is consumed, so an error points at the type itself. Known
// types are tried first, then the refused proposals, and whatever is left counts as malformed.
ValType read_valtype(Reader& r) {
    const std::size_t at = r.pos();
    const std::uint8_t b = r.u8();
    if (is_valtype_byte(b)) return static_cast<ValType>(b);
    if (is_typed_ref_byte(b)) refuse(at, "typed references (function-references and GC proposals) are");
    fail_at(at, fmt::format("malformed value type 0x{:02x}", b));
}

// Narrower than read_valtype: a number type such as 0x7F is a valid value type but ends up here as
// a malformed reference type.
ValType read_reftype(Reader& r) {
    const std::size_t at = r.pos();
    const std::uint8_t b = r.u8();
    if (b == 0x70 || b == 0x6F) return static_cast<ValType>(b);
    if (is_typed_ref_byte(b)) refuse(at, "typed references (function-references and GC proposals) are");
    fail_at(at, fmt::format("malformed reference type 0x{:02x}", b));
}

// The flags byte decides what follows: 0x00 is a minimum alone, 0x01 a minimum and then a maximum.
// The proposal flags are tested before the general check, which would otherwise call them
// malformed. The memory argument changes only the wording of the 64-bit refusal. Whether min
// exceeds max is not examined here.
Limits read_limits(Reader& r, bool memory) {
    const std::size_t at = r.pos();
    const std::uint8_t flags = r.u8();
    if (flags == 0x02 || flags == 0x03) refuse(at, "shared memories (threads proposal) are");
    if (memory && flags >= 0x04 && flags <= 0x07) refuse(at, "64-bit memories (memory64 proposal) are");
    if (!memory && flags >= 0x04 && flags <= 0x07) refuse(at, "64-bit tables (memory64 proposal) are");
    if (flags > 0x01) fail_at(at, fmt::format("malformed limits flags 0x{:02x}", flags));
    Limits l;
    l.min = r.u32();
    if (flags == 0x01) l.max = r.u32();
    return l;
}

GlobalType read_globaltype(Reader& r) {
    GlobalType g;
    g.type = read_valtype(r);
    const std::size_t at = r.pos();
    const std::uint8_t m = r.u8();
    if (m > 1) fail_at(at, "malformed mutability");
    g.mut = m == 1;
    return g;
}

}  // namespace detail

using detail::read_globaltype;
using detail::read_limits;
using detail::read_reftype;
using detail::read_valtype;

namespace {

// The memory index of memory instructions: a byte that must be 0 while there is one memory.
void memory_zero(Reader& r) {
    const std::size_t at = r.pos();
    if (r.u8() != 0) refuse(at, "memory indices other than 0 (multi-memory proposal) are");
}

// Decodes one binary, once: run() fills m_ section by section and then moves it out. The input is
// only viewed, so it must stay alive during the run, while custom payloads and data bytes are
// copied into the module. Errors leave as Failure exceptions, which decode_module turns into a
// result.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    Module run();

private:
    void section_types(Reader& r);
    void section_imports(Reader& r);
    void section_functions(Reader& r);
    void section_tables(Reader& r);
    void section_memories(Reader& r);
    void section_globals(Reader& r);
    void section_exports(Reader& r);
    void section_elems(Reader& r);
    void section_code(Reader& r);
    void section_datas(Reader& r);
    ConstExpr const_expr(Reader& r);
    // Where the immediates too large for a record go, and what a body tells the module.
    struct Sink {
        std::vector<Instr>& out;
        // Null for constant expressions, which keep just the offset of their start; for a body it
        // gains one entry per instruction.
        std::vector<std::uint32_t>* offsets;
        // These two tables are only appended to. An instruction stores an index into them, so
        // entries must not be reordered or removed once instructions refer to them.
        std::vector<V128>& v128_constants;
        std::vector<std::uint32_t>& branch_depths;
        std::size_t data_count_use = 0;  // offset of the first memory.init or data.drop, 0 when none
    };
    // Decodes instructions up to and including the `end` that closes the outermost level. Reads
    // nothing of the module, so bodies can be decoded on several threads.
    static void code(Reader& r, Sink& sink);
    static void memarg(Reader& r, Instr& in);
    void body(Reader r, Function& f, std::size_t& data_count_use);

    std::span<const std::uint8_t> bytes_;
    Module m_;
    std::vector<std::uint32_t> declared_funcs_;  // function section type indices
    // Final by the time the code section is read, because the data count section ranks before it.
    bool has_data_count_ = false;
};

// Checks the header, then walks the sections, giving each its own bounded reader. The agreements
// between sections that may be absent can only be tested after the loop, since a missing section
// runs no code of its own.
Module Decoder::run() {
    Reader r(bytes_.data(), 0, bytes_.size());
    static constexpr std::uint8_t kMagic[4] = {0x00, 0x61, 0x73, 0x6D};
    // The size test comes first so that memcmp does not read past a short or empty input.
    if (bytes_.size() < 4 || std::memcmp(bytes_.data(), kMagic, 4) != 0) fail_at(0, "magic header not detected");
    r.take(4);
    if (r.remaining() < 4) fail_at(4, "unexpected end: binary version missing");
    const std::uint32_t version = r.fixed32();
    if (version != 1) {
        // Components share the magic and put their layer in the version's upper half.
        if ((version >> 16) == 1) refuse(4, "component binaries (where a core module was expected) are");
        fail_at(4, fmt::format("unknown binary version 0x{:x}", version));
    }

    // Order ranks of the known sections; the data count section sits between elements and code.
    auto rank = [](std::uint8_t id) -> int {
        // Indexed by section id. Ids 10 (code) and 11 (data) rank 11 and 12, which leaves rank 10
        // for id 12 (data count). So the id order 9, 12, 10, 11 gives ranks 9, 10, 11, 12 and
        // passes.
        static constexpr int kRank[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 10};
        return id <= 12 ? kRank[id] : -1;
    };
    int last = 0;
    bool saw_code = false;
    while (!r.at_end()) {
        const std::size_t id_at = r.pos();
        const std::uint8_t id = r.u8();
        if (id == 13) refuse(id_at, "the tag section (exception-handling proposal) is");
        if (id > 12) fail_at(id_at, fmt::format("malformed section id {}", id));
        const std::size_t size_at = r.pos();
        const std::uint32_t size = r.u32();
        // Checked before the sub-reader is made, so the error points at the size field and not at
        // some later read.
        if (size > r.remaining()) fail_at(size_at, "section size out of bounds: unexpected end");
        Reader s = r.sub(size);
        // Custom sections may stand anywhere and repeat, so they neither face the order check nor
        // move last. For the others the rank must strictly rise, which rejects repeats with the
        // same comparison.
        if (id != 0) {
            const int k = rank(id);
            if (k <= last) fail_at(id_at, fmt::format("unexpected section {}: sections out of order or repeated", id));
            last = k;
        }
        switch (id) {
            case 0: {
                CustomSection c;
                c.name = s.name();
                c.offset = s.pos();
                // Whatever follows the name is payload. Taking all of it also satisfies the
                // end-of-section check below.
                const std::size_t n = s.remaining();
                const std::uint8_t* p = s.take(n);
                c.payload.assign(p, p + n);
                m_.customs.push_back(std::move(c));
                break;
            }
            case 1: section_types(s); break;
            case 2: section_imports(s); break;
            case 3: section_functions(s); break;
            case 4: section_tables(s); break;
            case 5: section_memories(s); break;
            case 6: section_globals(s); break;
            case 7: section_exports(s); break;
            case 8:
                // Taken before the index is read, so that a later complaint about the start
                // function can point at it.
                m_.start_offset = s.pos();
                m_.start = s.u32();
                break;
            case 9: section_elems(s); break;
            case 10: section_code(s); saw_code = true; break;
            case 11: section_datas(s); break;
            case 12:
                m_.data_count = s.u32();
                has_data_count_ = true;
                break;
        }
        // A section must use exactly its declared size; bytes left over mean that the size and the
        // contents disagree.
        if (!s.at_end()) fail_at(s.pos(), "section size mismatch");
    }
    // A code section compares the counts itself, so this covers only the absent one. A function
    // section that declares nothing may go without a code section.
    if (!saw_code && !declared_funcs_.empty())
        fail_at(bytes_.size(), "function and code section have inconsistent lengths");
    // An absent data section counts as zero segments: a data count of 0 then passes and a count of
    // 3 fails.
    if (m_.data_count && *m_.data_count != m_.datas.size())
        fail_at(bytes_.size(), "data count and data section have inconsistent lengths");
    // m_ is a member, so without the move the whole module would be copied. The decoder is not
    // usable for a second run afterwards.
    return std::move(m_);
}

void Decoder::section_types(Reader& r) {
    const std::uint32_t n = r.count();
    m_.types.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t at = r.pos();
        const std::uint8_t form = r.u8();
        // Tested ahead of the 0x60 check so that GC type forms are refused as unsupported instead
        // of being called malformed.
        if (form == 0x5E || form == 0x5F || form == 0x50 || form == 0x4F || form == 0x4E)
            refuse(at, "struct, array, sub and rec types (GC proposal) are");
        if (form != 0x60) fail_at(at, fmt::format("malformed function type form 0x{:02x}", form));
        FuncType t;
        const std::uint32_t np = r.count();
        for (std::uint32_t k = 0; k < np; ++k) t.params.push_back(read_valtype(r));
        const std::uint32_t nr = r.count();
        for (std::uint32_t k = 0; k < nr; ++k) t.results.push_back(read_valtype(r));
        // The slot totals are summed once per type and kept apart from the number of values,
        // because slot_count decides how many slots each value takes.
        for (ValType v : t.params) t.param_slots += slot_count(v);
        for (ValType v : t.results) t.result_slots += slot_count(v);
        m_.types.push_back(std::move(t));
    }
}

// Imports take the lowest indices of each index space, which holds because this section must come
// before those that define functions, tables, memories and globals. With 2 imported functions and
// 3 declared ones, func_types has 5 entries and functions has 3, so function index 4 has its body
// at functions[4 - 2].
void Decoder::section_imports(Reader& r) {
    const std::uint32_t n = r.count(4);
    for (std::uint32_t i = 0; i < n; ++i) {
        Import im;
        im.offset = r.pos();
        im.module = r.name();
        im.name = r.name();
        const std::size_t at = r.pos();
        const std::uint8_t kind = r.u8();
        switch (kind) {
            case 0x00:
                im.kind = ExternKind::Func;
                im.type_index = r.u32();
                m_.func_types.push_back(im.type_index);
                m_.func_offsets.push_back(im.offset);
                ++m_.imported_funcs;
                break;
            case 0x01:
                im.kind = ExternKind::Table;
                im.table.elem = read_reftype(r);
                im.table.limits = read_limits(r, false);
                m_.tables.push_back(im.table);
                m_.table_offsets.push_back(im.offset);
                ++m_.imported_tables;
                break;
            case 0x02:
                im.kind = ExternKind::Memory;
                im.memory.limits = read_limits(r, true);
                m_.memories.push_back(im.memory);
                m_.memory_offsets.push_back(im.offset);
                ++m_.imported_memories;
                break;
            case 0x03:
                im.kind = ExternKind::Global;
                im.global = read_globaltype(r);
                m_.globals.push_back(im.global);
                ++m_.imported_globals;
                break;
            case 0x04: refuse(at, "tag imports (exception-handling proposal) are");
            default: fail_at(at, fmt::format("malformed import kind 0x{:02x}", kind));
        }
        m_.imports.push_back(std::move(im));
    }
}

void Decoder::section_functions(Reader& r) {
    const std::uint32_t n = r.count();
    declared_funcs_.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        m_.func_offsets.push_back(r.pos());
        const std::uint32_t t = r.u32();
        // Stored twice on purpose: declared_funcs_ lines up with the bodies of the code section,
        // whereas func_types also counts the imports.
        declared_funcs_.push_back(t);
        m_.func_types.push_back(t);
    }
}

void Decoder::section_tables(Reader& r) {
    const std::uint32_t n = r.count(2);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t at = r.pos();
        // 0x40 stands where the element type is expected, and read_reftype would call it
        // malformed, so it has to be peeked at first.
        if (r.peek() == 0x40) refuse(at, "tables with initialiser expressions (function-references proposal) are");
        m_.table_offsets.push_back(at);
        TableType t;
        t.elem = read_reftype(r);
        t.limits = read_limits(r, false);
        m_.tables.push_back(t);
    }
}

void Decoder::section_memories(Reader& r) {
    const std::uint32_t n = r.count(2);
    for (std::uint32_t i = 0; i < n; ++i) {
        m_.memory_offsets.push_back(r.pos());
        m_.memories.push_back(MemoryType{read_limits(r, true)});
    }
}

void Decoder::section_globals(Reader& r) {
    const std::uint32_t n = r.count(3);
    for (std::uint32_t i = 0; i < n; ++i) {
        Global g;
        g.type = read_globaltype(r);
        g.init = const_expr(r);
        // globals covers imported and defined globals, global_inits only the defined ones. With 1
        // import, global 3 has its initialiser at global_inits[2]. The type is copied before the
        // next line moves g away.
        m_.globals.push_back(g.type);
        m_.global_inits.push_back(std::move(g));
    }
}

void Decoder::section_exports(Reader& r) {
    const std::uint32_t n = r.count(3);
    for (std::uint32_t i = 0; i < n; ++i) {
        Export e;
        e.offset = r.pos();
        e.name = r.name();
        const std::size_t at = r.pos();
        const std::uint8_t kind = r.u8();
        if (kind == 0x04) refuse(at, "tag exports (exception-handling proposal) are");
        if (kind > 0x03) fail_at(at, fmt::format("malformed export kind 0x{:02x}", kind));
        // The cast relies on kinds 0 to 3 matching the ExternKind values, which the range check
        // above guards. Index ranges and duplicate names are not examined while decoding.
        e.kind = static_cast<ExternKind>(kind);
        e.index = r.u32();
        m_.exports.push_back(std::move(e));
    }
}

// Uses the same decoder as function bodies, so any supported instruction is accepted here,
// constant or not. Vector constants go into the module's table, while a body's go into its
// function's, so the same index means different entries depending on where the instruction stands.
ConstExpr Decoder::const_expr(Reader& r) {
    ConstExpr e;
    e.offset = r.pos();
    std::vector<std::uint32_t> depths;  // a br_table is no constant; the validator says so
    Sink sink{e.code, nullptr, m_.v128_constants, depths};
    code(r, sink);
    return e;
}

void Decoder::section_elems(Reader& r) {
    const std::uint32_t n = r.count();
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t at = r.pos();
        const std::uint32_t flags = r.u32();
        if (flags > 7) fail_at(at, fmt::format("malformed elements segment kind {}", flags));
        ElemSegment seg;
        seg.offset_in_binary = at;
        // The three low bits are independent choices. Flags 6 (binary 110) is active with an
        // explicit table and expression items: table index, offset, reference type, then items.
        // Flags 3 (binary 011) is declarative with an element kind and plain function indices.
        const bool passive_or_declared = flags & 1;
        const bool explicit_table = flags & 2;
        const bool exprs = flags & 4;
        if (!passive_or_declared) {
            seg.mode = SegmentMode::Active;
            if (explicit_table) seg.table = r.u32();
            seg.offset = const_expr(r);
        } else {
            // Without an active offset, the second bit no longer announces a table index; it tells
            // declarative from passive.
            seg.mode = explicit_table ? SegmentMode::Declarative : SegmentMode::Passive;
        }
        // Forms 0 and 4 imply funcref; the others state an element kind (indices) or type.
        if (flags != 0 && flags != 4) {
            if (exprs) {
                seg.type = read_reftype(r);
            } else {
                const std::size_t kat = r.pos();
                if (r.u8() != 0x00) fail_at(kat, "malformed element kind");
                seg.type = ValType::FuncRef;
            }
        }
        const std::uint32_t count = r.count();
        seg.items.reserve(count);
        for (std::uint32_t k = 0; k < count; ++k) {
            if (exprs) {
                seg.items.push_back(const_expr(r));
            } else {
                ConstExpr e;
                e.offset = r.pos();
                // A plain function index is rewritten as the expression "ref.func index, end", so
                // later stages meet a single form of item whichever encoding the segment used.
                e.code.push_back(Instr{op::RefFunc, 0, 0, r.u32(), 0});
                e.code.push_back(Instr{op::End, 0, 0, 0, 0});
                seg.items.push_back(std::move(e));
            }
        }
        m_.elems.push_back(std::move(seg));
    }
}

void Decoder::section_datas(Reader& r) {
    const std::uint32_t n = r.count();
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t at = r.pos();
        const std::uint32_t flags = r.u32();
        DataSegment d;
        d.offset_in_binary = at;
        switch (flags) {
            case 0: d.offset = const_expr(r); break;
            // A passive segment has no offset expression; its length follows the flags directly.
            case 1: d.mode = SegmentMode::Passive; break;
            case 2:
                d.memory = r.u32();
                d.offset = const_expr(r);
                break;
            default: fail_at(at, fmt::format("malformed data segment kind {}", flags));
        }
        const std::uint32_t len = r.length();
        // Taken after the length, so it is the position of the first content byte, while
        // offset_in_binary is that of the segment's flags.
        d.data_offset = r.pos();
        const std::uint8_t* p = r.take(len);
        d.bytes.assign(p, p + len);
        m_.datas.push_back(std::move(d));
    }
}

// Works in two passes: the bodies are cut out one after another using their sizes, then decoded,
// possibly on several threads. Each body starts where the previous one ends, so the cutting has to
// be sequential.
void Decoder::section_code(Reader& r) {
    const std::size_t count_at = r.pos();
    const std::uint32_t n = r.count();
    if (n != declared_funcs_.size()) fail_at(count_at, "function and code section have inconsistent lengths");
    // Sized before any decoding starts, because the threads hold references to the elements and a
    // growing vector would invalidate them.
    m_.functions.resize(n);
    std::vector<Reader> bodies;
    bodies.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        m_.functions[i].type_index = declared_funcs_[i];
        const std::uint32_t size = r.length();
        bodies.push_back(r.sub(size));
    }
    std::vector<std::size_t> data_count_use(n, 0);
    // Each call touches only its own reader, function and slot of data_count_use, so no locking is
    // needed between bodies.
    detail::for_each_body(n, r.end() - count_at, [&](std::size_t i) { body(bodies[i], m_.functions[i], data_count_use[i]); });
    // Bodies only record the offset, and the check runs here in function order, so the lowest
    // offending offset is reported no matter which thread finished first.
    for (std::size_t use : data_count_use)
        if (use && !has_data_count_) fail_at(use, "data count section required");
}

// The reader is passed by value, giving the body its own cursor. Locals come first as runs of one
// type, then the instructions, which must end exactly where the body does.
void Decoder::body(Reader r, Function& f, std::size_t& data_count_use) {
    f.body_offset = r.pos();
    const std::uint32_t runs = r.count(2);
    std::uint64_t total = 0;
    for (std::uint32_t k = 0; k < runs; ++k) {
        const std::size_t at = r.pos();
        LocalRun run;
        run.count = r.u32();
        run.type = read_valtype(r);
        // The sum is 64 bits wide: runs of 0xFFFFFFFF and 1 add up to 0x100000000 and are
        // rejected, where 32 bits would wrap to 0. Testing after every run keeps the sum itself
        // from overflowing.
        total += run.count;
        if (total > 0xFFFFFFFFull) fail_at(at, "too many locals");
        f.local_runs.push_back(run);
    }
    // Frames are flat arrays of slots; a function that declares more locals than this is
    // refused rather than given gigabytes of frame.
    constexpr std::uint64_t kMaxLocals = 50000;
    // Must come before the reserve and insert below, since a few bytes of run headers can declare
    // billions of locals.
    if (total > kMaxLocals)
        fail_at(f.body_offset, fmt::format("too many locals ({}, at most {})", total, kMaxLocals), kUnsupported);
    f.locals.reserve(static_cast<std::size_t>(total));
    // Expands the runs to one entry per local: two i32 and one f64 become i32, i32, f64.
    // Parameters are not included, as they belong to the function type.
    for (const LocalRun& run : f.local_runs) f.locals.insert(f.locals.end(), run.count, run.type);
    // Decode into this thread's scratch space, then copy once at the exact size.
    thread_local std::vector<Instr> scratch_code;
    thread_local std::vector<std::uint32_t> scratch_offsets;
    // Cleared on entry and not on exit, because a body that failed leaves its instructions behind
    // in this thread's scratch space. Clearing keeps the capacity for the next body.
    scratch_code.clear();
    scratch_offsets.clear();
    Sink sink{scratch_code, &scratch_offsets, f.v128_constants, f.branch_depths};
    code(r, sink);
    f.code.assign(scratch_code.begin(), scratch_code.end());
    f.offsets.assign(scratch_offsets.begin(), scratch_offsets.end());
    data_count_use = sink.data_count_use;
    if (!r.at_end()) fail_at(r.pos(), "section size mismatch: bytes after the function's end");
}

// Puts the alignment exponent in a and the offset in b. Bit 0x40 of the first field would announce
// a memory index before the offset, so 0x42 means alignment 2 plus an index and is refused.
// Whether the alignment suits the access is not judged here.
void Decoder::memarg(Reader& r, Instr& in) {
    const std::size_t at = r.pos();
    const std::uint32_t align = r.u32();
    if (align & 0x40) refuse(at, "memory indices in memory instructions (multi-memory proposal) are");
    in.a = align;
    in.b = r.u32();
}

// Reads one instruction per turn and appends one record, the closing end included. Depth counts
// the open blocks: for "block, nop, end, end" it goes to 1, the first end brings it back to 0, and
// the second finds 0 and returns. Operand types and index ranges are not checked.
void Decoder::code(Reader& r, Sink& sink) {
    int depth = 0;
    for (;;) {
        const std::size_t at = r.pos();
        if (r.at_end()) fail_at(at, "unexpected end of code: missing end");
        const std::uint8_t opcode = r.u8();
        Instr in;
        in.op = opcode;
        switch (opcode) {
            case 0x00: case 0x01: case 0x0F: case 0x1A: case 0x1B: case 0xD1:
                break;
            case 0x02: case 0x03: case 0x04: {
                ++depth;
                const std::size_t bat = r.pos();
                // Only peeked at, because a type index is a multi-byte signed number that needs
                // this byte again. The field x records the form: 0 for no result, 1 for a single
                // value type in a, 2 for a type index in a.
                const std::uint8_t b = r.peek();
                if (b == 0x40) {
                    r.u8();
                    in.x = 0;
                } else if (is_valtype_byte(b)) {
                    r.u8();
                    in.x = 1;
                    in.a = b;
                } else {
                    if (is_typed_ref_byte(b)) refuse(bat, "typed references (function-references and GC proposals) are");
                    const std::int64_t idx = r.s33();
                    // One-byte value types are negative numbers in this encoding and were handled
                    // above. Byte 0x05 is type index 5; 0x7A decodes to -6, names no type and
                    // fails.
                    if (idx < 0) fail_at(bat, "malformed block type");
                    in.x = 2;
                    in.a = static_cast<std::uint32_t>(idx);
                }
                break;
            }
            // An else neither opens nor closes a level: the enclosing if counted it, and one end
            // closes both arms.
            case 0x05: break;
            case 0x0B: break;
            case 0x0C: case 0x0D: in.a = r.u32(); break;
            case 0x0E: {
                const std::uint32_t n = r.count();
                // The targets go into one consecutive run, with a as its start and b as its
                // length. If 4 depths are already stored and n is 2, a is 4, three depths are read
                // and b is 3; the last of them is the default target, hence the inclusive loop
                // bound.
                in.a = static_cast<std::uint32_t>(sink.branch_depths.size());
                for (std::uint32_t k = 0; k <= n; ++k) sink.branch_depths.push_back(r.u32());
                in.b = std::uint64_t{n} + 1;
                break;
            }
            case 0x10: case 0x12: in.a = r.u32(); break;
            case 0x11: case 0x13:
                in.a = r.u32();
                in.b = r.u32();
                break;
            case 0x1C: {
                const std::uint32_t n = r.count();
                // All the types are read to keep the stream in step, but only the first is kept. A
                // list of two still decodes, with b as 2 to show it.
                in.b = n;
                for (std::uint32_t k = 0; k < n; ++k) {
                    const ValType t = read_valtype(r);
                    if (k == 0) in.a = static_cast<std::uint32_t>(t);
                }
                break;
            }
            case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
                in.a = r.u32();
                break;
            case 0x3F: case 0x40: memory_zero(r); break;
            // Constants are kept as bit patterns: i32.const -1 becomes 0xFFFFFFFF in a. The float
            // constants below are likewise taken as raw bits, so NaN payloads are not disturbed.
            case 0x41: in.a = static_cast<std::uint32_t>(r.s32()); break;
            case 0x42: in.b = static_cast<std::uint64_t>(r.s64()); break;
            case 0x43: in.b = r.fixed32(); break;
            case 0x44: in.b = r.fixed64(); break;
            case 0xD0: in.x = static_cast<std::uint8_t>(read_reftype(r)); break;
            case 0xD2: in.a = r.u32(); break;
            case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x18: case 0x19: case 0x1F:
                refuse(at, fmt::format("opcode 0x{:02x} (exception-handling proposal) is", opcode));
            case 0x14: case 0x15: case 0xD3: case 0xD4: case 0xD5: case 0xD6:
                refuse(at, fmt::format("opcode 0x{:02x} (function-references and GC proposals) is", opcode));
            case 0xFB: refuse(at, "the 0xfb prefix (GC proposal) is");
            case 0xFE: refuse(at, "the 0xfe prefix (threads proposal) is");
            case 0xFC: {
                const std::uint32_t sub = r.u32();
                // The bound comes before the sum below, so sub always fits the range above
                // kPrefixFC.
                if (sub > 17) fail_at(at, fmt::format("illegal opcode 0xfc {}", sub));
                in.op = static_cast<std::uint16_t>(kPrefixFC + sub);
                switch (sub) {
                    case 8:
                        in.a = r.u32();
                        memory_zero(r);
                        // Only the first use is kept. Zero can mean "none" because the 8-byte
                        // header puts every instruction at a higher offset.
                        if (!sink.data_count_use) sink.data_count_use = at;
                        break;
                    case 9:
                        in.a = r.u32();
                        if (!sink.data_count_use) sink.data_count_use = at;
                        break;
                    case 10:
                        // memory.copy encodes two memory indices, destination and source, and both
                        // must be 0.
                        memory_zero(r);
                        memory_zero(r);
                        break;
                    case 11: memory_zero(r); break;
                    case 12: case 14:
                        in.a = r.u32();
                        in.b = r.u32();
                        break;
                    case 13: case 15: case 16: case 17: in.a = r.u32(); break;
                    default: break;
                }
                break;
            }
            case 0xFD: {
                const std::uint32_t sub = r.u32();
                const detail::SimdInfo info = detail::simd_info(sub);
                // Unknown numbers have to stop here, before the narrowing cast below could turn a
                // large one into some other opcode.
                if (info.shape == SimdShape::None) fail_at(at, fmt::format("illegal opcode 0xfd {}", sub));
                in.op = static_cast<std::uint16_t>(kPrefixFD + sub);
                switch (info.shape) {
                    case SimdShape::Load: case SimdShape::Store: memarg(r, in); break;
                    case SimdShape::LoadLane: case SimdShape::StoreLane:
                        memarg(r, in);
                        in.x = r.u8();
                        break;
                    // The 16 lane selectors of a shuffle are stored like a vector constant, being
                    // too large for the record.
                    case SimdShape::Const: case SimdShape::Shuffle: {
                        V128 v;
                        std::memcpy(v.data(), r.take(16), 16);
                        in.a = static_cast<std::uint32_t>(sink.v128_constants.size());
                        sink.v128_constants.push_back(v);
                        break;
                    }
                    case SimdShape::ExtractLane: case SimdShape::ReplaceLane: in.x = r.u8(); break;
                    default: break;
                }
                break;
            }
            default:
                if (opcode >= 0x28 && opcode <= 0x3E) {
                    memarg(r, in);
                } else if ((opcode >= 0x45 && opcode <= 0xC4)) {
                    // numeric instructions take no immediates
                } else {
                    fail_at(at, fmt::format("illegal opcode 0x{:02x}", opcode));
                }
        }
        sink.out.push_back(in);
        // Kept in step with out, so offsets[i] is where instruction i starts, prefix byte
        // included.
        if (sink.offsets) sink.offsets->push_back(static_cast<std::uint32_t>(at));
        // Tested after the push so that the final end is part of the code.
        if (opcode == 0x0B) {
            if (depth == 0) return;
            --depth;
        }
    }
}

}  // namespace

// Turns a Failure into an error value with its kind, message and offset. Other exceptions, such as
// running out of memory, pass through to the caller. Success means that the binary is well formed,
// not that its types and indices have been validated.
std::expected<Module, CompileError> decode_module(std::span<const std::uint8_t> bytes) {
    try {
        return Decoder(bytes).run();
    } catch (const Failure& f) {
        return std::unexpected(CompileError{f.kind, f.message, f.offset});
    }
}

}  // namespace qm::wasm
