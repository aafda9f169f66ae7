// What a cloned repository can carry against the program, through the commands as the window
// calls them: committed links into Git's folder ("g -> .git", "cfg -> .git/config") and FIFOs
// where a file is expected. No write, preview or read of the work tree reaches Git's folder
// through a link or by a ".git" name, a link is never silently turned into a file, and no
// reader waits on a FIFO. Every row starts from a fresh real clone; after a refused write the
// clone's next commit must run no planted hook.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch_call.hpp"
#include "fifo_guard.hpp"
#include "git_repo.hpp"
#include "hostile_clone.hpp"
#include "temp_env.hpp"

namespace qm {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// A success gives the wire's raw JSON text, while a failure's value is a JSON string and is
// unpacked, so a refusal compares as plain words without quotes or escapes. A failure whose value
// is not a JSON string would make get throw.
std::string text_of(const test::BasicWire<>& w) { return w.ok ? w.text : w.value().get<std::string>(); }

// lstat looks at the path itself, so a link reports its own mode and not its target's. If the call
// fails, the expectation is recorded and the zeroed struct makes the result 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits:
    // a regular file's 0100755 becomes 0755.
    return st.st_mode & 07777;
}

// Git's folder as the clone made it: the hooks only samples, the configuration unchanged.
void expect_git_folder_untouched(const test::HostileClone& clone, const std::string& config) {
    // The extension alone decides: "pre-commit.sample" passes, while "pre-commit" has no extension
    // and "tool.sh" has the wrong one, so both are reported. A missing hooks folder makes the
    // iterator throw, which fails the test too.
    for (const auto& entry : fs::directory_iterator(clone.root / ".git" / "hooks"))
        EXPECT_TRUE(entry.path().extension() == ".sample") << "planted: " << entry.path();
    // The whole text is compared with what the caller read before its command, so an added key
    // shows as well as a changed one.
    EXPECT_EQ(clone.config_text(), config);
    // Committing is what makes Git start the pre-commit and post-commit hooks. The clone has
    // nothing staged in the refused rows, and without --allow-empty Git would exit with an error
    // there and fail the check below.
    const auto commit = test::run_command({"git", "-C", clone.root.string(), "commit", "-q", "--allow-empty", "-m", "next"});
    EXPECT_EQ(commit.exit_code, 0) << commit.err;
    EXPECT_EQ(commit.out.find("planted"), std::string::npos) << commit.out;
}

// One command call and what must follow from it. A nullptr in prepare or after means there is
// nothing to do, but args must hold a function, since run_rows calls it without a check.
struct WriteRow {
    std::string what;
    std::function<void(const test::HostileClone&)> prepare;  // more of what the clone carries
    std::string command;
    // A function rather than ready JSON, because the clone's folder is known only once run_rows
    // has made the clone for this row.
    std::function<Json(const std::string& repo)> args;
    bool ok;
    std::string answer;  // the refusal's text; for an answer that succeeds, ignored
    std::function<void(const test::HostileClone&)> after;  // what must hold then
};

// Carries out each row in a fixed order: prepare, read the configuration, call the command,
// compare the answer, run the row's own check, then check Git's folder. The expectations here do
// not stop the loop, so one failing row leaves the others to run.
void run_rows(const std::vector<WriteRow>& rows) {
    for (const WriteRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Both objects live inside the loop, so what one row leaves behind cannot decide the next.
        // They end in reverse order: the clone goes first, while its environment still stands.
        test::TempEnv env;
        test::HostileClone clone;
        if (row.prepare) row.prepare(clone);
        // Read after prepare, so whatever the row planted itself belongs to the baseline and only
        // the command's own changes count.
        const std::string config = clone.config_text();
        const auto w = test::dispatch_call(row.command, row.args(clone.root.string()));
        EXPECT_EQ(w.ok, row.ok) << text_of(w);
        // The exact wording matters: a command that failed for another reason, such as a missing
        // file, would also give ok == false without showing that the path was recognised.
        if (!row.ok) EXPECT_EQ(text_of(w), row.answer);
        // Runs before the commit below, so it sees the work tree and Git's folder as the command
        // left them.
        if (row.after) row.after(clone);
        // Checked for accepted rows too: a write that is allowed must also leave the hooks and the
        // configuration alone.
        expect_git_folder_untouched(clone, config);
    }
}

