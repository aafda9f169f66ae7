#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "local_server.hpp"
#include "core/call/sanitize.hpp"
#include "core/platform/http_client.hpp"
#include "temp_env.hpp"

namespace qm::http {
namespace {

// What kind of failure a call threw, for callers that word each kind their own way.
std::optional<TransportError::Kind> kind_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const TransportError& e) {
        return e.kind();
    } catch (...) {
    }
    return std::nullopt;
}


namespace fs = std::filesystem;
using test::error_of;
using test::LocalServer;
using test::NoProxy;
using test::Seen;


TEST(HttpClient, AnswersStatusHeadersAndBodyForEachMethod) {
    NoProxy np;
    LocalServer srv([](httplib::Server& s) {
        s.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Answer", "forty-two");
            res.set_content("hello", "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_content(req.method + " " + req.get_header_value("Content-Type") + " " +
                                req.get_header_value("X-Token") + " " + req.body,
                            "text/plain");
        };
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        s.Delete("/echo", echo);
    });
    Client client;
    struct Case {
        std::string method, path, body;
        long status;
        std::string expected_body;
    } cases[] = {
        {"GET", "/plain", "", 200, "hello"},
        {"GET", "/missing", "", 404, "no such thing"},
        {"POST", "/echo", R"({"a":1})", 201, R"(POST application/json t1 {"a":1})"},
        {"PUT", "/echo", "x=2", 201, "PUT application/json t1 x=2"},
        {"DELETE", "/echo", "", 201, "DELETE  t1 "},
    };
    for (const auto& c : cases) {
        Request r;
        r.method = c.method;
        r.url = srv.url(c.path);
        r.body = c.body;
        r.headers = {{"X-Token", "t1"}};
        if (!c.body.empty()) r.headers.push_back({"Content-Type", "application/json"});
        Response res = client.send(r);
        EXPECT_EQ(res.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(res.body, c.expected_body) << c.method << " " << c.path;
        EXPECT_EQ(res.url, srv.url(c.path));
    }
    Response res = client.get(srv.url("/plain"));
    EXPECT_EQ(res.header("x-answer"), "forty-two");
    EXPECT_EQ(res.header("X-ANSWER"), "forty-two");
    EXPECT_EQ(res.header("X-Absent"), std::nullopt);
}

// A "." or ".." segment would be folded away by the parser every guard reads the address with,
// and kept by a server that does not fold: either way the request names another resource than
// the one built. Such an address is refused before anything is sent.
TEST(HttpClient, NeverSendsAPathWithADotSegment) {
    NoProxy np;
    std::atomic<int> requests{0};
    LocalServer srv([&](httplib::Server& s) {
        s.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content("ok", "text/plain");
        });
    });
    for (const char* path : {"/repos/a/../b/releases", "/x/./y/.", "/x/..", "/x/%2e%2E/y"}) {
        EXPECT_EQ(error_of([&] { Client().get(srv.url(path)); }),
                  "This address holds a \".\" or \"..\" path segment: " + srv.url(path))
            << path;
    }
    EXPECT_EQ(requests.load(), 0);
    // Dots inside a segment, or escaped slashes around them, are a name like any other.
    Client().get(srv.url("/a/..b/%2F../c."));
    EXPECT_EQ(requests.load(), 1);
}

TEST(HttpClient, SendsItsOwnUserAgentOnly) {
    NoProxy np;
    Seen seen;
    LocalServer srv([&](httplib::Server& s) {
        s.Get("/ua", [&](const httplib::Request& req, httplib::Response& res) {
            seen.put("ua", req.get_header_value("User-Agent"));
            res.set_content("ok", "text/plain");
        });
    });
    Client().get(srv.url("/ua"));
    EXPECT_EQ(seen.get("ua"), "quillmoor/3.0.3");
    Client("4.1.0").get(srv.url("/ua"), {{"User-Agent", "something-else/1.0"}});
    EXPECT_EQ(seen.get("ua"), "quillmoor/4.1.0");
}

