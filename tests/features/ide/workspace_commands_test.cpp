// The IDE workspace's commands as the front end calls them: arguments read by key in order with
// the frame's texts, errors answered sanitised, records written with their keys in order, and a
// day's work through them (trust, files, history, search and replace, staging, tasks).
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "command_call.hpp"
#include "files.hpp"
#include "git_repo.hpp"
#include "link_swap.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

class IdeCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::canonical(env_.root()) / "repo";
        fs::create_directories(root_);
        repo_ = std::make_unique<GitRepo>(root_);
        path_ = root_.string();
    }
    Json with_repo(Json args) {
        args["repoPath"] = path_;
        return args;
    }
    TempEnv env_;
    fs::path root_;
    std::string path_;
    std::unique_ptr<GitRepo> repo_;
};

TEST_F(IdeCommandsTest, ArgumentsAreReadByKeyInOrder) {
    EXPECT_EQ(failure("ide_workspace_state", Json::object()),
              "invalid args `repoPath` for command `ide_workspace_state`: command ide_workspace_state missing "
              "required key repoPath");
    // The first key read is named first.
    EXPECT_EQ(failure("ide_set_read_write_trust", {{"trusted", "yes"}}),
              "invalid args `repoPath` for command `ide_set_read_write_trust`: command ide_set_read_write_trust "
              "missing required key repoPath");
    EXPECT_TRUE(failure("ide_set_read_write_trust", {{"repoPath", path_}, {"trusted", "yes"}})
                    .starts_with("invalid args `trusted` for command `ide_set_read_write_trust`: "));
    EXPECT_TRUE(failure("ide_workspace_state", {{"repoPath", nullptr}})
                    .starts_with("invalid args `repoPath` for command `ide_workspace_state`: invalid type"));
    EXPECT_EQ(failure("ide_workspace_state", {{"repoPath", "   "}}), "invalid argument: repo_path is required");
    EXPECT_EQ(failure("ide_search", {{"repoPath", "/nowhere"}, {"query", ""}, {"caseSensitive", true}}),
              "invalid argument: search query is required");
    // Extra keys are passed over; errors lose the paths they held.
    EXPECT_EQ(result("ide_workspace_state", {{"repoPath", path_}, {"extra", 1}})["repo_path"], path_);
    // The sanitiser takes the path out.
    EXPECT_EQ(failure("ide_workspace_state", {{"repoPath", path_ + "/missing"}}),
              "cannot canonicalize repo path: No such file or directory (os error 2)");
}

// Staging from the editor names one file: one reached through a committed link to the Git folder
// ("g -> .git") is refused, so the repository's own configuration never reaches the index.
TEST_F(IdeCommandsTest, StagingAFileThroughALinkIntoTheGitFolderIsRefused) {
    repo_->commit_file("a.txt", "a\n", "first");
    fs::create_symlink(".git", root_ / "g");
    repo_->git({"add", "g"});
    repo_->git({"commit", "-q", "-m", "a link"});
    // The IDE's own path gate sees where the link leads before staging is asked.
    EXPECT_EQ(failure("ide_git_stage_file", with_repo({{"relPath", "g/config"}})),
              "invalid argument: path 'g/config' targets a reserved IDE directory");
    EXPECT_EQ(repo_->git({"diff", "--cached", "--name-only"}), "");
}

