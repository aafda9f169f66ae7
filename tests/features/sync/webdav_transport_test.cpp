// The WebDAV transport against a real server (`rclone serve webdav` on 127.0.0.1) and against a
// recording stub (webdav_stub.py) that shows the exact order of requests and answers with errors.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "background.hpp"
#include "core/error/app_error.hpp"
#include "features/sync/webdav_transport.hpp"
#include "local_server.hpp"
#include "ports.hpp"
#include "silent_server.hpp"
#include "loopback_servers.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"

namespace qm::sync {
namespace {

// The path is "unused" because these tests expect only the base address, the prefix and the key to
// appear in a request. "alice" is the name both test servers are started with.
DestinationConfig dav_dest(std::string base, std::optional<std::string> prefix = {}) {
    DestinationConfig d;
    d.id = "webdav-1";
    d.display_name = "DAV";
    d.kind = DestinationKind::web_dav;
    d.bucket_or_path = "unused";
    d.endpoint = std::move(base);
    d.prefix = std::move(prefix);
    d.username = "alice";
    return d;
}

// The lookup hands back whatever label it is asked for together with the password, so no test
// depends on how the transport names its secret. The password is captured by copy and outlives
// this call.
std::unique_ptr<DestinationTransport> open(DestinationConfig d, std::string password) {
    return open_destination_transport(std::move(d), [password](const DestinationConfig&, std::string_view label) {
        return std::optional<DestinationSecret>(DestinationSecret{std::string(label), password});
    });
}

class RcloneDav : public ::testing::Test {
protected:
    // Basic authorization joins name and password with a colon, so a password holding one of its
    // own checks that only the first colon separates them.
    void SetUp() override { server_ = std::make_unique<test::DavLoopback>(dir_.path(), "alice", "pw: with colon"); }
    std::filesystem::path root() const { return server_->root(); }
    std::string base() const { return server_->base(); }

    test::NoProxy no_proxy_;
    test::TempDir dir_{"qm-dav"};
    // Declared after dir_ and so destroyed before it: the server goes before the folder it serves.
    // Being a pointer also lets a test end the server early.
    std::unique_ptr<test::DavLoopback> server_;
};

TEST_F(RcloneDav, PutCreatesCollectionsAndGetReadsBack) {
    // The prefix folder is made by hand, since a put creates only the collections below the
    // prefix.
    std::filesystem::create_directories(root() / "backups");
    auto t = open(dav_dest(base(), "/backups/"), "pw: with colon");
    EXPECT_TRUE(t->test());
    // The explicit length keeps the bytes after the first NUL, where a plain C string would end at
    // "PACK". The 13 bytes are 4 letters, 3 control bytes, 5 for " data" and the literal's own
    // closing NUL.
    const std::string blob("PACK\0\x01\x02 data", 13);
    const auto r = t->put("\\repo one\\2024\\x.bundle", blob);
    // The result repeats the key exactly as given, although the object is stored under forward
    // slashes without the leading one.
    EXPECT_EQ(r.key, "\\repo one\\2024\\x.bundle");
    EXPECT_EQ(r.bytes, 13u);
    EXPECT_EQ(test::read_file(root() / "backups" / "repo one" / "2024" / "x.bundle"), blob);
    EXPECT_EQ(t->get("/repo one/2024/x.bundle"), blob);
    t->put("repo one/2024/x.bundle", "again");
    EXPECT_EQ(t->get("repo one/2024/x.bundle"), "again") << "collections already there do not stop a put";
    EXPECT_EQ(test::error_of([&] { t->get("repo one/none"); }), "webdav GET failed: 404 Not Found");
}

TEST_F(RcloneDav, FolderNamesWithUrlDelimitersKeepTheirOwnPlace) {
    auto t = open(dav_dest(base()), "pw: with colon");
    // Two repositories whose names part only after a "#" must not share (and overwrite) one file.
    const std::pair<std::string, std::string> objects[] = {
        {"c#x/bundle/1.bundle", "x"}, {"c#y/bundle/1.bundle", "y"}, {"50%41/a?b.tar", "pct"}, {"my shop/é.tar", "sp"}};
    // All puts come before the first read, so two keys landing on one file show up as wrong bytes.
    // Cut at "#", both of the first two would become "c"; an unescaped "50%41" would arrive as
    // "50A", and "?b.tar" would be taken for a query.
    for (const auto& [key, bytes] : objects) t->put(key, bytes);
    for (const auto& [key, bytes] : objects) {
        SCOPED_TRACE(key);
        // The file on disk is checked as well as the get, because an escaping mistake made alike
        // in both directions would still read back correctly.
        EXPECT_EQ(test::read_file(root() / key), bytes);
        EXPECT_EQ(t->get(key), bytes);
    }
}

TEST_F(RcloneDav, WrongPasswordFailsTestAndPut) {
    auto t = open(dav_dest(base()), "wrong");
    EXPECT_FALSE(t->test());
    EXPECT_TRUE(test::error_of([&] { t->put("k", "x"); }).starts_with("webdav PUT failed (401 Unauthorized)"));
    // base() goes through server_, so the address has to be copied before the reset leaves that
    // pointer null.
    const std::string gone = base();
    server_.reset();
    EXPECT_FALSE(open(dav_dest(gone), "pw: with colon")->test()) << "an unreachable server answers false";
    // With no HTTP status to report, the text is "webdav GET: " and the cause, unlike "webdav GET
    // failed: 404 Not Found" for an answered request.
    EXPECT_TRUE(test::error_of([&] { open(dav_dest(gone), "x")->get("k"); }).starts_with("webdav GET: "));
}

class RecordingDav : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = test::free_port();
        server_ = std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{"/usr/bin/python3", (test::source_dir() / "tests/features/sync/webdav_stub.py").string(),
                                     std::to_string(port_), "alice", "", log().string()},
            dir_.path() / "stub.out");
        // Without this wait the first request could come before the stub listens and be refused.
        test::wait_for_port(port_, *server_);
    }
    std::filesystem::path log() const { return dir_.path() / "requests.jsonl"; }
    // Reads the whole log anew on each call, so the list holds every request logged so far, oldest
    // first, as "METHOD path".
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line);
            out.push_back(j["method"].get<std::string>() + " " + j["path"].get<std::string>());
        }
        return out;
    }
    // Needs at least one logged request: with an empty log prev stays empty and the parse throws.
    nlohmann::json last() const {
        std::ifstream in(log());
        std::string line, prev;
        while (std::getline(in, line)) prev = line;
        return nlohmann::json::parse(prev);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/dav"; }

    test::NoProxy no_proxy_;
    test::TempDir dir_{"qm-dav-stub"};
    int port_ = 0;
    std::unique_ptr<test::BackgroundProcess> server_;
};

