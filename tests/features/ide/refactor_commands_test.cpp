// The IDE's project-wide edits as the front end calls them, checked against git: rename across a
// language family with its count check, usage search, the rename-symbol, move and safe-delete
// previews handed back to the one apply, and AI patches against `git apply` in a clone. Every
// refused apply leaves `git status` as it was.
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "command_call.hpp"
#include "files.hpp"
#include "git_repo.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Drives the refactoring commands by name with JSON arguments and uses git as an independent
// measure of what they did. SetUp makes an empty repository, and each test writes its files and,
// where it compares with git, commits them. The usual path is a preview, then trust, then an apply
// that receives the preview back as an argument. Tests commit before an apply because an empty
// status() then proves that a refused apply wrote nothing. Tests that change a file between
// preview and apply restore it before the next step, so that each refusal has one cause.
class RefactorCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary root is resolved before "repo" is appended, since canonical fails on a
        // path that doesn't exist yet.
        root_ = fs::canonical(env_.root()) / "repo";
        fs::create_directories(root_);
        repo_ = std::make_unique<GitRepo>(root_);
        path_ = root_.string();
    }
    // Takes its arguments by value, so a shared set such as at or move can be used for several
    // calls.
    Json with_repo(Json args) {
        args["repoPath"] = path_;
        return args;
    }
    // An assertion that fails in this helper leaves the helper alone, not the test that called it;
    // the test would go on and fail at its apply.
    void trust() { ASSERT_TRUE(result("ide_set_read_write_trust", with_repo({{"trusted", true}})).is_object()); }
    void commit_all() {
        repo_->git({"add", "-A"});
        repo_->git({"commit", "-q", "-m", "files"});
    }
    // Lists untracked files one by one, not just their folder, so an empty string means that the
    // work tree matches HEAD apart from ignored files.
    std::string status() const { return repo_->git({"status", "--porcelain", "--untracked-files=all"}); }
    // With -o git prints one line for each match, so the number of lines is the number of
    // whole-word occurrences, even with several on a line. Empty output is answered with 0 before
    // it is split.
    std::size_t grep_count(const std::string& word) const {
        auto r = repo_->git_result({"grep", "-n", "-o", "-w", "--column", word});
        return r.out.empty() ? 0 : split_lines(r.out).size();
    }
    std::string read(const std::string& rel) const { return read_file(root_ / rel); }
    // The preview is turned to text and parsed as nlohmann::json, which sorts object keys. The
    // command thus gets the same values in another key order, and its checks must not depend on
    // the order it once sent.
    Ordered apply(const Ordered& preview, Json extra = Json::object()) {
        extra["preview"] = Json::parse(preview.dump());
        return result("ide_refactor_apply", with_repo(std::move(extra)));
    }
    // The counterpart for an apply that must be refused; it returns the error text.
    std::string apply_failure(const Ordered& preview, Json extra = Json::object()) {
        extra["preview"] = Json::parse(preview.dump());
        return failure("ide_refactor_apply", with_repo(std::move(extra)));
    }
    TempEnv env_;
    fs::path root_;
    std::string path_;
    std::unique_ptr<GitRepo> repo_;
};

