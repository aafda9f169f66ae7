// The auto-stage pattern language, the never-staged list, and the small text rules of the pass
// (status records, command words, added lines, generated subjects, tickets, display names).
#include <gtest/gtest.h>

#include <string>

#include "features/autocommit/events.hpp"
#include "features/autocommit/message.hpp"
#include "features/autocommit/pass.hpp"
#include "features/autocommit/stage_rules.hpp"
#include "features/autocommit/watchers.hpp"

namespace qm::autocommit {
namespace {

using Strings = std::vector<std::string>;

TEST(AutoStagePatterns, MatchLikeTheRulesSay) {
    const struct {
        const char* path;
        const char* pattern;
        bool match;
    } cases[] = {
        {"config/.env", ".env", true},
        {".env/lib/site.py", ".env", true},
        {"a/.env/x", ".env", false},
        {".envrc", ".env", false},
        {".envrc", ".env.*", false},
        {".env.example", ".env.*", true},
        {"id_rsa.pub", "id_rsa", false},
        {".ssh/id_ed25519", "id_ed25519", true},
        {"x.keys", "*.key", false},
        {"a/b.key/c.txt", "*.key", false},
        {"docs", "docs/", true},
        {"docs/a.md", "docs/", true},
        {"docsx/a.md", "docs/", false},
        {"docs/a.md", "docs", true},
        {"a/docs", "docs", true},
        {"a/docs/x", "docs", false},
        {"Docs/a.md", "docs", false},
        {"a/b/c", "a/b", true},
        {"build1/x", "build*/", false},
        {"build*/x", "build*/", true},
        {"src/x/main.rs", "src/*.rs", true},
        {"src/main.rs", "src/**/*.rs", false},
        {"x/y/z.txt", "y/*.txt", false},
        {"tests/data.json", "tests/*", true},
        {"src/tests/data.json", "tests/*", false},
        {"dir/foo1.txt", "foo?.txt", true},
        {"dab/dax", "d?x", true},
        {"cd/ce", "c?", false},
        {".github/.env.local", ".env.*", true},
        {"fo/foo1.txt", "foo?.txt", true},
        {"a\\b.pem", "a/*.pem", true},
        {"readme.md", " readme.md ", true},
        {"readme.md", "", false},
        {"readme.md", "   ", false},
        {"", "*", true},
        {"secret.KEY", "*.key", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(autocommit_glob_match(c.path, c.pattern), c.match) << c.path << " against " << c.pattern;
}

TEST(AutoStagePatterns, ManyStarsOnALongPathAnswerQuickly) {
    // Without remembering failed states this walk takes exponential time.
    std::string path(4000, 'a');
    // The tail decides both answers. With no `c` anywhere in the path, the first pattern fails
    // only once the ways of placing its stars are used up; the second succeeds because its last
    // star may take in the slash before `b`.
    path += "/b";
    EXPECT_FALSE(autocommit_wildcard_match(path, "*a*a*a*a*a*a*a*a*a*a*a*a*c"));
    EXPECT_TRUE(autocommit_wildcard_match(path, "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
}

TEST(AutoStageDecision, BuiltInListFirstThenNeverThenAlways) {
    // The first list is always-stage, the second never-stage. `src/gen/b.rs` matches both and must
    // come out as never, so the never list has to be consulted first.
    const AutoStageRules rules{{"src/"}, {"src/gen/"}};
    EXPECT_EQ(is_never_autostaged("src/a.rs", rules), StageDecision::always);
    EXPECT_EQ(is_never_autostaged("src/gen/b.rs", rules), StageDecision::never);
    EXPECT_EQ(is_never_autostaged("README", rules), StageDecision::no_rule);
    // With `*` in the always list, a never result can come only from the built-in list, which user
    // rules must not be able to override.
    const AutoStageRules everything{{"*"}, {}};
    for (const char* path : {".qvx-auto.toml", "sub/.qvx-auto.toml", "deploy/prod.pem", "newdir/.env", ".env.local",
                             "home/.ssh/id_ecdsa", "certs/store.p12", "certs/store.pfx", "k.key", ".qvx-auto.toml.tmp"})
        EXPECT_EQ(is_never_autostaged(path, everything), StageDecision::never) << path;
    EXPECT_EQ(is_never_autostaged("notes.txt", {}), StageDecision::no_rule);
}

TEST(WatcherStatusRecords, ParseIntoPathsAndCodes) {
    using namespace std::string_literals;
    // Records end in NUL, so the `s` suffix is needed: a plain C string would stop at the first
    // one. Each record is its own literal because `\0` followed directly by the next record's
    // digit would be read as a longer octal escape. A rename spans two NUL-ended pieces, new path
    // then old, and the old one must be consumed rather than read as a record.
    const std::string out =
        "1 .M N... 100644 100644 100644 abc abc src/file with spaces.txt\0"s
        "2 R. N... 100644 100644 100644 abc abc R100 new name.txt\0old name.txt\0"s
        "u UU N... 100644 100644 100644 100644 a b c conflict.txt\0"s
        "? newdir/\0"s
        "! ignored.log\0"s
        "1 .M short\0"s       // too few fields
        "x unknown record\0"s
        "1 M. N... 100644 100644 100644 abc abc src/file with spaces.txt\0"s;  // replaces the first
    const std::map<std::string, std::string> expected{{"src/file with spaces.txt", "M."},
                                                      {"new name.txt", "R."},
                                                      {"conflict.txt", "UU"},
                                                      {"newdir/", "??"},
                                                      {"ignored.log", "!!"}};
    EXPECT_EQ(parse_porcelain_status(out), expected);
    EXPECT_TRUE(parse_porcelain_status("").empty());
}

TEST(FormatCommandWords, SplitLikeTheRulesSay) {
    const struct {
        const char* text;
        Strings words;
    } cases[] = {
        {"prettier --write {files}", {"prettier", "--write", "{files}"}},
        {"  a \t b\u00a0c ", {"a", "b", "c"}},
        {"'my tool' \"x y\"z", {"my tool", "x yz"}},
        {"a '' b", {"a", "", "b"}},
        {"run 'open to the end", {"run", "open to the end"}},
        {"it's\\ ok", {"its\\ ok"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_command_words(c.text), c.words) << c.text;
}

TEST(AddedDiffLines, OnlyAddedLinesWithoutTheirPlus) {
    // `+++ b/x` also starts with a plus but is a header and must not count as added text. The
    // carriage return is dropped from `new line`, and a bare `+` yields an empty line instead of
    // vanishing.
    const std::string diff = "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old secret\n+new line\r\n+\n context\n";
    EXPECT_EQ(added_diff_lines(diff), (Strings{"new line", ""}));
}

TEST(AutoCommitSubject, NamesUpToThreePaths) {
    EXPECT_EQ(auto_commit_subject({}), "auto: WIP");
    EXPECT_EQ(auto_commit_subject({"a"}), "auto: update a");
    EXPECT_EQ(auto_commit_subject({"a", "b", "c"}), "auto: update a, b, c");
    // Five paths name the first three and count the rest, 5 - 3 = 2.
    EXPECT_EQ(auto_commit_subject({"a", "b", "c", "d", "e"}), "auto: update a, b, c (+2 more)");
}

TEST(TicketFromBranch, LeftmostWholeMatch) {
    // In `ABC-123-login` the letters part takes `ABC` and the rest `-123`, stopping before
    // `-login`.
    const std::string def = "[A-Z][A-Z0-9]+-\\d+";
    EXPECT_EQ(ticket_from_branch("feature/ABC-123-login", def), "ABC-123");
    EXPECT_EQ(ticket_from_branch("fix/QA-1-and-QB-2", def), "QA-1");
    EXPECT_EQ(ticket_from_branch("HEAD", def), std::nullopt);
    // A pattern that does not compile yields no ticket; the error must not escape as an exception.
    EXPECT_EQ(ticket_from_branch("feature/ABC-123", "[unclosed"), std::nullopt);
    EXPECT_EQ(ticket_from_branch("JIRA-7", "(JIRA)-(\\d+)"), "JIRA-7") << "the whole match, not a group";
}

TEST(PathDisplayName, LastPlainName) {
    EXPECT_EQ(path_display_name("/home/u/src/app"), "app");
    EXPECT_EQ(path_display_name("/home/u/src/app/"), "app");
    EXPECT_EQ(path_display_name("/"), "/");
    // `..` is no plain name, so the whole path is returned, as it is for the root.
    EXPECT_EQ(path_display_name("/home/u/.."), "/home/u/..");
}

}  // namespace
}  // namespace qm::autocommit
