// Components instantiated and called as the host runs add-ons: the values the host passes come
// back through the guest's memory as they went in, post-return runs after each call, the guest
// calls the host through its lowered imports, and results that break the canonical ABI trap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component_fixture.hpp"

using namespace qm::wasm::component;

namespace {

using namespace qm::test::cv;
using Running = qm::test::RunningComponent;
using Loaded = qm::test::LoadedComponent;

std::unique_ptr<Running> start(const std::string& name, const Linker& host = {}) { return qm::test::start_component(name, host); }
Loaded load_fixture(const std::string& name) { return qm::test::load_component(name); }

// Asks the guest itself how often post-return ran, by calling the first core export named
// `post-returns` that turns up. Both a missing export and a trap give -1, which no expected count
// equals.
std::int32_t post_returns(Running& r) {
    for (const auto& core : r.instance->core_instances())
        if (auto e = core->find("post-returns"); e != core->end()) {
            auto v = r.store.call(e->second.func, {});
            return v ? static_cast<std::int32_t>((*v)[0].lo) : -1;
        }
    return -1;
}

constexpr const char* kCommands = "zorvharbor:qvx-addon/commands@1.0.0";

}  // namespace

// The echo add-on answers the request's arguments as its values: every kind of field value,
// non-ASCII text and a list of locations make the round trip through its memory unchanged.
TEST(ComponentInstance, EchoAnswersWhatItWasGiven) {
    auto r = start("echo");
    ASSERT_TRUE(r);
    const Func* invoke = r->instance->func(kCommands, "invoke");
    ASSERT_NE(invoke, nullptr);

    // Record fields go by position, without names: repository, path, line, column, severity,
    // label, explanation. The severity is an enum case number, 1 being the second case.
    const Value location = record({str("/repos/app"), str("src/main.c"), num(12), num(3), enumeration(1), str("unused"),
                                   str("`x` is never read")});
    // The number given to `variant` is the position of the case in the guest's type, so the order
    // here matters. -42 travels as its two's complement bits, 2^64 - 42, and `empty` has no
    // payload item.
    const Value arguments = list({
        record({str("text"), variant(0, {str("grüße, 世界")})}),
        record({str("integer"), variant(1, {num(static_cast<std::uint64_t>(-42))})}),
        record({str("decimal"), variant(2, {real(2.5)})}),
        record({str("boolean"), variant(3, {num(1)})}),
        record({str("locations"), variant(4, {list({location, location})})}),
        record({str("empty"), variant(5)}),
    });
    // Three calls on one instance show that it stays usable after a call, and let the post-return
    // counter tell one run per call from none or two.
    for (int call = 1; call <= 3; ++call) {
        const Value request = record({str("lint.run"), arguments});
        auto result = r->instance->call(*invoke, std::span(&request, 1));
        ASSERT_TRUE(result.has_value()) << result.error().text;
        // The result has two layers: the outer one is empty when the call trapped, the inner one
        // when the function gives no value. Both are checked before `**result` reads the value.
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ(**result, ok({record({arguments, some(str("lint.run"))})}));
        EXPECT_EQ(post_returns(*r), call) << "post-return runs once after each call";
    }

    // Text and list of length zero. The answer must hold `some` of an empty string, which is a
    // different value from `none`.
    const Value empty = record({str(""), list({})});
    auto result = r->instance->call(*invoke, std::span(&empty, 1));
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(**result, ok({record({list({}), some(str(""))})}));
}

