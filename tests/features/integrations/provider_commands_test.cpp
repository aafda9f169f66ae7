// The integration commands through the dispatcher, as the front end calls them: the settings
// changes, the provider lists (also over a damaged settings file), and each family's command with
// the errors it answers.
#include <filesystem>

#include <gtest/gtest.h>

#include "command_call.hpp"
#include "features/integrations/providers/integration_env.hpp"
#include "features/integrations/settings_records.hpp"
#include "service_fakes.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;

// The integration settings and the environment the providers read are shared by the whole process,
// so the fixture replaces both on the way in and puts them back on the way out. The tests reach
// them through the commands, not by passing them along.
class ProviderCommands : public ::testing::Test {
protected:
    ProviderCommands() {
        // Settings held from an earlier test are dropped first, so that this test starts from its
        // own configuration folder.
        integrations::reset_integration_settings_for_tests();
        fs::create_directories(bin());
        // The six secrets tools are links to one stub program. PATH holds this folder alone, so a
        // real tool installed on the machine is not picked up.
        for (const char* tool : {"aws", "gcloud", "op", "az", "vault", "bw"})
            fs::create_symlink(QM_SECRETS_TOOL_STUB, bin() / tool);
        vars_->set("PATH", bin().string()).set("STUB_OUT", "s3cret\n");
        // The providers share this object with the test, so a variable set later through vars_ is
        // seen by the next command.
        integrations::use_integration_env(vars_);
    }
    ~ProviderCommands() override {
        // The override is taken away before the members are destroyed, and the settings are
        // cleared so that the next user of the process does not inherit them.
        integrations::use_integration_env(nullptr);
        integrations::reset_integration_settings_for_tests();
    }
    fs::path bin() { return fakes_.env().root() / "bin"; }
    fs::path settings_file() { return fakes_.env().program_config_dir() / "integrations.json"; }

    ServiceFakes fakes_;
    std::shared_ptr<integrations::FixedEnv> vars_ = std::make_shared<integrations::FixedEnv>();
};

// The steps run in order against one settings file, and a row's expected member includes what
// earlier rows left behind. Moving or removing a step therefore changes what later ones should
// see.
TEST_F(ProviderCommands, SettingsChangesAreSavedAndAnswered) {
    // One command with its arguments, and the one settings member it is expected to change.
    struct Step {
        std::string command;
        call::Json args;
        std::string member;
        Ordered want;  // the member after the change
    };
    // Switching a provider off stores false and does not remove its entry, and the switch accepts
    // an id no provider has. A locator keeps its outer blanks, but one made of blanks alone
    // deletes the entry. Deploy bindings are kept per repository and then per provider: clearing
    // vercel leaves Netlify in place, and clearing Netlify as well removes "/r" itself, which
    // leaves an empty object.
    const std::vector<Step> steps = {
        {"integration_knowledge_set_enabled", {{"providerId", "obsidian"}, {"enabled", true}}, "knowledge_enabled",
         {{"obsidian", true}}},
        {"integration_knowledge_set_enabled", {{"providerId", "obsidian"}, {"enabled", false}}, "knowledge_enabled",
         {{"obsidian", false}}},
        {"integration_observability_set_enabled", {{"providerId", "Made-Up"}, {"enabled", true}}, "observability_enabled",
         {{"Made-Up", true}}},
        {"integration_secrets_set_locator", {{"providerId", "1password"}, {"locator", " op://v/i/f "}},
         "secrets_provider_locators", {{"1password", " op://v/i/f "}}},
        {"integration_secrets_set_locator", {{"providerId", "1password"}, {"locator", "  "}}, "secrets_provider_locators",
         Ordered::object()},
        {"integration_deploy_bind", {{"req", {{"repo_path", "/r"}, {"provider_id", "vercel"}, {"project_locator", "p1"}}}},
         "deploy_bindings", {{"/r", {{"vercel", "p1"}}}}},
        {"integration_deploy_bind", {{"req", {{"repo_path", "/r"}, {"provider_id", "Netlify"}, {"project_locator", "s"}}}},
         "deploy_bindings", {{"/r", {{"Netlify", "s"}, {"vercel", "p1"}}}}},
        {"integration_deploy_bind", {{"req", {{"repo_path", "/r"}, {"provider_id", "vercel"}, {"project_locator", " "}}}},
         "deploy_bindings", {{"/r", {{"Netlify", "s"}}}}},
        {"integration_deploy_bind", {{"req", {{"repo_path", "/r"}, {"provider_id", "Netlify"}, {"project_locator", ""}}}},
         "deploy_bindings", Ordered::object()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command + " " + s.args.dump());
        // The change is checked in three places: the command's own answer, the file on disk, and a
        // later load. A change that was answered but not saved would fail at the second.
        const Ordered saved = result(s.command, s.args);
        EXPECT_EQ(saved[s.member], s.want);
        EXPECT_EQ(Ordered::parse(read_file(settings_file()))[s.member], s.want);
        EXPECT_EQ(result("integration_settings_load", call::Json::object())[s.member], s.want);
    }
}

