// The vulnerability scan against a loopback stand-in for the OSV service over TLS, reached under
// the service's own name.
#include "features/security/scans/vuln.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/platform/http_client.hpp"
#include "local_server.hpp"
#include "test_ca.hpp"

namespace qm::security {
namespace {
using namespace std::chrono_literals;

// Chooses how the batch endpoint answers. The details endpoint takes no notice of it and decides
// by id alone.
enum class Mode { ids_only, inline_details, unavailable, not_json, stalls };

// The handlers run on the server's threads while the test reads what they recorded, so m_ guards
// the mode and the recorded request data. server_ is declared last: it starts after the members
// its handlers reach through this, and is destroyed before them.
class FakeOsv {
public:
    explicit FakeOsv(const test::TestCa& ca) {
        test::ServerCert cert = ca.issue({"api.osv.dev"});
        server_ = std::make_unique<test::LocalServer>(
            [this](httplib::Server& s) {
                s.Post("/v1/querybatch", [this](const httplib::Request& req, httplib::Response& res) {
                    // The mode is copied under the lock and acted on after its release. Otherwise
                    // the stalling answer would hold m_ for 1.5 seconds and block the accessors
                    // and set_mode().
                    Mode mode;
                    {
                        std::lock_guard lock(m_);
                        requests_.push_back("POST " + req.path);
                        batch_body_ = req.body;
                        // The marker keeps a missing header apart from one that was sent with an
                        // empty value.
                        agent_ = req.has_header("User-Agent") ? req.get_header_value("User-Agent") : "<none>";
                        mode = mode_;
                    }
                    switch (mode) {
                        case Mode::unavailable: res.status = 503; res.set_content("busy", "text/plain"); return;
                        case Mode::not_json: res.set_content("<html>", "text/html"); return;
                        // The sleep must stay longer than the 500 ms limit the failure test sets
                        // for this mode, or the request would be answered in time.
                        case Mode::stalls: std::this_thread::sleep_for(1500ms); res.set_content("{}", "application/json"); return;
                        case Mode::inline_details:
                            // Irregular on purpose: a vulnerability with an empty summary, a bare
                            // number among the objects, a result without "vulns", an entry with an
                            // id only, and a fourth result although the test list leads to three
                            // queries.
                            res.set_content(R"({"results":[{"vulns":[{"id":"GHSA-1","summary":"inline","database_specific":{"severity":"HIGH"}},
                                {"id":"GHSA-2","summary":""},7]},{},{"vulns":[{"id":"GHSA-3"}]},{"vulns":[{"id":"X"}]}]})",
                                            "application/json");
                            return;
                        case Mode::ids_only:
                            // GHSA-1 stands under both the first and the second result, which lets
                            // the test see whether its details are fetched once or twice.
                            res.set_content(R"({"results":[{"vulns":[{"id":"GHSA-1","modified":"2024"},{"id":"GHSA-2"}]},
                                {"vulns":[{"id":"GHSA-1"}]},{"vulns":[{"id":"GHSA-9"}]}]})",
                                            "application/json");
                            return;
                    }
                });
                s.Get(R"(/v1/vulns/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
                    {
                        std::lock_guard lock(m_);
                        requests_.push_back("GET " + req.path);
                    }
                    // The capture group holds the id after /v1/vulns/. GHSA-1 gets full details,
                    // GHSA-2 gets JSON cut off in the middle, and other ids get a 404, so one scan
                    // meets a good lookup and two kinds of failed lookup.
                    const std::string id = req.matches[1];
                    if (id == "GHSA-1") res.set_content(R"({"id":"GHSA-1","summary":"prototype pollution","database_specific":{"severity":"Moderate"}})", "application/json");
                    else if (id == "GHSA-2") res.set_content(R"({"id":"GHSA-2","summary":"cut)", "application/json");
                    else res.status = 404;
                });
            },
            std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
    }
    // Clears the request log along with the change, so a test sees requests made from here on. The
    // last batch body and agent are kept until the next batch overwrites them.
    void set_mode(Mode m) {
        std::lock_guard lock(m_);
        mode_ = m;
        requests_.clear();
    }
    // Returns a copy made under the lock, so the caller can compare it while handlers go on
    // appending.
    std::vector<std::string> requests() {
        std::lock_guard lock(m_);
        return requests_;
    }
    std::string batch_body() {
        std::lock_guard lock(m_);
        return batch_body_;
    }
    std::string agent() {
        std::lock_guard lock(m_);
        return agent_;
    }
    int port() const { return server_->port(); }

