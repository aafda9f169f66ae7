// Running an add-on's command and opening one of its findings through the dispatcher, as the
// Add-ons view's command runner calls them: the echo add-on on real repositories, the saved ones
// under the settings' roots, each refusal in the words the window shows, and a crashing add-on
// that the user keeps recovering until the crash limit quarantines it.
#include <gtest/gtest.h>

#include "addon_command_calls.hpp"
#include "addon_components.hpp"
#include "features/addons/sources/fleet_reads.hpp"
#include "features/addons/sources/repository_reads.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using addons::CapabilityId;
using Json = nlohmann::json;

// Command ids are built as kId + "." + name, so the helpers below take only the last part: "read"
// stands for acme.echo.read.
const std::string kId = "acme.echo";

// Each test starts with one imported add-on whose three commands differ in what they declare they
// read: "read" the selected repository, "fleet" the saved ones, "plain" neither. The refusals
// depend on that difference.
class InvokeCommands : public RepositoryAddonTest, protected AddonCommandCalls {
protected:
    void SetUp() override {
        RepositoryAddonTest::SetUp();
        app->managed().manage(host);

        addons::AddonManifest m = test_manifest(kId, "1.0.0");
        // This has to be a copy: clear() below destroys the element it comes from, and a reference
        // would dangle.
        addons::CommandContribution base = m.commands.at(0);
        base.accepts_input = true;
        m.commands.clear();
        // "plain" passes both branches untouched, which makes it the command that echoes its
        // arguments and the one whose findings cannot be opened.
        for (const std::string name : {"read", "plain", "fleet"}) {
            auto c = base;
            c.id = kId + "." + name;
            if (name == "read") {
                c.workspace_source = addons::WorkspaceSource{"source", {"src/*"}};
                c.required_capabilities = {CapabilityId::WorkspaceRead};
            }
            if (name == "fleet") {
                // The fleet command compares with the working tree and so asks for GitRead besides
                // WorkspaceRead. The assignment on the next line replaces the whole list taken
                // from the base command.
                c.fleet_source = addons::FleetSource{"fleet", {"src/*"}, addons::ChangedAgainst::WorkingTree};
                c.required_capabilities = {CapabilityId::WorkspaceRead, CapabilityId::GitRead};
            }
            m.commands.push_back(c);
        }
        // The manifest has to cover what the commands require together. WorkspaceRead spans both
        // scopes because "read" uses the selected repository and "fleet" the saved ones; GitRead
        // is required by "fleet" alone and names just the saved ones.
        m.capabilities = {{CapabilityId::WorkspaceRead, true, {"selected-repository", "saved-repositories"}},
                          {CapabilityId::GitRead, true, {"saved-repositories"}}};
        import(std::move(m), "echo");
    }

    static Json location(const std::string& repository, const std::string& path, int line = 3) {
        return {{"repository", repository}, {"path", path},     {"line", line},
                {"column", 1},              {"severity", "error"}, {"label", "Slow"}, {"explanation", "A loop."}};
    }
    // The repository is passed as Json so that nullptr can mean that none is selected, and the
    // location so that both its object form and its array form fit.
    Json navigation(const std::string& command, Json repository, Json at) {
        return {{"addonId", kId}, {"commandId", kId + "." + command}, {"repositoryPath", std::move(repository)},
                {"location", std::move(at)}};
    }
};

