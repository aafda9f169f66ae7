// The capability and scope gates as a table: each gate against an add-on that may and one that
// may not, the refusal audited before it is returned (declaration mismatches without an entry),
// the repository reads' outcomes audited, and the audit writers' texts.
#include <gtest/gtest.h>

#include <functional>

#include "addon_host_fixture.hpp"
#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/addons/gates/gates.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;
using C = CapabilityId;
using addons::DatabaseDriver;

// Each test takes a fresh entry() that passes the gates, then removes one thing from it, so that a
// refusal can have only that cause. The expected audit texts are built from label, which SetUp
// derives from repo.
class Gates : public AddonHostFixture {
protected:
    // The base class is constructed before this initializer runs, so env is ready to use here.
    fs::path repo = env.root() / "work" / "alpha";
    std::string label;

    // The base SetUp runs first, and the folder exists before its label is computed.
    void SetUp() override {
        AddonHostFixture::SetUp();
        fs::create_directories(repo);
        label = repository_audit_label(repo);
    }

    // acme.tools, enabled, with every capability approved unless a test withdraws it.
    AddonRegistryEntry entry() {
        // Returned by value: a test may change its copy without affecting another entry.
        AddonRegistryEntry e;
        e.id = "acme.tools";
        e.state = AddonState::Enabled;
        e.enabled = true;
        e.manifest.name = "Acme Tools";
        // The scopes listed here decide what a gate accepts. TaskRun names only the selected
        // repository, while the two read capabilities also name the saved ones, which the fleet
        // command relies on. EvidenceWrite lists no scope, so it is checked without one.
        e.manifest.capabilities = {{C::WorkspaceRead, true, {"selected-repository", "saved-repositories"}},
                                   {C::GitRead, false, {"selected-repository", "saved-repositories"}},
                                   {C::TaskRun, false, {"selected-repository"}},
                                   {C::NetworkDomain, false, {"api.example.com"}},
                                   {C::DatabaseConnect, false, {"postgresql", "sqlite"}},
                                   {C::SecretUse, false, {"http-contract", "database-workbench"}},
                                   {C::EvidenceWrite, false, {}}};
        // Approvals are a list separate from the declarations. Copying every declared id makes the
        // entry fully approved, and a capability added to the manifest above is approved along
        // with the rest.
        for (const auto& r : e.manifest.capabilities) e.approved_capabilities.push_back(r.id);
        // This command carries every kind of source used here except the fleet one, so a single id
        // serves most gates. A refusal for it therefore comes from the capability, or from a
        // profile or selection it does not list.
        CommandContribution all{.id = "acme.tools.all", .title = "All", .description = "All sources.",
                                .accepts_input = true};
        all.workspace_source = WorkspaceSource{"files", {"*"}};
        all.changed_source = ChangedSource{"changed", ChangedAgainst::WorkingTree};
        // One profile and one selection only: the table below asks for Vitest and for All to get
        // the two declaration refusals.
        all.task_source = TaskSource{"tests", {TaskProfile::Pest}, {TaskRunSelection::Failed}};
        all.http_source = HttpSource{"request", "requests"};
        all.database_source = DatabaseSource{"database"};
        CommandContribution fleet{.id = "acme.tools.fleet", .title = "Fleet", .description = "Fleet.", .accepts_input = true};
        fleet.fleet_source = FleetSource{"fleet", {"*"}, ChangedAgainst::Upstream};
        // With no source at all, this command fails on what it declares, even though every
        // capability is approved.
        CommandContribution bare{.id = "acme.tools.bare", .title = "Bare", .description = "No sources."};
        e.manifest.commands = {all, fleet, bare};
        return e;
    }
    // Removes the approval but leaves the declaration in the manifest, so the reason given is
    // "capability has not been approved" and not "capability is not declared by the add-on".
    static void withdraw(AddonRegistryEntry& e, C id) { std::erase(e.approved_capabilities, id); }
};