TEST(HttpClient, ARequestForNoUserAgentSendsNoneEvenWhenAHeaderNamesOne) {
    NoProxy np;
    Seen seen;
    LocalServer srv([&](httplib::Server& s) {
        s.Get("/ua", [&](const httplib::Request& req, httplib::Response& res) {
            seen.put("ua", req.has_header("User-Agent") ? "sent: " + req.get_header_value("User-Agent") : "none");
            res.set_content("ok", "text/plain");
        });
    });
    Request request;
    request.url = srv.url("/ua");
    request.headers = {{"User-Agent", "something-else/1.0"}};
    request.send_user_agent = false;
    Client client;
    client.send(request);
    EXPECT_EQ(seen.get("ua"), "none");
    request.send_user_agent = true;
    client.send(request);
    EXPECT_EQ(seen.get("ua"), "sent: quillmoor/3.0.3");
}

TEST(HttpClient, FollowsRedirectsUpToTheLimit) {
    NoProxy np;
    LocalServer srv([](httplib::Server& s) {
        s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int n = std::stoi(req.matches[1]);
            if (n == 0) res.set_content("arrived", "text/plain");
            else res.set_redirect("/hop/" + std::to_string(n - 1));
        });
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    });
    Client client;
    Request r;
    r.max_redirects = 3;
    r.url = srv.url("/hop/3");
    Response res = client.send(r);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "arrived");
    EXPECT_EQ(res.url, srv.url("/hop/0"));

    r.url = srv.url("/hop/4");
    const std::string server = "127.0.0.1:" + std::to_string(srv.port());
    EXPECT_EQ(error_of([&] { client.send(r); }), "The request to " + server + " was redirected more than 3 times");
    r.url = srv.url("/loop");
    r.max_redirects = 0;
    EXPECT_EQ(error_of([&] { client.send(r); }), "The request to " + server + " was redirected more than 0 times");
}

TEST(HttpClient, RedirectKeepsOrDropsMethodAsTheStatusSays) {
    NoProxy np;
    LocalServer srv([](httplib::Server& s) {
        s.Post("/see-other", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target", 303); });
        s.Post("/temporary", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target", 307); });
        s.Post("/permanent", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target", 308); });
        auto target = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        };
        s.Get("/target", target);
        s.Post("/target", target);
    });
    Client client;
    struct Case {
        std::string path, expected;
    } cases[] = {{"/see-other", "GET:"}, {"/temporary", "POST:payload"}, {"/permanent", "POST:payload"}};
    for (const auto& c : cases) {
        Response res = client.post(srv.url(c.path), "payload", {{"Content-Type", "text/plain"}});
        EXPECT_EQ(res.body, c.expected) << c.path;
    }
}

TEST(HttpClient, AuthorizationNeverFollowsARedirectToAnotherOrigin) {
    NoProxy np;
    Seen seen;
    auto record = [&](const std::string& who) {
        return [&seen, who](const httplib::Request& req, httplib::Response& res) {
            seen.put(who + ":auth", req.has_header("Authorization") ? req.get_header_value("Authorization") : "<absent>");
            seen.put(who + ":cookie", req.has_header("Cookie") ? req.get_header_value("Cookie") : "<absent>");
            seen.put(who + ":other", req.get_header_value("X-Trace"));
            res.set_content("seen", "text/plain");
        };
    };
    LocalServer other([&](httplib::Server& s) { s.Get("/seen", record("other")); });
    int port = 0;
    LocalServer srv([&](httplib::Server& s) {
        s.Get("/seen", record("origin"));
        s.Get("/to-same", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/seen"); });
        s.Get("/to-other-port", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(other.url("/seen")); });
        s.Get("/to-other-host", [&](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://localhost:" + std::to_string(port) + "/seen");
        });
    });
    port = srv.port();
    Client client;
    const std::vector<Header> headers = {{"Authorization", "Bearer secret-token"}, {"Cookie", "s=1"}, {"X-Trace", "t"}};

    client.get(srv.url("/to-same"), headers);
    EXPECT_EQ(seen.get("origin:auth"), "Bearer secret-token");
    EXPECT_EQ(seen.get("origin:cookie"), "s=1");

    client.get(srv.url("/to-other-port"), headers);
    EXPECT_EQ(seen.get("other:auth"), "<absent>");
    EXPECT_EQ(seen.get("other:cookie"), "<absent>");
    EXPECT_EQ(seen.get("other:other"), "t");

    seen.put("origin:auth", "<reset>");
    seen.put("origin:cookie", "<reset>");
    client.get(srv.url("/to-other-host"), headers);  // same server, but reached under another name
    EXPECT_EQ(seen.get("origin:auth"), "<absent>");
    EXPECT_EQ(seen.get("origin:cookie"), "<absent>");
    EXPECT_EQ(seen.get("origin:other"), "t");
}

TEST(HttpClient, RefusesBodiesAboveTheCapWithOrWithoutALength) {
    NoProxy np;
    const std::string body(1000, 'x');
    LocalServer srv([&](httplib::Server& s) {
        s.Get("/sized", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
        s.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 10; ++i) sink.write(body.data(), 100);
                sink.done();
                return true;
            });
        });
    });
    Client client;
    test::TempDir dir;
    for (std::string path : {"/sized", "/chunked"}) {
        Request r;
        r.url = srv.url(path);
        r.max_body_bytes = 1000;
        EXPECT_EQ(client.send(r).body, body) << path;
        r.max_body_bytes = 999;
        EXPECT_EQ(error_of([&] { client.send(r); }),
                  "The response from 127.0.0.1:" + std::to_string(srv.port()) + " is larger than the limit of 999 bytes");
        const fs::path file = dir.path() / "out";
        EXPECT_NE(error_of([&] { client.download(r, file); }), "no error") << path;
        EXPECT_FALSE(fs::exists(file)) << "a refused download leaves nothing behind: " << path;
    }
}

