// The canonical ABI's layout and flattening against the executable definitions beside the
// checkout: seeded random types, each laid out here and by definitions.py under python3.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/env.hpp"
#include "core/platform/process.hpp"
#include "temp_env.hpp"
#include "wasm/component/abi.hpp"

using namespace qm::wasm::component;

namespace {

using K = CType::Kind;

// One type in two forms: the tree our functions take, and the Python expression that constructs
// the same type for the definitions. TypeMaker::make builds both from the same rolls, and a
// comparison means something only while the two describe one type.
struct Generated {
    CTypePtr type;
    std::string python;
};

class TypeMaker {
public:
    // Without pointers: no strings, lists or handles, so any bytes are a whole value.
    // Without handles, the definitions need no resource table to read a value.
    TypeMaker(unsigned seed, bool without_pointers = false, bool without_handles = false)
        : rng_(seed), flat_only_(without_pointers), no_handles_(without_handles || without_pointers) {}

    // Builds the type and its Python text side by side. Picks 0 to 12 are the primitives in table
    // order, 13 to 20 the compound kinds, and 21 a handle. Children are made at `depth - 1`, and
    // at depth zero only primitives are drawn, so the recursion ends: make(3) nests at most three
    // compound types above a primitive.
    Generated make(int depth) {
        // An unwanted pick is drawn again until it is allowed. Pick 12 is the string and 13 the
        // list, the two kinds that hold pointers; the second draw goes up to 20 only, so it can't
        // bring back a handle.
        int pick = depth <= 0 ? roll(13) : roll(22);
        while ((flat_only_ && (pick == 12 || pick == 13)) || (no_handles_ && pick >= 21)) pick = depth <= 0 ? roll(13) : roll(21);
        if (pick < 13) {
            // This table and the one below are read with the same index and must keep the same
            // order. String has to stay at 12 as well, because the redraw above excludes it by
            // number.
            static constexpr Prim kPrims[] = {Prim::Bool, Prim::S8, Prim::U8, Prim::S16, Prim::U16, Prim::S32, Prim::U32,
                                              Prim::S64, Prim::U64, Prim::F32, Prim::F64, Prim::Char, Prim::String};
            static constexpr const char* kNames[] = {"BoolType", "S8Type", "U8Type", "S16Type", "U16Type", "S32Type", "U32Type",
                                                     "S64Type", "U64Type", "F32Type", "F64Type", "CharType", "StringType"};
            return {node(CType{.kind = K::Prim, .prim = kPrims[pick]}), fmt::format("{}()", kNames[pick])};
        }
        CType t;
        std::string py;
        switch (pick) {
            case 13: {
                auto e = make(depth - 1);
                t.kind = K::List;
                t.items = {e.type};
                py = fmt::format("ListType({})", e.python);
                break;
            }
            case 14:
            case 15: {
                // Records keep their fields in `named`, tuples in `items`; random_value and show
                // rely on that difference when they look up a field's type.
                const bool record = pick == 14;
                t.kind = record ? K::Record : K::Tuple;
                std::vector<std::string> parts;
                // One to four fields, never none. The bound is rolled once, in the loop's
                // initialiser, before any field is made.
                for (int i = 0, n = 1 + roll(4); i < n; ++i) {
                    auto f = make(depth - 1);
                    if (record) {
                        t.named.emplace_back(fmt::format("f{}", i), f.type);
                        parts.push_back(fmt::format("FieldType('f{}', {})", i, f.python));
                    } else {
                        t.items.push_back(f.type);
                        parts.push_back(f.python);
                    }
                }
                py = fmt::format("{}([{}])", record ? "RecordType" : "TupleType", fmt::join(parts, ", "));
                break;
            }
            case 16: {
                t.kind = K::Variant;
                std::vector<std::string> parts;
                for (int i = 0, n = 1 + roll(4); i < n; ++i) {
                    // About one case in three has no payload. It is a null type pointer here and
                    // None in the Python text, and code that walks the cases has to check for it.
                    if (roll(3) == 0) {
                        t.named.emplace_back(fmt::format("c{}", i), nullptr);
                        parts.push_back(fmt::format("CaseType('c{}', None)", i));
                    } else {
                        auto c = make(depth - 1);
                        t.named.emplace_back(fmt::format("c{}", i), c.type);
                        parts.push_back(fmt::format("CaseType('c{}', {})", i, c.python));
                    }
                }
                py = fmt::format("VariantType([{}])", fmt::join(parts, ", "));
                break;
            }
            case 17:
            case 18: {
                const bool flags = pick == 17;
                t.kind = flags ? K::Flags : K::Enum;
                // Sizes around the widths' edges: 8/9 and 16/17 flags, 256/257 enum cases.
                static constexpr int kFlagCounts[] = {1, 8, 9, 16, 17, 32};
                // 256 cases are numbered 0 to 255 and still fit a one-byte discriminant; the
                // 257th, number 256, needs a second byte.
                static constexpr int kEnumCounts[] = {1, 3, 256, 257};
                const int n = flags ? kFlagCounts[roll(6)] : kEnumCounts[roll(4)];
                std::vector<std::string> labels;
                for (int i = 0; i < n; ++i) {
                    t.labels.push_back(fmt::format("l{}", i));
                    labels.push_back(fmt::format("'l{}'", i));
                }
                py = fmt::format("{}([{}])", flags ? "FlagsType" : "EnumType", fmt::join(labels, ", "));
                break;
            }
            case 19: {
                auto e = make(depth - 1);
                t.kind = K::Option;
                t.items = {e.type};
                py = fmt::format("OptionType({})", e.python);
                break;
            }
            case 20: {
                t.kind = K::Result;
                std::string ok = "None", err = "None";
                // Each side is present two times in three, independently of the other, so results
                // with only one payload type, or with neither, turn up too. An absent side stays a
                // null pointer and prints as None.
                if (roll(3)) {
                    auto e = make(depth - 1);
                    t.ok = e.type;
                    ok = e.python;
                }
                if (roll(3)) {
                    auto e = make(depth - 1);
                    t.err = e.type;
                    err = e.python;
                }
                py = fmt::format("ResultType({}, {})", ok, err);
                break;
            }
            default: {
                // All handle types share this one resource. The definitions get None in its place,
                // which is enough because handles are only generated for the layout test, where no
                // value of the type is read.
                static const auto resource = std::make_shared<const ResourceIdentity>(ResourceIdentity{"r", false});
                t.kind = roll(2) ? K::Own : K::Borrow;
                t.resource = resource;
                py = t.kind == K::Own ? "OwnType(None)" : "BorrowType(None)";
                break;
            }
        }
        return {node(std::move(t)), py};
    }

private:
    // The distribution's bounds are inclusive, hence n - 1: roll(3) gives 0, 1 or 2. `n` must be
    // at least 1.
    int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    static CTypePtr node(CType t) { return std::make_shared<const CType>(std::move(t)); }
    std::mt19937 rng_;
    // Rules out strings, lists and, through the constructor, handles too, since a handle needs a
    // table just as a string needs memory elsewhere.
    bool flat_only_ = false;
    bool no_handles_ = false;
};

// A random value of a type: texts mix one-, two-, three- and four-byte characters.
Value random_value(const CType& t, std::mt19937& rng) {
    // 64 bits wide, so that the range for 32 flags, 1 << 32, fits. As above, `n` must not be zero.
    auto roll = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
    Value v;
    v.kind = t.kind;
    switch (t.kind) {
        case K::Prim:
            switch (t.prim) {
                case Prim::Bool: v.bits = roll(2); break;
                // Drawn as a float and not as a double, so that the later narrowing to 32 bits
                // loses nothing and the value can come back bit for bit.
                case Prim::F32: v.f = static_cast<float>(std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng)); break;
                case Prim::F64: v.f = std::uniform_real_distribution<double>(-1e12, 1e12)(rng); break;
                case Prim::Char: {
                    // Characters of one, two, three and four UTF-8 bytes, then the highest scalar
                    // value and zero. Surrogates are left out because they are no scalar values
                    // and would trap when read back.
                    static constexpr std::uint32_t kChars[] = {'a', 0xE9, 0x20AC, 0x1F600, 0x10FFFF, 0};
                    v.bits = kChars[roll(6)];
                    break;
                }
                case Prim::String: {
                    static const char* kPieces[] = {"a", "Z", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " "};
                    // Zero to five pieces, so the empty string occurs as well.
                    for (int i = 0, n = static_cast<int>(roll(6)); i < n; ++i) v.text += kPieces[roll(6)];
                    break;
                }
                default: {
                    // Integers start as 64 random bits and are cut to the type's width. The check
                    // for 8 bytes matters: shifting by 64 would be undefined, and a full-width
                    // integer needs no mask.
                    const unsigned bytes = elem_size(t);
                    v.bits = rng() | (std::uint64_t{rng()} << 32);
                    if (bytes < 8) v.bits &= (1ull << (8 * bytes)) - 1;
                    if (t.prim == Prim::S8 || t.prim == Prim::S16 || t.prim == Prim::S32) {
                        // Signed values are kept sign-extended to 64 bits. For an S8 of 0x80 the
                        // shift is 56: the byte moves to the top and comes back as
                        // 0xFFFFFFFFFFFFFF80, which show prints as -128. Without this it would
                        // print as 128 and differ from the definitions.
                        const unsigned shift = 64 - 8 * bytes;
                        v.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(v.bits << shift) >> shift);
                    }
                }
            }
            return v;
        case K::List:
            // Zero to three items. A list<u8> is filled through `items` here as well, not through
            // `text`.
            for (int i = 0, n = static_cast<int>(roll(4)); i < n; ++i) v.items.push_back(random_value(*t.items[0], rng));
            return v;
        case K::Record:
            for (const auto& f : t.named) v.items.push_back(random_value(*f.second, rng));
            return v;
        case K::Tuple:
            for (const auto& i : t.items) v.items.push_back(random_value(*i, rng));
            return v;
        // One bit for each label, the first label lowest: nine labels draw from 0 to 511.
        case K::Flags: v.bits = roll(1ull << t.labels.size()); return v;
        case K::Enum: v.bits = roll(t.labels.size()); return v;
        case K::Variant:
        case K::Option:
        case K::Result: {
            // `bits` holds the case number, with 1 for some in an option and 0 for ok, 1 for err
            // in a result. `items` gets one entry exactly when that case has a payload type; show
            // depends on this, as it reads items[0] whenever the type names a payload.
            const CType* payload = nullptr;
            if (t.kind == K::Variant) {
                v.bits = roll(t.named.size());
                payload = t.named[v.bits].second.get();
            } else if (t.kind == K::Option) {
                v.bits = roll(2);
                if (v.bits) payload = t.items[0].get();
            } else {
                v.bits = roll(2);
                payload = v.bits ? t.err.get() : t.ok.get();
            }
            if (payload) v.items.push_back(random_value(*payload, rng));
            return v;
        }
        default: return v;
    }
}

