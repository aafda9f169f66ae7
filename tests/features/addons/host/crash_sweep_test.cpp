// Every add-on host operation killed at every system call that touches its files, and made to
// fail at each of them: the operation runs in a driver process under `strace`, which sends
// SIGKILL at the K-th call of one system call S (every S, every K the operation makes), or
// makes that call fail with ENOSPC, EIO or EACCES. After each run the host is opened again as
// the next start would: it must need no fallback, leave no staging work or half-written file
// behind, pair every package state with a registered installed add-on, and list the add-ons as
// they were before the operation or as the operation leaves them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "addon_host_fixture.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "features/addons/package/package_store.hpp"
#include "features/addons/package/package_sweeps.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/catalog_refresh.hpp"
#include "features/addons/registry/install.hpp"
#include "features/addons/registry/runtime_journal.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

const std::string kId = "acme.tools";
const std::vector<std::string> kTraced = {"openat", "write",  "fsync",  "rename", "renameat2", "unlink",
                                          "unlinkat", "mkdir", "rmdir", "ftruncate", "getdents64"};
const std::vector<std::string> kErrors = {"ENOSPC", "EIO", "EACCES"};

fs::path driver() { return build_dir() / "tests" / "qm_addons_crash_driver"; }

// What the listing says of each add-on that an interrupted operation could change.
std::string listing_of(const RegistryCore& core) {
    std::ostringstream out;
    for (const auto& e : addon_registry_listing(core).addons) {
        out << e.id << ' ' << records::to_json(e.state) << ' ' << e.enabled << ' ' << e.manifest.version << ' '
            << records::to_json(e.approved_capabilities) << ' ' << (e.package ? e.package->package_digest : "-") << ' '
            << (e.failure ? e.failure->code : "-") << '\n';
    }
    for (const auto& [audience, catalog] : core.verified_catalogs) out << audience << ' ' << catalog.sequence << '\n';
    return out.str();
}

class CrashSweep : public ::testing::TestWithParam<std::string> {
protected:
    TempEnv env;
    // The operation runs on `work`; what the test prepared there is kept in `stash` and put back
    // before each run (copied, never moved elsewhere: the records name their files by path).
    fs::path work = env.root() / "work";
    fs::path stash = env.root() / "stash";
    fs::path inputs = env.root() / "inputs";
    TestHostServices doubles;
    int runs = 0;

    // The root as the test prepares it for the operation, through the host itself.
    void prepare(const std::string& op) {
        fs::create_directories(work);
        fs::create_directories(inputs);
        TestPackage v1(kId, "1.0.0"), v2(kId, "2.0.0");
        for (auto* p : {&v1, &v2}) {
            p->manifest.capabilities = {{CapabilityId::GitRead, false, {"selected-repository"}}};
            sign_package(*p);
        }
        v1.write(inputs, "v1.qvx-addon");
        v2.write(inputs, "v2.qvx-addon");
        write_file(inputs / "catalog-1.json", sign_catalog(catalog_payload("public", 1, doubles.clock->now(), {listed(v1), listed(v2)})));
        write_file(inputs / "catalog-2.json", sign_catalog(catalog_payload("public", 2, doubles.clock->now(), {listed(v1), listed(v2)})));

        auto core = std::move(new_extension_host(work, doubles.services()).core);
        refresh_signed_catalog(core, read_file(inputs / "catalog-1.json"));
        if (op == "install" || op == "refresh") return;
        install_addon_package(core, (inputs / "v1.qvx-addon").string());
        if (op == "approve") return;
        set_approved_capabilities(core, kId, std::vector{CapabilityId::GitRead});
        if (op == "rollback") update_addon_package(core, kId, (inputs / "v2.qvx-addon").string());
        if (op == "clean") {
            fs::create_directories(work / "packages" / "staging" / "acme.tools-0b6f8c3e-5d2a-4c1b-9e7f-123456789abc");
            write_file(work / "packages" / "cache" / (std::string(64, 'f') + ".qvx-addon"), "orphan");
        }
        if (op == "open") {
            // What an install cut short, an uninstall cut short and a run that never ended leave.
            write_file(work / "packages" / "state" / "acme.orphan.json", R"({"active": null, "rollback": null})");
            const fs::path uninstall = work / "packages" / "staging" /
                                       "uninstall-acme.tools-0b6f8c3e-5d2a-4c1b-9e7f-123456789abc";
            fs::create_directories(uninstall);
            fs::rename(work / "packages" / "installed" / kId, uninstall / "installed");
            begin_runtime_session(core, kId);
        }
    }

    void restore() {
        fs::remove_all(work);
        fs::copy(stash, work, fs::copy_options::recursive);
    }
    std::string open_work() { return listing_of(new_extension_host(work, doubles.services()).core); }