TEST(ComponentInstance, EchoLifecycleAndEvents) {
    auto r = start("echo");
    ASSERT_TRUE(r);
    const Func* activate = r->instance->func("zorvharbor:qvx-addon/lifecycle@1.0.0", "activate");
    const Func* health = r->instance->func("zorvharbor:qvx-addon/lifecycle@1.0.0", "health");
    // The functions are all looked up first and checked together, so that none of the calls below
    // dereferences a null pointer.
    const Func* deactivate = r->instance->func("zorvharbor:qvx-addon/lifecycle@1.0.0", "deactivate");
    const Func* handle = r->instance->func("zorvharbor:qvx-addon/ui-contributions@1.0.0", "handle-event");
    ASSERT_TRUE(activate && health && deactivate && handle);

    const Value context = record({str("1.0.0"), str("acme.echo"), list({str("repository.read")})});
    auto a = r->instance->call(*activate, std::span(&context, 1));
    ASSERT_TRUE(a.has_value()) << a.error().text;
    // The answer is a result whose ok case holds a record; `health` below gives the same record
    // bare, without a result around it.
    EXPECT_EQ(**a, ok({record({enumeration(0), none()})}));

    auto h = r->instance->call(*health, {});
    ASSERT_TRUE(h.has_value()) << h.error().text;
    EXPECT_EQ(**h, record({enumeration(0), none()}));

    const Value values = list({record({str("picked"), variant(1, {num(7)})})});
    const Value event = record({str("panel.main"), str("refresh"), values});
    auto e = r->instance->call(*handle, std::span(&event, 1));
    ASSERT_TRUE(e.has_value()) << e.error().text;
    EXPECT_EQ(**e, ok({record({str("panel.main"), values, none()})}));

    auto d = r->instance->call(*deactivate, {});
    ASSERT_TRUE(d.has_value()) << d.error().text;
    // The ok case has no payload here, so the expected value is case 0 with no items.
    EXPECT_EQ(**d, ok());

    // The number of arguments is checked against the function's type, and a wrong count comes back
    // as an error value in the same way as a trap.
    auto wrong = r->instance->call(*activate, {});
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().text, "expected 1 arguments, got 0");
}

namespace {

// The host interface the host-call fixture imports: greet(name: string) -> string.
Linker greeting_host(HostFunction greet) {
    // One string type is shared by the parameter and the result, as types are held by shared
    // pointers to const.
    auto text = std::make_shared<const CType>(CType{.kind = CType::Kind::Prim, .prim = Prim::String});
    CType f{.kind = CType::Kind::Func};
    f.named = {{"name", text}};
    f.result = text;
    CType host{.kind = CType::Kind::Instance};
    // The function type becomes an export of an instance type, because the guest imports the whole
    // interface and not the single function.
    host.exports = {{"greet", CExtern{ExternType::Kind::Func, std::make_shared<const CType>(std::move(f))}}};
    Linker l;
    std::map<std::string, HostFunction, std::less<>> fns;
    fns["greet"] = std::move(greet);
    // The type and the functions are handed over separately, so the key `greet` in the map has to
    // match the export name in the type.
    l.define_instance("quillmoor:test/host@1.0.0", std::make_shared<const CType>(std::move(host)), std::move(fns));
    return l;
}

}  // namespace

// The guest's lowered import reaches the host function with the string the caller gave, and
// the host's answer is copied into the guest's memory through its realloc and lifted back out.
TEST(ComponentInstance, GuestCallsTheHostThroughItsImports) {
    // The host function captures this by reference, so it is declared before the running component
    // and outlives it.
    std::vector<std::string> seen;
    auto r = start("host-call", greeting_host([&](qm::wasm::Store&, std::span<const Value> args)
                                                  -> std::expected<std::optional<Value>, qm::wasm::Trap> {
        // Reading `args[0]` without a check relies on the declared type, which has exactly one
        // parameter.
        seen.push_back(args[0].text);
        return str("hello, " + args[0].text);
    }));
    ASSERT_TRUE(r);
    const Func* run = r->instance->func("run");
    ASSERT_NE(run, nullptr);
    // The empty name tests a string of length zero in both directions, and the 5000 characters
    // make an answer of 5007 that the guest has to find room for.
    for (const std::string& name : std::vector<std::string>{"Ada", "Grace Hopper", "", std::string(5000, 'x')}) {
        const Value arg = str(name);
        auto result = r->instance->call(*run, std::span(&arg, 1));
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ((*result)->text, "hello, " + name);
    }
    // Four names went in, so four entries mean that each guest call reached the host exactly once.
    EXPECT_EQ(seen.size(), 4u);

    // A host function's trap ends the guest's call with it.
    auto failing = start("host-call", greeting_host([](qm::wasm::Store&, std::span<const Value>)
                                                        -> std::expected<std::optional<Value>, qm::wasm::Trap> {
        // The text must arrive at the outer caller unchanged, which shows that the guest's frames
        // in between do not replace the trap.
        return std::unexpected(qm::wasm::Trap{qm::wasm::TrapKind::Host, "no greeting today"});
    }));
    ASSERT_TRUE(failing);
    const Value arg = str("Ada");
    auto trapped = failing->instance->call(*failing->instance->func("run"), std::span(&arg, 1));
    ASSERT_FALSE(trapped.has_value());
    EXPECT_EQ(trapped.error().text, "no greeting today");

    // Without the interface the component does not instantiate.
    qm::wasm::Store store{std::make_shared<qm::wasm::Engine>()};
    // The component is loaded without being started, since `start` would record the refused
    // instantiation as a failure of this test. `instantiate` is called directly to look at the
    // error.
    const Loaded loaded = load_fixture("host-call");
    ASSERT_TRUE(loaded.type);
    auto refused = instantiate(store, loaded.component, *loaded.type, Linker{});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "import `quillmoor:test/host@1.0.0` is not provided by the host");
}