TEST_F(Gates, CapabilityScopeReasons) {
    auto e = entry();
    // An empty result means the request is allowed; otherwise the result holds the reason for the
    // refusal.
    EXPECT_FALSE(check_capability_scope(e, C::WorkspaceRead, "selected-repository"));
    EXPECT_EQ(check_capability_scope(e, C::WorkspaceRead, "elsewhere"), "scope is not declared by the add-on");
    // These three lines fix how a missing scope is treated. A capability declared without scopes
    // refuses any named scope and accepts none, while one declared with scopes refuses a request
    // that names none.
    EXPECT_EQ(check_capability_scope(e, C::EvidenceWrite, "x"), "scope is not declared by the add-on");
    EXPECT_FALSE(check_capability_scope(e, C::EvidenceWrite, std::nullopt));
    EXPECT_EQ(check_capability_scope(e, C::WorkspaceRead, std::nullopt), "scope is not declared by the add-on");
    EXPECT_EQ(check_capability_scope(e, C::AiRequest, std::nullopt), "capability is not declared by the add-on");
    // Two requests of one capability: the first counts.
    e.manifest.capabilities.push_back({C::TaskRun, false, {"saved-repositories"}});
    // If the scopes of both requests were merged, "saved-repositories" would be found in the
    // second and this would be allowed.
    EXPECT_EQ(check_capability_scope(e, C::TaskRun, "saved-repositories"), "scope is not declared by the add-on");
    withdraw(e, C::TaskRun);
    // The scope asked for is one the first request declares, so the missing approval is the only
    // reason left.
    EXPECT_EQ(check_capability_scope(e, C::TaskRun, "selected-repository"), "capability has not been approved");
    // EvidenceWrite is still declared and approved and passed above with the same arguments, so
    // only the enabled flag can cause this refusal.
    e.enabled = false;
    EXPECT_EQ(check_capability_scope(e, C::EvidenceWrite, std::nullopt), "add-on is not active");
}

