// The Gemini provider: the request recast from the chat messages, the address with its encoded
// key, the exchange against a fake service on 127.0.0.1 (and the default host over TLS under its
// real name), the reply read strictly, and the key kept out of every failure text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "chat_request.hpp"
#include "core/records/record.hpp"
#include "fake_ai_server.hpp"
#include "features/ai/providers/gemini.hpp"
#include "test_ca.hpp"

namespace qm::ai {
namespace {

using namespace std::chrono_literals;

// Passes on a model and a message list and nothing else. A test that needs a limit, a temperature,
// stop sequences, a repo or a feature sets it on the returned request.
CompletionRequest chat(std::string model, std::vector<Message> messages) {
    return test::chat_request(std::move(model), std::move(messages));
}

// Folds both outcomes of gemini_request into one string, the JSON text or "error: " plus the
// display text, so that one table column can hold bodies and refusals alike. The exchange test
// below compares the body that reached the server with this same text.
std::string body_of(const CompletionRequest& r) {
    auto req = gemini_request(r);
    return req ? records::to_json(*req) : "error: " + req.error().display();
}

TEST(GeminiRequest, MessagesRecastAsContentsAndSystemInstruction) {
    // The two system texts leave the turn list and are joined by a line feed into "A\nB". The
    // other three stay in order, with "assistant" renamed to "model" and "tool" sent as "user".
    CompletionRequest worked = chat("g", {{"system", "A"}, {"system", "B"}, {"user", "C"}, {"assistant", "D"}, {"tool", "E"}});
    worked.max_tokens = 200;
    CompletionRequest options = chat("g", {{"user", "q"}});
    // Must be written as 0.7. Widening the float to double before printing would give 0.699999988
    // and change the body.
    options.temperature = 0.7f;
    // A list that is present but empty is not the same as no list: it is sent as
    // "stopSequences":[], while the requests that set no list have no such member.
    options.stop = std::vector<std::string>{};
    options.repo = "/r";  // never sent
    options.feature = "f";
    // Copied after repo and feature were set, so the fully filled request also shows that neither
    // reaches the body.
    CompletionRequest all = options;
    all.max_tokens = 5;
    all.temperature = 1.0f;
    all.stop = std::vector<std::string>{"END", "STOP"};

    // Bodies are compared as whole strings, so the order of members and the absence of blanks are
    // part of what is expected. Adjacent raw literals are joined into one string.
    struct Case {
        CompletionRequest request;
        const char* body;
    } cases[] = {
        {worked,
         R"({"contents":[{"role":"user","parts":[{"text":"C"}]},{"role":"model","parts":[{"text":"D"}]},)"
         R"({"role":"user","parts":[{"text":"E"}]}],"systemInstruction":{"parts":[{"text":"A\nB"}]},)"
         R"("generationConfig":{"maxOutputTokens":200}})"},
        // roles are compared exactly: other spellings are user turns; empty contents are kept
        {chat("g", {{"Assistant", "a"}, {"SYSTEM", "s"}, {"user", ""}}),
         R"({"contents":[{"role":"user","parts":[{"text":"a"}]},{"role":"user","parts":[{"text":"s"}]},)"
         R"({"role":"user","parts":[{"text":""}]}],"generationConfig":{}})"},
        // an empty first system text adds no leading line feed; all-empty system text is left out
        {chat("g", {{"system", ""}, {"system", "only"}, {"user", "q"}}),
         R"({"contents":[{"role":"user","parts":[{"text":"q"}]}],"systemInstruction":{"parts":[{"text":"only"}]},)"
         R"("generationConfig":{}})"},
        {chat("g", {{"system", ""}, {"user", "q"}}),
         R"({"contents":[{"role":"user","parts":[{"text":"q"}]}],"generationConfig":{}})"},
        {options,
         R"({"contents":[{"role":"user","parts":[{"text":"q"}]}],"generationConfig":{"temperature":0.7,"stopSequences":[]}})"},
        {all,
         R"({"contents":[{"role":"user","parts":[{"text":"q"}]}],"generationConfig":{"maxOutputTokens":5,)"
         R"("temperature":1.0,"stopSequences":["END","STOP"]}})"},
        {chat("g", {}), "error: gemini request has no user content"},
        {chat("g", {{"system", "s"}, {"system", "t"}}), "error: gemini request has no user content"},
    };
    for (const auto& c : cases) EXPECT_EQ(body_of(c.request), c.body);
}

TEST(GeminiEndpoint, BaseModelAndEncodedKey) {
    // The rule behind the table: trailing slashes of the base are dropped, however many, then the
    // fixed path is added. The model goes in as it is, even with a slash or a blank ("models/x
    // y"), while the key is percent-encoded byte by byte: "é" is two bytes in UTF-8 and becomes
    // %C3%A9, and "-._~" stays. A present but empty base yields an address without a host instead
    // of the default one.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {gemini_endpoint(std::nullopt, "gemini-3.5-flash", "AIzaSy09az"),
         "https://generativelanguage.googleapis.com/v1beta/models/gemini-3.5-flash:generateContent?key=AIzaSy09az"},
        {gemini_endpoint("http://h:8/", "m", "a+b/c"), "http://h:8/v1beta/models/m:generateContent?key=a%2Bb%2Fc"},
        {gemini_endpoint("http://h:8///", "m", "-._~ &=é"),
         "http://h:8/v1beta/models/m:generateContent?key=-._~%20%26%3D%C3%A9"},
        {gemini_endpoint("http://h:8/p", "models/x y", ""), "http://h:8/p/v1beta/models/models/x y:generateContent?key="},
        {gemini_endpoint("", "m", "k"), "/v1beta/models/m:generateContent?key=k"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
    // Compares addresses, not contents: the lookup by kind has to hand out the very object that
    // gemini_provider() returns.
    EXPECT_EQ(&provider_for(ProviderKind::gemini), &gemini_provider());
}

// Holds "+" and "/" on purpose, so that its raw and its encoded form differ and a test can tell
// which one it sees.
constexpr const char* kKey = "AIza-secret+key/42";
// The encoded form of kKey, with "+" as %2B and "/" as %2F. The two constants have to be changed
// together.
constexpr const char* kEncodedKey = "AIza-secret%2Bkey%2F42";

// Members are built in the order of declaration, so env_ is in place before server_ starts and is
// destroyed after it.
class Gemini : public ::testing::Test {
protected:
    // Without an argument the key is kKey; std::nullopt stands for a missing key. The slash added
    // to the origin sends the exchanges through the slash rule too: a path starting with
    // "//v1beta" would fail the comparison below.
    ProviderCallSettings settings(std::optional<std::string> key = kKey) const {
        ProviderCallSettings s;
        s.api_key = std::move(key);
        s.base_url = server_.origin() + "/";
        s.timeout = 5s;
        return s;
    }

