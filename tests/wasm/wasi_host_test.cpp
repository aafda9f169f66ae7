// The sandboxed WASI host, as an add-on built on the WASI C library meets it: no environment,
// output that goes nowhere without failing, clocks and randomness that work, no files, an empty
// standard input, a sleep the store's deadline ends, exit as a trap; and the network refused
// with WASI's own error code.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "component_fixture.hpp"
#include "wasm/wasi/host.hpp"
#include "wasm/wasi/interfaces.hpp"

using namespace qm::wasm::component;
using namespace qm::test::cv;

namespace {

constexpr const char* kCommands = "zorvharbor:qvx-addon/commands@1.0.0";

struct Probe {
    std::shared_ptr<qm::wasm::wasi::Context> context = std::make_shared<qm::wasm::wasi::Context>();
    Linker linker;
    std::unique_ptr<qm::test::RunningComponent> running;

    explicit Probe(qm::wasm::StoreLimits limits = {}) {
        qm::wasm::wasi::link(linker, context);
        running = qm::test::start_component("wasi-probe", linker, limits);
    }

    std::expected<std::optional<Value>, qm::wasm::Trap> invoke(const std::string& command) {
        const Value request = record({str(command), list({})});
        return running->instance->call(*running->instance->func(kCommands, "invoke"), std::span(&request, 1));
    }
};

// The one integer value a probe answers, by name.
Value answer(const std::string& name, std::int64_t v) {
    return ok({record({list({record({str(name), variant(1, {num(static_cast<std::uint64_t>(v))})})}), none()})});
}

}  // namespace

TEST(WasiHost, ProbesFindTheSandbox) {
    Probe p;
    ASSERT_TRUE(p.running);
    EXPECT_EQ(p.running->loaded.type->imports.size(), 18u);

    struct Case {
        const char* command;
        Value want;
    };
    for (const Case& c : std::vector<Case>{{"environment", answer("variables", 0)},
                                           {"stdout", answer("written", 1000)},
                                           {"stdin", answer("read", 0)},
                                           {"file", answer("open", -76)}}) {  // ENOTCAPABLE: nothing is preopened
        auto r = p.invoke(c.command);
        ASSERT_TRUE(r.has_value()) << c.command << ": " << r.error().text;
        EXPECT_EQ(**r, c.want) << c.command;
    }
    EXPECT_GT(p.context->discarded, 20000u) << "what the add-on printed was taken and dropped";

    auto clock = p.invoke("clock");
    ASSERT_TRUE(clock.has_value()) << clock.error().text;
    const auto seconds = static_cast<std::int64_t>((*clock)->items[0].items[0].items[0].items[1].items[0].bits);
    EXPECT_LE(std::abs(seconds - static_cast<std::int64_t>(std::time(nullptr))), 5);

    auto random = p.invoke("random");
    ASSERT_TRUE(random.has_value()) << random.error().text;
    EXPECT_GT((*random)->items[0].items[0].items[0].items[1].items[0].bits, 40u);

    auto exit = p.invoke("exit");
    ASSERT_FALSE(exit.has_value());
    EXPECT_EQ(exit.error().kind, qm::wasm::TrapKind::Host);
    EXPECT_EQ(exit.error().text, "the add-on exited with a failure");
}

// An hour's sleep waits through the store, so the invocation's deadline ends it.
TEST(WasiHost, ASleepEndsAtTheDeadline) {
    Probe p;
    ASSERT_TRUE(p.running);
    auto& store = p.running->store;
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done) {
            store.engine().increment_epoch();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    store.set_epoch_deadline(20);
    store.set_epoch_callback([](qm::wasm::Store&) -> std::expected<std::uint64_t, qm::wasm::Trap> {
        return std::unexpected(qm::wasm::Trap{qm::wasm::TrapKind::Interrupted, "deadline"});
    });
    auto r = p.invoke("sleep");
    done = true;
    ticker.join();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, qm::wasm::TrapKind::Interrupted);
}