TEST_F(InvokeCommands, ACommandAnswersItsValuesAndMessage) {
    // One argument has letters outside ASCII and one is an empty value with no "value" field at
    // all; both must come back unchanged.
    const Json args = Json::array({{{"name", "text"}, {"value", {{"type", "text"}, {"value", "grüße"}}}},
                                   {{"name", "on"}, {"value", {{"type", "boolean"}, {"value", true}}}},
                                   {{"name", "none"}, {"value", {{"type", "empty"}}}}});
    const auto reply = ok("addon_registry_invoke_command",
                          {{"addonId", kId}, {"commandId", kId + ".plain"}, {"arguments", args}, {"repositoryPath", nullptr}});
    // Comparing the dumps makes the order of the keys count: "values" comes before "message". A
    // plain json object would sort them the other way round, hence ordered_json.
    EXPECT_EQ(reply.dump(), nlohmann::ordered_json({{"values", args}, {"message", kId + ".plain"}}).dump());

    // The selected repository is read for the command that declares it.
    const GitRepo r = repo("app");
    const auto read = ok("addon_registry_invoke_command", {{"addonId", kId},
                                                           {"commandId", kId + ".read"},
                                                           {"arguments", Json::array()},
                                                           {"repositoryPath", r.path().string()}});
    EXPECT_EQ(read["values"][0]["value"]["value"], "=== src/main.txt ===\nmain of app\n");

    // Only the name of the field is looked for, which leaves the rest of the wording free.
    EXPECT_NE(failure("addon_registry_invoke_command",
                      {{"addonId", kId}, {"commandId", kId + ".plain"}, {"arguments", Json::object()}})
                  .find("arguments"),
              std::string::npos)
        << "an object is no argument list";
    // With neither a repository path nor an argument the command has no source to work on, and the
    // refusal offers both ways out.
    EXPECT_EQ(failure("addon_registry_invoke_command",
                      {{"addonId", kId}, {"commandId", kId + ".read"}, {"arguments", Json::array()}}),
              "invalid argument: Open a repository in Quillmoor before running this analysis, or paste source into the "
              "fallback field.");
    // The command id is unknown too, but the answer names the add-on.
    EXPECT_EQ(failure("addon_registry_invoke_command",
                      {{"addonId", "acme.none"}, {"commandId", "x"}, {"arguments", Json::array()}}),
              "invalid argument: add-on acme.none is not registered");
}

TEST_F(InvokeCommands, AFindingOpensInTheSelectedRepository) {
    const GitRepo r = repo("Proj");  // the label keeps the capital
    const std::string label = addons::repository_label(r.path());
    const auto target = ok("addon_registry_resolve_navigation", navigation("read", r.path().string(), location(label, "src/main.txt")));
    EXPECT_EQ(target["repositoryPath"], r.path().string());
    // The file path comes back canonical while the repository path comes back as it was sent. The
    // expected value needs canonical() as well, or a symbolic link in the temporary folder's path
    // would make the two differ.
    EXPECT_EQ(target["filePath"], fs::canonical(r.path() / "src/main.txt").string());
    EXPECT_NE(read_file(env.root() / "extensions" / "audit.jsonl")
                  .find("navigation opened src/main.txt:3 for " + kId + ".read in repository " + label),
              std::string::npos);
    // The location may come as its fields in order.
    EXPECT_EQ(ok("addon_registry_resolve_navigation",
                 navigation("read", r.path().string(), Json::array({"", "src/main.txt", 1, 1, "info", "", ""})))["filePath"],
              target["filePath"]);

    // The rows stop at different checks: no repository selected, a command the add-on lacks, a
    // command without a source, a missing file under the right label, and a label that does not
    // match the selected repository.
    const struct {
        Json args;
        std::string failure;
    } refused[] = {
        {navigation("read", nullptr, location("", "src/main.txt")),
         "Select the repository that produced this finding before opening it."},
        {navigation("gone", r.path().string(), location("", "src/main.txt")), "command not found"},
        {navigation("plain", r.path().string(), location("", "src/main.txt")),
         "This result cannot open a file because its command does not read a repository."},
        {navigation("read", r.path().string(), location(label, "src/gone.txt")), "That file is not in the selected repository any more."},
        {navigation("read", r.path().string(), location("proj#0000000000000000", "src/main.txt")),
         "This result belongs to a repository that is no longer open."},
    };
    // The table leaves out the prefix that the refusals share; the dumped arguments tell which row
    // failed.
    for (const auto& c : refused)
        EXPECT_EQ(failure("addon_registry_resolve_navigation", c.args), "invalid argument: " + c.failure) << c.args.dump();
}