// Writes a value as text that can be compared with the line printed by the Python `show`. Both
// must write each kind alike, so a change here needs the same change in python_prelude. A variant
// at case 1 holding 7 becomes "1(7)", a record of 1 and 2 becomes "{1,2}", and a list of them
// "[1,2]".
std::string show(const Value& v, const CType& t) {
    switch (t.kind) {
        case K::Prim:
            switch (t.prim) {
                case Prim::Bool: return v.bits ? "T" : "F";
                case Prim::S8:
                case Prim::S16:
                case Prim::S32:
                case Prim::S64: return std::to_string(static_cast<std::int64_t>(v.bits));
                case Prim::F32:
                case Prim::F64: {
                    // Floats are compared by their bytes, lowest first, as struct.pack('<f') lays
                    // them out, so the two languages' decimal formatting can't cause a difference.
                    // The float 1.0 has the bits 0x3F800000 and shows as "0000803f".
                    std::uint64_t bits = t.prim == Prim::F32 ? std::bit_cast<std::uint32_t>(static_cast<float>(v.f))
                                                             : std::bit_cast<std::uint64_t>(v.f);
                    std::string hex;
                    for (int i = 0; i < (t.prim == Prim::F32 ? 4 : 8); ++i) hex += fmt::format("{:02x}", (bits >> (8 * i)) & 0xff);
                    return hex;
                }
                case Prim::String: {
                    std::string hex;
                    for (unsigned char c : v.text) hex += fmt::format("{:02x}", c);
                    // The leading "s" keeps an empty string visible in the output; the rest is the
                    // UTF-8 text in hex, so quotes, commas or control bytes can't disturb the
                    // line.
                    return "s" + hex;
                }
                default: return std::to_string(v.bits);
            }
        case K::List: {
            std::vector<std::string> parts;
            // A list's content may sit in `items` or, for bytes, in `text`. Printing both makes
            // the two shapes read the same, so a list<u8> built by random_value matches one loaded
            // as raw bytes. The cast below is needed where char is signed: 0xFF must print as 255,
            // not -1.
            for (const auto& i : v.items) parts.push_back(show(i, *t.items[0]));
            for (const char b : v.text) parts.push_back(std::to_string(static_cast<std::uint8_t>(b)));  // a list<u8>'s bytes
            return fmt::format("[{}]", fmt::join(parts, ","));
        }
        case K::Record:
        case K::Tuple: {
            // Tuples take the same form as records because the definitions turn a tuple into a
            // record before it is shown. The doubled braces in the format are literal ones.
            std::vector<std::string> parts;
            for (std::size_t i = 0; i < v.items.size(); ++i)
                parts.push_back(show(v.items[i], t.kind == K::Record ? *t.named[i].second : *t.items[i]));
            return fmt::format("{{{}}}", fmt::join(parts, ","));
        }
        case K::Variant:
        case K::Enum:
        case K::Option:
        case K::Result: {
            // The four kinds share one form, since the definitions treat enums, options and
            // results as variants. An enum never has a payload, so its case 3 shows as "3()"; the
            // same goes for none and for a case without a type.
            const CType* payload = nullptr;
            if (t.kind == K::Variant) payload = t.named[v.bits].second.get();
            if (t.kind == K::Option && v.bits == 1) payload = t.items[0].get();
            if (t.kind == K::Result) payload = v.bits == 0 ? t.ok.get() : t.err.get();
            return fmt::format("{}({})", v.bits, payload ? show(v.items[0], *payload) : "");
        }
        // Reached by flags, whose bits are printed as one number; the Python side sums 1 << i over
        // the labels that are set to get the same.
        default: return std::to_string(v.bits);
    }
}

