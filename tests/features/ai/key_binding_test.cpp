// A provider key goes only to the server it was saved for: two recorders on 127.0.0.1 (A, where
// the key was saved, and B), the key checked for in the request line, every header and the body
// of whatever reaches B, through a direct call, the routing path and the fallback chain; a moved
// endpoint forgets the key, and a key stored by an earlier version is bound on its first use.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/bound_secret.hpp"
#include "core/config/os_store.hpp"
#include "cred_env.hpp"
#include "fake_ai_server.hpp"
#include "features/ai/complete.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/provider_endpoints.hpp"
#include "features/ai/providers/provider_key_binding.hpp"
#include "features/ai/routing.hpp"

namespace qm::ai {
namespace {

using K = ProviderKind;

const std::string kChatAnswer = R"({"choices":[{"message":{"content":"ok"}}]})";

bool carries(const test::FakeAiRequest& request, const std::string& key) {
    if (request.path.find(key) != std::string::npos || request.body.find(key) != std::string::npos) return true;
    for (const auto& [name, value] : request.headers)
        if (value.find(key) != std::string::npos) return true;
    return false;
}

// How many requests `server` was sent carrying `key` anywhere.
std::size_t carrying(test::FakeAiServer& server, const std::string& key) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += carries(r, key) ? 1 : 0;
    return n;
}

std::string stored_value(K kind, std::optional<std::string_view> scope) {
    auto item = credentials::os_credential_get(provider_key_account(kind, scope), kProviderKeyLabel);
    return item ? item->password : "<none>";
}

// The key with the server it is bound to, as the program reads it back (the binding is kept beside
// the key, which stays byte for byte as stored).
std::string stored_bound(K kind, std::optional<std::string_view> scope) {
    auto item = credentials::bound_credential_get(provider_key_account(kind, scope), kProviderKeyLabel);
    return item ? item->password : "<none>";
}

// As an earlier version kept a key: the text alone, bound to no server.
void store_unbound(K kind, const std::string& key) {
    credentials::os_credential_store(provider_key_account(kind, std::nullopt), kProviderKeyLabel, key);
}

class KeyBinding : public ::testing::Test {
protected:
    void SetUp() override {
        save_routing_config({});
        for (auto* s : {&a_, &b_}) s->set_default({200, kChatAnswer});
    }
    void TearDown() override { save_routing_config({}); }

    std::string error_of(const CompletionResult& result) { return result ? "no error" : result.error().display(); }

