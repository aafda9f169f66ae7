// One literal replaced across two real repositories: the preview's count is what apply writes,
// Git sees exactly those files changed and finds the text nowhere after, permission bits stay,
// links are never written through, a read-only file stops the apply; the scan's own rules (glob
// suffix, samples, overlapping counts, ".git" folders) as a table; and codemods run with the
// caller's arguments, the real ast-grep and jscodeshift among them.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/toolbox/code/refactor.hpp"
#include "files.hpp"
#include "git_repo.hpp"
#include "read_only.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;

// The paths `git status --porcelain` lists as changed.
std::set<std::string> changed_paths(const test::GitRepo& repo) {
    std::set<std::string> out;
    std::istringstream lines(repo.git({"status", "--porcelain"}));
    // A porcelain line is two status characters, a space and the path: " M src/app.ts" gives
    // "src/app.ts" from place 3 on.
    for (std::string line; std::getline(lines, line);) out.insert(line.substr(3));
    return out;
}

// Two committed repositories with a clean state, so that whatever git status lists later was
// changed by the call under test.
class Refactor : public ::testing::Test {
protected:
    void SetUp() override {
        a_ = std::make_unique<test::GitRepo>(env_.root() / "a");
        b_ = std::make_unique<test::GitRepo>(env_.root() / "b");
        a_->write("src/app.ts", "const oldName = 1;\nexport { oldName };\n");
        // The .tsx file holds the name too and shows where the glob "*.ts" must stop.
        a_->write("src/view.tsx", "<oldName/>\n");
        a_->write("tools/run.sh", "#!/bin/sh\necho oldName\n");
        a_->write("README.md", "nothing here\n");
        b_->write("lib/util.ts", "// uses oldName\nfunction f(oldName: number) { return oldName + oldName; }\n");
        b_->write("lib/other.ts", "unrelated\n");
        for (auto* r : {a_.get(), b_.get()}) {
            r->git({"add", "-A"});
            r->git({"commit", "-q", "-m", "fixture"});
        }
        fs::permissions(a_->path() / "tools/run.sh", fs::perms(0755));
        // The executable bit is also recorded in the index and committed; otherwise the script
        // could be listed as changed for its mode before a test begins.
        a_->git({"update-index", "--chmod=+x", "tools/run.sh"});
        a_->git({"commit", "-q", "-m", "executable"});
        // The order matters to the tests: repos_[0] is a_ and repos_[1] is b_.
        repos_ = {a_->path().string(), b_->path().string()};
    }
    test::TempEnv env_;
    std::unique_ptr<test::GitRepo> a_, b_;
    std::vector<std::string> repos_;
};

TEST_F(Refactor, ApplyWritesExactlyWhatThePreviewListed) {
    const auto preview = multi_repo_refactor_preview(repos_, "oldName", "newName", "*.ts");
    std::set<std::pair<std::string, std::string>> listed;
    for (const auto& c : preview) listed.insert({c.repo, c.file});
    EXPECT_EQ(listed, (std::set<std::pair<std::string, std::string>>{{repos_[0], "src/app.ts"}, {repos_[1], "lib/util.ts"}}));
    for (const auto& c : preview) {
        if (c.file != "lib/util.ts") continue;
        // One match on the first line and three on the second make 4. The samples show the first
        // matching line before and after.
        EXPECT_EQ(c.replacements, 4u);
        EXPECT_EQ(c.sample_before, "// uses oldName");
        EXPECT_EQ(c.sample_after, "// uses newName");
    }
    EXPECT_TRUE(changed_paths(*a_).empty()) << "the preview changed nothing";

    // Apply returns the number of files written, here 2, not the 6 replacements made in them.
    EXPECT_EQ(multi_repo_refactor_apply(repos_, "oldName", "newName", "*.ts"), preview.size());
    EXPECT_EQ(changed_paths(*a_), std::set<std::string>{"src/app.ts"});
    EXPECT_EQ(changed_paths(*b_), std::set<std::string>{"lib/util.ts"});
    EXPECT_EQ(test::read_file(b_->path() / "lib/util.ts"),
              "// uses newName\nfunction f(newName: number) { return newName + newName; }\n");
    // Git's own search is the second witness: exit code 1 means that it ran and found nothing,
    // while an error would give a higher code.
    EXPECT_EQ(a_->git_result({"grep", "-F", "oldName", "--", "*.ts"}).exit_code, 1);
    EXPECT_TRUE(multi_repo_refactor_preview(repos_, "oldName", "newName", "*.ts").empty());
    // fsck prints nothing for a sound repository, so an empty text shows that the rewrite did not
    // harm Git's own files.
    EXPECT_EQ(a_->git({"fsck", "--no-progress"}), "");

    // Without a glob the script is rewritten too, and stays executable.
    EXPECT_EQ(multi_repo_refactor_apply(repos_, "oldName", "newName", ""), 2u);
    EXPECT_EQ(test::expect_mode_of(a_->path() / "tools/run.sh"), 0755u);
    EXPECT_EQ(changed_paths(*a_), (std::set<std::string>{"src/app.ts", "src/view.tsx", "tools/run.sh"}));
    // Several files hold "newName" by now, but replacing it with itself changes no text, so no
    // file is written or counted.
    EXPECT_EQ(multi_repo_refactor_apply(repos_, "newName", "newName", ""), 0u) << "nothing would change";
}