TEST_F(RefactorCommandsTest, RenameChangesOnlyWholeWordsAndChecksTheApprovedCount) {
    write_file(root_ / "src/a.ts", "\xEF\xBB\xBF" "const user = load();\r\nexport function show(user: User) {\r\n  return user.name + userName;\r\n}\r\n");
    write_file(root_ / "src/b.js", "let $user = 1; // user\nconst userName = user_id + user;\n");
    write_file(root_ / "src/c.py", "user = 1\n");
    // An executable bit to lose: replacing a file with a new one would drop it unless the mode is
    // carried over.
    fs::permissions(root_ / "src/b.js", fs::perms(0755));
    commit_all();
    // Column 8 is the "s" of user, counted from 1, so a position inside a word picks the whole
    // word. The blanks around the new name are there to be trimmed.
    const Json at{{"relPath", "src/a.ts"}, {"line", 1}, {"column", 8}, {"newName", " fetchUser "}};

    Ordered preview = result("ide_rename_preview", with_repo(at));
    EXPECT_EQ(preview["symbol"], "user");
    EXPECT_EQ(preview["new_name"], "fetchUser");
    EXPECT_EQ(preview["total_matches"], 5);  // a.ts 3, b.js 2; the Python file is another family
    std::map<std::string, int> per_file;
    for (const auto& f : preview["files"]) per_file[f["rel_path"]] = f["match_count"];
    EXPECT_EQ(per_file, (std::map<std::string, int>{{"src/a.ts", 3}, {"src/b.js", 2}}));

    // The apply takes no preview but repeats the request with the approved number of matches, so
    // it has to search again and compare.
    Json apply_args = at;
    apply_args["expectedMatches"] = 5;
    EXPECT_EQ(failure("ide_rename_apply", with_repo(apply_args)),
              "invalid argument: IDE project trust is required for rename apply");
    trust();
    // One more than there are. The count is checked before any file is written, as the clean
    // status below shows.
    apply_args["expectedMatches"] = 6;
    EXPECT_EQ(failure("ide_rename_apply", with_repo(apply_args)), "invalid argument: expected 6 rename matches, found 5");
    EXPECT_EQ(status(), "");

    apply_args["expectedMatches"] = 5;
    Ordered applied = result("ide_rename_apply", with_repo(apply_args));
    EXPECT_EQ(applied["total_replacements"], 5);
    // The byte order mark and the CRLF line ends survive, and User and userName are untouched
    // because matching is by case and whole word.
    EXPECT_EQ(read("src/a.ts"), "\xEF\xBB\xBF" "const fetchUser = load();\r\nexport function show(fetchUser: User) {\r\n  return fetchUser.name + userName;\r\n}\r\n");
    EXPECT_EQ(read("src/b.js"), "let $user = 1; // fetchUser\nconst userName = user_id + fetchUser;\n");
    EXPECT_EQ(read("src/c.py"), "user = 1\n");
    EXPECT_EQ(mode_of(root_ / "src/b.js", 0777), 0755u);
    // bytes_written is the size on disk, so for src/a.ts it includes the three bytes of the mark.
    for (const auto& f : applied["changed_files"])
        EXPECT_EQ(f["bytes_written"], fs::file_size(root_ / f["rel_path"].get<std::string>())) << f["rel_path"];
}

