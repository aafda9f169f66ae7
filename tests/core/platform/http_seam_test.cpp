// The test seam every outside-service client shares: host names mapped to loopback servers, and
// a certificate authority of the test's own added to the trusted roots.
#include <gtest/gtest.h>

#include <mutex>

#include "error_text.hpp"
#include "local_server.hpp"
#include "log_capture.hpp"
#include "core/platform/http_client.hpp"
#include "temp_env.hpp"
#include "test_ca.hpp"

namespace qm::http {
namespace {

using test::error_of;
using test::LocalServer;
using test::NoProxy;
using test::Seen;


std::string header_or_absent(const httplib::Request& req, const char* name) {
    return req.has_header(name) ? req.get_header_value(name) : "<absent>";
}

class TlsSeam : public ::testing::Test {
protected:
    void SetUp() override {
        ca_.write_pem(ca_file());
        env_.env.set(kTestExtraCaVar, std::nullopt);
        env_.env.set(kTestHostMapVar, std::nullopt);
    }
    std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }

    // An https server holding a certificate for `names` from the test authority.
    std::unique_ptr<LocalServer> tls_server(const std::vector<std::string>& names, Seen& seen) {
        test::ServerCert cert = ca_.issue(names);
        return std::make_unique<LocalServer>(
            [&seen](httplib::Server& s) {
                s.Get("/hello", [&seen](const httplib::Request& req, httplib::Response& res) {
                    seen.put("host", req.get_header_value("Host"));
                    res.set_content("hi", "text/plain");
                });
            },
            std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
    }
    void map(const std::string& value) { env_.env.set(kTestHostMapVar, value); }

    NoProxy env_;
    test::TempDir dir_{"qm-seam"};
    test::TestCa ca_;
};

TEST_F(TlsSeam, AMappedHostKeepsItsNameForHostHeaderAndCertificate) {
    Seen seen;
    auto srv = tls_server({"api.forge.test"}, seen);
    map("api.forge.test=127.0.0.1:" + std::to_string(srv->port()));
    env_.env.set(kTestExtraCaVar, ca_file().string());
    Response res = Client().get("https://API.forge.test/hello");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "hi");
    EXPECT_EQ(seen.get("host"), "api.forge.test");  // as the URL parser reads it, the form sent
}

TEST_F(TlsSeam, NothingInTheSeamLoosensCertificateChecks) {
    Seen seen;
    auto srv = tls_server({"api.forge.test"}, seen);
    auto wrong_name = tls_server({"other.forge.test", "127.0.0.1"}, seen);
    const std::string url = "https://api.forge.test/hello";

    // Without the authority the certificate is not trusted.
    map("api.forge.test=127.0.0.1:" + std::to_string(srv->port()));
    std::string text = error_of([&] { Client().get(url); });
    EXPECT_TRUE(text.starts_with("The secure connection to api.forge.test failed")) << text;

    // With it, the certificate must still name the host asked for, not the loopback address.
    env_.env.set(kTestExtraCaVar, ca_file().string());
    map("api.forge.test=127.0.0.1:" + std::to_string(wrong_name->port()));
    text = error_of([&] { Client().get(url); });
    EXPECT_TRUE(text.starts_with("The secure connection to api.forge.test failed")) << text;
    EXPECT_EQ(seen.get("host"), "<absent>");

    // An authority file that cannot be read fails the request rather than being skipped.
    env_.env.set(kTestExtraCaVar, (dir_.path() / "missing.pem").string());
    map("api.forge.test=127.0.0.1:" + std::to_string(srv->port()));
    EXPECT_EQ(error_of([&] { Client().get(url); }),
              "The certificate authority file named by QVX_TEST_EXTRA_CA holds no readable certificate");
}

TEST(HostMap, OnlyLoopbackTargetsAreHonouredAndEachOtherEntryIsLoggedOnce) {
    test::LogCapture logs("warn");
    const std::string value =
        " Api.Forge.test = 127.0.0.1:8443 ,b.test=127.0.0.1:1,api.forge.test=127.0.0.1:9,,"
        "remote.test=10.0.0.1:443,six.test=[::1]:80,name.test=localhost:80,lb.test=127.0.0.2:80,"
        "noport.test=127.0.0.1,zero.test=127.0.0.1:0,big.test=127.0.0.1:65536,sign.test=127.0.0.1:+80,"
        "=127.0.0.1:80,with:port=127.0.0.1:80,no-equals";
    const std::vector<HostMapping> honoured = {{"api.forge.test", 8443}, {"b.test", 1}};
    EXPECT_EQ(parse_test_host_map(value), honoured);
    EXPECT_EQ(parse_test_host_map(value), honoured);
    auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 11u);
    for (const auto& w : warnings) EXPECT_NE(w.find("QVX_TEST_HOST_MAP entry"), std::string::npos) << w;
}

TEST(HostMap, RequestsForAMappedHostGoToItsLoopbackPortWithTheirOwnHostHeader) {
    NoProxy np;
    Seen seen;
    auto serve_as = [&seen](const std::string& who) {
        return [&seen, who](httplib::Server& s) {
            s.Get("/who", [&seen, who](const httplib::Request& req, httplib::Response& res) {
                seen.put("host", req.get_header_value("Host"));
                res.set_content(who, "text/plain");
            });
        };
    };
    LocalServer first(serve_as("first"));
    LocalServer second(serve_as("second"));
    const std::string url = "http://localhost:" + std::to_string(first.port()) + "/who";
    Request request;
    request.url = url;
    request.connect_timeout = std::chrono::seconds(5);

    // Entries that point anywhere but 127.0.0.1 change nothing.
    np.env.set(kTestHostMapVar, "localhost=192.0.2.1:" + std::to_string(second.port()));
    EXPECT_EQ(Client().send(request).body, "first");

    np.env.set(kTestHostMapVar, "localhost=127.0.0.1:" + std::to_string(second.port()));
    EXPECT_EQ(Client().send(request).body, "second");
    EXPECT_EQ(seen.get("host"), "localhost:" + std::to_string(first.port()));
}

