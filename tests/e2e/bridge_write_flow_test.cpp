// A local AI tool resets a repository's branch to its upstream over the real program's bridge:
// the request is held, the window shows the repository's whole path and the branch, and the
// user's answer decides. Approved, the resent request runs once and HEAD is the upstream's;
// denied, the resent request is held again and HEAD stays where it was.
#include "bridge_client.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class BridgeWriteFlow : public BridgeClientTest {
protected:
    // alpha one commit behind its bare origin: the newer commit pushed, then dropped locally.
    void behind_upstream() {
        std::filesystem::remove(code_ / "alpha" / "notes.txt");
        GitRepo origin(env_.root() / "remotes" / "alpha.git", true);
        alpha_->git({"remote", "add", "origin", origin.path().string()});
        alpha_->commit_file("CHANGELOG.md", "1.1\n", "Release 1.1");
        alpha_->git({"push", "-q", "-u", "origin", "main"});
        alpha_->git({"reset", "-q", "--hard", "HEAD~1"});
        upstream_ = alpha_->git({"rev-parse", "origin/main"});
        local_ = alpha_->git({"rev-parse", "HEAD"});
        ASSERT_NE(upstream_, local_);
    }
    std::string head() const { return alpha_->git({"rev-parse", "HEAD"}); }

    // The request held for the user, shown in the window with its path and branch.
    void held_and_shown(const std::string& body) {
        auto held = curl_request("POST", url("/branches/reset_to_upstream"), tokens(), body);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->status, 428) << held->body;
        const std::string path = (code_ / "alpha").string();
        ASSERT_TRUE(shows("#mcp-approval", [&](const std::string& t) {
            return has(t, "/branches/reset_to_upstream") && has(t, "path" + path) && has(t, "branchmain");
        }));
    }

    std::string upstream_, local_;
};

TEST_F(BridgeWriteFlow, AResetToUpstreamRunsOnceApprovedAndNeverWhenDenied) {
    ASSERT_TRUE(listening()) << app_->output();
    ASSERT_NO_FATAL_FAILURE(behind_upstream());
    const std::string body = json{{"path", (code_ / "alpha").string()}, {"branch", "main"}}.dump();

    // Denied: the resent request is held again and nothing moved.
    ASSERT_NO_FATAL_FAILURE(held_and_shown(body));
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Deny"));
    auto denied = curl_request("POST", url("/branches/reset_to_upstream"), tokens(), body);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->status, 428) << denied->body;
    EXPECT_EQ(head(), local_);
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Deny"));

    // Approved: the resend with the approval runs, once.
    ASSERT_NO_FATAL_FAILURE(held_and_shown(body));
    screenshots_in_both_themes("bridge-reset-approval");
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Approve"));
    ASSERT_TRUE(shows("#mcp-approval", [](const std::string& t) { return has(t, "Approved"); }));
    const std::string approval = keyring_item("mcp-single-use-approval");
    ASSERT_EQ(approval.size(), 64u);
    auto approved = tokens();
    approved.push_back("x-qvx-user-approval: " + approval);
    auto ran = curl_request("POST", url("/branches/reset_to_upstream"), approved, body);
    ASSERT_TRUE(ran);
    ASSERT_EQ(ran->status, 200) << ran->body;
    EXPECT_EQ(json::parse(ran->body), (json{{"branch", "main"}, {"ok", true}}));
    EXPECT_EQ(head(), upstream_);

    auto again = curl_request("POST", url("/branches/reset_to_upstream"), approved, body);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 428) << "one approval, one run";
}

}  // namespace
}  // namespace qm::test