TEST_F(InvokeCommands, AFleetFindingOpensInTheSavedRepositoryItNames) {
    const GitRepo a = repo("alpha"), b = repo("beta");
    save_repositories();
    // Nothing is selected here. Two repositories are saved, so a right answer shows that the label
    // did the choosing.
    const auto target = ok("addon_registry_resolve_navigation",
                           navigation("fleet", nullptr, location(addons::repository_label(b.path()), "src/main.txt")));
    EXPECT_EQ(target["repositoryPath"], b.path().string());
    EXPECT_EQ(target["filePath"], fs::canonical(b.path() / "src/main.txt").string());

    // A selected repository is no fallback for a fleet finding: alpha's path is sent along and the
    // finding is still refused.
    EXPECT_EQ(failure("addon_registry_resolve_navigation", navigation("fleet", a.path().string(), location("", "src/main.txt"))),
              "invalid argument: This fleet finding does not identify a saved repository.");
    // The folder name alone is not a label, although beta is saved and its real label opened the
    // file above.
    EXPECT_EQ(failure("addon_registry_resolve_navigation", navigation("fleet", nullptr, location("beta", "src/main.txt"))),
              "invalid argument: This finding belongs to a repository that is no longer saved in Quillmoor.");
}

// Recovering a crashed add-on and turning it on again, or off and on, keeps its crash count: the
// third crash quarantines it, and then neither turning it on nor recovery takes it out.
TEST_F(InvokeCommands, RecoveringACrashingAddonStillReachesTheCrashLimit) {
    const std::string id = "acme.bad";
    addons::AddonManifest m = test_manifest(id, "1.0.0");
    m.commands.at(0).id = id + ".trap";
    m.commands.resize(1);
    import(std::move(m), "misbehave");
    auto trap = [&] {
        return failure("addon_registry_invoke_command",
                       {{"addonId", id}, {"commandId", id + ".trap"}, {"arguments", Json::array()}, {"repositoryPath", nullptr}});
    };
    // Reads the state from the listing, as a user would see it. An add-on missing from the list
    // gives "gone", which fails the comparison with a readable text.
    auto state = [&] {
        const auto listing = ok("addon_registry_list");
        for (const auto& a : listing["addons"])
            if (a["id"] == id) return a["state"].get<std::string>();
        return std::string("gone");
    };
    auto set_enabled = [&](bool on) { ok("addon_registry_set_enabled", {{"addonId", id}, {"enabled", on}}); };
    const std::string crashed = "add-on runtime failed: runtime_trap: The add-on trapped: unreachable";

    EXPECT_EQ(trap(), crashed);
    EXPECT_EQ(state(), "failed");
    // Recovery leads to "disabled", not back to running, so each round needs set_enabled(true)
    // before the next call.
    EXPECT_EQ(ok("addon_registry_recover", {{"addonId", id}})["state"], "disabled");
    set_enabled(true);
    EXPECT_EQ(trap(), crashed);
    ok("addon_registry_recover", {{"addonId", id}});
    set_enabled(true);
    // The second crash is followed by recovery and an extra off and on. If any of these steps
    // reset the count, the next crash would be number one or two and its message would lack the
    // limit.
    set_enabled(false);
    set_enabled(true);
    EXPECT_EQ(trap(), crashed + " The add-on reached the 3 crash limit.");
    EXPECT_EQ(state(), "quarantined");

    // Enabling and recovery are refused in the same words, and the state read afterwards shows
    // that neither attempt changed it.
    const std::string held = "invalid argument: add-on acme.bad is quarantined: roll it back or update it to release it, or remove it";
    EXPECT_EQ(failure("addon_registry_set_enabled", {{"addonId", id}, {"enabled", true}}), held);
    EXPECT_EQ(failure("addon_registry_recover", {{"addonId", id}}), held);
    EXPECT_EQ(state(), "quarantined");
}

}  // namespace
}  // namespace qm::test