// The names of everything below a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A folder of the work tree swapped for a link to Git's hooks, over and over, beside each IDE
// writer: every write, rename and removal goes through the folder the path gate held, so nothing
// lands in Git's folder (a hook planted there would run at the next commit), nothing is taken
// from it, and no temporary file is left anywhere.
TEST_F(IdeCommandsTest, WritersLandWhereTheGateJudgedWhileAFolderIsSwappedForALink) {
    repo_->write("tool.sh", "#!/bin/sh\necho planted\n");
    ::chmod((root_ / "tool.sh").c_str(), 0755);
    repo_->write("README.md", "needle\n");
    repo_->git({"add", "-A"});
    repo_->git({"commit", "-q", "-m", "first"});
    const fs::path hooks = root_ / ".git" / "hooks";
    fs::create_directories(hooks);
    constexpr int kRounds = 150;
    // Files of Git's folder a writer through the link would replace or take away.
    for (int i = 0; i < kRounds; ++i) write_file(hooks / ("x" + std::to_string(i)), "hook\n");
    write_file(hooks / "f.txt", "kept\n");
    const std::vector<std::string> hooks_before = names_in(hooks);

    struct Writer {
        std::string name;
        std::function<void(int)> before;  // what the round needs, made before the race
        std::function<void(int)> round;
    };
    auto make = [&](const std::string& rel, const std::string& text) {
        fs::create_directories((root_ / rel).parent_path());
        write_file(root_ / rel, text);
    };
    const std::vector<Writer> writers{
        {"create", {}, [&](int) {
             call("ide_create_file", with_repo({{"relPath", "d/pre-commit"}, {"content", "#!/bin/sh\n"}, {"overwrite", true}}));
         }},
        {"create in a new folder", {}, [&](int i) {
             call("ide_create_file", with_repo({{"relPath", "d/n" + std::to_string(i) + "/pre-commit"}, {"content", "x"}}));
         }},
        {"make a folder", {}, [&](int i) {
             call("ide_create_directory", with_repo({{"relPath", "d/m" + std::to_string(i)}}));
         }},
        {"copy", {}, [&](int) {
             call("ide_copy_file", with_repo({{"fromRelPath", "tool.sh"}, {"toRelPath", "d/pre-commit"}, {"overwrite", true}}));
         }},
        {"move", [&](int i) { make("mv" + std::to_string(i), "#!/bin/sh\n"); },
         [&](int i) {
             call("ide_move_path", with_repo({{"fromRelPath", "mv" + std::to_string(i)}, {"toRelPath", "d/pre-commit-" + std::to_string(i)}}));
         }},
        {"delete", [&](int i) { make("d/x" + std::to_string(i), "work\n"); },
         [&](int i) { call("ide_delete_path", with_repo({{"relPath", "d/x" + std::to_string(i)}})); }},
        {"replace", [&](int i) { if (i == 0) make("d/f.txt", "needle\n"); },
         [&](int i) {
             const std::string from = i % 2 ? "thread" : "needle";
             call("ide_replace_apply", with_repo({{"query", from}, {"replacement", i % 2 ? "needle" : "thread"},
                                                  {"caseSensitive", true}}));
         }},
    };
    for (const Writer& w : writers) {
        fs::remove_all(root_ / "d");
        fs::create_directories(root_ / "d");
        if (w.before)
            for (int i = 0; i < kRounds; ++i) w.before(i);
        {
            LinkSwap swap(root_ / "d", ".git/hooks");
            for (int i = 0; i < kRounds; ++i) w.round(i);
            swap.stop();
            EXPECT_GT(swap.swaps(), 0u) << w.name;
        }
        EXPECT_EQ(names_in(hooks), hooks_before) << w.name;
        EXPECT_EQ(read_file(hooks / "f.txt"), "kept\n") << w.name;
        for (const std::string& name : names_in(root_))
            EXPECT_EQ(name.find(".qvx-tmp-"), std::string::npos) << w.name << ": " << name;
    }
}