// Results a guest hands back that do not lift are canonical traps with their own texts.
TEST(ComponentInstance, ResultsThatDoNotLiftTrap) {
    // The greeting is not used by the calls below; it is supplied because the fixture does not
    // instantiate without its import.
    auto r = start("host-call", greeting_host([](qm::wasm::Store&, std::span<const Value>)
                                                  -> std::expected<std::optional<Value>, qm::wasm::Trap> { return str(""); }));
    ASSERT_TRUE(r);
    struct Case {
        const char* func;
        std::string text;
    };
    // 4294967280 is 2^32 - 16, the unsigned reading of -16, so the message shows that pointers are
    // treated as unsigned. The discriminant 7 is refused because two cases allow only 0 and 1.
    for (const Case& c : std::vector<Case>{{"bad-pointer", "pointer 4294967280 of 8 bytes is out of bounds"},
                                           {"bad-discriminant", "invalid discriminant 7 for 2 cases"}}) {
        const Func* f = r->instance->func(c.func);
        ASSERT_NE(f, nullptr) << c.func;
        auto result = r->instance->call(*f, {});
        ASSERT_FALSE(result.has_value()) << c.func;
        // The kind sets these apart from a host function's trap, which carries `TrapKind::Host`.
        EXPECT_EQ(result.error().kind, qm::wasm::TrapKind::Canonical) << c.func;
        EXPECT_EQ(result.error().text, c.text) << c.func;
    }
}

#include <random>

#include <fmt/format.h>

#include "core/platform/process.hpp"

namespace {

// Hex keeps arbitrary text from clashing with the separators and line breaks of the compared
// output. The loop takes `unsigned char` because a plain char may be negative from 0x80 up; the
// two bytes of é become `c3a9`.
std::string hex(std::string_view s) {
    std::string out;
    for (unsigned char c : s) out += fmt::format("{:02x}", c);
    return out;
}

// A named-value list written the way the node script writes what it got back.
std::string show_values(const Value& list) {
    // Each entry is the name in hex, `=`, the case number, `:`, the payload and `;`. An argument
    // `a` holding the integer -42 gives `61=1:-42;`, and an `empty` one named `e` gives `65=5:;`.
    // The script below must produce the same characters, so a change to one side needs the same
    // change in the other.
    std::string out;
    for (const Value& nv : list.items) {
        const Value& v = nv.items[1];
        out += hex(nv.items[0].text) + "=" + std::to_string(v.bits) + ":";
        // Null for a case without payload; cases 0 to 4 dereference it and so rely on an item
        // being there.
        const Value* p = v.items.empty() ? nullptr : &v.items[0];
        switch (v.bits) {
            case 0: out += hex(p->text); break;
            case 1: out += std::to_string(static_cast<std::int64_t>(p->bits)); break;
            // The bits are printed instead of the number, so -0.0 (`8000000000000000`) differs
            // from 0.0 and no rounding can hide a difference. 2.5 gives `4004000000000000`.
            case 2: out += fmt::format("{:016x}", std::bit_cast<std::uint64_t>(p->f)); break;
            case 3: out += p->bits ? "T" : "F"; break;
            case 4:
                for (const Value& l : p->items)
                    out += fmt::format("[{}/{}/{}/{}/{}/{}/{}]", hex(l.items[0].text), hex(l.items[1].text), l.items[2].bits,
                                       l.items[3].bits, l.items[4].bits, hex(l.items[5].text), hex(l.items[6].text));
                break;
            default: break;
        }
        out += ";";
    }
    return out;
}

// The node side: the transpiled echo gets each request (from JSON, numbers as text so that s64
// and f64 bits survive) and writes back what it answered.
constexpr const char* kNodeEcho = R"js(
import { commands } from './out/echo.js';
import { readFileSync } from 'node:fs';
const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
const f64 = (bits) => { const d = new DataView(new ArrayBuffer(8)); d.setBigUint64(0, BigInt(bits)); return d.getFloat64(0); };
const bits = (f) => { const d = new DataView(new ArrayBuffer(8)); d.setFloat64(0, f); return d.getBigUint64(0).toString(16).padStart(16, '0'); };
const tags = ['text', 'integer', 'decimal', 'boolean', 'locations', 'empty'];
const sev = ['info', 'warning', 'error'];
for (const req of JSON.parse(readFileSync(process.argv[2], 'utf8'))) {
  const args = req.arguments.map(([name, tag, v]) => {
    const value = { tag: tags[tag] };
    if (tag === 0) value.val = v;
    if (tag === 1) value.val = BigInt(v);
    if (tag === 2) value.val = f64(v);
    if (tag === 3) value.val = v;
    if (tag === 4) value.val = v.map((l) => ({ repository: l[0], path: l[1], line: l[2], column: l[3], severity: sev[l[4]], label: l[5], explanation: l[6] }));
    return { name, value };
  });
  const r = commands.invoke({ commandId: req.commandId, arguments: args });
  let out = '';
  for (const { name, value } of r.values) {
    const t = tags.indexOf(value.tag);
    out += hex(name) + '=' + t + ':';
    if (t === 0) out += hex(value.val);
    if (t === 1) out += value.val.toString();
    if (t === 2) out += bits(value.val);
    if (t === 3) out += value.val ? 'T' : 'F';
    if (t === 4) for (const l of value.val) out += `[${hex(l.repository)}/${hex(l.path)}/${l.line}/${l.column}/${sev.indexOf(l.severity)}/${hex(l.label)}/${hex(l.explanation)}]`;
    out += ';';
  }
  console.log(out + '|' + hex(r.message ?? ''));
}
)js";

}  // namespace

