// Path arguments as the commands read them through the dispatcher: a repository is named by one
// spelling, and a path holding a NUL character is refused before anything uses it (the operating
// system and libgit2 read a path only up to the NUL, so it would silently name another place).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "dispatch_call.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// One command called with an argument it must refuse, and the argument its failure names.
struct Refused {
    // The call's name, its complete arguments and the argument to blame. When the bad value sits
    // inside a record or a list, key is still the outermost argument: "op" for a branch within
    // batch_run's op.
    const char* name;
    Json args;
    const char* key;
};

// The refusal of `key` of command `name` for `why`. A NUL character inside a record argument is
// refused as the record is read, naming the member that holds it ("`repo_path` cannot contain a
// NUL character") before the reader of that member could say what kind of text it is.
void expect_refusal(const std::string& answer, const char* name, const char* key, std::string_view why) {
    // The usual form, for example: invalid args `path` for command `repo_status`: a path cannot
    // contain a NUL character.
    const std::string exact = fmt::format("invalid args `{}` for command `{}`: {}", key, name, why);
    if (answer == exact) return;
    // The start of the second accepted form, up to and including the backquote that opens the
    // member's name.
    const std::string head = fmt::format("invalid args `{}` for command `{}`: `", key, name);
    const std::string_view nul_tail = "` cannot contain a NUL character";
    // Accepted only when the wanted reason is itself about a NUL, so the demand for an absolute
    // path has to match exactly. For git_init an answer ending in "`destination` cannot contain a
    // NUL character" passes. The size check demands a name of at least one character and stops the
    // one backquote from counting for both head and tail.
    const bool member = why.ends_with("cannot contain a NUL character") && answer.starts_with(head) &&
                        answer.ends_with(nul_tail) && answer.size() > head.size() + nul_tail.size();
    EXPECT_TRUE(member) << answer << "\nwanted: " << exact;
}

// Each command fails before its body runs, naming the argument and `why`.
void expect_each_refused(const std::vector<Refused>& cases, std::string_view why) {
    // The expectations do not end the loop, so one run reports every command that accepts what it
    // should refuse.
    for (const auto& c : cases) {
        auto answer = test::dispatch_call(c.name, c.args);
        EXPECT_FALSE(answer.ok) << c.name << ": " << answer.text;
        // Looked at only after a failure: the value of a success need not be a string, and get
        // would then throw and hide the real message.
        if (!answer.ok) expect_refusal(answer.value().get<std::string>(), c.name, c.key, why);
    }
}

// Gives each test a repository R with one commit on main and an edit to a.txt that is not staged.
// The tests use that state to show that a refused command changed nothing.
class PathArguments : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder may itself be reached through a link. Resolving it first makes r()
        // the spelling without links, with which the spelling test compares the program's answers.
        base_ = fs::canonical(env_.root());
        // Held by pointer because the repository's folder depends on base_, which is known only
        // here and not when the fixture is constructed.
        repo_ = std::make_unique<test::GitRepo>(base_ / "R");
        repo_->commit_file("a.txt", "one\n", "Start");
        // Left unstaged on purpose: a repo_stage that got through would show up in git diff
        // --cached, which would be empty in any case if there were nothing to stage.
        repo_->write("a.txt", "two\n");
    }
    std::string r() const { return (base_ / "R").string(); }
    // A text that names R up to its NUL character and somewhere else after it.
    static std::string cut(const std::string& before) { return before + std::string(1, '\0') + "/elsewhere"; }

    // Declared first so that it is destroyed last: the repository inside the temporary folder goes
    // before the environment that holds the folder.
    test::TempEnv env_;
    fs::path base_;
    std::unique_ptr<test::GitRepo> repo_;
};

