// The S3-compatible transport against an independent store (s3_stub.py, Python's standard
// library over TLS) that recomputes every signature itself and checks raw paths, the host, the
// payload hash and the date. The test CA and host map bring the providers' host names to it.
#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "background.hpp"
#include "core/error/app_error.hpp"
#include "features/sync/s3_transport.hpp"
#include "local_server.hpp"
#include "ports.hpp"
#include "loopback_servers.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"
#include "test_ca.hpp"

namespace qm::sync {
namespace {

constexpr const char* kKeyId = "AKIDQUILLTEST";
constexpr const char* kSecret = "s3cr3t/Key+With=Chars";

class S3Store : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir("qm-s3");
        env_ = new test::TempEnv();
        stub_ = new test::S3Loopback(dir_->path(), *env_,
                                     {"bk.s3.us-east-1.amazonaws.com", "bk.s3.us-west-002.backblazeb2.com",
                                      "bk.r2.cloudflarestorage.com", "bk.acct.r2.test", "bk.store.test", "denied.store.test",
                                      "down.store.test", "missing.store.test"},
                                     kKeyId, kSecret);
        no_proxy_ = new test::NoProxy();
    }
    static void TearDownTestSuite() {
        delete no_proxy_;
        delete stub_;
        delete env_;
        delete dir_;
    }
    static std::filesystem::path log_path() { return stub_->log(); }
    static std::vector<nlohmann::json> log_lines() {
        std::vector<nlohmann::json> out;
        std::ifstream in(log_path());
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    static DestinationConfig dest(DestinationKind kind, std::optional<std::string> endpoint = {}) {
        DestinationConfig d;
        d.id = "s3-1";
        d.display_name = "S3";
        d.kind = kind;
        d.bucket_or_path = "bk";
        d.endpoint = std::move(endpoint);
        d.username = kKeyId;
        return d;
    }
    static std::unique_ptr<DestinationTransport> open(DestinationConfig d, std::string secret = kSecret) {
        return open_destination_transport(std::move(d), [secret](const DestinationConfig&, std::string_view label) {
            return std::optional<DestinationSecret>(DestinationSecret{std::string(label), secret});
        });
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline test::S3Loopback* stub_ = nullptr;
    static inline test::TempEnv* env_ = nullptr;
    static inline test::NoProxy* no_proxy_ = nullptr;
};

TEST_F(S3Store, PutAndGetRoundTripWithSignedRawPaths) {
    auto d = dest(DestinationKind::aws_s3);
    d.prefix = "/nightly/";
    auto t = open(d);
    const std::string blob("bundle\0bytes\xff", 13);
    const auto r = t->put("\\repo one\\x+y.bundle", blob);
    EXPECT_EQ(r.key, "\\repo one\\x+y.bundle");
    EXPECT_EQ(r.bytes, 13u);
    EXPECT_EQ(r.destination_id, "s3-1");
    EXPECT_EQ(t->get("repo one/x+y.bundle"), blob);

    const auto lines = log_lines();
    ASSERT_GE(lines.size(), 2u);
    const auto& put = lines[lines.size() - 2];
    EXPECT_EQ(put["method"], "PUT");
    EXPECT_EQ(put["raw_path"], "/nightly/repo%20one/x%2By.bundle");
    EXPECT_EQ(put["host"], "bk.s3.us-east-1.amazonaws.com");
    EXPECT_EQ(put["region"], "us-east-1");
    EXPECT_TRUE(put["problem"].is_null()) << put.dump();
    EXPECT_TRUE(put["user_agent"].is_null()) << "the S3 requests carry no User-Agent";
    EXPECT_TRUE(lines.back()["problem"].is_null()) << lines.back().dump();

    EXPECT_EQ(test::error_of([&] { t->get("repo one/absent"); }), "s3 GET failed: 404 Not Found");
}

TEST_F(S3Store, ProviderDefaultsAndEndpointsSignForTheirRegionAndHost) {
    struct Case {
        DestinationConfig d;
        std::string host, region;
    };
    const std::vector<Case> cases = {
        {dest(DestinationKind::backblaze_b2), "bk.s3.us-west-002.backblazeb2.com", "us-west-002"},
        {dest(DestinationKind::cloudflare_r2), "bk.r2.cloudflarestorage.com", "auto"},
        {dest(DestinationKind::wasabi, "bk.store.test"), "bk.store.test", "us-east-1"},
        {dest(DestinationKind::cloudflare_r2, "acct.r2.test"), "bk.acct.r2.test", "auto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        auto t = open(c.d);
        t->put("k.bin", "abc");
        const auto last = log_lines().back();
        EXPECT_EQ(last["host"], c.host);
        EXPECT_EQ(last["region"], c.region);
        EXPECT_EQ(last["raw_path"], "/k.bin") << "the bucket is in the host, never in the path";
        EXPECT_TRUE(last["problem"].is_null()) << last.dump();
        EXPECT_EQ(t->get("k.bin"), "abc");
    }
}

TEST_F(S3Store, TestAnswersByStatusAndRefusedCredentialsAreNotReachable) {
    // The stub answers by the host's first label: a bucket of that name on its endpoint host.
    auto bucket = [](const std::string& name) {
        DestinationConfig d = dest(DestinationKind::aws_s3, name + ".store.test");
        d.bucket_or_path = name;
        return d;
    };
    EXPECT_TRUE(open(dest(DestinationKind::aws_s3))->test());
    EXPECT_TRUE(open(bucket("missing"))->test()) << "404 still answers";
    EXPECT_FALSE(open(bucket("denied"))->test()) << "403 is a credential failure";
    EXPECT_FALSE(open(dest(DestinationKind::aws_s3), "wrong-secret")->test()) << "a bad signature is refused";
    EXPECT_FALSE(open(bucket("down"))->test());
    EXPECT_FALSE(open(dest(DestinationKind::aws_s3, "nowhere.invalid"))->test());
    EXPECT_EQ(log_lines().back()["method"], "HEAD");
    EXPECT_EQ(log_lines().back()["raw_path"], "/");
}

TEST_F(S3Store, FailuresCarryStatusAndTheFirst500Characters) {
    auto t = open(dest(DestinationKind::aws_s3));
    EXPECT_EQ(test::error_of([&] { t->put("a/toolong", "x"); }),
              "s3 PUT failed (400 Bad Request): " + [] {
                  std::string s;
                  for (int i = 0; i < 300; ++i) s += "\xc3\xa9";
                  return s + std::string(200, 'y');
              }());
    const auto denied = test::error_of([&] { open(dest(DestinationKind::aws_s3), "wrong")->put("k", "x"); });
    EXPECT_TRUE(denied.starts_with("s3 PUT failed (403 Forbidden): <Error><Code>SignatureDoesNotMatch")) << denied;
    EXPECT_TRUE(test::error_of([] { open(dest(DestinationKind::aws_s3, "nowhere.invalid"))->put("k", "x"); })
                    .starts_with("s3 PUT: "));
    EXPECT_TRUE(test::error_of([] { open(dest(DestinationKind::aws_s3, "nowhere.invalid"))->get("k"); })
                    .starts_with("s3 GET: "));
}

}  // namespace
}  // namespace qm::sync
