// Sending a workbench request to real servers on this machine: what is captured of each answer
// (a redirect as it came, a server error as an answer), the 1 MiB capture limit announced and
// streamed, a peer that never answers, secrets put only where they belong, and the bridge's port
// kept out of reach by name and by address.
#include "features/addons/workbench/http_exchange.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/platform/digest.hpp"
#include "core/platform/http_client.hpp"
#include "error_text.hpp"
#include "local_server.hpp"
#include "silent_server.hpp"

namespace qm::addons {
namespace {

using namespace std::chrono_literals;

// The size of the capture limit. The routes below answer with exactly this much or with one byte
// more, to hit both sides of the edge.
constexpr std::size_t kMiB = 1048576;

// Builds a one-request document in the workbench's text form and parses it, so the tests send what
// a user could have written. `more` follows the request line directly, and `secrets` lists the
// names that placeholders may use.
ParsedHttpRequest request_for(const std::string& url, const std::string& more = "",
                              const std::vector<std::string>& secrets = {}) {
    return parse_http_request("### r\nGET " + url + "\n" + more, "r", {}, secrets);
}

// Streams `total` bytes without announcing a length.
void stream(httplib::Response& res, std::size_t total) {
    // The library calls the provider again and again until done; `sent` lives in the mutable
    // lambda and carries the progress between calls. Pieces are at most 65536 bytes: 1 MiB goes
    // out in 16 of them, and one byte more needs a 17th piece of length 1.
    res.set_chunked_content_provider("text/plain", [total, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
        const std::size_t n = std::min<std::size_t>(65536, total - sent);
        if (n == 0) {
            sink.done();
            return true;
        }
        const std::string piece(n, 'c');
        sent += n;
        return sink.write(piece.data(), piece.size());
    });
}

// Fixture with one real server on this machine. The counters and the release flag are declared
// before the server because its handlers use them; members are destroyed backwards, so the server
// goes first.
class HttpExchange : public ::testing::Test {
protected:
    test::NoProxy no_proxy;
    std::atomic<int> target_hits{0};
    std::atomic<int> hits{0};
    std::atomic<bool> release{false};
    test::LocalServer server{[this](httplib::Server& s) {
        // Runs before any route and counts each request, then answers Unhandled so that the normal
        // route still handles it. A count of 0 therefore means that no request arrived at all.
        s.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            ++hits;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/target");
            res.set_content("see /target", "text/plain");
        });
        // Counted separately, to show whether the redirect from /moved was followed.
        s.Get("/target", [this](const httplib::Request&, httplib::Response& res) {
            ++target_hits;
            res.set_content("target", "text/plain");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        s.Get("/exact", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(kMiB, 'e'), "text/plain"); });
        // set_content knows the size in advance and announces it, so the client can refuse before
        // it reads the body; the streamed routes give no length.
        s.Get("/announced-over", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kMiB + 1, 'a'), "text/plain");
        });
        s.Get("/streamed-exact", [](const httplib::Request&, httplib::Response& res) { stream(res, kMiB); });
        s.Get("/streamed-over", [](const httplib::Request&, httplib::Response& res) { stream(res, kMiB + 1); });
        // The head, then a body that stops coming.
        s.Get("/stalls", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
                // The first call sends one byte, so the head and the start of the body get out.
                // The next call then holds the body back for up to 500 times 10 ms, five seconds,
                // or until release is set.
                if (offset == 0) return sink.write("x", 1);
                for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(10ms);
                sink.done();
                return true;
            });
        });
        // Joins the header and the body with a bar, so one digest can prove what arrived in both.
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Authorization") + "|" + req.body, "text/plain");
        });
    }};

    // Runs before the members are destroyed, so a handler still waiting in /stalls ends and does
    // not hold up the server's shutdown.
    ~HttpExchange() override { release = true; }

    std::string url(const std::string& path) const { return server.url(path); }
    // Sends with the guard on port 1, away from the test server, so the guard does not interfere
    // with tests about other things.
    static CapturedResponse send(const ParsedHttpRequest& r, std::chrono::milliseconds timeout = 10s) {
        return send_http_exchange(r, {.timeout = timeout, .guarded_port = 1});
    }
};