// Each value is valid up to its NUL. A command that read it as a C string would find a real
// repository or file and succeed, so a missing check cannot hide behind an ordinary "not found"
// failure.
TEST_F(PathArguments, APathHoldingANulCharacterIsRefusedByEveryCommand) {
    const std::string repo = cut(r());
    const std::string file = cut("a.txt");
    // The path is tried as a plain argument, in a list and inside a record. branches_for_all gets
    // a good path before the bad one, so checking only the first entry of a list would not be
    // enough.
    const std::vector<Refused> cases = {
        {"repo_status", {{"path", repo}}, "path"},
        {"repo_files", {{"path", repo}}, "path"},
        {"repo_log", {{"path", repo}, {"limit", 5}}, "path"},
        {"repo_branches", {{"path", repo}}, "path"},
        {"repo_refs", {{"path", repo}}, "path"},
        {"repo_stash_list", {{"path", repo}}, "path"},
        {"conflict_files", {{"path", repo}}, "path"},
        {"merge_state", {{"path", repo}}, "path"},
        {"repo_lfs_status", {{"path", repo}}, "path"},
        {"submodules_list", {{"path", repo}}, "path"},
        {"commit_graph_page", {{"path", repo}, {"all", false}, {"skip", 0}, {"limit", 5}, {"lanes", Json::array()}}, "path"},
        {"branches_for_all", {{"paths", {r(), repo}}}, "paths"},
        {"repo_meta_get", {{"path", repo}}, "path"},
        {"sec_policy_get_repo", {{"repo", repo}}, "repo"},
        {"forge_for_repo", {{"path", repo}}, "path"},
        {"repo_diff_file", {{"path", r()}, {"file", file}, {"staged", false}}, "file"},
        {"file_history", {{"path", r()}, {"file", file}}, "file"},
        {"repo_stage", {{"path", r()}, {"files", {file}}}, "files"},
        {"repo_view_file", {{"path", r()}, {"rel", file}}, "rel"},
        {"ide_git_editor_context", {{"repoPath", r()}, {"relPath", file}}, "relPath"},
        {"git_init", {{"req", {{"destination", cut((base_ / "new").string())}}}}, "req"},
        {"discover_repos", {{"roots", {repo}}, {"extras", Json::array()}, {"maxDepth", 1}}, "roots"},
        {"add_path", {{"extra", repo}}, "extra"},
    };
    // One reason serves all rows. For git_init, whose path sits in a record, expect_refusal also
    // takes the form that names the member.
    expect_each_refused(cases, "a path cannot contain a NUL character");
    // Nothing was staged or made on the way.
    EXPECT_EQ(repo_->git({"diff", "--cached", "--name-only"}), "");
    // The destination sent to git_init reads base_/new up to its NUL, so this is where a shortened
    // path would have put the new repository.
    EXPECT_FALSE(fs::exists(base_ / "new"));
}

// A reference name is read only up to a NUL character as well: "main\0x" would act on main, and
// asked for as a tree it named a commit, on which the switch crashed the whole process. Every
// command that names a branch, tag, remote or revision refuses it before anything runs.
TEST_F(PathArguments, ARefNameHoldingANulCharacterIsRefusedByEveryCommand) {
    // The branch must exist: the text before the NUL then names something real, and a command that
    // stopped reading there would act on it.
    repo_->git({"branch", "topic"});
    const std::string R = r();
    // The NUL is added as a character. Written in one literal, "topic\0x" would end at the NUL
    // when converted to a string, leaving just "topic" and nothing to refuse.
    const std::string name = std::string("topic") + '\0' + "x";
    // The row set covers names to create as well as names to look up. repo_tag_create appears
    // twice, once for the tag's name and once for the revision it should point to, with the other
    // argument valid or left out, so the failure can name only the one under test.
    const std::vector<Refused> cases = {
        {"repo_checkout", {{"path", R}, {"branch", name}, {"createIfMissing", true}}, "branch"},
        {"create_branch_at_head", {{"path", R}, {"name", name}}, "name"},
        {"reset_branch_to_upstream", {{"path", R}, {"branch", name}}, "branch"},
        {"repo_tag_create", {{"path", R}, {"name", name}, {"annotated", false}, {"force", true}}, "name"},
        {"repo_tag_create", {{"path", R}, {"name", "t"}, {"oidOrRevspec", name}, {"annotated", false}, {"force", true}},
         "oidOrRevspec"},
        {"repo_tag_delete", {{"path", R}, {"name", name}}, "name"},
        {"repo_stash_to_branch", {{"path", R}, {"index", 0}, {"branch", name}}, "branch"},
        {"interactive_rebase_plan", {{"path", R}, {"base", name}}, "base"},
        {"file_at_revision", {{"path", R}, {"file", "a.txt"}, {"revspec", name}}, "revspec"},
        {"file_diff_at_commit", {{"path", R}, {"file", "a.txt"}, {"commit", name}}, "commit"},
        {"file_blame", {{"path", R}, {"file", "a.txt"}, {"revspec", name}}, "revspec"},
        {"commit_changes", {{"path", R}, {"commit", name}}, "commit"},
        {"push_branch", {{"path", R}, {"branch", name}, {"setUpstream", false}}, "branch"},
        {"viz_rebase_todo", {{"path", R}, {"base", name}}, "base"},
        {"viz_cherry_pick_oid", {{"path", R}, {"oid", name}}, "oid"},
        {"batch_run",
         {{"op", {{"kind", "switch_branch"}, {"branch", name}, {"create_if_missing", true}}}, {"paths", {R}}},
         "op"},
    };
    // The batch_run row may be answered in the member form, since its branch lies inside op; this
    // reason ends in the words that expect_refusal requires for that.
    expect_each_refused(cases, "a reference name cannot contain a NUL character");
    // Nothing was switched, made or tagged on the way.
    EXPECT_EQ(repo_->git({"symbolic-ref", "--short", "HEAD"}), "main\n");
    // The complete list of references is compared, so a new branch, a tag "t" or a tag "topic"
    // would each add a line and be noticed.
    EXPECT_EQ(repo_->git({"for-each-ref", "--format=%(refname)"}), "refs/heads/main\nrefs/heads/topic\n");
}

