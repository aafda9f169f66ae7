// The merge state and conflict engine against what git itself records: the operation markers of
// merges, rebases, cherry-picks, reverts and bisects; the conflict list against `git ls-files -u`;
// the stored versions against `git show :N:path`; resolutions staged as git would stage them; and
// paths that must never be written (outside the tree, inside the Git folder, through links).
#include "git/conflicts.hpp"

#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "text.hpp"
#include "work_tree_shape.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;
using test::trimmed;
using test::CommandResult;

// `git ls-files -u`: path -> stage (1..3) -> blob id, in git's order.
std::vector<std::pair<std::string, std::map<int, std::string>>> unmerged_by_git(const GitRepo& repo) {
    std::vector<std::pair<std::string, std::map<int, std::string>>> out;
    std::istringstream in(repo.git({"ls-files", "-u"}));
    std::string line;
    while (std::getline(in, line)) {
        // "<mode> <oid> <stage>\t<path>"
        auto tab = line.find('\t');
        std::istringstream fields(line.substr(0, tab));
        std::string mode, oid;
        int stage = 0;
        fields >> mode >> oid >> stage;
        std::string path = line.substr(tab + 1);
        if (out.empty() || out.back().first != path) out.push_back({path, {}});
        out.back().second[stage] = oid;
    }
    return out;
}

std::optional<std::string> stage_of(const std::map<int, std::string>& stages, int n) {
    auto it = stages.find(n);
    if (it == stages.end()) return std::nullopt;
    return it->second;
}

// A merge of "other" into "main" that stops with four kinds of conflict:
//   both.txt      changed on both sides     (stages 1, 2, 3)
//   added.txt     added on both sides       (stages 2, 3)
//   del_ours.txt  deleted here, changed there (stages 1, 3)
//   del_theirs.txt changed here, deleted there (stages 1, 2)
// plus clean.txt, changed on one side only, which merges cleanly.
struct ConflictRepo {
    TempDir dir{"qm-conflicts"};
    GitRepo repo{dir.path() / "repo"};
    std::string other_tip;

    ConflictRepo() {
        repo.write("both.txt", "line\nbase\n");
        repo.write("del_ours.txt", "base\n");
        repo.write("del_theirs.txt", "base\n");
        repo.write("clean.txt", "clean\n");
        commit_all("base");
        repo.git({"checkout", "-q", "-b", "other"});
        repo.write("both.txt", "line\ntheirs\n");
        repo.write("del_ours.txt", "theirs\n");
        fs::remove(repo.path() / "del_theirs.txt");
        repo.write("clean.txt", "clean theirs\n");
        repo.write("added.txt", "theirs added\n");
        other_tip = commit_all("other side");
        repo.git({"checkout", "-q", "main"});
        repo.write("both.txt", "line\nours\n");
        fs::remove(repo.path() / "del_ours.txt");
        repo.write("del_theirs.txt", "ours\n");
        repo.write("added.txt", "ours added\n");
        commit_all("our side");
    }
    std::string path() const { return repo.path().string(); }
    void merge() const { EXPECT_NE(repo.git_result({"merge", "--no-edit", "other"}).exit_code, 0); }
    std::string commit_all(const std::string& message) const {
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", message});
        return trimmed(repo.git({"rev-parse", "HEAD"}));
    }
};

class ConflictEngine : public ::testing::Test {
protected:
    ConflictRepo fx;
};

TEST_F(ConflictEngine, CleanRepositoryHasNothingInProgress) {
    EXPECT_EQ(repo_merge_state(fx.path()), MergeState{});
    EXPECT_TRUE(list_conflict_files(fx.path()).empty());
}

