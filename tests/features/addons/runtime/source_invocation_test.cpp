// Commands that declare what the host reads for them, run end to end: the echo add-on (which
// answers its arguments as its values) shows exactly what the host handed it from real Git
// repositories, the saved repositories under the settings' roots and the add-on's stored state;
// the findings it returns are checked against what the command read.
#include <gtest/gtest.h>

#include <algorithm>

#include "addon_components.hpp"
#include "error_text.hpp"
#include "features/addons/invoke/invocation.hpp"
#include "features/addons/sources/fleet_reads.hpp"
#include "features/addons/sources/repository_reads.hpp"
#include "features/addons/state/extension_state.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using addons::CapabilityId;
using addons::CommandContribution;
using addons::FieldValue;
using addons::NamedValue;
using addons::SourceLocation;

const std::string kId = "acme.echo";
const std::string kRun = "acme.echo.run";

class SourceInvocation : public RepositoryAddonTest {
protected:
    // The echo add-on with one command `run` shaped by `declare`, asking for `capabilities`.
    void install(const std::function<void(CommandContribution&)>& declare,
                 std::vector<addons::CapabilityRequest> capabilities) {
        addons::AddonManifest m = test_manifest(kId, "1.0.0");
        m.commands.at(0).accepts_input = true;
        declare(m.commands.at(0));
        for (const auto& c : capabilities) m.commands.at(0).required_capabilities.push_back(c.id);
        m.capabilities = std::move(capabilities);
        import(std::move(m), "echo");
    }