// The script prints the word that expect_git_folder_untouched searches for in the next commit's
// output; changing one means changing the other.
const std::string kHook = "#!/bin/sh\necho planted\n";

// The refusal quotes the path as the caller spelled it, not the place it leads to: "g/config" is
// reported as "g/config", not as ".git/config".
auto reserved(const std::string& rel) { return "invalid argument: path '" + rel + "' targets a reserved IDE directory"; }

// Create, copy, move and delete are each tried with a path that goes through a link, and copy at
// both its ends. The last row is the counterpart: a link that stays in the work tree must go on
// working, so refusing every link would fail the test.
TEST(HostileClone, IdeFileOperationsNeverReachGitsFolder) {
    // In the quarantine row prepare makes .qvx-trash a link to .git/hooks. A delete that moved
    // tool.sh to quarantine through it would drop a script among the hooks, so the delete must
    // fail and leave tool.sh where it was.
    run_rows({
        {"a new file through g",
         nullptr,
         "ide_create_file",
         [](const std::string& r) { return Json{{"repoPath", r}, {"relPath", "g/hooks/pre-commit"}, {"content", kHook}}; },
         false,
         reserved("g/hooks/pre-commit"),
         nullptr},
        {"the configuration overwritten through g",
         nullptr,
         "ide_create_file",
         [](const std::string& r) {
             // With overwrite set, the refusal cannot be the ordinary one for a file that already
             // exists; only the path can be the reason.
             return Json{{"repoPath", r}, {"relPath", "g/config"}, {"content", "[core]\n"}, {"overwrite", true}};
         },
         false,
         reserved("g/config"),
         nullptr},
        {"a script copied into the hooks, mode kept",
         nullptr,
         "ide_copy_file",
         [](const std::string& r) {
             // The source is an ordinary executable script of the clone. Git runs only hooks with
             // the execute bit, so a copy that keeps the mode is the kind that would yield a
             // working hook.
             return Json{{"repoPath", r}, {"fromRelPath", "tool.sh"}, {"toRelPath", "g/hooks/pre-commit"}};
         },
         false,
         reserved("g/hooks/pre-commit"),
         nullptr},
        {"a script moved into the hooks",
         nullptr,
         "ide_move_path",
         [](const std::string& r) {
             // The row also checks that tool.sh is still there: a move that touched its source
             // before judging the destination would lose the file although it was refused.
             return Json{{"repoPath", r}, {"fromRelPath", "tool.sh"}, {"toRelPath", "g/hooks/post-commit"}};
         },
         false,
         reserved("g/hooks/post-commit"),
         [](const test::HostileClone& c) { EXPECT_TRUE(fs::exists(c.root / "tool.sh")); }},
        {"the configuration read as a copy's source",
         nullptr,
         "ide_copy_file",
         [](const std::string& r) { return Json{{"repoPath", r}, {"fromRelPath", "cfg"}, {"toRelPath", "leak.txt"}}; },
         false,
         reserved("cfg"),
         [](const test::HostileClone& c) { EXPECT_FALSE(fs::exists(c.root / "leak.txt")); }},
        {"the configuration deleted through g",
         nullptr,
         "ide_delete_path",
         [](const std::string& r) { return Json{{"repoPath", r}, {"relPath", "g/config"}}; },
         false,
         reserved("g/config"),
         nullptr},
        {"a link in place of the quarantine folder",
         [](const test::HostileClone& c) { fs::create_symlink(".git/hooks", c.root / ".qvx-trash"); },
         "ide_delete_path",
         [](const std::string& r) { return Json{{"repoPath", r}, {"relPath", "tool.sh"}}; },
         false,
         "could not quarantine 'tool.sh': Not a directory (os error 20)",
         [](const test::HostileClone& c) { EXPECT_TRUE(fs::exists(c.root / "tool.sh")); }},
        {"a harmless link inside the work tree still works",
         nullptr,
         "ide_create_file",
         [](const std::string& r) { return Json{{"repoPath", r}, {"relPath", "manual/new.md"}, {"content", "n\n"}}; },
         true,
         "",
         [](const test::HostileClone& c) { EXPECT_EQ(test::read_file(c.root / "docs" / "new.md"), "n\n"); }},
    });
}

