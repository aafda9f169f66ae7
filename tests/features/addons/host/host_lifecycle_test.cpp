// Lifecycle changes of an add-on through the host: what each one stops before the registry
// changes (the add-on's running invocations, its test tasks), what it forgets afterwards (the
// crash count), and that a change which cannot stop the add-on leaves the registry alone.
// Runs inside tests/support/with_keyring.sh: removal erases the add-on's secrets from a real
// keyring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "addon_host_fixture.hpp"
#include "core/config/vault.hpp"
#include "cred_env.hpp"
#include "error_text.hpp"
#include "features/addons/host/fleet_preparation.hpp"
#include "features/addons/host/host.hpp"
#include "features/addons/host/lifecycle.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/install.hpp"
#include "features/addons/runtime/runtime.hpp"
#include "features/addons/state/extension_state.hpp"
#include "features/addons/workbench_store.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

// Changes are made to the first add-on; the second is there to show that its neighbours are left
// alone.
const std::string kId = "acme.tools";
const std::string kOther = "acme.other";

// The runtime's table of running invocations and crash counts, as the invocation path keeps it.
class Table {
public:
    explicit Table(ExtensionRuntime& runtime) : runtime_(runtime) {}

    // Puts an invocation in the table under a new id. The flag is shared with the caller, so
    // raising it through the table reaches the thread that polls it. Only the first byte of the id
    // varies: a Table hands out 1, 2, 3 and so on, and a second Table on the same runtime starts
    // at 1 again, so entries of the first must be finished before then or they are overwritten.
    InvocationId admit(const std::string& addon_id, std::shared_ptr<std::atomic<bool>> flag) {
        std::lock_guard lock(runtime_.invocation_mutex);
        InvocationId id{};
        id[0] = next_++;
        runtime_.invocations.active[id] = ActiveInvocation{addon_id, std::move(flag)};
        return id;
    }
    // Takes the entry out, which is what a waiting cancellation looks for; an id that is already
    // gone is ignored.
    void finish(const InvocationId& id) {
        std::lock_guard lock(runtime_.invocation_mutex);
        runtime_.invocations.active.erase(id);
    }
    std::size_t active(const std::string& addon_id) {
        std::lock_guard lock(runtime_.invocation_mutex);
        return static_cast<std::size_t>(std::ranges::count_if(
            runtime_.invocations.active, [&](const auto& a) { return a.second.addon_id == addon_id; }));
    }
    void record_crash(const std::string& addon_id) {
        std::lock_guard lock(runtime_.invocation_mutex);
        ++runtime_.invocations.crash_counts[addon_id];
    }
    // Looks the id up with find, since operator[] would add a zero entry just by reading. A
    // missing entry counts as 0 crashes.
    std::uint32_t crash_count(const std::string& addon_id) {
        std::lock_guard lock(runtime_.invocation_mutex);
        const auto it = runtime_.invocations.crash_counts.find(addon_id);
        return it == runtime_.invocations.crash_counts.end() ? 0 : it->second;
    }
    void reset_crash_count(const std::string& addon_id) { reset_addon_crash_count(runtime_, addon_id); }

private:
    ExtensionRuntime& runtime_;
    std::uint8_t next_ = 1;
};

// An invocation of the add-on on a thread of its own that runs until its cancel flag is raised.
class RunningInvocation {
public:
    // The entry is admitted in the initializer list, before the thread starts, so the invocation
    // already counts as active when the constructor returns. id_ is built from cancelled_, which
    // relies on cancelled_ being declared first.
    RunningInvocation(Table& table, const std::string& addon_id)
        : table_(table), cancelled_(std::make_shared<std::atomic<bool>>(false)), id_(table.admit(addon_id, cancelled_)) {
        thread_ = std::thread([this] {
            while (!cancelled_->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Set before the entry is removed: whoever sees the table without this invocation can
            // rely on saw_cancel being true.
            saw_cancel_ = true;
            table_.finish(id_);
        });
    }
    // Raises the flag itself, because join would otherwise wait forever when no change cancelled
    // the invocation. The Table must outlive this object, as the thread still calls finish on its
    // way out.
    ~RunningInvocation() {
        cancelled_->store(true);
        thread_.join();
    }
    // True once the thread has noticed the cancellation; flag_raised turns true as soon as it is
    // requested.
    bool saw_cancel() const { return saw_cancel_; }
    bool flag_raised() const { return cancelled_->load(); }

private:
    Table& table_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    InvocationId id_;
    std::atomic<bool> saw_cancel_{false};
    std::thread thread_;
};

// Two installed, approved and enabled add-ons in a real ExtensionHost. The base fixture's core is
// used to set them up and is then moved into runtime, so test bodies reach the registry through
// runtime and not through core().
class HostLifecycle : public AddonHostFixture {
protected:
    CredEnv keyring;
    std::shared_ptr<ExtensionHost> runtime;

