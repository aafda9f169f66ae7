/*
 * Checks how a compiled pattern searches byte strings: where matches fall, which groups took part,
 * and how failures are reported. Tests that need a working pattern go through one helper that
 * unwraps the compile result or throws, while the last test reads that result directly. Positions
 * are byte offsets into the subject, with the end exclusive. The callback searches also return
 * whether they ran to completion, so a stopped search differs from one that found nothing.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/platform/regex.hpp"

namespace qm::regex {
namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

Regex compiled(std::string_view pattern, const Options& options = {}) {
    auto re = Regex::compile(pattern, options);
    // GoogleTest's ASSERT macros need a function returning void, so a bad pattern is reported by
    // throwing, which fails the calling test with the message.
    if (!re) throw std::runtime_error("does not compile: " + re.error().message);
    return std::move(*re);
}

TEST(Regex, EveryMatchLeftmostFirst) {
    const struct {
        const char* name;
        std::string pattern;
        Options options;
        std::string subject;
        Spans spans;
        // Expected return value of the search: true even with no matches, false when it stopped
        // early.
        bool complete;
    } cases[] = {
        {"plain", "an", {}, "banana", {{1, 3}, {3, 5}}, true},
        {"no match", "z", {}, "banana", {}, true},
        {"empty subject", "x*", {}, "", {{0, 0}}, true},
        // After an empty match the search steps over a whole character, never into one.
        {"empty matches over two-byte letters", "x*", {}, "a\xC3\xA9" "b", {{0, 0}, {1, 1}, {3, 3}, {4, 4}}, true},
        {"digits of any script", "\\d+", {}, "x\xD9\xA3\xD9\xA4y12", {{1, 5}, {6, 8}}, true},
        {"letters of any script", "\\w+", {}, "\xC3\xA9t\xC3\xA9 ok", {{0, 5}, {6, 8}}, true},
        {"bytes that are not UTF-8 never match", "a", {.invalid_utf_never_matches = true}, "a\xFF" "a", {{0, 1}, {2, 3}},
         true},
        {"bytes that are not UTF-8 stop the search", "a", {}, "a\xFF" "a", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Regex re = compiled(c.pattern, c.options);
        Spans found;
        const bool complete = re.for_each_match(c.subject, [&](const Match& m) { found.emplace_back(m.begin, m.end); });
        EXPECT_EQ(found, c.spans);
        EXPECT_EQ(complete, c.complete);
    }
}

TEST(Regex, WholeSubjectMeansAllOfIt) {
    // The dollar sign alone could match before a final newline; here "cd\n" must still fail,
    // because the match has to reach the last byte.
    Regex re = compiled("ab|cd$", {.whole_subject = true});
    const struct {
        std::string subject;
        bool matches;
    } cases[] = {
        {"ab", true}, {"cd", true}, {"abcd", false}, {"xcd", false}, {"cd\n", false}, {"ab\n", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(re.matches(c.subject), c.matches) << c.subject;
    // Without whole_subject a match may start anywhere, here at offset 2.
    EXPECT_TRUE(compiled("a.*", {}).matches("xxa"));
}

TEST(Regex, AUsersRunawayPatternEndsAsNoMatch) {
    // Nested repetition that backtracks through every split of the a's before it fails.
    Regex re = compiled("(a|aa)+(b|c)", {.from_user = true});
    const std::string subject = std::string(60, 'a') + "!";
    EXPECT_FALSE(re.matches(subject));
    // False here means the search was cut short; a plain absence of matches would return true.
    EXPECT_FALSE(re.for_each_match(subject, [](const Match&) {}));
    // The limit leaves ordinary matching alone.
    EXPECT_TRUE(re.matches(std::string(60, 'a') + "b"));
}

TEST(Regex, TheFirstMatchWithItsGroups) {
    Regex re = compiled("(\\w+)(?:\\((\\w+)\\))?(!)?:");
    auto m = re.first_match("x feat(ui): y; fix: z");
    ASSERT_TRUE(m);
    // The whole match plus three groups: the count includes the last group though it matched
    // nothing.
    ASSERT_EQ(m->size(), 4u);
    // The attempt at "x" fails because a space follows, so the match starts at "feat", bytes 2 to
    // 6, and "ui" begins at 7.
    EXPECT_EQ((*m)[0]->begin, 2u);
    EXPECT_EQ((*m)[1]->end, 6u);
    EXPECT_EQ((*m)[2]->begin, 7u);
    EXPECT_FALSE((*m)[3]) << "the group took no part";
    EXPECT_FALSE(re.first_match("none here"));
}

TEST(Regex, TheGroupsOfEveryMatch) {
    Regex re = compiled(R"((\w+)=(\d+)?;)");
    const std::string subject = "a=1; bé=; c=22;";
    std::vector<std::string> seen;
    EXPECT_TRUE(re.for_each_groups(subject, [&](const Groups& g) {
        // Groups 0 and 1 take part in every match of this pattern, so they are dereferenced
        // unchecked; only group 2 is optional.
        seen.push_back(fmt::format("{}|{}|{}", *group_text(subject, g, 0), *group_text(subject, g, 1),
                                   group_text(subject, g, 2).value_or("-")));
        EXPECT_FALSE(group_text(subject, g, 3)) << "no such group";
    }));
    // A group that took no part is none, not empty.
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1;|a|1", "bé=;|bé|-", "c=22;|c|22"}));
}

TEST(Regex, CompileErrorsSayWhere) {
    auto bad = Regex::compile("ab(c", {});
    ASSERT_FALSE(bad);
    // Offset 4 is the pattern's length: the missing parenthesis shows only at the end.
    EXPECT_EQ(bad.error().offset, 4u);
    EXPECT_FALSE(bad.error().message.empty());
    // An empty view, with no storage behind it, is the empty pattern.
    auto empty = Regex::compile(std::string_view{}, {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->matches("anything"));
}

}  // namespace
}  // namespace qm::regex
