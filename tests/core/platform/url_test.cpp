#include "core/platform/url.hpp"

#include <gtest/gtest.h>

namespace qm::url {
namespace {

struct Parsed {
    std::string input;
    std::string href;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::string path;
};

TEST(UrlParse, SerialisesLikeTheStandard) {
    const std::vector<Parsed> cases = {
        // scheme and host lower-cased, default port dropped, empty special path becomes "/"
        {"HTTPS://User:Pa%20ss@EXAMPLE.com:443", "https://User:Pa%20ss@example.com/", "example.com", {}, "/"},
        {"http://example.com:80/a", "http://example.com/a", "example.com", {}, "/a"},
        {"http://example.com:8080/a", "http://example.com:8080/a", "example.com", 8080, "/a"},
        {"ws://h:80/", "ws://h/", "h", {}, "/"},
        {"wss://h:443/", "wss://h/", "h", {}, "/"},
        {"ftp://h:21/x", "ftp://h/x", "h", {}, "/x"},
        {"https://h:0/", "https://h:0/", "h", 0, "/"},
        {"https://h:00443/", "https://h/", "h", {}, "/"},
        // path: percent-encoding set, dot segments, backslashes in special schemes
        {"https://h/a b/\"q\"/<>/`{}/^", "https://h/a%20b/%22q%22/%3C%3E/%60%7B%7D/^", "h", {}, "/a%20b/%22q%22/%3C%3E/%60%7B%7D/^"},
        {"https://h/a/./b/../c/%2e%2E/d", "https://h/a/d", "h", {}, "/a/d"},
        {"https://h/a/..", "https://h/", "h", {}, "/"},
        {"https:\\\\h\\a\\b", "https://h/a/b", "h", {}, "/a/b"},
        {"https:h/x", "https://h/x", "h", {}, "/x"},
        {"https://h/caf\xC3\xA9", "https://h/caf%C3%A9", "h", {}, "/caf%C3%A9"},
        {"https://h/%41%zz", "https://h/%41%zz", "h", {}, "/%41%zz"},
        // tabs and newlines vanish; leading and trailing controls and spaces are trimmed
        {"  \thttps://ex\nample.com/a\r\nb  ", "https://example.com/ab", "example.com", {}, "/ab"},
        // user info: the last "@" ends it, the first ":" splits it
        {"https://a@b:c@d@host/", "https://a%40b:c%40d@host/", "host", {}, "/"},
        {"https://@host/", "https://host/", "host", {}, "/"},
        // query and fragment
        {"https://h/p?q=1 2&x='#frag ment", "https://h/p?q=1%202&x=%27#frag%20ment", "h", {}, "/p"},
        {"qvx://h/p?a'b", "qvx://h/p?a'b", "h", {}, "/p"},
        // hosts: IPv4 in its many forms, IPv6 compressed, percent-decoded domains
        {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1", {}, "/"},
        {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1", {}, "/"},
        {"http://0300.0250.0.1./", "http://192.168.0.1/", "192.168.0.1", {}, "/"},
        {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/", "[::1]", 8080, "/"},
        {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/", "[2001:db8::1:0:0:1]", {}, "/"},
        {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]", {}, "/"},
        {"http://ex%41mple.com/", "http://example.com/", "example.com", {}, "/"},
        {"https://B\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example/", "xn--bcher-kva.example", {}, "/"},
        {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example/", "xn--bcher-kva.example", {}, "/"},
        // non-special schemes keep host case and spell out their path
        {"qvx-sec://vault/a b", "qvx-sec://vault/a%20b", "vault", {}, "/a%20b"},
        {"QVX-SEC://Vault/ci-token", "qvx-sec://Vault/ci-token", "Vault", {}, "/ci-token"},
        {"qvx-sec://vault:80/x", "qvx-sec://vault:80/x", "vault", 80, "/x"},
        {"qvx-sec://vault", "qvx-sec://vault", "vault", {}, ""},
        {"qvx-sec://vault/", "qvx-sec://vault/", "vault", {}, "/"},
        {"qvx-sec://vault/a/../b", "qvx-sec://vault/b", "vault", {}, "/b"},
        {"qvx-sec://vault/a\\b", "qvx-sec://vault/a\\b", "vault", {}, "/a\\b"},
        {"git+ssh://h/x", "git+ssh://h/x", "h", {}, "/x"},
        {"foo:/a/b", "foo:/a/b", {}, {}, "/a/b"},
        {"mailto:Joe Doe@example.com", "mailto:Joe Doe@example.com", {}, {}, "Joe Doe@example.com"},
        {"foo:\x01x", "foo:%01x", {}, {}, "%01x"},
        // file URLs
        {"file:///etc/hosts", "file:///etc/hosts", "", {}, "/etc/hosts"},
        {"file://localhost/etc", "file:///etc", "", {}, "/etc"},
        {"file://server/share", "file://server/share", "server", {}, "/share"},
        {"file:/x", "file:///x", "", {}, "/x"},
        {"file:///C|/a/../..", "file:///C:/", "", {}, "/C:/"},
    };
    for (const auto& c : cases) {
        auto u = parse(c.input);
        ASSERT_TRUE(u.has_value()) << c.input << ": " << u.error();
        EXPECT_EQ(u->href(), c.href) << c.input;
        EXPECT_EQ(u->host, c.host) << c.input;
        EXPECT_EQ(u->port, c.port) << c.input;
        EXPECT_EQ(u->path, c.path) << c.input;
    }
}

TEST(UrlParse, PartsAndOrigin) {
    auto u = parse("HTTPS://bob:s%3Acret@Git.Example.com:8443/org/repo.git?x=1#top");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->username, "bob");
    EXPECT_EQ(u->password, "s%3Acret");
    EXPECT_EQ(u->query, "x=1");
    EXPECT_EQ(u->fragment, "top");
    EXPECT_TRUE(u->is_special());
    EXPECT_EQ(u->origin(), "https://git.example.com:8443");
    EXPECT_EQ(parse("http://h:80/")->origin(), "http://h");
    EXPECT_EQ(parse("http://[::1]:81/")->origin(), "http://[::1]:81");
    EXPECT_EQ(parse("qvx-sec://vault/x")->origin(), "null");
    EXPECT_EQ(parse("file:///x")->origin(), "null");
    EXPECT_FALSE(parse("https://h/")->query.has_value());
    EXPECT_EQ(parse("https://h/?")->query, "");
}

TEST(UrlParse, FailuresNameTheirReason) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "relative URL without a base"},
        {"/just/a/path", "relative URL without a base"},
        {"git@github.com:org/repo.git", "relative URL without a base"},
        {"1http://h/", "relative URL without a base"},
        {"no-colon", "relative URL without a base"},
        {"https://", "empty host"},
        {"https:///", "empty host"},
        {"https://user@/x", "empty host"},
        {"https://:443/", "empty host"},
        {"qvx://user@/x", "empty host"},
        {"https://h:65536/", "invalid port number"},
        {"https://h:12a/", "invalid port number"},
        {"https://h:-1/", "invalid port number"},
        {"qvx-sec://vault:x/", "invalid port number"},
        {"https://exa mple.com/", "invalid domain character"},
        {"https://a%25b/", "invalid domain character"},
        {"https://a<b/", "invalid domain character"},
        {"qvx://a^b/", "invalid domain character"},
        {"https://\xE2\x80\x8B" "x\xE2\x80\x8D.example/", "invalid international domain name"},
        {"https://xn--a.example/", "invalid international domain name"},
        {"https://1.2.3.4.5/", "invalid IPv4 address"},
        {"https://256.1.1.1/", "invalid IPv4 address"},
        {"https://1.2.3.09/", "invalid IPv4 address"},
        {"https://[::1/", "invalid IPv6 address"},
        {"https://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
        {"https://[::1::2]/", "invalid IPv6 address"},
        {"https://[g::1]/", "invalid IPv6 address"},
    };
    for (const auto& [input, reason] : cases) {
        auto u = parse(input);
        ASSERT_FALSE(u.has_value()) << input << " parsed as " << u->href();
        EXPECT_EQ(u.error(), reason) << input;
    }
}

// The one check of an address a request goes to: what another reader could take to another
// host is refused, and what passes is written out as the parser read it (the form that is sent).
TEST(RequestTarget, RefusesWhatAnotherReaderTakesElsewhereAndSendsTheCheckedForm) {
    struct Case {
        std::string input;
        Reach reach;
        std::string sent_or_refusal;  // href() of what passes, else the refusal
    };
    const std::vector<Case> cases = {
        // Read as host 127.0.0.1 here, as user "127.0.0.1\" at evil.example by a reader that
        // ends the authority at "/" only.
        {"http://127.0.0.1\\@evil.example/x", Reach::https_or_loopback, std::string(kBackslashInAddress)},
        {"https://good.example\\.evil.example/", Reach::any, std::string(kBackslashInAddress)},
        {"http://user@127.0.0.1/", Reach::https_or_loopback, std::string(kUserInAddress)},
        {"https://good.example@evil.example/", Reach::https, std::string(kUserInAddress)},
        {"https://@evil.example/", Reach::https, std::string(kUserInAddress)},
        {"https://a:b@evil.example/", Reach::any, std::string(kUserInAddress)},
        {"https:good.example@evil.example", Reach::any, std::string(kUserInAddress)},
        {"https://good.example%40evil.example/", Reach::any, "is not a valid address (invalid domain character)"},
        {"http://127.0.0.1\t@evil.example/", Reach::any, std::string(kBlankInAddress)},
        {"http://127.0.0.1/\n", Reach::any, std::string(kBlankInAddress)},
        {" https://good.example/", Reach::any, std::string(kBlankInAddress)},
        {"https://good.example/a/../admin", Reach::any, std::string(kDotSegmentInAddress)},
        {"https://good.example/a/%2E%2e/admin", Reach::any, std::string(kDotSegmentInAddress)},
        {"https://good.example/.", Reach::any, std::string(kDotSegmentInAddress)},
        {"ftp://good.example/", Reach::any, std::string(kNotHttpAddress)},
        {"file:///etc/passwd", Reach::any, std::string(kNotHttpAddress)},
        {"https:///", Reach::any, "is not a valid address (empty host)"},
        {"//good.example/", Reach::any, "is not a valid address (relative URL without a base)"},
        {"http://evil.example/", Reach::https_or_loopback, std::string(kNotHttpsAddress)},
        {"http://127.0.0.1.evil.example/", Reach::https_or_loopback, std::string(kNotHttpsAddress)},
        {"http://localhost./", Reach::https_or_loopback, std::string(kNotHttpsAddress)},
        {"http://[::ffff:127.0.0.1]/", Reach::https_or_loopback, std::string(kNotHttpsAddress)},
        {"http://127.0.0.1/", Reach::https, std::string(kNotHttpsAddress)},
        // What passes is sent as read: scheme and host lower-cased, numbers and escapes of an
        // IPv4 host resolved, trailing dot of an IPv4 host dropped, the default port left out.
        {"HTTP://127.0.0.1:8080/Hook", Reach::https_or_loopback, "http://127.0.0.1:8080/Hook"},
        {"http://%31%32%37.0.0.1:8080/", Reach::https_or_loopback, "http://127.0.0.1:8080/"},
        {"http://0x7f.1/", Reach::https_or_loopback, "http://127.0.0.1/"},
        {"http://127.0.0.1.:80", Reach::https_or_loopback, "http://127.0.0.1/"},
        {"http://[0:0::1]:9/", Reach::https_or_loopback, "http://[::1]:9/"},
        {"http://LocalHost/", Reach::https_or_loopback, "http://localhost/"},
        {"https://Jira.Example.COM./rest?q=%20b&c='#f", Reach::https, "https://jira.example.com./rest?q=%20b&c=%27#f"},
        {"https://x.example/a%2F..%2Fb", Reach::https, "https://x.example/a%2F..%2Fb"},
    };
    for (const auto& c : cases) {
        auto got = request_target(c.input, c.reach);
        EXPECT_EQ(got ? got->href() : got.error(), c.sent_or_refusal) << c.input;
    }
    // Only the HTTP client itself takes a user part, for addresses a user wrote that way.
    auto user = request_target("https://me:pw@host.example/", Reach::any, UserPart::allowed);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->href(), "https://me:pw@host.example/");
    EXPECT_EQ(request_target("https://a\\b@host.example/", Reach::any, UserPart::allowed).error(), kBackslashInAddress);
}

// Form-encoded pairs as a browser reads a query: empty pieces skipped, "+" a space, escapes
// decoded after the split (so an escaped "&" or "=" stays inside its value).
TEST(FormPairs, SplitThenDecode) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(form_pairs("a=1&&b=x+y%26z%3D&c&=v&d=%zz"),
              (Pairs{{"a", "1"}, {"b", "x y&z="}, {"c", ""}, {"", "v"}, {"d", "%zz"}}));
    EXPECT_EQ(form_pairs(""), Pairs{});
    EXPECT_EQ(form_pairs("k=a=b"), (Pairs{{"k", "a=b"}}));
    EXPECT_EQ(form_decode("%41+%2B"), "A +");
}

}  // namespace
}  // namespace qm::url