TEST_F(RefactorCommandsTest, RenameSymbolPreviewMatchesGitGrepAndIsRefusedWhenAFileChanged) {
    write_file(root_ / "src/api.ts", "export function loadUser(id) {\n  return fetch(id);\n}\n");
    write_file(root_ / "src/view.ts", "import { loadUser } from './api';\nloadUser(1); loadUser(2); // loadUsers\n");
    commit_all();
    // The empty content differs from the saved file, yet the matches are counted from disk, and
    // the warning tells the user so.
    Ordered preview = result("ide_refactor_rename_symbol_preview",
                             with_repo({{"relPath", "src/api.ts"}, {"line", 1}, {"column", 18}, {"newName", "fetchUser"},
                                        {"content", ""}}));
    EXPECT_EQ(preview["kind"], "rename_symbol");
    // Checked against git's own count first: one in api.ts and three in view.ts. loadUsers is
    // another word and isn't counted.
    EXPECT_EQ(preview["total_edits"], grep_count("loadUser"));
    EXPECT_EQ(preview["total_edits"], 4);
    EXPECT_EQ(preview["summary"], "4 edits in 2 files");
    EXPECT_EQ(preview["warnings"], Ordered::array({"Preview uses saved files on disk. Save the active file before applying."}));
    // The token is the SHA-256 of root, kind, old name and new name joined by bars. Files and
    // counts aren't part of it, which is why the next test can leave a file out and still apply.
    const std::string token_text = path_ + "|rename_symbol|loadUser|fetchUser";
    // sha256sum prints the digest, blanks and then a name, so the first field is the digest.
    EXPECT_EQ(preview["apply_token"], split(run_command({"sha256sum"}, {}, token_text).out, ' ')[0]);
    // Each match of a line shows the line with its first occurrence renamed.
    std::vector<std::string> view_hunks;
    for (const auto& f : preview["files"])
        if (f["rel_path"] == "src/view.ts")
            for (const auto& h : f["hunks"]) view_hunks.push_back(h["diff"]);
    ASSERT_EQ(view_hunks.size(), 3u);
    EXPECT_EQ(view_hunks[2], "-loadUser(1); loadUser(2); // loadUsers\n+fetchUser(1); loadUser(2); // loadUsers");

    trust();
    // One more occurrence since the preview: refused, nothing written.
    write_file(root_ / "src/view.ts", "import { loadUser } from './api';\nloadUser(1); loadUser(2); loadUser(3);\n");
    // Committed so that the status is empty before the refused apply; whatever showed up
    // afterwards would have been written by it.
    repo_->git({"commit", "-qam", "more"});
    EXPECT_EQ(apply_failure(preview),
              "invalid argument: path 'src/view.ts' changed while refactor preview was pending");
    EXPECT_EQ(status(), "");

    // Back to the content the preview was made from, so the same preview becomes valid again.
    repo_->git({"reset", "-q", "--hard", "HEAD~1"});
    // A name with blanks around it in the record is written trimmed.
    preview["new_name"] = "  fetchUser ";
    Ordered applied = apply(preview, {{"expectedEdits", 4}});
    EXPECT_EQ(applied["message"], "Renamed loadUser to fetchUser with 4 edits");
    EXPECT_EQ(read("src/view.ts"), "import { fetchUser } from './api';\nfetchUser(1); fetchUser(2); // loadUsers\n");
    // Zero although "// loadUsers" is still in the file, because -w compares whole words.
    EXPECT_EQ(grep_count("loadUser"), 0u);
    EXPECT_EQ(grep_count("fetchUser"), 4u);
}

TEST_F(RefactorCommandsTest, ARenameSymbolPreviewWithAFileLeftOutLeavesThatFileAsItWas) {
    // Matching by text finds an unrelated function of the same name in another file.
    write_file(root_ / "geo.py", "def square(x):\n    return x * x\n");
    write_file(root_ / "tools.py", "from geo import square\nprint(square(2))\n");
    write_file(root_ / "shapes.py", "def square(n):\n    return [n] * 4\n");
    commit_all();
    trust();
    // Column 6 lies inside square, which starts at column 5.
    Ordered preview = result("ide_refactor_rename_symbol_preview",
                             with_repo({{"relPath", "geo.py"}, {"line", 1}, {"column", 6}, {"newName", "area"}}));
    ASSERT_EQ(preview["files"].size(), 3u);
    // What the window sends when the user unticks shapes.py: the file, its references and the
    // totals taken out.
    Ordered kept = preview;
    // The files and the references are filtered separately; the totals further down have to agree
    // with what is left.
    kept["files"] = Ordered::array();
    for (const auto& f : preview["files"])
        if (f["rel_path"] != "shapes.py") kept["files"].push_back(f);
    kept["references"] = Ordered::array();
    for (const auto& r : preview["references"])
        if (r["rel_path"] != "shapes.py") kept["references"].push_back(r);
    kept["total_files"] = 2;
    // One edit in geo.py and two in tools.py.
    kept["total_edits"] = 3;
    kept["total_references"] = kept["references"].size();
    Ordered applied = apply(kept, {{"expectedEdits", 3}, {"expectedReferences", kept["references"].size()}});
    EXPECT_EQ(applied["message"], "Renamed square to area with 3 edits");
    EXPECT_EQ(read("geo.py"), "def area(x):\n    return x * x\n");
    EXPECT_EQ(read("tools.py"), "from geo import area\nprint(area(2))\n");
    EXPECT_EQ(read("shapes.py"), "def square(n):\n    return [n] * 4\n");
    // The blank before M means changed but not staged: the apply leaves the index alone. shapes.py
    // doesn't appear.
    EXPECT_EQ(status(), " M geo.py\n M tools.py\n");
}