    addons::CommandResult run(std::vector<NamedValue> args = {}, std::optional<std::string> repository = std::nullopt) {
        return addons::invoke_addon_command(*host, kId, kRun, std::move(args), std::move(repository));
    }
    std::string failure(std::vector<NamedValue> args = {}, std::optional<std::string> repository = std::nullopt) {
        return app_error_of([&] { run(std::move(args), std::move(repository)); }).payload();
    }
    static std::string text_of(const addons::CommandResult& r, const std::string& name) {
        const auto it = std::ranges::find(r.values, name, &NamedValue::name);
        return it != r.values.end() && it->value.as_text() ? *it->value.as_text() : "<none>";
    }
    std::vector<std::string> audit() const {
        std::vector<std::string> out;
        const std::string text = read_file(env.root() / "extensions" / "audit.jsonl");
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    }
    bool audited(const std::string& part) const {
        return std::ranges::any_of(audit(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    addons::AddonState state() {
        return host->with_registry([](addons::RegistryCore& core) { return core.registry.at(kId).entry.state; });
    }
};

const addons::CapabilityRequest kWorkspaceRead{CapabilityId::WorkspaceRead, true, {"selected-repository"}};

TEST_F(SourceInvocation, AWorkspaceCommandGetsTheMatchingFilesAndTheirNote) {
    install([](CommandContribution& c) { c.workspace_source = addons::WorkspaceSource{"source", {"**/*.txt", ".env*"}}; },
            {kWorkspaceRead});
    GitRepo r = repo("app");
    r.write("a.txt", "alpha\n");
    r.write("b/c.txt", "gamma");
    r.write(".env", "TOKEN=secret\n");
    r.write("bin.txt", std::string("bi\0n", 4));

    const auto result = run({{"mode", FieldValue::text("fast")}, {"source", FieldValue::text("  ")}}, r.path().string());
    ASSERT_EQ(result.values.size(), 3u);
    EXPECT_EQ(result.values[0], (NamedValue{"mode", FieldValue::text("fast")})) << "the caller's own arguments come first";
    EXPECT_EQ(result.values[1], (NamedValue{"qvx.skipped-files", FieldValue::text("not-text bin.txt")}));
    EXPECT_EQ(result.values[2],
              (NamedValue{"source", FieldValue::text("=== a.txt ===\nalpha\n=== b/c.txt ===\ngamma\n=== src/main.txt ===\nmain of app\n")}))
        << "the secret file is neither read nor listed";
    EXPECT_EQ(result.message, kRun + " QVX left out 1 file that is not UTF-8 text from this read.");
    EXPECT_TRUE(audited("workspace.read supplied 3 files and 23 bytes to " + kRun + " from repository " +
                        addons::repository_label(r.path())));

    // Text the user pasted runs without any repository and without a read.
    const auto pasted = run({{"source", FieldValue::text("int main();")}});
    EXPECT_EQ(text_of(pasted, "source"), "int main();");
    EXPECT_EQ(pasted.message, kRun);

    EXPECT_EQ(failure({{"source", FieldValue::empty()}}, "  "),
              "Open a repository in Quillmoor before running this analysis, or paste source into the fallback field.");
    EXPECT_EQ(failure({}, (env.root() / "missing").string()), "QVX could not resolve the selected repository folder.");
    EXPECT_TRUE(audited("workspace.read stopped for " + kRun));
}

TEST_F(SourceInvocation, ARefusedScopeReadsNothing) {
    install([](CommandContribution& c) { c.workspace_source = addons::WorkspaceSource{"source", {"*.txt"}}; },
            {{CapabilityId::WorkspaceRead, true, {"saved-repositories"}}});
    GitRepo r = repo("app");
    r.write("a.txt", "alpha\n");
    EXPECT_EQ(failure({}, r.path().string()), "This extension cannot read the selected repository: scope is not declared by the add-on.");
    EXPECT_TRUE(audited("workspace.read denied for " + kRun));
}

TEST_F(SourceInvocation, FindingsMustPointIntoTheRepositoryTheCommandRead) {
    install([](CommandContribution& c) { c.workspace_source = addons::WorkspaceSource{"source", {"src/*"}}; }, {kWorkspaceRead});
    GitRepo r = repo("App");  // a capital in the folder name: the label keeps it
    const std::string label = addons::repository_label(r.path());
    ASSERT_TRUE(label.starts_with("App#"));
    fs::create_directory_symlink(r.path() / "src", r.path() / "linked");
    const auto finding = [](std::string repository, std::string path, std::uint32_t line = 1) {
        return NamedValue{"findings", FieldValue::locations({SourceLocation{std::move(repository), std::move(path), line, 1,
                                                                            addons::LocationSeverity::Warning, "Slow", "A loop."}})};
    };

    const auto ok = run({finding("", "src/main.txt", 3)}, r.path().string());
    const auto* locations = ok.values.at(0).value.as_locations();
    ASSERT_TRUE(locations);
    EXPECT_EQ(locations->at(0).repository, label) << "an empty repository names the selected one";
    EXPECT_EQ(locations->at(0).line, 3u);

    const struct {
        NamedValue value;
        std::string failure;
    } refused[] = {
        {finding("", "../x"), "location_invalid_path: This result points outside the repository, so QVX refused to open it."},
        {finding("", "linked/main.txt"),
         "location_symlink_blocked: That path leaves the repository through a link, so QVX refused to open it."},
        {finding("", "src/gone.txt"), "location_missing_file: That file is not in the selected repository any more."},
        {finding("", "src/main.txt", 0), "location_invalid_position: This result does not point at a real line and column."},
        {finding("other#0123456789abcdef", "src/main.txt"),
         "location_stale_repository: This result belongs to a repository that is no longer open."},
    };
    for (const auto& c : refused) EXPECT_EQ(failure({c.value}, r.path().string()), "add-on runtime failed: " + c.failure);
    EXPECT_EQ(state(), addons::AddonState::Enabled) << "a refused finding is no crash";
}

TEST_F(SourceInvocation, AChangedCommandGetsThePathsThatChanged) {
    install([](CommandContribution& c) { c.changed_source = addons::ChangedSource{"changes", addons::ChangedAgainst::WorkingTree}; },
            {{CapabilityId::GitRead, true, {"selected-repository"}}});
    GitRepo r = repo("app");
    r.write("src/main.txt", "edited\n");
    r.write("staged.txt", "new\n");
    r.git({"add", "staged.txt"});
    r.write("untracked/deep/x.txt", "x\n");
    r.write(".gitignore", "*.log\n");
    r.write("debug.log", "ignored\n");

    const auto result = run({}, r.path().string());
    EXPECT_EQ(text_of(result, "changes"), ".gitignore\nsrc/main.txt\nstaged.txt\nuntracked/deep/x.txt");
    EXPECT_TRUE(audited("git.read supplied 4 changed paths to " + kRun));
    EXPECT_EQ(text_of(run({{"changes", FieldValue::text("a.txt")}}), "changes"), "a.txt") << "a pasted list needs no repository";
    EXPECT_EQ(failure(),
              "Open a repository in Quillmoor before selecting impacted tests, or paste a changed file list into the fallback field.");
    EXPECT_EQ(failure({}, (r.path() / "src").string()), "QVX could not open the selected repository as a Git repository.");
}

TEST_F(SourceInvocation, AFleetCommandReadsEverySavedRepository) {
    install(
        [](CommandContribution& c) {
            c.fleet_source = addons::FleetSource{"fleet", {"src/*"}, addons::ChangedAgainst::WorkingTree};
        },
        {{CapabilityId::WorkspaceRead, true, {"saved-repositories"}}, {CapabilityId::GitRead, true, {"saved-repositories"}}});
    GitRepo a = repo("alpha"), b = repo("beta");
    b.write("src/main.txt", "changed\n");
    save_repositories();
    const std::string la = addons::repository_label(a.path()), lb = addons::repository_label(b.path());

    const auto finding = [](std::string repository) {
        return NamedValue{"findings", FieldValue::locations({SourceLocation{std::move(repository), "src/main.txt", 1, 1,
                                                                            addons::LocationSeverity::Info, "", ""}})};
    };
    // Whatever the caller gave under the fleet argument is replaced.
    const auto result = run({{"fleet", FieldValue::text("mine")}, finding(lb)});
    const std::string expected = "=== " + la + "/src/main.txt ===\nmain of alpha\n=== " + lb +
                                 "/src/main.txt ===\nchanged\n=== changed ===\n" + lb + "/src/main.txt\n";
    EXPECT_EQ(text_of(result, "fleet"), expected);
    EXPECT_EQ(result.values.at(0).value.as_locations()->at(0).repository, lb);
    EXPECT_TRUE(audited("fleet read supplied 2 repositories, 2 files"));
    run();
    EXPECT_TRUE(audited("refreshed 0, reused 2, evicted 0")) << "an unchanged fleet is read from the cache";

    EXPECT_EQ(failure({finding("beta")}),
              "add-on runtime failed: location_unknown_repository: This add-on returned a finding for a repository outside the "
              "authorized saved set.");
}

// A failure that quarantines the add-on drops what its fleet reads keep: the next read of the
// same repositories reads them afresh.
TEST_F(SourceInvocation, AQuarantineForgetsTheFleetReads) {
    const addons::FleetSource source{"fleet", {"src/*"}, addons::ChangedAgainst::WorkingTree};
    install([&](CommandContribution& c) { c.fleet_source = source; },
            {{CapabilityId::WorkspaceRead, true, {"saved-repositories"}}, {CapabilityId::GitRead, true, {"saved-repositories"}}});
    // Echoed back, the two repositories' 1.2 MB of source is more output than an add-on may give.
    for (const std::string name : {"alpha", "beta"}) {
        GitRepo r = repo(name);
        for (int i = 0; i < 3; ++i) r.commit_file("src/big" + std::to_string(i) + ".txt", std::string(200000, 'a' + i) + "\n", "big");
    }
    save_repositories();
    EXPECT_EQ(failure(), "add-on runtime failed: runtime_output_limit: Add-on output exceeds the 1048576 byte runtime limit.");
    EXPECT_EQ(state(), addons::AddonState::Quarantined);
    const auto again = addons::host_repository_reads()->read_fleet_source(kId, kRun, source);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->refreshed, 2u);
    EXPECT_EQ(again->reused, 0u);
}

TEST_F(SourceInvocation, StateComesBackOnTheNextRun) {
    install([](CommandContribution& c) { c.state_source = addons::StateSource{"history", "runs"}; },
            {{CapabilityId::EvidenceWrite, false, {}}});
    const fs::path state_dir = host->with_registry([](addons::RegistryCore& core) { return core.state_dir(); });

    EXPECT_EQ(text_of(run(), "history"), "") << "nothing stored yet";
    EXPECT_EQ(text_of(run({{"history", FieldValue::text("run 1")}}), "history"), "run 1");
    EXPECT_EQ(addons::read_extension_state(state_dir, kId, "runs"), "run 1");
    EXPECT_TRUE(audited("evidence.write stored 5 bytes under runs for " + kRun));
    // A blank value is the stored one; a number is the caller's and stores nothing.
    EXPECT_EQ(text_of(run({{"history", FieldValue::text(" \n")}}), "history"), "run 1");
    const auto counted = run({{"history", FieldValue::integer(7)}});
    EXPECT_EQ(counted.values.at(0).value, FieldValue::integer(7));
    EXPECT_EQ(addons::read_extension_state(state_dir, kId, "runs"), "run 1");

    // Too much state to keep: the run fails with the store's text and keeps the old state.
    EXPECT_EQ(failure({{"history", FieldValue::text(std::string(addons::kExtensionStateBytes + 1, 'x'))}}),
              "This analysis returned more history than an extension may store.");
    EXPECT_EQ(addons::read_extension_state(state_dir, kId, "runs"), "run 1");
}

TEST_F(SourceInvocation, StateNeedsTheApprovedCapability) {
    install([](CommandContribution& c) { c.state_source = addons::StateSource{"history", "runs"}; },
            {{CapabilityId::EvidenceWrite, false, {}}});
    host->with_registry([](addons::RegistryCore& core) { addons::set_approved_capabilities(core, kId, {}); });
    EXPECT_EQ(failure(), "This extension cannot keep history between runs: capability has not been approved.");
}

}  // namespace
}  // namespace qm::test
