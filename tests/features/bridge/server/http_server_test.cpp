// The bridge's own HTTP/1.1 server on a loopback port, spoken to byte by byte: connections kept
// alive without a cap, pipelined and HTTP/1.0 requests, any method, the head limit, bodies read
// only when the handler asks (by length or in chunks, "100 Continue" then), the head time-out
// and the connection cap.
#include "features/bridge/server/http_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "raw_client.hpp"

namespace qm::bridge {
namespace {
using namespace std::chrono_literals;
using test::RawClient;

class HttpServerTest : public ::testing::Test {
protected:
    // What the handler saw of the last request.
    struct Seen {
        std::string method, path, query, body;
        RequestBody::Outcome outcome = RequestBody::Outcome::Failed;
    };

    void start(HttpLimits limits = {}) {
        server_ = std::make_unique<HttpServer>(
            [this](const BridgeRequest& r) {
                Seen seen{r.method, r.path, r.query, "", RequestBody::Outcome::Failed};
                if (read_body_) {
                    seen.outcome = r.body->read(body_cap_);
                    seen.body = r.body->bytes();
                }
                {
                    std::lock_guard lock(mutex_);
                    seen_.push_back(seen);
                }
                ++handled_;
                if (hold_) hold_->wait(false);
                return BridgeHttpReply{200, "text/plain", r.method + " " + r.path, {}};
            },
            limits);
        ASSERT_TRUE(server_->bind(0));
        thread_ = std::thread([this] { server_->serve(); });
        while (!server_->running()) std::this_thread::yield();
    }
    ~HttpServerTest() override {
        if (hold_) {
            *hold_ = true;
            hold_->notify_all();
        }
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
    }
    std::uint16_t port() const { return server_->port(); }
    Seen last() {
        std::lock_guard lock(mutex_);
        return seen_.empty() ? Seen{} : seen_.back();
    }
    // The last request for `path`: with requests sent together, the server may take the next one
    // before the client has read the reply to the first.
    Seen seen_at(std::string_view path) {
        std::lock_guard lock(mutex_);
        for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
            if (it->path == path) return *it;
        return Seen{};
    }