TEST(HttpClient, DownloadsToAFileWithProgress) {
    NoProxy np;
    std::string body;
    for (int i = 0; i < 200000; ++i) body += static_cast<char>('a' + i % 26);
    LocalServer srv([&](httplib::Server& s) {
        s.Get("/file", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/octet-stream"); });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/file");
            res.set_content(std::string(5000, 'r'), "text/plain");  // never part of the answer
        });
    });
    test::TempDir dir;
    for (std::string path : {"/file", "/moved"}) {
        std::uint64_t sum = 0;
        std::optional<std::uint64_t> announced;
        Request r;
        r.url = srv.url(path);
        r.on_progress = [&](std::size_t chunk, std::optional<std::uint64_t> total) {
            sum += chunk;
            announced = total;
        };
        const fs::path file = dir.path() / "download.bin";
        Response res = Client().download(r, file);
        EXPECT_EQ(res.status, 200);
        EXPECT_TRUE(res.body.empty());
        EXPECT_EQ(test::read_file(file), body) << path;
        EXPECT_EQ(sum, body.size());
        EXPECT_EQ(announced, body.size());
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(HttpClient, GivesUpWhenTheServerDoesNotAnswerInTime) {
    NoProxy np;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    LocalServer srv([&](httplib::Server& s) {
        s.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m);
            cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
            res.set_content("late", "text/plain");
        });
    });
    Request r;
    r.url = srv.url("/slow");
    r.timeout = std::chrono::milliseconds(200);
    EXPECT_EQ(error_of([&] { Client().send(r); }), "The request to 127.0.0.1:" + std::to_string(srv.port()) + " timed out");
    EXPECT_EQ(kind_of([&] { Client().send(r); }), TransportError::Kind::timeout);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
}

// A transfer that crawls below the caller's floor counts as stalled; the same trickle passes
// under the default floor of one byte a second.
TEST(HttpClient, AStallFloorEndsATransferThatCrawls) {
    NoProxy np;
    LocalServer srv([](httplib::Server& s) {
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 1500) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                sink.write(std::string(50, 'x').data(), 50);
                return true;
            });
        });
    });
    Request r;
    r.url = srv.url("/trickle");
    r.timeout = std::chrono::milliseconds(0);
    r.stall_timeout = std::chrono::seconds(1);
    EXPECT_EQ(Client().send(r).body.size(), 1500u);
    r.stall_below_bytes_per_second = 1024;
    EXPECT_NE(error_of([&] { Client().send(r); }), "no error");
}

