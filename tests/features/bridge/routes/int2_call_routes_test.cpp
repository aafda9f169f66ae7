// The integration routes through a real server and client: a deploy binding in integrations.json,
// a secret manager's command line (a stub of the test's), a knowledge graph folder and an
// observability link; what the operation log keeps and what it never holds.
#include "features/integrations/providers/integration_env.hpp"
#include "features/integrations/settings_records.hpp"
#include "repo_routes_fixture.hpp"

namespace qm::bridge {
namespace {

// The constructor clears the integration settings, links the stub into a tools folder as `op` and
// installs vars_ as the environment the integration code reads; the destructor takes the last two
// back. A test posts to the routes and checks the reply, the saved settings and state_->op_log,
// whose front is the newest entry.
class BridgeIntegrationRoutes : public BridgeRepoRoutes {
protected:
    BridgeIntegrationRoutes() {
        integrations::reset_integration_settings_for_tests();
        fs::create_directories(bin());
        fs::create_symlink(QM_SECRETS_TOOL_STUB, bin() / "op");
        // PATH holds the tools folder alone, so `op` can only be the stub. The text s3cret is what
        // the test later searches the operation log for.
        vars_->set("PATH", bin().string()).set("STUB_OUT", "s3cret\n").set("QVX_LOGSEQ_GRAPH", graph().string());
        fs::create_directories(graph());
        integrations::use_integration_env(vars_);
    }
    ~BridgeIntegrationRoutes() override {
        // The installed environment and the settings live outside the fixture, so without this
        // they would carry over into the next test of the same process.
        integrations::use_integration_env(nullptr);
        integrations::reset_integration_settings_for_tests();
    }
    fs::path bin() { return env_.root() / "tools"; }
    fs::path graph() { return env_.root() / "graph"; }

    // Members are initialised in the order they are declared, so work_ has to stay above repo_,
    // whose initialiser reads its path.
    GitRepo work_ = cloned("web");
    std::string repo_ = work_.path().string();
    std::shared_ptr<integrations::FixedEnv> vars_ = std::make_shared<integrations::FixedEnv>();
};

TEST_F(BridgeIntegrationRoutes, EachFamilyAnswersAndTheOperationLogKeepsNoSecret) {
    Reply bound = post("/int2/deploy/bind", {{"repo_path", repo_}, {"provider_id", "vercel"}, {"project_locator", "web-prod"}});
    ASSERT_EQ(bound.status, 200) << bound.body;
    EXPECT_EQ(bound.body["settings"]["deploy_bindings"], (json{{repo_, {{"vercel", "web-prod"}}}}));
    // Loading the settings separately shows that the binding was saved and not just echoed in the
    // reply.
    EXPECT_EQ(integrations::integration_settings_load().deploy_bindings.at(repo_).at("vercel"), "web-prod");
    EXPECT_EQ(state_->op_log.front().op, "integration_deploy_bind");
    EXPECT_EQ(state_->op_log.front().stdout_text, "provider=vercel");

    Reply pulled = post("/int2/secrets/pull", {{"provider_id", "1password"}, {"locator", "op://v/i/f"}});
    ASSERT_EQ(pulled.status, 200) << pulled.body;
    // The whole body is compared, so a field carrying the resolved value would fail here.
    EXPECT_EQ(pulled.body, (json{{"ok", true}, {"resolved", true}}));
    EXPECT_EQ(state_->op_log.front().stdout_text, "resolved=true");
    EXPECT_EQ(approvals_, 1) << "pulling a secret is approved in the window";

    Reply exported = post("/int2/knowledge/export", {{"provider_id", "logseq"}, {"repo_path", repo_}, {"title", "Plan"}, {"body_md", "x"}});
    ASSERT_EQ(exported.status, 200) << exported.body;
    const std::string note = exported.body["result"]["destination"];
    EXPECT_TRUE(fs::exists(note)) << note;
    EXPECT_EQ(state_->op_log.front().stdout_text, "via logseq: " + note);

    Reply link = post("/int2/observability/link",
                      {{"provider_id", "datadog"}, {"repo_remote", "git@github.com:Acme/Web.git"}, {"subject", ""}});
    ASSERT_EQ(link.status, 200) << link.body;
    // With an empty subject the service name comes from the remote: Acme/Web.git loses its suffix,
    // is lower-cased and has its slash turned into a hyphen, which gives acme-web.
    EXPECT_EQ(link.body["link"]["url"], "https://app.datadoghq.com/apm/services/acme-web/overview");

    // The route's own checks answer 400 and leave nothing; a provider it does not know is a
    // failure in the log.
    const std::size_t logged = state_->op_log.size();
    // A single space counts as missing. The first row leaves all three fields blank and still
    // expects the provider error, so that check has to come first.
    const struct {
        const char* route;
        json body;
        std::string error;
    } blank[] = {
        {"/int2/deploy/list", {{"provider_id", " "}, {"project_locator", " "}, {"token", " "}}, "provider_id is required"},
        {"/int2/deploy/list", {{"provider_id", "vercel"}, {"project_locator", "p"}, {"token", " "}}, "token is required"},
        {"/int2/secrets/pull", {{"provider_id", "1password"}, {"locator", ""}}, "locator is required"},
    };
    for (const auto& b : blank) {
        Reply r = post(b.route, b.body);
        EXPECT_EQ(r.status, 400) << b.route;
        EXPECT_EQ(r.body["error"], b.error) << b.route;
    }
    EXPECT_EQ(state_->op_log.size(), logged);
    // The leading space passes the blank check but is not trimmed for the lookup, so the name is
    // unknown and is quoted with its space.
    Reply unknown = post("/int2/deploy/list", {{"provider_id", " vercel"}, {"project_locator", "p"}, {"token", "tok-123"}});
    EXPECT_EQ(unknown.status, 500);
    EXPECT_EQ(unknown.body["error"], "unknown deploy provider ' vercel'");
    EXPECT_EQ(state_->op_log.front().error, "unknown deploy provider ' vercel'");

    for (const LogEntry& e : state_->op_log) {
        EXPECT_EQ(e.stdout_text.find("s3cret"), std::string::npos);
        EXPECT_EQ(e.repo.find("tok-123"), std::string::npos);
    }
    EXPECT_TRUE(state_->audit_ring.empty()) << "the integration routes keep no audit entry";

    // This is a real repository, so the 403 is not about a missing folder.
    GitRepo elsewhere(env_.root() / "elsewhere");
    EXPECT_EQ(post("/int2/deploy/bind", {{"repo_path", elsewhere.path().string()}, {"provider_id", "vercel"}, {"project_locator", "x"}})
                  .status,
              403);
}

}  // namespace
}  // namespace qm::bridge