TEST_F(HttpExchange, CapturesStatusSizeAndDigestOfEachAnswer) {
    struct Case {
        const char* path;
        std::uint16_t status;
        std::string body;
    };
    // A redirect and a server error are answers like any other, not failures. The last two bodies
    // are exactly at the limit, once announced and once streamed, and must be accepted.
    const Case cases[] = {
        {"/moved", 302, "see /target"},
        {"/broken", 500, "oops"},
        {"/empty", 204, ""},
        {"/exact", 200, std::string(kMiB, 'e')},
        {"/streamed-exact", 200, std::string(kMiB, 'c')},
    };
    for (const auto& c : cases) {
        const CapturedResponse r = send(request_for(url(c.path)));
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.bytes, c.body.size()) << c.path;
        // The body itself is not compared; its size and digest stand for it.
        EXPECT_EQ(r.sha256, digest::sha256_hex(c.body)) << c.path;
    }
    EXPECT_EQ(target_hits, 0) << "a redirect's target is never requested";
    EXPECT_EQ(send(request_for(url("/empty"))).sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(HttpExchange, RefusesAnswersBeyondTheCaptureLimitAndPeersThatStall) {
    // The two texts tell the ways apart: here the announced length is already too large, below the
    // limit is passed while counting streamed bytes.
    EXPECT_EQ(test::error_of([&] { send(request_for(url("/announced-over"))); }),
              "invalid argument: The HTTP response is larger than the 1 MiB capture limit.");
    EXPECT_EQ(test::error_of([&] { send(request_for(url("/streamed-over"))); }),
              "invalid argument: The HTTP response exceeded the 1 MiB capture limit.");

    // No head at all within the time-out, and a head whose body stops coming.
    test::SilentServer silent;
    // This peer accepts no conversation at all, so the failure belongs to the request and must
    // name the time-out.
    const std::string quiet = test::error_of(
        [&] { send(request_for("http://127.0.0.1:" + std::to_string(silent.port()) + "/"), 700ms); });
    EXPECT_TRUE(quiet.starts_with("HTTP request failed: ")) << quiet;
    EXPECT_NE(quiet.find("timed out"), std::string::npos) << quiet;
    // Long enough for the head to arrive on a busy machine.
    const std::string stalled = test::error_of([&] { send(request_for(url("/stalls")), 2s); });
    // The head had arrived, so the failure is reported for reading the response. The 2 s time-out
    // is shorter than the 5 s the route can stall.
    EXPECT_TRUE(stalled.starts_with("HTTP response read failed: ")) << stalled;
}

TEST_F(HttpExchange, SecretsGoIntoHeaderValuesAndTheBodyOnly) {
    // The placeholder stands in a header value and in the body, and its name is declared to the
    // parser; the value is put in only by the later step.
    auto r = parse_http_request("### r\nPOST " + url("/echo") + "\nAuthorization: Bearer {{secret:TOKEN}}\n\nkey={{secret:TOKEN}}",
                                "r", {}, {"TOKEN"});
    // Without a value the substitution throws. The same request is used again below, so the failed
    // attempt must leave its placeholders in place.
    EXPECT_EQ(test::error_of([&] { substitute_http_secrets(r, {}); }),
              "invalid argument: Secret 'TOKEN' is not configured for this environment.");
    substitute_http_secrets(r, {{"TOKEN", "t-1"}});
    // The server sends back what it received, so the matching digest shows that both placeholders
    // were replaced on the wire.
    EXPECT_EQ(send(r).sha256, digest::sha256_hex("Bearer t-1|key=t-1"));
    EXPECT_EQ(test::error_of([] { require_secret_value("KEY", std::nullopt); }),
              "invalid argument: Secret 'KEY' is not configured for this environment.");
}

TEST_F(HttpExchange, LocalhostOverIpv6IsALoopbackHost) {
    // Listens on the IPv6 loopback address only, so a client that tried "localhost" over IPv4
    // alone would not reach it.
    test::LocalServer v6([](httplib::Server& s) { s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("six", "text/plain"); }); },
                         std::make_unique<httplib::Server>(), "::1");
    for (const std::string host : {"localhost", "[::1]"}) {
        const auto r = send(request_for("http://" + host + ":" + std::to_string(v6.port()) + "/"));
        EXPECT_EQ(r.sha256, digest::sha256_hex("six")) << host;
    }
}