TEST_F(Gates, EachGateAllowsAndRefusesWithItsAuditEntry) {
    // One row of the table: a gate call, the change that turns it from allowed to refused, and the
    // two texts the refusal produces. The user's text and the audit text are worded differently,
    // so each is written out in full.
    struct Case {
        const char* gate;
        // Takes the entry by reference, so the same entry can be passed once as it is and again
        // after refuse has changed it.
        std::function<void(AddonRegistryEntry&)> call;
        // What makes a gate that allows the full entry refuse; none for a declaration the call
        // lacks whatever is approved.
        std::function<void(AddonRegistryEntry&)> refuse;
        std::string refusal;  // the error's text
        std::string audited;  // the refusal's audit message; empty when none is written
    };
    auto& c_ = core();
    // Built inside the test because the audit texts contain label, which is known only after
    // SetUp. The lambdas refer to the fixture and to locals of this test, so the table must not
    // outlive it.
    const Case cases[] = {
        {"navigation, selected repository", [&](auto& e) { check_navigation_scope(c_, e, "acme.tools.all", repo); },
         [](auto& e) { withdraw(e, C::WorkspaceRead); },
         "invalid argument: This extension cannot open files from this repository: capability has not been approved.",
         "navigation denied for acme.tools.all on repository " + label + ": capability has not been approved"},
        {"navigation, saved repositories", [&](auto& e) { check_navigation_scope(c_, e, "acme.tools.fleet", repo); },
         [](auto& e) { withdraw(e, C::GitRead); },
         "invalid argument: This extension cannot open files from this repository: capability has not been approved.",
         "navigation denied for acme.tools.fleet on repository " + label + ": capability has not been approved"},
        {"task run",
         [&](auto& e) { check_task_scope(c_, e, "acme.tools.all", repo, TaskProfile::Pest, TaskRunSelection::Failed); },
         [](auto& e) { withdraw(e, C::TaskRun); },
         "invalid argument: This extension cannot run tasks in the selected repository: capability has not been "
         "approved.",
         "task.run denied for acme.tools.all on repository " + label + ": capability has not been approved"},
        {"state storage", [&](auto& e) { check_state_storage(c_, e); }, [](auto& e) { withdraw(e, C::EvidenceWrite); },
         "invalid argument: This extension cannot keep history between runs: capability has not been approved.",
         "evidence.write denied for extension storage: capability has not been approved"},
        {"HTTP secret", [&](auto& e) { require_http_secret_access(c_, e, "acme.tools.all"); },
         [](auto& e) { withdraw(e, C::SecretUse); },
         "invalid argument: This extension cannot use HTTP secret access: capability has not been approved.",
         "HTTP secret access denied for acme.tools.all: capability has not been approved"},
        {"HTTP environment", [&](auto& e) { require_http_environment_storage(c_, e, "acme.tools.all"); },
         [](auto& e) { withdraw(e, C::EvidenceWrite); },
         "invalid argument: This extension cannot use HTTP environment storage: capability has not been approved.",
         "HTTP environment storage denied for acme.tools.all: capability has not been approved"},
        {"HTTP request: the domain before the secret",
         [&](auto& e) { require_http_request_access(c_, e, "acme.tools.all", "api.example.com"); },
         [](auto& e) {
             // Both approvals are withdrawn so that the text shows which check runs first. Were
             // the secret checked before the domain, the message would speak of HTTP secret
             // access.
             withdraw(e, C::SecretUse);
             withdraw(e, C::NetworkDomain);
         },
         "invalid argument: This extension cannot use HTTP domain access: capability has not been approved.",
         "HTTP domain access denied for acme.tools.all: capability has not been approved"},
        {"database profile",
         [&](auto& e) { require_database_source_command(c_, e, "acme.tools.all", DatabaseDriver::postgresql); },
         [](auto& e) { withdraw(e, C::DatabaseConnect); },
         "invalid argument: This extension cannot use database profile access: capability has not been approved.",
         "database profile access denied for acme.tools.all: capability has not been approved"},
        {"database export from PostgreSQL needs the secret",
         [&](auto& e) {
             // DatabaseConnect stays approved here, so the refusal comes from the secret check
             // that a PostgreSQL export adds.
             require_database_export_access(c_, e, "acme.tools.all", DatabaseDriver::postgresql,
                                            AddonAuditAction::DatabaseExport);
         },
         [](auto& e) { withdraw(e, C::SecretUse); },
         "invalid argument: This extension cannot use database secret access: capability has not been approved.",
         "database secret access denied for acme.tools.all: capability has not been approved"},
        {"a disabled add-on", [&](auto& e) { check_state_storage(c_, e); }, [](auto& e) { e.state = AddonState::Disabled; },
         "invalid argument: This extension cannot keep history between runs: add-on is not active.",
         "evidence.write denied for extension storage: add-on is not active"},
        {"navigation for a command that reads no repository",
         [&](auto& e) { check_navigation_scope(c_, e, "acme.tools.bare", repo); }, nullptr,
         "invalid argument: This result cannot open a file because its command does not read a repository.",
         "navigation denied for acme.tools.bare: the command does not read a repository"},
        // Declarations: refused without an audit entry.
        {"navigation, unknown command", [&](auto& e) { check_navigation_scope(c_, e, "acme.tools.no", repo); }, nullptr,
         "invalid argument: command not found", ""},
        {"workspace read without the source", [&](auto& e) { check_workspace_read_scope(c_, e, "acme.tools.bare", repo); },
         nullptr, "invalid argument: command does not declare a workspace source", ""},
        {"an undeclared runner profile",
         [&](auto& e) { check_task_scope(c_, e, "acme.tools.all", repo, TaskProfile::Vitest, TaskRunSelection::Failed); },
         nullptr, "invalid argument: The extension did not sign a declaration for that test runner profile.", ""},
        {"an undeclared selection",
         [&](auto& e) { check_task_scope(c_, e, "acme.tools.all", repo, TaskProfile::Pest, TaskRunSelection::All); },
         nullptr, "invalid argument: The extension did not sign a declaration for that test selection.", ""},
        {"an HTTP gate without an HTTP source", [&](auto& e) { require_http_secret_access(c_, e, "acme.tools.bare"); },
         nullptr, "invalid argument: command does not declare an HTTP source", ""},
    };
    for (const auto& c : cases) {
        // A new entry for each row keeps one row's withdrawal from reaching the next.
        auto e = entry();
        // A row without a refuse step has no allowed form: its call must fail on the full entry,
        // so only the second half applies.
        if (c.refuse) {
            // The word "allowed" stands for a call that raised no error. This first pass proves
            // that the refusal below is due to the change and not to a mistake in the row.
            EXPECT_EQ(error_of([&] { c.call(e); }, "allowed"), "allowed") << c.gate;
            c.refuse(e);
        }
        // Taken after the allowed call, so that anything that call wrote to the audit is not
        // counted against the refusal.
        const auto before = audit_size();
        EXPECT_EQ(error_of([&] { c.call(e); }, "allowed"), c.refusal) << c.gate;
        if (c.audited.empty()) {
            // A declaration mismatch must leave the audit at the same length, not merely lack a
            // certain message.
            EXPECT_EQ(audit_size(), before) << c.gate;
        } else {
            // Exactly one new entry, which makes back() the entry of this refusal. A mismatch ends
            // the whole test, and the remaining rows are not run.
            ASSERT_EQ(audit_size(), before + 1) << c.gate;
            EXPECT_EQ(audit().back().message, c.audited) << c.gate;
            EXPECT_EQ(audit().back().outcome, AddonAuditOutcome::Blocked) << c.gate;
        }
    }
    // A SQLite export needs no secret.
    auto sqlite = entry();
    // The same withdrawal makes the PostgreSQL export in the table fail, so the driver alone makes
    // the difference.
    withdraw(sqlite, C::SecretUse);
    EXPECT_NO_THROW(require_database_export_access(core(), sqlite, "acme.tools.all", DatabaseDriver::sqlite,
                                                   AddonAuditAction::DatabaseExport));
}