// A memory of 16 bytes that realloc grows at its end, for values lowered by the tests.
struct GrowingMemory {
    // Starting with 16 bytes means no address handed out is zero, and that the first one is
    // aligned for every alignment up to 16.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(16);
    LowerTarget target;
    GrowingMemory() {
        // The span is made anew at each call, because a resize in `realloc` may move the vector's
        // storage and leave an earlier span dangling.
        target.bytes = [this] { return std::span<std::uint8_t>(bytes); };
        target.realloc = [this](std::uint32_t align, std::uint32_t size) -> std::expected<std::uint32_t, std::string> {
            // Rounds the end up to the alignment and places the block there: with 17 bytes in use
            // and an alignment of 4 it starts at 20. The padding and the new block are zero from
            // the resize. Nothing is ever freed or moved to another address.
            const std::uint32_t at = align_to(static_cast<std::uint32_t>(bytes.size()), align);
            bytes.resize(at + size);
            return at;
        };
    }
    // The callbacks hold `this`, so those in a copy would still grow the memory of the object
    // copied from.
    GrowingMemory(const GrowingMemory&) = delete;
    GrowingMemory& operator=(const GrowingMemory&) = delete;
};

// Returns what the script printed. EXPECT is used because the fatal assertions can't appear in a
// function that returns a value; if python3 can't be run the result is empty, and the callers then
// stop at their first missing line. A script that fails part way still returns what it had
// printed, with its error output in the failure message.
std::string run_python(const std::string& script) {
    qm::process::Command cmd;
    cmd.program = "python3";
    cmd.args = {"-c", script};
    cmd.timeout = std::chrono::seconds(60);
    auto r = qm::process::run(cmd);
    EXPECT_TRUE(r.has_value());
    if (!r) return {};
    EXPECT_TRUE(r->success()) << r->err;
    return r->out;
}

