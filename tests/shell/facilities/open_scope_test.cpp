/*
 * Checks which targets an OpenScope lets through, by building one from a pattern and reading what
 * check returns: nothing for an accepted target, a refusal message otherwise. The pattern is
 * wrapped in "^" and "$", and the message quotes that wrapped form with the argument's position.
 * Besides the configured https pattern, the cases cover alternation and a pattern that is not a
 * valid regex.
 */
#include <gtest/gtest.h>

#include "shell/facilities/open_scope.hpp"

namespace qm::shell {
namespace {

constexpr std::string_view kConfigured = R"(^https://[^\s]+$)";

TEST(OpenScope, OpensOnlyWholeHttpsTargetsWithoutWhitespace) {
    const OpenScope scope(kConfigured);
    for (std::string_view ok : {"https://example.test", "https://example.test/a/b?c=d#e", "https://x",
                                "https://\xe4\xbe\x8b\xe3\x81\x88.test/"}) {
        EXPECT_FALSE(scope.check(ok)) << ok;
    }
    for (std::string_view refused : {
             "http://example.test",
             "mailto:someone@example.test",
             "HTTPS://EXAMPLE.TEST",
             "Https://example.test",
             "https://",
             "https://exa mple.test",
             "https://example.test\n",  // "$" alone would match before this line break
             "https://example.test\r\n",
             "https://a\tb",
             "https://a\xc2\xa0" "b",   // no-break space is white space too
             "",
             "/etc/passwd",
             "file:///etc/passwd",
             " https://example.test",
             "https://\xff\xfe",        // not UTF-8
         }) {
        EXPECT_TRUE(scope.check(refused)) << "'" << refused << "'";
    }
}

TEST(OpenScope, RefusalNamesPositionAndWrappedPattern) {
    const OpenScope scope(kConfigured);
    // The configured pattern brings its own anchors, so wrapping doubles them; the repeated ones
    // match at the same position and change nothing.
    EXPECT_EQ(scope.pattern(), R"(^^https://[^\s]+$$)");
    EXPECT_EQ(scope.check("http://example.test"),
              R"(Scoped command argument at position 0 was found, but failed regex validation ^^https://[^\s]+$$)");
    EXPECT_EQ(scope.check("x", 2),
              R"(Scoped command argument at position 2 was found, but failed regex validation ^^https://[^\s]+$$)");
}

TEST(OpenScope, WholeTargetMustMatchEvenWithAlternation) {
    // "^a|b$" would otherwise accept anything that merely starts with "a" or ends with "b".
    const OpenScope scope("a|b");
    EXPECT_FALSE(scope.check("a"));
    EXPECT_FALSE(scope.check("b"));
    // "ax" satisfies the "^a" half of "^a|b$" and "xb" the "b$" half, so a plain search would
    // accept both.
    EXPECT_TRUE(scope.check("ax"));
    EXPECT_TRUE(scope.check("xb"));
}

TEST(OpenScope, PatternThatDoesNotCompileRefusesEverything) {
    const OpenScope scope("(");
    // Construction goes through even so, and check answers with the ordinary mismatch message.
    EXPECT_EQ(scope.check("https://example.test"),
              "Scoped command argument at position 0 was found, but failed regex validation ^($");
}

}  // namespace
}  // namespace qm::shell