TEST_F(Gates, RepositoryReadsAreAuditedWithTheirOutcome) {
    const auto e = entry();
    // Two files of five bytes each give the 10 bytes, and 1 is the number skipped. The audit text
    // is expected to repeat these figures.
    doubles.reads->workspace = WorkspaceReadResult{{{"a.txt", "hello"}, {"b/c.txt", "world"}}, 10, 1};
    EXPECT_EQ(check_workspace_read_scope(core(), e, "acme.tools.all", repo).files.size(), 2u);
    EXPECT_EQ(audit().back().message, "workspace.read supplied 2 files and 10 bytes to acme.tools.all from repository " +
                                          label + " and skipped 1 binary or oversized files");
    // The two strings part ways: the sentence goes into the error the caller sees, the code into
    // the audit entry.
    doubles.reads->workspace = std::unexpected(SourceReadError{"The scan took too long.", "workspace_scan_timeout"});
    EXPECT_EQ(error_of([&] { check_workspace_read_scope(core(), e, "acme.tools.all", repo); }),
              "invalid argument: The scan took too long.");
    EXPECT_EQ(audit().back().message, "workspace.read stopped for acme.tools.all on repository " + label +
                                          " with workspace_scan_timeout");
    // Failed marks a read that was permitted but did not succeed; a refusal by a gate is recorded
    // as Blocked.
    EXPECT_EQ(audit().back().outcome, AddonAuditOutcome::Failed);

    doubles.reads->changed = ChangedReadResult{{"a.txt", "b.txt", "c.txt"}};
    check_git_read_scope(core(), e, "acme.tools.all", repo);
    EXPECT_EQ(audit().back().message, "git.read supplied 3 changed paths to acme.tools.all from repository " + label);

    // The numbers reach the message in this order: 2 repositories, 5 files, 40 bytes, 3 changed
    // paths, 1 refreshed, 1 reused, 0 evicted. The text itself is not quoted in the audit.
    doubles.reads->fleet = FleetReadResult{"fleet text", 2, 5, 40, 3, 1, 1, 0, "fresh"};
    check_fleet_scope(core(), e, "acme.tools.fleet");
    EXPECT_EQ(audit().back().message,
              "fleet read supplied 2 repositories, 5 files, 40 bytes, and 3 changed paths to acme.tools.fleet; "
              "refreshed 1, reused 1, evicted 0, graph fresh");

    // A refused read never reaches the repository.
    auto withdrawn = entry();
    withdraw(withdrawn, C::GitRead);
    // The counter already includes the reads made above, so the comparison is with this value and
    // not with zero.
    const int reads = doubles.reads->reads;
    EXPECT_EQ(error_of([&] { check_git_read_scope(core(), withdrawn, "acme.tools.all", repo); }),
              "invalid argument: This extension cannot read Git data for the selected repository: capability has not "
              "been approved.");
    EXPECT_EQ(doubles.reads->reads, reads);
}

TEST_F(Gates, ServiceAuditTexts) {
    const auto e = entry();
    // The label is the repository folder's name, a '#' and 16 more characters, so "alpha" gives 22
    // in all.
    EXPECT_EQ(label.substr(0, 6), "alpha#");
    EXPECT_EQ(label.size(), 6u + 16u);
    // The exit status selects the wording: 0 becomes "passed", 3 becomes "exit 3", and no status
    // becomes "no exit status". The last argument adds ", truncated" after the byte count.
    audit_task_run(core(), e, "acme.tools.all", repo, 0, 120, false);
    audit_task_run(core(), e, "acme.tools.all", repo, 3, 262144, true);
    audit_task_run(core(), e, "acme.tools.all", repo, std::nullopt, 0, false);
    audit_http_request(core(), e, "acme.tools.all", "api.example.com", 200, 512, 96);
    // The text passed in is only the middle of the message: the action supplies "database
    // workbench" before it, and the command id follows it.
    audit_addon_action(core(), e, "acme.tools.all", AddonAuditAction::DatabaseQuery, AddonAuditOutcome::Failed,
                       "read-only query failed");
    const auto m = audit_messages();
    // The five calls above write one entry each, so the last five messages are theirs, in the
    // order of the calls.
    EXPECT_EQ(std::vector<std::string>(m.end() - 5, m.end()),
              (std::vector<std::string>{
                  "task.run finished passed for acme.tools.all in repository " + label + " with 120 bytes",
                  "task.run finished exit 3 for acme.tools.all in repository " + label + " with 262144 bytes, truncated",
                  "task.run finished no exit status for acme.tools.all in repository " + label + " with 0 bytes",
                  "HTTP request for acme.tools.all reached api.example.com, returned status 200, captured 512 bytes, and "
                  "stored 96 bytes of history",
                  "database workbench read-only query failed for acme.tools.all",
              }));
}

}  // namespace
}  // namespace qm::test
