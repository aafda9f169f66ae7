// The bridge's integration routes through a real server and client: the settings file the
// window keeps, the provider lists built from it, from the environment and from which
// secret-manager tools answer on the search path (small scripts of the test's own), and the
// packages a tracked repository declares.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bridge_client.hpp"
#include "features/bridge/routes/confinement.hpp"
#include "features/integrations/settings_records.hpp"
#include "git_repo.hpp"

namespace qm::bridge {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::GitRepo;

// Tests change the saved settings, the environment and the search path directly and then read the
// routes, with the same bridge running throughout, so each reply has to reflect the state at the
// time of the request.
class BridgeIntegrations : public test::BridgeClientTest {
protected:
    // The ASSERT macros need a function that returns void, so a wrong status is recorded with
    // EXPECT and the caller goes on with whatever body came back.
    json get_body(const std::string& target, int status = 200) {
        const auto got = get(target);
        EXPECT_EQ(got.status, status) << target << " " << got.body;
        return got.body;
    }
    // A tool on the search path that exits with `status`.
    void tool(const fs::path& bin, const std::string& name, int status) {
        // A status of 3 gives a script whose second line is `exit 3`. The mode change after it is
        // needed because a plain written file has no execute permission and could not be run as a
        // tool.
        test::write_file(bin / name, "#!/bin/sh\nexit " + std::to_string(status) + "\n");
        ::chmod((bin / name).c_str(), 0755);
    }
    static std::map<std::string, json> by_id(const json& providers) {
        std::map<std::string, json> out;
        // A repeated id would overwrite the earlier entry, so the size of the map counts distinct
        // ids.
        for (const json& p : providers) out[p["id"]] = p;
        return out;
    }
};

TEST_F(BridgeIntegrations, ProvidersAsTheSettingsTheEnvironmentAndTheToolsHaveThem) {
    // Before anything is saved, each of the five settings comes back as an empty object, neither
    // null nor left out.
    EXPECT_EQ(get_body("/int2/settings"), (json{{"ok", true},
                                           {"settings",
                                            {{"deploy_bindings", json::object()},
                                             {"knowledge_enabled", json::object()},
                                             {"observability_enabled", json::object()},
                                             {"registry_cache", json::object()},
                                             {"secrets_provider_locators", json::object()}}}}));
    const json deploy = get_body("/int2/deploy/providers")["providers"];
    ASSERT_EQ(deploy.size(), 7u);
    // No setting has been made yet, so enabled is true by default here, and installed is null,
    // which is a different answer from false.
    EXPECT_EQ(deploy[0], (json{{"configured_locator", nullptr}, {"display", "Vercel"}, {"enabled", true},
                               {"id", "vercel"}, {"installed", nullptr}, {"kind", "deploy"}}));

    integrations::set_secrets_locator("bitwarden", "vault-item/ci-token");
    integrations::set_knowledge_enabled("logseq", true);
    env_.env().set("QVX_OBSIDIAN_VAULT", "   ");
    env_.env().set("QVX_LOGSEQ_GRAPH", "/notes/graph");
    env_.env().set("QVX_SENTRY_ORG", "acme");

    // Only the tools of the test's own folder: bw answers, vault fails, op is missing.
    const fs::path bin = env_.root() / "tools";
    fs::create_directories(bin);
    tool(bin, "bw", 0);
    tool(bin, "vault", 3);
    // The narrow path lasts for one request, so secret-manager tools installed on the machine
    // cannot change the result. The scripts still run, because they name /bin/sh by its full path.
    env_.env().set("PATH", bin.string());
    const json secrets = get_body("/int2/secrets/providers")["providers"];
    env_.env().set("PATH", env_.bin_dir().string() + ":/usr/bin:/bin");
    ASSERT_EQ(secrets.size(), 6u);
    struct Expected {
        std::string id;
        bool enabled;
        bool installed;
        json locator;
    };
    const auto s = by_id(secrets);
    // Installed means that the tool ran and exited with zero: vault is present but exits with 3,
    // and it reads false just like the absent op. Bitwarden is enabled although only its locator
    // was set.
    for (const auto& e : std::vector<Expected>{{"1password", false, false, nullptr},
                                               {"bitwarden", true, true, "vault-item/ci-token"},
                                               {"hashicorp_vault", false, false, nullptr},
                                               {"aws_secrets", false, false, nullptr}}) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(s.at(e.id)["enabled"], e.enabled);
        EXPECT_EQ(s.at(e.id)["installed"], e.installed);
        EXPECT_EQ(s.at(e.id)["configured_locator"], e.locator);
    }