    process::Output run_driver(const std::string& op, const fs::path& root, std::vector<std::string> strace_args) {
        ++runs;
        std::vector<std::string> args = std::move(strace_args);
        for (const std::string& a : {driver().string(), op, root.string(), inputs.string()}) args.push_back(a);
        auto run = process::run({.program = "strace", .args = args});
        EXPECT_TRUE(run) << "strace did not start";
        return run ? *run : process::Output{};
    }

    // How often the operation makes each traced call.
    std::map<std::string, int> count_calls(const std::string& op) {
        restore();
        const fs::path log = env.root() / "calls.log";
        std::string traced;
        for (const auto& s : kTraced) traced += (traced.empty() ? "" : ",") + s;
        run_driver(op, work, {"-qq", "-o", log.string(), "-e", "trace=" + traced});
        std::map<std::string, int> counts;
        std::istringstream lines(read_file(log));
        for (std::string line; std::getline(lines, line);) {
            const auto paren = line.find('(');
            if (paren != std::string::npos) ++counts[line.substr(0, paren)];
        }
        return counts;
    }

    // The root after an interrupted or failed run, opened as the next start opens it.
    void check_reopened(const fs::path& root, const std::set<std::string>& allowed, const std::string& what) {
        std::optional<ConstructedRegistry> built;
        try {
            built.emplace(new_extension_host(root, doubles.services()));
        } catch (const AppError& e) {
            ADD_FAILURE() << what << ": the next start failed: " << e.text();
            return;
        }
        EXPECT_TRUE(built->set_aside.empty()) << what << ": the registry was set aside";
        const fs::path packages = root / "packages";
        EXPECT_TRUE(fs::is_empty(packages / "staging")) << what << ": staging work left";
        for (const char* name : {"registry.json.next", "registry.json.backup"})
            EXPECT_FALSE(fs::exists(root / name)) << what << ": " << name << " left";
        std::set<std::string> states;
        for (const auto& e : fs::directory_iterator(packages / "state")) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name.ends_with(".json") && name.find(".json.") == std::string::npos) << what << ": " << name;
            states.insert(name.substr(0, name.size() - 5));
        }
        std::set<std::string> installed;
        for (const auto& [id, stored] : built->core.registry)
            if (stored.origin == AddonOrigin::InstalledPackage) installed.insert(id);
        EXPECT_EQ(states, installed) << what << ": package states and installed add-ons differ";
        EXPECT_TRUE(fs::is_empty(packages / "runtime")) << what << ": runtime journal not cleared";
        const std::string listing = listing_of(built->core);
        if (!allowed.contains(listing)) {
            std::string expected;
            for (const auto& a : allowed) expected += "--\n" + a;
            ADD_FAILURE() << what << ": lists neither the state before nor after:\n" << listing << "expected\n" << expected;
        }
    }
};

TEST_P(CrashSweep, EveryCallKilledOrFailed) {
    const std::string op = GetParam();
    prepare(op);
    fs::copy(work, stash, fs::copy_options::recursive);
    const std::string before = open_work();
    restore();
    const auto normal = run_driver(op, work, {"-qq", "-o", "/dev/null"});
    ASSERT_EQ(normal.exit_code, 0) << normal.err;
    const std::string after = open_work();
    // Starting up repairs what the template holds: the state before it is not one to come back to.
    std::set<std::string> allowed = op == "open" ? std::set{after} : std::set{before, after};
    // Turning an add-on on that cannot be verified (a read of its files fails) blocks it.
    if (op == "enable") {
        std::string blocked = before;
        blocked.replace(blocked.find("\"disabled\""), 10, "\"blocked\"");
        allowed.insert(blocked);
    }

    const auto counts = count_calls(op);
    ASSERT_FALSE(counts.empty());
    int errno_index = 0;
    for (const auto& [call, count] : counts) {
        for (int k = 1; k <= count; ++k) {
            for (const bool kill : {true, false}) {
                restore();
                const std::string fault =
                    kill ? "signal=SIGKILL" : "error=" + kErrors[static_cast<std::size_t>(errno_index++) % kErrors.size()];
                const auto run = run_driver(op, work, {"-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                                       fmt::format("inject={}:{}:when={}", call, fault, k)});
                const std::string what = fmt::format("{} at {} #{} ({})", op, call, k, fault);
                // A failed call ends the operation with its error (3), or, for a call of the program's
                // loader, the program before it starts (127); never with an unhandled exception.
                if (!kill)
                    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 3 || run.exit_code == 127)
                        << what << ": exit " << run.exit_code.value_or(-1) << " " << run.err;
                check_reopened(work, allowed, what);
            }
        }
    }
    RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSweep,
                         ::testing::Values("install", "update", "rollback", "quarantine", "remove", "enable", "approve",
                                           "clean", "refresh", "open"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qm::test