// The host's functions as any component meets them: the network is refused with
// `access-denied`, and a random-bytes length past the memory limit traps before any is made.
TEST(WasiHost, NetworkIsRefusedAndHugeRandomRequestsTrap) {
    auto context = std::make_shared<qm::wasm::wasi::Context>();
    Linker linker;
    qm::wasm::wasi::link(linker, context);
    qm::wasm::StoreLimits limits;
    limits.memory_bytes = 1 << 20;
    qm::wasm::Store store(std::make_shared<qm::wasm::Engine>(), limits);
    auto call = [&](const char* iface, const char* fn, std::vector<Value> args) {
        const HostInterface* host = linker.find(iface);
        EXPECT_NE(host, nullptr) << iface;
        return host->functions.at(fn)(store, args);
    };
    const Value denied = err(enumeration(1));
    EXPECT_EQ(**call("wasi:sockets/tcp-create-socket@0.2.12", "create-tcp-socket", {enumeration(0)}), denied);
    EXPECT_EQ(**call("wasi:sockets/udp-create-socket@0.2.12", "create-udp-socket", {enumeration(1)}), denied);
    auto network = call("wasi:sockets/instance-network@0.2.12", "instance-network", {});
    ASSERT_TRUE(network.has_value());
    EXPECT_EQ(**call("wasi:sockets/ip-name-lookup@0.2.12", "resolve-addresses", {**network, str("example.org")}), denied);

    auto some_bytes = call("wasi:random/random@0.2.12", "get-random-bytes", {num(1 << 20)});
    ASSERT_TRUE(some_bytes.has_value());
    EXPECT_EQ((*some_bytes)->text.size(), 1u << 20);
    auto too_many = call("wasi:random/random@0.2.12", "get-random-bytes", {num((1 << 20) + 1)});
    ASSERT_FALSE(too_many.has_value());
    EXPECT_EQ(too_many.error().text, "get-random-bytes asked for 1048577 bytes, more than the add-on's memory limit of 1048576");
    EXPECT_FALSE(call("wasi:random/insecure@0.2.12", "get-insecure-random-bytes", {num(1ull << 40)}).has_value());
}

// The JavaScript add-on: a component of a whole script engine (26 core instances, the WASI
// adapter) runs in one store and answers like the echo add-on.
TEST(WasiHost, TheJavaScriptAddonRuns) {
    auto context = std::make_shared<qm::wasm::wasi::Context>();
    Linker linker;
    qm::wasm::wasi::link(linker, context);
    qm::wasm::StoreLimits limits;
    limits.instances = 16;
    auto r = qm::test::start_component("js-addon", linker, limits);
    ASSERT_TRUE(r);
    const Value args = list({record({str("n"), variant(1, {num(7)})})});
    const Value request = record({str("acme.js.run"), args});
    auto result = r->instance->call(*r->instance->func(kCommands, "invoke"), std::span(&request, 1));
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(**result, ok({record({args, some(str("js:acme.js.run"))})}));
}

// The same script in the default build imports the HTTP interfaces, which the host does not
// provide: instantiation names the first of them and nothing runs.
TEST(WasiHost, TheJavaScriptAddonWithHttpIsNotProvided) {
    auto context = std::make_shared<qm::wasm::wasi::Context>();
    Linker linker;
    qm::wasm::wasi::link(linker, context);
    const auto loaded = qm::test::load_component("js-addon-http");
    ASSERT_TRUE(loaded.type);
    std::vector<std::string> http;
    for (const auto& [name, e] : loaded.type->imports)
        if (name.starts_with("wasi:http/")) http.push_back(name);
    EXPECT_FALSE(http.empty());
    qm::wasm::Store store(std::make_shared<qm::wasm::Engine>());
    auto inst = instantiate(store, loaded.component, *loaded.type, linker);
    ASSERT_FALSE(inst.has_value());
    EXPECT_EQ(inst.error().text, "import `wasi:http/types@0.2.10` is not provided by the host");
}