    test::CredEnv env_;
    test::FakeAiServer a_;
    test::FakeAiServer b_;
    const CompletionRequest ask_{"m", {{"user", "q"}}};
};

TEST_F(KeyBinding, AKeyGoesOnlyToItsEndpointAndAMovedEndpointForgetsIt) {
    const std::string key = "sk-custom-for-a";
    const std::string scoped = "sk-custom-scoped-for-a";
    EXPECT_FALSE(store_provider_endpoint(K::custom, a_.origin() + "/v1"));
    provider_api_key_store(K::custom, std::nullopt, key);
    provider_api_key_store(K::custom, "/r/scoped", scoped);
    ASSERT_TRUE(ai_complete({nullptr, K::custom, "/r/plain"}, ask_));
    EXPECT_EQ(a_.last().header("Authorization"), "Bearer " + key);

    // Another path on the same server keeps the key.
    EXPECT_FALSE(store_provider_endpoint(K::custom, a_.origin() + "/v2/"));
    EXPECT_EQ(provider_api_key_get(K::custom, std::nullopt), key);

    // While the endpoint stays at A, nothing else names B for the key.
    const std::string not_sent = "invalid argument: the saved Custom key belongs to " + a_.origin() + ", not to " +
                                 b_.origin() + ": it was not sent";
    struct Case {
        const char* name;
        std::function<CompletionResult()> run;
        std::string error;
        std::size_t sent_to_a;
    };
    const Case cases[] = {
        {"a call naming B",
         [&] { return ai_complete({nullptr, K::custom, "/r/plain", "commit", {}, b_.origin()}, ask_); }, not_sent, 0},
        {"a rule routing to custom, with B",
         [&] {
             save_routing_config({{{"review", K::custom, "m", std::nullopt}}, {}});
             return ai_complete_routed({nullptr, K::ollama, "/r/plain", "review", {}, b_.origin() + "/v1"}, ask_);
         },
         not_sent, 0},
        {"a fallback link at B",
         [&] {
             save_routing_config({{}, {{K::custom, "m2", b_.origin()}}});
             a_.queue({503, "busy"});
             return ai_complete_routed({nullptr, K::custom, "/r/plain", "commit"}, ask_);
         },
         not_sent, 1},
        {"one edit of the endpoints file",
         [&] {
             test::write_file(provider_endpoints_path(), "[endpoints]\ncustom = \"" + b_.origin() + "\"\n");
             return ai_complete({nullptr, K::custom, "/r/plain"}, ask_);
         },
         "invalid argument: the saved Custom key belongs to another address than " + b_.origin() +
             ": it was not sent; enter the key again for this address",
         0},
    };
    for (const Case& c : cases) {
        const std::size_t before = a_.request_count();
        EXPECT_EQ(error_of(c.run()), c.error) << c.name;
        EXPECT_EQ(a_.request_count(), before + c.sent_to_a) << c.name;
        EXPECT_EQ(b_.request_count(), 0u) << c.name;
    }
    EXPECT_EQ(provider_api_key_get(K::custom, std::nullopt), key);  // refused, not forgotten

    // Moved in the settings, the key for every repository is gone: custom then goes to B without
    // one. A repository's key cannot be found to forget it, and is refused there instead.
    EXPECT_TRUE(store_provider_endpoint(K::custom, b_.origin()));
    EXPECT_EQ(provider_api_key_get(K::custom, std::nullopt), std::nullopt);
    ASSERT_TRUE(ai_complete({nullptr, K::custom, "/r/plain"}, ask_));
    EXPECT_FALSE(b_.last().has_header("Authorization"));
    EXPECT_EQ(error_of(ai_complete({nullptr, K::custom, "/r/scoped"}, ask_)),
              "invalid argument: the saved Custom key belongs to another address than " + b_.origin() +
                  ": it was not sent; enter the key again for this address");
    // Back at A, it stays forgotten.
    EXPECT_FALSE(store_provider_endpoint(K::custom, a_.origin()));
    EXPECT_EQ(provider_api_key_get(K::custom, std::nullopt), std::nullopt);

    EXPECT_EQ(carrying(b_, key) + carrying(b_, scoped), 0u);
    EXPECT_EQ(b_.request_count(), 1u);
}

// The providers with an address of their own keep their key for it: a call or a fallback link
// naming B does not get it, whatever part of the request it would travel in.
TEST_F(KeyBinding, APublicProvidersKeyGoesToNoOtherAddress) {
    const struct {
        K kind;
        std::string own;
    } providers[] = {
        {K::open_ai, "https://api.openai.com"},
        {K::anthropic, "https://api.anthropic.com"},
        {K::gemini, "https://generativelanguage.googleapis.com"},  // the key travels in the query
        {K::grok, "https://api.x.ai"},
        {K::mistral, "https://api.mistral.ai"},
        {K::open_router, "https://openrouter.ai"},
        {K::azure_open_ai, ""},  // its endpoint is stored: A
    };
    EXPECT_FALSE(store_provider_endpoint(K::azure_open_ai, a_.origin()));
    for (const auto& p : providers) {
        const std::string id(provider_id(p.kind));
        const std::string key = "sk-" + id + "-key";
        provider_api_key_store(p.kind, std::nullopt, key);
        const std::string own = p.own.empty() ? a_.origin() : p.own;
        const std::string want = "invalid argument: the saved " + std::string(provider_display_label(p.kind)) +
                                 " key belongs to " + own + ", not to " + b_.origin() + ": it was not sent";

        EXPECT_EQ(error_of(ai_complete({nullptr, p.kind, "/r", "commit", {}, b_.origin()}, ask_)), want) << id;
        // The keyless local server at A fails as another might not, and the chain goes on to B.
        save_routing_config({{}, {{p.kind, "m2", b_.origin() + "/"}}});
        a_.queue({503, "busy"});
        EXPECT_EQ(error_of(ai_complete_routed({nullptr, K::lm_studio, "/r", "commit", {}, a_.origin()}, ask_)), want)
            << id;
        EXPECT_EQ(b_.request_count(), 0u) << id;
        EXPECT_EQ(carrying(a_, key), 0u) << id;
        provider_api_key_erase(p.kind, std::nullopt);
    }
    // The same address written another way is the same server.
    provider_api_key_store(K::azure_open_ai, std::nullopt, "sk-azure");
    ASSERT_TRUE(ai_complete({nullptr, K::azure_open_ai, "/r", "commit", {}, a_.url("/?api-version=1")}, ask_));
    EXPECT_EQ(a_.last().header("api-key"), "sk-azure");
}

TEST_F(KeyBinding, AKeyStoredBeforeItsAddressIsBoundWhenItHasOne) {
    const std::string a = credentials::address_origin(a_.origin());
    const std::string b = credentials::address_origin(b_.origin());

    // An earlier version's key serves the endpoint it finds, and from then on only that one.
    EXPECT_FALSE(store_provider_endpoint(K::custom, a_.origin()));
    store_unbound(K::custom, "sk-old");
    ASSERT_TRUE(ai_complete({nullptr, K::custom, "/r"}, ask_));
    EXPECT_EQ(a_.last().header("Authorization"), "Bearer sk-old");
    EXPECT_EQ(credentials::binding_of(stored_bound(K::custom, std::nullopt), a), credentials::Binding::same);
    test::write_file(provider_endpoints_path(), "[endpoints]\ncustom = \"" + b_.origin() + "\"\n");
    EXPECT_FALSE(ai_complete({nullptr, K::custom, "/r"}, ask_));

    // Unused yet, it is forgotten when its endpoint moves; kept and bound when it stays.
    EXPECT_TRUE(store_provider_endpoint(K::custom, b_.origin()));  // the key bound to A goes
    store_unbound(K::custom, "sk-old");
    EXPECT_TRUE(store_provider_endpoint(K::custom, a_.origin()));
    EXPECT_EQ(provider_api_key_get(K::custom, std::nullopt), std::nullopt);
    store_unbound(K::custom, "sk-old");
    EXPECT_FALSE(store_provider_endpoint(K::custom, a_.origin() + "/v1"));
    EXPECT_EQ(credentials::binding_of(stored_bound(K::custom, std::nullopt), a), credentials::Binding::same);
    // A removed address keeps it bound there: the next one is no first address for it.
    store_unbound(K::custom, "sk-old");
    EXPECT_FALSE(store_provider_endpoint(K::custom, std::nullopt));
    EXPECT_EQ(credentials::binding_of(stored_bound(K::custom, std::nullopt), a), credentials::Binding::same);
    EXPECT_TRUE(store_provider_endpoint(K::custom, b_.origin()));

    // Saved before any endpoint, a key is bound to the first one set.
    store_provider_endpoint(K::azure_open_ai, std::nullopt);
    provider_api_key_store(K::azure_open_ai, std::nullopt, "sk-azure");
    EXPECT_EQ(stored_value(K::azure_open_ai, std::nullopt), "sk-azure");
    EXPECT_FALSE(store_provider_endpoint(K::azure_open_ai, b_.origin()));
    EXPECT_EQ(credentials::binding_of(stored_bound(K::azure_open_ai, std::nullopt), b), credentials::Binding::same);
    ASSERT_TRUE(ai_complete({nullptr, K::azure_open_ai, "/r", "commit"}, ask_));
    EXPECT_EQ(b_.last().header("api-key"), "sk-azure");

    EXPECT_EQ(carrying(b_, "sk-old"), 0u);
}

}  // namespace
}  // namespace qm::ai