TEST_F(RefactorCommandsTest, UsagesStopAtTheLimitWithANote) {
    write_file(root_ / "a.ts", "const total = 1;\nconsole.log(total, total);\n");
    // Neither trust nor a commit came before this call, so the search works without trust and sees
    // untracked files.
    Ordered all = result("ide_refactor_find_usages", with_repo({{"relPath", "a.ts"}, {"line", 1}, {"column", 7}}));
    EXPECT_EQ(all["total_references"], 3);
    EXPECT_FALSE(all["truncated"]);
    Ordered two = result("ide_refactor_find_usages",
                         with_repo({{"relPath", "a.ts"}, {"line", 1}, {"column", 7}, {"maxResults", 2}}));
    // The limit cuts the list and sets truncated; a search that ends below its limit, like the one
    // above, leaves it false.
    EXPECT_EQ(two["references"].size(), 2u);
    EXPECT_TRUE(two["truncated"]);
    EXPECT_EQ(two["notes"], Ordered::array({"usage search stopped at 2 references"}));
    EXPECT_EQ(two["references"][1]["line"], 2);
    EXPECT_EQ(two["references"][1]["column"], 13);
}

TEST_F(RefactorCommandsTest, MoveRewritesRelativeImportsAndRefusesAnImporterAddedSince) {
    write_file(root_ / "src/a/util.ts", "export const pad = 1;\n");
    // Three forms that refer to the file, without an extension, with .js and with .ts, and one
    // plain string that looks like a path but imports nothing.
    write_file(root_ / "src/a/main.ts",
               "import { pad } from './util';\r\nimport './util.js';\r\nconst x = require('./util.ts');\r\nconst s = './util';\r\n");
    write_file(root_ / "src/b/use.ts", "export * from '../a/util';\n");
    commit_all();
    const Json move{{"fromRelPath", "src/a/util.ts"}, {"toRelPath", "src/b/util.ts"}};
    Ordered preview = result("ide_refactor_file_move_preview", with_repo(move));
    // Three updates in main.ts and one in use.ts; the moved file is the third file. Together with
    // the move itself that makes the 5 edits expected below.
    EXPECT_EQ(preview["summary"], "1 move and 4 import updates across 3 files");
    EXPECT_EQ(preview["blockers"], Ordered::array());
    trust();

    // An importer added after the preview: the fresh preview differs, nothing moves.
    write_file(root_ / "src/late.ts", "import { pad } from './a/util';\n");
    // The importer added since raises the fresh count from 5 to 6, and the mismatch stops the
    // apply before the move.
    EXPECT_EQ(apply_failure(preview, {{"expectedEdits", 5}}), "invalid argument: expected 5 refactor edits, found 6");
    EXPECT_TRUE(fs::exists(root_ / "src/a/util.ts"));
    fs::remove(root_ / "src/late.ts");
    EXPECT_EQ(status(), "");

    Ordered applied = apply(preview, {{"expectedEdits", 5}, {"expectedReferences", 4}});
    EXPECT_EQ(applied["message"], "Moved src/a/util.ts to src/b/util.ts and updated 4 imports");
    // An import without an extension stays without one, './util.js' takes the real file's .ts, and
    // the plain string on the last line is left alone.
    EXPECT_EQ(read("src/a/main.ts"), "import { pad } from '../b/util';\r\nimport '../b/util.ts';\r\n"
                                     "const x = require('../b/util.ts');\r\nconst s = './util';\r\n");
    // The importer now sits in the same folder as the moved file, so '../a/util' shortens to
    // './util'.
    EXPECT_EQ(read("src/b/use.ts"), "export * from './util';\n");
    // Staged so that git can pair the deleted and the added file as a rename.
    repo_->git({"add", "-A"});
    const std::string porcelain = status();
    EXPECT_NE(porcelain.find("R  src/a/util.ts -> src/b/util.ts"), std::string::npos) << porcelain;

    // Onto an existing file, or into a folder the IDE keeps: blockers, and the apply refuses.
    Ordered onto = result("ide_refactor_file_move_preview",
                          with_repo({{"fromRelPath", "src/b/util.ts"}, {"toRelPath", "src/b/use.ts"}}));
    EXPECT_EQ(onto["blockers"], Ordered::array({"path 'src/b/use.ts' already exists"}));
    // No expected counts are sent here: a blocker is enough to refuse the apply.
    EXPECT_EQ(apply_failure(onto), "invalid argument: refactor has blockers: path 'src/b/use.ts' already exists");
    Ordered reserved = result("ide_refactor_file_move_preview",
                              with_repo({{"fromRelPath", "src/b/util.ts"}, {"toRelPath", ".qvx/util.ts"}}));
    EXPECT_EQ(reserved["blockers"], Ordered::array({"path '.qvx/util.ts' targets a reserved IDE directory"}));
    EXPECT_TRUE(fs::exists(root_ / "src/b/util.ts"));
}