TEST_F(ConflictEngine, ConflictListMatchesGitsUnmergedEntries) {
    fx.merge();
    auto expected = unmerged_by_git(fx.repo);
    ASSERT_EQ(expected.size(), 4u);
    auto files = list_conflict_files(fx.path());
    ASSERT_EQ(files.size(), expected.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(files[i].path, expected[i].first);
        EXPECT_EQ(files[i].stages.base_oid, stage_of(expected[i].second, 1));
        EXPECT_EQ(files[i].stages.ours_oid, stage_of(expected[i].second, 2));
        EXPECT_EQ(files[i].stages.theirs_oid, stage_of(expected[i].second, 3));
        EXPECT_EQ(files[i].merge_kind, MergeKind::merge);
    }
    // The kinds of conflict the fixture promises, so the table above covers them all.
    EXPECT_EQ(files[0].path, "added.txt");
    EXPECT_FALSE(files[0].stages.base_oid);
    EXPECT_EQ(files[2].path, "del_ours.txt");
    EXPECT_FALSE(files[2].stages.ours_oid);
    EXPECT_EQ(files[3].path, "del_theirs.txt");
    EXPECT_FALSE(files[3].stages.theirs_oid);

    MergeState state = repo_merge_state(fx.path());
    EXPECT_TRUE(state.merging);
    EXPECT_FALSE(state.rebasing || state.cherry_picking || state.reverting || state.bisecting);
    EXPECT_EQ(state.remaining_conflicts, 4u);
}