TEST_F(Refactor, AnEmptyFindIsRefusedBeforeAnythingIsRead) {
    // The plus sign turns each lambda into a plain function pointer; two lambdas have different
    // types and could not share the list without it.
    for (auto* call : {+[](const std::vector<std::string>& r) { multi_repo_refactor_preview(r, "", "x", ""); },
                       +[](const std::vector<std::string>& r) { multi_repo_refactor_apply(r, "", "x", ""); }})
        EXPECT_EQ(test::error_of([&] { call(repos_); }), "invalid argument: find must not be empty");
    // The refusal of apply must also have left the files as they were.
    EXPECT_TRUE(changed_paths(*a_).empty());
}

TEST_F(Refactor, LinksAreNeitherReadNorWrittenThrough) {
    const fs::path outside = env_.root() / "outside";
    test::write_file(outside / "secret.ts", "oldName outside\n");
    // A file swapped for a link, and a folder that is a link.
    fs::remove(a_->path() / "src/app.ts");
    // The link has a name that the scan would accept, and its target holds the searched text, so
    // the fact that it is a link is the sole reason to pass it over.
    fs::create_symlink(outside / "secret.ts", a_->path() / "src/app.ts");
    fs::create_directory_symlink(outside, a_->path() / "linked");
    EXPECT_EQ(multi_repo_refactor_apply({repos_[0]}, "oldName", "newName", ""), 2u);  // view.tsx and run.sh
    EXPECT_EQ(test::read_file(outside / "secret.ts"), "oldName outside\n");
    // The link must still be one: writing a new file over its name would leave the target whole
    // but lose the link.
    EXPECT_TRUE(fs::is_symlink(a_->path() / "src/app.ts"));
}

TEST_F(Refactor, AReadOnlyFileStopsTheApplyAndEarlierFilesStayWritten) {
    // The preview is used to foretell the order in which apply writes, so the test relies on both
    // walking the files alike.
    const auto order = multi_repo_refactor_preview(repos_, "oldName", "newName", "*.ts");
    ASSERT_EQ(order.size(), 2u);
    // The second file listed is made read-only: the first is written, the apply then stops.
    const fs::path locked = fs::path(order[1].repo) / order[1].file;
    const std::string before = test::read_file(locked);
    test::ReadOnlyFile read_only(locked);
    // If the file could still be written, the rest would prove nothing, so the test ends here.
    ASSERT_TRUE(read_only.ok());
    const std::string error = test::error_of([&] { multi_repo_refactor_apply(repos_, "oldName", "newName", "*.ts"); });
    EXPECT_TRUE(error.starts_with("io error: ")) << error;
    // The file that stopped the apply keeps its old content whole and is not left half written.
    EXPECT_EQ(test::read_file(locked), before);
    // There is no undo: a file written before the failure stays changed, so a caller that sees the
    // error must expect a part of the work to be done.
    EXPECT_EQ(test::read_file(fs::path(order[0].repo) / order[0].file).find("oldName"), std::string::npos);
}