    test::NoProxy env_;
    test::FakeAiServer server_;
};

TEST_F(Gemini, PostsTheKeyInTheQueryAndAssemblesTheFirstCandidate) {
    // Two candidates, of which the first is read. Its parts join without a separator, and the one
    // without text adds nothing: "Hel" + "lo" is "Hello". The reported total of 0 gives way to the
    // sum 7 + 3 = 10.
    server_.queue({200, R"({"candidates":[{"content":{"parts":[{"text":"Hel"},{"thought":true},{"text":"lo"}],"role":"model"}},)"
                        R"({"content":{"parts":[{"text":"ignored"}]}}],)"
                        R"("usageMetadata":{"promptTokenCount":7,"candidatesTokenCount":3,"totalTokenCount":0},)"
                        R"("modelVersion":"gemini-3.5-flash-001","responseId":"x"})"});
    auto request = chat("gemini-3.5-flash", {{"system", "s"}, {"user", "q"}});
    auto got = gemini_provider().complete(request, settings());
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->provider, "gemini");
    EXPECT_EQ(got->text, "Hello");
    EXPECT_EQ(got->usage, (Usage{7, 3, 10}));
    EXPECT_EQ(got->model, "gemini-3.5-flash-001");
    // 36 characters is the length of a UUID in text form. The "responseId" of the reply, "x", is
    // not taken over.
    EXPECT_EQ(got->request_id.size(), 36u);

    const auto seen = server_.last();
    // The recorded path includes the query, which is where the encoded key must appear.
    EXPECT_EQ(seen.path, std::string("/v1beta/models/gemini-3.5-flash:generateContent?key=") + kEncodedKey);
    EXPECT_EQ(seen.body, body_of(request));
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_FALSE(seen.has_header("Authorization"));
    EXPECT_FALSE(seen.has_header("x-goog-api-key"));
    EXPECT_FALSE(seen.has_header("User-Agent"));