TEST_F(ConflictEngine, OperationInProgressIsToldByItsMarkers) {
    const GitRepo& repo = fx.repo;
    const fs::path git_dir = repo.path() / ".git";
    const std::string other = fx.other_tip;
    struct Case {
        std::string name;
        std::function<void()> start;
        MergeState flags;  // remaining_conflicts is not compared
        MergeKind kind;
    };
    const Case cases[] = {
        {"rebase", [&] { EXPECT_NE(repo.git_result({"rebase", "other"}).exit_code, 0); }, {.rebasing = true},
         MergeKind::rebase},
        {"cherry-pick", [&] { EXPECT_NE(repo.git_result({"cherry-pick", other}).exit_code, 0); },
         {.cherry_picking = true}, MergeKind::cherry_pick},
        {"revert",
         [&] {
             // Reverting the older "base"-side change of both.txt clashes with the newer one.
             repo.commit_file("both.txt", "line\nlater\n", "later");
             EXPECT_NE(repo.git_result({"revert", "--no-edit", "HEAD~1"}).exit_code, 0);
         },
         {.reverting = true}, MergeKind::revert},
        {"bisect", [&] { repo.git({"bisect", "start"}); }, {.bisecting = true}, MergeKind::unknown},
        {"stopped interactive rebase", [&] { fs::create_directory(git_dir / "rebase-merge"); }, {.rebasing = true},
         MergeKind::rebase},
        {"file named rebase-merge", [&] { test::write_file(git_dir / "rebase-merge", ""); }, {}, MergeKind::unknown},
        {"REBASE_HEAD left by a finished rebase", [&] { test::write_file(git_dir / "REBASE_HEAD", other + "\n"); }, {},
         MergeKind::unknown},
        {"merge and cherry-pick markers together",
         [&] {
             fx.merge();
             test::write_file(git_dir / "CHERRY_PICK_HEAD", other + "\n");
         },
         {.merging = true, .cherry_picking = true}, MergeKind::merge},
    };
    const std::string main_tip = trimmed(repo.git({"rev-parse", "main"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        MergeState state = repo_merge_state(fx.path());
        state.remaining_conflicts = 0;
        EXPECT_EQ(state, c.flags);
        auto files = list_conflict_files(fx.path());
        for (const auto& f : files) EXPECT_EQ(f.merge_kind, c.kind);
        // Back to a clean "main" for the next case.
        for (auto args : std::vector<std::vector<std::string>>{
                 {"rebase", "--abort"}, {"cherry-pick", "--abort"}, {"revert", "--abort"}, {"merge", "--abort"},
                 {"bisect", "reset"}})
            repo.git_result(args);
        for (const char* marker : {"rebase-merge", "CHERRY_PICK_HEAD", "REBASE_HEAD"}) fs::remove_all(git_dir / marker);
        repo.git({"checkout", "-q", "-f", "main"});
        repo.git({"reset", "-q", "--hard", main_tip});
        ASSERT_EQ(repo_merge_state(fx.path()), MergeState{});
    }
}

TEST_F(ConflictEngine, ConflictsWithoutAnOperationAreUnknown) {
    fx.merge();
    fs::remove(fx.repo.path() / ".git/MERGE_HEAD");
    auto files = list_conflict_files(fx.path());
    ASSERT_EQ(files.size(), 4u);
    for (const auto& f : files) EXPECT_EQ(f.merge_kind, MergeKind::unknown);
}

TEST_F(ConflictEngine, VersionsAreTheStoredStagesAndTheWorkingFile) {
    fx.merge();
    auto stage = [&](int n, const std::string& file) { return fx.repo.git({"show", ":" + std::to_string(n) + ":" + file}); };

    ConflictVersions both = read_conflict_versions(fx.path(), "both.txt");
    EXPECT_EQ(both.base, stage(1, "both.txt"));
    EXPECT_EQ(both.ours, stage(2, "both.txt"));
    EXPECT_EQ(both.theirs, stage(3, "both.txt"));
    EXPECT_EQ(both.working, test::read_file(fx.repo.path() / "both.txt"));
    EXPECT_NE(both.working->find("<<<<<<<"), std::string::npos);
    EXPECT_FALSE(both.binary);

    ConflictVersions added = read_conflict_versions(fx.path(), "added.txt");
    EXPECT_FALSE(added.base);
    EXPECT_EQ(added.ours, "ours added\n");
    EXPECT_EQ(added.theirs, "theirs added\n");

    // Not conflicted: only the working file, and none when it is missing.
    ConflictVersions clean = read_conflict_versions(fx.path(), "clean.txt");
    EXPECT_EQ(clean, (ConflictVersions{std::nullopt, std::nullopt, std::nullopt, "clean theirs\n", false}));
    EXPECT_EQ(read_conflict_versions(fx.path(), "no/such.txt"), ConflictVersions{});
}

TEST_F(ConflictEngine, AWorkingFileThatIsNoRegularFileIsNotRead) {
    fx.merge();
    // A FIFO in place of the conflicted file would hold a read forever.
    fs::remove(fx.repo.path() / "both.txt");
    ASSERT_EQ(::mkfifo((fx.repo.path() / "both.txt").c_str(), 0600), 0);
    ConflictVersions v = read_conflict_versions(fx.path(), "both.txt");
    EXPECT_TRUE(v.ours);
    EXPECT_FALSE(v.working);
}

TEST_F(ConflictEngine, BinaryAndInvalidTextVersionsAreStillText) {
    const GitRepo& repo = fx.repo;
    repo.git({"checkout", "-q", "-b", "bin", "main~1"});
    repo.commit_file("data.bin", std::string("theirs\0bin\n", 11), "theirs binary");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("data.bin", "ours \xff text\n", "ours latin");
    EXPECT_NE(repo.git_result({"merge", "--no-edit", "bin"}).exit_code, 0);

    ConflictVersions v = read_conflict_versions(fx.path(), "data.bin");
    EXPECT_TRUE(v.binary);
    EXPECT_EQ(v.theirs, std::string("theirs\0bin\n", 11));
    EXPECT_EQ(v.ours, "ours \xEF\xBF\xBD text\n");
    EXPECT_TRUE(v.working);
}

TEST_F(ConflictEngine, ResolvingWithAStoredVersionStagesItAsGitWould) {
    fx.merge();
    const std::string theirs_oid = *list_conflict_files(fx.path())[1].stages.theirs_oid;  // both.txt
    const std::string theirs_text = fx.repo.git({"show", ":3:both.txt"});
    const std::string clean_before = fx.repo.git({"ls-files", "-s", "clean.txt"});
    const std::string sides = fx.repo.git({"ls-files", "-u", "both.txt"});

    resolve_conflict_with_source(fx.path(), "both.txt", "theirs");
    // As git's add settles it: its sides kept to bring the conflict back by (git checkout -m).
    EXPECT_EQ(fx.repo.git({"ls-files", "--resolve-undo", "both.txt"}), sides);

    EXPECT_EQ(test::read_file(fx.repo.path() / "both.txt"), theirs_text);
    EXPECT_EQ(fx.repo.git({"ls-files", "-s", "both.txt"}), "100644 " + theirs_oid + " 0\tboth.txt\n");
    EXPECT_EQ(fx.repo.git({"ls-files", "-s", "clean.txt"}), clean_before);
    auto remaining = unmerged_by_git(fx.repo);
    ASSERT_EQ(remaining.size(), 3u);
    for (const auto& [path, stages] : remaining) EXPECT_NE(path, "both.txt");
    EXPECT_EQ(repo_merge_state(fx.path()).remaining_conflicts, 3u);
    EXPECT_TRUE(repo_merge_state(fx.path()).merging);  // the merge itself is still to be concluded

    // A side deleted on one branch: the other side's version brings the file back.
    resolve_conflict_with_source(fx.path(), "del_ours.txt", "theirs");
    EXPECT_EQ(test::read_file(fx.repo.path() / "del_ours.txt"), "theirs\n");
    resolve_conflict_with_source(fx.path(), "del_theirs.txt", "base");
    EXPECT_EQ(test::read_file(fx.repo.path() / "del_theirs.txt"), "base\n");
    EXPECT_EQ(unmerged_by_git(fx.repo).size(), 1u);
}

TEST_F(ConflictEngine, ResolvingWithASourceThatIsNotThereIsRefused) {
    fx.merge();
    const struct {
        std::string file, source, text;
    } cases[] = {
        {"del_ours.txt", "ours", "invalid argument: no 'ours' version available for del_ours.txt"},
        {"added.txt", "base", "invalid argument: no 'base' version available for added.txt"},
        {"both.txt", "mine", "invalid argument: unknown conflict source: mine"},
        {"both.txt", "Theirs", "invalid argument: unknown conflict source: Theirs"},
        {"clean.txt", "mine", "invalid argument: no 'mine' version available for clean.txt"},
    };
    const std::string before = fx.repo.git({"ls-files", "-s"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + c.source);
        try {
            resolve_conflict_with_source(fx.path(), c.file, c.source);
            ADD_FAILURE() << "not refused";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Invalid);
            EXPECT_EQ(e.text(), c.text);
        }
    }
    EXPECT_EQ(fx.repo.git({"ls-files", "-s"}), before);
}

TEST_F(ConflictEngine, ResolvingWithContentWritesAndStagesAnyFile) {
    fx.merge();
    resolve_conflict_with_content(fx.path(), "both.txt", "merged by hand\n");
    EXPECT_EQ(test::read_file(fx.repo.path() / "both.txt"), "merged by hand\n");
    EXPECT_EQ(trimmed(fx.repo.git({"show", ":0:both.txt"})), "merged by hand");

    resolve_conflict_with_content(fx.path(), "new/deep/file.txt", "");
    EXPECT_TRUE(fs::is_regular_file(fx.repo.path() / "new/deep/file.txt"));
    EXPECT_EQ(fs::file_size(fx.repo.path() / "new/deep/file.txt"), 0u);
    EXPECT_EQ(fx.repo.git({"ls-files", "-s", "new/deep/file.txt"}).substr(0, 7), "100644 ");
    EXPECT_EQ(unmerged_by_git(fx.repo).size(), 3u);
}

TEST_F(ConflictEngine, ResolutionKeepsAnExistingFilesPermissions) {
    fx.merge();
    ::chmod((fx.repo.path() / "both.txt").c_str(), 0600);
    resolve_conflict_with_source(fx.path(), "both.txt", "ours");
    EXPECT_EQ(fs::status(fx.repo.path() / "both.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Each resolution of a file git converts on its way to the work tree, against git on an identical
// copy: `git checkout --ours` / `--theirs` (or the base, as `git checkout-index --stage=1` writes it)
// and `git add`, and for the user's text git's checkout of that text as stored, then `git add`.
// The written bytes, the index (its record of the sides too) and git's status must be the same.
// Each side holds two ident keywords, which git expands both.
TEST(ConflictForms, EachResolutionIsWrittenAndStagedInGitsCheckoutForm) {
    struct Conversion {
        const char* name;
        const char* attributes;  // for f, in .gitattributes; none where empty
        std::vector<std::vector<std::string>> config;
        std::string crlf_stored = "";  // the sides committed with CRLF line ends: "b" base, "o" ours
    };
    std::vector<Conversion> conversions = {
        {"eol-crlf", "f text eol=crlf", {}},
        {"autocrlf", "", {{"core.autocrlf", "true"}}},
        {"core-eol", "f text", {{"core.eol", "crlf"}}},
        {"text-auto", "f text=auto eol=crlf", {}},
        {"old-crlf", "f crlf", {{"core.autocrlf", "true"}}},
        {"ident", "f ident", {}},
        {"smudge", "f filter=x", {{"filter.x.smudge", "tr a-z A-Z"}, {"filter.x.clean", "tr A-Z a-z"}}},
        {"ident-and-crlf", "f ident text eol=crlf", {}},
        // git's add of a path in conflict leaves CRLF as it is where our side holds it so.
        {"autocrlf-crlf-base", "", {{"core.autocrlf", "true"}}, "b"},
        {"autocrlf-crlf-ours", "", {{"core.autocrlf", "true"}}, "o"},
    };
    if (test::run_command({"sh", "-c", "command -v git-lfs"}).exit_code == 0)
        conversions.push_back({"lfs", "f filter=lfs diff=lfs merge=lfs -text",
                               {{"filter.lfs.clean", "git-lfs clean -- %f"},
                                {"filter.lfs.smudge", "git-lfs smudge -- %f"},
                                {"filter.lfs.process", "git-lfs filter-process"},
                                {"filter.lfs.required", "true"}}});
    const std::string text = "mine $Id$\nline $Id$\n";
    const struct Resolution {
        const char* name;
        std::vector<std::vector<std::string>> git;  // none for the text: checked out as below
        std::function<void(const std::string&)> program;
    } resolutions[] = {
        {"ours", {{"checkout", "--ours", "--", "f"}}, [](const std::string& p) { resolve_conflict_with_source(p, "f", "ours"); }},
        {"theirs", {{"checkout", "--theirs", "--", "f"}},
         [](const std::string& p) { resolve_conflict_with_source(p, "f", "theirs"); }},
        {"base", {{"checkout-index", "-f", "--stage=1", "--", "f"}},
         [](const std::string& p) { resolve_conflict_with_source(p, "f", "base"); }},
        {"text", {}, [&](const std::string& p) { resolve_conflict_with_content(p, "f", text); }},
    };
    TempDir dir("qm-conflict-forms");
    for (const Conversion& conversion : conversions) {
        const fs::path start = dir.path() / conversion.name / "start";
        GitRepo repo(start);
        for (const auto& kv : conversion.config) repo.git({"config", kv[0], kv[1]});
        if (*conversion.attributes) repo.commit_file(".gitattributes", std::string(conversion.attributes) + "\n", "attributes");
        const auto commit_side = [&](const std::string& side, char which) {
            const std::string end = conversion.crlf_stored.find(which) == std::string::npos ? "\n" : "\r\n";
            repo.write("f", "one $Id$" + end + side + " $Id$" + end + "three" + end);
            repo.git({"-c", "core.autocrlf=false", "add", "f"});
            repo.git({"commit", "-q", "-m", side});
        };
        commit_side("base", 'b');
        repo.git({"switch", "-q", "-c", "side"});
        commit_side("theirs", 't');
        repo.git({"switch", "-q", "main"});
        commit_side("ours", 'o');
        ASSERT_NE(repo.git_result({"merge", "-q", "side"}).exit_code, 0) << conversion.name;
        for (const Resolution& resolution : resolutions) {
            SCOPED_TRACE(std::string(conversion.name) + " " + resolution.name);
            const fs::path root = dir.path() / conversion.name;
            const GitRepo by_git(root / (std::string(resolution.name) + "-git"), GitRepo::Existing{});
            const GitRepo by_program(root / (std::string(resolution.name) + "-program"), GitRepo::Existing{});
            test::copy_tree(start, by_git.path());
            test::copy_tree(start, by_program.path());
            if (resolution.git.empty()) {
                // The text stored as it is and checked out through an index of its own, so that
                // git's add meets the conflict entries as the program's staging does.
                const std::string blob = trimmed(
                    test::run_command({"git", "hash-object", "-w", "--no-filters", "--stdin"}, by_git.path(), text).out);
                const std::string own_index = (by_git.path() / ".git" / "own-index").string();
                const CommandResult put = test::run_command(
                    {"env", "GIT_INDEX_FILE=" + own_index, "git", "update-index", "--add", "--cacheinfo", "100644," + blob + ",f"},
                    by_git.path());
                ASSERT_EQ(put.exit_code, 0) << put.err;
                const CommandResult out =
                    test::run_command({"env", "GIT_INDEX_FILE=" + own_index, "git", "checkout-index", "-f", "--", "f"}, by_git.path());
                ASSERT_EQ(out.exit_code, 0) << out.err;
                fs::remove(own_index);
            } else {
                for (const auto& args : resolution.git) by_git.git(args);
            }
            by_git.git({"add", "f"});
            resolution.program(by_program.path().string());

            EXPECT_EQ(test::read_file(by_program.path() / "f"), test::read_file(by_git.path() / "f"));
            EXPECT_EQ(by_program.git({"ls-files", "-s"}), by_git.git({"ls-files", "-s"}));
            EXPECT_EQ(by_program.git({"ls-files", "--resolve-undo"}), by_git.git({"ls-files", "--resolve-undo"}));
            EXPECT_EQ(by_program.git({"status", "--porcelain"}), by_git.git({"status", "--porcelain"}));
        }
    }
}

// Where the settings say the working tree's executable bits or links are not to be believed, a
// resolution is staged with the mode `git add` gives it on an identical copy: the side's mode
// ("ours" first), not what the working file's own bits or kind say.
TEST(ConflictModes, AResolutionKeepsTheModeGitWouldStage) {
    struct Case {
        const char* name;
        const char* setting;
        std::function<void(const GitRepo&, const std::string& content)> put;  // one side's version
    };
    const Case cases[] = {
        {"an executable file, executable bit off", "core.filemode",
         [](const GitRepo& r, const std::string& content) {
             r.write("x", content);
             fs::permissions(r.path() / "x", fs::perms::owner_exec, fs::perm_options::add);
         }},
        {"a link, links off", "core.symlinks",
         [](const GitRepo& r, const std::string& content) {
             fs::remove(r.path() / "x");
             fs::create_symlink(content, r.path() / "x");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GitRepo ours(dir.path() / "ours");
        ours.commit_file("base.txt", "b\n", "base");
        c.put(ours, "base");
        ours.git({"add", "x"});
        ours.git({"commit", "-q", "-m", "x"});
        ours.git({"switch", "-q", "-c", "side"});
        c.put(ours, "side");
        ours.git({"add", "x"});
        ours.git({"commit", "-q", "-m", "side"});
        ours.git({"switch", "-q", "main"});
        c.put(ours, "main");
        ours.git({"add", "x"});
        ours.git({"commit", "-q", "-m", "main"});
        ours.git({"config", c.setting, "false"});
        // Checked out again as the setting has it (a link as a file holding its target), on a file
        // system that keeps no executable bits.
        fs::remove(ours.path() / "x");
        ours.git({"checkout", "--", "x"});
        fs::permissions(ours.path() / "x", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::remove);
        EXPECT_NE(ours.git_result({"merge", "-q", "side"}).exit_code, 0);
        ASSERT_EQ(test::run_command({"cp", "-a", ours.path().string(), (dir.path() / "theirs").string()}).exit_code, 0);
        GitRepo theirs(dir.path() / "theirs");
        // `git init` probes the folder's file system again: the copy keeps the settings made.
        fs::copy_file(ours.path() / ".git/config", theirs.path() / ".git/config", fs::copy_options::overwrite_existing);

        resolve_conflict_with_content(ours.path().string(), "x", "resolved");
        fs::remove(theirs.path() / "x");
        theirs.write("x", "resolved");
        theirs.git({"add", "x"});
        EXPECT_EQ(ours.git({"ls-files", "-s"}), theirs.git({"ls-files", "-s"}));
    }
}

// The refusals that come from the path text alone: before the repository is even opened.
TEST(ConflictPaths, UnfitPathsAreRefusedBeforeAnythingIsOpened) {
    TempDir dir{"qm-conflict-paths"};
    const std::string nowhere = (dir.path() / "no-repo").string();
    const std::string files[] = {
        "", "/etc/passwd", "..", "../x", "a/../../x", ".git/config", ".GIT/config", "sub/.Git/hooks/pre-commit",
        ".git", std::string("a\0b", 3),
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        for (int op = 0; op < 3; ++op) {
            try {
                if (op == 0) read_conflict_versions(nowhere, file);
                if (op == 1) resolve_conflict_with_source(nowhere, file, "ours");
                if (op == 2) resolve_conflict_with_content(nowhere, file, "x");
                ADD_FAILURE() << "op " << op << " not refused";
            } catch (const AppError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Invalid) << e.text();
            }
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Links in the working tree may not carry a write out of the tree or into the Git folder.
TEST_F(ConflictEngine, LinksOutOfTheTreeOrIntoGitAreNotFollowed) {
    fx.merge();
    TempDir outside{"qm-outside"};
    test::write_file(outside.path() / "target.txt", "outside\n");
    const fs::path root = fx.repo.path();
    fs::create_directory_symlink(outside.path(), root / "out");
    fs::create_symlink(outside.path() / "target.txt", root / "link.txt");
    fs::create_directory_symlink(root / ".git", root / "gitlink");
    fs::create_symlink(".git/config", root / "cfg");
    const std::string config_before = test::read_file(root / ".git/config");
    const std::string index_before = fx.repo.git({"ls-files", "-s"});

    for (const std::string file : {"out/new.txt", "out/target.txt", "link.txt", "gitlink/config", "cfg"}) {
        SCOPED_TRACE(file);
        try {
            resolve_conflict_with_content(fx.path(), file, "pwned\n");
            ADD_FAILURE() << "content written";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Invalid) << e.text();
        }
        // Read: a working file that is not the tree's is not shown.
        EXPECT_FALSE(read_conflict_versions(fx.path(), file).working);
    }
    EXPECT_EQ(test::read_file(outside.path() / "target.txt"), "outside\n");
    EXPECT_FALSE(fs::exists(outside.path() / "new.txt"));
    EXPECT_EQ(test::read_file(root / ".git/config"), config_before);
    EXPECT_EQ(fx.repo.git({"ls-files", "-s"}), index_before);

    // A conflicted path whose folder is a link out of the tree is refused for a stored version
    // too. (The link is put in place after the merge stopped.)
    fs::rename(root / "both.txt", root / "both.saved");
    fs::create_symlink(outside.path() / "target.txt", root / "both.txt");
    EXPECT_THROW(resolve_conflict_with_source(fx.path(), "both.txt", "theirs"), AppError);
    EXPECT_EQ(test::read_file(outside.path() / "target.txt"), "outside\n");
}

// The file a resolution rewrites in place is the work tree's own: one that is also a file of the
// Git folder (a hard link to its configuration, which the next `git status` would run) is refused,
// and so is a FIFO, without waiting for a reader. Nothing is written or staged.
TEST_F(ConflictEngine, AResolutionNeverRewritesAGitFileThroughAHardLinkNorWaitsOnAFifo) {
    fx.merge();
    const fs::path root = fx.repo.path();
    const std::string config_before = test::read_file(root / ".git/config");
    const std::string index_before = fx.repo.git({"ls-files", "-s"});
    fs::remove(root / "both.txt");
    ASSERT_EQ(::link((root / ".git/config").c_str(), (root / "both.txt").c_str()), 0);
    try {
        resolve_conflict_with_content(fx.path(), "both.txt", "[core]\n\tfsmonitor = touch planted\n");
        ADD_FAILURE() << "the Git folder's configuration was rewritten";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "invalid argument: the file is also a file of the Git folder: both.txt");
    }
    EXPECT_EQ(test::read_file(root / ".git/config"), config_before);

    fs::remove(root / "both.txt");
    ASSERT_EQ(::mkfifo((root / "both.txt").c_str(), 0644), 0);
    auto resolving = std::async(std::launch::async, [&] {
        try {
            resolve_conflict_with_content(fx.path(), "both.txt", "merged\n");
            return std::string("written");
        } catch (const AppError& e) {
            return e.text();
        }
    });
    if (resolving.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the writer waited on a FIFO";
        const int fd = ::open((root / "both.txt").c_str(), O_RDONLY | O_NONBLOCK);
        resolving.wait();
        ::close(fd);
    }
    EXPECT_EQ(resolving.get(), "invalid argument: the file is not a regular file: both.txt");
    EXPECT_EQ(fx.repo.git({"ls-files", "-s"}), index_before);
}

// A resolution is staged by its name, and git stages nothing beyond a symbolic link, even one that
// stays inside the tree: "alias/f.txt" would enter the index beside a link "alias". It is refused
// before anything is written.
TEST_F(ConflictEngine, APathBeyondALinkIsRefusedAsGitRefusesToStageIt) {
    fx.merge();
    const fs::path root = fx.repo.path();
    fs::create_directory(root / "real");
    fs::create_directory_symlink("real", root / "alias");
    const std::string index_before = test::read_file(root / ".git/index");
    try {
        resolve_conflict_with_content(fx.path(), "alias/f.txt", "inside\n");
        ADD_FAILURE() << "resolved through the link";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "invalid argument: cannot stage 'alias/f.txt': it is beyond a symbolic link (alias)");
    }
    EXPECT_FALSE(fs::exists(root / "real/f.txt"));
    EXPECT_EQ(test::read_file(root / ".git/index"), index_before);
}

}  // namespace
}  // namespace qm::git
