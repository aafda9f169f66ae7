// The six chat-completions providers (xAI, Mistral, Azure OpenAI, OpenRouter, custom, LM Studio)
// against a fake service on 127.0.0.1: the address, headers and body each sends, the reply read
// under its own record names, the failures found before anything is sent and those of the reply,
// the endpoint stored for custom and Azure, and the default hosts (reached through the test host
// map, the hosted ones over TLS under their real names).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "chat_request.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "cred_env.hpp"
#include "fake_ai_server.hpp"
#include "features/ai/providers/chat_completions.hpp"
#include "features/ai/providers/provider_endpoints.hpp"
#include "test_ca.hpp"

namespace qm::ai {
namespace {

using namespace std::chrono_literals;

// Requests built here carry a model and messages, and the bodies expected below show max_tokens,
// temperature and stop left out of the JSON when a test does not set them.
CompletionRequest chat(std::string model, std::vector<Message> messages) {
    return test::chat_request(std::move(model), std::move(messages));
}

// Takes the request by value, so the caller's copy keeps its own model and can be reused by other
// cases of the same table.
CompletionRequest with_model(CompletionRequest r, std::string model) {
    r.model = std::move(model);
    return r;
}

// An absent value and an empty text mean different things to the providers, hence the optionals.
// With no key xAI fails as MissingKey, while Azure given "" goes ahead and sends an empty api-key
// header. With no base a stored or default address is looked up, while "" for xAI is taken as the
// address and fails.
ProviderCallSettings settings_with(std::optional<std::string> key, std::optional<std::string> base) {
    ProviderCallSettings s;
    s.api_key = std::move(key);
    s.base_url = std::move(base);
    s.timeout = 5s;
    return s;
}

// GoogleTest builds a new fixture object for each TEST_F, so request counts start at zero and an
// endpoint stored by one test is not seen by the next.
class ChatProviders : public ::testing::Test {
protected:
    test::NoProxy env_;  // also a fresh HOME: no endpoint is stored
    test::FakeAiServer server_;
};

// Compares addresses, not contents: the lookup by kind has to return the very object its accessor
// returns.
TEST_F(ChatProviders, TheTableHoldsEachProviderAtItsKind) {
    EXPECT_EQ(&provider_for(ProviderKind::grok), &xai_provider());
    EXPECT_EQ(&provider_for(ProviderKind::mistral), &mistral_provider());
    EXPECT_EQ(&provider_for(ProviderKind::azure_open_ai), &azure_openai_provider());
    EXPECT_EQ(&provider_for(ProviderKind::open_router), &openrouter_provider());
    EXPECT_EQ(&provider_for(ProviderKind::custom), &custom_provider());
    EXPECT_EQ(&provider_for(ProviderKind::lm_studio), &lmstudio_provider());
}

// Each case queues one reply, makes one call, then checks what the server received and what the
// caller got back. The cases share one server, so a request too many or too few in one case would
// disturb the next.
TEST_F(ChatProviders, EachSendsItsAddressHeadersAndBodyAndReadsTheReply) {
    CompletionRequest full = chat("m-1", {{"system", "be brief"}, {"user", "hi"}});
    full.max_tokens = 256;
    // The float nearest 0.2 becomes about 0.200000003 when widened to double. The body must still
    // read 0.2, so this value also checks how a float is written as JSON.
    full.temperature = 0.2f;
    full.stop = std::vector<std::string>{"END"};
    full.repo = "/r";  // never sent
    full.feature = "commit";
    full.template_id = "t";
    const std::string o = server_.origin();
    // Fragments of the expected body, joined in the order model, messages, options, stream. The
    // comparison is on text, so key order matters as well as the values.
    const std::string kMessages = R"("messages":[{"role":"system","content":"be brief"},{"role":"user","content":"hi"}])";
    const std::string kOptions = R"("max_tokens":256,"temperature":0.2,"stop":["END"])";

    struct Case {
        const char* name;
        const ChatCompletionsProvider& provider;
        ProviderCallSettings settings;
        CompletionRequest request;
        // Path with its query string. The base loses its trailing slashes and the provider's path
        // is appended: "/api/" gives "/api/v1/chat/completions", and "/v1" gives
        // "/v1/v1/chat/completions". For Azure the pasted deployment "old" and foo=1 are dropped,
        // the api-version is kept, and the model " my deployment " is trimmed and encoded as
        // my%20deployment.
        std::string path;
        // header name -> value; "<absent>" when it must not be sent
        std::vector<std::pair<std::string, std::string>> headers;
        // Azure names the deployment in the path, so its body has no model. Custom and LM Studio
        // end theirs with "stream":false, and the other providers send no stream key.
        std::string body;
        // The replies cover what may be missing. Text comes from the first choice: null content
        // there gives "" even though a second choice holds "second", and an empty list gives "" as
        // well. Without a model in the reply, the response repeats the requested one exactly,
        // spaces included.
        std::string reply;
        // Usage is listed as prompt, completion, total. A total above zero is kept even if it
        // disagrees with its parts (10 and 5 stay at 20). A zero or missing total becomes the sum:
        // 12 and 3 give 15, 1 and 2 give 3. Missing or null usage gives zeros.
        CompletionResponse expected;  // request_id and latency checked apart
    } cases[] = {
        {"xai, base with three slashes", xai_provider(), settings_with("xk", o + "///"), full, "/v1/chat/completions",
         {{"Authorization", "Bearer xk"}, {"api-key", "<absent>"}, {"HTTP-Referer", "<absent>"}},
         R"({"model":"m-1",)" + kMessages + "," + kOptions + "}",
         R"({"model":"grok-4","choices":[{"message":{"content":"hello"}}],"usage":{"prompt_tokens":10,"completion_tokens":5,"total_tokens":20}})",
         {"grok", "grok-4", "hello", {10, 5, 20}, "", 0}},
        {"xai, base ending in /v1 still gets the whole path", xai_provider(), settings_with("xk", o + "/v1"),
         chat("", {{"user", "q"}}), "/v1/v1/chat/completions", {{"Authorization", "Bearer xk"}},
         R"({"model":"","messages":[{"role":"user","content":"q"}]})", R"({"choices":[]})",
         {"grok", "", "", {}, "", 0}},
        {"mistral, model sent untrimmed", mistral_provider(), settings_with("mk", o), chat(" m ", {{"user", "q"}}),
         "/v1/chat/completions", {{"Authorization", "Bearer mk"}},
         R"({"model":" m ","messages":[{"role":"user","content":"q"}]})",
         R"({"choices":[{"message":{"content":null}},{"message":{"content":"second"}}],"usage":{"prompt_tokens":12,"completion_tokens":3,"total_tokens":0}})",
         {"mistral", " m ", "", {12, 3, 15}, "", 0}},
        {"azure, full chat URL pasted as the base", azure_openai_provider(),
         settings_with("az-key", o + "/openai/deployments/old/chat/completions?foo=1&api-version=2025-01-01"),
         with_model(full, " my deployment "),
         "/openai/deployments/my%20deployment/chat/completions?api-version=2025-01-01",
         {{"api-key", "az-key"}, {"Authorization", "<absent>"}}, "{" + kMessages + "," + kOptions + "}",
         R"({"choices":[{"message":{"content":"ok"}}]})", {"azure_openai", " my deployment ", "ok", {}, "", 0}},
        {"azure, resource endpoint with a slash", azure_openai_provider(), settings_with("", o + "/"),
         chat("gpt-4o-mini", {{"user", "q"}}),
         "/openai/deployments/gpt-4o-mini/chat/completions?api-version=2024-08-01-preview", {{"api-key", ""}},
         R"({"messages":[{"role":"user","content":"q"}]})", R"({"model":"gpt-4o-mini-2024","choices":[]})",
         {"azure_openai", "gpt-4o-mini-2024", "", {}, "", 0}},
        {"openrouter, attribution headers and no stream flag", openrouter_provider(), settings_with("or", o + "/api/"),
         full, "/api/v1/chat/completions",
         {{"Authorization", "Bearer or"}, {"HTTP-Referer", "https://www.zorvharbor.com/"}, {"X-Title", "Quillmoor"}},
         R"({"model":"m-1",)" + kMessages + "," + kOptions + "}",
         R"({"id":"x","model":"openai/gpt-4o","choices":[{"index":0,"message":{"role":"assistant","content":"fine","refusal":null}}],"usage":{"prompt_tokens":1,"completion_tokens":2}})",
         {"openrouter", "openai/gpt-4o", "fine", {1, 2, 3}, "", 0}},
        {"custom without a key sends no Authorization", custom_provider(), settings_with(std::nullopt, o + "/"), full,
         "/v1/chat/completions", {{"Authorization", "<absent>"}},
         R"({"model":"m-1",)" + kMessages + "," + kOptions + R"(,"stream":false})",
         R"({"choices":[{"message":{"content":"c"}}]})", {"custom", "m-1", "c", {}, "", 0}},
        {"custom with a key", custom_provider(), settings_with("ck", o), chat("m", {}), "/v1/chat/completions",
         {{"Authorization", "Bearer ck"}}, R"({"model":"m","messages":[],"stream":false})",
         R"({"choices":[{"message":{"content":"c"}}]})", {"custom", "m", "c", {}, "", 0}},
        {"lmstudio with an empty key sends no Authorization", lmstudio_provider(), settings_with("", o),
         chat("local-model", {{"user", "q"}}), "/v1/chat/completions", {{"Authorization", "<absent>"}},
         R"({"model":"local-model","messages":[{"role":"user","content":"q"}],"stream":false})",
         R"({"choices":[{"message":{"content":"l"}}],"usage":null})", {"lmstudio", "local-model", "l", {}, "", 0}},
    };
    // Gathers the ids of all cases, so that uniqueness can be checked across providers and not
    // just within one.
    std::vector<std::string> ids;
    for (auto& c : cases) {
        server_.queue({200, c.reply});
        const auto before = server_.request_count();
        auto got = c.provider.complete(c.request, c.settings);
        // Fatal on purpose: the lines below dereference the result, and a reply left in the queue
        // would be served to the next case.
        ASSERT_TRUE(got) << c.name << ": " << got.error().display();
        // Exactly one request per call, so a silent retry or a preliminary request would fail
        // here.
        ASSERT_EQ(server_.request_count(), before + 1) << c.name;
        const auto seen = server_.last();
        EXPECT_EQ(seen.method, "POST") << c.name;
        EXPECT_EQ(seen.path, c.path) << c.name;
        // Whole-text equality also proves absence: repo, feature and template_id are set on the
        // full request, and any of them appearing in the body would break the match.
        EXPECT_EQ(seen.body, c.body) << c.name;
        EXPECT_EQ(seen.header("Content-Type"), "application/json") << c.name;
        EXPECT_FALSE(seen.has_header("User-Agent")) << c.name;
        for (const auto& [name, value] : c.headers) {
            // A marker is needed because the empty text is itself a valid expectation: Azure with
            // an empty key must send the api-key header with no value.
            if (value == "<absent>") {
                EXPECT_FALSE(seen.has_header(name)) << c.name << ": " << name;
            } else {
                EXPECT_EQ(seen.header(name), value) << c.name << ": " << name;
            }
        }
        ids.push_back(got->request_id);
        // The textual form of a UUID has 36 characters grouped 8-4-4-4-12. Index 14 (8 + 1 + 4 +
        // 1) is the first digit of the third group, which holds the version, here 4 for a random
        // UUID.
        EXPECT_EQ(got->request_id.size(), 36u) << c.name;
        EXPECT_EQ(got->request_id[14], '4') << c.name;
        // These two fields differ on every run. They are reset to the values used in the table so
        // that one equality check covers the rest of the response; the id has already been saved
        // above.
        got->request_id.clear();
        got->latency_ms = 0;
        EXPECT_EQ(*got, c.expected) << c.name;
    }
    // std::unique finds only neighbouring duplicates, so the ids are sorted first. It returns the
    // end iterator when there was nothing to remove.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

// Wrong settings must be reported without contacting a service. Most cases carry the fake server's
// address, so a check made too late would show up as a counted request.
TEST_F(ChatProviders, FailuresFoundBeforeAnythingIsSent) {
    const std::string o = server_.origin();
    const auto q = chat("m", {{"user", "q"}});
    struct Case {
        const char* name;
        const ChatCompletionsProvider& provider;
        ProviderCallSettings settings;
        CompletionRequest request;
        AiError::Kind kind;
        // Left empty for the Transport cases, where the test pins the kind of failure but not its
        // wording.
        std::string display;  // empty: only the kind is checked
    } cases[] = {
        {"xai without a key", xai_provider(), settings_with(std::nullopt, o), q, AiError::Kind::MissingKey,
         "missing api key for provider xAI Grok"},
        {"mistral without a key", mistral_provider(), settings_with(std::nullopt, o), q, AiError::Kind::MissingKey,
         "missing api key for provider Mistral"},
        {"openrouter without a key", openrouter_provider(), settings_with(std::nullopt, o), q,
         AiError::Kind::MissingKey, "missing api key for provider OpenRouter"},
        {"azure without key nor base: the key comes first", azure_openai_provider(),
         settings_with(std::nullopt, std::nullopt), chat("", {}), AiError::Kind::MissingKey,
         "missing api key for provider Azure OpenAI"},
        {"azure with a blank base", azure_openai_provider(), settings_with("k", "   "), q, AiError::Kind::Other,
         std::string(kAzureNeedsBase)},
        {"azure without a base", azure_openai_provider(), settings_with("k", std::nullopt), q, AiError::Kind::Other,
         std::string(kAzureNeedsBase)},
        {"azure with a blank model", azure_openai_provider(), settings_with("k", o), chat("  ", {{"user", "q"}}),
         AiError::Kind::Other, "Azure OpenAI requires `model` set to the deployment name"},
        {"custom with a blank base", custom_provider(), settings_with("k", " \t "), q, AiError::Kind::Other,
         "custom provider requires a base_url (set under Settings > AI > Providers > Custom)"},
        {"custom without a base", custom_provider(), settings_with(std::nullopt, std::nullopt), q,
         AiError::Kind::Other, std::string(kCustomNeedsBase)},
        {"xai with a present but empty base", xai_provider(), settings_with("k", ""), q, AiError::Kind::Transport, ""},
        {"mistral with a base that is no URL", mistral_provider(), settings_with("k", "not a url"), q,
         AiError::Kind::Transport, ""},
        // A line break in a key would let the rest of it start a header of its own.
        {"xai key with a line break", xai_provider(), settings_with("sk-a\r\nX-Injected: 1", o), q,
         AiError::Kind::Transport, ""},
        {"azure key with a line break", azure_openai_provider(), settings_with("sk-a\nX-Injected: 1", o), q,
         AiError::Kind::Transport, ""},
        {"custom key with a line break", custom_provider(), settings_with("sk-a\nX-Injected: 1", o), q,
         AiError::Kind::Transport, ""},
    };
    for (const auto& c : cases) {
        auto got = c.provider.complete(c.request, c.settings);
        // Stops the test if a call succeeds, since the lines below read error(), which exists only
        // on a failed result.
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().kind, c.kind) << c.name << ": " << got.error().display();
        if (!c.display.empty()) {
            EXPECT_EQ(got.error().display(), c.display) << c.name;
            // The user sees the text after the command boundary's sanitiser: an example address
            // in it would be cut out and leave a broken sentence.
            EXPECT_EQ(sanitize_user_error(c.display), c.display) << c.name;
        }
        // Run for every case, including those with no expected text: an error about a key with a
        // line break must not repeat the part of the key after the break.
        EXPECT_EQ(got.error().display().find("X-Injected"), std::string::npos) << c.name;
    }
    // One check after the loop covers the whole table, because the fixture's server started with a
    // count of zero.
    EXPECT_EQ(server_.request_count(), 0u);
}

// Runs the same seven replies through all six providers. Statuses other than 200 must come back as
// HTTP errors with the body unchanged; a 200 whose body does not fit must become a decode error
// with an exact position.
TEST_F(ChatProviders, RefusedAndUnreadableRepliesFailWithTheWholeTextAndOwnRecordNames) {
    // 40 * 1024 filler characters plus 13 of tags, 40973 bytes in all. The error is compared with
    // the full page, so any shortening on the way would fail the test.
    const std::string html = "<html>" + std::string(40 * 1024, 'x') + "</html>";
    struct Own {
        const char* name;
        const ChatCompletionsProvider& provider;
        // The record name that shows up in the decode error when "message" has the wrong type. It
        // differs per provider, which shows that each one reads the reply through its own record.
        const char* message_record;
    } own[] = {
        {"grok", xai_provider(), "GrokMessageOut"},        {"mistral", mistral_provider(), "MistralMessageOut"},
        {"azure", azure_openai_provider(), "AzMessageOut"}, {"openrouter", openrouter_provider(), "OrMessageOut"},
        {"custom", custom_provider(), "CustomMessageOut"},  {"lmstudio", lmstudio_provider(), "LmMessageOut"},
    };
    for (const auto& p : own) {
        const auto s = settings_with("k", server_.origin());
        const auto q = chat("m", {{"user", "q"}});
        // Built anew for each provider, because the last expected text contains that provider's
        // record name.
        struct Case {
            test::FakeAiReply reply;
            // Columns count from 1 and point at the last character read. {"model":"m"} is 13
            // characters long, so the missing field is noticed at the closing brace, column 13. In
            // the usage case the final letter of null is column 43, and in the last case the
            // closing quote of "hi" is column 27.
            AiError expected;
        } cases[] = {
            {{401, R"({"error":{"message":"bad key"}})"}, AiError::http(401, R"({"error":{"message":"bad key"}})")},
            {{429, "slow down", {}, "text/plain"}, AiError::http(429, "slow down")},
            {{500, html, {}, "text/html"}, AiError::http(500, html)},
            {{200, "<html>busy</html>", {}, "text/html"}, AiError::decode("expected value at line 1 column 1")},
            {{200, R"({"model":"m"})"}, AiError::decode("missing field `choices` at line 1 column 13")},
            {{200, R"({"choices":[],"usage":{"prompt_tokens":null}})"},
             AiError::decode("invalid type: null, expected u32 at line 1 column 43")},
            {{200, R"({"choices":[{"message":"hi"}]})"},
             AiError::decode(std::string(R"(invalid type: string "hi", expected struct )") + p.message_record +
                             " at line 1 column 27")},
        };
        for (auto& c : cases) {
            server_.queue(c.reply);
            auto got = p.provider.complete(q, s);
            ASSERT_FALSE(got) << p.name;
            // Equality covers the whole error, while the message printed on a mismatch is cut to
            // 200 characters so that the large page does not flood the output.
            EXPECT_EQ(got.error(), c.expected) << p.name << ": " << got.error().display().substr(0, 200);
        }
    }
    EXPECT_EQ(AiError::http(429, "slow down").display(), "HTTP 429: slow down");
}

// Works on text alone, with no server and no request, so the example hosts need not exist.
TEST(SplitAzureBaseUrl, EndpointAndApiVersion) {
    struct Case {
        const char* base;
        // Endpoint first, then version. The last api-version in the query wins (a then b gives b),
        // the parameter name is case-sensitive, and a parameter present with no value yields an
        // empty version, not the default.
        AzureBase expected;
    } cases[] = {
        {"https://r.example.com", {"https://r.example.com", "2024-08-01-preview"}},
        {"https://r.example.com///", {"https://r.example.com", "2024-08-01-preview"}},
        {"https://r.example.com/openai/deployments/d/chat/completions?api-version=2025-01-01",
         {"https://r.example.com", "2025-01-01"}},
        {"https://r.example.com/?api-version=a&x=1&api-version=b", {"https://r.example.com", "b"}},
        {"https://r.example.com?api-version=", {"https://r.example.com", ""}},
        {"https://r.example.com?API-VERSION=x", {"https://r.example.com", "2024-08-01-preview"}},
        {"https://r.example.com?x=1&api-version=2%2F3", {"https://r.example.com", "2%2F3"}},  // not decoded
        {"https://r.example.com?api-version=v/", {"https://r.example.com", "v"}},  // the whole text loses its "/"
        // the cut needs the slash after "deployments", and trailing slashes go first
        {"https://r.example.com/openai/deployments/", {"https://r.example.com/openai/deployments", "2024-08-01-preview"}},
        {"https://r.example.com/x/openai/deployments/d/", {"https://r.example.com/x", "2024-08-01-preview"}},
        {" https://r.example.com/base/ ", {" https://r.example.com/base/ ", "2024-08-01-preview"}},  // not trimmed
    };
    for (const auto& c : cases) {
        const AzureBase got = split_azure_base_url(c.base);
        // Joining both parts into one string lets a single comparison show endpoint and version
        // together when it fails.
        EXPECT_EQ(got.endpoint + " | " + got.api_version, c.expected.endpoint + " | " + c.expected.api_version) << c.base;
    }
    // The version from the base is encoded in the address.
    ProviderCallSettings s = settings_with("k", "http://h:1?api-version=a b&c");
    // The "&" ends the parameter, so the version is "a b" and "c" is dropped. The model is encoded
    // too: "d/1" becomes d%2F1, which keeps its slash from adding a path segment.
    EXPECT_EQ(azure_openai_provider().endpoint(chat("d/1", {}), s).value(),
              "http://h:1/openai/deployments/d%2F1/chat/completions?api-version=a%20b");
}

// The steps build on each other: store, call with the stored value, override it, remove it, then
// read a damaged file. The request count runs through the whole test, so a call added in between
// changes the later checks.
TEST_F(ChatProviders, CustomAndAzureUseTheStoredEndpointWhenTheCallNamesNone) {
    test::CredEnv keys;  // storing an endpoint looks at the key saved for the old one
    const std::string o = server_.origin();
    const auto q = chat("dep", {{"user", "q"}});
    // The base is absent, not empty: this is how a call leaves the choice to the stored endpoint.
    const ProviderCallSettings no_base = settings_with("k", std::nullopt);

    store_provider_endpoint(ProviderKind::custom, o + "/");
    store_provider_endpoint(ProviderKind::azure_open_ai, o + "/?api-version=2025-02-02");
    // The text comes back as it was stored, slash included; the slash is dropped later, when the
    // address is built.
    EXPECT_EQ(stored_provider_endpoint(ProviderKind::custom), o + "/");
    // Reading for a provider that keeps no endpoint gives nothing, whereas storing for it throws,
    // as checked further down.
    EXPECT_EQ(stored_provider_endpoint(ProviderKind::grok), std::nullopt);

    // A default reply serves every request for which none was queued, so the three successful
    // calls below can share it.
    server_.set_default({200, R"({"choices":[{"message":{"content":"ok"}}]})"});
    auto a = custom_provider().complete(q, no_base);
    ASSERT_TRUE(a) << a.error().display();
    EXPECT_EQ(server_.last().path, "/v1/chat/completions");
    auto b = azure_openai_provider().complete(q, no_base);
    ASSERT_TRUE(b) << b.error().display();
    // The stored text goes through the same splitting as a base given in the call: its query
    // supplies the version and its slash is dropped.
    EXPECT_EQ(server_.last().path, "/openai/deployments/dep/chat/completions?api-version=2025-02-02");

    // A base the call names wins over the stored one.
    auto c = custom_provider().complete(q, settings_with("k", o + "/proxy"));
    ASSERT_TRUE(c) << c.error().display();
    EXPECT_EQ(server_.last().path, "/proxy/v1/chat/completions");
    // Two calls through stored endpoints and one with its own base. The same number is expected
    // again after the failing calls, which proves they sent nothing.
    EXPECT_EQ(server_.request_count(), 3u);

    // A blank text removes it; the calls then fail as before, sending nothing.
    store_provider_endpoint(ProviderKind::custom, "  ");
    // An absent value removes the entry just as blank text does; the two providers take one form
    // each.
    store_provider_endpoint(ProviderKind::azure_open_ai, std::nullopt);
    EXPECT_EQ(stored_provider_endpoint(ProviderKind::custom), std::nullopt);
    EXPECT_EQ(custom_provider().complete(q, no_base).error().display(), kCustomNeedsBase);
    EXPECT_EQ(azure_openai_provider().complete(q, no_base).error().display(), kAzureNeedsBase);
    EXPECT_EQ(server_.request_count(), 3u);

    // Only the providers without an address of their own keep one.
    EXPECT_THROW(store_provider_endpoint(ProviderKind::grok, "http://h"), AppError);

    // A damaged file reads as nothing stored and is set aside.
    test::write_file(provider_endpoints_path(), "endpoints = 3\n");
    EXPECT_EQ(stored_provider_endpoint(ProviderKind::custom), std::nullopt);
    // Storing must work again after the damaged file was met, without any repair by the caller.
    // The value has no trailing slash, so it cannot be mistaken for the one stored at the start.
    store_provider_endpoint(ProviderKind::custom, o);
    EXPECT_EQ(stored_provider_endpoint(ProviderKind::custom), o);
}

// endpoint() only builds the address, so the real hosts can be named here without being contacted.
TEST(ChatEndpoints, DefaultBases) {
    test::NoProxy env;  // a fresh HOME: no endpoint is stored
    const ProviderCallSettings none = settings_with("k", std::nullopt);
    const auto q = chat("m", {});
    EXPECT_EQ(xai_provider().endpoint(q, none).value(), "https://api.x.ai/v1/chat/completions");
    EXPECT_EQ(mistral_provider().endpoint(q, none).value(), "https://api.mistral.ai/v1/chat/completions");
    // The default base already contains /api, and the same /v1/chat/completions is appended as for
    // the other hosts.
    EXPECT_EQ(openrouter_provider().endpoint(q, none).value(), "https://openrouter.ai/api/v1/chat/completions");
    EXPECT_EQ(lmstudio_provider().endpoint(q, none).value(), "http://127.0.0.1:1234/v1/chat/completions");
    // Custom and Azure have no default to fall back on, so building the address fails with the
    // same text that complete() reports.
    EXPECT_EQ(custom_provider().endpoint(q, none).error().display(), kCustomNeedsBase);
    EXPECT_EQ(azure_openai_provider().endpoint(q, none).error().display(), kAzureNeedsBase);
}

// The hosted providers' default hosts, reached over TLS under their real names on a loopback
// server; LM Studio's default local address likewise.
TEST(ChatDefaultHosts, HostedDefaultsOverTlsAndLmStudioLocally) {
    test::NoProxy env;
    test::TempDir dir{"qm-ai-chat-hosts"};
    test::TestCa ca;
    ca.write_pem(dir.path() / "ca.pem");
    // One certificate carries all three names, so a single server can pass the host name check for
    // each provider.
    test::ServerCert cert = ca.issue({"api.x.ai", "api.mistral.ai", "openrouter.ai"});
    // The handler runs on the server's threads, so the list needs a lock. Both are declared before
    // the server, which is therefore destroyed first and cannot call a handler whose captured
    // references are gone.
    std::mutex m;
    std::vector<std::string> seen;
    test::LocalServer tls(
        [&](httplib::Server& s) {
            // Accepts any path, so a wrong address is recorded and appears in the comparison below
            // instead of ending as a 404.
            s.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(m);
                seen.push_back(req.get_header_value("Host") + req.path + " " + req.get_header_value("Authorization"));
                res.set_content(R"({"choices":[{"message":{"content":"hosted"}}]})", "application/json");
            });
        },
        std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
    test::FakeAiServer local;
    // Makes the client accept certificates issued by the test CA. This and the host map have to be
    // set before the first call.
    env.env.set(http::kTestExtraCaVar, (dir.path() / "ca.pem").string());
    const std::string port = std::to_string(tls.port());
    // Sends each host name to a loopback port. The last entry does the same for LM Studio: its
    // default address uses port 1234, but the connection goes to the port the plain fake server
    // was given.
    env.env.set(http::kTestHostMapVar, "api.x.ai=127.0.0.1:" + port + ",api.mistral.ai=127.0.0.1:" + port +
                                           ",openrouter.ai=127.0.0.1:" + port +
                                           ",127.0.0.1=127.0.0.1:" + std::to_string(local.port()));
    const ProviderCallSettings s = settings_with("sk-k", std::nullopt);
    const auto q = chat("m", {{"user", "q"}});
    // An initializer list cannot hold references, hence the pointers. The calls run one after
    // another, which fixes the order expected in the list below.
    for (const auto* p : {&xai_provider(), &mistral_provider(), &openrouter_provider()}) {
        auto got = p->complete(q, s);
        ASSERT_TRUE(got) << got.error().display();
        EXPECT_EQ(got->text, "hosted");
    }
    {
        // The server is still running, so the test thread takes the lock as well; the inner block
        // releases it before the next part.
        std::lock_guard lock(m);
        // The Host values carry no port: the client still believes it is talking to the real host
        // on the standard HTTPS port, and the map changes just where it connects. Comparing the
        // full list also proves one request per provider.
        EXPECT_EQ(seen, (std::vector<std::string>{"api.x.ai/v1/chat/completions Bearer sk-k",
                                                  "api.mistral.ai/v1/chat/completions Bearer sk-k",
                                                  "openrouter.ai/api/v1/chat/completions Bearer sk-k"}));
    }

    local.queue({200, R"({"choices":[{"message":{"content":"local"}}]})"});
    // Neither key nor base is given: LM Studio needs no key and falls back to its local default
    // address.
    auto got = lmstudio_provider().complete(q, settings_with(std::nullopt, std::nullopt));
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->text, "local");
    EXPECT_EQ(local.last().path, "/v1/chat/completions");
    // Still the default port 1234, although the connection went to another one, which shows that
    // the address was the built-in default and only the connection was redirected.
    EXPECT_EQ(local.last().header("Host"), "127.0.0.1:1234");
}

}  // namespace
}  // namespace qm::ai
