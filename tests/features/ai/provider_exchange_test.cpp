// The exchange every HTTP provider shares, against a fake service on 127.0.0.1: the key check,
// endpoint building, status and transport mapping with whole bodies, lossy UTF-8, the time-out,
// strict decoding, latency, request ids, and what is never sent (User-Agent, redirect hops,
// header line breaks).
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "core/records/record.hpp"
#include "fake_ai_server.hpp"
#include "features/ai/provider_reply_records.hpp"
#include "features/ai/providers/provider.hpp"

namespace qm::ai {
namespace {

using namespace std::chrono_literals;

// `env_` is declared before `server_`, so it is in place before the fake service starts and is
// undone only after the service has gone.
class ProviderExchange : public ::testing::Test {
protected:
    // A short time-out: nothing here needs long, and a hang fails fast.
    std::expected<ProviderReply, AiError> post(const std::string& path, std::vector<http::Header> headers = {},
                                               std::string body = "{}") {
        // No key is set here: the exchange sends the headers it is handed, and checking the key is
        // a separate step through `provider_api_key`.
        ProviderCallSettings settings;
        settings.timeout = 5s;
        return provider_post_json(settings, server_.url(path), std::move(headers), std::move(body));
    }

    test::NoProxy env_;
    test::FakeAiServer server_;
};

TEST(ProviderKey, AbsentIsMissingKeyEmptyIsSentAndALineBreakIsRefusedWithoutShowingTheKey) {
    ProviderCallSettings settings;
    EXPECT_EQ(provider_api_key(settings, "Anthropic").error(), AiError::missing_key("Anthropic"));
    EXPECT_EQ(provider_api_key(settings, "Anthropic").error().display(), "missing api key for provider Anthropic");

    settings.api_key = "";
    EXPECT_EQ(provider_api_key(settings, "Anthropic").value(), "");
    settings.api_key = "sk-good";
    EXPECT_EQ(provider_api_key(settings, "Anthropic").value(), "sk-good");

    // A break in the middle, at the end and at the start, with CR and LF together and each alone,
    // so looking only for "\r\n" or only at the inside would not do.
    for (const char* key : {"sk-secret\r\nX-Injected: 1", "sk-secret\n", "\rsk-secret"}) {
        settings.api_key = key;
        auto got = provider_api_key(settings, "OpenAI Platform API");
        ASSERT_FALSE(got) << key;
        EXPECT_EQ(got.error().kind, AiError::Kind::Transport);
        EXPECT_EQ(got.error().display(),
                  "transport error: the API key for OpenAI Platform API holds a line break; nothing was sent");
        EXPECT_EQ(got.error().display().find("sk-secret"), std::string::npos);
    }
}

TEST(ProviderEndpoint, TrailingSlashesOfTheBaseGoAndAPresentBaseIsNeverReplaced) {
    struct Case {
        std::optional<std::string> base;
        const char* expected;
    } cases[] = {
        {std::nullopt, "https://default.test/v1/x"},
        {"http://h:1/api///", "http://h:1/api/v1/x"},
        {"http://h:1/", "http://h:1/v1/x"},
        {"http://h:1", "http://h:1/v1/x"},
        {"", "/v1/x"},     // present but empty: no default host
        {"///", "/v1/x"},  // only slashes: all removed
    };
    for (const auto& c : cases)
        EXPECT_EQ(provider_endpoint(c.base, "https://default.test", "/v1/x"), c.expected) << c.base.value_or("<none>");
    EXPECT_EQ(provider_endpoint(std::nullopt, "https://default.test/", "/p"), "https://default.test/p");
}

TEST_F(ProviderExchange, AnswersTheWholeBodyWithItsLatencyAndSendsNoUserAgent) {
    server_.queue({200, R"({"ok":true})", 150ms});
    auto reply = post("/v1/x", {{"Authorization", "Bearer k"}}, R"({"a":1})");
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(reply->text, R"({"ok":true})");
    // The clock runs around the exchange, so it covers at least the server's delay.
    EXPECT_GE(reply->latency_ms, 150u);

    // Asserted rather than expected, because `last()` below needs a recorded request.
    ASSERT_EQ(server_.request_count(), 1u);
    auto seen = server_.last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/v1/x");
    EXPECT_EQ(seen.body, R"({"a":1})");
    // The call passed only Authorization, so the exchange itself adds the content type.
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("Authorization"), "Bearer k");
    EXPECT_FALSE(seen.has_header("User-Agent"));
}

TEST_F(ProviderExchange, AStatusOutside2xxCarriesTheWholeBodyUntouched) {
    // Grows past 40 KiB, with doubled blanks inside and newlines at the end, so cutting, trimming
    // or collapsing the body would break the equality below.
    std::string page = "<!doctype html><html><body>";
    while (page.size() < 40 * 1024) page += "<p>  upstream overloaded, please retry later  </p>\n";
    page += "</body></html>\n\n";
    struct Case {
        int status;
        std::string body;
    } cases[] = {
        {429, R"({"error":{"message":"rate limited"}})"},
        {500, page},
        {404, "  not found \n"},  // white space kept
        {401, R"({"error":{"type":"authentication_error"}})"},
        {300, ""},
    };
    for (const auto& c : cases) {
        server_.queue({c.status, c.body, {}, "text/html"});
        auto reply = post("/v1/x");
        ASSERT_FALSE(reply) << c.status;
        EXPECT_EQ(reply.error(), AiError::http(static_cast<std::uint16_t>(c.status), c.body));
        EXPECT_EQ(reply.error().display(), fmt::format("HTTP {}: {}", c.status, c.body));
    }
    // 299 is the last status taken as success; 300 in the table above is the first taken as an
    // error, and it keeps its empty body.
    server_.queue({299, "fine"});
    EXPECT_EQ(post("/v1/x").value().text, "fine");
}

TEST_F(ProviderExchange, ARedirectIsAnsweredAsItCameAndNotFollowed) {
    server_.queue({302, "moved", {}, "text/plain"});
    // Bait: a client that sent a second request would get this 200 and succeed, so both the error
    // and the request count below would change.
    server_.queue({200, "{}"});
    // The fake's reply has no Location; the client must not go anywhere either way.
    auto reply = post("/v1/x", {{"Authorization", "Bearer secret"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), AiError::http(302, "moved"));
    EXPECT_EQ(server_.request_count(), 1u);
}

// `target` must be built first, since the redirecting handler asks it for its URL while answering.
TEST_F(ProviderExchange, ARedirectWithALocationIsNotFollowedEither) {
    int target_hits = 0;
    test::LocalServer target([&](httplib::Server& s) {
        // The pattern matches every path, so a followed POST is counted wherever it lands.
        s.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
            ++target_hits;
            res.set_content("{}", "application/json");
        });
    });
    test::LocalServer redirecting([&](httplib::Server& s) {
        s.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
            // 307 tells a client to repeat the same method and body, so a following client would
            // POST again and reach the POST-only handler of `target`. After a 302 many clients
            // switch to GET, which that handler would not count.
            res.status = 307;
            res.set_header("Location", target.url("/v1/x"));
            res.set_content("go there", "text/plain");
        });
    });
    ProviderCallSettings settings;
    settings.timeout = 5s;
    auto reply = provider_post_json(settings, redirecting.url("/v1/x"), {{"Authorization", "Bearer secret"}}, "{}");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), AiError::http(307, "go there"));
    EXPECT_EQ(target_hits, 0);
}