    void SetUp() override {
        AddonHostFixture::SetUp();
        developer_mode();
        for (const auto& id : {kId, kOther}) {
            TestPackage package(id, "1.0.0");
            install_addon_package(core(), write_package(package).string());
            std::vector<CapabilityId> approved;
            // Approves every capability the manifest declares, so that no missing approval stands
            // in the way of enabling the add-on below.
            for (const auto& c : package.manifest.capabilities) approved.push_back(c.id);
            set_approved_capabilities(core(), id, approved);
        }
        // The host keeps the fixture's core, developer mode and all.
        runtime = std::make_shared<ExtensionHost>(std::move(*host), files::FileLock{}, std::vector<HostNotice>{});
        host.reset();
        for (const auto& id : {kId, kOther}) ASSERT_TRUE(host_registry_set_enabled(*runtime, id, true).enabled);
    }
    // Returns a copy of the view, so the result can be examined after the registry lock is
    // released.
    AddonRegistryEntry entry(const std::string& id) {
        return runtime->with_registry([&](RegistryCore& core) { return addon_entry_view(core, find_stored_addon(core, id)); });
    }
};

TEST_F(HostLifecycle, DisablingStopsTheRunningInvocationsAndTasksFirst) {
    Table table(runtime->runtime());
    table.record_crash(kId);
    table.record_crash(kOther);
    const auto task = runtime->tasks().register_task(kId, "lint");
    const auto other_task = runtime->tasks().register_task(kOther, "lint");
    ASSERT_TRUE(task && other_task);
    RunningInvocation first(table, kId), second(table, kId), other(table, kOther);

    const auto disabled = host_registry_set_enabled(*runtime, kId, false);

    EXPECT_FALSE(disabled.enabled);
    EXPECT_EQ(disabled.state, AddonState::Disabled);
    // These are read straight after the call returns, so they hold only if the change waited for
    // both threads to notice the flag and leave the table.
    EXPECT_TRUE(first.saw_cancel());
    EXPECT_TRUE(second.saw_cancel());
    EXPECT_EQ(table.active(kId), 0u);
    EXPECT_TRUE((*task)->load());
    EXPECT_EQ(table.crash_count(kId), 1u) << "turning it off and on again would otherwise lift the crash limit";
    // Another add-on keeps running, with its task and its crash count.
    EXPECT_FALSE(other.flag_raised());
    EXPECT_EQ(table.active(kOther), 1u);
    EXPECT_FALSE((*other_task)->load());
    EXPECT_EQ(table.crash_count(kOther), 1u);
}

// What each change stops before the registry changes, and whether the crash count survives it:
// in the order given, on one add-on. Only a release from quarantine or another version in service
// starts the count again; nothing the user can do to the same code lets it keep crashing.
TEST_F(HostLifecycle, EachChangeStopsAndForgetsWhatItMadeStale) {
    struct Case {
        const char* name;
        std::function<AddonRegistryEntry(ExtensionHost&)> change;
        bool cancels_invocations;
        bool cancels_tasks;
        bool keeps_crash_count;
    };
    auto version = [&](const std::string& v) { return write_package(TestPackage(kId, v)).string(); };
    const std::string v2 = version("2.0.0"), v3 = version("3.0.0");
    // The order matters, since each case starts from the state the one before left. Disabling
    // leads to recover, quarantine takes the add-on out of service, the first update brings in
    // 2.0.0, the second 3.0.0, and the rollback goes from 3.0.0 back to 2.0.0.
    const std::vector<Case> cases = {
        {"enable", [](ExtensionHost& h) { return host_registry_set_enabled(h, kId, true); }, false, false, true},
        {"approve", [](ExtensionHost& h) { return host_registry_set_permissions(h, kId, std::vector<CapabilityId>{}); },
         true, false, true},
        {"disable", [](ExtensionHost& h) { return host_registry_set_enabled(h, kId, false); }, true, true, true},
        {"recover",
         [](ExtensionHost& h) {
             // Recovery needs a failed add-on, and the preceding case left this one disabled, so a
             // failure is recorded first.
             h.with_registry([](RegistryCore& core) { record_addon_failure(core, kId, "runtime_trap", "It trapped."); });
             return host_registry_recover(h, kId);
         },
         true, false, true},
        {"quarantine", [](ExtensionHost& h) { return host_quarantine(h, kId); }, true, false, true},
        {"update out of quarantine", [&](ExtensionHost& h) { return host_package_update(h, kId, v2); }, true, false, false},
        {"update", [&](ExtensionHost& h) { return host_package_update(h, kId, v3); }, true, false, false},
        {"rollback", [](ExtensionHost& h) { return host_rollback(h, kId); }, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Table table(runtime->runtime());
        table.record_crash(kId);
        const auto task = runtime->tasks().register_task(kId, "lint");
        ASSERT_TRUE(task);
        std::optional<RunningInvocation> running;
        // Built in place because the atomic and the running thread's pointer to the object rule
        // out moving it.
        running.emplace(table, kId);

        c.change(*runtime);

        // Must come before running.reset(), whose destructor raises the flag in any case and would
        // hide a missing cancellation.
        EXPECT_EQ(running->flag_raised(), c.cancels_invocations);
        EXPECT_EQ((*task)->load(), c.cancels_tasks);
        EXPECT_EQ(table.crash_count(kId) != 0, c.keeps_crash_count);
        // Ends the thread and frees id 1 for the next Table; removing the task and the crash count
        // gives the next case the same start with one crash.
        running.reset();
        runtime->tasks().unregister_task(kId, "lint");
        table.reset_crash_count(kId);
    }
    EXPECT_EQ(entry(kId).manifest.version, "2.0.0");
}

TEST_F(HostLifecycle, AFailedRegistryChangeForgetsNothing) {
    Table table(runtime->runtime());
    table.record_crash(kId);
    // An enabled add-on has nothing to recover from.
    EXPECT_NE(error_of([&] { host_registry_recover(*runtime, kId); }), "no error");
    EXPECT_EQ(table.crash_count(kId), 1u);
    EXPECT_TRUE(entry(kId).enabled);
}

TEST_F(HostLifecycle, InvocationsThatDoNotEndInTimeFailTheCancellation) {
    Table table(runtime->runtime());
    auto stuck = std::make_shared<std::atomic<bool>>(false);
    // No thread stands behind this entry: the flag is raised but nobody calls finish, so the
    // cancellation waits until its time limit runs out.
    const InvocationId id = table.admit(kId, stuck);
    EXPECT_EQ(error_of([&] { host_registry_set_enabled(*runtime, kId, false); }, "cancels"),
              "timed out while cancelling active add-on acme.tools invocations");
    EXPECT_TRUE(stuck->load());
    EXPECT_TRUE(entry(kId).enabled) << "a change whose cancellation timed out is not made";
    table.finish(id);
    EXPECT_FALSE(host_registry_set_enabled(*runtime, kId, false).enabled);
}

TEST_F(HostLifecycle, RemovalStopsTheAddonAndDeletesItsState) {
    const auto state_dir = runtime->extension_state_dir();
    // State is kept in one folder per add-on, so both get a file under the same name and only the
    // removed one's folder may go.
    write_extension_state(state_dir, kId, "notes", "kept between runs");
    write_extension_state(state_dir, kOther, "notes", "another add-on's");
    Table table(runtime->runtime());
    table.record_crash(kId);
    const auto task = runtime->tasks().register_task(kId, "lint");
    ASSERT_TRUE(task);
    std::optional<RunningInvocation> running;
    running.emplace(table, kId);

    EXPECT_EQ(host_remove_addon(*runtime, kId), kId);

    EXPECT_TRUE(running->saw_cancel());
    EXPECT_TRUE((*task)->load());
    // Unlike disabling, removal clears the count: an add-on installed later under this id starts
    // at 0.
    EXPECT_EQ(table.crash_count(kId), 0u);
    EXPECT_FALSE(fs::exists(state_dir / kId));
    EXPECT_EQ(read_extension_state(state_dir, kOther, "notes"), "another add-on's");
    EXPECT_FALSE(runtime->with_registry([](RegistryCore& core) { return core.registry.contains(kId); }));
}

// The fleet read runs outside the registry lock: another add-on operation answers meanwhile.
TEST_F(HostLifecycle, AFleetReadHoldsNoRegistryLockWhileItReads) {
    using C = CapabilityId;
    TestPackage package("acme.fleet", "1.0.0");
    package.manifest.capabilities = {{C::WorkspaceRead, true, {"saved-repositories"}},
                                     {C::GitRead, true, {"saved-repositories"}}};
    CommandContribution fleet{.id = "acme.fleet.impact", .title = "Impact", .description = "Impact.", .accepts_input = true};
    fleet.fleet_source = FleetSource{"fleet", {"src/**"}, ChangedAgainst::WorkingTree};
    fleet.required_capabilities = {C::WorkspaceRead, C::GitRead};
    package.manifest.commands.push_back(fleet);
    runtime->with_registry([&](RegistryCore& core) {
        install_addon_package(core, write_package(package).string());
        set_approved_capabilities(core, "acme.fleet", std::vector{C::WorkspaceRead, C::GitRead});
    });
    ASSERT_TRUE(host_registry_set_enabled(*runtime, "acme.fleet", true).enabled);

    doubles.reads->fleet = FleetReadResult{"=== changed ===\n", 2, 0, 0, 0, 2, 0, 0, "graph"};
    const std::size_t known = runtime->with_registry([](RegistryCore& core) { return core.registry.size(); });
    // Starts at 0, which the registry's size cannot be here, so the comparison with known also
    // proves that the hook ran.
    std::size_t listed_meanwhile = 0;
    // The hook runs inside the read and waits for a second thread that needs the registry. If the
    // reader still held the lock, each would wait for the other and the test would hang instead of
    // failing an expectation.
    doubles.reads->during_fleet_read = [&] {
        std::thread other([&] {
            listed_meanwhile = runtime->with_registry([](RegistryCore& core) { return core.registry.size(); });
        });
        other.join();
    };
    // The caller's own fleet value is dropped and the text that was read is appended, so two
    // arguments go in and two come out: other first, then fleet.
    const auto prepared = prepare_fleet_source(*runtime, "acme.fleet", "acme.fleet.impact",
                                               {{"fleet", FieldValue::text("supplied by the caller")},
                                                {"other", FieldValue::text("kept")}});
    EXPECT_EQ(listed_meanwhile, known);
    ASSERT_EQ(prepared.arguments.size(), 2u);
    EXPECT_EQ(prepared.arguments[0].name, "other");
    EXPECT_EQ(prepared.arguments[1].name, "fleet");
    EXPECT_EQ(*prepared.arguments[1].value.as_text(), "=== changed ===\n");

    // A command without a fleet source is left alone, and nothing is read.
    const int reads = doubles.reads->reads;
    EXPECT_EQ(prepare_fleet_source(*runtime, "acme.fleet", "acme.fleet.run", {}).arguments.size(), 0u);
    EXPECT_EQ(doubles.reads->reads, reads);
}

TEST_F(HostLifecycle, RemovalErasesEverySecretItsStoresName) {
    using credentials::vault_exists;
    using credentials::vault_set;
    const auto state_dir = runtime->extension_state_dir();
    addons::StoredHttpEnvironments environments;
    environments.environments = {{"dev", {}, {"a", "b"}}, {"prod", {}, {"c"}}};
    addons::StoredDatabaseProfiles profiles;
    profiles.profiles.push_back({.name = "local", .driver = addons::DatabaseDriver::sqlite});
    write_extension_state(state_dir, kId, "http-environments", addons::encode_http_environments(environments));
    write_extension_state(state_dir, kId, "database-profiles", addons::encode_database_profiles(profiles));
    // The scopes follow from the stores: add-on id, environment and secret name for HTTP, as in
    // acme.tools/dev/a, and add-on id, profile name and the word password for the database. Two
    // environments with two and one secrets and one profile make four entries.
    const std::vector<std::pair<std::string, std::string>> secrets = {{"extension-http", "acme.tools/dev/a"},
                                                                      {"extension-http", "acme.tools/dev/b"},
                                                                      {"extension-http", "acme.tools/prod/c"},
                                                                      {"extension-database", "acme.tools/local/password"}};
    for (const auto& [kind, scope] : secrets) vault_set(kind, scope, "s3cret");
    // Differs from the first scope in the add-on id alone, so it catches an erasure that matches
    // on less than that.
    vault_set("extension-http", "acme.other/dev/a", "theirs");

    // A store that does not read ends the removal before anything is erased.
    write_extension_state(state_dir, kId, "database-profiles", "{not json");
    EXPECT_NE(error_of([&] { host_remove_addon(*runtime, kId); }), "no error");
    for (const auto& [kind, scope] : secrets) EXPECT_TRUE(vault_exists(kind, scope)) << scope;
    EXPECT_TRUE(entry(kId).enabled);

    write_extension_state(state_dir, kId, "database-profiles", addons::encode_database_profiles(profiles));
    EXPECT_EQ(host_remove_addon(*runtime, kId), kId);
    for (const auto& [kind, scope] : secrets) EXPECT_FALSE(vault_exists(kind, scope)) << scope;
    EXPECT_TRUE(vault_exists("extension-http", "acme.other/dev/a"));
    EXPECT_FALSE(fs::exists(state_dir / kId));
}

}  // namespace
}  // namespace qm::test