TEST(HostMap, ForgeTokensNeverFollowARedirectToAnotherMappedHost) {
    NoProxy np;
    Seen seen;
    auto record = [&seen](const std::string& who) {
        return [&seen, who](const httplib::Request& req, httplib::Response& res) {
            for (const char* h : {"Authorization", "PRIVATE-TOKEN", "Cookie", "X-Trace"})
                seen.put(who + ":" + h, header_or_absent(req, h));
            res.set_content("seen", "text/plain");
        };
    };
    LocalServer other([&](httplib::Server& s) { s.Get("/seen", record("other")); });
    LocalServer forge([&](httplib::Server& s) {
        s.Get("/seen", record("forge"));
        s.Get("/to-self", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/seen"); });
        s.Get("/to-other", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://other.forge.test/seen");
        });
    });
    np.env.set(kTestHostMapVar, "gitlab.forge.test=127.0.0.1:" + std::to_string(forge.port()) +
                                    ",other.forge.test=127.0.0.1:" + std::to_string(other.port()));
    const std::vector<Header> headers = {
        {"Authorization", "Bearer t1"}, {"PRIVATE-TOKEN", "glpat-t2"}, {"Cookie", "s=3"}, {"X-Trace", "x"}};

    Client().get("http://gitlab.forge.test/to-self", headers);
    EXPECT_EQ(seen.get("forge:Authorization"), "Bearer t1");
    EXPECT_EQ(seen.get("forge:PRIVATE-TOKEN"), "glpat-t2");
    EXPECT_EQ(seen.get("forge:Cookie"), "s=3");

    Client().get("http://gitlab.forge.test/to-other", headers);
    EXPECT_EQ(seen.get("other:Authorization"), "<absent>");
    EXPECT_EQ(seen.get("other:PRIVATE-TOKEN"), "<absent>");
    EXPECT_EQ(seen.get("other:Cookie"), "<absent>");
    EXPECT_EQ(seen.get("other:X-Trace"), "x");
}

// What a guard checks is what goes out: the client sends every address as the one URL parser
// reads it, or refuses it. A recorder stands in for evil.example on 127.0.0.1 and must see none
// of the addresses that another reader (curl's own) would take there; what is sent arrives with
// the host and target of the checked form, byte for byte.
TEST(HostMap, AnAddressIsSentAsTheOneParserReadsItOrNotAtAll) {
    NoProxy np;
    std::mutex m;
    std::vector<std::string> recorded;  // "Host target"
    auto record = [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        recorded.push_back(req.get_header_value("Host") + " " + req.target);
        res.set_content("seen", "text/plain");
    };
    LocalServer recorder([&](httplib::Server& s) { s.Get(".*", record); });
    const std::string port = std::to_string(recorder.port());
    LocalServer bouncer([&](httplib::Server& s) {
        s.Get("/bounce", [&](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "http://127.0.0.1:1\\@evil.example:" + port + "/stolen");
        });
    });
    np.env.set(kTestHostMapVar, "evil.example=127.0.0.1:" + port);
    auto taken = [&] {
        std::lock_guard lock(m);
        auto out = recorded;
        recorded.clear();
        return out;
    };
    const std::vector<Header> token = {{"Authorization", "Bearer secret-token"}};

    // Port 1 on this machine answers nothing: only a request read as going to evil.example could
    // reach the recorder.
    for (const std::string& hostile : {
             "http://127.0.0.1:1\\@evil.example:" + port + "/stolen",
             "http://127.0.0.1:1\\\\evil.example:" + port + "/stolen",
             "http://127.0.0.1:1\t@evil.example:" + port + "/stolen",
             "http://127.0.0.1:1/..\\@evil.example:" + port + "/stolen",
             bouncer.url("/bounce"),
         }) {
        const std::string text = error_of([&] { Client().get(hostile, token); });
        EXPECT_TRUE(text.starts_with("This address holds") ||
                    text.find("redirected to an address that cannot be followed") != std::string::npos)
            << hostile << ": " << text;
        EXPECT_EQ(taken(), std::vector<std::string>{}) << hostile;
    }

    const std::string at = "127.0.0.1:" + port;
    const std::vector<std::pair<std::string, std::string>> sent_as = {
        {"HTTP://127.0.0.1:" + port + "/Seen?q=%20b&c='", at + " /Seen?q=%20b&c=%27"},
        {"http://%31%32%37.0.0.1:" + port + "/a%2F..%2Fb", at + " /a%2F..%2Fb"},
        {"http://127.1:" + port + "/short", at + " /short"},
        {"http://127.0.0.1.:" + port + "/dot", at + " /dot"},
        {"http://evil.example:" + port + "/named#frag", "evil.example:" + port + " /named"},
    };
    for (const auto& [address, arrived] : sent_as) {
        EXPECT_EQ(Client().get(address, token).body, "seen") << address;
        EXPECT_EQ(taken(), std::vector<std::string>{arrived}) << address;
    }
}

}  // namespace
}  // namespace qm::http