TEST_F(ProviderExchange, InvalidUtf8BecomesReplacementCharacters) {
    // 0xff can never occur in UTF-8 and gives one replacement character. The pair e2 82 is a
    // three-byte sequence cut short and gives one for both bytes. The valid c3 a9 stays. The
    // literals are split because "b" and "c" are hex digits and would be read as part of the
    // escape before them.
    server_.queue({200, std::string("a\xff") + "b\xe2\x82" + "c\xc3\xa9", {}, "application/octet-stream"});
    EXPECT_EQ(post("/v1/x").value().text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xc3\xa9");
    // Here two bytes give two replacements: c0 cannot begin a sequence, and af is a continuation
    // byte with nothing to continue. Error bodies are decoded by the same rule as good ones.
    server_.queue({503, "\xc0\xaf!", {}, "text/plain"});
    EXPECT_EQ(post("/v1/x").error(), AiError::http(503, "\xEF\xBF\xBD\xEF\xBF\xBD!"));
}

TEST_F(ProviderExchange, TransportFailuresNeverReachTheServer) {
    // A header line break, an empty base (no host), a closed port.
    auto header = post("/v1/x", {{"x-api-key", "k\r\nX-Evil: 1"}});
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error().kind, AiError::Kind::Transport);
    // The refusal must not repeat the header's value, which in real use may be a key.
    EXPECT_EQ(header.error().display().find("X-Evil"), std::string::npos);

    ProviderCallSettings settings;
    settings.timeout = 5s;
    auto no_host = provider_post_json(settings, provider_endpoint(std::string(""), "http://unused", "/v1/x"), {}, "{}");
    ASSERT_FALSE(no_host);
    EXPECT_EQ(no_host.error().kind, AiError::Kind::Transport) << no_host.error().display();
    EXPECT_TRUE(no_host.error().retryable());

    // The inner scope starts a server only to learn a port that was free, then destroys it, so
    // nothing listens there when the request is made.
    int closed = 0;
    {
        test::LocalServer gone([](httplib::Server&) {});
        closed = gone.port();
    }
    auto refused = provider_post_json(settings, "http://127.0.0.1:" + std::to_string(closed) + "/v1/x", {}, "{}");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AiError::Kind::Transport);
    // Speaks for the header case, the only one of the three aimed at `server_`.
    EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(ProviderExchange, AStalledServerFailsAsTransportWhenTheCallsTimeOutRunsOut) {
    server_.queue({200, "{}", 3s});
    ProviderCallSettings settings;
    // Ten times shorter than the queued 3 s delay, so the call's own limit ends the wait. The
    // `post` helper is bypassed because its 5 s would let the reply arrive.
    settings.timeout = 300ms;
    auto reply = provider_post_json(settings, server_.url("/v1/x"), {}, "{}");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, AiError::Kind::Transport);
    EXPECT_NE(reply.error().display().find("timed out"), std::string::npos) << reply.error().display();
}