// Lists are asked for first over good settings and then over a damaged file. The plain load
// reports the damage, while the lists still answer at full length.
TEST_F(ProviderCommands, ListsAnswerOverADamagedSettingsFile) {
    // This saves a locator, which also creates the settings file that is damaged below.
    result("integration_secrets_set_locator", {{"providerId", "1password"}, {"locator", "op://v/i/f"}});
    const Ordered secrets = result("integration_secrets_providers", call::Json::object());
    ASSERT_EQ(secrets.size(), 6u);
    // Comparing the dumped text fixes the order of the members as well as their values.
    EXPECT_EQ(secrets[0].dump(), R"({"id":"1password","display":"1Password CLI","kind":"secrets","enabled":true,)"
                                 R"("installed":true,"configured_locator":"op://v/i/f"})");
    // A provider without a saved locator answers null, not an empty string.
    EXPECT_EQ(secrets[1]["configured_locator"], nullptr);

    // An array that is opened and never closed is not valid JSON, so parsing has to fail.
    write_file(settings_file(), "[");
    // Without this reset the settings loaded earlier could still answer, and the damaged file
    // would not be read.
    integrations::reset_integration_settings_for_tests();
    EXPECT_TRUE(failure("integration_settings_load", call::Json::object()).starts_with("integrations.json parse: "));
    for (const auto& [command, size] : std::vector<std::pair<std::string, std::size_t>>{
             {"integration_knowledge_providers", 4}, {"integration_observability_providers", 6},
             {"integration_secrets_providers", 6}, {"integration_deploy_providers", 7}}) {
        const Ordered list = result(command, call::Json::object());
        EXPECT_EQ(list.size(), size) << command;
    }
    // A note tool is set up when the environment the providers read names its folder.
    vars_->set("QVX_LOGSEQ_GRAPH", "/notes");
    // Setting the folder variable makes Logseq installed but does not enable it.
    const Ordered knowledge = result("integration_knowledge_providers", call::Json::object());
    EXPECT_EQ(knowledge[1].dump(), R"({"id":"logseq","display":"Logseq","kind":"knowledge","enabled":false,)"
                                   R"("installed":true,"configured_locator":null})");
    // The installed member has three values. False means the tool was found not to be set up, and
    // null means there is no answer either way, as for the third note tool here and for Vercel
    // below.
    EXPECT_EQ(knowledge[0]["installed"], false);
    EXPECT_EQ(knowledge[2]["installed"], nullptr);
    const Ordered deploy = result("integration_deploy_providers", call::Json::object());
    // With no readable settings a deploy provider counts as enabled, unlike the note tool above.
    EXPECT_EQ(deploy[0].dump(), R"({"id":"vercel","display":"Vercel","kind":"deploy","enabled":true,"installed":null,"configured_locator":null})");
    EXPECT_EQ(deploy[6]["id"], "cloud_deploy_hooks");
}

TEST_F(ProviderCommands, LatestVersionIsComparedAndRememberedOnlyForARepository) {
    // The slash in a scoped package name is sent as %2F so that the name stays one path segment,
    // while the web address in the answer keeps it plain.
    fakes_.server().on("GET", "/@acme%2Fwidget/latest", {200, R"({"name":"@acme/widget","version":"2.2.0"})"});
    fakes_.server().on("GET", "/gone/latest", {404, "{}"});
    // The command takes its fields inside a "req" object, and this wraps them.
    const auto latest = [](call::Json req) { return result("integration_registry_latest", {{"req", std::move(req)}}); };
    // The local 2.1.0 differs from the published 2.2.0, so matches_local is false. The next lookup
    // passes 2.2.0 and gets true.
    Ordered r = latest({{"ecosystem", "npm"}, {"name", "@acme/widget"}, {"local_version", "2.1.0"}});
    EXPECT_EQ(r.dump(), R"({"ecosystem":"npm","name":"@acme/widget","published_version":"2.2.0","published_at":null,)"
                        R"("web_url":"https://www.npmjs.com/package/@acme/widget","matches_local":false})");
    // No repo_path was given, so the version is answered without creating a settings file.
    EXPECT_FALSE(fs::exists(settings_file()));
    EXPECT_TRUE(latest({{"ecosystem", "npm"}, {"name", "@acme/widget"}, {"local_version", "2.2.0"}})["matches_local"]);
    // This time a repository is named, but the registry answers 404, so there is no version to
    // remember and still no file.
    latest({{"ecosystem", "npm"}, {"name", "gone"}, {"repo_path", "/r"}});
    EXPECT_FALSE(fs::exists(settings_file()));
    // With both a repository and a version, the cache is written by path and then by ecosystem:
    // "/r" holds npm with 2.2.0.
    latest({{"ecosystem", "npm"}, {"name", "@acme/widget"}, {"repo_path", "/r"}});
    EXPECT_EQ(Ordered::parse(read_file(settings_file()))["registry_cache"], (Ordered{{"/r", {{"npm", "2.2.0"}}}}));
    EXPECT_EQ(failure("integration_registry_latest", {{"req", {{"ecosystem", "homebrew"}, {"name", "x"}}}}),
              "no registry provider for ecosystem 'homebrew'");
}

TEST_F(ProviderCommands, EachFamilysCommandAndItsErrors) {
    // Provider ids are matched exactly, so "Vercel" and "1Password" are unknown even though the
    // settings commands store such ids unjudged.
    EXPECT_EQ(failure("integration_deploy_list",
                      {{"req", {{"provider_id", "Vercel"}, {"project_locator", "p"}, {"token", "t"}}}}),
              "unknown deploy provider 'Vercel'");
    EXPECT_EQ(failure("integration_secrets_pull", {{"providerId", "1Password"}, {"locator", "op://v/i/f"}}),
              "unknown secrets provider '1Password'");
    EXPECT_EQ(failure("integration_knowledge_export",
                      {{"req", {{"provider_id", "notion"}, {"repo_path", "/r"}, {"title", "t"}, {"body_md", ""}}}}),
              "unknown knowledge provider 'notion'");
    EXPECT_EQ(failure("integration_observability_link",
                      {{"req", {{"provider_id", "new_relic"}, {"repo_remote", ""}, {"subject", "x"}}}}),
              "unknown observability provider 'new_relic'");

    // The stub prints a secret, but the answer says just that it resolved. The value itself must
    // not appear in the reply.
    EXPECT_EQ(result("integration_secrets_pull", {{"providerId", "1password"}, {"locator", "op://v/i/f"}}).dump(),
              R"({"resolved":true})");
    // PATH has no other folder to search, so removing the link is enough to make the tool missing.
    fs::remove(bin() / "aws");
    EXPECT_EQ(failure("integration_secrets_pull", {{"providerId", "aws_secrets"}, {"locator", "id"}}),
              "CLI 'aws' not installed or not on PATH");

    // The export goes into the graph's pages folder. Its file name joins the last part of the
    // repository path and the lowercased title, so /src/web and "Plan" give qvx-web-plan.md.
    const fs::path graph = fakes_.env().root() / "graph";
    fs::create_directories(graph);
    vars_->set("QVX_LOGSEQ_GRAPH", graph.string());
    const Ordered receipt = result("integration_knowledge_export",
                                   {{"req", {{"provider_id", "logseq"}, {"repo_path", "/src/web"}, {"title", "Plan"},
                                             {"body_md", "x"}}}});
    EXPECT_EQ(receipt["destination"], (graph / "pages" / "qvx-web-plan.md").string());
    // The body is a single byte, so the count of 13 also covers what the export writes around it.
    EXPECT_EQ(receipt["bytes"], 13);
    // A NUL is one of the control characters a note title cannot hold, told in the note's words;
    // in the body, which nothing judges, the argument reader refuses it.
    EXPECT_EQ(failure("integration_knowledge_export",
                      {{"req", {{"provider_id", "logseq"}, {"repo_path", "/src/web"},
                                {"title", std::string("Pl") + '\0' + "an"}, {"body_md", "x"}}}}),
              "note title holds a control character");
    // Adding the NUL as a character keeps it in the string. Written inside a literal it would end
    // the text when converted to std::string.
    EXPECT_EQ(failure("integration_knowledge_export",
                      {{"req", {{"provider_id", "logseq"}, {"repo_path", "/src/web"}, {"title", "Plan"},
                                {"body_md", std::string("x") + '\0'}}}}),
              "invalid args `req` for command `integration_knowledge_export`: `body_md` cannot contain a NUL "
              "character");

    // The subject is empty, so the service name comes from the remote's slug: Acme/Web.git becomes
    // acme-web.
    const Ordered link = result("integration_observability_link",
                                {{"req", {{"provider_id", "datadog"}, {"repo_remote", "git@github.com:Acme/Web.git"},
                                          {"subject", ""}}}});
    EXPECT_EQ(link.dump(), R"({"provider":"datadog","subject":"service:acme-web",)"
                           R"("url":"https://app.datadoghq.com/apm/services/acme-web/overview","verified":false})");

    // Detection needs no git repository: a plain folder with a manifest is enough, and a path that
    // does not exist gives an empty list and not a failure.
    const fs::path repo = fakes_.env().root() / "repo";
    write_file(repo / "package.json", R"({"name":"@acme/widget","version":"2.1.0"})");
    EXPECT_EQ(result("integration_registry_detect", {{"repoPath", repo.string()}}).dump(),
              R"([{"ecosystem":"npm","name":"@acme/widget","local_version":"2.1.0"}])");
    EXPECT_EQ(result("integration_registry_detect", {{"repoPath", (repo / "none").string()}}).dump(), "[]");
}

// The exact text a user reads for a failed command, after the sanitiser: what a service said and
// the sentences the program gives survive whole, however short; secrets and paths still go.
TEST_F(ProviderCommands, TheTextsAUserReadsForFailures) {
    // The Fly row reads this reply. It comes with status 200 and an empty error list, but without
    // an app, so the command fails and its whole text is "[]".
    fakes_.server().on("POST", "/graphql", {200, R"({"errors":[],"data":{"app":null}})"});
    // The Railway row reads this one. The message keeps the service's words up to the link and
    // loses the link together with the token in it.
    fakes_.server().on("POST", "/graphql/v2", {500, "down, see https://backboard.railway.app/x?token=s3cret-tok"});
    // The report is never created, and the expected text must not contain this path.
    const fs::path missing_report = fakes_.env().root() / "reports" / "scan.json";
    struct Row {
        std::string command;
        call::Json args;
        std::string text;
    };
    // The Splunk sentence holds an address too, but it is the program's own example and stays,
    // while the address in the Railway reply is removed.
    const std::vector<Row> rows = {
        {"integration_deploy_list", {{"req", {{"provider_id", "fly"}, {"project_locator", "app"}, {"token", "t"}}}}, "[]"},
        {"integration_deploy_list", {{"req", {{"provider_id", "railway"}, {"project_locator", "p"}, {"token", "t"}}}},
         "HTTP 500: down, see"},
        {"integration_observability_link",
         {{"req", {{"provider_id", "splunk_elastic"}, {"repo_remote", ""}, {"subject", "x"}}}},
         "set QVX_LOG_BASE_URL to your Splunk / Elastic base (e.g. https://splunk.example.com)"},
        {"integration_observability_link", {{"req", {{"provider_id", "sentry"}, {"repo_remote", ""}, {"subject", " "}}}},
         "Sentry link needs a commit SHA as subject"},
        {"sca_parse_report", {{"path", missing_report.string()}}, "invalid argument: report file not found"},
    };
    // Both the command and its arguments are printed, because two pairs of rows share a command.
    for (const Row& r : rows) EXPECT_EQ(failure(r.command, r.args), r.text) << r.command << " " << r.args.dump();
}

}  // namespace
}  // namespace qm::test