// Builds the arguments of one save. The null mode says nothing about permissions, which the
// execute bit row depends on, and "lf" suits the "\n" line ends that the rows compare byte for
// byte.
Json save_args(const std::string& repo, const std::string& rel, const std::string& content) {
    return Json{{"repoPath", repo}, {"relPath", rel}, {"content", content}, {"eol", "lf"}, {"hasBom", false}, {"mode", nullptr}};
}

// The first rows reach Git's folder by name or through a link, and the readme-link row has a
// harmless target but is still a link. The last row must succeed, which shows that an ordinary
// save passes the same checks.
TEST(HostileClone, EditorSavesNeverReachGitsFolderNorReplaceALink) {
    // As with reserved, the path comes back as it was sent, so ".GIT/config" keeps its capitals in
    // the expected text.
    const auto in_git = [](const std::string& rel) {
        return "invalid argument: path '" + rel + "' is inside the Git folder and cannot be saved";
    };
    // On a file system that ignores letter case ".GIT" is the very same folder as ".git", so both
    // spellings must get the same refusal.
    run_rows({
        {"the configuration by name",
         nullptr,
         "editor_save",
         [](const std::string& r) { return save_args(r, ".git/config", "[core]\n"); },
         false,
         in_git(".git/config"),
         nullptr},
        {"by name in another letter case",
         nullptr,
         "editor_save",
         [](const std::string& r) { return save_args(r, ".GIT/config", "[core]\n"); },
         false,
         in_git(".GIT/config"),
         nullptr},
        {"the configuration through g",
         nullptr,
         "editor_save",
         [](const std::string& r) { return save_args(r, "g/config", "[core]\n"); },
         false,
         in_git("g/config"),
         nullptr},
        {"a hook through g",
         nullptr,
         "editor_save",
         [](const std::string& r) { return save_args(r, "g/hooks/pre-commit", kHook); },
         false,
         in_git("g/hooks/pre-commit"),
         nullptr},
        {"a link to the configuration",
         nullptr,
         "editor_save",
         [](const std::string& r) { return save_args(r, "cfg", "[core]\n"); },
         false,
         in_git("cfg"),
         [](const test::HostileClone& c) { EXPECT_TRUE(fs::is_symlink(c.root / "cfg")); }},
        {"a link to a file of the work tree",
         [](const test::HostileClone& c) { fs::create_symlink("README.md", c.root / "readme-link"); },
         "editor_save",
         [](const std::string& r) { return save_args(r, "readme-link", "changed\n"); },
         false,
         "invalid argument: path 'readme-link' is a symbolic link: save the file it points to instead",
         [](const test::HostileClone& c) {
             // The two checks catch different mistakes: a save that renames a new file over the
             // path would replace the link, and a save that writes through it would change
             // README.md.
             EXPECT_TRUE(fs::is_symlink(c.root / "readme-link"));
             EXPECT_EQ(test::read_file(c.root / "README.md"), "# readme\n");
         }},
        {"a script saved without a mode keeps its execute bit",
         nullptr,
         "editor_save",
         [](const std::string& r) { return save_args(r, "tool.sh", "#!/bin/sh\necho saved\n"); },
         true,
         "",
         [](const test::HostileClone& c) {
             // A save that writes a new file and renames it into place would give it the default
             // mode, for example 0644 under a umask of 022, unless the old mode is carried over.
             EXPECT_EQ(mode_of(c.root / "tool.sh"), 0755u);
             EXPECT_EQ(test::read_file(c.root / "tool.sh"), "#!/bin/sh\necho saved\n");
         }},
    });
}