// The component model's own definitions, read in place from the shared test data beside the
// checkout (QM_WASM_COMPONENT_MODEL names another copy of that folder).
std::filesystem::path definitions_dir() {
    // The variable replaces the model's folder only; the path down to the definitions is added to
    // it either way.
    const std::filesystem::path model = qm::env::get("QM_WASM_COMPONENT_MODEL").value_or(
        (qm::test::source_dir().parent_path() / "shared" / "wasm-component-model").string());
    return model / "design" / "mvp" / "canonical-abi";
}

bool have_definitions() { return std::filesystem::exists(definitions_dir() / "definitions.py"); }

// The tests that compare with the definitions skip, as the official suite's runner does, on a
// machine without the shared test data.
#define REQUIRE_DEFINITIONS() \
    if (!have_definitions()) GTEST_SKIP() << "no component model definitions at " << definitions_dir()

// The definitions imported, and `show(v, t)`, which writes a value the way `show` above does.
std::string python_prelude() {
    // The folder goes first in sys.path so that its definitions.py is the one imported, and `show`
    // comes after the star import so that it isn't replaced by an imported name. `despecialize`
    // reduces tuples to records, and enums, options and results to variants, which is why only the
    // general kinds have branches. Integers reach the last line; a string's value is a tuple with
    // the text first, hence v[0].
    return fmt::format("import sys, struct\nsys.path.insert(0, '{}')\nfrom definitions import *\n", definitions_dir().string()) +
           "def show(v, t):\n"
           "  t = despecialize(t)\n"
           "  if isinstance(t, BoolType): return 'T' if v else 'F'\n"
           "  if isinstance(t, F32Type): return struct.pack('<f', v).hex()\n"
           "  if isinstance(t, F64Type): return struct.pack('<d', v).hex()\n"
           "  if isinstance(t, CharType): return str(ord(v))\n"
           "  if isinstance(t, RecordType): return '{' + ','.join(show(v[f.label], f.t) for f in t.fields) + '}'\n"
           "  if isinstance(t, VariantType):\n"
           "    (label, payload), = v.items()\n"
           "    i = [c.label for c in t.cases].index(label)\n"
           "    return str(i) + '(' + ('' if t.cases[i].t is None else show(payload, t.cases[i].t)) + ')'\n"
           "  if isinstance(t, FlagsType): return str(sum(1 << i for i, l in enumerate(t.labels) if v[l]))\n"
           "  if isinstance(t, StringType): return 's' + v[0].encode('utf-8').hex()\n"
           "  if isinstance(t, ListType): return '[' + ','.join(show(i, t.t) for i in v) + ']'\n"
           "  return str(v)\n";
}

// Runs the script, which prints one line per generated type, and expects the lines given.
void expect_python_lines(const std::string& script, const std::vector<std::string>& expected,
                         const std::vector<Generated>& types) {
    // Printed lines, `expected` and `types` are matched by position, so a script must print
    // exactly one line for each type, in order. A missing line ends the comparison at once, while
    // a wrong one is reported with its type and the rest still run.
    std::istringstream lines(run_python(script));
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::string have;
        ASSERT_TRUE(std::getline(lines, have));
        EXPECT_EQ(have, expected[i]) << types[i].python;
    }
}

// Joined with bare commas to match the ','.join in the layout script, for example "i32,i64".
std::string flat_text(const std::vector<qm::wasm::ValType>& flat) {
    std::vector<std::string> out;
    for (auto v : flat) out.push_back(qm::wasm::type_name(v));
    return fmt::format("{}", fmt::join(out, ","));
}

}  // namespace