TEST_F(RefactorCommandsTest, SafeDeleteQuarantinesOnlyWhatNothingRefersTo) {
    write_file(root_ / "src/util.ts", "const local = 1;\n");
    // A bare import names no symbol, so the reference is found through the file's name without its
    // extension, "util".
    write_file(root_ / "src/main.ts", "import './util';\n");
    write_file(root_ / "src/lonely.ts", "export const lonelyValue = 2;\n");
    commit_all();
    Ordered blocked = result("ide_refactor_safe_delete_preview", with_repo({{"relPath", "src/util.ts"}}));
    EXPECT_EQ(blocked["blockers"], Ordered::array({"1 reference found"}));
    EXPECT_EQ(blocked["summary"], "1 reference must be cleared before delete");
    EXPECT_EQ(blocked["references"][0]["symbol"], "util");
    trust();
    EXPECT_EQ(apply_failure(blocked), "invalid argument: refactor has blockers: 1 reference found");
    EXPECT_TRUE(fs::exists(root_ / "src/util.ts"));

    // The blob id depends on the content alone, so it can be compared after the file has moved
    // elsewhere.
    const std::string hash = trimmed(repo_->git({"hash-object", "src/lonely.ts"}));
    Ordered clean = result("ide_refactor_safe_delete_preview", with_repo({{"relPath", "src/lonely.ts"}}));
    EXPECT_EQ(clean["summary"], "No external references found");
    Ordered applied = apply(clean, {{"expectedReferences", 0}});
    EXPECT_EQ(applied["message"], "Deleted file src/lonely.ts");
    // The answer names where the file went, so it can be found again in the quarantine.
    const std::string trashed = applied["changed_files"][0]["new_rel_path"];
    EXPECT_TRUE(trashed.starts_with(".qvx-trash/")) << trashed;
    EXPECT_FALSE(fs::exists(root_ / "src/lonely.ts"));
    EXPECT_EQ(trimmed(repo_->git({"hash-object", trashed})), hash);
    // If the quarantine weren't ignored, staging would show the file a second time, as a rename or
    // an addition, and the text below wouldn't match.
    repo_->git({"add", "-A"});
    EXPECT_EQ(status(), "D  src/lonely.ts\n");  // the quarantine stays out of Git
}

