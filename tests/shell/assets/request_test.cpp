#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/assets/front_end_assets.hpp"
#include "temp_env.hpp"

namespace qm::assets {
const FrontEndAssets& fixture_front_end();
}

namespace {

using qm::assets::answer_request;
using qm::assets::fixture_front_end;
using qm::assets::HashKind;
using qm::assets::PolicyHash;
using qm::assets::policy_with_hashes;

constexpr std::string_view kPolicy =
    "default-src 'self' ipc: http://ipc.example; img-src 'self' data:; script-src 'self' https://challenge.example; "
    "frame-src https://challenge.example; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
    "connect-src 'self' ipc: http://ipc.example https://challenge.example; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'; form-action 'none'";

std::string fixture(const std::string& rel) {
    return qm::test::read_file(std::filesystem::path(QM_FIXTURE_DIST) / rel);
}

struct RequestCase {
    const char* path;
    const char* served_name;
    const char* file;  // the fixture file whose bytes are served
    const char* content_type;
};

TEST(AnswerRequest, ResolvesPathsToFiles) {
    const RequestCase cases[] = {
        {"/", "index.html", "index.html", "text/html"},
        {"", "index.html", "index.html", "text/html"},
        {"/index.html", "index.html", "index.html", "text/html"},
        {"/index", "index.html", "index.html", "text/html"},
        {"/?x=1", "index.html", "index.html", "text/html"},
        // Client-side routes and folders without a page of their own end at the entry page.
        {"/settings/accounts", "index.html", "index.html", "text/html"},
        {"/settings/accounts/", "index.html", "index.html", "text/html"},
        {"/assets/", "index.html", "index.html", "text/html"},
        {"/INDEX.HTML", "index.html", "index.html", "text/html"},
        // A folder with its own page, and a page by its name without ".html".
        {"/docs", "docs/index.html", "docs/index.html", "text/html"},
        {"/docs/", "docs/index.html", "docs/index.html", "text/html"},
        {"/docs/guide", "docs/guide.html", "docs/guide.html", "text/html"},
        // Query and fragment are cut before the lookup.
        {"/assets/index-AbCd1234.js?v=2#top", "assets/index-AbCd1234.js", "assets/index-AbCd1234.js", "text/javascript"},
        {"/assets/index-AbCd1234.js#top?v=2", "assets/index-AbCd1234.js", "assets/index-AbCd1234.js", "text/javascript"},
        // Percent escapes, also in the tag part of the name.
        {"/assets/chunk%2DAb-9_xYz.js", "assets/chunk-Ab-9_xYz.js", "assets/chunk-Ab-9_xYz.js", "text/javascript"},
        {"/assets/chunk-Ab%2d9%5FxYz.js", "assets/chunk-Ab-9_xYz.js", "assets/chunk-Ab-9_xYz.js", "text/javascript"},
        {"%2Findex.html", "index.html", "index.html", "text/html"},
        {"/media/caf%C3%A9.txt", "media/caf\u00e9.txt", "media/caf\u00e9.txt", "text/plain"},
        {"/media/caf\u00e9.txt", "media/caf\u00e9.txt", "media/caf\u00e9.txt", "text/plain"},
        // Bytes that are not UTF-8 become U+FFFD: one per maximal ill-formed part.
        {"/media/%FF.txt", "media/\uFFFD.txt", "media/\uFFFD.txt", "text/plain"},
        {"/media/%E2%82.txt", "media/\uFFFD.txt", "media/\uFFFD.txt", "text/plain"},
        {"/media/%ED%A0%80.txt", "index.html", "index.html", "text/html"},  // surrogate: three U+FFFD
        {"/media/%C0%AF.txt", "index.html", "index.html", "text/html"},     // overlong: two U+FFFD
        {"/media/caf%C3.txt", "index.html", "index.html", "text/html"},
        // A "%" that does not start an escape stays as it is.
        {"/assets/index-AbCd1234.js%", "index.html", "index.html", "text/html"},
        {"/%zz", "index.html", "index.html", "text/html"},
        {"/%4", "index.html", "index.html", "text/html"},
        // The other kinds of file, by name or, without a known extension, by their bytes.
        {"/assets/index-Qw12Er34.css", "assets/index-Qw12Er34.css", "assets/index-Qw12Er34.css", "text/css"},
        {"/icon.svg", "icon.svg", "icon.svg", "image/svg+xml"},
        {"/icon.png", "icon.png", "icon.png", "image/png"},
        {"/media/badge", "media/badge", "media/badge", "image/png"},
        {"/media/blob.dat", "media/blob.dat", "media/blob.dat", "application/octet-stream"},
        {"/assets/empty-M0n0p0q0.js", "assets/empty-M0n0p0q0.js", "assets/empty-M0n0p0q0.js", "text/javascript"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = answer_request(fixture_front_end(), c.path, kPolicy);
        EXPECT_EQ(r.served_name, c.served_name);
        EXPECT_EQ(std::string(r.body.begin(), r.body.end()), fixture(c.file));
        EXPECT_EQ(r.content_type, c.content_type);
        EXPECT_EQ(r.policy.has_value(), std::string_view(c.served_name).ends_with(".html"));
    }
}

TEST(AnswerRequest, PagesCarryThePolicyWithEveryScriptHash) {
    const auto& assets = fixture_front_end();
    const auto& scripts = assets.data().script_hashes;
    for (const char* path : {"/", "/settings/accounts", "/docs/guide"}) {
        SCOPED_TRACE(path);
        const auto r = answer_request(assets, path, kPolicy);
        ASSERT_TRUE(r.policy.has_value());
        std::string script_src = "script-src 'self' https://challenge.example";
        for (const auto& h : assets.page_policy_hashes(r.served_name)) script_src += " " + std::string(h.source);
        EXPECT_EQ(*r.policy, policy_with_hashes(kPolicy, assets.page_policy_hashes(r.served_name)));
        EXPECT_NE(r.policy->find("; " + script_src + "; frame-src"), std::string::npos) << *r.policy;
        for (const auto& h : scripts) EXPECT_NE(r.policy->find(std::string(h)), std::string::npos);
    }
}

TEST(PolicyWithHashes, AppendsSourcesToTheirDirectives) {
    const std::vector<PolicyHash> scripts{{HashKind::Script, "'sha256-A='"}, {HashKind::Script, "'sha256-B='"}};
    struct Case {
        std::string_view configured;
        std::vector<PolicyHash> hashes;
        std::string_view expected;
    };
    const Case cases[] = {
        {"default-src 'self'; script-src 'self' https://c.example; object-src 'none'", scripts,
         "default-src 'self'; script-src 'self' https://c.example 'sha256-A=' 'sha256-B='; object-src 'none'"},
        // 'self' goes in first where the directive lacks it, before the hashes.
        {"script-src https://c.example; img-src data:", scripts,
         "script-src https://c.example 'self' 'sha256-A=' 'sha256-B='; img-src data:"},
        {"script-src 'SELF'", scripts, "script-src 'SELF' 'sha256-A=' 'sha256-B='"},
        // Only the directive name counts: a source named like the keyword elsewhere does not.
        {"img-src 'self'; script-src https://c.example", scripts,
         "img-src 'self'; script-src https://c.example 'self' 'sha256-A=' 'sha256-B='"},
        // Style sources go to style-src, script sources to script-src.
        {"script-src 'self'; style-src 'self' 'unsafe-inline'",
         {{HashKind::Style, "'sha256-S='"}, {HashKind::Script, "'sha256-A='"}},
         "script-src 'self' 'sha256-A='; style-src 'self' 'unsafe-inline' 'sha256-S='"},
        {"style-src 'unsafe-inline'", {{HashKind::Style, "'sha256-S='"}}, "style-src 'unsafe-inline' 'self' 'sha256-S='"},
        // Nothing to add: the policy stays as configured.
        {"script-src https://c.example; img-src data:", {}, "script-src https://c.example; img-src data:"},
        {"default-src 'self'; style-src 'self'", scripts, "default-src 'self'; style-src 'self'; script-src 'self' 'sha256-A=' 'sha256-B='"},
        {"  script-src 'self' ;img-src data:;  ", scripts, "script-src 'self' 'sha256-A=' 'sha256-B='; img-src data:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(policy_with_hashes(c.configured, c.hashes), c.expected);
    }
}

}  // namespace