TEST(CanonicalAbi, LayoutAndFlatteningAgreeWithTheDefinitions) {
    REQUIRE_DEFINITIONS();
    const auto definitions = definitions_dir();
    // The one maker here that may produce handles: only alignment, size and core types are
    // compared, so nothing has to be read through a resource table.
    TypeMaker maker(20261228);
    std::vector<Generated> types;
    for (int i = 0; i < 300; ++i) types.push_back(maker.make(3));

    // The script is one `for` over a list literal of type expressions. The memory in its options
    // is empty, as flattening asks only for the address type, 'i32'.
    std::string script = fmt::format(
        "import sys\nsys.path.insert(0, '{}')\nfrom definitions import *\n"
        "o = LiftLowerOptions(memory=MemInst(bytearray(), 'i32'))\n"
        "for t in [\n",
        definitions.string());
    for (const auto& g : types) script += "  " + g.python + ",\n";
    // print puts one space between its arguments, which the format string below repeats. A record
    // of a U8 and a U32 gives "4 8 i32,i32" on both sides: alignment 4, three bytes of padding
    // after the first field, one core value for each.
    script += "]:\n  print(alignment(t, 'i32'), elem_size(t, 'i32'), ','.join(flatten_type(t, o)))\n";

    std::istringstream lines(run_python(script));
    for (const auto& g : types) {
        std::string want;
        ASSERT_TRUE(std::getline(lines, want));
        const std::string have = fmt::format("{} {} {}", alignment(*g.type), elem_size(*g.type), flat_text(flatten_type(*g.type)));
        EXPECT_EQ(have, want) << g.python;
    }
}

// Random bytes read as random pointer-free types: where the definitions trap (a discriminant
// out of range, a char that is no scalar value) we trap, and elsewhere we read the same value.
TEST(CanonicalAbi, LoadingAgreesWithTheDefinitions) {
    REQUIRE_DEFINITIONS();
    TypeMaker maker(64, true);
    std::mt19937 bytes_rng(7);
    std::vector<Generated> types;
    std::vector<std::vector<std::uint8_t>> memories;
    std::string script = python_prelude() + "for t, b in [\n";
    for (int i = 0; i < 400; ++i) {
        Generated g = maker.make(3);
        // Exactly as long as the value, which is read at address 0. A layout that came out larger,
        // or a read one byte too far, would run off the end and show up as a difference.
        std::vector<std::uint8_t> m(elem_size(*g.type));
        // Small bytes most of the time, so discriminants often name a case and values go deep.
        for (auto& b : m) b = static_cast<std::uint8_t>(bytes_rng() % 4 == 0 ? bytes_rng() : bytes_rng() % 3);
        std::string hex;
        for (auto b : m) hex += fmt::format("{:02x}", b);
        script += fmt::format("  ({}, '{}'),\n", g.python, hex);
        types.push_back(std::move(g));
        memories.push_back(std::move(m));
    }
    script +=
        "]:\n"
        "  cx = LiftLowerContext(LiftLowerOptions(memory=MemInst(bytearray.fromhex(b), 'i32')), None)\n"
        "  try:\n"
        "    print(show(load(cx, 0, t), t))\n"
        "  except Trap:\n"
        "    print('trap')\n";
    std::istringstream lines(run_python(script));
    int traps = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::string want;
        ASSERT_TRUE(std::getline(lines, want));
        // A trap here is an error value rather than an exception; it is turned into the word the
        // script prints, so traps and values go through one comparison.
        auto v = load(memories[i], 0, *types[i].type);
        const std::string have = v ? show(*v, *types[i].type) : "trap";
        traps += !v;
        EXPECT_EQ(have, want) << types[i].python << (v ? "" : ": " + v.error());
    }
    // These bounds check the sample itself. With no traps the error paths would go untested, and
    // with 300 or more of the 400 trapping too few real values would be compared.
    EXPECT_GT(traps, 0);
    EXPECT_LT(traps, 300);
}