TEST_F(RecordingDav, RequestOrderAuthorizationAndHeaders) {
    // An empty password still signs in as "alice:".
    auto t = open(dav_dest(base() + "//", "backups"), "");
    // Collections are made from the outside in, because WebDAV refuses to create one whose parent
    // is missing. The prefix gets no MKCOL, and "flat.bin", having no folder, costs a single PUT.
    t->put("/a/b/c.bin", "xyz");
    t->put("flat.bin", "1");
    EXPECT_EQ(requests(), (std::vector<std::string>{"MKCOL /dav/backups/a", "MKCOL /dav/backups/a/b",
                                                    "PUT /dav/backups/a/b/c.bin", "PUT /dav/backups/flat.bin"}));
    EXPECT_EQ(last()["authorization"], "Basic YWxpY2U6");
    EXPECT_TRUE(last()["user_agent"].is_null()) << "the WebDAV requests carry no User-Agent";
    EXPECT_EQ(t->get("a\\b\\c.bin"), "xyz");

    EXPECT_TRUE(t->test());
    // The reachability test asks for the base address without the prefix, so its success says
    // nothing about whether "backups" exists. Depth 0 limits the answer to that collection itself.
    EXPECT_EQ(requests().back(), "PROPFIND /dav");
    EXPECT_EQ(last()["depth"], "0");
    EXPECT_FALSE(open(dav_dest(base()), "wrong")->test()) << "401 is not reachable";
}

TEST_F(RecordingDav, RefusedPutKeepsTheFirst400Characters) {
    auto t = open(dav_dest(base()), "");
    // The whole text is compared, so even one character of the answer beyond the 400th would fail.
    EXPECT_EQ(test::error_of([&] { t->put("x/refuse.bin", "data"); }),
              "webdav PUT failed (507 Insufficient Storage): " + std::string(400, 'z'));
}

// A put makes its collections and then the object, three requests here; a server that stays
// silent costs the run one stall limit, not one per request.
TEST(WebDavStall, ASilentServerEndsThePutAfterOneStallLimit) {
    test::NoProxy no_proxy;
    test::SilentServer silent;
    const std::string base = "http://127.0.0.1:" + std::to_string(silent.port()) + "/dav";
    // Built directly instead of through open(), because the constructor takes the stall limit and
    // one second keeps the test short.
    WebDavTransport t(dav_dest(base), base, "alice", "pw", std::chrono::seconds(1));
    const std::string error = test::error_of([&] { t.put("repo/bundle/x.bundle", "data"); });
    EXPECT_EQ(error, "webdav PUT: The request to 127.0.0.1:" + std::to_string(silent.port()) + " timed out");
    // The first request is the MKCOL for "repo", yet the error names the PUT the caller asked for.
    // Going on to "repo/bundle" and the object would show as more connections.
    EXPECT_EQ(silent.connections(), 1u) << "no request after the one that stalled";
}

TEST(WebDavAddress, PlainHttpOnlyToThisComputer) {
    for (const char* ok : {"https://dav.example/x", "http://127.0.0.1:8080/dav", "http://localhost/dav", "http://[::1]:1/"})
        EXPECT_NO_THROW(check_webdav_base_url(ok)) << ok;
    // The second address begins like the loopback address but names another host, so comparing
    // only the start of the text would let it through. Credentials inside the address are refused
    // even over https.
    for (const char* bad : {"http://dav.example/x", "http://127.0.0.1.evil.example/", "ftp://dav.example/", "https://u:p@dav.example/",
                            "not a url"})
        EXPECT_THROW(check_webdav_base_url(bad), AppError) << bad;
}

}  // namespace
}  // namespace qm::sync