TEST_F(HttpExchange, TheBridgePortIsNeverReached) {
    // The guarded port is that of the live test server: a request that slipped through would be
    // counted in hits.
    const auto port = static_cast<std::uint16_t>(server.port());
    const std::string p = std::to_string(port);
    // By name: every loopback spelling the request parser lets through on plain HTTP or HTTPS.
    for (const std::string target : {"http://localhost:" + p + "/", "http://127.0.0.1:" + p + "/", "http://[::1]:" + p + "/",
                                     "https://LOCALHOST:" + p + "/", "https://[::1]:" + p + "/moved"}) {
        // This check looks at the parsed request alone and sends nothing, so HTTPS targets can be
        // tested against a plain HTTP server.
        EXPECT_EQ(test::error_of([&] { check_http_target(request_for(target), port); }),
                  "invalid argument: HTTP requests cannot reach the port of Quillmoor's local bridge.")
            << target;
    }
    // The same host on another port passes, so the rule is about the port and not about loopback
    // as such.
    EXPECT_EQ(test::error_of([&] { check_http_target(request_for("http://localhost:" + p + "/"), port + 1); }), "no error");
    EXPECT_EQ(test::error_of([&] { check_http_target(request_for("https://localhost/"), 443); }),
              "invalid argument: HTTP requests cannot reach the port of Quillmoor's local bridge.")
        << "the scheme's default port counts";

    // By address: a name that leads to this machine, and the address itself past the name check.
    no_proxy.env.set(http::kTestHostMapVar, "api.example.com=127.0.0.1:" + p);
    for (const std::string target : {std::string("https://api.example.com/"), "http://127.0.0.1:" + p + "/moved"}) {
        const std::string refused = test::error_of([&] {
            // Called without check_http_target, so the second target, which the name check would
            // refuse, also gets as far as the address check. The different error text shows which
            // of the two checks spoke.
            send_http_exchange(request_for(target), {.timeout = 5s, .guarded_port = port});
        });
        EXPECT_EQ(refused, "HTTP request failed: the address is the port of Quillmoor's local bridge") << target;
    }
    // Has to come before the next line, whose request is meant to arrive and raises the count.
    EXPECT_EQ(hits, 0) << "nothing reached the guarded port";
    EXPECT_EQ(send(request_for(url("/broken"))).status, 500) << "another guarded port leaves this one open";
}

TEST_F(HttpExchange, ALoopbackRequestGoesStraightToItsServer) {
    // A proxy that never answers: a request through it would time out.
    test::SilentServer proxy;
    no_proxy.env.set("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
    // Both spellings of the exemption list are cleared, so no setting excuses localhost from the
    // proxy; going straight to the server must be the client's own rule.
    no_proxy.env.set("no_proxy", std::nullopt);
    no_proxy.env.set("NO_PROXY", std::nullopt);
    // The 500 comes from /broken, so the answer was given by the real server.
    EXPECT_EQ(send(request_for("http://localhost:" + std::to_string(server.port()) + "/broken"), 5s).status, 500);
    // Not even a connection attempt may reach the proxy, which a successful answer alone would not
    // prove.
    EXPECT_EQ(proxy.connections(), 0u);
}

TEST(LocalAddress, EveryFormOfThisMachineOnThePort) {
    // Fills a socket address as the system would hand it over, with the port in network byte
    // order, and asks about the fixed port 28765. Only the address and its own port vary.
    auto v4 = [](const char* text, std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, text, &a.sin_addr);
        return is_local_address_on_port(reinterpret_cast<const sockaddr&>(a), 28765);
    };
    // The IPv6 twin; the checked function tells the two apart by the address family.
    auto v6 = [](const char* text, std::uint16_t port) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        inet_pton(AF_INET6, text, &a.sin6_addr);
        return is_local_address_on_port(reinterpret_cast<const sockaddr&>(a), 28765);
    };
    for (const char* local : {"127.0.0.1", "127.0.0.2", "127.255.255.254", "0.0.0.0"}) EXPECT_TRUE(v4(local, 28765)) << local;
    // An IPv4 address can also arrive wrapped in IPv6 as ::ffff:a.b.c.d, and must then be judged
    // by the address inside.
    for (const char* local : {"::1", "::", "::ffff:127.0.0.1", "::ffff:0.0.0.0"}) EXPECT_TRUE(v6(local, 28765)) << local;
    EXPECT_FALSE(v4("127.0.0.1", 28766));
    EXPECT_FALSE(v4("10.0.0.1", 28765));
    EXPECT_FALSE(v4("128.0.0.1", 28765));
    EXPECT_FALSE(v6("::2", 28765));
    EXPECT_FALSE(v6("::ffff:10.0.0.1", 28765));
    EXPECT_FALSE(v6("2001:db8::1", 28765));
}

}  // namespace
}  // namespace qm::addons
