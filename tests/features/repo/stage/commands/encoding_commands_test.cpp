// Files whose attributes name a `working-tree-encoding`, through the commands the window sends:
// each operation is run by git on one copy of a repository and by the program on an identical
// copy, and the two must agree byte for byte (the files, `git ls-files -s`, `git status`).
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dispatch_call.hpp"
#include "git_repo.hpp"
#include "merge_watch.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::GitRepo;
using test::read_file;
using test::TempDir;

using Wire = test::BasicWire<Json>;
Wire call(const std::string& name, Json args) { return test::dispatch_call(name, std::move(args)); }

// "café\nn\n" in each encoding git writes it in, byte-order mark and all.
const std::string kUtf16 = std::string("\xff\xfe" "c\0a\0f\0\xe9\0\n\0n\0\n\0", 16);
const std::string kUtf16le = std::string("c\0a\0f\0\xe9\0\n\0n\0\n\0", 14);
const std::string kUtf16leCrlf = std::string("c\0a\0f\0\xe9\0\r\0\n\0n\0\r\0\n\0", 18);
const std::string kLatin1 = "caf\xe9\nn\n";
const std::string kUtf32 = std::string("\xff\xfe\0\0" "c\0\0\0a\0\0\0f\0\0\0\xe9\0\0\0\n\0\0\0n\0\0\0\n\0\0\0", 32);

const std::vector<std::string> kFiles = {"a.u16", "a.le", "a.crlf", "a.lat", "a.u32"};

class EncodingCommands : public ::testing::Test {
protected:
    // main holds the attributes alone; side adds one file of each encoding, stored in UTF-8.
    EncodingCommands() {
        GitRepo base(dir_.path() / "base");
        base.commit_file(".gitattributes",
                         "*.u16 working-tree-encoding=UTF-16\n*.le working-tree-encoding=UTF-16LE\n"
                         "*.crlf working-tree-encoding=UTF-16LE eol=crlf\n*.lat working-tree-encoding=ISO-8859-1\n"
                         "*.u32 working-tree-encoding=UTF-32\n*.nope working-tree-encoding=NO-SUCH\n",
                         "attributes");
        base.git({"switch", "-q", "-c", "side"});
        base.write("a.u16", kUtf16);
        base.write("a.le", kUtf16le);
        base.write("a.crlf", kUtf16leCrlf);
        base.write("a.lat", kLatin1);
        base.write("a.u32", kUtf32);
        base.git({"add", "."});
        base.git({"commit", "-q", "-m", "side"});
        base.git({"switch", "-q", "main"});
    }