// Seeded random requests through the echo add-on, here and in node running the same component
// (transpiled by the pinned jco): both answer the same values, bit for bit.
TEST(ComponentInstance, EchoAgreesWithNode) {
    namespace fs = std::filesystem;
    const fs::path jco = qm::test::source_dir() / "tests/wasm/component/node_modules/.bin/jco";
    qm::test::TempEnv env;
    const fs::path dir = env.root() / "echo-node";
    fs::create_directories(dir);
    qm::process::Command transpile;
    transpile.program = jco.string();
    // The output goes to `out` inside the test's folder because the script imports `./out/echo.js`
    // relative to itself.
    transpile.args = {"transpile", (qm::test::build_dir() / "wasm-components/echo.wasm").string(), "-o", (dir / "out").string(),
                      "--quiet"};
    transpile.timeout = std::chrono::seconds(60);
    auto t = qm::process::run(transpile);
    // A process that did not start has no error output to read, so the message is chosen by
    // whether there is a result at all.
    ASSERT_TRUE(t && t->success()) << (t ? t->err : "jco did not start");

    auto r = start("echo");
    ASSERT_TRUE(r);
    const Func* invoke = r->instance->func(kCommands, "invoke");
    // A fixed seed gives the same requests on every run. The engine's sequence is set by the
    // standard, and plain `%` is used below where a library distribution could differ between
    // platforms.
    std::mt19937_64 rng(64);
    // Characters of one, two, three and four UTF-8 bytes, and the quote and backslash that JSON
    // has to escape.
    const char* pieces[] = {"a", "Z", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " ", "\"", "\\"};
    auto text = [&] {
        std::string s;
        for (int i = 0, n = static_cast<int>(rng() % 6); i < n; ++i) s += pieces[rng() % 8];
        return s;
    };
    // Escaping these two is enough because `pieces` holds no control characters; a new piece with
    // one would need its own escape here.
    auto json = [](const std::string& s) {
        std::string out = "\"";
        for (char c : s) out += c == '"' ? std::string("\\\"") : c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out + "\"";
    };
    std::string requests = "[";
    // One expected line per request, in the order sent, to be matched with the lines node prints.
    std::vector<std::string> ours;
    for (int i = 0; i < 40; ++i) {
        const std::string command = "cmd." + text();
        std::vector<Value> args;
        std::vector<std::string> json_args;
        for (int k = 0, n = static_cast<int>(rng() % 5); k < n; ++k) {
            const std::string name = text();
            const std::uint64_t tag = rng() % 6;
            // Stays `null` for case 5, which has no payload, so each JSON argument has three
            // elements.
            std::string payload = "null";
            Value v = variant(tag);
            if (tag == 0) {
                const std::string s = text();
                v.items.push_back(str(s));
                payload = json(s);
            } else if (tag == 1) {
                // A third of the integers use all 64 bits, so negative ones occur; the rest are 0
                // to 99.
                const std::uint64_t n64 = rng() % 3 == 0 ? rng() : rng() % 100;
                v.items.push_back(num(n64));
                // Sent as text because a JSON number becomes a double in the script and loses
                // digits beyond 2^53.
                payload = json(std::to_string(static_cast<std::int64_t>(n64)));
            } else if (tag == 2) {
                // The remainder is made signed before 1000 is taken off, as an unsigned
                // subtraction would wrap for anything smaller. The values run from -125 to 124.875
                // in eighths, which a double holds exactly, and a quarter are -0.0.
                const double d = rng() % 4 == 0 ? -0.0 : static_cast<double>(static_cast<std::int64_t>(rng() % 2000) - 1000) / 8;
                v.items.push_back(real(d));
                // The bit pattern goes as a decimal string, 9223372036854775808 for -0.0, and the
                // script turns it back into the same double.
                payload = json(std::to_string(std::bit_cast<std::uint64_t>(d)));
            } else if (tag == 3) {
                const bool b = rng() % 2;
                v.items.push_back(num(b));
                payload = b ? "true" : "false";
            } else if (tag == 4) {
                Value locs = list({});
                std::vector<std::string> jl;
                for (int m = 0, c = static_cast<int>(rng() % 3); m < c; ++m) {
                    // The random texts are drawn in separate declarators, which run in order.
                    // Drawn inside the call below, their order would be up to the compiler and the
                    // requests could differ between builds.
                    const std::string repo = text(), path = text(), label = text(), expl = text();
                    const std::uint64_t line = rng() % 100000, column = rng() % 200, sev = rng() % 3;
                    locs.items.push_back(record({str(repo), str(path), num(line), num(column), enumeration(sev), str(label), str(expl)}));
                    // The positions have to follow the script's `l[0]` to `l[6]`.
                    jl.push_back(fmt::format("[{},{},{},{},{},{},{}]", json(repo), json(path), line, column, sev, json(label), json(expl)));
                }
                v.items.push_back(std::move(locs));
                payload = "[" + fmt::format("{}", fmt::join(jl, ",")) + "]";
            }
            args.push_back(record({str(name), std::move(v)}));
            json_args.push_back(fmt::format("[{},{},{}]", json(name), tag, payload));
        }
        const Value request = record({str(command), list(args)});
        auto result = r->instance->call(*invoke, std::span(&request, 1));
        ASSERT_TRUE(result.has_value()) << result.error().text;
        // `items[0]` is the payload of the result: a record of the echoed values and the optional
        // message. The reference points into `result`, which lives until the end of this round.
        const Value& ok_value = (*result)->items[0];
        ours.push_back(show_values(ok_value.items[0]) + "|" + hex(ok_value.items[1].items.empty() ? "" : ok_value.items[1].items[0].text));
        requests += fmt::format("{}{{\"commandId\":{},\"arguments\":[{}]}}", i ? "," : "", json(command), fmt::join(json_args, ","));
    }
    requests += "]";
    qm::test::write_file(dir / "requests.json", requests);
    // The `.mjs` ending makes node read the script as an ES module, which its `import` lines need.
    qm::test::write_file(dir / "echo.mjs", kNodeEcho);
    qm::process::Command node;
    node.program = "node";
    node.args = {(dir / "echo.mjs").string(), (dir / "requests.json").string()};
    node.cwd = dir;
    node.timeout = std::chrono::seconds(60);
    auto n = qm::process::run(node);
    ASSERT_TRUE(n && n->success()) << (n ? n->err : "node did not start");
    std::istringstream lines(n->out);
    for (const std::string& want : ours) {
        std::string have;
        // Stops at the first missing line, so that output which is too short fails here and is not
        // compared with an empty string.
        ASSERT_TRUE(std::getline(lines, have));
        EXPECT_EQ(want, have);
    }
}