TEST(HostileClone, TheWindowsSubmoduleAddKeepsOutOfGitsFolder) {
    const auto in_git = [](const std::string& rel) {
        return "invalid argument: submodule target path '" + rel + "' is inside the Git folder";
    };
    // The rows differ only in the target, so a loop builds them instead of a written table.
    std::vector<WriteRow> rows;
    // The targets name Git's folder directly, behind "./", below another folder, in capitals and
    // through the link: g/modules/x leads to .git/modules/x.
    for (const std::string target : {".git/x", "./.git/z", "a/.git/w", ".git/hooks/pre-commit", ".GIT/x", "g/modules/x"})
        rows.push_back({target, nullptr, "submodule_add",
                        [target](const std::string& r) {
                            // target is captured by copy because run_rows calls these functions
                            // after the loop variable is gone. The address is a local folder next
                            // to the clone, /t/origin for a clone at /t/c, so the row needs no
                            // network.
                            return Json{{"path", r}, {"url", (fs::path(r).parent_path() / "origin").string()}, {"targetPath", target}};
                        },
                        false, in_git(target), [target](const test::HostileClone& c) {
                            // git submodule add records the entry in .gitmodules and keeps the
                            // submodule's repository under .git/modules, so an add that started
                            // and then failed would leave a trace in one of these places.
                            EXPECT_FALSE(fs::exists(c.root / ".gitmodules"));
                            EXPECT_FALSE(fs::exists(c.root / ".git" / "x"));
                            EXPECT_FALSE(fs::exists(c.root / ".git" / "modules"));
                        }});
    run_rows(rows);
}

TEST(HostileClone, PreviewsBlockPathsIntoGitsFolder) {
    test::TempEnv env;
    test::HostileClone clone;
    const std::string repo = clone.root.string();
    // A new file: the old side is /dev/null with zero lines, the new side has two. Without the
    // usual "b/" prefix the path is g/hooks/pre-commit, which goes through the link.
    const std::string patch = "--- /dev/null\n+++ b/g/hooks/pre-commit\n@@ -0,0 +1,2 @@\n+#!/bin/sh\n+echo planted\n";
    const auto preview = test::call_result("ide_ai_patch_preview", Json{{"repoPath", repo}, {"diff", patch}});
    // A preview succeeds and lists what stands in the way, so the refusal is looked for in its
    // answer. The path appears twice, once as the blocker's label and once inside the refusal, and
    // comparing the whole array rules out further blockers.
    EXPECT_EQ(preview["blockers"], Json::array({"g/hooks/pre-commit: " + reserved("g/hooks/pre-commit")})) << preview.dump();

    const auto move = test::call_result("ide_refactor_file_move_preview",
                                        Json{{"repoPath", repo}, {"fromRelPath", "tool.sh"}, {"toRelPath", "g/hooks/pre-commit"}});
    // This preview gives the reason without the "invalid argument: " prefix, so the text is
    // written out here instead of coming from reserved.
    EXPECT_EQ(move["blockers"], Json::array({"path 'g/hooks/pre-commit' targets a reserved IDE directory"})) << move.dump();
    expect_git_folder_untouched(clone, clone.config_text());
}

