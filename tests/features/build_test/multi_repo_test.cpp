// Builds, lints and smoke scripts over many repositories: the worker pool's permits never
// exceeded (a lock-file probe counts the children at once), the request's order kept, each
// repository's failure its own entry, the smoke folder's rules and the script name refused
// before anything is listed.
#include <filesystem>

#include <gtest/gtest.h>

#include "features/build_test/multi_repo.hpp"
#include "fifo_guard.hpp"
#include "reader_race.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust.hpp"
#include "features/indexer/worker_pool.hpp"
#include "temp_env.hpp"

namespace qm::build_test {
namespace {
namespace fs = std::filesystem;
using V = std::vector<std::string>;

class MultiRepo : public ::testing::Test {
protected:
    // The pool is shared by the whole process. Resetting it on both sides keeps the size of 3 set
    // in one test from reaching the next, also when a test ends early on a failed assertion.
    void SetUp() override { indexer::reset_worker_pool_for_tests(); }
    void TearDown() override { indexer::reset_worker_pool_for_tests(); }
    // Creates the folder as well as naming it. A test that needs a missing repository joins the
    // path to the root itself.
    fs::path dir(const std::string& name) {
        fs::path d = env_.root() / name;
        fs::create_directories(d);
        return d;
    }
    test::TempEnv env_;
};

TEST_F(MultiRepo, BuildsHoldThePoolsPermitsAndKeepTheOrder) {
    // The limit has to stand before the builds start, since the checks on the counts below rest on
    // it.
    indexer::worker_pool_resize(3);
    // The counts file lies beside this folder, not in it, so ls sees only the files of running
    // builds. Each shell names its file after its own process id, $$, and counts after creating
    // it, so a build running alone notes 1. The sleep keeps the file there long enough for others
    // to overlap.
    const fs::path probe = dir("probe");
    // Each build leaves a file while it runs and notes how many it saw at once.
    const std::string script = "touch " + probe.string() + "/$$; n=$(ls " + probe.string() +
                               " | wc -l); echo $n >> " + (env_.root() / "counts").string() +
                               "; sleep 0.2; rm " + probe.string() + "/$$; basename $PWD";
    V repos;
    for (int i = 0; i < 20; ++i) repos.push_back(dir("r" + std::to_string(i)).string());
    // The script ends with basename $PWD, so its output tells which folder the child ran in.
    const auto entries = multi_repo_build(repos, {"sh", "-c", script});
    ASSERT_EQ(entries.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        // Builds may finish in any order, yet entry i has to belong to repos[i]; the output check
        // below ties the result to the same folder.
        EXPECT_EQ(entries[i].repo, repos[i]);
        ASSERT_TRUE(entries[i].result);
        EXPECT_EQ(entries[i].result->stdout_tail, "r" + std::to_string(i) + "\n");
        EXPECT_TRUE(entries[i].ok);
        // The output names no test case, so the run itself is the unit: exit status 0 counts as
        // one passed with an empty case list. A failing status gives one failed in the next test.
        EXPECT_EQ(entries[i].result->passed, 1u);
        EXPECT_TRUE(entries[i].result->cases.empty());
    }
    // Keeps the highest number any build noted, for example 3 from the notes 1, 2, 3, 3.
    int most = 0;
    std::istringstream counts(test::read_file(env_.root() / "counts"));
    for (int n; counts >> n;) most = std::max(most, n);
    EXPECT_LE(most, 3);
    EXPECT_GE(most, 2) << "they do run side by side";
    // Each permit has to be back once the call returns, or later work would find the pool smaller.
    EXPECT_EQ(indexer::worker_pool_in_use(), 0u);
}

TEST_F(MultiRepo, EachRepositorysOutcome) {
    // The second path is never created, so its child cannot be started there.
    const V repos{dir("a").string(), (env_.root() / "missing").string()};
    auto entries = multi_repo_build(repos, {"sh", "-c", "exit 2"});
    EXPECT_FALSE(entries[0].ok);
    // A command that ran and failed still has a result with its exit code; only one that could not
    // start has an error and no result.
    EXPECT_EQ(entries[0].result->exit_code, 2);
    EXPECT_EQ(entries[0].result->failed, 1u);
    EXPECT_EQ(entries[1].result, std::nullopt);
    // The command is quoted with its arguments joined by blanks. Only the prefix is compared,
    // because the reason after it comes from the system.
    EXPECT_TRUE(entries[1].error->starts_with("failed to spawn `sh -c exit 2`: ")) << *entries[1].error;
    entries = multi_repo_build(repos, {});
    EXPECT_EQ(entries[0].error, "invalid argument: empty build command");
    EXPECT_TRUE(multi_repo_build({}, {"true"}).empty());

    const fs::path three = dir("three"), four = dir("four");
    auto errors = [](int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += "echo 'a.c:" + std::to_string(i) + ":1: error: e';";
        return s + "echo 'a.c:9:1: warning: w'";
    };
    const fs::path zero = dir("zero");
    test::write_file(three / "lint.sh", errors(3));
    test::write_file(four / "lint.sh", errors(4));
    test::write_file(zero / "lint.sh", "exit 0");
    const LintRunSummary lint = multi_repo_lint({three.string(), four.string(), zero.string(), repos[1]}, {"sh", "lint.sh"}, false);
    // 3 + 4 errors and 1 + 1 warnings; the silent script and the missing repository add nothing.
    EXPECT_EQ(lint.total_errors, 7u);
    EXPECT_EQ(lint.total_warnings, 2u);
    EXPECT_FALSE(lint.entries[0].ok) << "status 0 with errors";
    EXPECT_TRUE(lint.entries[2].ok);
    EXPECT_TRUE(lint.entries[3].error);
    const LintRunSummary none = multi_repo_lint({}, {"true"}, false);
    EXPECT_TRUE(none.entries.empty());
}

TEST_F(MultiRepo, SmokeScripts) {
    const fs::path repo = dir("repo");
    const fs::path smoke = repo / "scripts/smoke";
    // The 40000 letters exceed the 32768 bytes kept of the output, so the truncation marker must
    // appear.
    test::write_file(smoke / "boot.sh", "echo booted $RUST_BACKTRACE; head -c 40000 /dev/zero | tr '\\0' o");
    test::write_file(smoke / "_helper.sh", "exit 9");
    test::write_file(smoke / "win.ps1", "Write-Output hi");
    test::write_file(smoke / "both.sh", "echo sh");
    test::write_file(smoke / "both.ps1", "echo ps1");
    test::write_file(smoke / "notes.txt", "");
    fs::create_directories(smoke / "dir.sh");
    fs::create_symlink(smoke / "boot.sh", smoke / "link.sh");
    auto listed = multi_repo_smoke_list({repo.string(), (env_.root() / "none").string()});
    ASSERT_EQ(listed.size(), 2u);
    std::vector<std::string> names;
    for (const auto& s : listed[0].scripts) names.push_back(s.name + "." + s.kind);
    // Of the eight entries in the folder three remain. The underscore prefix, the .txt ending, the
    // directory named dir.sh and the symbolic link are each left out, and the two files with the
    // stem "both" count once.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "boot.sh");
    EXPECT_EQ(names[1].substr(0, 5), "both.") << "one of the two with that stem";
    EXPECT_EQ(names[2], "win.ps1");
    EXPECT_EQ(listed[0].scripts[0].path, (smoke / "boot.sh").string());
    // A repository without a smoke folder keeps its entry, with an empty list instead of an error.
    EXPECT_TRUE(listed[1].scripts.empty());

    const std::string refusal =
        "invalid argument: The command \"bash " + (smoke / "boot.sh").string() +
        "\" was proposed by this repository's own files. Confirm it before it runs here.";
    // This has to run before trust is given, as the same call succeeds afterwards.
    EXPECT_EQ(multi_repo_smoke_run({repo.string()}, "boot")[0].error, refusal) << "the repository's own script waits for trust";
    // Trust is recorded for the resolved root, not for the path as the test spells it.
    ide::set_ide_trust(ide::ide_resolve_repo_root(repo.string()), true);
    auto ran = multi_repo_smoke_run({repo.string()}, "boot");
    ASSERT_TRUE(ran[0].result) << ran[0].error.value_or("");
    EXPECT_TRUE(ran[0].ok);
    EXPECT_EQ(ran[0].result->script, "boot");
    EXPECT_TRUE(ran[0].result->stdout_tail.starts_with("[... truncated ...]\n"));
    // The marker with its newline is 20 bytes, and the kept tail is at most 32 KiB.
    EXPECT_LE(ran[0].result->stdout_tail.size(), 20u + 32768u);

    // pwsh stands in as a stub that shows how it was started.
    fs::create_directories(env_.root() / "bin");
    // Prints each argument followed by a bar, so the check below sees their number and order.
    test::write_file(env_.root() / "bin/pwsh", "#!/bin/sh\nprintf '%s|' \"$@\"\n");
    fs::permissions(env_.root() / "bin/pwsh", fs::perms(0755));
    // The stub's folder comes first so that it is found before an installed pwsh; the system
    // folders stay for the shell tools.
    env_.set("PATH", (env_.root() / "bin").string() + ":/usr/bin:/bin");
    ran = multi_repo_smoke_run({repo.string()}, "win");
    EXPECT_EQ(ran[0].result->stdout_tail, "-NoLogo|-NoProfile|-File|" + (smoke / "win.ps1").string() + "|");

    for (const char* bad : {"../x", "a/b", "a\\b"}) {
        // The second repository has no scripts at all, yet gives the same error as the first,
        // which shows that the name is judged before any folder is looked at.
        auto refused = multi_repo_smoke_run({repo.string(), (env_.root() / "none").string()}, bad);
        for (const auto& e : refused)
            EXPECT_EQ(e.error, "invalid argument: script name must be a bare filename without path separators");
    }
    // Scripts are known by their stem. "boot.sh" has no separator, so it passes the name check and
    // fails at the lookup.
    EXPECT_EQ(multi_repo_smoke_run({repo.string()}, "boot.sh")[0].error, "invalid argument: no smoke script named `boot.sh`");
}

// The smoke folder is listed only where it lies in the repository: one that is a link leading out
// (or lies below a folder that is one) lists nothing, one linked inside is listed, a FIFO is never
// a script, and while the folder trades places with a link to a private folder the private
// folder's scripts never show.
TEST_F(MultiRepo, SmokeScriptsAreListedOnlyWhereTheyLieInTheRepository) {
    const fs::path outside = dir("outside");
    // The name itself is the marker: if an outside folder is ever listed, it shows up in the
    // result.
    const std::string secret(test::kPrivateName);
    test::write_file(outside / "smoke" / (secret + ".sh"), "echo private");
    // Flattens the scripts of one repository to text such as "inner.sh ", with a blank after each;
    // an empty string means nothing was listed.
    auto listed = [&](const fs::path& repo) {
        std::string names;
        const auto found = multi_repo_smoke_list({repo.string()});
        for (const auto& s : found.at(0).scripts) names += s.name + "." + s.kind + " ";
        return names;
    };
    // A relative link text is resolved from the folder that holds the link, so "../tools/smoke" in
    // scripts leads to tools/smoke of the same repository.
    const struct {
        const char* what;
        const char* at;      // where the link stands
        std::string target;  // its text
        std::string expected;
    } cases[] = {
        {"folder leading out", "scripts/smoke", (outside / "smoke").string(), ""},
        {"parent folder leading out", "scripts", outside.string(), ""},
        {"folder staying inside", "scripts/smoke", "../tools/smoke", "inner.sh "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new repository for each case, because two of them put their link at the same place.
        const fs::path repo = dir("linked" + std::to_string(n++));
        test::write_file(repo / "tools/smoke/inner.sh", "echo inner");
        // Only the parent is created; a folder already standing at the link's own place would make
        // create_symlink fail.
        fs::create_directories((repo / c.at).parent_path());
        fs::create_symlink(c.target, repo / c.at);
        EXPECT_EQ(listed(repo), c.expected);
    }
    const fs::path piped = dir("piped");
    fs::create_directories(piped / "scripts/smoke");
    test::write_file(piped / "scripts/smoke/real.sh", "echo real");
    const std::vector<fs::path> fifos = {test::make_fifo(piped / "scripts/smoke/pipe.sh")};
    // Opening a FIFO that has no writer blocks a plain reader, hence the guard. The ordinary
    // script beside it shows that the folder was really listed.
    EXPECT_EQ(test::without_hanging(fifos, [&] { return listed(piped); }), "real.sh ");

    const fs::path raced = dir("raced");
    test::write_file(raced / "scripts/smoke/shown.sh", "echo shown");
    test::write_file(env_.root() / "private" / (secret + ".sh"), "echo private");
    const test::ReaderRace race =
        test::race_reader(raced / "scripts/smoke", env_.root() / "private", [&] { return listed(raced); });
    EXPECT_EQ(race.leaks, 0);
    // These two checks give the zero above its meaning: it would also hold if no listing had
    // answered or the folders had never changed places.
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

}  // namespace
}  // namespace qm::build_test