    std::unique_ptr<HttpServer> server_;
    std::thread thread_;
    bool read_body_ = false;
    std::size_t body_cap_ = 1024;
    std::shared_ptr<std::atomic<bool>> hold_;
    std::atomic<int> handled_ = 0;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

TEST_F(HttpServerTest, OneConnectionServesAsManyRequestsAsTheClientSends) {
    start();
    RawClient c(port());
    ASSERT_TRUE(c.connected());
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(c.send("GET /health?n=" + std::to_string(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        auto r = c.reply();
        ASSERT_TRUE(r) << "request " << i;
        ASSERT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "GET /health");
        EXPECT_EQ(r->header("Connection"), "");
    }
    EXPECT_EQ(last().query, "n=599");

    // Two requests in one write are answered in order, and one that asks to close is the last.
    ASSERT_TRUE(c.send("GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyzGET /c HTTP/1.1\r\n"
                       "Connection: close\r\n\r\n"));
    EXPECT_EQ(c.reply()->body, "GET /a");
    EXPECT_EQ(c.reply()->body, "POST /b") << "an unread short body is skipped, the connection kept";
    auto closing = c.reply();
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->body, "GET /c");
    EXPECT_EQ(closing->header("Connection"), "close");
    EXPECT_TRUE(c.closed_by_server());
}

TEST_F(HttpServerTest, AnyMethodReachesTheHandlerAndNothingIsCompressed) {
    start();
    struct Row {
        std::string request;
        int status;
        std::string body;  // of the handler's reply; empty for the server's own refusal
    };
    const Row rows[] = {
        {"FOO /x HTTP/1.1\r\n\r\n", 200, "FOO /x"},
        {"OPTIONS /refs HTTP/1.1\r\n\r\n", 200, "OPTIONS /refs"},
        {"GET /x HTTP/1.1\r\nAccept-Encoding: gzip, br\r\n\r\n", 200, "GET /x"},
        {"HEAD /x HTTP/1.1\r\n\r\n", 200, ""},
        {"GET /x HTTP/2.0\r\n\r\n", 505, ""},
        {"GET  /x HTTP/1.1\r\n\r\n", 400, ""},
        {"G(T /x HTTP/1.1\r\n\r\n", 400, ""},
        {"GET /x HTTP/1.1\r\n folded: header\r\n\r\n", 400, ""},
        {"POST /x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400, ""},
        {"POST /x HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 400, ""},
        {"POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, ""},
    };
    for (const Row& r : rows) {
        RawClient c(port());
        ASSERT_TRUE(c.send(r.request));
        const bool head = r.request.starts_with("HEAD");
        auto reply = c.reply(10s, head);
        ASSERT_TRUE(reply) << r.request;
        EXPECT_EQ(reply->status, r.status) << r.request;
        if (head) {
            EXPECT_EQ(reply->header("Content-Length"), "7") << "the length of the body left out";
            c.send("GET /after HTTP/1.1\r\n\r\n");
            EXPECT_EQ(c.reply()->body, "GET /after") << "no body followed the head";
        } else if (r.status == 200) {
            EXPECT_EQ(reply->body, r.body);
            EXPECT_EQ(reply->header("Content-Encoding"), "") << r.request;
        } else {
            EXPECT_TRUE(c.closed_by_server()) << "a refused request ends its connection: " << r.request;
        }
    }
}

TEST(HttpServerReply, AJsonValueLeftUnwrittenGoesOutAsItsText) {
    HttpServer server([](const BridgeRequest&) { return json_value_reply(201, {{"b", 1}, {"a", "x"}}); });
    ASSERT_TRUE(server.bind(0));
    std::thread serving([&] { server.serve(); });
    while (!server.running()) std::this_thread::yield();
    RawClient c(server.port());
    ASSERT_TRUE(c.send("GET /v HTTP/1.1\r\n\r\n"));
    auto reply = c.reply();
    server.stop();
    serving.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 201);
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    EXPECT_EQ(reply->body, R"({"a":"x","b":1})");
}

TEST_F(HttpServerTest, HTTP10ClosesUnlessItAsksToKeepTheConnection) {
    start();
    RawClient once(port());
    once.send("GET /x HTTP/1.0\r\n\r\n");
    EXPECT_EQ(once.reply()->header("Connection"), "close");
    EXPECT_TRUE(once.closed_by_server());

    RawClient kept(port());
    kept.send("GET /x HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(kept.reply()->header("Connection"), "keep-alive");
    kept.send("GET /y HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(kept.reply()->body, "GET /y");
}

TEST_F(HttpServerTest, AHeadPastSixteenKilobytesIsRefusedWith431) {
    start();
    const std::string start_line = "GET /x HTTP/1.1\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    // Exactly the limit passes.
    RawClient at(port());
    at.send(start_line + std::string(16 * 1024 - start_line.size() - end.size(), 'a') + end);
    EXPECT_EQ(at.reply()->status, 200);

    RawClient over(port());
    over.send(start_line + std::string(16 * 1024, 'a'));
    auto r = over.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 431);
    EXPECT_TRUE(over.closed_by_server());
    EXPECT_EQ(handled_, 1);
}

TEST_F(HttpServerTest, BodiesAreReceivedOnlyWhenTheHandlerReadsThem) {
    read_body_ = true;
    start();
    struct Row {
        std::string what;
        std::string request;
        std::string body;
        RequestBody::Outcome outcome;
    };
    const Row rows[] = {
        {"by length", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "hello", RequestBody::Outcome::Read},
        {"in chunks, with an extension and a trailer",
         "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n",
         "hello world", RequestBody::Outcome::Read},
        {"chunks with bare line ends", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\nabc\n0\n\n", "abc",
         RequestBody::Outcome::Read},
        {"a bad chunk size", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", "",
         RequestBody::Outcome::Failed},
        {"over the limit in chunks",
         "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'c') + "\r\n0\r\n\r\n",
         std::string(2048, 'c'), RequestBody::Outcome::TooLarge},
        {"past the handler's limit", "POST /x HTTP/1.1\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'b'),
         std::string(2000, 'b'), RequestBody::Outcome::TooLarge},
    };
    for (const Row& r : rows) {
        RawClient c(port());
        ASSERT_TRUE(c.send(r.request));
        ASSERT_TRUE(c.reply()) << r.what;
        const Seen seen = last();
        EXPECT_EQ(seen.outcome, r.outcome) << r.what;
        EXPECT_EQ(seen.body, r.body) << r.what;
        if (r.outcome == RequestBody::Outcome::Failed) {
            EXPECT_TRUE(c.closed_by_server()) << r.what << ": a broken body ends the connection";
        } else {
            c.send("GET /next HTTP/1.1\r\n\r\n");
            EXPECT_EQ(c.reply()->body, "GET /next") << r.what << ": the connection goes on";
        }
    }

    // Bodies that came with their heads, two requests in one write: each handler gets its own.
    RawClient c(port());
    ASSERT_TRUE(c.send("POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcPOST /b HTTP/1.1\r\nContent-Length: 2\r\n\r\nde"));
    for (const char* answer : {"POST /a", "POST /b"}) {
        const auto reply = c.reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, answer) << "answers come in the order of the requests";
    }
    EXPECT_EQ(seen_at("/a").body, "abc");
    EXPECT_EQ(seen_at("/b").body, "de");
    // A body that follows its head later is received when read.
    ASSERT_TRUE(c.send("POST /c HTTP/1.1\r\nContent-Length: 5\r\n\r\nhe"));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(c.send("llo"));
    ASSERT_TRUE(c.reply());
    EXPECT_EQ(last().body, "hello");
    EXPECT_EQ(last().outcome, RequestBody::Outcome::Read);
}

TEST_F(HttpServerTest, AClientThatWaitsForContinueIsToldOnlyWhenTheBodyIsRead) {
    read_body_ = true;
    start();
    RawClient c(port());
    c.send("POST /x HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    auto go_on = c.reply();
    ASSERT_TRUE(go_on);
    EXPECT_EQ(go_on->status, 100);
    c.send("body");
    auto r = c.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(last().body, "body");

    // A handler that answers without the body: no "100 Continue", and the connection ends.
    read_body_ = false;
    RawClient refused(port());
    refused.send("POST /x HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    auto final_reply = refused.reply();
    ASSERT_TRUE(final_reply);
    EXPECT_EQ(final_reply->status, 200);
    EXPECT_TRUE(refused.closed_by_server());
}

TEST_F(HttpServerTest, AnIdleConnectionEndsAfterTheHeadTimeOut) {
    HttpLimits limits;
    limits.head_timeout = 300ms;
    start(limits);
    RawClient idle(port());
    EXPECT_TRUE(idle.closed_by_server(5s));
    // A request that started but never ended counts the same.
    RawClient partial(port());
    partial.send("GET /x HTTP/1.1\r\nHost: a");
    EXPECT_TRUE(partial.closed_by_server(5s));
    EXPECT_EQ(handled_, 0);
    // Served requests renew the time.
    RawClient busy(port());
    for (int i = 0; i < 3; ++i) {
        busy.send("GET /x HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(busy.reply());
        std::this_thread::sleep_for(100ms);
    }
}

TEST_F(HttpServerTest, ClientsBeyondTheConnectionCapWaitUntilOneLeaves) {
    HttpLimits limits;
    limits.max_connections = 4;
    start(limits);
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 4; ++i) {
        open.push_back(std::make_unique<RawClient>(port()));
        open.back()->send("GET /x HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(open.back()->reply());
    }
    EXPECT_EQ(server_->open_connections(), 4u);
    RawClient waiting(port());
    ASSERT_TRUE(waiting.connected()) << "the listen queue holds it";
    waiting.send("GET /late HTTP/1.1\r\n\r\n");
    EXPECT_FALSE(waiting.reply(300ms)) << "not accepted while four are open";
    open.pop_back();
    auto late = waiting.reply();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->body, "GET /late");
}

TEST_F(HttpServerTest, StoppingEndsServingWhileAHandlerStillRuns) {
    hold_ = std::make_shared<std::atomic<bool>>(false);
    start();
    RawClient c(port());
    c.send("GET /slow HTTP/1.1\r\n\r\n");
    while (handled_ == 0) std::this_thread::yield();
    server_->stop();
    thread_.join();
    *hold_ = true;
    hold_->notify_all();
    server_.reset();  // waits for the handler, then goes
    EXPECT_TRUE(c.closed_by_server());
}

}  // namespace
}  // namespace qm::bridge