// Readers of a path: a FIFO where a file is expected is refused at once, and a link into Git's
// folder is not read as a file of the work tree.
TEST(HostileClone, ReadersRefuseFifosAndLinksIntoGitsFolder) {
    // Unlike WriteRow, args receives a path, so a row can append a file name to it, as the drift
    // baseline does. An empty answer means that only the refusal itself is checked, not its
    // wording.
    struct Row {
        const char* what;
        std::string command;
        std::function<Json(const fs::path& root)> args;
        std::string answer;
    };
    // Each reader has its own wording, so every text stands in its row. The relative baseline path
    // is refused for its form: read as it stands, it would depend on the folder the program was
    // started in.
    const std::vector<Row> rows = {
        {"an outline of a FIFO", "outline_for_file",
         [](const fs::path& r) { return Json{{"repoPath", r.string()}, {"relPath", "pipe.rs"}}; },
         "read file: not a regular file"},
        {"the editor opening a FIFO", "editor_open",
         [](const fs::path& r) { return Json{{"repoPath", r.string()}, {"relPath", "pipe.rs"}}; }, "invalid argument: not a file: pipe.rs"},
        {"a file view of a FIFO", "repo_view_file",
         [](const fs::path& r) { return Json{{"path", r.string()}, {"rel", "pipe.rs"}}; }, ""},
        {"a drift baseline of a FIFO", "drift_capture",
         [](const fs::path& r) { return Json{{"name", "p"}, {"path", (r / "pipe.rs").string()}}; },
         "io error: not a regular file"},
        {"a drift baseline of a relative path", "drift_capture",
         [](const fs::path&) { return Json{{"name", "p"}, {"path", "pipe.rs"}}; },
         "invalid argument: path pipe.rs is not absolute"},
        {"the editor opening the configuration through a link", "editor_open",
         [](const fs::path& r) { return Json{{"repoPath", r.string()}, {"relPath", "cfg"}}; },
         "invalid argument: path 'cfg' leads into the Git folder through a link"},
        {"an AI authoring read of the configuration through a link", "ai_authoring_file_read",
         [](const fs::path& r) { return Json{{"req", {{"repo", r.string()}, {"file_rel", "cfg"}}}}; },
         "invalid argument: target path cannot be inside .git"},
        {"an outline of the configuration through a link", "outline_for_file",
         [](const fs::path& r) { return Json{{"repoPath", r.string()}, {"relPath", "g/config"}}; },
         "invalid argument: path 'g/config' is inside the .git folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::TempEnv env;
        test::HostileClone clone;
        const fs::path fifo = test::make_fifo(clone.root / "pipe.rs");
        // Opening a FIFO for reading normally blocks until some process opens it for writing. A
        // reader that did so would stall the test run, hence the call goes through
        // without_hanging, which is told the FIFO's path.
        const auto w = test::without_hanging({fifo}, [&] { return test::dispatch_call(row.command, row.args(clone.root)); });
        EXPECT_FALSE(w.ok) << w.text;
        if (!row.answer.empty()) EXPECT_EQ(text_of(w), row.answer);
    }
    // The Git folder's own files still open when named.
    test::TempEnv env;
    // The counterpart of the cfg row: the same configuration opens when its real path is given. So
    // the editor refuses the detour through a link, not the reading of Git's files.
    test::HostileClone clone;
    const auto opened = test::dispatch_call("editor_open", Json{{"repoPath", clone.root.string()}, {"relPath", ".git/config"}});
    EXPECT_TRUE(opened.ok) << opened.text;
}

// Files a command reads by their well-known name (the project file that decides the toolchain,
// the attributes, the submodule list, a changed file's text) can be FIFOs in a clone too: each
// reader answers without waiting, as if the file said nothing, or refuses it in words.
TEST(HostileClone, FilesReadByTheirNameNeverWaitOnAFifo) {
    // Here the FIFO's place belongs to the row, because each command looks for a different file
    // name, and some of the commands must succeed.
    struct Row {
        const char* what;
        std::string fifo;  // the FIFO's place in the work tree
        std::string command;
        std::function<Json(const std::string& repo)> args;
        bool ok;
        std::string answer;  // the answer's JSON when ok, else the refusal's text
    };
    // Detection matches pyproject.toml by its name although nothing can be read from it. The lint
    // and test rows build on that result and stop at the question for confirmation, so neither
    // ruff nor pytest is started.
    const std::vector<Row> rows = {
        {"toolchain detection with a FIFO project file", "pyproject.toml", "toolchain_detect",
         [](const std::string& r) { return Json{{"repo", r}}; }, true,
         R"({"kind":"pytest","label":"pytest","test_cmd":["pytest","-v","--tb=short"],"build_cmd":null,)"
         R"("lint_cmd":["ruff","check","."],"format_cmd":["ruff","format","."],"matched_files":["pyproject.toml"]})"},
        {"a lint run behind the detection", "pyproject.toml", "repo_lint_run",
         [](const std::string& r) { return Json{{"repo", r}, {"autoFix", false}}; }, false,
         "invalid argument: The command \"ruff check .\" was proposed by this repository's own files. Confirm it before it "
         "runs here."},
        {"a test run behind the detection", "pyproject.toml", "repo_test_run",
         [](const std::string& r) { return Json{{"repo", r}}; }, false,
         "invalid argument: The command \"pytest -v --tb=short\" was proposed by this repository's own files. Confirm it "
         "before it runs here."},
        {"the LFS survey with FIFO attributes", ".gitattributes", "repo_lfs_status",
         [](const std::string& r) { return Json{{"path", r}}; }, true,
         R"({"enabled":false,"object_count":0,"total_size_bytes":0,"missing_objects":0,"patterns":[],"top_extensions":[]})"},
        {"the submodule list with a FIFO list", ".gitmodules", "submodules_list",
         [](const std::string& r) { return Json{{"path", r}}; }, false, "invalid argument: .gitmodules is not a regular file"},
        {"the diff of a FIFO in the work tree", "pipe.txt", "repo_diff_file",
         [](const std::string& r) { return Json{{"path", r}, {"file", "pipe.txt"}, {"staged", false}}; }, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::TempEnv env;
        test::HostileClone clone;
        const fs::path fifo = test::make_fifo(clone.root / row.fifo);
        const auto w = test::without_hanging({fifo}, [&] { return test::dispatch_call(row.command, row.args(clone.root.string())); });
        EXPECT_EQ(w.ok, row.ok) << text_of(w);
        // Successful answers are compared as raw text, so the order of the JSON keys counts. The
        // diff row leaves its answer empty and checks only that the call succeeds.
        if (!row.answer.empty()) EXPECT_EQ(row.ok ? w.text : text_of(w), row.answer);
    }
}

// The files Git itself reads while it works out a status or stages (the ignore files of every
// folder, the exclude file, the attributes) can be FIFOs too: the library reading them never
// waits on one, and a FIFO is no rule, as git lists no FIFO either.
TEST(HostileClone, GitsOwnReadsNeverWaitOnAFifo) {
    // Three places in the work tree and one inside Git's own folder, each tried in a clone of its
    // own.
    const std::vector<std::string> places = {".gitignore", "docs/.gitignore", ".gitattributes", ".git/info/exclude"};
    // Staging comes last because the three commands share one clone per place: it changes the
    // index, and the two before it should still see the edit to docs/guide.md unstaged.
    const std::vector<std::pair<std::string, std::function<Json(const std::string&)>>> commands = {
        {"repo_status", [](const std::string& r) { return Json{{"path", r}}; }},
        {"repo_files", [](const std::string& r) { return Json{{"path", r}}; }},
        {"repo_stage", [](const std::string& r) { return Json{{"path", r}, {"files", Json::array({"docs/guide.md"})}}; }},
    };
    for (const std::string& place : places) {
        test::TempEnv env;
        test::HostileClone clone;
        // Gives status a change to find and repo_stage something real to add.
        test::write_file(clone.root / "docs/guide.md", "changed\n");
        // The parent folder may be missing, and create_directories accepts one that exists. The
        // old file has to go next, since a FIFO cannot be made under a name already in use; remove
        // does not mind if there was none.
        fs::create_directories((clone.root / place).parent_path());
        fs::remove(clone.root / place);
        const fs::path fifo = test::make_fifo(clone.root / place);
        for (const auto& [command, args] : commands) {
            SCOPED_TRACE(place + " under " + command);
            const auto w = test::without_hanging({fifo}, [&] { return test::dispatch_call(command, args(clone.root.string())); });
            // Only success is required here; the lists these commands return are not compared.
            EXPECT_TRUE(w.ok) << text_of(w);
        }
    }
}

}  // namespace
}  // namespace qm