    // Sparse replies are empty answers, not failures. A missing or null "modelVersion" falls back
    // to the requested "asked", but an empty string is kept as the model. A total other than zero
    // is kept even when it is not the sum: 12 stays 12 beside 7 and 3.
    struct Case {
        const char* reply;
        const char* text;
        Usage usage;
        const char* model;
    } cases[] = {
        {"{}", "", {}, "asked"},
        {R"({"candidates":[],"usageMetadata":null,"modelVersion":null})", "", {}, "asked"},
        {R"({"candidates":[{}]})", "", {}, "asked"},
        {R"({"candidates":[{"content":null,"finishReason":"SAFETY"}]})", "", {}, "asked"},
        {R"({"candidates":[{"content":{}}]})", "", {}, "asked"},
        {R"({"candidates":[{"content":{"parts":[{"text":null},{"text":""}]}}],"modelVersion":""})", "", {}, ""},
        {R"({"usageMetadata":{"promptTokenCount":7,"candidatesTokenCount":3,"totalTokenCount":12}})", "", {7, 3, 12},
         "asked"},
        {R"({"usageMetadata":{}})", "", {}, "asked"},
    };
    for (const auto& c : cases) {
        // Queued just before its request, so that the case is answered by its own JSON.
        server_.queue({200, c.reply});
        auto r = gemini_provider().complete(chat("asked", {{"user", "q"}}), settings());
        ASSERT_TRUE(r) << c.reply << ": " << r.error().display();
        EXPECT_EQ(r->text, c.text) << c.reply;
        EXPECT_EQ(r->usage, c.usage) << c.reply;
        EXPECT_EQ(r->model, c.model) << c.reply;
    }
}

TEST_F(Gemini, RefusesBeforeSending) {
    struct Case {
        ProviderCallSettings settings;
        CompletionRequest request;
        AiError::Kind kind;
        const char* display;  // empty: only the kind is checked
    } cases[] = {
        // the key check comes first, even before the messages are looked at
        {settings(std::nullopt), chat("m", {}), AiError::Kind::MissingKey, "missing api key for provider Gemini"},
        {settings(), chat("m", {{"system", "only"}}), AiError::Kind::Other, "gemini request has no user content"},
        {settings(), chat("m", {}), AiError::Kind::Other, "gemini request has no user content"},
        {settings("AIza-secret\r\nkey"), chat("m", {{"user", "q"}}), AiError::Kind::Transport, ""},
    };
    for (const auto& c : cases) {
        auto got = gemini_provider().complete(c.request, c.settings);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, c.kind) << got.error().display();
        // Looks at the first character: an empty display text skips the exact comparison, while
        // the kind above and the search for the key below still apply.
        if (*c.display) {
            EXPECT_EQ(got.error().display(), c.display);
        }
        // "AIza-secret" begins both kKey and the key with the line break, so this one search
        // covers either.
        EXPECT_EQ(got.error().display().find("AIza-secret"), std::string::npos) << got.error().display();
    }
    // Counted after the whole table has run: none of the four refusals may have reached the
    // server.
    EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(Gemini, FailuresCarryTheWholeTextButNeverTheKey) {
    // A service error that repeats the key twice, raw in the message and encoded in the address,
    // so both forms have to be hidden. The x delimiter of the last raw literal is needed because
    // its text contains a closing parenthesis followed by a quote.
    const std::string echo = std::string(R"({"error":{"code":400,"message":"API key not valid: )") + kKey +
                             " (POST /v1beta/models/m:generateContent?key=" + kEncodedKey + R"x()"}})x";
    // Null is not treated alike everywhere: the test above accepts it for "content", "text" and
    // "usageMetadata", while here it is refused for the lists "candidates" and "parts" and for a
    // token count. In the last case column 34 is where the raw 18-character key ends with its
    // quote, 14 + 1 + 18 + 1, so the position refers to the reply as received and not to the text
    // with the key hidden.
    struct Case {
        test::FakeAiReply reply;
        AiError expected;
    } cases[] = {
        {{503, "overloaded", {}, "text/plain"}, AiError::http(503, "overloaded")},
        {{400, echo},
         AiError::http(400, R"({"error":{"code":400,"message":"API key not valid: [key hidden] (POST )"
                                 R"x(/v1beta/models/m:generateContent?key=[key hidden])"}})x")},
        {{200, "not json", {}, "text/plain"}, AiError::decode("expected ident at line 1 column 2")},
        {{200, R"({"candidates":null})"}, AiError::decode("invalid type: null, expected a sequence at line 1 column 18")},
        {{200, R"({"candidates":[{"content":{"parts":null}}]})"},
         AiError::decode("invalid type: null, expected a sequence at line 1 column 39")},
        {{200, R"({"usageMetadata":{"promptTokenCount":null}})"},
         AiError::decode("invalid type: null, expected u32 at line 1 column 41")},
        {{200, R"({"usageMetadata":{"totalTokenCount":-1}})"},
         AiError::decode("invalid value: integer `-1`, expected u32 at line 1 column 38")},
        {{200, R"({"candidates":[{"content":"x"}]})"},
         AiError::decode(R"(invalid type: string "x", expected struct GeminiCandidateContent at line 1 column 29)")},
        {{200, R"({"candidates":[],"candidates":[]})"},
         AiError::decode("duplicate field `candidates` at line 1 column 29")},
        {{200, std::string(R"({"candidates":")") + kKey + "\"}"},
         AiError::decode(R"(invalid type: string "[key hidden]", expected a sequence at line 1 column 34)")},
    };
    for (auto& c : cases) {
        server_.queue(c.reply);
        auto got = gemini_provider().complete(chat("m", {{"user", "q"}}), settings());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.expected) << got.error().display();
    }

    // A server that is not there: the client's text names the address, never its query.
    int closed = 0;
    {
        // Started just to obtain a port number; it is destroyed at the closing brace, before the
        // call is made.
        test::LocalServer gone([](httplib::Server&) {});
        closed = gone.port();
    }
    // The key stays in these settings and the base alone is replaced, so a leak would show in the
    // text.
    auto s = settings();
    s.base_url = "http://127.0.0.1:" + std::to_string(closed);
    auto got = gemini_provider().complete(chat("m", {{"user", "q"}}), s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, AiError::Kind::Transport);
    // The first four letters are enough to catch the raw and the encoded key; the next check
    // catches the query itself.
    EXPECT_EQ(got.error().display().find("AIza"), std::string::npos) << got.error().display();
    EXPECT_EQ(got.error().display().find("key="), std::string::npos) << got.error().display();
}