private:
    std::mutex m_;
    Mode mode_ = Mode::ids_only;
    std::vector<std::string> requests_;
    std::string batch_body_;
    std::string agent_;
    std::unique_ptr<test::LocalServer> server_;
};

// Member order matters: osv_ takes its certificate from ca_, so ca_ has to be declared, and
// thereby built, before it.
class VulnScan : public ::testing::Test {
protected:
    // Both variables must be set before a scan connects: one makes the client accept the test
    // authority, the other sends the service's host name to the local port. That port is known
    // only once osv_ has been built.
    void SetUp() override {
        ca_.write_pem(dir_.path() / "ca.pem");
        env_.env.set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
        env_.env.set(http::kTestHostMapVar, "api.osv.dev=127.0.0.1:" + std::to_string(osv_.port()));
    }
    // Five entries, three queries: left-pad has no version and the maven entry is not asked about.
    // Results are matched to queries by position, so the third result belongs to serde, the fourth
    // entry here.
    std::vector<SbomEntry> sbom() const {
        return {{"lodash", "^4.17.21", "npm", "package.json"},
                {"requests", ">=2.0,<3", "pypi", "requirements.txt"},
                {"left-pad", "", "npm", "package.json"},
                {"serde", "~1.0", "crates.io", "Cargo.toml"},
                {"thing", "1", "maven", "pom.xml"}};
    }
    test::NoProxy env_;
    test::TempDir dir_{"qm-osv"};
    test::TestCa ca_;
    FakeOsv osv_{ca_};
};

TEST_F(VulnScan, OneBatchOfNormalisedQueriesAndDetailsOncePerId) {
    osv_.set_mode(Mode::ids_only);
    VulnScanReport r = scan_sbom_for_vulns(sbom());
    EXPECT_EQ(r.queried, 3u);
    EXPECT_FALSE(r.degraded);
    // Compared byte for byte, so key order counts. "pypi" is sent as "PyPI", and leading operators
    // are dropped while the rest of a range stays: ">=2.0,<3" becomes "2.0,<3".
    EXPECT_EQ(osv_.batch_body(),
              R"({"queries":[{"package":{"ecosystem":"npm","name":"lodash"},"version":"4.17.21"},)"
              R"({"package":{"ecosystem":"PyPI","name":"requests"},"version":"2.0,<3"},)"
              R"({"package":{"ecosystem":"crates.io","name":"serde"},"version":"1.0"}]})");
    // The client must send no User-Agent at all, not merely an empty one.
    EXPECT_EQ(osv_.agent(), "<none>");
    // Four vulnerability entries come back but three lookups follow, since the answer for GHSA-1
    // is reused for the second package that has it.
    EXPECT_EQ(osv_.requests(), (std::vector<std::string>{"POST /v1/querybatch", "GET /v1/vulns/GHSA-1",
                                                         "GET /v1/vulns/GHSA-2", "GET /v1/vulns/GHSA-9"}));
    std::vector<std::tuple<std::string, std::string, std::string, std::string, std::string>> got;
    for (const auto& f : r.findings) got.emplace_back(f.package, f.version, f.vuln_id, f.summary, f.severity);
    using T = decltype(got)::value_type;
    // A finding keeps the version as the entry wrote it, not the normalised one that was sent.
    // "Moderate" is lowercased. The cut-off answer and the 404 both fall back to "(no summary)"
    // and "unknown", and neither marks the report as degraded.
    EXPECT_EQ(got, (std::vector<T>{{"lodash", "^4.17.21", "GHSA-1", "prototype pollution", "moderate"},
                                   {"lodash", "^4.17.21", "GHSA-2", "(no summary)", "unknown"},
                                   {"requests", ">=2.0,<3", "GHSA-1", "prototype pollution", "moderate"},
                                   {"serde", "~1.0", "GHSA-9", "(no summary)", "unknown"}}));
    EXPECT_EQ(r.findings[0].ecosystem, "npm");
    // The finding also keeps the entry's own spelling, "pypi", although the query said "PyPI".
    EXPECT_EQ(r.findings[2].ecosystem, "pypi");
}

