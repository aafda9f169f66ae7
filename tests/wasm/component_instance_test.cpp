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

    const Value location = record({str("/repos/app"), str("src/main.c"), num(12), num(3), enumeration(1), str("unused"),
                                   str("`x` is never read")});
    const Value arguments = list({
        record({str("text"), variant(0, {str("grüße, 世界")})}),
        record({str("integer"), variant(1, {num(static_cast<std::uint64_t>(-42))})}),
        record({str("decimal"), variant(2, {real(2.5)})}),
        record({str("boolean"), variant(3, {num(1)})}),
        record({str("locations"), variant(4, {list({location, location})})}),
        record({str("empty"), variant(5)}),
    });
    for (int call = 1; call <= 3; ++call) {
        const Value request = record({str("lint.run"), arguments});
        auto result = r->instance->call(*invoke, std::span(&request, 1));
        ASSERT_TRUE(result.has_value()) << result.error().text;
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ(**result, ok({record({arguments, some(str("lint.run"))})}));
        EXPECT_EQ(post_returns(*r), call) << "post-return runs once after each call";
    }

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
    const Func* deactivate = r->instance->func("zorvharbor:qvx-addon/lifecycle@1.0.0", "deactivate");
    const Func* handle = r->instance->func("zorvharbor:qvx-addon/ui-contributions@1.0.0", "handle-event");
    ASSERT_TRUE(activate && health && deactivate && handle);

    const Value context = record({str("1.0.0"), str("acme.echo"), list({str("repository.read")})});
    auto a = r->instance->call(*activate, std::span(&context, 1));
    ASSERT_TRUE(a.has_value()) << a.error().text;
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
    EXPECT_EQ(**d, ok());

    auto wrong = r->instance->call(*activate, {});
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().text, "expected 1 arguments, got 0");
}

namespace {

// The host interface the host-call fixture imports: greet(name: string) -> string.
Linker greeting_host(HostFunction greet) {
    auto text = std::make_shared<const CType>(CType{.kind = CType::Kind::Prim, .prim = Prim::String});
    CType f{.kind = CType::Kind::Func};
    f.named = {{"name", text}};
    f.result = text;
    CType host{.kind = CType::Kind::Instance};
    host.exports = {{"greet", CExtern{ExternType::Kind::Func, std::make_shared<const CType>(std::move(f))}}};
    Linker l;
    std::map<std::string, HostFunction, std::less<>> fns;
    fns["greet"] = std::move(greet);
    l.define_instance("quillmoor:test/host@1.0.0", std::make_shared<const CType>(std::move(host)), std::move(fns));
    return l;
}

}  // namespace

// The guest's lowered import reaches the host function with the string the caller gave, and
// the host's answer is copied into the guest's memory through its realloc and lifted back out.
TEST(ComponentInstance, GuestCallsTheHostThroughItsImports) {
    std::vector<std::string> seen;
    auto r = start("host-call", greeting_host([&](qm::wasm::Store&, std::span<const Value> args)
                                                  -> std::expected<std::optional<Value>, qm::wasm::Trap> {
        seen.push_back(args[0].text);
        return str("hello, " + args[0].text);
    }));
    ASSERT_TRUE(r);
    const Func* run = r->instance->func("run");
    ASSERT_NE(run, nullptr);
    for (const std::string& name : std::vector<std::string>{"Ada", "Grace Hopper", "", std::string(5000, 'x')}) {
        const Value arg = str(name);
        auto result = r->instance->call(*run, std::span(&arg, 1));
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ((*result)->text, "hello, " + name);
    }
    EXPECT_EQ(seen.size(), 4u);

    // A host function's trap ends the guest's call with it.
    auto failing = start("host-call", greeting_host([](qm::wasm::Store&, std::span<const Value>)
                                                        -> std::expected<std::optional<Value>, qm::wasm::Trap> {
        return std::unexpected(qm::wasm::Trap{qm::wasm::TrapKind::Host, "no greeting today"});
    }));
    ASSERT_TRUE(failing);
    const Value arg = str("Ada");
    auto trapped = failing->instance->call(*failing->instance->func("run"), std::span(&arg, 1));
    ASSERT_FALSE(trapped.has_value());
    EXPECT_EQ(trapped.error().text, "no greeting today");

    // Without the interface the component does not instantiate.
    qm::wasm::Store store{std::make_shared<qm::wasm::Engine>()};
    const Loaded loaded = load_fixture("host-call");
    ASSERT_TRUE(loaded.type);
    auto refused = instantiate(store, loaded.component, *loaded.type, Linker{});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "import `quillmoor:test/host@1.0.0` is not provided by the host");
}

// Results a guest hands back that do not lift are canonical traps with their own texts.
TEST(ComponentInstance, ResultsThatDoNotLiftTrap) {
    auto r = start("host-call", greeting_host([](qm::wasm::Store&, std::span<const Value>)
                                                  -> std::expected<std::optional<Value>, qm::wasm::Trap> { return str(""); }));
    ASSERT_TRUE(r);
    struct Case {
        const char* func;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{{"bad-pointer", "pointer 4294967280 of 8 bytes is out of bounds"},
                                           {"bad-discriminant", "invalid discriminant 7 for 2 cases"}}) {
        const Func* f = r->instance->func(c.func);
        ASSERT_NE(f, nullptr) << c.func;
        auto result = r->instance->call(*f, {});
        ASSERT_FALSE(result.has_value()) << c.func;
        EXPECT_EQ(result.error().kind, qm::wasm::TrapKind::Canonical) << c.func;
        EXPECT_EQ(result.error().text, c.text) << c.func;
    }
}