// The scan works on a plain folder, so no repository is set up here.
TEST(RefactorScan, GlobsSamplesCountsAndGitFolders) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    test::write_file(r / "src/a.ts", "x\nlet foo = foo + 1;\nfoo\n");
    test::write_file(r / "src/a.tsx", "foo");
    test::write_file(r / "src/*.ts", "foo");  // a name holding the literal "*"
    test::write_file(r / "span.txt", "a\nb");
    test::write_file(r / "aaa.txt", "aaa");
    // This file and the next hold both searched texts, so they would show up in the sets below if
    // a folder named .git or ending in .git were entered.
    test::write_file(r / ".git/config", "foo aa");
    test::write_file(r / "vendor/dep.git/x.ts", "foo aa");
    // The byte ff cannot occur in UTF-8. The file matches "*.ts" and holds foo, yet it must be
    // left out, because rewriting it as text could damage it.
    test::write_file(r / "bad.ts", "foo \xff");
    const std::string root = r.string();
    auto files = [&](const std::string& find, const std::string& glob) {
        std::set<std::string> out;
        // The second root does not exist; it adds nothing and must not fail the scan of the first.
        for (const auto& c : refactor_scan({root, (env.root() / "missing").string()}, find, "bar", glob)) out.insert(c.file);
        return out;
    };
    using S = std::set<std::string>;
    // The glob comes down to the suffix ".ts", which src/a.tsx does not have.
    EXPECT_EQ(files("foo", "*.ts"), (S{"src/a.ts", "src/*.ts"}));
    // No wildcard but the leading ones: what follows them is a literal suffix.
    EXPECT_EQ(files("foo", "**/*.ts"), (S{"src/*.ts"}));
    EXPECT_EQ(files("foo", "*/*.ts"), (S{"src/*.ts"}));
    // Nothing is left after the star, and an empty suffix fits every name; an empty glob and "***"
    // come to the same.
    EXPECT_EQ(files("foo", "*"), (S{"src/a.ts", "src/a.tsx", "src/*.ts"}));
    EXPECT_EQ(files("foo", ""), files("foo", "***"));
    EXPECT_EQ(files("aa", ""), (S{"aaa.txt"}));

    // Picks one file's change out of a scan. If it is not listed, the failure is recorded and an
    // empty change returned, so the test goes on and the following checks fail too instead of
    // crashing.
    auto only = [&](const std::string& find, const std::string& file) {
        for (const auto& c : refactor_scan({root}, find, "bar", "")) {
            if (c.file == file) return c;
        }
        ADD_FAILURE() << file << " not listed";
        return RefactorChange{};
    };
    const RefactorChange a = only("foo", "src/a.ts");
    EXPECT_EQ(a.replacements, 3u);
    EXPECT_EQ(a.sample_before, "let foo = foo + 1;");
    EXPECT_EQ(a.sample_after, "let bar = bar + 1;");
    // Matches do not overlap: in "aaa" the first takes two letters and the one left is too short,
    // so the count equals what a replacement does.
    EXPECT_EQ(only("aa", "aaa.txt").replacements, 1u);
    // The match runs over a line end. It counts, but no single line holds it, so there is no line
    // to show and both samples stay empty.
    const RefactorChange span = only("a\nb", "span.txt");
    EXPECT_EQ(span.replacements, 1u);
    EXPECT_FALSE(span.sample_before);
    EXPECT_FALSE(span.sample_after);
    EXPECT_TRUE(refactor_scan({}, "foo", "bar", "").empty());
}

// A program in `dir` that records how it was started and answers as told.
void write_stub(const fs::path& dir, const std::string& name, const std::string& body) {
    // The stub writes its working folder and then its arguments, one per line, to a log file with
    // its own name before it runs the body. The quoted "$@" keeps an argument with a space on one
    // line.
    test::write_file(dir / name, "#!/bin/bash\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$STUB_LOG/" + name + "\"\n" + body + "\n");
    fs::permissions(dir / name, fs::perms(0755));
}

