// Inline blame, file history and the editor context, against what git itself reports.
#include "features/repo/editor/editor_context.hpp"

#include "core/records/record.hpp"
#include "editor_fixture.hpp"
#include "text.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;
using test::EditorRepo;
using test::error_text;
using test::numbered_lines;
using test::trimmed;

// Asks the editor for blame, history and context in small repositories and compares the answers
// with known commits and with git's own output. Each test makes its own EditorRepo, shapes
// commits, index and work tree through fx.repo, then calls the code with fx.root(). The order of
// those steps matters, since an answer reflects HEAD, the index and the files as they stand at the
// call. The blame and history tests settle ranges, limits and the truncated flag; the context
// tests check how these parts join branch, targets and file status. This helper reduces a blame
// answer to its line numbers.
std::vector<std::uint32_t> numbers(const IdeGitInlineBlame& b) {
    std::vector<std::uint32_t> n;
    for (const auto& l : b.lines) n.push_back(l.line_number);
    return n;
}

TEST(InlineBlame, RangesAreClampedAndTheRequestEchoed) {
    EditorRepo fx;
    fx.repo.commit_file("f.txt", numbered_lines(12), "one");
    const fs::path root = fx.root();
    using O = std::optional<std::uint32_t>;
    const struct {
        O start, end;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {0u, 0u, {1}},
        {10u, std::nullopt, {10, 11, 12}},
        {5u, 3u, {5}},
        {std::nullopt, 2u, {1, 2}},
        {11u, 40u, {11, 12}},
        {20u, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        auto b = inline_blame_lines(root, "f.txt", c.start, c.end, std::nullopt);
        EXPECT_EQ(numbers(b), c.want);
        // The range comes back as it was asked for, not as it was clamped: for 11 to 40 the end
        // stays 40 although the last blamed line is 12.
        EXPECT_EQ(b.start_line, c.start);
        EXPECT_EQ(b.end_line, c.end);
        EXPECT_FALSE(b.truncated);
    }
}

TEST(InlineBlame, LinesCarryTheCommitGitBlamesThemOn) {
    EditorRepo fx;
    std::string first = fx.repo.commit_file("f.txt", "a\nb\nc\n", "first");
    std::string second = fx.repo.commit_file("f.txt", "a\nB\nc\n", "second");
    // Leaves a single line in the work tree, so the three blamed lines below can only come from
    // the commit.
    fx.repo.write("f.txt", "uncommitted\n");
    auto b = inline_blame_lines(fx.root(), "f.txt", 1u, 3u, std::string("   "));
    EXPECT_EQ(b.revspec, std::nullopt);  // blank: the file at HEAD
    ASSERT_EQ(b.lines.size(), 3u);
    // git blame --porcelain names the commit of each line first on its line.
    for (int i = 0; i < 3; ++i) {
        std::string porcelain = fx.repo.git({"blame", "--porcelain", "-L", std::to_string(i + 1) + "," + std::to_string(i + 1),
                                             "HEAD", "--", "f.txt"});
        // Each git call covers one line, so the first 40 characters of its output are the full id
        // for exactly that line.
        EXPECT_EQ(b.lines[i].commit_oid, porcelain.substr(0, 40));
        EXPECT_EQ(b.lines[i].rel_path, "f.txt");
    }
    EXPECT_EQ(b.lines[1].commit_oid, second);
    EXPECT_EQ(b.lines[1].content, "B");
    EXPECT_EQ(b.lines[1].summary, "second");
    EXPECT_EQ(b.lines[1].commit_short_oid, second.substr(0, 8));

    auto older = inline_blame_lines(fx.root(), "f.txt", 2u, 2u, std::string(" " + first + " "));
    EXPECT_EQ(older.revspec, first);
    EXPECT_EQ(older.lines.at(0).content, "b");
    // A path missing from the commit throws, unlike a start line past the end of a file that
    // exists.
    EXPECT_TRUE(error_text([&] { inline_blame_lines(fx.root(), "nope.txt", {}, {}, {}); }).starts_with("git error: "));
}

TEST(InlineBlame, AtMostFiveHundredLines) {
    EditorRepo fx;
    fx.repo.commit_file("long.txt", numbered_lines(2000), "long");
    // Without a range all 2000 lines are asked for; the first 500 are kept and the cut is flagged.
    auto all = inline_blame_lines(fx.root(), "long.txt", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(all.lines.size(), kInlineBlameMaxLines);
    EXPECT_EQ(all.lines.back().line_number, 500u);
    EXPECT_TRUE(all.truncated);
    auto exactly = inline_blame_lines(fx.root(), "long.txt", 1501u, std::nullopt, std::nullopt);
    EXPECT_EQ(exactly.lines.size(), 500u);
    EXPECT_FALSE(exactly.truncated);
}

TEST(EditorHistory, LimitsAndTheFollowFlag) {
    EditorRepo fx;
    // 45 commits lie between the default limit of 40 and the ceiling of 200, so the same history
    // is cut under one and complete under the other.
    for (int i = 0; i < 45; ++i) {
        // One second apart, so that newest first is one order.
        test::ScopedVar date("GIT_COMMITTER_DATE", std::to_string(1600000000 + i) + " +0000");
        fx.repo.commit_file("f.txt", std::to_string(i) + "\n", "edit " + std::to_string(i));
    }
    // A later commit that leaves f.txt alone; the newest entry must still be "edit 44".
    fx.repo.commit_file("other.txt", "x\n", "unrelated");
    const fs::path root = fx.root();
    std::string log = fx.repo.git({"log", "--format=%H", "--", "f.txt"});

    auto standard = editor_file_history(root, "f.txt", std::nullopt, true);
    EXPECT_EQ(standard.limit, 40u);
    EXPECT_EQ(standard.entries.size(), 40u);
    EXPECT_TRUE(standard.truncated);
    EXPECT_EQ(standard.entries[0].commit_oid, log.substr(0, 40));
    EXPECT_EQ(standard.entries[0].summary, "edit 44");

    // A limit of 1000 is lowered to 200, and the answer reports the limit in force, not the one
    // asked for.
    auto capped = editor_file_history(root, "f.txt", 1000u, false);
    EXPECT_EQ(capped.limit, 200u);
    EXPECT_EQ(capped.entries.size(), 45u);
    EXPECT_FALSE(capped.truncated);
    EXPECT_FALSE(capped.follow_renames);
    // The file was never renamed, so following renames must find the same 45 entries.
    EXPECT_EQ(editor_file_history(root, "f.txt", 1000u, true).entries, capped.entries);

    // Zero is taken as a real limit, not as a request for the default. The list is empty, yet
    // truncated is true because history exists that was not returned.
    auto zero = editor_file_history(root, "f.txt", 0u, true);
    EXPECT_EQ(zero.limit, 0u);
    EXPECT_TRUE(zero.entries.empty());
    EXPECT_TRUE(zero.truncated);

    // The oldest entry is the commit that created the file, hence the "added" kind and the null
    // old path in its JSON.
    EXPECT_EQ(capped.entries.back().summary, "edit 0");
    const std::string json = records::to_json(capped.entries.back());
    EXPECT_TRUE(json.starts_with(R"({"commit_oid":")")) << json;
    EXPECT_NE(json.find(R"("change_kind":"added","old_path":null})"), std::string::npos) << json;
}

TEST(EditorContext, BranchWithoutUpstreamTargetsAndTheFileParts) {
    EditorRepo fx;
    fx.repo.commit_file("f.txt", numbered_lines(5), "one");
    fx.repo.git({"branch", "feature"});
    // Five tags more than the context lists. The two-digit numbers make name order equal number
    // order, so t00 to t19 are the ones kept.
    for (int i = 0; i < 25; ++i) fx.repo.git({"tag", fmt::format("t{:02}", i)});
    fx.repo.write("f.txt", test::with_changes(5, {3}));

    // The text handed in matches neither HEAD nor the file on disk, and the blame content checked
    // below is still the committed line.
    auto ctx = build_editor_context(fx.root(), "f.txt", std::string("editor text"), 3u);
    EXPECT_EQ(ctx.repo_path, fx.root().string());
    EXPECT_EQ(ctx.branch, "main");
    EXPECT_EQ(ctx.upstream, std::nullopt);
    EXPECT_EQ(ctx.ahead, 0u);
    EXPECT_EQ(ctx.notes, std::vector<std::string>{"No upstream branch detected"});
    EXPECT_EQ(ctx.default_target, (IdeGitDiffTarget{"head", "HEAD", "HEAD"}));

    // Three fixed targets, the branches feature and main, and 20 of the 25 tags. The assertion
    // ends the test before a shorter list could be indexed out of bounds.
    ASSERT_EQ(ctx.available_targets.size(), 3u + 2u + 20u);
    EXPECT_EQ(ctx.available_targets[1], (IdeGitDiffTarget{"worktree", "Worktree", std::nullopt}));
    EXPECT_EQ(ctx.available_targets[2], (IdeGitDiffTarget{"index", "Index", std::nullopt}));
    EXPECT_EQ(ctx.available_targets[3], (IdeGitDiffTarget{"branch", "feature", "feature"}));
    EXPECT_EQ(ctx.available_targets[4], (IdeGitDiffTarget{"branch", "main", "main"}));
    EXPECT_EQ(ctx.available_targets[5], (IdeGitDiffTarget{"tag", "t00", "t00"}));
    EXPECT_EQ(ctx.available_targets.back(), (IdeGitDiffTarget{"tag", "t19", "t19"}));

    ASSERT_TRUE(ctx.file_status);
    EXPECT_EQ(ctx.file_status->worktree_status, "modified");
    ASSERT_TRUE(ctx.changed_lines);
    EXPECT_EQ(ctx.changed_lines->hunks.size(), 1u);
    EXPECT_EQ(ctx.changed_lines->target, ctx.default_target);
    ASSERT_TRUE(ctx.current_blame);
    EXPECT_EQ(ctx.current_blame->line_number, 3u);
    EXPECT_EQ(ctx.current_blame->content, "line3");  // the line at HEAD
    EXPECT_EQ(ctx.history.size(), 1u);

    EXPECT_EQ(build_editor_context(fx.root(), "f.txt", std::nullopt, std::nullopt).current_blame, std::nullopt);
    EXPECT_EQ(build_editor_context(fx.root(), "f.txt", std::nullopt, 99u).current_blame, std::nullopt);
    // A file that is nowhere yet: the parts are empty, the call succeeds.
    auto fresh = build_editor_context(fx.root(), "new.txt", std::nullopt, 1u);
    EXPECT_EQ(fresh.current_blame, std::nullopt);
    EXPECT_TRUE(fresh.history.empty());
    ASSERT_TRUE(fresh.file_status);
    EXPECT_EQ(fresh.file_status->status, "clean");
    // Absent parts are written as null, never left out.
    EXPECT_NE(records::to_json(fresh).find(R"("current_blame":null,"history":[],"notes":[)"), std::string::npos)
        << records::to_json(fresh);
}

TEST(EditorContext, UpstreamDistanceAndDetachedHead) {
    EditorRepo fx;
    test::GitRepo remote(fx.dir.path() / "remote.git", true);
    fx.repo.commit_file("f.txt", "1\n", "one");
    fx.repo.git({"remote", "add", "origin", remote.path().string()});
    fx.repo.git({"push", "-q", "-u", "origin", "main"});
    // Two commits made after the push, which puts main two ahead.
    fx.repo.commit_file("f.txt", "2\n", "two");
    fx.repo.commit_file("f.txt", "3\n", "three");
    // The upstream moves on by one commit of its own.
    std::string tip = trimmed(fx.repo.git({"rev-parse", "HEAD~2"}));
    std::string tree = trimmed(fx.repo.git({"rev-parse", "HEAD~2^{tree}"}));
    // Builds a commit on top of the pushed one from its existing tree, without moving a branch or
    // touching the index or the files.
    std::string other = trimmed(fx.repo.git({"commit-tree", tree, "-p", tip, "-m", "theirs"}));
    // Moves the remote-tracking reference by hand, as a fetch would. Both sides now fork at "one":
    // main has "two" and "three", origin/main has "theirs", so ahead is 2 and behind is 1.
    fx.repo.git({"update-ref", "refs/remotes/origin/main", other});

    auto ctx = build_editor_context(fx.root(), "f.txt", std::nullopt, std::nullopt);
    EXPECT_EQ(ctx.upstream, "origin/main");
    EXPECT_EQ(ctx.ahead, 2u);
    EXPECT_EQ(ctx.behind, 1u);
    EXPECT_TRUE(ctx.notes.empty());
    EXPECT_EQ(trimmed(fx.repo.git({"rev-list", "--count", "origin/main..main"})), "2");

    // The commit stays the same, but HEAD no longer names a branch, so the upstream configured for
    // main no longer counts.
    fx.repo.git({"checkout", "-q", "--detach"});
    auto detached = build_editor_context(fx.root(), "f.txt", std::nullopt, std::nullopt);
    EXPECT_EQ(detached.branch, "HEAD");
    EXPECT_EQ(detached.upstream, std::nullopt);
    EXPECT_EQ(detached.notes, std::vector<std::string>{"No upstream branch detected"});
}

TEST(EditorContext, UnbornBranchHasNoBranchFacts) {
    EditorRepo fx;
    // Nothing is committed, so HEAD names a branch that does not exist yet, and blame and history
    // have no commit to read.
    fx.repo.write("f.txt", "x\n");
    auto ctx = build_editor_context(fx.root(), "f.txt", std::nullopt, 1u);
    EXPECT_EQ(ctx.branch, std::nullopt);
    EXPECT_EQ(ctx.upstream, std::nullopt);
    // Only the fixed targets remain, as there are no branches or tags to list.
    EXPECT_EQ(ctx.available_targets.size(), 3u);
    EXPECT_EQ(ctx.current_blame, std::nullopt);
    EXPECT_TRUE(ctx.history.empty());
    ASSERT_TRUE(ctx.file_status);
    EXPECT_EQ(ctx.file_status->worktree_status, "untracked");
}

}  // namespace
}  // namespace qm::repo