// Every other text reaches Git, a program or a C string the same way, ending at the NUL: a commit
// message cut short, a branch to merge that names another. The argument reader refuses each,
// naming the argument (and the member, inside a record), before anything runs; a file's content
// is the one text written byte for byte.
TEST_F(PathArguments, AnyTextHoldingANulCharacterIsRefusedNamingWhatBeforeAnythingRuns) {
    const std::string R = r();
    // With a.txt staged, a repo_commit that took the shortened message would have something to
    // commit and would raise the commit count checked below from 1 to 2.
    repo_->git({"add", "a.txt"});
    repo_->git({"branch", "topic"});
    const std::string nul = std::string("topic") + '\0' + "x";
    // The reason differs from row to row, so each case carries its own. An argument by itself is
    // described by its kind, a reference name or a text, while inside a record the member is
    // named. In the last row the NUL is in a key: the length 4 keeps K, NUL, E and Y together, and
    // the expected message shows the NUL as a backslash and a zero.
    const std::vector<std::pair<Refused, std::string>> rows = {
        {{"viz_merge_branch", {{"path", R}, {"fromBranch", nul}}, "fromBranch"}, "a reference name cannot contain a NUL character"},
        {{"repo_commit", {{"path", R}, {"message", nul}}, "message"}, "a text cannot contain a NUL character"},
        {{"issue_tracker_set_token", {{"provider", "github-issues"}, {"token", nul}}, "token"}, "a text cannot contain a NUL character"},
        {{"batch_run", {{"op", {{"kind", "commit_push"}, {"message", nul}}}, {"paths", {R}}}, "op"},
         "`message` cannot contain a NUL character"},
        {{"save_config", {{"cfg", {{"roots", Json::array()}, {"extra_paths", Json::array()}, {"max_depth", 3}, {"refresh_interval_secs", 60},
                                   {"auto_fetch", false}, {"theme", nul}}}}, "cfg"},
         "`theme` cannot contain a NUL character"},
        {{"task_run_stream", {{"runId", "r"}, {"repo", R}, {"command", "true"}, {"extraEnv", {{std::string("K\0EY", 4), "v"}}}},
          "extraEnv"},
         "`K\\0EY` cannot contain a NUL character"},
    };
    // expect_each_refused takes one reason for its whole list, so each row is passed as a list of
    // one.
    for (const auto& [refused, why] : rows) {
        SCOPED_TRACE(refused.name);
        expect_each_refused({refused}, why);
    }
    // Nothing was committed or merged on the way.
    EXPECT_EQ(repo_->git({"rev-list", "--count", "HEAD"}), "1\n");
    // The staged edit must still be waiting: a commit would have emptied this list, and the count
    // above would have changed with it.
    EXPECT_EQ(repo_->git({"diff", "--cached", "--name-only"}), "a.txt\n");

    // The counterpart: file content may hold a NUL. The text is eight bytes long, three before the
    // NUL and four after it, and a save that treated it as a C string would write only "one".
    const std::string bytes = std::string("one") + '\0' + "two\n";
    const auto saved = test::dispatch_call("editor_save", Json{{"repoPath", R}, {"relPath", "b.bin"}, {"content", bytes},
                                                              {"eol", "lf"}, {"hasBom", false}, {"mode", nullptr}});
    EXPECT_TRUE(saved.ok) << saved.text;
    // Both sides are strings with their own length, so the comparison goes past the NUL and covers
    // the bytes after it.
    EXPECT_EQ(test::read_file(base_ / "R" / "b.bin"), bytes);
}

