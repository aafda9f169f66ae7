/*
 * Holds wildcard_match to its rule: a star stands for any run of bytes, a question mark for
 * exactly one byte, and other bytes, brackets and backslashes included, for themselves. A table
 * covers the edge cases by hand. Then reference_match restates the rule as a plain recursion, and
 * both must agree on a full set of short inputs. The last test takes an input far too costly for
 * that recursion.
 */
#include "git/wildcard.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::git {
namespace {

TEST(WildcardMatch, Table) {
    const struct {
        std::string pattern;
        std::string text;
        bool match;
    } cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "anything/at all", true},
        {"main", "main", true},
        {"main", "mai", false},
        {"main", "mainline", false},
        {"Main", "main", false},
        {"release/*", "release/1.0", true},
        {"release/*", "release/", true},
        {"release/*", "release", false},
        {"*-wip", "feature-wip", true},
        {"*-wip", "-wip", true},
        {"*-wip", "feature-wip2", false},
        {"r?.?", "r1.2", true},
        {"r?.?", "r1.23", false},
        {"r?.?", "r1.", false},
        {"a**b**c", "abc", true},
        {"a**b**c", "aXbYc", true},
        {"a**b**c", "acb", false},
        {"*a*b", "xaxbxb", true},  // the second star must give back what the first took
        {"*ab", "aab", true},
        {"a*b*c", "aXbYbZ", false},
        {"?*", "", false},
        {"*?", "x", true},
        {"[ab]", "[ab]", true},
        {"[ab]", "a", false},
        {"a\\*", "a\\x", true},
        {"a\\*", "a*", false},
        // "\xc3\xa9" is one character in two bytes.
        {"caf?", "caf\xc3\xa9", false},
        {"caf??", "caf\xc3\xa9", true},
        {"caf?*", "caf\xc3\xa9", true},
        {"ca*\xa9", "caf\xc3\xa9", true},  // a star may stop inside a character
    };
    for (const auto& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

// The matching rule as written: a star first matches nothing, then one more byte at a time.
bool reference_match(std::string_view p, std::string_view t) {
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '*') {
            // For "a*b" on "aab" the star sits at i = 1 and rest is "b": k = 1 leaves "ab", which
            // fails, k = 2 leaves "b", which matches. k has to reach t.size(), because after a
            // trailing star the empty rest matches only the empty tail.
            std::string_view rest = p.substr(i + 1);
            for (size_t k = i; k <= t.size(); ++k)
                if (reference_match(rest, t.substr(k))) return true;
            return false;
        }
        if (i >= t.size()) return false;
        if (p[i] != '?' && p[i] != t[i]) return false;
    }
    return t.size() == p.size();
}

TEST(WildcardMatch, AgreesWithTheRecursiveRuleOnEveryShortPatternAndText) {
    auto all = [](std::string_view alphabet, size_t max_len) {
        std::vector<std::string> out{""};
        // out grows while it is walked, so it is read by index: push_back may move the strings and
        // would leave an iterator dangling.
        for (size_t start = 0; start < out.size(); ++start) {
            if (out[start].size() == max_len) continue;
            for (char c : alphabet) {
                std::string longer = out[start];
                longer.push_back(c);
                out.push_back(std::move(longer));
            }
        }
        return out;
    };
    // This gives 1365 patterns (4^0 to 4^5 summed) and 127 texts, about 173,000 pairs.
    const auto patterns = all("ab*?", 5);
    const auto texts = all("ab", 6);
    for (const auto& p : patterns)
        for (const auto& t : texts) ASSERT_EQ(wildcard_match(p, t), reference_match(p, t)) << p << " / " << t;
}

TEST(WildcardMatch, ManyStarsOnALongTextStillAnswer) {
    // Trying every split would not finish; remembering the last star does.
    std::string pattern;
    for (int i = 0; i < 30; ++i) pattern += "*a";
    pattern += "b";
    std::string text(200, 'a');
    EXPECT_FALSE(wildcard_match(pattern, text));
    // Now the thirtieth star has to stretch until its "a" is the last of the 200.
    text.push_back('b');
    EXPECT_TRUE(wildcard_match(pattern, text));
}

}  // namespace
}  // namespace qm::git
