// The forge power tools without a network: how each forge's answer is mapped, the bodies that go
// out, the settings kept in "forge-tools.toml" and the program's proxy setting, and the VPN probe
// against stub programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/forge/graphql_console.hpp"
#include "features/forge/power_tools_store.hpp"
#include "features/forge/rate_limits.hpp"
#include "features/forge/vpn_status.hpp"
#include "features/forge/webhooks.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace qm::forge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::write_file;

// ---- answers to records ----------------------------------------------------------------------

TEST(PowerToolsMapping, WebhooksAndDeliveriesOfEachForge) {
    // Each row maps one answer and compares the whole record as JSON, so an ill-typed member has
    // to give its default without disturbing its neighbours. Ids come from integers that fit in 64
    // signed bits: 2.0 and 18446744073709551615 both give "0". A flag must be a real true, so
    // "true" and 1 do not count, and GitLab event names are the flag names without "_events".
    struct Case {
        const char* what;
        Webhook (*map)(const json&);
        const char* item;
        const char* record;
    } cases[] = {
        {"github hook", webhook_from_github,
         R"({"id":7,"config":{"url":"https://ci/hook"},"events":["push",5,null,"pull_request"],"active":true,)"
         R"("last_response":{"code":200},"created_at":"2025-01-01T00:00:00Z"})",
         R"({"id":"7","url":"https://ci/hook","events":["push","pull_request"],"active":true,)"
         R"("last_response_status":200,"created_at":"2025-01-01T00:00:00Z"})"},
        {"github hook, ill-typed members", webhook_from_github,
         R"({"id":2.0,"config":"x","events":"push","active":"true","last_response":{"code":null},"created_at":5})",
         R"({"id":"0","url":"","events":[],"active":false,"last_response_status":null,"created_at":""})"},
        {"github hook beyond 64 bits", webhook_from_github, R"({"id":18446744073709551615})",
         R"({"id":"0","url":"","events":[],"active":false,"last_response_status":null,"created_at":""})"},
        {"github non-object", webhook_from_github, "[1]",
         R"({"id":"0","url":"","events":[],"active":false,"last_response_status":null,"created_at":""})"},
        {"gitlab hook", webhook_from_gitlab,
         R"({"id":3,"url":"https://ci/x","push_events":true,"issues_events":"true","merge_requests_events":1,)"
         R"("tag_push_events":true,"wiki_page_events":true,"enable_ssl_verification":false,"created_at":"c"})",
         R"({"id":"3","url":"https://ci/x","events":["push","tag_push","wiki_page"],"active":true,)"
         R"("last_response_status":null,"created_at":"c"})"},
        {"gitlab non-object", webhook_from_gitlab, "\"hook\"",
         R"({"id":"0","url":"","events":[],"active":true,"last_response_status":null,"created_at":""})"},
    };
    // The GitLab rows expect active to be true even for an answer that is not an object, while the
    // GitHub rows expect false when the member is missing or ill-typed.
    for (const auto& c : cases)
        EXPECT_EQ(records::to_json(c.map(json::parse(c.item))), c.record) << c.what;

    // The forge gives durations in seconds and the record keeps whole milliseconds: 0.0425 becomes
    // 42, and the integer 2 becomes 2000. A value too large for 64 bits, such as 1e300, stops at
    // the largest one instead of overflowing, and a duration given as text counts as 0.
    struct DeliveryCase {
        const char* item;
        const char* record;
    } deliveries[] = {
        {R"({"id":11,"event":"push","status":"OK","status_code":200,"delivered_at":"d","duration":0.0425})",
         R"({"id":"11","event":"push","status":"OK","status_code":200,"delivered_at":"d","duration_ms":42})"},
        {R"({"id":"11","status_code":2.0,"duration":2})",
         R"({"id":"0","event":"","status":"","status_code":0,"delivered_at":"","duration_ms":2000})"},
        {R"({"duration":"2"})",
         R"({"id":"0","event":"","status":"","status_code":0,"delivered_at":"","duration_ms":0})"},
        {R"({"duration":1e300})",
         R"({"id":"0","event":"","status":"","status_code":0,"delivered_at":"","duration_ms":9223372036854775807})"},
        {"null", R"({"id":"0","event":"","status":"","status_code":0,"delivered_at":"","duration_ms":0})"},
    };
    for (const auto& d : deliveries)
        EXPECT_EQ(records::to_json(delivery_from_github(json::parse(d.item))), d.record) << d.item;
}

