// The canonical ABI's layout and flattening against the executable definitions beside the
// checkout: seeded random types, each laid out here and by definitions.py under python3.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/process.hpp"
#include "temp_env.hpp"
#include "wasm/component/abi.hpp"

using namespace qm::wasm::component;

namespace {

using K = CType::Kind;

struct Generated {
    CTypePtr type;
    std::string python;
};

class TypeMaker {
public:
    explicit TypeMaker(unsigned seed) : rng_(seed) {}

    Generated make(int depth) {
        const int pick = depth <= 0 ? roll(13) : roll(22);
        if (pick < 13) {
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
                const bool record = pick == 14;
                t.kind = record ? K::Record : K::Tuple;
                std::vector<std::string> parts;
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
    int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    static CTypePtr node(CType t) { return std::make_shared<const CType>(std::move(t)); }
    std::mt19937 rng_;
};

std::string flat_text(const std::vector<qm::wasm::ValType>& flat) {
    std::vector<std::string> out;
    for (auto v : flat) out.push_back(qm::wasm::type_name(v));
    return fmt::format("{}", fmt::join(out, ","));
}

}  // namespace

TEST(CanonicalAbi, LayoutAndFlatteningAgreeWithTheDefinitions) {
    const auto definitions = qm::test::source_dir().parent_path() / "shared" / "wasm-component-model" / "design" / "mvp" / "canonical-abi";
    ASSERT_TRUE(std::filesystem::exists(definitions / "definitions.py")) << definitions;
    TypeMaker maker(20261228);
    std::vector<Generated> types;
    for (int i = 0; i < 300; ++i) types.push_back(maker.make(3));

    std::string script = fmt::format(
        "import sys\nsys.path.insert(0, '{}')\nfrom definitions import *\n"
        "o = LiftLowerOptions(memory=MemInst(bytearray(), 'i32'))\n"
        "for t in [\n",
        definitions.string());
    for (const auto& g : types) script += "  " + g.python + ",\n";
    script += "]:\n  print(alignment(t, 'i32'), elem_size(t, 'i32'), ','.join(flatten_type(t, o)))\n";

    qm::process::Command cmd;
    cmd.program = "python3";
    cmd.args = {"-c", script};
    cmd.timeout = std::chrono::seconds(60);
    auto r = qm::process::run(cmd);
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->success()) << r->err;

    std::istringstream lines(r->out);
    for (const auto& g : types) {
        std::string want;
        ASSERT_TRUE(std::getline(lines, want));
        const std::string have = fmt::format("{} {} {}", alignment(*g.type), elem_size(*g.type), flat_text(flatten_type(*g.type)));
        EXPECT_EQ(have, want) << g.python;
    }
}