// Every command that takes a path reads it through the one reader: a NUL character is refused,
// and a place on this computer (a repository, a destination, a folder) must be absolute, since
// a relative one would be taken from the program's working folder (wherever it was started).
// Each row builds the arguments around the one path value under test.
TEST_F(PathArguments, EveryPathArgumentRefusesANulCharacterAndAPlaceThatIsNotAbsolute) {
    using Build = std::function<Json(const std::string&)>;
    // The row functions capture this text by copy, for rows where the repository must be valid and
    // another path is the one under test.
    const std::string R = r();
    // The configuration without its roots. The save_config row adds them, so that the value under
    // test is the only thing in the record to object to.
    const Json cfg_base = {{"extra_paths", Json::array()}, {"max_depth", 2}, {"refresh_interval_secs", 60},
                           {"auto_fetch", false}, {"theme", "dark"}};
    // Takes the base by value and changes the copy, so cfg_base stays as it is for the row's next
    // call with another value.
    auto with = [](Json base, const char* key, Json value) {
        base[key] = std::move(value);
        return base;
    };
    // For commands whose only argument is the path: one("repo") turns "/r" into {"repo": "/r"}.
    // The key is captured by copy because the returned function outlives this call; the pointer
    // stays valid since the rows pass string literals.
    auto one = [](const char* key) { return Build([key](const std::string& p) { return Json{{key, p}}; }); };
    // The same with the path as the only entry of a list: listed("repos") turns "/r" into
    // {"repos": ["/r"]}.
    auto listed = [](const char* key) { return Build([key](const std::string& p) { return Json{{key, {p}}}; }); };
    // A new command that takes a path needs a row here for each of its path arguments. Where a
    // command has two, it gets two rows, each with an acceptable value for the other, so that the
    // refusal can name only the one under test. For multiforge_template_write both rows name
    // "req", because both members sit in that record.
    const struct Row {
        const char* name;
        const char* key;     // the argument the failure names
        bool absolute;       // a relative value is refused too
        Build args;
    } rows[] = {
        // Productivity: the notes (their repository text only selects the notes file), the
        // diagrams, stickies, smart files, archive, rename, snapshots of the workspace.
        {"todo_list", "repo", false, one("repo")},
        {"todo_add", "repo", false, [](auto& p) { return Json{{"repo", p}, {"text", "t"}}; }},
        {"todo_toggle", "repo", false, [](auto& p) { return Json{{"repo", p}, {"id", 1}}; }},
        {"todo_remove", "repo", false, [](auto& p) { return Json{{"repo", p}, {"id", 1}}; }},
        {"journal_list", "repo", false, one("repo")},
        {"journal_add", "repo", false, [](auto& p) { return Json{{"repo", p}, {"date", "d"}, {"text", "t"}}; }},
        {"journal_remove", "repo", false, [](auto& p) { return Json{{"repo", p}, {"id", 1}}; }},
        {"doc_link_add", "repo", false, [](auto& p) { return Json{{"repo", p}, {"label", "l"}, {"url", "https://x"}}; }},
        {"doc_link_list", "repo", false, one("repo")},
        {"doc_link_remove", "repo", false, [](auto& p) { return Json{{"repo", p}, {"id", 1}}; }},
        {"launcher_add", "repo", false, [](auto& p) { return Json{{"repo", p}, {"label", "l"}, {"url", "https://x"}}; }},
        {"launcher_list", "repo", false, one("repo")},
        {"launcher_remove", "repo", false, [](auto& p) { return Json{{"repo", p}, {"id", 1}}; }},
        {"productivity_bookmark_add", "repo", false,
         [](auto& p) { return Json{{"repo", p}, {"kind", "file"}, {"target", "a.txt"}, {"note", ""}}; }},
        {"productivity_bookmark_add", "target", false,
         [R](auto& p) { return Json{{"repo", R}, {"kind", "file"}, {"target", p}, {"note", ""}}; }},
        {"productivity_bookmark_list", "repo", false, one("repo")},
        {"productivity_pin_toggle", "repo", false, [](auto& p) { return Json{{"repo", p}, {"file", "a.txt"}}; }},
        {"productivity_pin_toggle", "file", false, [R](auto& p) { return Json{{"repo", R}, {"file", p}}; }},
        {"productivity_pin_list", "repo", false, one("repo")},
        {"plantuml_extract", "repo", true, one("repo")},
        {"graphviz_extract", "repo", true, one("repo")},
        {"sticky_for_repo", "repo", true, one("repo")},
        {"sticky_upsert", "sticky", true,
         [](auto& p) {
             // A record is refused under the name of the whole argument, here "sticky". The other
             // members are filled in so that repo_path is the one value with something wrong.
             return Json{{"sticky", {{"id", "s"}, {"body", "b"}, {"color", "y"}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1},
                                     {"created_ts", 0}, {"updated_ts", 0}, {"repo_path", p}}}};
         }},
        {"window_modes_set", "flags", true,
         [](auto& p) {
             // The path lies two levels down, in a list inside the record, and must be judged
             // there just like a plain argument.
             return Json{{"flags", {{"mini_mode_on", false}, {"pip_status_on", false}, {"widget_mode_on", false},
                                    {"widget_repos", {p}}}}};
         }},
        {"outline_for_file", "repoPath", true, [](auto& p) { return Json{{"repoPath", p}, {"relPath", "a.txt"}}; }},
        {"outline_for_file", "relPath", false, [R](auto& p) { return Json{{"repoPath", R}, {"relPath", p}}; }},
        {"recent_files_scan", "repoPaths", true, [](auto& p) { return Json{{"repoPaths", {p}}, {"limit", 5}}; }},
        {"smart_file_touch", "repoPath", true, [](auto& p) { return Json{{"repoPath", p}, {"relPath", "a.txt"}}; }},
        {"smart_file_touch", "relPath", false, [R](auto& p) { return Json{{"repoPath", R}, {"relPath", p}}; }},
        {"smart_file_suggest", "repoPath", true, [](auto& p) { return Json{{"repoPath", p}, {"limit", 5}}; }},
        {"launcher_url_resolve", "repoPath", true,
         [](auto& p) { return Json{{"urlTemplate", "https://x/{repo}"}, {"repoPath", p}}; }},
        {"drag_out_url", "repoPath", true, one("repoPath")},
        {"shared_workspace_set_dir", "dir", true, one("dir")},
        {"workspace_cloud_push", "destinationRoot", true, one("destinationRoot")},
        {"workspace_cloud_pull", "destinationRoot", true, one("destinationRoot")},
        {"file_annotation_add", "repoPath", true,
         [](auto& p) { return Json{{"repoPath", p}, {"file", "a.txt"}, {"line", 1}, {"body", "b"}}; }},
        {"file_annotation_add", "file", false,
         [R](auto& p) { return Json{{"repoPath", R}, {"file", p}, {"line", 1}, {"body", "b"}}; }},
        {"file_annotation_list", "repoPath", true, one("repoPath")},
        {"multi_repo_archive", "repos", true, listed("repos")},
        {"multi_repo_unarchive", "repos", true, listed("repos")},
        {"multi_branch_rename_preview", "repos", true,
         [](auto& p) { return Json{{"repos", {p}}, {"pattern", "a"}, {"replacement", "b"}}; }},
        {"multi_branch_rename_apply", "repos", true,
         [](auto& p) { return Json{{"repos", {p}}, {"pattern", "a"}, {"replacement", "b"}}; }},
        {"run_scripts_detect", "repo", true, one("repo")},
        {"year_in_git_compute", "repoPaths", true, [](auto& p) { return Json{{"year", 2024}, {"repoPaths", {p}}}; }},
        {"cross_repo_achievements_evaluate", "repoPaths", true, listed("repoPaths")},
        {"cross_repo_streak_recompute", "repoPaths", true, listed("repoPaths")},
        {"prod_repo_order_set", "req", true, [](auto& p) { return Json{{"req", {{"workspace_id", "w"}, {"order", {p}}}}}; }},
        {"prod_hotkey_slot_set", "req", true, [](auto& p) { return Json{{"req", {{"slot", 1}, {"repo_path", p}}}}; }},
        {"prod_recall_unified", "repo", true, one("repo")},
        {"prod_window_open_for_repo", "repoPath", true, one("repoPath")},
        {"multi_clone", "req", true, [](auto& p) { return Json{{"req", {{"urls", {"https://h/x.git"}}, {"root", p}}}}; }},
        // AI.
        {"ai_release_blockers", "repo", true, one("repo")},
        {"ai_provider_key_set", "repo", true, [](auto& p) { return Json{{"provider", "openai"}, {"repo", p}, {"key", "k"}}; }},
        {"ai_provider_key_remove", "repo", true, [](auto& p) { return Json{{"provider", "openai"}, {"repo", p}}; }},
        {"ai_pr_description", "input", true, [](auto& p) { return Json{{"input", {{"repo", p}, {"provider", "openai"}}}}; }},
        {"ai_search_nl", "req", true, [](auto& p) { return Json{{"req", {{"query", "q"}, {"repos", {p}}}}}; }},
        {"ai_qna", "req", true,
         [](auto& p) { return Json{{"req", {{"repo", p}, {"question", "q"}, {"provider", "openai"}}}}; }},
        {"ai_test_generate", "req", false,
         [R](auto& p) { return Json{{"req", {{"repo", R}, {"file_rel", p}, {"provider", "openai"}}}}; }},
        {"autocommit_match_rule", "relPath", false, [](auto& p) { return Json{{"relPath", p}, {"pattern", "*"}}; }},
        // Forges.
        {"origin_url_scheme_get", "repoPath", true, one("repoPath")},
        {"origin_url_scheme_apply", "req", true,
         [](auto& p) { return Json{{"req", {{"repo_path", p}, {"new_url", "https://h/x.git"}}}}; }},
        {"forge_pipelines_sync", "req", true, [](auto& p) { return Json{{"req", {{"paths", {p}}}}}; }},
        {"forge_pipeline_jobs", "req", true, [](auto& p) { return Json{{"req", {{"repo_path", p}, {"pipeline_id", "1"}}}}; }},
        {"multiforge_pipeline_retry", "req", true, [](auto& p) { return Json{{"req", {{"repo_path", p}, {"job_id", 1}}}}; }},
        {"forge_repo_settings_save", "req", true, [](auto& p) { return Json{{"req", {{"repo_path", p}}}}; }},
        {"forge_release_create_with_assets", "req", true,
         [R](auto& p) { return Json{{"req", {{"repo_path", R}, {"tag", "v1"}, {"file_paths", {p}}}}}; }},
        {"forge_release_assets_upload", "req", true,
         [](auto& p) { return Json{{"req", {{"repo_path", p}, {"file_paths", {"/a.zip"}}}}}; }},
        {"multiforge_template_write", "req", false,
         [R](auto& p) { return Json{{"req", {{"repo_path", R}, {"filename", p}, {"body", "b"}}}}; }},
        {"multiforge_template_write", "req", true,
         [](auto& p) { return Json{{"req", {{"repo_path", p}, {"filename", "LICENSE"}, {"body", "b"}}}}; }},
        {"devcontainer_detect", "req", true, [](auto& p) { return Json{{"req", {{"repo_path", p}}}}; }},
        // Settings and the desktop.
        {"open_in_shell", "path", true, one("path")},
        {"reveal_repo_file", "path", true, [](auto& p) { return Json{{"path", p}, {"file", "a.txt"}}; }},
        {"reveal_repo_file", "file", false, [R](auto& p) { return Json{{"path", R}, {"file", p}}; }},
        {"save_config", "cfg", true, [&](auto& p) { return Json{{"cfg", with(cfg_base, "roots", {p})}}; }},
        {"add_path", "extra", true, one("extra")},
        {"remove_path", "extra", false, one("extra")},
        // Repositories.
        {"batch_run", "paths", true, [](auto& p) { return Json{{"op", {{"kind", "fetch"}}}, {"paths", {p}}}; }},
        {"git_clone", "req", true, [](auto& p) { return Json{{"req", {{"url", "https://h/x.git"}, {"destination", p}}}}; }},
        {"lfs_prune", "path", true, [](auto& p) { return Json{{"path", p}, {"dryRun", true}}; }},
        {"repo_status", "path", true, one("path")},
        {"file_history", "path", true, [](auto& p) { return Json{{"path", p}, {"file", "a.txt"}}; }},
        {"sec_policy_get_repo", "repo", true, one("repo")},
        // Backups and mirrors.
        {"backup_destination_add_local", "req", true,
         [](auto& p) { return Json{{"req", {{"display_name", "d"}, {"path", p}}}}; }},
        {"backup_destination_add_smb", "req", true,
         [](auto& p) { return Json{{"req", {{"display_name", "d"}, {"unc_or_mount", p}}}}; }},
        {"sync_destination_upsert", "dest", true,
         [](auto& p) {
             // The kind is local_folder, and for it this row expects bucket_or_path to be held to
             // the rule for places on this computer.
             return Json{{"dest", {{"id", "d"}, {"display_name", "d"}, {"kind", "local_folder"}, {"bucket_or_path", p}}}};
         }},
        {"sync_mirror_run_all", "req", true, [](auto& p) { return Json{{"req", {{"repo_path", p}}}}; }},
        {"sync_mirror_upsert", "m", true,
         [](auto& p) { return Json{{"m", {{"id", "m"}, {"repo_path", p}, {"remote_url", "https://h/x.git"}}}}; }},
        {"sync_run_now", "req", true, [](auto& p) { return Json{{"req", {{"repo_path", p}}}}; }},
        {"backup_broadcast_run", "req", true,
         [](auto& p) { return Json{{"req", {{"repo_path", p}, {"destination_ids", {"d"}}}}}; }},
        {"sync_restore", "req", true,
         [](auto& p) { return Json{{"req", {{"destination_id", "d"}, {"key", "k"}, {"target_dir", p}}}}; }},
        {"sync_branch_policy_set", "policy", true, [](auto& p) { return Json{{"policy", {{"repo_path", p}, {"scope", "all"}}}}; }},
        {"sync_branch_policy_preview", "repoPath", true, one("repoPath")},
        {"snapshot_retention_set", "policy", true, [](auto& p) { return Json{{"policy", {{"repo_path", p}}}}; }},
        {"snapshot_retention_preview", "repoPath", true, one("repoPath")},
        {"storage_tier_set", "policy", true, [](auto& p) { return Json{{"policy", {{"repo_path", p}}}}; }},
        {"storage_tier_plan", "repoPath", true, one("repoPath")},
        {"snapshot_bundle_list", "req", true, [](auto& p) { return Json{{"req", {{"bundle_path", p}}}}; }},
        {"snapshot_bundle_restore", "req", true,
         [](auto& p) { return Json{{"req", {{"bundle_path", "/b.bundle"}, {"target_dir", p}, {"paths", {"a"}}}}}; }},
        {"snapshot_archive_export", "req", true,
         [R](auto& p) { return Json{{"req", {{"repo_path", R}, {"target_path", p}, {"flavor", "tar"}}}}; }},
        {"snapshot_qr_export", "req", true, [](auto& p) { return Json{{"req", {{"repo_path", p}}}}; }},
        {"snapshot_time_machine_query", "req", true, [](auto& p) { return Json{{"req", {{"repo_path", p}}}}; }},
        {"usb_handoff_start", "req", true,
         [R](auto& p) { return Json{{"req", {{"repo_path", R}, {"mount_path", p}}}}; }},
        {"mirror_flavor_upsert", "flavor", true,
         [](auto& p) {
             return Json{{"flavor", {{"id", "f"}, {"repo_path", p}, {"target_url", "https://h/x.git"},
                                     {"direction", "one_way"}, {"role", "standard"}}}};
         }},
        {"forge_migration_plan", "req", true,
         [](auto& p) {
             // Both addresses are single letters and no real URLs. The expected refusal is still
             // the one about the path, so the path must be judged while the arguments are read,
             // before anything looks at the addresses.
             return Json{{"req", {{"repo_path", p}, {"source", "git_hub"}, {"source_url", "u"}, {"target", "gitea"},
                                  {"target_url", "v"}}}};
         }},
        // The bridge, security and analytics.
        {"mcp_publish_state", "ui", true, [](auto& p) { return Json{{"ui", {{"selected_repo", p}}}}; }},
        {"sec_audit_export", "dest", true, one("dest")},
        {"sec_compliance_scan_repo", "repo", true, [](auto& p) { return Json{{"repo", p}, {"category", "x"}}; }},
        {"sec_sbom_collect", "repo", true, one("repo")},
        {"sec_license_audit", "repo", true, one("repo")},
        {"sec_vuln_scan_repo", "repo", true, one("repo")},
        {"sec_backup_verify", "destination", true,
         [R](auto& p) { return Json{{"source", R}, {"destination", p}, {"sampleSize", 1}}; }},
        {"sec_ssh_agent_add", "path", true, one("path")},
        {"sec_ssh_agent_remove", "path", true, one("path")},
        {"discover_repos", "extras", true,
         [](auto& p) { return Json{{"roots", Json::array()}, {"extras", {p}}, {"maxDepth", 1}}; }},
        {"ux_closed_tabs_push", "repo", true, [](auto& p) { return Json{{"repo", p}, {"tab", "t"}}; }},
        {"analytics_report_export", "req", true,
         [R](auto& p) {
             // Here the file to be written is under test, and the repository is the valid R.
             return Json{{"req", {{"repo", R}, {"format", "json"}, {"out_path", p}, {"include_velocity", false},
                                  {"include_churn", false}, {"include_cycle", false}, {"weeks", 1}, {"churn_days", 1}}}};
         }},
    };
    // Two ways to be relative. "~" is expanded by a shell and not by the operating system, so
    // "~/x" opened as it stands means a folder literally called "~" in the working folder.
    const std::string relative_names[] = {"~/x", "backups/x"};
    for (const Row& row : rows) {
        // The key is part of the trace because several commands appear twice, once for each path.
        // The string in the middle is needed, as two C strings cannot be added.
        SCOPED_TRACE(row.name + std::string(" ") + row.key);
        // Builds the row's arguments around one value, calls the command and checks the refusal.
        // The value is the only thing that changes between the calls for a row.
        const auto refused = [&](const std::string& value, const char* why) {
            auto answer = test::dispatch_call(row.name, row.args(value));
            EXPECT_FALSE(answer.ok) << answer.text;
            if (!answer.ok) expect_refusal(answer.value().get<std::string>(), row.name, row.key, why);
        };
        // The part before the NUL suits the row: the absolute R where a place is wanted, the
        // relative a.txt elsewhere. That way an absolute row is not refused for being relative
        // before its NUL is noticed.
        refused(cut(row.absolute ? R : "a.txt"), "a path cannot contain a NUL character");
        if (row.absolute) {
            // Run only for rows marked absolute. The others take a path inside a repository or a
            // text that merely selects something, and this test makes no claim about relative
            // values there.
            for (const std::string& relative : relative_names) refused(relative, "the path must be absolute (start with /)");
        }
    }
    // Nothing was made where a relative place would have landed.
    EXPECT_FALSE(fs::exists(fs::current_path() / "backups"));
    // Both checks look in the working folder of the test process, where "backups/x" and "~/x"
    // would have ended up. They can hold only if that folder had no entry named "backups" or "~"
    // before the run.
    EXPECT_FALSE(fs::exists(fs::current_path() / "~"));
}