TEST(Codemods, RunTheToolWithTheCallersArgumentsInTheRepository) {
    test::TempEnv env;
    const fs::path bin = env.root() / "bin", log = env.root() / "log", repo = env.root() / "repo";
    for (const auto& d : {bin, log, repo}) fs::create_directories(d);
    // Both output streams and the exit code get values of their own, so a mix-up between them
    // would show.
    write_stub(bin, "comby", "echo out; echo err >&2; exit 3");
    write_stub(bin, "gritql", "kill -TERM $$");
    // The stubs read STUB_LOG when they run, so it and PATH must be set before the first call.
    env.set("STUB_LOG", log.string());
    // The stub folder comes first, so its programs are found ahead of installed ones with the same
    // names.
    env.set("PATH", bin.string() + ":/usr/bin:/bin");

    // The first argument looks like an option and the second holds a space: both must reach the
    // tool as they are, neither read by the caller nor split.
    CodemodRunResult r = codemod_run("comby", repo.string(), {"-version", "a b"});
    EXPECT_EQ(r.command, (std::vector<std::string>{"comby", "-version", "a b"}));
    EXPECT_EQ(r.stdout_text, "out\n");
    EXPECT_EQ(r.stderr_text, "err\n");
    // A tool that ends with 3 is a normal result and not an exception; the caller has to look at
    // the code.
    EXPECT_EQ(r.exit_code, 3);
    // The first logged line proves that the tool was started in the repository.
    EXPECT_EQ(test::read_file(log / "comby"), repo.string() + "\n-version\na b\n");
    EXPECT_EQ(codemod_run("comby", repo.string(), {}).command, std::vector<std::string>{"comby"});
    EXPECT_EQ(codemod_run("gritql", repo.string(), {}).exit_code, std::nullopt) << "a signal ended it";

    // Names must match exactly, letter case included. "sed" is a common program in the system
    // folders, yet it is refused, so the list of known tools decides and not PATH.
    for (const char* unknown : {"Comby", "grit", "sed"}) {
        EXPECT_EQ(test::error_of([&] { codemod_run(unknown, repo.string(), {}); }),
                  std::string("invalid argument: unknown codemod tool ") + unknown);
    }
    // This name is known but has no stub, so the call passes the name check and fails when the
    // program is started, with a different prefix.
    const std::string missing = test::error_of([&] { codemod_run("ast-grep", repo.string(), {}); });
    EXPECT_TRUE(missing.starts_with("codemod spawn: ")) << missing;
    // Here the program exists and the working folder does not; the error has the same prefix, so
    // it does not by itself tell which one was missing.
    EXPECT_TRUE(test::error_of([&] { codemod_run("comby", (env.root() / "gone").string(), {}); }).starts_with("codemod spawn: "));
}

TEST(Codemods, TheRealAstGrepAndJscodeshiftRewriteAFixture) {
    test::TempEnv env;
    const fs::path tools = test::source_dir() / "tests/support/codemods/node_modules/.bin";
    // The tools have to be installed beforehand; without them the test stops here and says how to
    // get them.
    ASSERT_TRUE(fs::exists(tools / "ast-grep")) << "run scripts/setup.sh";
    // The system folders stay on the path because jscodeshift is a Node program and needs node to
    // be found as well.
    env.set("PATH", tools.string() + ":/usr/bin:/bin");
    const fs::path repo = env.root() / "repo";
    test::write_file(repo / "src/a.js", "console.log(oldName);\n");
    // In the pattern $A stands for whatever the call holds, so oldName is carried over into the
    // rewrite. It must reach the tool unexpanded, which a shell in between would spoil. With
    // --update-all the file is written without a question.
    CodemodRunResult sg = codemod_run("ast-grep", repo.string(),
                                      {"run", "--pattern", "console.log($A)", "--rewrite", "logger.info($A)", "--lang", "js",
                                       "--update-all", "src"});
    EXPECT_EQ(sg.exit_code, 0) << sg.stderr_text;
    EXPECT_EQ(test::read_file(repo / "src/a.js"), "logger.info(oldName);\n");

    test::write_file(repo / "rename.js",
                     "module.exports = (file, api) => api.jscodeshift(file.source).find(api.jscodeshift.Identifier, "
                     "{name: 'oldName'}).forEach(p => { p.node.name = 'newName'; }).toSource();\n");
    // Both paths are relative and are found because the tool runs in the repository. The input is
    // what ast-grep left, so the final text shows both changes, logger.info from the first run and
    // newName from this one.
    CodemodRunResult js = codemod_run("jscodeshift", repo.string(), {"--silent", "-t", "rename.js", "src/a.js"});
    EXPECT_EQ(js.exit_code, 0) << js.stderr_text;
    EXPECT_EQ(test::read_file(repo / "src/a.js"), "logger.info(newName);\n");
}

}  // namespace
}  // namespace qm::toolbox
