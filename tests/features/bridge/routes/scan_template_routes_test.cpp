// The secret scan and repository template routes through a real server and client: the scan's
// summary and its entry in the security audit trail, and a template written, refused or kept out
// of the Git folder, checked on disk.
#include "features/security/audit.hpp"
#include "repo_routes_fixture.hpp"

namespace qm::bridge {
namespace {

class BridgeScanTemplateRoutes : public BridgeRepoRoutes {
protected:
    GitRepo work_ = cloned("app");
    std::string repo_ = work_.path().string();
};

TEST_F(BridgeScanTemplateRoutes, AScanAnswersTheSummaryAndLeavesOneSecurityAuditEntry) {
    Reply clean = post("/security/secrets/scan_repo", {{"path", repo_}});
    ASSERT_EQ(clean.status, 200) << clean.body;
    EXPECT_FALSE(clean.body.contains("ok"));
    EXPECT_EQ(clean.body["findings"], json::array());

    work_.write("conf/app.env", "KEY=" + std::string("AKIA") + "IOSFODNN7EXAMPLE\n");
    Reply found = post("/security/secrets/scan_repo", {{"path", repo_}, {"max_files", 0}});
    ASSERT_EQ(found.status, 200) << found.body;
    ASSERT_EQ(found.body["findings"].size(), 1u);
    EXPECT_EQ(found.body["findings"][0]["file"], (work_.path() / "conf" / "app.env").string());
    EXPECT_EQ(found.body.dump().find("IOSFODNN7EXAMPLE"), std::string::npos) << "the secret is redacted";

    const auto days = security::list_audit_days();
    ASSERT_EQ(days.size(), 1u);
    const auto entries = security::read_whole_audit_day(days[0]);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].outcome, "clean");
    EXPECT_EQ(entries[1].outcome, "findings");
    EXPECT_TRUE(state_->audit_ring.empty() && state_->op_log.empty()) << "nothing in the bridge's own logs";

    GitRepo elsewhere(env_.root() / "elsewhere");
    EXPECT_EQ(post("/security/secrets/scan_repo", {{"path", elsewhere.path().string()}}).status, 403);
}

TEST_F(BridgeScanTemplateRoutes, TemplatesAreWrittenInsideTheProjectAndNeverIntoTheGitFolder) {
    Reply written = post("/multiforge/templates/write", {{"repo_path", repo_}, {"filename", "LICENSE"}, {"body", "MIT\n"}});
    ASSERT_EQ(written.status, 200) << written.body;
    EXPECT_EQ(written.body["result"], (work_.path() / "LICENSE").string());
    EXPECT_EQ(test::read_file(work_.path() / "LICENSE"), "MIT\n");
    EXPECT_EQ(approvals_, 1);
    const std::string config_before = test::read_file(work_.path() / ".git" / "config");

    const struct {
        std::string filename;
        std::string error;
    } refused[] = {
        {"LICENSE", "LICENSE already exists in this project. Tick Overwrite to replace it, or keep the current file."},
        {".git/config", ".git/config would be written into the Git folder."},
        {".GIT/hooks/pre-commit", ".GIT/hooks/pre-commit would be written into the Git folder."},
        {"sub/.Git/config", "sub/.Git/config would be written into the Git folder."},
        {"../outside", "../outside must be a file name inside the project folder."},
    };
    for (const auto& r : refused) {
        Reply reply = post("/multiforge/templates/write", {{"repo_path", repo_}, {"filename", r.filename}, {"body", "x"}});
        EXPECT_EQ(reply.status, 400) << r.filename;
        EXPECT_EQ(reply.body["error"], r.error) << r.filename;
        EXPECT_EQ(state_->op_log.front().stage, "error") << "recorded, not ok";
    }
    EXPECT_EQ(test::read_file(work_.path() / "LICENSE"), "MIT\n");
    EXPECT_EQ(test::read_file(work_.path() / ".git" / "config"), config_before);
    EXPECT_FALSE(fs::exists(work_.path() / ".git" / "hooks" / "pre-commit"));
    EXPECT_FALSE(fs::exists(env_.root() / "code" / "outside"));

    // A link on the way is never written through.
    fs::create_directory_symlink(work_.path() / ".git", work_.path() / "meta");
    Reply linked = post("/multiforge/templates/write", {{"repo_path", repo_}, {"filename", "meta/config"}, {"body", "x"}});
    EXPECT_EQ(linked.status, 400);
    EXPECT_EQ(test::read_file(work_.path() / ".git" / "config"), config_before);

    ASSERT_EQ(post("/multiforge/templates/write",
                   {{"repo_path", repo_}, {"filename", "LICENSE"}, {"body", "Apache\n"}, {"overwrite", true}})
                  .status,
              200);
    EXPECT_EQ(test::read_file(work_.path() / "LICENSE"), "Apache\n");
}

}  // namespace
}  // namespace qm::bridge