// The refactoring previews and the project diagnostics read each file through the folder the
// gate held (or below the held root, no link followed): with a folder trading places with a link
// to a private folder, nothing the private folder holds reaches an answer.
TEST_F(RefactorCommandsTest, PreviewsRacedByAFolderSwappedForALinkNeverReadThroughIt) {
    const std::string secret(kPrivateName);
    write_file(root_ / "src/x.ts", "export const x = 1;\n");
    write_file(root_ / "d/imp.ts", "import { x } from '../src/x';\n");
    write_file(root_ / "d/gone.ts", "export const kept = 1;\n");
    write_file(root_ / "d/c.ts", "const plain = 1;\n");
    // Uses the private name in the open work tree. If safe delete took its declared names from the
    // private gone.ts, it would find a reference here, and the name would reach the answer.
    write_file(root_ / "mentions.ts", "const " + secret + " = 1;\n");
    commit_all();
    const fs::path outside = env_.root() / "private";
    // The private twin of d/imp.ts imports the same module, so a preview that read it would have a
    // reason to quote this line.
    write_file(outside / "imp.ts", "import { " + secret + " } from '../src/x';\n");
    write_file(outside / "gone.ts", "export function " + secret + "() {}\n");
    // Conflict markers make the diagnostics report the file if they ever read it.
    write_file(outside / "c.ts", "<<<<<<< ours\n" + std::string(kPrivateText) + "\n=======\n>>>>>>> theirs\n");
    // An answer as text; a refusal throws, as the race counts it.
    const auto answer = [&](const std::string& name, Json args) {
        const Wire w = call(name, with_repo(std::move(args)));
        if (!w.ok) throw std::runtime_error(w.text);
        return w.text;
    };
    const struct {
        const char* name;
        std::function<std::string()> read;
    } readers[] = {
        {"move preview's importers",
         [&] { return answer("ide_refactor_file_move_preview", {{"fromRelPath", "src/x.ts"}, {"toRelPath", "src/y.ts"}}); }},
        {"safe delete's declared names",
         [&] { return answer("ide_refactor_safe_delete_preview", {{"relPath", "d/gone.ts"}}); }},
        {"conflict markers of the diagnostics",
         [&] {
             // The work tree's d/c.ts holds no marker: one found there was read from the private folder.
             const Ordered found = Ordered::parse(answer("ide_project_diagnostics", Json::object()));
             // A report may name the file without quoting its content, so a finding on d/c.ts is
             // turned into the private text, which makes it show as a leak.
             for (const auto& d : found["diagnostics"])
                 if (d["rel_path"] == "d/c.ts") return std::string(kPrivateText);
             return found.dump();
         }},
    };
    for (const auto& r : readers) {
        const ReaderRace race = race_reader(root_ / "d", outside, r.read, 150);
        // No leaks would mean nothing if the reader had failed each time or the folder had never
        // been swapped; the next two checks rule that out.
        EXPECT_EQ(race.leaks, 0) << r.name;
        EXPECT_GT(race.answered, 0) << r.name;
        EXPECT_GT(race.swaps, 0u) << r.name;
    }
}

// Replaces the first occurrence. If the text isn't there, find gives npos and replace throws
// std::out_of_range, so a test can't go on with an unchanged file.
std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// Adds a patch produced by git and a clone to the repository of the base fixture. The patch
// touches two files that stand in their committed state again when a test begins, and the clone
// gives git apply a place to produce the result to compare with.
class AiPatchTest : public RefactorCommandsTest {
protected:
    void SetUp() override {
        // Has to run first, since it creates root_ and repo_, which the lines below use.
        RefactorCommandsTest::SetUp();
        // Four lines before and after the change, against git's three lines of context, keep the
        // hunk clear of both ends of the file.
        write_file(root_ / "src/app.ts", head_ + "const a = 1;\nconst b = 2;\nconst c = 3;\nexport { a, b, c };\n" + head_);
        write_file(root_ / "README.md", "# Demo\n\nText.\n");
        commit_all();
        // The patch is git's own: an edit made, diffed and reverted.
        write_file(root_ / "src/app.ts", head_ + "const a = 1;\nconst b = 20;\nconst c = 3;\nconst d = 4;\nexport { a, b, c, d };\n" + head_);
        write_file(root_ / "README.md", "# Demo\n\nMore text.\n");
        patch_ = repo_->git({"diff"});
        // Puts the files back, so the patch taken above applies to the work tree again.
        repo_->git({"checkout", "-q", "--", "."});
        clone_ = fs::canonical(env_.root()) / "clone";
        run_command({"git", "clone", "-q", root_.string(), clone_.string()});
    }
    Ordered preview_of(const std::string& text) { return result("ide_ai_patch_preview", with_repo({{"diff", text}})); }
    // Lines around the change, so that its hunk stands in the middle of the file.
    const std::string head_ = "// one\n// two\n// three\n// four\n";
    std::string patch_;
    fs::path clone_;
};