    GitRepo copy(const std::string& from, const std::string& to) const {
        fs::copy(dir_.path() / from, dir_.path() / to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        return GitRepo(dir_.path() / to, GitRepo::Existing{});
    }

    // The files of the work tree, the index and git's status must be the same in both copies.
    static void expect_same(const GitRepo& by_git, const GitRepo& by_program) {
        for (const auto& entry : fs::directory_iterator(by_git.path())) {
            const std::string name = entry.path().filename().string();
            if (name == ".git") continue;
            ASSERT_TRUE(fs::exists(by_program.path() / name)) << name;
            EXPECT_EQ(read_file(by_program.path() / name), read_file(entry.path())) << name;
        }
        EXPECT_EQ(by_program.git({"ls-files", "-s"}), by_git.git({"ls-files", "-s"}));
        EXPECT_EQ(by_program.git({"status", "--porcelain"}), by_git.git({"status", "--porcelain"}));
    }

    TempDir dir_{"qm-encoding-cmd"};
};

TEST_F(EncodingCommands, OperationsWriteStageAndReadAsGitDoes) {
    const auto edit_all = [](const GitRepo& r) {
        for (const std::string& f : kFiles) r.write(f, read_file(r.path() / f) + "zz");
    };
    const auto new_content = [](const GitRepo& r) {
        r.write("a.u16", std::string("\xff\xfe" "n\0e\0w\0\n\0", 10));
        r.write("a.le", std::string("n\0e\0w\0\xe9\0\n\0", 10));
        r.write("a.crlf", std::string("n\0e\0w\0\r\0\n\0", 10));
        r.write("a.lat", "new\xe9\n");
        r.write("a.u32", std::string("\xff\xfe\0\0" "n\0\0\0\n\0\0\0", 12));
    };
    // main and a branch of its own both add a.le, each its own text: a merge of side conflicts.
    const auto conflicted = [](const GitRepo& r) {
        r.git({"switch", "-q", "-c", "other"});
        r.write("a.le", std::string("x\0\n\0y\0\n\0", 8));
        r.git({"add", "a.le"});
        r.git({"commit", "-q", "-m", "other"});
        ASSERT_NE(r.git_result({"merge", "-q", "side"}).exit_code, 0);
    };
    using Git = std::vector<std::vector<std::string>>;
    const struct Case {
        const char* what;
        std::function<void(const GitRepo&)> before;  // on the base, before it is copied
        Git git;
        const char* command;
        Json args;
        std::function<void(const GitRepo&)> git_writes = {};  // before the git commands
        bool git_stops = false;                                // git's last command fails
    } cases[] = {
        {"a switch to a branch that adds them", nullptr, {{"switch", "-q", "side"}}, "repo_checkout",
         {{"branch", "side"}, {"createIfMissing", false}}},
        {"a fast-forward merge that adds them", nullptr, {{"merge", "-q", "side"}}, "viz_merge_branch",
         {{"fromBranch", "side"}}},
        {"a merge that makes a merge commit",
         [](const GitRepo& r) { r.commit_file("other", "o\n", "other"); },
         {{"merge", "-q", "--no-edit", "side"}}, "viz_merge_branch", {{"fromBranch", "side"}}},
        {"a cherry-pick of the commit that adds them", nullptr, {{"cherry-pick", "side"}}, "viz_cherry_pick_oid",
         {{"oid", "side"}}},
        {"a discard of edits",
         [&](const GitRepo& r) {
             r.git({"switch", "-q", "side"});
             edit_all(r);
         },
         {{"restore", "--", "a.u16", "a.le", "a.crlf", "a.lat", "a.u32"}}, "repo_discard", {{"files", kFiles}}},
        {"a stage of new content",
         [&](const GitRepo& r) {
             r.git({"switch", "-q", "side"});
             new_content(r);
         },
         {{"add", "--", "a.u16", "a.le", "a.crlf", "a.lat", "a.u32"}}, "repo_stage", {{"files", kFiles}}},
        {"a stash of edits",
         [&](const GitRepo& r) {
             r.git({"switch", "-q", "side"});
             new_content(r);
         },
         {{"stash", "-q"}}, "repo_stash_push", {{"message", nullptr}, {"includeUntracked", false}}},
        {"a merge that stops on a conflict",
         [](const GitRepo& r) {
             r.commit_file("other", "o\n", "other");
             r.git({"switch", "-q", "-c", "mine", "main~1"});
             r.write("a.le", std::string("x\0\n\0", 4));
             r.git({"add", "a.le"});
             r.git({"commit", "-q", "-m", "mine"});
         },
         {{"merge", "-q", "side"}}, "viz_merge_branch", {{"fromBranch", "side"}}, {}, true},
        {"a conflict resolved with their side", conflicted, {{"checkout", "--theirs", "--", "a.le"}, {"add", "a.le"}},
         "conflict_resolve_with", {{"file", "a.le"}, {"source", "theirs"}}},
        {"a conflict resolved with our side", conflicted, {{"checkout", "--ours", "--", "a.le"}, {"add", "a.le"}},
         "conflict_resolve_with", {{"file", "a.le"}, {"source", "ours"}}},
        {"a conflict resolved with a text of the user's", conflicted, {{"add", "a.le"}},
         "conflict_resolve_with_content", {{"file", "a.le"}, {"content", "mine\xc3\xa9\n"}},
         [](const GitRepo& r) { r.write("a.le", std::string("m\0i\0n\0e\0\xe9\0\n\0", 12)); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = "case" + std::to_string(n++);
        copy("base", stem + "-start");
        GitRepo start(dir_.path() / (stem + "-start"), GitRepo::Existing{});
        if (c.before) c.before(start);
        const GitRepo by_git = copy(stem + "-start", stem + "-git");
        const GitRepo by_program = copy(stem + "-start", stem + "-program");
        if (c.git_writes) c.git_writes(by_git);
        for (std::size_t k = 0; k < c.git.size(); ++k)
            ASSERT_EQ(by_git.git_result(c.git[k]).exit_code != 0, c.git_stops && k + 1 == c.git.size());
        Json args = c.args;
        args["path"] = by_program.path().string();
        std::string converted_by;
        {
            const test::MergeWatch watch("cat-file");
            const Wire done = call(c.command, args);
            ASSERT_TRUE(done.ok) << done.text;
            converted_by = watch.calls();
        }
        expect_same(by_git, by_program);
        // git converts every file of one operation in one child, however many it writes.
        std::size_t children = 0;
        for (const std::string& line : test::split(converted_by, '\n')) children += line.starts_with("cat-file --filters") ||
                                                                                  line.starts_with("cat-file -z --batch --filters");
        EXPECT_LE(children, 1u) << converted_by;
    }
}

TEST_F(EncodingCommands, ResetToTheUpstreamWritesWhatGitWrites) {
    const GitRepo clone(dir_.path() / "clone", GitRepo::Existing{});
    GitRepo(dir_.path() / "base", GitRepo::Existing{})
        .git({"clone", "-q", (dir_.path() / "base").string(), clone.path().string()});
    clone.git({"switch", "-q", "-c", "side", "origin/main"});
    clone.git({"branch", "-q", "-u", "origin/side"});
    const GitRepo by_git = copy("clone", "reset-git");
    const GitRepo by_program = copy("clone", "reset-program");
    by_git.git({"reset", "-q", "--hard", "origin/side"});
    const Wire done = call("reset_branch_to_upstream", {{"path", by_program.path().string()}, {"branch", "side"}});
    ASSERT_TRUE(done.ok) << done.text;
    expect_same(by_git, by_program);
}

// Files git wrote, touched since, are unchanged to git; so they must be to the status. git's own
// status records the files' new times in the index, so it reads a copy of its own.
TEST_F(EncodingCommands, TouchedFilesGitWroteAreNotChanged) {
    const GitRepo start = copy("base", "touched");
    start.git({"switch", "-q", "side"});
    for (const std::string& f : kFiles)
        fs::last_write_time(start.path() / f, fs::last_write_time(start.path() / f) - std::chrono::hours(24));
    const GitRepo by_git = copy("touched", "touched-git");
    const GitRepo repo = copy("touched", "touched-program");
    ASSERT_EQ(by_git.git({"status", "--porcelain"}), "");
    const Wire status = call("repo_status", {{"path", repo.path().string()}});
    ASSERT_TRUE(status.ok) << status.text;
    EXPECT_EQ(status.value()["dirty"]["unstaged"], 0) << status.text;
}

// The diff of an edited file shows the text git's diff shows: its lines in UTF-8, line endings
// turned as git turns them.
TEST_F(EncodingCommands, TheWorkTreeDiffIsGitsText) {
    const GitRepo repo = copy("base", "diffed");
    repo.git({"switch", "-q", "side"});
    repo.write("a.u16", kUtf16 + std::string("m\0\n\0", 4));
    repo.write("a.le", std::string("C\0a\0f\0\xe9\0\n\0n\0\n\0", 14));
    repo.write("a.crlf", kUtf16leCrlf + std::string("\xe9\0\r\0\n\0", 6));
    repo.write("a.lat", "caf\xe9\nN\n");
    repo.write("a.u32", kUtf32 + std::string("m\0\0\0\n\0\0\0", 8));
    for (const std::string& f : kFiles) {
        SCOPED_TRACE(f);
        // git's patch without its file and hunk headers, as the command answers it.
        std::string shown;
        bool in_hunk = false;
        const std::string patch = repo.git({"diff", "--", f});
        for (std::size_t at = 0; at < patch.size();) {
            const std::size_t end = patch.find('\n', at);
            const std::string line = patch.substr(at, end - at + 1);
            at = end + 1;
            if (line.starts_with("@@")) in_hunk = true;
            else if (in_hunk) shown += line;
        }
        ASSERT_FALSE(shown.empty()) << patch;
        const Wire diff = call("repo_diff_file", {{"path", repo.path().string()}, {"file", f}, {"staged", false}});
        ASSERT_TRUE(diff.ok) << diff.text;
        EXPECT_EQ(diff.value().get<std::string>(), shown);
    }
}

// What git's add refuses (no byte-order mark where the name asks one, bytes that do not convert)
// is refused with git's words, and the index is left as it was.
TEST_F(EncodingCommands, StagingRefusesWhatGitRefuses) {
    const struct {
        const char* what;
        const char* file;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"UTF-16 without a byte-order mark", "a.u16", std::string("x\0\n\0", 4),
         "BOM is required in 'a.u16' if encoded as UTF-16"},
        {"an odd number of bytes", "a.u16", "\xff\xfex", "failed to encode 'a.u16' from UTF-16 to UTF-8"},
        {"an encoding iconv does not know", "a.nope", "x\n", "failed to encode 'a.nope' from NO-SUCH to UTF-8"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = "refused" + std::to_string(n++);
        GitRepo start = copy("base", stem + "-start");
        start.git({"switch", "-q", "side"});
        start.write(c.file, c.bytes);
        const GitRepo by_git = copy(stem + "-start", stem + "-git");
        const GitRepo by_program = copy(stem + "-start", stem + "-program");
        const test::CommandResult added = by_git.git_result({"add", "--", c.file});
        ASSERT_NE(added.exit_code, 0);
        ASSERT_NE(added.err.find(c.said), std::string::npos) << added.err;
        const Wire done = call("repo_stage", {{"path", by_program.path().string()}, {"files", {c.file}}});
        EXPECT_FALSE(done.ok);
        EXPECT_NE(done.text.find(c.said), std::string::npos) << done.text;
        expect_same(by_git, by_program);
    }
}

}  // namespace
}  // namespace qm::repo::commands