TEST_F(IdeCommandsTest, RecordsKeepTheirKeyOrder) {
    auto state = result("ide_workspace_state", with_repo(Json::object()));
    EXPECT_EQ(keys_of(state), (std::vector<std::string>{"repo_path", "trusted", "file_count", "file_count_truncated",
                                                        "source_roots", "ignored_dirs"}));
    auto trust = result("ide_project_trust_status", with_repo(Json::object()));
    EXPECT_EQ(keys_of(trust), (std::vector<std::string>{"repo_path", "trusted", "read_write_trusted", "storage",
                                                        "storage_path", "updated_at"}));
    EXPECT_TRUE(trust["updated_at"].is_null());
    auto created = result("ide_create_directory", with_repo({{"relPath", "d"}}));
    EXPECT_TRUE(created["bytes_written"].is_null());
    auto tasks = result("ide_detect_tasks", with_repo(Json::object()));
    EXPECT_EQ(keys_of(tasks), (std::vector<std::string>{"repo_path", "tasks", "notes", "truncated"}));
    auto tools = result("ide_language_tool_status", with_repo(Json::object()));
    EXPECT_EQ(tools["languages"].size(), 8u);
    auto diagnostics = result("ide_project_diagnostics", with_repo({{"maxDiagnostics", 0}}));
    EXPECT_EQ(keys_of(diagnostics),
              (std::vector<std::string>{"repo_path", "trusted", "diagnostics", "notes", "tool_runs", "truncated"}));
}

TEST_F(IdeCommandsTest, ADaysWorkThroughTheCommands) {
    auto saved = result("ide_create_file", with_repo({{"relPath", "src/a.ts"}, {"content", "let v = 1;\n"}}));
    EXPECT_EQ(saved["action"], "created");
    result("ide_file_snapshot", with_repo({{"relPath", "src/a.ts"}, {"content", "let v = 1;\n"}}));
    result("ide_create_file",
           with_repo({{"relPath", "src/a.ts"}, {"content", "let v = 2;\n"}, {"overwrite", true}}));
    auto second = result("ide_file_snapshot", with_repo({{"relPath", "./src\\a.ts"}, {"content", "let v = 2;\n"}}));
    auto history = result("ide_local_history_list", with_repo({{"relPath", "src/a.ts"}}));
    ASSERT_EQ(history.size(), 2u);
    auto read = result("ide_local_history_read", {{"snapshotId", second["id"]}});
    EXPECT_EQ(read["content"], "let v = 2;\n");
    EXPECT_EQ(keys_of(read), (std::vector<std::string>{"snapshot", "content"}));

    auto found = result("ide_search", with_repo({{"query", "let v"}, {"caseSensitive", true}}));
    ASSERT_EQ(found["results"].size(), 1u);
    EXPECT_EQ(found["results"][0]["rel_path"], "src/a.ts");
    auto preview = result("ide_replace_preview",
                          with_repo({{"query", "v = 2"}, {"replacement", "v = 3"}, {"caseSensitive", true}}));
    EXPECT_EQ(preview["total_matches"], 1);
    EXPECT_EQ(failure("ide_replace_apply", with_repo({{"query", "v = 2"}, {"replacement", "v = 3"},
                                                      {"caseSensitive", true}, {"expectedMatches", 2}})),
              "invalid argument: expected 2 matches, found 1");
    EXPECT_EQ(read_file(root_ / "src/a.ts"), "let v = 2;\n");
    auto applied = result("ide_replace_apply", with_repo({{"query", "v = 2"}, {"replacement", "v = 3"},
                                                          {"caseSensitive", true}, {"expectedMatches", 1}}));
    EXPECT_EQ(applied["total_replacements"], 1);
    EXPECT_EQ(read_file(root_ / "src/a.ts"), "let v = 3;\n");

    auto staged = result("ide_git_stage_file", with_repo({{"relPath", "src/a.ts"}}));
    EXPECT_EQ(staged["action"], "stage");
    EXPECT_EQ(staged["status"]["index_status"], "added");
    EXPECT_EQ(repo_->git({"diff", "--cached", "--name-only"}), "src/a.ts\n");
    auto unstaged = result("ide_git_unstage_file", with_repo({{"relPath", "src/a.ts"}}));
    EXPECT_EQ(unstaged["status"]["status"], "untracked");

    auto copied = result("ide_copy_file", with_repo({{"fromRelPath", "src/a.ts"}, {"toRelPath", "src/b.ts"}}));
    EXPECT_EQ(copied["bytes_copied"], 11);
    result("ide_move_path", with_repo({{"fromRelPath", "src/b.ts"}, {"toRelPath", "c.ts"}}));
    auto deleted = result("ide_delete_path", with_repo({{"relPath", "c.ts"}}));
    EXPECT_TRUE(deleted["quarantined_rel_path"].get<std::string>().starts_with(".qvx-trash/"));
    const std::string refused = failure("ide_delete_path", with_repo({{"relPath", deleted["quarantined_rel_path"]}}));
    EXPECT_TRUE(refused.starts_with("invalid argument: path '.qvx-trash/")) << refused;
    EXPECT_TRUE(refused.ends_with("/c.ts' targets a reserved IDE directory")) << refused;

    write_file(root_ / "go.mod", "module m\n");
    auto tasks = result("ide_detect_tasks", with_repo(Json::object()));
    ASSERT_EQ(tasks["tasks"].size(), 1u);
    const std::string id = tasks["tasks"][0]["id"];
    EXPECT_EQ(failure("ide_run_task", with_repo({{"taskId", id}})),
              "invalid argument: IDE project trust is required for task execution");
    auto trusted = result("ide_set_read_write_trust", with_repo({{"trusted", true}}));
    EXPECT_EQ(trusted["trusted"], true);
    EXPECT_EQ(result("ide_workspace_state", with_repo(Json::object()))["trusted"], true);
    result("ide_set_read_write_trust", with_repo({{"trusted", false}}));
    EXPECT_EQ(result("ide_project_trust_status", with_repo(Json::object()))["trusted"], false);
}

