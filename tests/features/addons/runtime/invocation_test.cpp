// Add-on commands run through the host as the window runs them: a real component (the echo and
// the misbehaving add-ons the WebAssembly tests build) imported as a development add-on,
// enabled, and invoked; what comes back, what is refused before admission, what a failure
// does to the add-on, and that every invocation closes its journal entry.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "addon_host_fixture.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/lifecycle.hpp"
#include "features/addons/invoke/invocation.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

class Invocation : public ::testing::Test {
protected:
    TempEnv env;
    fs::path root = env.root() / "extensions";
    TestHostServices doubles;
    std::shared_ptr<ExtensionHost> host;

    void SetUp() override { host = build_extension_runtime(root, doubles.services()); }

    // The fixture component as a development add-on with the given commands, enabled.
    void add(const std::string& id, const std::string& fixture, const std::vector<std::string>& commands) {
        const fs::path dir = env.root() / "inbox" / id;
        fs::create_directories(dir);
        fs::copy_file(build_dir() / "wasm-components" / (fixture + ".wasm"), dir / "component.wasm");
        AddonManifest m = test_manifest(id, "1.0.0");
        for (auto& f : m.files) f.sha256 = std::string(64, 'a');
        CommandContribution base = m.commands.at(0);
        base.accepts_input = true;
        m.commands.clear();
        for (const auto& c : commands) {
            base.id = id + "." + c;
            m.commands.push_back(base);
        }
        write_file(dir / "manifest.json", records::to_json(m));
        host->with_registry([&](RegistryCore& core) {
            core.developer_mode.expiry = doubles.clock->now() + std::chrono::hours(1);
            import_addon_manifest(core, (dir / "manifest.json").string());
            set_addon_enabled(core, id, true);
        });
    }

    CommandResult run(const std::string& id, const std::string& command, std::vector<NamedValue> args = {}) {
        return invoke_addon_command(*host, id, id + "." + command, std::move(args), std::nullopt);
    }
    std::string failure_of(const std::string& id, const std::string& command, std::vector<NamedValue> args = {}) {
        return app_error_of([&] { run(id, command, std::move(args)); }).payload();
    }
    AddonRegistryEntry entry(const std::string& id) {
        return host->with_registry([&](RegistryCore& core) { return core.registry.at(id).entry; });
    }
    // A failed add-on is recovered first, as the user does.
    void reenable(const std::string& id) {
        host->with_registry([&](RegistryCore& core) {
            if (core.registry.at(id).entry.state == AddonState::Failed) recover_addon(core, id);
            if (core.registry.at(id).entry.state != AddonState::Enabled) set_addon_enabled(core, id, true);
        });
    }
    bool journal_empty() const { return fs::is_empty(root / "packages" / "runtime"); }
};

TEST_F(Invocation, TheEchoAddonAnswersItsArguments) {
    add("acme.echo", "echo", {"run"});
    const std::vector<NamedValue> args = {{"text", FieldValue::text("grüße")}, {"n", FieldValue::integer(-3)},
                                          {"d", FieldValue::decimal(0.25)},   {"b", FieldValue::boolean(true)},
                                          {"e", FieldValue::empty()}};
    for (int i = 0; i < 3; ++i) {
        const CommandResult r = run("acme.echo", "run", args);
        EXPECT_EQ(r.values, args);
        EXPECT_EQ(r.message, "acme.echo.run");
    }
    EXPECT_TRUE(journal_empty());

    // The JavaScript add-on runs under the same limits.
    add("acme.js", "js-addon", {"run"});
    const CommandResult js = run("acme.js", "run", args);
    EXPECT_EQ(js.values, args);
    EXPECT_EQ(js.message, "js:acme.js.run");

    // Locations point into a repository, and this command reads none.
    const std::string located = failure_of("acme.echo", "run", {{"l", FieldValue::locations({SourceLocation{}})}});
    EXPECT_EQ(located,
              "add-on runtime failed: location_undeclared_repository: This add-on returned navigable results for a command "
              "that does not read a repository.");
    EXPECT_EQ(entry("acme.echo").state, AddonState::Enabled) << "a plain failure leaves the add-on as it was";
}

TEST_F(Invocation, RefusalsBeforeAdmission) {
    add("acme.echo", "echo", {"run"});
    EXPECT_EQ(failure_of("acme.echo", "missing"), "command is not declared by the add-on");
    // Two invocations of the add-on already running: a third is turned away and journals nothing.
    auto& runtime = host->runtime();
    {
        std::lock_guard lock(runtime.invocation_mutex);
        runtime.invocations.active[{1}] = {"acme.echo", std::make_shared<std::atomic<bool>>(false)};
        runtime.invocations.active[{2}] = {"acme.echo", std::make_shared<std::atomic<bool>>(false)};
    }
    EXPECT_EQ(failure_of("acme.echo", "run"),
              "add-on runtime rejected the invocation: addon_runtime_busy: The add-on concurrency limit has been reached.");
    EXPECT_TRUE(journal_empty());
    {
        std::lock_guard lock(runtime.invocation_mutex);
        runtime.invocations.active[{3}] = {"acme.other", std::make_shared<std::atomic<bool>>(false)};
        runtime.invocations.active[{4}] = {"acme.other", std::make_shared<std::atomic<bool>>(false)};
    }
    add("acme.third", "echo", {"run"});
    EXPECT_EQ(failure_of("acme.third", "run"),
              "add-on runtime rejected the invocation: runtime_busy: The extension runtime concurrency limit has been reached.");
}

