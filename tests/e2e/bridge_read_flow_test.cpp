// A local AI tool doing a developer's daily steps through the real program's bridge: it stages a
// file and asks for a commit, the window shows the user the repository's whole path and the
// message before anything runs, the user approves, and the commit is in the History tab; the tool
// moves the window to the Branches tab; an approved push reaches the bare remote.
#include "bridge_client.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class BridgeReadFlow : public BridgeClientTest {
protected:
    void before_launch() override {
        remote_ = env_.root() / "remotes" / "alpha.git";
        GitRepo bare(remote_, true);
        alpha_->git({"remote", "add", "origin", remote_.string()});
        alpha_->git({"push", "-q", "-u", "origin", "main"});
    }

    // Sends the request; held for the user (428), the window's prompt must satisfy `shown`, the
    // user approves there and closes the prompt, and the request is sent again with the approval.
    std::optional<CurlReply> approved_post(const std::string& path, const std::string& body,
                                           const std::function<bool(const std::string&)>& shown) {
        auto held = curl_request("POST", url(path), tokens(), body);
        EXPECT_TRUE(held && held->status == 428) << (held ? held->body : "no reply");
        EXPECT_TRUE(shows("#mcp-approval", shown));
        EXPECT_TRUE(click_text(".qm-dialog-footer button", "Approve"));
        EXPECT_TRUE(shows("#mcp-approval", [](const std::string& t) { return has(t, "Approved: "); }));
        EXPECT_TRUE(click_text(".qm-dialog-footer button", "Close"));
        EXPECT_TRUE(wait_for([&] { return wd_->execute("return !document.querySelector('#mcp-approval');") == true; }));
        auto approved = tokens();
        approved.push_back("x-qvx-user-approval: " + keyring_item("mcp-single-use-approval"));
        return curl_request("POST", url(path), approved, body);
    }

    std::filesystem::path remote_;
};

TEST_F(BridgeReadFlow, AToolStagesCommitsAndPushesWithTheUsersApproval) {
    ASSERT_TRUE(listening()) << app_->output();
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(shows(".qm-repo-head .qm-repo-state", [](const std::string& t) { return has(t, "main"); }));

    auto staged = curl_request("POST", url("/stage"), tokens(), json{{"path", alpha}, {"files", {"notes.txt"}}}.dump());
    ASSERT_TRUE(staged);
    ASSERT_EQ(staged->status, 200) << staged->body;
    EXPECT_EQ(staged->body, R"({"ok":true,"staged":1})");

    const std::string message = "Add the notes the tool wrote";
    auto committed = approved_post("/commit", json{{"path", alpha}, {"message", message}}.dump(), [&](const std::string& t) {
        return has(t, "/commit") && has(t, alpha) && has(t, message);
    });
    ASSERT_TRUE(committed);
    ASSERT_EQ(committed->status, 200) << committed->body;
    const std::string head = alpha_->git({"rev-parse", "HEAD"}).substr(0, 40);
    EXPECT_EQ(json::parse(committed->body), (json{{"oid", head}, {"ok", true}}));

    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    EXPECT_TRUE(shows(".qm-repo-view .qm-tab-panel", [&](const std::string& t) { return has(t, message); }));
    screenshot("bridge-commit-history.png");

    // The tool moves the window to the Branches tab.
    auto moved = curl_request("POST", url("/open_tab"), tokens(), R"({"tab":"branches"})");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 200) << moved->body;
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("return document.querySelector('#qm-repo-tab-branches').getAttribute('aria-selected');") ==
               "true";
    }));

    auto pushed = approved_post("/push", json{{"path", alpha}}.dump(),
                                [&](const std::string& t) { return has(t, "/push") && has(t, alpha); });
    ASSERT_TRUE(pushed);
    ASSERT_EQ(pushed->status, 200) << pushed->body;
    EXPECT_EQ(json::parse(pushed->body)["ok"], true) << pushed->body;
    EXPECT_EQ(run_command({"git", "--git-dir", remote_.string(), "rev-parse", "refs/heads/main"}).out, head + "\n");
}

}  // namespace
}  // namespace qm::test
