// The loopback bridge of the real program: it listens once the window is up, answers a local
// client that holds its capability tokens (read from the private keyring, where the program put
// them), holds back a destructive request until the user approves it in the window, and then
// lets exactly that request through once.
#include <httplib.h>

#include "private_keyring.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class BridgeFlow : public KeyringWindowTest {
protected:

    // A bridge item of the keyring, as a client reads it through Git's credential helper.
    std::string keyring_item(const std::string& name) {
        auto r = run_command({(build_dir() / "bin" / "git-credential-libsecret").string(), "get"}, {},
                             "protocol=qvx-sec\nhost=vault\npath=" + name + "\nusername=quillmoor\n\n");
        const auto at = r.out.find("password=");
        if (at == std::string::npos) return "";
        return r.out.substr(at + 9, r.out.find('\n', at) - at - 9);
    }

    httplib::Headers tokens() {
        return {{"Authorization", "Bearer " + keyring_item("mcp-session-read")},
                {"x-qvx-capability", keyring_item("mcp-session-write")}};
    }

};

TEST_F(BridgeFlow, ADestructiveRequestRunsOnceTheUserApprovedItInTheWindow) {
    const std::string address = "127.0.0.1:" + std::to_string(bridge_port_);
    ASSERT_TRUE(wait_for([&] { return has(app_->output(), "mcp bridge listening on " + address); })) << app_->output();
    httplib::Client client("127.0.0.1", bridge_port_);
    client.set_read_timeout(30, 0);

    // A read request with the tokens is answered (no route: after the guard, 404); without them
    // the guard refuses.
    auto answered = client.Get("/nothing", tokens());
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 404);
    auto refused = client.Get("/nothing");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    // The destructive request is held back and raises the prompt.
    const std::string body = json{{"op", {{"kind", "fetch"}}}, {"paths", {(code_ / "alpha").string()}}}.dump();
    auto held = client.Post("/run_batch", tokens(), body, "application/json");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 428) << held->body;
    ASSERT_TRUE(shows("#mcp-approval", [](const std::string& t) { return has(t, "run batch") && has(t, "/run_batch"); }));
    screenshots_in_both_themes("bridge-approval");

    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Approve"));
    ASSERT_TRUE(shows("#mcp-approval", [](const std::string& t) { return has(t, "Approved: run batch"); }));
    const std::string approval = keyring_item("mcp-single-use-approval");
    ASSERT_EQ(approval.size(), 64u) << "the approval waits in the keyring";

    httplib::Headers approved = tokens();
    approved.emplace("x-qvx-user-approval", approval);
    auto ran = client.Post("/run_batch", approved, body, "application/json");
    ASSERT_TRUE(ran);
    ASSERT_EQ(ran->status, 200) << ran->body;
    const json reply = json::parse(ran->body);
    EXPECT_EQ(reply["total"], 1);
    EXPECT_EQ(reply["results"][0]["name"], "alpha");
    EXPECT_EQ(reply["results"][0]["ok"], true) << reply.dump();

    // Exactly once: the same approval does not let it through again.
    auto again = client.Post("/run_batch", approved, body, "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 428);
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Deny"));

    // Settings → Account, where the refusal sends the tool's user, shows the bridge running.
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Account"));
    EXPECT_TRUE(shows("[aria-label=\"AI tool bridge\"]", [](const std::string& t) { return has(t, "Listening on this computer only"); }));
}

}  // namespace
}  // namespace qm::test
