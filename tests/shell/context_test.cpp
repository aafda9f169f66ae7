/*
 * Checks the two parsers, SemVer::parse and Url::parse, against tables of texts. Each parser has
 * one table of accepted texts with the parts expected from them and one list of texts that must
 * give an empty result. An accepted version must also print back to the very text it came from.
 */
#include <gtest/gtest.h>

#include "shell/context.hpp"

namespace qm::shell {
namespace {

TEST(SemVerParse, AcceptsStrictVersions) {
    struct Case {
        std::string_view text;
        std::uint64_t major, minor, patch;
        std::string_view pre, build;
    };
    // The last row is 2^64 - 1, the largest value the 64-bit fields hold; the refused list has the
    // next number up.
    const Case cases[] = {
        {"3.0.3", 3, 0, 3, "", ""},
        {"0.0.0", 0, 0, 0, "", ""},
        {"10.20.30", 10, 20, 30, "", ""},
        {"1.2.3-alpha.1+build.007", 1, 2, 3, "alpha.1", "build.007"},
        {"1.2.3-alpha-beta.0", 1, 2, 3, "alpha-beta.0", ""},
        {"1.0.0+20130313144700", 1, 0, 0, "", "20130313144700"},
        {"1.0.0-0A.is.legal", 1, 0, 0, "0A.is.legal", ""},
        {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        const auto v = SemVer::parse(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->major, c.major) << c.text;
        EXPECT_EQ(v->minor, c.minor) << c.text;
        EXPECT_EQ(v->patch, c.patch) << c.text;
        EXPECT_EQ(v->pre, c.pre) << c.text;
        EXPECT_EQ(v->build, c.build) << c.text;
        EXPECT_EQ(v->to_string(), c.text);
    }
}

TEST(SemVerParse, RefusesAnythingElse) {
    // A numeric pre-release part may not start with a zero, so "3.0.3-01" is refused, while the
    // build part "007" is accepted above.
    for (std::string_view text : {"", "3", "3.0", "3.0.3.4", "03.0.3", "3.00.3", "3.0.03", "v3.0.3", " 3.0.3",
                                  "3.0.3 ", "3.0.3-", "3.0.3+", "3.0.3-01", "3.0.3-a..b", "3.0.3-a_b", "3.0.3+b+c",
                                  "3..3", "3.0.x", "-1.0.0", "+1.0.0", "1.0.+1", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(SemVer::parse(text)) << "'" << text << "'";
    }
}

TEST(UrlParse, AcceptsAbsoluteUrls) {
    struct Case {
        std::string_view text;
        std::string_view scheme, host;
        std::optional<std::uint16_t> port;
        std::string_view path;
        std::optional<std::string> query, fragment;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5174/", "http", "127.0.0.1", 5174, "/", {}, {}},
        {"https://Example.TEST", "https", "example.test", {}, "/", {}, {}},
        {"HTTP://h:0", "http", "h", 0, "/", {}, {}},
        {"https://h:65535/a/b", "https", "h", 65535, "/a/b", {}, {}},
        {"http://[::1]:8080/x", "http", "[::1]", 8080, "/x", {}, {}},
        {"qvx://open/repo?path=a%20b#top", "qvx", "open", {}, "/repo", "path=a%20b", "top"},
        {"https://h?q", "https", "h", {}, "/", "q", {}},
        {"my-app+x.y://Host/", "my-app+x.y", "Host", {}, "/", {}, {}},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme, c.scheme) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
        EXPECT_EQ(url->query, c.query) << c.text;
        EXPECT_EQ(url->fragment, c.fragment) << c.text;
    }
}

TEST(UrlParse, RefusesMalformedOrRelative) {
    // Port 65536 is one past the largest accepted. A user name and password before the host are
    // refused too.
    for (std::string_view text : {"", "127.0.0.1:5174", "/index.html", "http:/x", "http:x", "http://", "https:///path",
                                  "http://h:65536/", "http://h:99999999999/", "http://h:-1/", "http://h:8x/",
                                  "http://user:secret@h/", "1http://h/", "://h/", "ht tp://h/", "http:// h/",
                                  "http://h/a b", "http://h/\n", "http://[::1/", "http://[zz]/", "http://a:b:c/"}) {
        EXPECT_FALSE(Url::parse(text)) << "'" << text << "'";
    }
}

}  // namespace
}  // namespace qm::shell