TEST_F(VulnScan, DetailsGivenInlineAndShapesSkipped) {
    osv_.set_mode(Mode::inline_details);
    VulnScanReport r = scan_sbom_for_vulns(sbom());
    // An empty inline summary is kept as it is, while a missing one becomes "(no summary)". The
    // bare 7 still yields a finding, with an empty id. The empty second result gives requests
    // nothing, yet it holds its place so that GHSA-3 lands on serde.
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> got;
    for (const auto& f : r.findings) got.emplace_back(f.package, f.vuln_id, f.summary, f.severity);
    using T = decltype(got)::value_type;
    // The fourth result answers no query; GHSA-3 is asked for and not known.
    EXPECT_EQ(got, (std::vector<T>{{"lodash", "GHSA-1", "inline", "high"},
                                   {"lodash", "GHSA-2", "", "unknown"},
                                   {"lodash", "", "(no summary)", "unknown"},
                                   {"serde", "GHSA-3", "(no summary)", "unknown"}}));
}

TEST_F(VulnScan, AServiceThatFailsDegradesTheReport) {
    struct Case {
        Mode mode;
        std::string reason_start;
    } cases[] = {
        {Mode::unavailable, "osv returned HTTP 503 Service Unavailable"},
        {Mode::not_json, "osv returned an answer that is not JSON"},
        {Mode::stalls, "network error: "},
    };
    for (const auto& c : cases) {
        osv_.set_mode(c.mode);
        VulnScanOptions o;
        // Only the stalled service is meant to run out of time; a short limit on the others makes
        // a loaded machine's slow answer look like a stall.
        o.timeout = c.mode == Mode::stalls ? 500ms : 30s;
        VulnScanReport r = scan_sbom_for_vulns(sbom(), o);
        EXPECT_TRUE(r.degraded);
        ASSERT_TRUE(r.degraded_reason);
        // Only the start is compared because the rest of a network error is worded by the layers
        // below; the text is printed if the check fails.
        EXPECT_TRUE(r.degraded_reason->starts_with(c.reason_start)) << *r.degraded_reason;
        EXPECT_TRUE(r.findings.empty());
        // The count tells how many queries were put to the service, so it stays at 3 even when no
        // usable answer came back.
        EXPECT_EQ(r.queried, 3u);
    }
}

TEST_F(VulnScan, NothingToAskAbout) {
    osv_.set_mode(Mode::ids_only);
    // An empty list returns before any connection is made, unlike a list whose entries all drop
    // out.
    EXPECT_EQ(scan_sbom_for_vulns({}).queried, 0u);
    EXPECT_TRUE(osv_.requests().empty());
    // Entries without versions still send one (empty) batch.
    VulnScanReport r = scan_sbom_for_vulns({{"a", " ", "npm", "package.json"}});
    // A version of one space is blank after trimming, so the entry is not queried.
    EXPECT_EQ(r.queried, 0u);
    EXPECT_EQ(osv_.batch_body(), R"({"queries":[]})");
}

TEST(VulnVersions, LeadingOperatorsDropped) {
    // Runs of ^, ~, = and > are stripped only from the front, so "=>=" ends up empty. "!=1.0"
    // stays whole because it starts with a character that is not stripped, and the "<3" inside a
    // range is left alone.
    std::pair<std::string, std::string> cases[] = {
        {"^4.17.21", "4.17.21"}, {"~=1.4", "1.4"}, {">=2.0,<3", "2.0,<3"}, {"!=1.0", "!=1.0"}, {"=>=", ""}, {" 1.2 ", "1.2"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalise_query_version(in), out) << in;
}

}  // namespace
}  // namespace qm::security