TEST(ProviderDecode, OnlyOneWellFormedValueWithoutRepeatedKeysDecodes) {
    auto read = [](std::string_view text) {
        return decode_provider_reply<OllamaResponse>(
            text, [](std::string_view t) { return records::from_json<OllamaResponse>(t); });
    };
    // White space around the value and unknown members are accepted.
    EXPECT_EQ(read(" {\"model\":\"m\",\"other\":[1,{}]} \n").value().model, "m");
    // Columns count from 1 and point at the last byte read. In the repeated-key row that is the
    // closing quote of the second "model", byte 20; in the trailing row it is the second "{", byte
    // 15. Empty input has read nothing, hence column 0.
    struct Case {
        const char* text;
        const char* expected;  // the whole displayed error
    } cases[] = {
        {"<html>busy</html>", "response decode error: expected value at line 1 column 1"},
        {"", "response decode error: EOF while parsing a value at line 1 column 0"},
        {R"({"model":"a","model":"b"})", "response decode error: duplicate field `model` at line 1 column 20"},
        {R"({"model":"a"} {"model":"b"})", "response decode error: trailing characters at line 1 column 15"},
        {R"({"message":"x"})",
         "response decode error: invalid type: string \"x\", expected struct OllamaMessageOut at line 1 column 14"},
    };
    for (const auto& c : cases) {
        auto got = read(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().kind, AiError::Kind::Decode);
        EXPECT_EQ(got.error().display(), c.expected) << c.text;
        // Unlike the transport failure above, a reply that does not decode is not worth sending
        // again.
        EXPECT_FALSE(got.error().retryable());
    }
}

TEST(ProviderResponse, EachCarriesAFreshVersion4RequestId) {
    std::set<std::string> ids;
    for (int i = 0; i < 64; ++i) {
        CompletionResponse r = provider_response(ProviderKind::anthropic, "m", "t", {1, 2, 3}, 7);
        EXPECT_EQ(r.provider, "anthropic");
        // Asserted so that the fixed positions indexed below exist.
        ASSERT_EQ(r.request_id.size(), 36u);
        for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(r.request_id[at], '-');
        EXPECT_EQ(r.request_id[14], '4');
        // The character at 19 holds the variant, whose top two bits are 10, which leaves only 8,
        // 9, a or b.
        EXPECT_NE(std::string("89ab").find(r.request_id[19]), std::string::npos) << r.request_id;
        EXPECT_EQ(r.request_id.find_first_not_of("0123456789abcdef-"), std::string::npos) << r.request_id;
        ids.insert(r.request_id);
    }
    // The set drops repeats, so 64 entries mean that no two responses shared an id.
    EXPECT_EQ(ids.size(), 64u);
}

// Fractions are cut, not rounded: 1,999,600,000 ns is 1999.6 ms and gives 1999, and 999,999 ns
// gives 0. A slightly negative span gives 0 too, not a huge unsigned number.
TEST(ProviderLatency, WholeMillisecondsRoundedDown) {
    using std::chrono::nanoseconds;
    EXPECT_EQ(elapsed_ms(nanoseconds(1'999'600'000)), 1999u);
    EXPECT_EQ(elapsed_ms(nanoseconds(999'999)), 0u);
    EXPECT_EQ(elapsed_ms(nanoseconds(-5)), 0u);
    EXPECT_EQ(elapsed_ms(std::chrono::seconds(120)), 120000u);
}

}  // namespace
}  // namespace qm::ai