TEST_F(AiPatchTest, FencedPatchAppliesLikeGitApply) {
    Ordered bare = preview_of(patch_);
    Ordered fenced = preview_of("Here is the change you asked for:\n\n```diff\n" + patch_ + "```\n\nIt adds `d`.\n");
    // The same id and token with and without the prose and the fence: they are derived from the
    // patch itself, not from the message around it.
    EXPECT_EQ(bare["id"], fenced["id"]);
    EXPECT_EQ(bare["apply_token"], fenced["apply_token"]);
    EXPECT_EQ(bare["blockers"], Ordered::array());
    // git counts the same edits.
    std::size_t numstat = 0;
    // Each line holds added, deleted and path, split by tabs. For src/app.ts that is 3 and 2, for
    // README.md 1 and 1, so the sum is 7.
    for (const std::string& line : split_lines(run_command({"git", "apply", "--numstat", "-"}, root_, patch_).out)) {
        auto f = split(line, '\t');
        numstat += std::stoul(f[0]) + std::stoul(f[1]);
    }
    EXPECT_EQ(bare["total_edits"], numstat);

    EXPECT_EQ(apply_failure(fenced), "invalid argument: IDE project trust is required for refactor apply");
    trust();
    Ordered applied = apply(fenced, {{"expectedEdits", numstat}});
    EXPECT_TRUE(applied["applied"]);
    // An assertion, because comparing the files makes sense only if git accepted the patch in the
    // clone.
    ASSERT_EQ(run_command({"git", "apply", "-"}, clone_, patch_).exit_code, 0);
    EXPECT_EQ(read("src/app.ts"), read_file(clone_ / "src/app.ts"));
    EXPECT_EQ(read("README.md"), read_file(clone_ / "README.md"));
}

TEST_F(AiPatchTest, EveryTamperingIsRefusedAndNothingIsWritten) {
    // Trust comes first, so the refusals below come from the checks on the preview and not from
    // the missing trust.
    trust();
    Ordered good = preview_of(patch_);
    // Changes a copy, so each case carries a single alteration and good stays valid for the later
    // steps.
    auto edited = [&](auto change) {
        Ordered p = good;
        change(p);
        return p;
    };
    struct Case {
        std::string name;
        Ordered preview;
        std::string error;
    };
    std::string shifted = read("src/app.ts");
    std::vector<Case> cases{
        {"a patch byte", edited([](Ordered& p) {
             std::string text = p["workspace_edit"]["patch"];
             // Changes the first "20" of the patch, wherever it stands, even in an index line; any
             // changed byte breaks the match with the hash.
             text[text.find("20")] = '3';
             p["workspace_edit"]["patch"] = text;
         }),
         "invalid argument: AI patch preview hash does not match patch text"},
        {"a dropped file", edited([](Ordered& p) { p["files"].erase(p["files"].begin()); }),
         "invalid argument: AI patch preview token is missing or invalid"},
        {"not a patch", edited([](Ordered& p) { p["workspace_edit"]["source"] = "qvx-symbol-index"; }),
         "invalid argument: multi-file apply only accepts AI patch previews"},
    };
    // Altered patch text is caught by its hash. Leaving out a file keeps the text and the hash
    // intact, so that case gets as far as the token, which covers the list of files.
    for (const Case& c : cases) EXPECT_EQ(apply_failure(c.preview), c.error) << c.name;

    // Applied in another clone: the token covers the root.
    Json other{{"repoPath", clone_.string()}, {"preview", Json::parse(good.dump())}};
    // The clone is trusted and holds the same files, so the root is the one thing left that can
    // make the token wrong.
    ASSERT_TRUE(result("ide_set_read_write_trust", {{"repoPath", clone_.string()}, {"trusted", true}}).is_object());
    EXPECT_EQ(failure("ide_refactor_apply", other), "invalid argument: AI patch preview token is missing or invalid");

    // The target edited where the hunk stands.
    write_file(root_ / "src/app.ts", replaced_once(shifted, "const b = 2;", "const b = 5;"));
    EXPECT_TRUE(apply_failure(good).starts_with("invalid argument: AI patch has blockers: src/app.ts: "));
    // README.md would still accept its part of the patch; it stays as it was because one blocked
    // file stops the whole apply.
    EXPECT_EQ(read("README.md"), "# Demo\n\nText.\n");
    repo_->git({"checkout", "-q", "--", "."});

    // Lines inserted above a hunk: git would apply it with an offset, we refuse.
    write_file(root_ / "src/app.ts", "// header\n" + shifted);
    // Git's acceptance shows that the patch itself is sound, so the refusal below is due to the
    // position having moved by one line.
    EXPECT_EQ(run_command({"git", "apply", "--check", "-"}, root_, patch_).exit_code, 0);
    const std::string refusal = apply_failure(good);
    EXPECT_TRUE(refusal.starts_with("invalid argument: AI patch has blockers: src/app.ts: path 'src/app.ts' changed or does not match patch: "))
        << refusal;
    repo_->git({"checkout", "-q", "--", "."});

    // A section under the IDE's own folder is a blocker.
    std::string into_qvx = "--- /dev/null\n+++ b/.qvx/state.json\n@@ -0,0 +1 @@\n+{}\n";
    Ordered qvx = preview_of(into_qvx);
    ASSERT_EQ(qvx["blockers"].size(), 1u);
    EXPECT_EQ(qvx["blockers"][0],
              ".qvx/state.json: invalid argument: path '.qvx/state.json' targets a reserved IDE directory")
        << qvx["blockers"];
    // Blockers already listed in the preview give this wording; those found while checking the
    // patch again at apply gave "AI patch has blockers" above.
    EXPECT_TRUE(apply_failure(qvx).starts_with("invalid argument: refactor has blockers: "));
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(fs::exists(root_ / ".qvx/state.json"));
}