forge::ForgeAccount account(state::ForgeKind kind) {
    forge::ForgeAccount a;
    a.id = "acc";
    a.provider = kind;
    // The capitals are deliberate: the expected rows repeat the host as the account spells it, so
    // lowering it on the way would show.
    a.host = "Host.Test";
    a.label = "Label";
    return a;
}

TEST(PowerToolsMapping, GithubRateLimitsGiveNineRowsWhateverTheBody) {
    // Only some categories are present and several are ill-typed. The absent ones must still
    // appear as rows of zeros, so a reader of the table can rely on its length and order.
    const json body = json::parse(R"({"resources":{
        "core":{"limit":5000,"remaining":4999,"used":1,"reset":0},
        "search":{"limit":30.0,"remaining":"10","used":null,"reset":1.5},
        "graphql":{"limit":1,"reset":99999999999999999},
        "scim":[1,2],
        "dependency_snapshots":{"reset":1738324800}}})");
    auto rows = github_rate_rows(account(state::ForgeKind::github), body);
    ASSERT_EQ(rows.size(), 9u);
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(r.category);
    // The order is that of kGithubRateCategories and not of the body, which is why the rows can be
    // addressed by index below.
    EXPECT_EQ(order, std::vector<std::string>(std::begin(kGithubRateCategories), std::end(kGithubRateCategories)));
    EXPECT_EQ(records::to_json(rows[0]),
              R"({"provider":"github","host":"Host.Test","account_id":"acc","account_label":"Label","category":"core",)"
              R"("limit":5000,"remaining":4999,"used":1,"reset_at":"1970-01-01T00:00:00+00:00"})");
    // Fractions are not integers; a reset beyond every calendar gives the empty text.
    EXPECT_EQ(rows[1].limit, 0);
    EXPECT_EQ(rows[1].remaining, 0);
    // No value means that the reset was not an integer, as with 1.5 here. The next row's reset is
    // an integer but no date can be made of it, and that gives the empty text instead.
    EXPECT_EQ(rows[1].reset_at, std::nullopt);
    EXPECT_EQ(rows[2].reset_at, "");
    EXPECT_EQ(rows[7].limit, 0);
    EXPECT_EQ(rows[8].reset_at, "2025-01-31T12:00:00+00:00");

    // A null body, an array, and a "resources" that is itself an array all give the same nine rows
    // of zeros without an error.
    for (const json& odd : {json(nullptr), json::array(), json::parse(R"({"resources":[]})")}) {
        auto none = github_rate_rows(account(state::ForgeKind::github), odd);
        ASSERT_EQ(none.size(), 9u);
        for (const auto& r : none) EXPECT_EQ(std::tie(r.limit, r.remaining, r.used, r.reset_at),
                                             std::make_tuple(0, 0, 0, std::optional<std::string>()));
    }
}

