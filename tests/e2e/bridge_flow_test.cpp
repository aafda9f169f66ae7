// The loopback bridge of the real program, driven by a libcurl client as a local AI tool would:
// it listens once the window is up, answers a client that holds its capability tokens (read
// from the private keyring, where the program put them), holds back a destructive request and
// shows the user exactly what it would do, lets that request through once after the user
// approved it, and issues new tokens when the program starts again.
#include <sstream>

#include "bridge_client.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class BridgeFlow : public BridgeClientTest {};

// The bridge's tokens (keyring writes that may start the keyring daemon) are issued only once the
// window's first screen is on the screen, not beside its first paint.
TEST_F(BridgeFlow, ItsTokensAreIssuedOnlyAfterTheFirstScreenIsShown) {
    ASSERT_TRUE(listening()) << app_->output();
    const std::string out = app_->output();
    const auto shown = out.find("the start page is on the screen");
    ASSERT_NE(shown, std::string::npos) << out;
    EXPECT_LT(shown, out.find("mcp bridge listening on")) << out;
    EXPECT_EQ(keyring_item("mcp-session-read").size(), 64u);
}

TEST_F(BridgeFlow, ADestructiveRequestRunsOnceTheUserApprovedWhatItShows) {
    ASSERT_TRUE(listening()) << app_->output();

    // A read request with the tokens is answered; without them the guard refuses.
    auto health = curl_request("GET", url("/health"), tokens());
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_TRUE(health->body.starts_with(R"({"ok":true,"name":"quillmoor","version":"1.0.0",)")) << health->body;
    auto refused = curl_request("GET", url("/health"), {});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    // A repository whose folder name would mislead a summary: the prompt shows the whole path.
    const std::filesystem::path tricky = code_ / "alpha, in beta";
    std::filesystem::rename(code_ / "alpha", tricky);
    const std::string body = json{{"op", {{"kind", "fetch"}}}, {"paths", {tricky.string()}}}.dump();
    auto held = curl_request("POST", url("/run_batch"), tokens(), body);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 428) << held->body;
    EXPECT_EQ(json::parse(held->body)["action"],
              "Approve this request in Quillmoor under Settings > Account: run batch. Then send the same request again.");
    ASSERT_TRUE(shows("#mcp-approval", [&](const std::string& t) {
        return has(t, "run batch") && has(t, "/run_batch") && has(t, "paths[0]" + tricky.string());
    }));
    screenshots_in_both_themes("bridge-approval");

    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Approve"));
    ASSERT_TRUE(shows("#mcp-approval", [](const std::string& t) { return has(t, "Approved: run batch"); }));
    const std::string approval = keyring_item("mcp-single-use-approval");
    ASSERT_EQ(approval.size(), 64u) << "the approval waits in the keyring";

    auto approved = tokens();
    approved.push_back("x-qvx-user-approval: " + approval);
    auto ran = curl_request("POST", url("/run_batch"), approved, body);
    ASSERT_TRUE(ran);
    ASSERT_EQ(ran->status, 200) << ran->body;
    const json reply = json::parse(ran->body);
    EXPECT_EQ(reply["total"], 1);
    EXPECT_EQ(reply["results"][0]["name"], "alpha, in beta");
    EXPECT_EQ(reply["results"][0]["ok"], true) << reply.dump();

    // Exactly once: the same approval does not let it through again.
    auto again = curl_request("POST", url("/run_batch"), approved, body);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 428);
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Deny"));

    // Settings → Account, where the refusal sends the tool's user, shows the bridge and the
    // request waiting there with its details.
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Account"));
    EXPECT_TRUE(shows("[aria-label=\"AI tool bridge\"]", [](const std::string& t) { return has(t, "Listening"); }));
    EXPECT_TRUE(shows("[aria-label=\"Waiting request\"]", [&](const std::string& t) { return has(t, tricky.string()); }));
    screenshot("bridge-page.png");

    // A new start issues new tokens: the old ones are refused from then on.
    const auto old_tokens = tokens();
    wd_.reset();
    driver_->stop();
    driver_.reset();
    app_->stop();
    app_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{program().string()}, env_.root() / "app2.log");
    ASSERT_TRUE(listening()) << app_->output();
    auto stale = curl_request("GET", url("/health"), old_tokens);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 401);
    auto fresh = curl_request("GET", url("/health"), tokens());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200);
}

// Settings → Account tells the user of a local AI tool everything needed to set it up: the
// address, the header of each token and a line that prints the token from the keyring; the
// lines shown find the tokens the program stored, and the page never holds a token.
TEST_F(BridgeFlow, SettingsShowHowAToolConnectsAndTheirLinesFindTheTokens) {
    ASSERT_TRUE(listening()) << app_->output();
    resize_window(1024, 700);
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Account"));
    const std::string address = "http://127.0.0.1:" + std::to_string(bridge_port_);
    ASSERT_TRUE(shows("[aria-label=\"Connecting a local AI tool\"]", [&](const std::string& t) {
        return has(t, address) && has(t, "Authorization: Bearer <token>") && has(t, "x-qvx-capability: <token>") &&
               has(t, "x-qvx-user-approval: <token>");
    }));
    wd_->execute("document.querySelector('[aria-label=\"Connecting a local AI tool\"]').scrollIntoView();");
    screenshots_in_both_themes("bridge-connection-1024");

    const json lines = texts(".mcp-tokens .mcp-lookup-line");
    ASSERT_EQ(lines.size(), 3u) << lines.dump();
    EXPECT_EQ(lines[0], "secret-tool lookup protocol qvx-sec host vault path mcp-session-read user quillmoor");
    // Each line run as the user would (its words hold nothing a shell would change).
    const auto run_line = [](const std::string& line) {
        std::vector<std::string> argv;
        std::istringstream words(line);
        for (std::string w; words >> w;) argv.push_back(w);
        return run_command(argv).out;
    };
    const std::string read = run_line(lines[0].get<std::string>());
    const std::string write = run_line(lines[1].get<std::string>());
    EXPECT_EQ(read.size(), 64u);
    EXPECT_EQ(read, keyring_item("mcp-session-read"));
    EXPECT_EQ(write, keyring_item("mcp-session-write"));

    const json page = wd_->execute("return document.documentElement.outerHTML;");
    ASSERT_TRUE(page.is_string());
    EXPECT_FALSE(has(page.get<std::string>(), read)) << "the read token is on the page";
    EXPECT_FALSE(has(page.get<std::string>(), write)) << "the write token is on the page";

    // What the page says is enough: its address and header with the token found by its line.
    auto health = curl_request("GET", address + "/health", {"Authorization: Bearer " + read});
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200) << health->body;

    // The request it offers to try, pasted into a shell as it stands, lists the repositories.
    const json tried = texts(".mcp-try-line");
    ASSERT_EQ(tried.size(), 1u) << tried.dump();
    const std::string line = tried[0].get<std::string>();
    EXPECT_TRUE(line.starts_with("curl -H \"Authorization: Bearer $(secret-tool lookup ")) << line;
    EXPECT_TRUE(line.ends_with(" " + address + "/repos")) << line;
    EXPECT_FALSE(has(line, read));
    const CommandResult listed = run_command({"/bin/sh", "-c", line + " --silent --show-error --fail"});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_TRUE(has(listed.out, (code_ / "alpha").string())) << listed.out;
    resize_window(1600, 1000);
    wd_->execute("document.querySelector('[aria-label=\"Connecting a local AI tool\"]').scrollIntoView();");
    screenshots_in_both_themes("bridge-connection-1600");
}

}  // namespace
}  // namespace qm::test