TEST_F(AiPatchTest, NewFoldersAreMadeAndAFailedWriteChangesNothing) {
    trust();
    const std::string create = "--- /dev/null\n+++ b/new/dir/x.ts\n@@ -0,0 +1,2 @@\n+export const x = 1;\n+export const y = 2;\n";
    // Two patches joined as text are read as one: the two changed files and the new one make
    // three.
    Ordered made = apply(preview_of(patch_ + create));
    EXPECT_EQ(made["total_files"], 3);
    EXPECT_EQ(read("new/dir/x.ts"), "export const x = 1;\nexport const y = 2;\n");
    // The file exists now, so the same creation is refused the second time.
    EXPECT_EQ(apply_failure(preview_of(create)).find("already exists") != std::string::npos, true);
    // Checkout restores tracked files alone, so the new folder has to be removed separately.
    repo_->git({"checkout", "-q", "--", "."});
    fs::remove_all(root_ / "new");

    // The second file is too large to be written under this limit: the write fails before any
    // file is replaced, and the folder made for the new file is removed.
    std::string big = "--- /dev/null\n+++ b/big/y.ts\n@@ -0,0 +1,200 @@\n";
    // Each line is at least 66 bytes, so 200 of them come to more than 13,000 bytes, well over the
    // limit of 4096 set below. The two other files stay far under it.
    for (int i = 0; i < 200; ++i) big += "+export const value" + std::to_string(i) + " = '" + std::string(40, 'x') + "';\n";
    Ordered preview = preview_of(patch_ + big);
    ::signal(SIGXFSZ, SIG_IGN);
    // A write past the limit raises SIGXFSZ, which would end the test process by default; with the
    // signal ignored, the write fails with an error that the apply can report.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Lowers the soft limit only. The hard limit stays, so an unprivileged process can raise the
    // soft one again afterwards.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string error = apply_failure(preview);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The old limit is back before this point, because child processes such as the git behind
    // status() would inherit the small one.
    EXPECT_FALSE(error.empty());
    // The two small files could have been written under the limit, so an empty status shows that
    // none was replaced before the large one failed.
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(fs::exists(root_ / "big"));
}

}  // namespace
}  // namespace qm::test