// The texts name the server, never the whole address: the sanitiser the command boundary applies
// takes every URL out of a text, which would leave "Could not connect to : ...".
TEST(HttpClient, ErrorsNameTheServerWithoutCredentialsAndKeepItWhenSanitised) {
    NoProxy np;
    int closed_port = 0;
    {
        LocalServer gone([](httplib::Server&) {});
        closed_port = gone.port();
    }
    const std::string url = "http://alice:hunter2@127.0.0.1:" + std::to_string(closed_port) + "/path?token=abc";
    std::string text = error_of([&] { Client().get(url); });
    const std::string server = "127.0.0.1:" + std::to_string(closed_port);
    EXPECT_TRUE(text.starts_with("Could not connect to " + server + ": ")) << text;
    EXPECT_TRUE(sanitize_user_error(text).starts_with("Could not connect to " + server + ": ")) << sanitize_user_error(text);
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("alice"), std::string::npos) << text;
    EXPECT_EQ(text.find("token=abc"), std::string::npos) << text;
    EXPECT_EQ(kind_of([&] { Client().get(url); }), TransportError::Kind::connect);

    EXPECT_EQ(loggable_url("https://u:p@host.test:8443/a/b?q=1#f"), "https://host.test:8443/a/b");
}

TEST(HttpClient, RefusesWhatItWillNotSend) {
    NoProxy np;
    Client client;
    Request r;
    r.url = "http://127.0.0.1:1/";
    r.headers = {{"X-Injected", "a\r\nEvil: yes"}};
    EXPECT_EQ(error_of([&] { client.send(r); }), "The value of the header X-Injected holds a line break");
    r.headers = {{"Bad Name", "v"}};
    EXPECT_EQ(error_of([&] { client.send(r); }), "The header name \"Bad Name\" is not valid");
    r.headers.clear();
    r.method = "GET /x";
    EXPECT_EQ(error_of([&] { client.send(r); }), "The request method \"GET /x\" is not valid");
    EXPECT_EQ(error_of([&] { client.get("file:///etc/passwd"); }), "This address is not an http or https address: file:///etc/passwd");
    EXPECT_EQ(sanitize_user_error(error_of([&] { client.get("file:///etc/passwd"); })),
              "This address is not an http or https address");
    EXPECT_EQ(kind_of([&] { client.get("file:///etc/passwd"); }), TransportError::Kind::other);
}

// A certificate no trusted root vouches for, valid for 127.0.0.1.
struct SelfSigned {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    SelfSigned() {
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, const_cast<char*>("IP:127.0.0.1"));
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TEST(HttpClient, VerifiesTheServerCertificate) {
    NoProxy np;
    SelfSigned self;
    LocalServer srv([](httplib::Server& s) {
                        s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
                    },
                    std::make_unique<httplib::SSLServer>(self.cert, self.key));
    const std::string url = srv.origin("https") + "/";
    std::string text = error_of([&] { Client().get(url); });
    EXPECT_TRUE(text.starts_with("The secure connection to 127.0.0.1:" + std::to_string(srv.port()) + " failed")) << text;
    EXPECT_EQ(kind_of([&] { Client().get(url); }), TransportError::Kind::connect);
}

TEST(HttpClient, GoesThroughTheProxyTheEnvironmentNames) {
    test::TempEnv env;
    Seen seen;
    LocalServer proxy([&](httplib::Server& s) {
        s.Get(R"(.*)", [&](const httplib::Request& req, httplib::Response& res) {
            seen.put("target", req.target);
            res.set_content("via proxy", "text/plain");
        });
    });
    for (const char* name : {"no_proxy", "NO_PROXY", "ALL_PROXY", "all_proxy"}) env.set(name, std::nullopt);
    env.set("http_proxy", proxy.origin());
    Response res = Client().get("http://updates.example.invalid/latest");
    EXPECT_EQ(res.body, "via proxy");
    EXPECT_EQ(seen.get("target"), "http://updates.example.invalid/latest");
}

TEST(HttpClient, SameOriginComparesSchemeHostAndPort) {
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"https://a.test/x", "https://a.test:443/y", true},
        {"https://A.test/x", "https://a.TEST/y?z", true},
        {"https://a.test/x", "http://a.test/x", false},
        {"https://a.test/x", "https://b.test/x", false},
        {"http://a.test:8080/", "http://a.test:8081/", false},
        {"http://a.test/", "not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace qm::http