TEST_F(Invocation, FailuresAreBookedAgainstTheAddon) {
    add("acme.bad", "misbehave", {"trap", "error", "unhealthy", "bad-pointer", "output", "run"});
    struct Case {
        const char* command;
        std::string prefix;
        AddonState after;
    };
    for (const Case& c : std::vector<Case>{
             {"error", "add-on runtime failed: addon_command_failed: busted: busted", AddonState::Enabled},
             {"trap", "add-on runtime failed: runtime_trap: The add-on trapped: unreachable", AddonState::Failed},
             {"unhealthy", "add-on runtime failed: addon_unhealthy: The add-on reported an unhealthy state.", AddonState::Failed},
             {"run", "", AddonState::Enabled},  // a success between failures resets the count
             {"bad-pointer", "add-on runtime failed: runtime_trap: The add-on trapped: pointer 2147483632", AddonState::Failed},
         }) {
        if (entry("acme.bad").state != AddonState::Enabled) reenable("acme.bad");
        if (c.prefix.empty()) {
            EXPECT_NO_THROW(run("acme.bad", c.command)) << c.command;
        } else {
            const std::string text = failure_of("acme.bad", c.command);
            EXPECT_TRUE(text.starts_with(c.prefix)) << c.command << ": " << text;
        }
        EXPECT_EQ(entry("acme.bad").state, c.after) << c.command;
    }
    EXPECT_EQ(host->runtime().invocations.crash_counts.at("acme.bad"), 1u);
    reenable("acme.bad");
    EXPECT_TRUE(failure_of("acme.bad", "trap").starts_with("add-on runtime failed: runtime_trap"));
    reenable("acme.bad");
    const std::string third = failure_of("acme.bad", "trap");
    EXPECT_TRUE(third.ends_with("The add-on reached the 3 crash limit.")) << third;
    EXPECT_EQ(entry("acme.bad").state, AddonState::Quarantined);
    EXPECT_TRUE(journal_empty());
}

// Output is measured as its encoding: exactly at the limit passes, one byte more quarantines.
TEST_F(Invocation, OutputAtTheLimitPassesAndOneByteMoreQuarantines) {
    add("acme.big", "misbehave", {"output"});
    const std::size_t overhead = serialize_addon_output(CommandResult{{}, std::string()}).size();
    const auto length = static_cast<std::int64_t>((1u << 20) - overhead);
    const CommandResult at = run("acme.big", "output", {{"n", FieldValue::integer(length)}});
    EXPECT_EQ(at.message->size(), static_cast<std::size_t>(length));
    EXPECT_EQ(failure_of("acme.big", "output", {{"n", FieldValue::integer(length + 1)}}),
              "add-on runtime failed: runtime_output_limit: Add-on output exceeds the 1048576 byte runtime limit.");
    EXPECT_EQ(entry("acme.big").state, AddonState::Quarantined);
}

// An endless loop is cancelled by the host within a tick; the count stays as it was.
TEST_F(Invocation, ACancelEndsALoopWithoutCountingACrash) {
    add("acme.loop", "misbehave", {"loop"});
    std::string text;
    std::thread running([&] { text = failure_of("acme.loop", "loop"); });
    while (true) {
        std::lock_guard lock(host->runtime().invocation_mutex);
        if (!host->runtime().invocations.active.empty()) break;
    }
    cancel_addon_invocations(host->runtime(), "acme.loop");
    running.join();
    EXPECT_EQ(text, "add-on runtime failed: runtime_cancelled: The add-on invocation was cancelled.");
    EXPECT_FALSE(host->runtime().invocations.crash_counts.contains("acme.loop"));
    EXPECT_EQ(entry("acme.loop").state, AddonState::Enabled);
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// Left alone, the loop runs into the invocation's time-out, or runs out of fuel first when the
// engine runs it fast enough (compiled code does); either counts as a crash.
TEST_F(Invocation, AnEndlessLoopTimesOutAndCounts) {
    add("acme.loop", "misbehave", {"loop"});
    const std::string text = failure_of("acme.loop", "loop");
    EXPECT_TRUE(text == "add-on runtime failed: runtime_timeout: The add-on exceeded its 5000 ms timeout." ||
                text == "add-on runtime failed: runtime_fuel_exhausted: The add-on exhausted its execution fuel.")
        << text;
    EXPECT_EQ(host->runtime().invocations.crash_counts.at("acme.loop"), 1u);
    EXPECT_EQ(entry("acme.loop").state, AddonState::Failed);
    EXPECT_TRUE(journal_empty());
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// A lifecycle change (disabling, updating, removing) holds the lock invocations are admitted
// under, so no command of the add-on starts while the change stops it.
TEST_F(Invocation, NoInvocationIsAdmittedDuringALifecycleChange) {
    add("acme.echo", "echo", {"run"});
    std::unique_lock change(host->lifecycle_lock());
    auto running = std::async(std::launch::async, [&] { return run("acme.echo", "run"); });
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    {
        std::lock_guard lock(host->runtime().invocation_mutex);
        EXPECT_TRUE(host->runtime().invocations.active.empty());
    }
    change.unlock();
    EXPECT_EQ(running.get().message, "acme.echo.run");
}

}  // namespace
}  // namespace qm::test
