// The loopback bridge of the real program, driven by a libcurl client as a local AI tool would:
// it listens once the window is up, answers a client that holds its capability tokens (read
// from the private keyring, where the program put them), holds back a destructive request and
// shows the user exactly what it would do, lets that request through once after the user
// approved it, and issues new tokens when the program starts again.
#include <curl/curl.h>

#include "private_keyring.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

struct CurlReply {
    long status = 0;
    std::string body;
};

// One request through libcurl; nothing when no connection could be made.
std::optional<CurlReply> curl_request(const std::string& method, const std::string& url,
                                      const std::vector<std::string>& headers, const std::string& body = "") {
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    CurlReply reply;
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return std::nullopt;
    return reply;
}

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

    std::vector<std::string> tokens(const std::string& read, const std::string& write) {
        return {"Authorization: Bearer " + read, "x-qvx-capability: " + write, "Content-Type: application/json"};
    }
    std::vector<std::string> tokens() { return tokens(keyring_item("mcp-session-read"), keyring_item("mcp-session-write")); }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(bridge_port_) + path; }

    bool listening() {
        const std::string line = "mcp bridge listening on 127.0.0.1:" + std::to_string(bridge_port_);
        return wait_for([&] { return has(app_->output(), line); });
    }
};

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

}  // namespace
}  // namespace qm::test
