// Reading a named request out of an HTTP request bundle, and checking an environment before it
// is stored: the texts a user gets for each mistake, the limits at their edges, and secrets that
// stay markers.
#include "features/addons/workbench/http_request.hpp"

#include <gtest/gtest.h>

#include "error_text.hpp"

namespace qm::addons {
namespace {

using Vars = std::map<std::string, std::string>;

// BRACES holds text that looks like a placeholder, so putting it in shows what happens when a
// value, not the bundle, brings braces into a URL. HOST lets the loopback test reach the host name
// through a placeholder too.
const Vars kVars = {{"BASE", "https://api.example.com"}, {"TEAM", "core"}, {"BRACES", "{{x}}"}, {"HOST", "localhost"}};
// TOKEN is the one declared secret, so a bundle naming any other secret, or the same name with a
// space in front, has to be refused.
const std::vector<std::string> kSecrets = {"TOKEN"};

ParsedHttpRequest parse(std::string_view bundle, std::string_view name = "users") {
    return parse_http_request(bundle, name, kVars, kSecrets);
}
// Runs the same parse as the helper above but keeps only the error text. The expected texts
// therefore carry the "invalid argument: " prefix.
std::string refusal(std::string_view bundle, std::string_view name = "users") {
    return test::error_of([&] { parse(bundle, name); });
}

// One bundle covers how a block is found, what is skipped before the request line, and how
// placeholders differ between plain values and secrets.
TEST(HttpRequest, ReadsTheFirstBlockOfItsNameWithValuesPutIn) {
    // The GET above the first heading belongs to no block and must not be picked up. Lines end in
    // CRLF until the second "users" heading, which ends in a bare LF, so both endings have to work
    // in one bundle.
    const std::string bundle =
        "GET https://ignored.example.com\r\n"
        "### other\r\n"
        "GET https://other.example.com\r\n"
        "###   users   \r\n"
        "# list the {{TEAM}} team\r\n"
        "\r\n"
        "=== src/api.http ===\r\n"
        "POST {{BASE}}/teams/{{TEAM}}{{TEAM}}/users?x=1\r\n"
        "Authorization: Bearer {{ secret:TOKEN }}\r\n"
        "X-Team:   {{TEAM}}  \r\n"
        "# Not-A-Comment: kept\r\n"
        "\r\n"
        "{\"team\": \"{{TEAM}}\"}\r\n"
        "== stays\r\n"
        "### users\n"
        "GET https://second.example.com";
    // "###   users   " matches "users" once the spaces around the name are dropped, and the first
    // of the two blocks with that name wins. The comment, the blank line and the "=== ... ==="
    // line are all passed over before the POST line is read as the request.
    const auto r = parse(bundle);
    EXPECT_EQ(r.request_name, "users");
    EXPECT_EQ(r.method, "POST");
    // Two placeholders side by side are both replaced, with nothing put between them:
    // {{TEAM}}{{TEAM}} gives "corecore".
    EXPECT_EQ(r.url.href(), "https://api.example.com/teams/corecore/users?x=1");
    EXPECT_EQ(r.host, "api.example.com");
    // The secret stays a marker, but its inner spaces go: "{{ secret:TOKEN }}" becomes
    // "{{secret:TOKEN}}". Header values are trimmed. After the request line a leading "#" no
    // longer starts a comment, so that line is a header whose name includes the "#".
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Authorization", "Bearer {{secret:TOKEN}}"}, {"X-Team", "core"}, {"# Not-A-Comment", "kept"}};
    EXPECT_EQ(r.headers, headers);
    // CRLF inside the body becomes LF, and the line break before the next heading is not part of
    // the body. A line starting with only two equals signs is ordinary body text.
    EXPECT_EQ(r.body, "{\"team\": \"core\"}\n== stays");
    EXPECT_EQ(r.referenced_secrets, std::set<std::string>{"TOKEN"});

    // The last block, without a final line feed, and a block of four hashes named "#".
    EXPECT_EQ(parse("### a\nGET https://a.example.com\n### users\nHEAD https://b.example.com", "users").method, "HEAD");
    // The first three hashes are the heading mark and the rest is the name, so "####" names the
    // block "#".
    EXPECT_EQ(parse("####\nPATCH https://c.example.com\n", "#").method, "PATCH");
}

// Each bundle is checked for its exact text, so a change in the order of the rules shows up as the
// wrong message and not just as a different failure.
TEST(HttpRequest, RefusesWithTheTextOfTheFirstRuleBroken) {
    struct Case {
        std::string bundle;
        std::string text;
    };
    // One byte over the limit; the edge test below sends exactly the limit and expects it to pass.
    const std::string big_body(kHttpBodyLimit + 1, 'b');
    std::string many_headers = "### users\nGET https://a.example.com\n";
    // The counter runs from 0 to 100, which makes 101 headers with different names, one more than
    // allowed.
    for (int i = 0; i < 101; ++i) many_headers += "X-" + std::to_string(i) + ": v\n";
    // Placeholders are resolved before the request line is judged: "GET {{BASE" reports the open
    // placeholder, not a bad URL. Spaces around the whole placeholder are trimmed, so "{{   }}"
    // names the variable ''. Spaces after "secret:" are kept, so ' TOKEN' is not TOKEN. BRACES is
    // refused with the secrets text although it names no secret, because its value puts braces
    // into the URL.
    const Case cases[] = {
        {"### other\nGET https://a.example.com", "No HTTP request named 'users' was found."},
        {"### users\nGET {{BASE", "An HTTP variable placeholder is unclosed."},
        {"### users\nGET {{secret:OTHER}}", "Secret 'OTHER' is not declared by this environment."},
        {"### users\nGET {{secret: TOKEN}}", "Secret ' TOKEN' is not declared by this environment."},
        {"### users\nGET {{   }}", "Environment variable '' is not configured."},
        {"### users\nGET {{MISSING}}", "Environment variable 'MISSING' is not configured."},
        {"### users\n# only a comment\n\n", "The named request has no request line."},
        {"### users\nget https://a.example.com", "The HTTP method is not supported."},
        {"### users\nTRACE https://a.example.com", "The HTTP method is not supported."},
        {"### users\nGET", "The named request has no URL."},
        {"### users\nGET https://a.example.com HTTP/1.1", "The HTTP request line is malformed."},
        {"### users\nGET https://a.example.com/{{secret:TOKEN}}", "Secrets cannot be interpolated into an HTTP URL."},
        {"### users\nGET https://a.example.com/{{BRACES}}", "Secrets cannot be interpolated into an HTTP URL."},
        {"### users\nGET not-a-url", "The HTTP request URL is invalid."},
        {"### users\nGET https://me@a.example.com/", "Credentials embedded in URLs are not allowed."},
        {"### users\nGET https://me:pw@a.example.com/", "Credentials embedded in URLs are not allowed."},
        {"### users\nGET http://api.example.com/", "HTTP requests require HTTPS, except for local loopback testing."},
        {"### users\nGET http://127.0.0.2/", "HTTP requests require HTTPS, except for local loopback testing."},
        {"### users\nGET ftp://a.example.com/", "HTTP requests require HTTPS, except for local loopback testing."},
        {"### users\nGET https://a.example.com\nno colon", "HTTP headers must use the 'Name: value' form."},
        {many_headers, "An HTTP request may contain at most 100 headers."},
        {"### users\nPOST https://a.example.com\n\n" + big_body, "The HTTP request body is larger than 256 KiB."},
    };
    // The bundle is cut to 80 characters in the failure message; otherwise the case with the
    // oversized body would print more than 256 KiB.
    for (const auto& c : cases) EXPECT_EQ(refusal(c.bundle), "invalid argument: " + c.text) << c.bundle.substr(0, 80);

    // The bundle here has a good "users" block, so the refusal comes from the blank name alone.
    // With both name and bundle empty, the name is still what gets reported.
    EXPECT_EQ(refusal("### users\nGET https://a.example.com", "   "), "invalid argument: Choose a named HTTP request to send.");
    EXPECT_EQ(refusal("", ""), "invalid argument: Choose a named HTTP request to send.");
}

// Values exactly on a limit must pass, the counterpart to the refusals one step beyond it.
// Upper-case LOCALHOST passes as well, so the host comparison does not depend on case.
TEST(HttpRequest, LimitsHoldAtTheirEdges) {
    // Plain HTTP to the loopback names, any port.
    for (const char* target : {"http://{{HOST}}:8080/x", "http://127.0.0.1/", "http://[::1]:9/", "http://LOCALHOST/"})
        EXPECT_EQ(parse(std::string("### users\nGET ") + target).url.scheme, "http") << target;

    std::string hundred = "### users\nGET https://a.example.com\n";
    for (int i = 0; i < 100; ++i) hundred += "X-" + std::to_string(i) + ": v\n";
    EXPECT_EQ(parse(hundred).headers.size(), 100u);

    const std::string head = "### users\nPOST https://a.example.com\n\n";
    EXPECT_EQ(parse(head + std::string(kHttpBodyLimit, 'b')).body.size(), kHttpBodyLimit);

    // The whole bundle: exactly 2 MiB is read; one byte more is refused before the name is looked at.
    std::string bundle = head + "x";
    // Padding with spaces brings the bundle to exactly the limit, and the padding counts as body.
    // The expected refusal is the one for the body, which shows that the bundle check let this
    // size through.
    bundle.resize(kHttpBundleLimit, ' ');
    EXPECT_EQ(refusal(bundle), "invalid argument: The HTTP request body is larger than 256 KiB.");
    bundle.push_back(' ');
    // The name is blank as well, which would earn its own refusal. Getting the bundle text instead
    // fixes the order: size first, then name.
    EXPECT_EQ(refusal(bundle, " "), "invalid argument: The HTTP source bundle is larger than the host limit.");
}

// Checks both what is changed on the way to the stored form and what is turned away.
TEST(HttpEnvironment, StoredFormAndRefusals) {
    // The name loses its outer spaces, a variable name may start with a digit, and the secrets
    // come back sorted with duplicates removed: B, A, B becomes A, B.
    const auto ok = validate_http_environment({"  Staging 2.x_b-c ", {{"1BASE", "v"}}, {"B", "A", "B"}});
    EXPECT_EQ(ok.name, "Staging 2.x_b-c");
    EXPECT_EQ(ok.secretNames, (std::vector<std::string>{"A", "B"}));

    // 64 variables and 64 secrets together are accepted, so the limit holds for each kind on its
    // own and not for their sum. The V and S prefixes keep the two sets from clashing.
    Vars sixty_four;
    std::vector<std::string> secrets;
    for (int i = 0; i < 64; ++i) {
        sixty_four["V" + std::to_string(i)] = "x";
        secrets.push_back("S" + std::to_string(i));
    }
    EXPECT_NO_THROW(validate_http_environment({"full", sixty_four, secrets}));

    struct Case {
        HttpEnvironmentInput input;
        std::string text;
    };
    const std::string names = "Environment names must use letters, numbers, spaces, dots, dashes, or underscores.";
    const std::string counts = "An HTTP environment may contain at most 64 variables and secrets.";
    const std::string variables = "Environment variables must use uppercase identifier names and bounded values.";
    const std::string secret = "Secret names must use uppercase identifier names.";
    // The 65 secrets all have the same name. Reduced to distinct names they would be just one, so
    // the refusal shows that the count is taken before duplicates are removed. The last case uses
    // a name that is valid in either list and is refused only for being in both.
    const Case cases[] = {
        {{"   ", {}, {}}, names},
        {{std::string(65, 'a'), {}, {}}, names},
        {{"prod/eu", {}, {}}, names},
        {{"e", {}, std::vector<std::string>(65, "SAME")}, counts},
        {{"e", {{"lower", "v"}}, {}}, variables},
        {{"e", {{"", "v"}}, {}}, variables},
        {{"e", {{"LONG", std::string(8193, 'v')}}, {}}, variables},
        // A value that would end a header line and start another one.
        {{"e", {{"TEAM", "core\r\nX-Injected: yes"}}, {}}, variables},
        {{"e", {{"TEAM", "core\nX"}}, {}}, variables},
        {{"e", {}, {"token"}}, secret},
        {{"e", {}, {""}}, secret},
        {{"e", {{"TOKEN", "v"}}, {"TOKEN"}}, "A name cannot be both a plain environment variable and a secret."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::error_of([&] { validate_http_environment(c.input); }), "invalid argument: " + c.text) << c.input.name;
    // 8192 characters are accepted, while the case above with 8193 is refused, which puts the edge
    // between them.
    EXPECT_NO_THROW(validate_http_environment({"e", {{"LONG", std::string(8192, 'v')}}, {}}));
}

}  // namespace
}  // namespace qm::addons