TEST(GeminiDefaultHost, ReachedOverTlsUnderItsName) {
    test::NoProxy env;
    test::TempDir dir{"qm-ai-gemini-host"};
    test::TestCa ca;
    ca.write_pem(dir.path() / "ca.pem");
    // The client connects under the public name, so the certificate has to carry that name and
    // come from the authority whose PEM file is registered below.
    test::ServerCert cert = ca.issue({"generativelanguage.googleapis.com"});
    // Filled by the server's handler and read after complete() has returned. It is declared before
    // the server, so it outlives the handler that refers to it.
    std::string seen;
    test::LocalServer tls(
        [&](httplib::Server& s) {
            s.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
                // The target still has its query, so the comparison at the end covers the key too.
                seen = req.get_header_value("Host") + req.target;
                res.set_content(R"({"candidates":[{"content":{"parts":[{"text":"hosted"}]}}]})", "application/json");
            });
        },
        std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
    env.env.set(http::kTestExtraCaVar, (dir.path() / "ca.pem").string());
    // Has to follow the start of the server, whose port is not known earlier. No base_url is set
    // below, so the provider uses its default host and this map leads the connection to the
    // loopback server.
    env.env.set(http::kTestHostMapVar, "generativelanguage.googleapis.com=127.0.0.1:" + std::to_string(tls.port()));
    ProviderCallSettings s;
    s.api_key = "k1";
    s.timeout = 5s;
    auto got = gemini_provider().complete(chat("gemini-3.5-flash", {{"user", "q"}}), s);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->text, "hosted");
    // The Host header names the public host without the mapped port: the map changes where the
    // connection goes, not what the request says.
    EXPECT_EQ(seen, "generativelanguage.googleapis.com/v1beta/models/gemini-3.5-flash:generateContent?key=k1");
}

}  // namespace
}  // namespace qm::ai