// The traps of strings and lists, which point elsewhere in memory.
TEST(CanonicalAbi, StringsAndListsTrapOnBadPointers) {
    const auto string_t = std::make_shared<const CType>(CType{.kind = K::Prim, .prim = Prim::String});
    const auto u16_t = std::make_shared<const CType>(CType{.kind = K::Prim, .prim = Prim::U16});
    const CType list_t{.kind = K::List, .items = {u16_t}};
    // Lays out a string's or list's own eight bytes, pointer then length, both little-endian,
    // followed by `tail`. The tail therefore starts at address 8, which is the pointer that most
    // cases use.
    auto memory = [](std::uint32_t ptr, std::uint32_t len, std::vector<std::uint8_t> tail) {
        std::vector<std::uint8_t> m(8);
        for (int i = 0; i < 4; ++i) {
            m[i] = static_cast<std::uint8_t>(ptr >> (8 * i));
            m[4 + i] = static_cast<std::uint8_t>(len >> (8 * i));
        }
        m.insert(m.end(), tail.begin(), tail.end());
        return m;
    };
    // `want` serves both outcomes, so a case that should trap fails if it yields a value, and the
    // other way round. `type` only borrows the types declared above, which outlive the table.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> memory;
        const CType* type;
        StringEncoding encoding;
        std::string want;  // the value's text, or the trap's
    };
    // Lengths count code units: three UTF-16 units are six bytes, one for "h" and a pair for the
    // emoji. In latin1+utf16 the top bit of the length marks UTF-16, so 0x80000001 is one unit,
    // 0x20AC. The misaligned cases have enough bytes behind address 9 that only the alignment is
    // wrong. The huge ones also run past memory, but the limit must be what is reported; 1 << 27
    // items of two bytes reach 268435456.
    const std::vector<Case> cases = {
        {"utf8", memory(8, 3, {'a', 'b', 'c'}), string_t.get(), StringEncoding::Utf8, "abc"},
        {"utf16 with a pair", memory(8, 3, {'h', 0, 0x3D, 0xD8, 0x00, 0xDE}), string_t.get(), StringEncoding::Utf16, "h\xF0\x9F\x98\x80"},
        {"latin1", memory(8, 2, {0xE9, 't'}), string_t.get(), StringEncoding::Latin1Utf16, "\xC3\xA9t"},
        {"latin1+utf16 tagged", memory(8, 0x80000001u, {0xAC, 0x20}), string_t.get(), StringEncoding::Latin1Utf16, "\xE2\x82\xAC"},
        {"bad utf8", memory(8, 2, {0xC3, 0x28}), string_t.get(), StringEncoding::Utf8, "string is not valid UTF-8"},
        {"lone surrogate", memory(8, 1, {0x00, 0xDC}), string_t.get(), StringEncoding::Utf16, "string is not valid UTF-16"},
        {"string past memory", memory(8, 9, {'a'}), string_t.get(), StringEncoding::Utf8, "string at 8 of 9 bytes runs past the end of memory"},
        {"misaligned utf16", memory(9, 1, {0, 0, 0}), string_t.get(), StringEncoding::Utf16, "string pointer 9 is not aligned to 2"},
        {"huge string", memory(8, 1u << 28, {}), string_t.get(), StringEncoding::Utf8, "string of 268435456 bytes is longer than the limit"},
        {"list", memory(8, 2, {1, 0, 2, 0}), &list_t, StringEncoding::Utf8, "1,2"},
        {"misaligned list", memory(9, 1, {0, 0, 0}), &list_t, StringEncoding::Utf8, "list pointer 9 is not aligned to 2"},
        {"list past memory", memory(8, 3, {1, 0, 2, 0}), &list_t, StringEncoding::Utf8, "list at 8 of 6 bytes runs past the end of memory"},
        {"huge list", memory(8, 1u << 27, {}), &list_t, StringEncoding::Utf8, "list of 268435456 bytes is longer than the limit"},
    };
    for (const auto& c : cases) {
        auto v = load(c.memory, 0, *c.type, c.encoding);
        std::string have;
        if (!v) have = v.error();
        else if (c.type == string_t.get()) have = v->text;
        else {
            std::vector<std::string> parts;
            for (const auto& i : v->items) parts.push_back(std::to_string(i.bits));
            have = fmt::format("{}", fmt::join(parts, ","));
        }
        EXPECT_EQ(have, c.want) << c.what;
    }
    // These two concern the pointer and length pair itself, not what it points to. Address 2
    // breaks its alignment of 4; address 4 is aligned, but the pair would need bytes 4 to 11 of a
    // memory that has 8.
    EXPECT_EQ(load(memory(8, 0, {}), 2, *string_t).error(), "pointer 2 is not aligned to 4");
    EXPECT_EQ(load(memory(8, 0, {}), 4, *string_t).error(), "pointer 4 of 8 bytes is out of bounds");
}

// Seeded random values lowered into a memory here, in each string encoding, then lifted back
// both here and by the definitions from the same bytes: they must read what was written.
TEST(CanonicalAbi, LoweredValuesAreLiftedBackByTheDefinitions) {
    REQUIRE_DEFINITIONS();
    // Strings and lists are wanted here, since they make `store` allocate; handles are not,
    // because the definitions would need a table to read them.
    TypeMaker maker(4096, false, true);
    std::mt19937 rng(11);
    static constexpr StringEncoding kEncodings[] = {StringEncoding::Utf8, StringEncoding::Utf16, StringEncoding::Latin1Utf16};
    static constexpr const char* kNames[] = {"utf8", "utf16", "latin1+utf16"};
    std::string script = python_prelude() + "for t, enc, ptr, b in [\n";
    std::vector<std::string> expected;
    std::vector<Generated> types;
    for (int i = 0; i < 300; ++i) {
        Generated g = maker.make(3);
        const Value value = random_value(*g.type, rng);
        // Encodings rotate with the index, a hundred types each. The name given to Python below
        // must use the same i % 3, or the bytes would be decoded in another encoding than they
        // were written in.
        const StringEncoding enc = kEncodings[i % 3];
        GrowingMemory grown;
        // A reference to the vector, not a span, so that it still shows the whole memory after
        // `store` has grown it.
        auto& memory = grown.bytes;
        LowerTarget& target = grown.target;
        // Room for the value itself is set aside before `store` runs, which writes at `ptr` and
        // calls `realloc` for what strings and lists point to. With 16 bytes in use and alignments
        // up to 8, `ptr` comes out as 16.
        const std::uint32_t ptr = align_to(static_cast<std::uint32_t>(memory.size()), alignment(*g.type));
        memory.resize(ptr + elem_size(*g.type));
        auto stored = store(target, ptr, value, *g.type, enc);
        ASSERT_TRUE(stored.has_value()) << g.python << ": " << stored.error();
        // Ties lowered_size to what was really used: the growth past the first 16 bytes may be
        // four times the estimate plus 64, so an estimate of 10 allows 104 bytes. The slack leaves
        // room for padding and for encodings that take more bytes.
        EXPECT_LE(memory.size() - 16, lowered_size(value, *g.type) * 4 + 64) << g.python;
        auto back = load(memory, ptr, *g.type, enc);
        ASSERT_TRUE(back.has_value()) << g.python << ": " << back.error();
        const std::string want = show(value, *g.type);
        EXPECT_EQ(show(*back, *g.type), want) << g.python;
        // The dump is taken after all growth and covers memory from address 0, since the pointers
        // stored in it are absolute.
        std::string hex;
        for (auto b : memory) hex += fmt::format("{:02x}", b);
        script += fmt::format("  ({}, '{}', {}, '{}'),\n", g.python, kNames[i % 3], ptr, hex);
        expected.push_back(want);
        types.push_back(std::move(g));
    }
    script +=
        "]:\n"
        "  cx = LiftLowerContext(LiftLowerOptions(string_encoding=enc, memory=MemInst(bytearray.fromhex(b), 'i32')), None)\n"
        "  print(show(load(cx, ptr, t), t))\n";
    expect_python_lines(script, expected, types);
}

