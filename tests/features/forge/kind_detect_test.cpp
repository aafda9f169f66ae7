// Forge kind detection against TLS servers on 127.0.0.1 reached under forge host names.
#include <gtest/gtest.h>

#include <mutex>

#include "core/error/app_error.hpp"
#include "features/forge/kind_detect.hpp"
#include "local_server.hpp"
#include "core/platform/http_client.hpp"
#include "test_ca.hpp"

namespace qm::forge {
namespace {

using state::ForgeKind;

// A forge whose answers the test sets: path -> status (404 for any other path).
class FakeForge {
public:
    explicit FakeForge(const test::TestCa& ca) {
        test::ServerCert cert = ca.issue({"forge.test", "notgithub.com", "github.com", "api.github.com"});
        server_ = std::make_unique<test::LocalServer>(
            [this](httplib::Server& s) {
                s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
                    std::lock_guard lock(mutex_);
                    hits_.push_back(req.get_header_value("Host") + req.path);
                    agent_ = req.get_header_value("User-Agent");
                    auto it = statuses_.find(req.path);
                    res.status = it == statuses_.end() ? 404 : it->second;
                    res.set_content("{}", "application/json");
                });
            },
            std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
    }
    void answer(std::map<std::string, int> statuses) {
        std::lock_guard lock(mutex_);
        statuses_ = std::move(statuses);
        hits_.clear();
    }
    std::vector<std::string> hits() {
        std::lock_guard lock(mutex_);
        return hits_;
    }
    std::string agent() {
        std::lock_guard lock(mutex_);
        return agent_;
    }
    int port() const { return server_->port(); }

private:
    std::mutex mutex_;
    std::map<std::string, int> statuses_;
    std::vector<std::string> hits_;
    std::string agent_;
    std::unique_ptr<test::LocalServer> server_;
};

class KindDetect : public ::testing::Test {
protected:
    void SetUp() override {
        ca_.write_pem(dir_.path() / "ca.pem");
        int closed = 0;
        {
            test::LocalServer gone([](httplib::Server&) {});
            closed = gone.port();
        }
        const std::string port = std::to_string(forge_.port());
        env_.env.set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
        env_.env.set(http::kTestHostMapVar, "forge.test=127.0.0.1:" + port + ",notgithub.com=127.0.0.1:" + port +
                                               ",github.com=127.0.0.1:" + port + ",api.github.com=127.0.0.1:" + port +
                                               ",dead.test=127.0.0.1:" + std::to_string(closed));
    }

    test::NoProxy env_;
    test::TempDir dir_{"qm-detect"};
    test::TestCa ca_;
    FakeForge forge_{ca_};
};

TEST_F(KindDetect, TheFirstProbeAnswering200Or401NamesTheKind) {
    const std::string v4 = "/api/v4/version", v1 = "/api/v1/version", bb = "/api/2.0/user";
    struct Case {
        std::map<std::string, int> statuses;
        ForgeKind kind;
        std::vector<std::string> paths;
    } cases[] = {
        {{{v4, 401}}, ForgeKind::gitlab, {v4}},
        {{{v4, 200}, {v1, 200}, {bb, 200}}, ForgeKind::gitlab, {v4}},
        {{{v1, 200}}, ForgeKind::gitea, {v4, v1}},
        {{{v4, 500}, {v1, 401}}, ForgeKind::gitea, {v4, v1}},
        {{{bb, 401}}, ForgeKind::bitbucket, {v4, v1, bb}},
        {{{v4, 403}, {v1, 302}, {bb, 204}}, ForgeKind::custom, {v4, v1, bb}},
    };
    for (const auto& c : cases) {
        forge_.answer(c.statuses);
        EXPECT_EQ(detect_forge_kind("  Forge.TEST "), c.kind);
        std::vector<std::string> expected;
        for (const auto& p : c.paths) expected.push_back("forge.test" + p);
        EXPECT_EQ(forge_.hits(), expected);
    }
    EXPECT_EQ(forge_.agent(), "quillmoor/0.7.0");
}

TEST_F(KindDetect, APortStaysInTheProbes) {
    forge_.answer({{"/api/v1/version", 401}});
    EXPECT_EQ(detect_forge_kind("forge.test:8443"), ForgeKind::gitea);
    EXPECT_EQ(forge_.hits(), (std::vector<std::string>{"forge.test:8443/api/v4/version", "forge.test:8443/api/v1/version"}));
}

TEST_F(KindDetect, GithubByNameAndCustomWithoutAnAnswer) {
    forge_.answer({{"/api/v4/version", 200}});
    for (const char* host : {"github.com", " GitHub.COM ", "api.github.com", "enterprise.GITHUB.com"})
        EXPECT_EQ(detect_forge_kind(host), ForgeKind::github) << host;
    for (const char* host : {"", "  \t"}) EXPECT_EQ(detect_forge_kind(host), ForgeKind::custom) << host;
    EXPECT_TRUE(forge_.hits().empty());
    // A name that only ends in the public host's letters is probed like any other.
    EXPECT_EQ(detect_forge_kind("notgithub.com"), ForgeKind::gitlab);
    EXPECT_EQ(forge_.hits(), std::vector<std::string>{"notgithub.com/api/v4/version"});
    EXPECT_EQ(detect_forge_kind("dead.test"), ForgeKind::custom);
}

// A host is a name and maybe a port: a user, path, query or second host in it could send the
// probes elsewhere, so nothing is sent for one.
TEST_F(KindDetect, AnythingButHostAndPortIsRefusedBeforeAProbe) {
    forge_.answer({{"/api/v4/version", 200}});
    for (const char* host : {"a@forge.test", "forge.test/x", "forge.test?x", "forge.test#x", "forge .test", "forge.test:0",
                             "forge.test:65536", "forge.test:", "forge.test:8443:1", "-forge.test"}) {
        try {
            detect_forge_kind(host);
            ADD_FAILURE() << host << " was probed";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Invalid) << host;
            EXPECT_EQ(e.payload(), fmt::format("invalid host '{}'", host));
        }
    }
    EXPECT_TRUE(forge_.hits().empty());
}

}  // namespace
}  // namespace qm::forge