TEST(PowerToolsMapping, GitlabRateRowComesFromTheHeaders) {
    using Headers = std::vector<http::Header>;
    struct Case {
        Headers headers;
        // No row is expected unless the limit is a positive integer: "0", "-3", digits followed by
        // other bytes, a number beyond 64 bits and a missing header all give none. Once the limit
        // is good, the other headers can only fall back: "x" becomes 0 and "soon" becomes null.
        // Header names match in any case, and "+600" reads as 600.
        std::optional<std::string> row;
    } cases[] = {
        {{{"RateLimit-Limit", "600"}, {"RateLimit-Remaining", "599"}, {"RateLimit-Observed", "1"},
          {"RateLimit-Reset", "1738324800"}},
         R"({"provider":"gitlab","host":"Host.Test","account_id":"acc","account_label":"Label","category":"api",)"
         R"("limit":600,"remaining":599,"used":1,"reset_at":"2025-01-31T12:00:00+00:00"})"},
        {{{"ratelimit-limit", "+600"}, {"RateLimit-Remaining", "x"}, {"RateLimit-Reset", "soon"}},
         R"({"provider":"gitlab","host":"Host.Test","account_id":"acc","account_label":"Label","category":"api",)"
         R"("limit":600,"remaining":0,"used":0,"reset_at":null})"},
        {{{"RateLimit-Limit", "0"}, {"RateLimit-Remaining", "5"}}, std::nullopt},
        {{{"RateLimit-Limit", "-3"}}, std::nullopt},
        {{{"RateLimit-Limit", "6\xc3\xa9"}}, std::nullopt},
        {{{"RateLimit-Limit", "99999999999999999999"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        http::Response response;
        response.status = 401;  // the status is not looked at
        response.headers = c.headers;
        auto row = gitlab_rate_row(account(state::ForgeKind::gitlab), response);
        EXPECT_EQ(row ? std::optional<std::string>(records::to_json(*row)) : std::nullopt, c.row)
            << (c.headers.empty() ? "no headers" : c.headers[0].value);
    }
}

// The pairs sit on the edges: one second before 1970, the leap day of 2000, and the last second of
// 9999, after which the year gets a plus sign and a fifth digit. The extremes of the 64-bit range
// have no date and give nothing, which the GitHub rate rows turn into the empty text.
TEST(PowerToolsMapping, TimesAcrossTheCalendar) {
    struct Case {
        std::int64_t seconds;
        std::optional<std::string> text;
    } cases[] = {
        {0, "1970-01-01T00:00:00+00:00"},
        {-1, "1969-12-31T23:59:59+00:00"},
        {951782400, "2000-02-29T00:00:00+00:00"},
        {253402300799, "9999-12-31T23:59:59+00:00"},
        {253402300800, "+10000-01-01T00:00:00+00:00"},
        {INT64_MAX, std::nullopt},
        {INT64_MIN, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rfc3339_utc_seconds(c.seconds), c.text) << c.seconds;
}

TEST(PowerToolsMapping, GraphqlBodyAndResult) {
    // Variables that are not given are sent as null instead of being left out of the body.
    GraphQlRunReq req{"acc", "query($n:Int){ viewer { login } }", std::nullopt};
    EXPECT_EQ(graphql_request_body(req), R"({"query":"query($n:Int){ viewer { login } }","variables":null})");
    req.variables = json("{\"n\":1}");  // a text stays a text
    EXPECT_EQ(graphql_request_body(req), R"({"query":"query($n:Int){ viewer { login } }","variables":"{\"n\":1}"})");
    // Keys come out sorted at every level because the JSON library keeps objects in an ordered
    // map. A null inside the variables is kept, as it can mean something to the query.
    req.variables = json::parse(R"({"z":{"b":1,"a":[2]},"a":null})");
    EXPECT_EQ(graphql_request_body(req),
              R"({"query":"query($n:Int){ viewer { login } }","variables":{"a":null,"z":{"a":[2],"b":1}}})");

    // The HTTP status is handed on beside whatever could be read, so a 502 with an HTML page is a
    // result with null data and not an error. Only "data" and "errors" are taken, and partial data
    // stays next to its errors.
    struct Case {
        long status;
        const char* body;
        const char* result;
    } cases[] = {
        {200, R"({"data":{"viewer":{"login":"me"}},"extensions":{}})",
         R"({"status":200,"data":{"viewer":{"login":"me"}},"errors":null})"},
        {200, R"({"data":{"a":null},"errors":[{"message":"partial"}]})",
         R"({"status":200,"data":{"a":null},"errors":[{"message":"partial"}]})"},
        {401, R"({"message":"Bad credentials"})", R"({"status":401,"data":null,"errors":null})"},
        {502, "<html><body>Bad gateway</body></html>", R"({"status":502,"data":null,"errors":null})"},
        {200, "[1,2]", R"({"status":200,"data":null,"errors":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(records::to_json(graphql_result(c.status, c.body)), c.result) << c.body;
}

// ---- VPN status -------------------------------------------------------------------------------

TEST(VpnStatusReading, EachProgramsOutput) {
    // The first address under "Self" wins, and the outer list is used only when that one gives
    // none. Any valid JSON counts as running, even "[1]"; text that is not JSON does not. An
    // address that is a number is ignored.
    struct Case {
        const char* out;
        bool running;
        std::optional<std::string> ip;
    } tailscale[] = {
        {R"({"TailscaleIPs":["100.1.1.1"],"Self":{"TailscaleIPs":["100.2.2.2","fd7a::1"]}})", true, "100.2.2.2"},
        {R"({"TailscaleIPs":["100.1.1.1"],"Self":{"TailscaleIPs":[]}})", true, "100.1.1.1"},
        {R"({"TailscaleIPs":[],"Self":{"TailscaleIPs":[7]}})", true, std::nullopt},
        {"[1]", true, std::nullopt},
        {"not json", false, std::nullopt},
    };
    for (const auto& c : tailscale) {
        VpnStatus s;
        read_tailscale_status(c.out, s);
        EXPECT_EQ(s.tailscale_running, c.running) << c.out;
        EXPECT_EQ(s.tailscale_ip, c.ip) << c.out;
    }
    // Names may be parted by spaces, tabs or line breaks in any mix, and no empty names come out.
    EXPECT_EQ(read_wireguard_interfaces("wg0 wg1\n  wg-home\t\n"), (std::vector<std::string>{"wg0", "wg1", "wg-home"}));
    EXPECT_EQ(read_wireguard_interfaces(""), std::vector<std::string>{});
    // Routes are picked by their text: the "tun", "utun" and "wg" lines stay, while the default
    // route and the tailscale0 line go. Lines are trimmed, including the carriage return. The byte
    // 0xFF is not valid UTF-8 and becomes U+FFFD, so the result can still be written as JSON.
    EXPECT_EQ(read_vpn_routes("default via 10.0.0.1 dev eth0\r\n 10.8.0.0/24 dev tun0 scope link \r\n"
                              "100.64.0.0/10 dev tailscale0\n10.9.0.0/16 dev wg0\nfe80::/64 dev utun3\n"
                              "10.1.0.0/16 dev eth1 proto \xff" "wgx"),
              (std::vector<std::string>{"10.8.0.0/24 dev tun0 scope link", "10.9.0.0/16 dev wg0",
                                        "fe80::/64 dev utun3", "10.1.0.0/16 dev eth1 proto \xef\xbf\xbdwgx"}));
}

class VpnProbe : public ::testing::Test {
protected:
    // A stub is a small shell script under the real program's name. It needs the execute
    // permission, or the probe could not start it.
    fs::path stub(const std::string& name, const std::string& script) {
        fs::create_directories(bin_);
        auto path = bin_ / name;
        write_file(path, "#!/bin/sh\n" + script);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    test::TempEnv env_;
    // This is built from env_, so it has to be declared after it; members are initialised in the
    // order of their declaration.
    fs::path bin_ = env_.root() / "bin";
};

TEST_F(VpnProbe, NoProgramsGiveTheDefaults) {
    fs::create_directories(bin_);
    // The search path holds nothing but this empty folder, so programs installed on the test
    // machine can't affect the result.
    env_.set("PATH", bin_.string());
    EXPECT_EQ(detect_vpn_status(), VpnStatus{});
    EXPECT_EQ(records::to_json(detect_vpn_status()),
              R"({"tailscale_running":false,"tailscale_ip":null,"wireguard_interfaces":[],"generic_vpn_routes":[]})");
}

TEST_F(VpnProbe, StubsGiveEveryField) {
    // Each stub reads its standard input first: it must be closed, or the probe would hang.
    stub("tailscale", "cat >/dev/null\n[ \"$1 $2\" = 'status --json' ] || exit 3\n"
                      "echo '{\"Self\":{\"TailscaleIPs\":[\"100.101.102.103\"]}}'\n");
    // The stub leaves with status 3 unless it gets exactly these arguments, so a probe that asked
    // differently would lose the field. The names are spread over two lines to show that both are
    // read.
    stub("wg", "cat >/dev/null\n[ \"$1 $2\" = 'show interfaces' ] || exit 3\necho 'wg0 wg1'; echo wg2\n");
    // The last route has no line break after it and the one before it ends in a space; both must
    // arrive whole and trimmed.
    stub("ip", "cat >/dev/null\n[ \"$1\" = route ] || exit 3\n"
               "printf 'default via 10.0.0.1 dev eth0\\n10.8.0.0/24 dev tun0 \\n10.9.0.0/16 dev wg1'\n");
    env_.set("PATH", bin_.string());
    VpnStatus want{true, "100.101.102.103", {"wg0", "wg1", "wg2"}, {"10.8.0.0/24 dev tun0", "10.9.0.0/16 dev wg1"}};
    EXPECT_EQ(detect_vpn_status(), want);

    // A failing program contributes nothing, the others still do.
    stub("tailscale", "echo '{\"Self\":{\"TailscaleIPs\":[\"100.1.1.1\"]}}'; exit 1\n");
    // The stub now prints a perfectly readable answer but exits with 1, so it is the exit status
    // that makes the probe discard it.
    want.tailscale_running = false;
    want.tailscale_ip = std::nullopt;
    EXPECT_EQ(detect_vpn_status(), want);
}

TEST_F(VpnProbe, AProgramThatHangsIsKilledAndCountedMissing) {
    // With exec, sleep takes the shell's place, so killing the started process ends the sleep too.
    // A separate child would live on and could hold the output pipe open. The answer printed
    // beforehand must not count.
    stub("tailscale", "echo '{}'; exec sleep 60\n");
    stub("wg", "echo wg0\n");
    // Here the system folders are needed because sleep is a program of its own. A real "ip" may
    // therefore be found as well, which is why the routes are not checked below.
    env_.set("PATH", bin_.string() + ":/usr/bin:/bin");
    const auto start = std::chrono::steady_clock::now();
    VpnStatus got = detect_vpn_status(std::chrono::milliseconds(300));
    // Three seconds leave ample room above the limit of 300 milliseconds and are still far below
    // the stub's 60 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(got.tailscale_running);
    EXPECT_EQ(got.wireguard_interfaces, std::vector<std::string>{"wg0"});
}

// ---- settings kept in forge-tools.toml -----------------------------------------------------

class ToolSettings : public ::testing::Test {
protected:
    // The store is remembered for the whole process, so it is dropped on both sides of a test;
    // otherwise one test would see the settings of another's folder.
    void SetUp() override { forget_forge_tools_store(); }
    void TearDown() override { forget_forge_tools_store(); }
    fs::path file() const { return env_.program_config_dir() / "forge-tools.toml"; }
    test::TempEnv env_;
};

TEST_F(ToolSettings, TrustedHostsAreTrimmedLoweredAndKeptOnce) {
    // The duplicate and the capital letter come from the file, not from a request. They stay until
    // a request touches them, because only the host in a request is trimmed and lowered.
    write_file(file(), "trusted_hosts = [\"dup.test\", \"Kept\", \"dup.test\"]\n");
    struct Step {
        CertTrustReq req;
        // This is the full list after each step, and the steps build on each other. The first host
        // ends in U+2003, a space outside ASCII, which is trimmed too. "DUP.test" is lowered,
        // found and not added again, and taking "dup.test" out removes both copies.
        std::vector<std::string> after;
    } steps[] = {
        {{" \tGit.Example.ORG\xe2\x80\x83", true}, {"dup.test", "Kept", "dup.test", "git.example.org"}},
        {{"git.example.org", true}, {"dup.test", "Kept", "dup.test", "git.example.org"}},
        {{"DUP.test", true}, {"dup.test", "Kept", "dup.test", "git.example.org"}},
        {{"absent.test", false}, {"dup.test", "Kept", "dup.test", "git.example.org"}},
        {{"dup.test", false}, {"Kept", "git.example.org"}},
        {{"Kept", false}, {"Kept", "git.example.org"}},  // compared after lowering: "kept" is not there
    };
    for (const auto& s : steps) {
        EXPECT_EQ(forge_cert_trust_set_body(s.req), s.after) << s.req.host;
        // Saved every time, changed or not: a note added to the file by hand is gone.
        const std::string saved = read_file(file());
        EXPECT_EQ(saved.find("# note"), std::string::npos) << s.req.host;
        write_file(file(), saved + "# note\n");
    }
    // The host is checked after trimming, so a text of spaces and line breaks counts as missing.
    EXPECT_EQ(test::error_of([] { forge_cert_trust_set_body({" \n ", true}); }), "invalid argument: host is required");
    // Forgetting the store forces a read from disk, so the list compared next is the saved one and
    // not the one in memory.
    forget_forge_tools_store();
    EXPECT_EQ(forge_cert_trust_get_body(), (std::vector<std::string>{"Kept", "git.example.org"}));
}

TEST_F(ToolSettings, ProxyIsSavedPrivatelyAndBecomesTheProgramsSetting) {
    // (A proxy with a password keeps it in the credential store: the keyring tests of the
    // commands cover that.)
    ProxyConfig cfg{"http://127.0.0.1:3128", " ", "", "http://pac/x.pac"};
    EXPECT_EQ(forge_proxy_set_body(cfg), cfg);
    // Mode 0600 lets only the owner read the file.
    EXPECT_EQ(test::mode_of(file()), 0600u);
    // The program's setting has no place for pac_url, which is only stored. The single space in
    // the second field is passed on as it is and does not count as empty.
    EXPECT_EQ(process::proxy_override(), (process::ProxyVariables{"http://127.0.0.1:3128", " ", ""}));

    // A child started afterwards gets the variables; an empty one is removed, whatever the
    // inherited environment holds; the command's own variables still win.
    env_.set("no_proxy", "inherited");
    env_.set("NO_PROXY", "inherited");
    // The command sets only the lower-case https_proxy, so the output should show "mine" there and
    // the program's single space under HTTPS_PROXY.
    process::Command cmd{.program = "env", .env = {{"https_proxy", "mine"}}};
    auto out = process::run(cmd);
    ASSERT_TRUE(out && out->success());
    // Programs differ in which spelling they read, so the variable is expected under both its
    // upper-case and its lower-case name.
    EXPECT_NE(out->out.find("HTTP_PROXY=http://127.0.0.1:3128\n"), std::string::npos);
    EXPECT_NE(out->out.find("http_proxy=http://127.0.0.1:3128\n"), std::string::npos);
    EXPECT_NE(out->out.find("HTTPS_PROXY= \n"), std::string::npos);
    EXPECT_NE(out->out.find("https_proxy=mine\n"), std::string::npos);
    EXPECT_EQ(out->out.find("no_proxy="), std::string::npos);
    EXPECT_EQ(out->out.find("NO_PROXY="), std::string::npos);

    // After a restart the stored value is read back, pac_url included.
    forget_forge_tools_store();
    EXPECT_EQ(forge_proxy_get_body(), cfg);

    // A value that cannot stand in the environment is refused before anything is stored.
    for (std::string bad : {std::string("http://a\0b", 10), std::string("http://a\r\nX: y"), std::string("x\n")}) {
        ProxyConfig worse = cfg;
        worse.no_proxy = bad;
        EXPECT_EQ(test::error_of([&] { forge_proxy_set_body(worse); }),
                  "invalid argument: proxy settings must not contain NUL, CR or LF");
    }
    forget_forge_tools_store();
    EXPECT_EQ(forge_proxy_get_body(), cfg);

    // An address holding a control character anywhere (a line break would split the request line
    // or the variable it goes into) is refused naming the field, nothing stored; one that spells
    // them percent-encoded, an IPv6 host, a port, a user or another scheme is kept.
    const struct {
        // Two of the addresses are written as adjoining literals because a hex escape takes in
        // every hex digit that follows: "\x01" run together with "28" would be read as one number.
        // The address with a NUL again needs its length, 28.
        std::string address;
        bool kept;
    } addresses[] = {
        {"http://proxy.test:3128\r\nX-Injected: 1", false},
        {"http://proxy.test:3128/\n", false},
        {"http://proxy\t.test:3128", false},
        {"http://proxy.test:31\x01" "28", false},
        {"http://us\x1f" "er@proxy.test:3128", false},
        {"http://user@proxy.test:3128\x7f", false},
        {std::string("http://us\0er@proxy.test:3128", 28), false},
        {"http://proxy.test:3128/\xc2\x85", false},  // U+0085, a C1 control
        {"http://proxy.test:3128/%0d%0a", true},
        {"http://[::1]:3128", true},
        {"socks5://proxy.test:1080", true},
        {"http://user@proxy.test:3128", true},
    };
    for (const auto& a : addresses) {
        // Each address is tried in both fields, since the error has to name the field it was found
        // in.
        for (const bool secure : {false, true}) {
            SCOPED_TRACE(a.address + (secure ? " (https)" : " (http)"));
            // The conditional below yields the field itself and not a copy, so the assignment
            // changes just one of the two addresses.
            ProxyConfig asked = cfg;
            (secure ? asked.https_proxy : asked.http_proxy) = a.address;
            if (a.kept) {
                EXPECT_EQ(forge_proxy_set_body(asked), asked);
                // This puts cfg back after an accepted address, so the next refused one can be
                // compared with a known state.
                forge_proxy_set_body(cfg);
                continue;
            }
            EXPECT_EQ(test::error_of([&] { forge_proxy_set_body(asked); }),
                      secure ? "invalid argument: HTTPS proxy address cannot contain control characters"
                             : "invalid argument: HTTP proxy address cannot contain control characters");
            // A refusal must leave both places alone: the setting the program is using, and the
            // stored one, which is read afresh after forgetting the store.
            EXPECT_EQ(process::proxy_override(), (process::ProxyVariables{"http://127.0.0.1:3128", " ", ""}));
            forget_forge_tools_store();
            EXPECT_EQ(forge_proxy_get_body(), cfg);
        }
    }

    // All empty removes every variable.
    EXPECT_EQ(forge_proxy_set_body({}), ProxyConfig{});
    // The test's own environment still holds the inherited no_proxy values set above, so their
    // absence from the child shows that they are removed and not merely left unset.
    out = process::run({.program = "env"});
    ASSERT_TRUE(out);
    for (const char* name : {"HTTP_PROXY=", "http_proxy=", "HTTPS_PROXY=", "https_proxy=", "NO_PROXY=", "no_proxy="})
        EXPECT_EQ(out->out.find(std::string("\n") + name), std::string::npos) << name;
}

TEST_F(ToolSettings, AFailedSaveLeavesTheProgramsProxyAsItWas) {
    ASSERT_EQ(forge_proxy_set_body({"http://a:1", "", "", ""}).http_proxy, "http://a:1");
    fs::remove(file());
    // The file has to be removed first, as a folder can't be made where a file of that name
    // exists.
    fs::create_directory(file());  // nothing can be written there
    EXPECT_EQ(test::app_error_of([] { forge_proxy_set_body({"http://b:2", "", "", ""}); }).kind(), ErrorKind::Io);
    // The program's setting follows a save that worked. Changed before the save, it would now
    // point to "b" while nothing of the kind was stored.
    EXPECT_EQ(process::proxy_override()->http_proxy, "http://a:1");
    // The folder is cleared away so that the last save can succeed; it resets the process-wide
    // proxy, which would otherwise reach the tests that run after this one.
    fs::remove(file());
    forge_proxy_set_body({});
}

TEST_F(ToolSettings, SavedQueriesSurviveARestartAndDeleteRemovesEveryCopy) {
    // Variables that are not given are stored as empty text, so a saved query has no separate
    // "absent" state.
    GraphQlSaveReq req{"mine", "{ viewer { login } }", std::nullopt, state::ForgeKind::github};
    auto first = forge_graphql_save_body(req);
    EXPECT_TRUE(first.id.starts_with("q-")) << first.id;
    EXPECT_EQ(first.variables, "");
    req.variables = "{\"n\":1}";
    // Saving under a name already in use adds a second entry and does not replace the first, and
    // the list keeps the order of saving.
    auto second = forge_graphql_save_body(req);

    forget_forge_tools_store();
    EXPECT_EQ(forge_graphql_saved_list_body(), (std::vector<GraphQlSavedQuery>{first, second}));
    EXPECT_EQ(test::mode_of(file()), 0600u);

    // Two entries with one id (saved within the same millisecond) both go.
    write_file(file(), "[[saved_queries]]\nid = \"q-1\"\nname = \"a\"\nquery = \"x\"\nvariables = \"\"\nprovider = \"gitlab\"\n"
                       "[[saved_queries]]\nid = \"q-1\"\nname = \"b\"\nquery = \"y\"\nvariables = \"\"\nprovider = \"gitea\"\n"
                       "[[saved_queries]]\nid = \"q-2\"\nname = \"c\"\nquery = \"z\"\nvariables = \"\"\nprovider = \"custom\"\n");
    forget_forge_tools_store();
    forge_graphql_delete_body("q-1");
    // Deleting an id that does not exist is not an error and leaves the list alone.
    forge_graphql_delete_body("q-absent");
    forget_forge_tools_store();
    auto left = forge_graphql_saved_list_body();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, "q-2");
}

// A save cut short between writing its temporary sibling and renaming it leaves the old file as
// it was, and the next run reads that file.
TEST_F(ToolSettings, ACrashBeforeTheRenameLeavesTheOldFile) {
    forge_cert_trust_set_body({"kept.test", true});
    const std::string before = read_file(file());
    // The leftover stops in the middle of a value, so it could not be read as settings if the
    // loader picked it up by mistake.
    write_file(file().parent_path() / ".forge-tools.toml.tmp-999999-1-abcdef", "trusted_hosts = [\"half");
    forget_forge_tools_store();
    EXPECT_EQ(forge_cert_trust_get_body(), std::vector<std::string>{"kept.test"});
    // A leftover temporary file must not block later saves either: the next one still adds its
    // host and leaves the file private.
    EXPECT_EQ(forge_cert_trust_set_body({"next.test", true}), (std::vector<std::string>{"kept.test", "next.test"}));
    EXPECT_EQ(test::mode_of(file()), 0600u);
}

}  // namespace
}  // namespace qm::forge