TEST(CanonicalAbi, ReallocAnswersAreChecked) {
    const auto string_t = std::make_shared<const CType>(CType{.kind = K::Prim, .prim = Prim::String});
    const auto u32_t = std::make_shared<const CType>(CType{.kind = K::Prim, .prim = Prim::U32});
    const CType list_t{.kind = K::List, .items = {u32_t}};
    Value text{.kind = K::Prim, .text = "hello"};
    Value list{.kind = K::List, .items = {Value{.bits = 1}, Value{.bits = 2}}};
    struct Case {
        std::uint32_t answer;
        const CType* type;
        const Value* value;
        std::string trap;
    };
    // Each answer breaks one rule in a memory of 64 bytes. The list needs two 4-byte items: at 6
    // it would fit but isn't aligned, and at 60 it is aligned but would end at 68. The string's
    // five bytes need no alignment, so 64 fails only for starting at the very end.
    for (const Case& c : std::vector<Case>{{6, &list_t, &list, "realloc answered pointer 6, not aligned to 4"},
                                           {60, &list_t, &list, "realloc answered pointer 60, whose 8 bytes run past the end of memory"},
                                           {64, string_t.get(), &text, "realloc answered pointer 64, whose 5 bytes run past the end of memory"}}) {
        std::vector<std::uint8_t> memory(64);
        LowerTarget target;
        target.bytes = [&] { return std::span<std::uint8_t>(memory); };
        // Ignores the request and neither grows nor moves the memory, so the answer under test is
        // the only thing that can go wrong.
        target.realloc = [&](std::uint32_t, std::uint32_t) -> std::expected<std::uint32_t, std::string> { return c.answer; };
        auto r = store(target, 0, *c.value, *c.type);
        // Fatal, because reading error() from a result that holds a value is undefined.
        ASSERT_FALSE(r.has_value()) << c.trap;
        EXPECT_EQ(r.error(), c.trap);
    }
}

namespace {

// A core value as the definitions pass it: an int, or for a float slot the float its bits hold.
std::string python_slot(qm::wasm::ValType type, std::uint64_t bits) {
    // Masked to 32 bits because the '<I' format used by the Python f32 rejects anything larger.
    if (type == qm::wasm::ValType::F32) return fmt::format("f32(0x{:x})", bits & 0xFFFFFFFFu);
    if (type == qm::wasm::ValType::F64) return fmt::format("f64(0x{:x})", bits);
    return std::to_string(bits);
}

// Rebuilds a float from its bit pattern: f32(0x3f800000) is 1.0. It has to follow the prelude,
// which imports struct, and come before the `for`, whose list calls these functions while it is
// being built.
const char* kFloatSlots =
    "def f32(b): return struct.unpack('<f', struct.pack('<I', b))[0]\n"
    "def f64(b): return struct.unpack('<d', struct.pack('<Q', b))[0]\n";

}  // namespace

