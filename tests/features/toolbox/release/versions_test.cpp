// Version advice and commit lint as tables: how the current version reads, which commit raises
// the bump and where the walk stops, the highest number raised without wrapping, and which
// headers have the conventional form.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/toolbox/release/versions.hpp"

namespace qm::toolbox {
namespace {
using V = std::vector<std::string>;

// A version that can't be read counts as 0.0.0, so "1.4" advises 1.0.0, 0.1.0 or 0.0.1. Lowercase
// "v" prefixes, outer spaces, a "-rc.1" tail and a fourth number are passed over, while "V" or a
// "+build.5" tail makes the text unreadable.
TEST(SemverAdvice, ReadsTheVersionAndPicksTheBump) {
    const struct {
        // 4294967295 is the largest part that reads, and raising it gives 4294967296; a part that
        // starts at 4294967296 makes the whole version unreadable.
        std::string current;
        // "Feature toggle" is enough for a minor bump, but " feat: x" with its leading space is
        // not. A "!" before the colon or the words "breaking change" in either case, even inside
        // "non-breaking change", give a major bump, which outranks a feat in the same list.
        V commits;
        // The three candidates follow from the current version alone; commits only choose among
        // them. Raising a part sets those after it to zero.
        const char* major;
        const char* minor;
        const char* patch;
        const char* recommended;
        const char* reason;
    } cases[] = {
        {" v1.4.2 ", {}, "2.0.0", "1.5.0", "1.4.3", "1.4.3", "default patch bump"},
        {"vv1.4.2", {}, "2.0.0", "1.5.0", "1.4.3", "1.4.3", "default patch bump"},
        {"1.4.2-rc.1", {}, "2.0.0", "1.5.0", "1.4.3", "1.4.3", "default patch bump"},
        {"1.2.3.4", {}, "2.0.0", "1.3.0", "1.2.4", "1.2.4", "default patch bump"},
        {"+1.+2.+3", {}, "2.0.0", "1.3.0", "1.2.4", "1.2.4", "default patch bump"},
        {"1.4", {}, "1.0.0", "0.1.0", "0.0.1", "0.0.1", "default patch bump"},
        {"V1.4.2", {}, "1.0.0", "0.1.0", "0.0.1", "0.0.1", "default patch bump"},
        {"1.2.3+build.5", {}, "1.0.0", "0.1.0", "0.0.1", "0.0.1", "default patch bump"},
        {"1..3", {}, "1.0.0", "0.1.0", "0.0.1", "0.0.1", "default patch bump"},
        {"4294967296.0.0", {}, "1.0.0", "0.1.0", "0.0.1", "0.0.1", "default patch bump"},
        {"4294967295.4294967295.4294967295", {}, "4294967296.0.0", "4294967295.4294967296.0",
         "4294967295.4294967295.4294967296", "4294967295.4294967295.4294967296", "default patch bump"},
        {"1.0.0", {"fix: a", "Feature toggle", "docs: b"}, "2.0.0", "1.1.0", "1.0.1", "1.1.0", "feat: in commits"},
        {"1.0.0", {" feat: x", "perf: y"}, "2.0.0", "1.1.0", "1.0.1", "1.0.1", "default patch bump"},
        {"1.0.0", {"feat(ui)!: drop old theme"}, "2.0.0", "1.1.0", "1.0.1", "2.0.0", "breaking change found in commits"},
        {"1.0.0", {"fix: a", "feat: b\n\nBREAKING CHANGE: d"}, "2.0.0", "1.1.0", "1.0.1", "2.0.0",
         "breaking change found in commits"},
        {"1.0.0", {"docs: a non-breaking change"}, "2.0.0", "1.1.0", "1.0.1", "2.0.0", "breaking change found in commits"},
        {"1.0.0", {"chore!: drop", "feat: later"}, "2.0.0", "1.1.0", "1.0.1", "2.0.0", "breaking change found in commits"},
    };
    for (const auto& c : cases) {
        // Several rows share "1.0.0", so the commits are needed to tell which one failed.
        SCOPED_TRACE(c.current + " " + ::testing::PrintToString(c.commits));
        const SemverAdvice a = semver_advise(c.current, c.commits);
        // The input comes back as given: " v1.4.2 " keeps its spaces and its "v".
        EXPECT_EQ(a.current, c.current);
        EXPECT_EQ(a.next_major, c.major);
        EXPECT_EQ(a.next_minor, c.minor);
        EXPECT_EQ(a.next_patch, c.patch);
        EXPECT_EQ(a.recommended, c.recommended);
        EXPECT_EQ(a.reason, c.reason);
    }
    EXPECT_EQ(parse_semver_core("v2.10.0-beta"), (SemverCore{2, 10, 0}));
    // Unreadable text yields no value here; the fall back to 0.0.0 shows only in the advice.
    EXPECT_FALSE(parse_semver_core("latest"));
}

// Only the first line is judged, after trimming, so a valid header below a blank line still fails
// as empty.
TEST(CommitLint, TheConventionalHeaderAndNothingElse) {
    const std::string reason =
        "expected `type(scope)?: subject` where type is one of feat/fix/chore/docs/style/refactor/perf/test/build/ci/revert";
    const struct {
        std::string message;
        // On failure the category, scope and subject stay unset. Breaking comes from the "!"
        // alone: a "BREAKING CHANGE:" footer leaves it false here, though the same words raise the
        // major version in the advice.
        CommitLintResult result;
    } cases[] = {
        {"feat(parser)!: support arrays\n\nbody: anything", {true, "feat", "parser", true, "support arrays", std::nullopt}},
        {"  fix: trimmed header  \r\nnext", {true, "fix", std::nullopt, false, "trimmed header", std::nullopt}},
        {"revert!: x", {true, "revert", std::nullopt, true, "x", std::nullopt}},
        {"feat: a\n\nBREAKING CHANGE: b", {true, "feat", std::nullopt, false, "a", std::nullopt}},
        {"Feat: x", {false, std::nullopt, std::nullopt, false, std::nullopt, reason}},
        {"feat:x", {false, std::nullopt, std::nullopt, false, std::nullopt, reason}},
        {"feat(): x", {false, std::nullopt, std::nullopt, false, std::nullopt, reason}},
        {"feature: x", {false, std::nullopt, std::nullopt, false, std::nullopt, reason}},
        {"wip: x", {false, std::nullopt, std::nullopt, false, std::nullopt, reason}},
        {"   \nfeat: valid later", {false, std::nullopt, std::nullopt, false, std::nullopt, "empty header"}},
        {"", {false, std::nullopt, std::nullopt, false, std::nullopt, "empty header"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(commit_lint(c.message), c.result);
    }
    // Unset fields are written as null rather than dropped, and comparing text also pins the key
    // order.
    EXPECT_EQ(records::to_json(commit_lint("")),
              R"({"ok":false,"category":null,"scope":null,"breaking":false,"subject":null,"reason":"empty header"})");
}

}  // namespace
}  // namespace qm::toolbox