    const auto k = by_id(get_body("/int2/knowledge/providers")["providers"]);
    EXPECT_EQ(k.size(), 4u);
    EXPECT_EQ(k.at("obsidian")["installed"], false) << "a blank variable names nothing";
    EXPECT_EQ(k.at("logseq")["installed"], true);
    EXPECT_EQ(k.at("logseq")["enabled"], true);
    // Null stands apart from the false that obsidian gets for its blank variable, so a reader of
    // the list has to handle three values.
    EXPECT_TRUE(k.at("apple_notes")["installed"].is_null());
    const auto o = by_id(get_body("/int2/observability/providers")["providers"]);
    EXPECT_EQ(o.size(), 6u);
    EXPECT_EQ(o.at("sentry")["installed"], true);
    // The variable alone makes sentry installed; enabled stays false because no setting turned it
    // on, unlike logseq, which has both.
    EXPECT_EQ(o.at("sentry")["enabled"], false);
    EXPECT_TRUE(o.at("datadog")["installed"].is_null());

    // A damaged settings file fails the settings read, not the lists.
    test::write_file(integrations::integration_settings_path(), "{not json");
    const json broken = get_body("/int2/settings", 500);
    EXPECT_EQ(broken["ok"], false);
    EXPECT_NE(broken["error"].get<std::string>().find("integrations.json parse"), std::string::npos) << broken;
    // The damage is written again so that the next read meets a broken file whatever the failed
    // read did with the first one.
    test::write_file(integrations::integration_settings_path(), "{not json");
    // Logseq was enabled above and reads false now, because the list carries on as if nothing had
    // been saved.
    EXPECT_EQ(by_id(get_body("/int2/knowledge/providers")["providers"]).at("logseq")["enabled"], false);
    EXPECT_TRUE(state_->op_log.empty() && state_->audit_ring.empty()) << "reads leave no trace";
}

TEST_F(BridgeIntegrations, PackagesATrackedRepositoryDeclares) {
    GitRepo app(code() / "app");
    app.write("package.json", R"({"name": "x"})");
    app.write("pom.xml", "<project><groupId>g</groupId><artifactId>a</artifactId><version>1.2</version></project>");
    app.write("Dockerfile", "FROM scratch\n");
    const auto got = post("/int2/registry/detect", {{"repo_path", app.path().string()}});
    ASSERT_EQ(got.status, 200) << got.body;
    // Arrays compare in order, so npm, docker and maven must come in this sequence whatever order
    // the files were written in. The npm package declares no version and gets null, the docker
    // entry takes its name from the folder app, and the maven name joins group and artifact as
    // g:a.
    EXPECT_EQ(got.body, (json{{"ok", true},
                              {"packages",
                               {{{"ecosystem", "npm"}, {"local_version", nullptr}, {"name", "x"}},
                                {{"ecosystem", "docker"}, {"local_version", nullptr}, {"name", "app"}},
                                {{"ecosystem", "maven"}, {"local_version", "1.2"}, {"name", "g:a"}}}}}));

    // A repository without any package file is a normal answer with an empty list, not an error.
    GitRepo bare_folder(code() / "empty");
    EXPECT_EQ(post("/int2/registry/detect", {{"repo_path", bare_folder.path().string()}}).body,
              (json{{"ok", true}, {"packages", json::array()}}));
    // Folders the user does not track are not read.
    GitRepo stray(env_.root() / "stray");
    stray.write("package.json", R"({"name": "secret-name"})");
    // The cases are a real repository outside the tracked folder, the root of the file system, and
    // a folder that would be tracked but does not exist. All three get the same status and text,
    // so the reply does not tell a missing folder from an untracked one.
    for (const std::string path : {stray.path().string(), std::string("/"), (code() / "missing").string()}) {
        const auto refused = post("/int2/registry/detect", {{"repo_path", path}});
        EXPECT_EQ(refused.status, 403) << path;
        EXPECT_EQ(refused.body["error"], kUntrackedRepoText) << path;
    }
}

}  // namespace
}  // namespace qm::bridge