// git lfs prune runs in any folder and leaves its log folder behind; like the other LFS commands
// it needs a repository.
TEST_F(PathArguments, LfsPruneRefusesAFolderThatIsNoRepository) {
    // An existing, absolute folder passes the rules for path arguments, so the refusal has to come
    // from the command's own look for a repository.
    fs::create_directories(base_ / "plain");
    // dryRun is false because the real run is the one that must be stopped before it leaves
    // anything behind.
    auto answer = test::dispatch_call("lfs_prune", {{"path", (base_ / "plain").string()}, {"dryRun", false}});
    EXPECT_FALSE(answer.ok) << answer.text;
    EXPECT_FALSE(fs::exists(base_ / "plain" / "lfs")) << "the folder was left alone";
    // The command must not turn the folder into a repository to satisfy its own condition either.
    EXPECT_FALSE(fs::exists(base_ / "plain" / ".git"));
}

// Other spellings of a repository reach the same repository and give its one spelling back.
TEST_F(PathArguments, OtherSpellingsNameTheSameRepository) {
    fs::create_directory_symlink(base_ / "R", base_ / "link");
    // The folder x has to exist: the operating system looks up each part of a path, so "x/../R"
    // would fail at x otherwise.
    fs::create_directories(base_ / "x");
    // A trailing slash, a final dot, a doubled slash, a detour through "..", and a symbolic link.
    // The first four are differences in the text of the path, while the link can be resolved only
    // by asking the file system.
    const std::string spellings[] = {r() + "/", r() + "/.", r() + "//", (base_ / "x/../R").string(),
                                     (base_ / "link").string()};
    // The answer for the plain spelling is the yardstick: each other spelling must give exactly
    // the same JSON, not merely succeed.
    const Json status = test::call_result("repo_status", {{"path", r()}});
    for (const auto& spelling : spellings) {
        EXPECT_EQ(test::call_result("repo_status", {{"path", spelling}}), status) << spelling;
        auto branches = test::call_result("branches_for_all", {{"paths", {spelling}}});
        // ASSERT and not EXPECT, because the next line reads entry 0. Without exactly one entry
        // the test ends here instead of reading something that is not there.
        ASSERT_EQ(branches.size(), 1u) << spelling;
        // The path comes back as r() even when the caller named the link, so a caller that
        // compares paths as text sees one repository and not two.
        EXPECT_EQ(branches[0]["path"], r()) << spelling;
    }
    // A destination not made yet is taken in the spelling it will have.
    auto made = test::call_result("git_init", {{"req", {{"destination", (base_ / "x/../new/./").string()}}}});
    // The folder does not exist when the command is called, so its path cannot simply be looked up
    // whole. "x/../new/./" has to become base_/new, with the detour, the dot and the trailing
    // slash gone.
    EXPECT_EQ(made["path"], (base_ / "new").string());
    // Dropping the ".." without stepping back out of x would have made the repository here.
    EXPECT_FALSE(fs::exists(base_ / "x/new"));
}

}  // namespace
}  // namespace qm