// The road the IDE's editor takes: a file opens through the viewer (what kind it is) and the plain
// editor (its exact text and how it is stored), and saves back through the plain editor. A file
// that is not UTF-8 is refused by the editor, so only its lossy view exists and nothing can write
// that back; a UTF-8 file with a mark, CR LF ends and an executable mode comes back byte for byte.
TEST_F(IdeCommandsTest, TheEditorsRoadKeepsFilesByteForByte) {
    const std::string latin1 = "caf\xe9 cr\xe8me\r\n";
    write_file(root_ / "latin1.txt", latin1);
    auto view = result("repo_view_file", {{"path", path_}, {"rel", "latin1.txt"}});
    EXPECT_EQ(view["content"], "caf\uFFFD cr\uFFFDme\r\n") << "the viewer replaces what is not UTF-8";
    EXPECT_EQ(failure("editor_open", with_repo({{"relPath", "latin1.txt"}})),
              "invalid argument: file is not valid UTF-8 (the editor supports UTF-8 only): invalid utf-8 sequence of 1 "
              "bytes from index 3");
    EXPECT_EQ(read_file(root_ / "latin1.txt"), latin1);

    const std::string stored = "\xEF\xBB\xBF#!/bin/sh\r\necho \xC3\xA9\r\n";
    write_file(root_ / "run.sh", stored);
    fs::permissions(root_ / "run.sh", fs::perms(0755));
    auto opened = result("editor_open", with_repo({{"relPath", "run.sh"}}));
    EXPECT_EQ(opened["content"], "#!/bin/sh\necho \u00e9\n");
    auto save = [&](const std::string& content) {
        return result("editor_save", with_repo({{"relPath", "run.sh"},
                                                {"content", content},
                                                {"eol", opened["eol"].get<std::string>()},
                                                {"hasBom", opened["has_bom"].get<bool>()},
                                                {"mode", opened["mode"].get<std::uint32_t>()}}));
    };
    EXPECT_EQ(save(opened["content"].get<std::string>())["bytes_written"], stored.size());
    EXPECT_EQ(read_file(root_ / "run.sh"), stored);
    EXPECT_EQ(fs::status(root_ / "run.sh").permissions() & fs::perms::all, fs::perms(0755));
    save("#!/bin/sh\necho \u00e9!\n");
    EXPECT_EQ(read_file(root_ / "run.sh"), "\xEF\xBB\xBF#!/bin/sh\r\necho \xC3\xA9!\r\n");
}

}  // namespace
}  // namespace qm::test