// Seeded random values lowered to core values (as arguments are passed), in each encoding, and
// lifted back from those core values here and by the definitions: variants share their joined
// slots, so a case's payload must come back whatever the other cases' types are.
TEST(CanonicalAbi, FlatValuesAgreeWithTheDefinitions) {
    REQUIRE_DEFINITIONS();
    TypeMaker maker(977, false, true);
    std::mt19937 rng(5);
    static constexpr StringEncoding kEncodings[] = {StringEncoding::Utf8, StringEncoding::Utf16, StringEncoding::Latin1Utf16};
    static constexpr const char* kNames[] = {"utf8", "utf16", "latin1+utf16"};
    std::string script = python_prelude() + kFloatSlots + "for t, enc, vs, b in [\n";
    std::vector<std::string> expected;
    std::vector<Generated> types;
    for (int i = 0; i < 300; ++i) {
        Generated g = maker.make(3);
        const Value value = random_value(*g.type, rng);
        const StringEncoding enc = kEncodings[i % 3];
        GrowingMemory grown;
        auto& memory = grown.bytes;
        LowerTarget& target = grown.target;
        // Each core value takes one 64-bit slot whatever its type; the types come separately from
        // flatten_type. Memory is still needed for the contents of strings and lists, whose slots
        // hold only pointer and length.
        std::vector<std::uint64_t> slots;
        auto lowered = lower_flat(target, value, *g.type, enc, slots);
        ASSERT_TRUE(lowered.has_value()) << g.python << ": " << lowered.error();
        const auto flat = flatten_type(*g.type);
        // Fatal because the loop that writes the slots out for Python reads `flat` with the same
        // index.
        ASSERT_EQ(slots.size(), flat.size()) << g.python;
        // lift_flat moves the cursor on as it consumes slots. It must end past all of them even
        // when the chosen case has no payload: none of an option<u64> flattens to two slots, and
        // leaving the second unread would shift whatever value came next.
        std::size_t cursor = 0;
        auto back = lift_flat(memory, slots, cursor, *g.type, enc);
        ASSERT_TRUE(back.has_value()) << g.python << ": " << back.error();
        EXPECT_EQ(cursor, flat.size()) << g.python;
        const std::string want = show(value, *g.type);
        EXPECT_EQ(show(*back, *g.type), want) << g.python;
        std::vector<std::string> vs;
        for (std::size_t k = 0; k < slots.size(); ++k) vs.push_back(python_slot(flat[k], slots[k]));
        std::string hex;
        for (auto b : memory) hex += fmt::format("{:02x}", b);
        script += fmt::format("  ({}, '{}', [{}], '{}'),\n", g.python, kNames[i % 3], fmt::join(vs, ","), hex);
        expected.push_back(want);
        types.push_back(std::move(g));
    }
    script +=
        "]:\n"
        "  cx = LiftLowerContext(LiftLowerOptions(string_encoding=enc, memory=MemInst(bytearray.fromhex(b), 'i32')), None)\n"
        "  print(show(lift_flat(cx, CoreValueIter(vs), t), t))\n";
    expect_python_lines(script, expected, types);
}

// Random core values lifted as random pointer-free types: the same values, or a trap where the
// definitions trap (a discriminant past the cases, a char that is no scalar value).
TEST(CanonicalAbi, FlatLiftingOfRandomCoreValuesAgreesWithTheDefinitions) {
    REQUIRE_DEFINITIONS();
    // Without pointers any core values can be tried, as none of them is taken as an address. That
    // is why the lifting below gets an empty memory.
    TypeMaker maker(65, true, true);
    std::mt19937_64 rng(3);
    std::string script = python_prelude() + kFloatSlots + "for t, vs in [\n";
    std::vector<Generated> types;
    std::vector<std::vector<std::uint64_t>> all_slots;
    for (int i = 0; i < 400; ++i) {
        Generated g = maker.make(3);
        const auto flat = flatten_type(*g.type);
        std::vector<std::uint64_t> slots;
        std::vector<std::string> vs;
        for (auto type : flat) {
            // Three times in four the value is 0, 1 or 2, so that discriminants often name a real
            // case and the payload behind them is reached; the rest are full random patterns that
            // exercise the traps and the narrowing.
            std::uint64_t v = rng() % 4 == 0 ? rng() : rng() % 3;
            // A 32-bit core value has no upper half, so it is cleared before the value is stored
            // and printed, and both sides lift the same number.
            if (type == qm::wasm::ValType::I32 || type == qm::wasm::ValType::F32) v &= 0xFFFFFFFFu;
            slots.push_back(v);
            vs.push_back(python_slot(type, v));
        }
        script += fmt::format("  ({}, [{}]),\n", g.python, fmt::join(vs, ","));
        types.push_back(std::move(g));
        all_slots.push_back(std::move(slots));
    }
    script +=
        "]:\n"
        "  cx = LiftLowerContext(LiftLowerOptions(memory=MemInst(bytearray(), 'i32')), None)\n"
        "  try:\n"
        "    print(show(lift_flat(cx, CoreValueIter(vs), t), t))\n"
        "  except Trap:\n"
        "    print('trap')\n";
    std::istringstream lines(run_python(script));
    int traps = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::string want;
        ASSERT_TRUE(std::getline(lines, want));
        // Starts at zero for each type, since every entry of `all_slots` is a complete argument
        // list of its own.
        std::size_t cursor = 0;
        auto v = lift_flat({}, all_slots[i], cursor, *types[i].type);
        const std::string have = v ? show(*v, *types[i].type) : "trap";
        traps += !v;
        EXPECT_EQ(have, want) << types[i].python << (v ? "" : ": " + v.error());
    }
    // Without at least one trap in the sample, the agreement on bad discriminants and characters
    // would never have been tested.
    EXPECT_GT(traps, 0);
}
