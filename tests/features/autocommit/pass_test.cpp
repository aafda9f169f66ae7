// One auto-commit pass against real repositories: what it stages and leaves out, its refusals
// and silent skips, the format command, the message with its ticket, AI messages, and that
// passes of one repository never overlap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "child_processes.hpp"
#include "fifo_guard.hpp"
#include "features/ai/providers/provider.hpp"
#include "features/autocommit/pass.hpp"
#include "features/autocommit/watchers.hpp"
#include "files.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "hostile_gitconfig.hpp"
#include "reader_race.hpp"
#include "recording_app.hpp"
#include "../ai/scripted_provider.hpp"
#include "git/runner.hpp"

namespace qm::autocommit {
namespace {
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using test::ScopedVar;
using test::TempDir;

class PassTest : public ::testing::Test {
protected:
    std::string repo() const { return repo_.path().string(); }
    AutoCommitOutcome pass(const AutoCommitPolicy& policy, std::optional<Strings> paths = std::nullopt) {
        return autocommit_run_once(runtime_, paths, repo(), policy);
    }
    // The paths the watcher would list now.
    Strings watcher_paths() const {
        auto out = git::run_git(repo(), {"status", "--porcelain=v2", "-z", "--untracked-files=normal"});
        Strings paths;
        for (const auto& [path, code] : parse_porcelain_status(out.stdout)) paths.push_back(path);
        return paths;
    }
    Strings lines(const std::vector<std::string>& args) const {
        Strings out;
        std::string text = repo_.git(args);
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t nl = text.find('\n', at);
            if (nl == std::string::npos) nl = text.size();
            if (nl > at) out.push_back(text.substr(at, nl - at));
            at = nl + 1;
        }
        return out;
    }
    Strings head_files() const { return lines({"ls-tree", "-r", "--name-only", "HEAD"}); }
    Strings index_changes() const { return lines({"diff", "--cached", "--name-only"}); }
    int commit_count() const { return std::stoi(repo_.git({"rev-list", "--count", "HEAD"})); }
    std::vector<std::string> events() { return app_->event_names(); }

    TempDir dir_{"qm-pass"};
    ScopedVar config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
    test::GitRepo repo_{dir_.path() / "repo"};
    std::shared_ptr<test::RecordingApp> app_ = std::make_shared<test::RecordingApp>();
    std::shared_ptr<AutoCommitRuntime> runtime_ = [this] {
        auto r = std::make_shared<AutoCommitRuntime>();
        r->app = app_;
        return r;
    }();
};

TEST_F(PassTest, SecretsAndItsOwnSettingsNeverReachTheCommit) {
    repo_.commit_file("README", "start\n", "start");
    repo_.write("notes.md", "notes\n");
    repo_.write("newdir/code.txt", "code\n");
    repo_.write("newdir/.env", "TOKEN=1\n");
    repo_.write(".env", "PASSWORD=2\n");
    repo_.write(".qvx-auto.toml", "commit_on_save = true\n");
    repo_.write("keys/server.pem", "pem\n");
    // A file named like a pattern must not sweep everything into the index.
    repo_.write("*", "star\n");
    repo_.git({"add", ".env"});  // staged by hand: taken out again
    const Strings listed = watcher_paths();
    ASSERT_NE(std::find(listed.begin(), listed.end(), "newdir/"), listed.end()) << "the watcher sees the folder";

    AutoCommitOutcome out = pass({}, listed);
    ASSERT_TRUE(out.committed) << out.skipped.value_or("");
    EXPECT_EQ(head_files(), (Strings{"*", "README", "newdir/code.txt", "notes.md"}));
    EXPECT_TRUE(index_changes().empty()) << "nothing excluded stays staged";
    EXPECT_TRUE(fs::exists(repo_.path() / ".env")) << "excluded files keep their working-tree state";

    // The pass's own candidates (no watcher list) follow the same rules.
    repo_.write("newdir/.env", "TOKEN=3\n");
    repo_.write("newdir/more.txt", "more\n");
    out = pass({});
    ASSERT_TRUE(out.committed);
    EXPECT_EQ(out.files, (Strings{"newdir/more.txt"}));
}

TEST_F(PassTest, AFirstCommitAlsoLeavesAHandStagedSecretOut) {
    repo_.write("app.txt", "app\n");
    repo_.write(".env", "PASSWORD=2\n");
    repo_.git({"add", ".env"});
    AutoCommitOutcome out = pass({}, Strings{"app.txt", ".env"});
    ASSERT_TRUE(out.committed);
    EXPECT_EQ(head_files(), (Strings{"app.txt"}));
}

TEST_F(PassTest, ASecretRefusesTheCommitAndOnlyItsOwnStagingIsUndone) {
    repo_.commit_file("old.txt", "key = AKIAABCDEFGHIJKLMNOP\n", "old");
    repo_.write("mine.txt", "staged by me\n");
    repo_.git({"add", "mine.txt"});
    repo_.write("config.txt", "aws = AKIAQRSTUVWXYZ123456\n");
    AutoCommitOutcome out = pass({}, Strings{"mine.txt", "config.txt"});
    EXPECT_FALSE(out.committed);
    EXPECT_EQ(out.skipped, kReasonSecrets);
    EXPECT_EQ(index_changes(), (Strings{"mine.txt"}));
    EXPECT_EQ(app_->events().back(),
              (std::pair<std::string, call::Json>{"autocommit::skipped", {{"repo", repo()}, {"reason", kReasonSecrets}}}));
    EXPECT_EQ(commit_count(), 1);

    // A secret that only stands on a removed line does not refuse.
    repo_.write("config.txt", "clean\n");
    repo_.write("old.txt", "rotated\n");
    out = pass({}, Strings{"config.txt", "old.txt"});
    EXPECT_TRUE(out.committed) << out.skipped.value_or("");
}

TEST_F(PassTest, ASecretIsFoundWhateverTheUsersDiffSettingsShowOfIt) {
    repo_.commit_file(".gitattributes", "*.cfg diff=hidden\n", "attributes");
    // The user's settings: a diff program of their own, and a text conversion showing nothing
    // of the .cfg files.
    TempDir home{"qm-user-home"};
    test::write_hostile_gitconfig(home.path());
    test::write_file(home.path() / ".gitconfig",
                     test::read_file(home.path() / ".gitconfig") + "[diff \"hidden\"]\n\ttextconv = true\n");
    ScopedVar global{"GIT_CONFIG_GLOBAL", (home.path() / ".gitconfig").string()};
    for (const std::string file : {"config.txt", "app.cfg"}) {
        repo_.write(file, "aws = AKIAQRSTUVWXYZ123456\n");
        AutoCommitOutcome out = pass({}, Strings{file});
        EXPECT_FALSE(out.committed) << file;
        EXPECT_EQ(out.skipped, kReasonSecrets) << file;
        EXPECT_TRUE(index_changes().empty()) << file;
        fs::remove(repo_.path() / file);
    }
    EXPECT_EQ(commit_count(), 1);
}

TEST_F(PassTest, SilentSkipsRunNothingAndSayNothing) {
    repo_.commit_file("a.txt", "a\n", "a");
    repo_.write("a.txt", "changed\n");
    AutoCommitPolicy none;
    none.commit_message_provider = "none";
    EXPECT_EQ(pass(none, Strings{"a.txt"}).skipped, kReasonMessagesNone);

    const struct {
        const char* marker;
        const char* reason;
    } ops[] = {
        {"MERGE_HEAD", "A merge is in progress, so nothing was committed automatically. Finish it first."},
        {"rebase-merge", "A rebase is in progress, so nothing was committed automatically. Finish it first."},
        {"CHERRY_PICK_HEAD", "A cherry-pick is in progress, so nothing was committed automatically. Finish it first."},
        {"REVERT_HEAD", "A revert is in progress, so nothing was committed automatically. Finish it first."},
    };
    for (const auto& op : ops) {
        const fs::path marker = repo_.path() / ".git" / op.marker;
        if (std::string(op.marker) == "rebase-merge") fs::create_directory(marker);
        else test::write_file(marker, "x\n");
        EXPECT_EQ(pass({}, Strings{"a.txt"}).skipped, op.reason);
        fs::remove_all(marker);
    }
    repo_.write(".env", "X=1\n");
    repo_.git({"checkout", "--", "a.txt"});
    EXPECT_EQ(pass({}, Strings{".env"}).skipped, "nothing to commit");
    EXPECT_EQ(commit_count(), 1);
    EXPECT_TRUE(index_changes().empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(PassTest, TheApprovedFormatCommandRunsOnTheStagedFiles) {
    repo_.commit_file("a.txt", "a\n", "a");
    const fs::path tool = dir_.path() / "my tools" / "fmt tool";
    test::write_file(dir_.path() / "args.log", "");
    test::executable(tool, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + (dir_.path() / "args.log").string() +
                               "'; done\nfor a in \"$@\"; do [ -f \"$a\" ] && echo formatted >> \"$a\"; done\necho done\n");
    repo_.write("a.txt", "changed\n");
    repo_.write("-dash.txt", "dash\n");
    AutoCommitPolicy policy;
    policy.format_on_commit = true;
    policy.format_command = "'" + tool.string() + "' --first {files} --last";
    save_autocommit_policy(repo(), policy);

    AutoCommitOutcome out = pass(policy, Strings{"a.txt", "-dash.txt"});
    ASSERT_TRUE(out.committed);
    EXPECT_EQ(test::read_file(dir_.path() / "args.log"), "--first\n./-dash.txt\na.txt\n--last\n");
    EXPECT_EQ(repo_.git({"show", "HEAD:a.txt"}), "changed\nformatted\n") << "the formatter's change is committed";
    EXPECT_EQ(out.format_note, "$ " + tool.string() + " --first ./-dash.txt a.txt --last\ndone\n");

    // A command that arrived in the file from elsewhere does not run; the pass still commits.
    repo_.write(".qvx-auto.toml", "format_on_commit = true\nformat_command = \"touch pwned\"\n");
    repo_.write("a.txt", "again\n");
    policy.format_command = "touch pwned";
    out = pass(policy, Strings{"a.txt"});
    EXPECT_TRUE(out.committed);
    EXPECT_FALSE(fs::exists(repo_.path() / "pwned"));
    EXPECT_EQ(out.format_note, std::string("invalid argument: ") + kFormatNotApproved);
}

TEST_F(PassTest, AHangingFormatCommandIsStoppedAndTheCommitStillMade) {
    repo_.commit_file("a.txt", "a\n", "a");
    AutoCommitPolicy policy;
    policy.format_on_commit = true;
    policy.format_command = "sh -c 'sleep 30' hang";
    save_autocommit_policy(repo(), policy);
    runtime_->format_command_limit = std::chrono::milliseconds(200);
    repo_.write("a.txt", "b\n");
    AutoCommitOutcome out = pass(policy, Strings{"a.txt"});
    EXPECT_TRUE(out.committed);
    EXPECT_EQ(out.format_note, "$ sh -c sleep 30 hang a.txt\n\nThe format command was stopped after 200 milliseconds.");
}

TEST_F(PassTest, TheMessageCarriesTheTicketOfTheBranch) {
    repo_.commit_file("a.txt", "a\n", "a");
    repo_.git({"checkout", "-q", "-b", "feature/ABC-123-login"});
    repo_.write("a.txt", "b\n");
    AutoCommitPolicy policy;
    policy.commit_message_static = "wip";
    policy.ticket_tracker_url = "https://tracker.test/browse/{ticket}";
    AutoCommitOutcome out = pass(policy, Strings{"a.txt"});
    ASSERT_TRUE(out.committed);
    EXPECT_EQ(repo_.git({"log", "-1", "--format=%B"}), "[ABC-123] wip\n\nTicket: https://tracker.test/browse/ABC-123\n\n");
    auto [name, payload] = app_->events().back();
    EXPECT_EQ(name, "autocommit::committed");
    EXPECT_EQ(payload["subject"], "[ABC-123] wip");
    EXPECT_EQ(payload["ticket"], "ABC-123");
    EXPECT_EQ(payload["oid"], repo_.git({"rev-parse", "HEAD"}).substr(0, 40));
    EXPECT_NE(payload["git_stdout"].get<std::string>().find("1 file changed"), std::string::npos);

    // A message that begins with "[" keeps its beginning; the trailer still comes.
    repo_.write("a.txt", "c\n");
    policy.commit_message_static = "[skip ci] tidy";
    out = pass(policy, Strings{"a.txt"});
    EXPECT_EQ(out.subject, "[skip ci] tidy");
    EXPECT_EQ(out.ticket, "ABC-123");
}

// What the pass stages is what it read through the folders the path gate held: with the changed
// file's folder trading places with a link to a private folder (a stand-in for ~/.ssh) beside
// pass after pass, the private text reaches neither the index nor a commit, also where the
// staging hands the paths to git's add (a cache of untracked files under a setting only git reads).
TEST_F(PassTest, AFolderSwappedForALinkNeverStagesNorCommitsWhatTheLinkNames) {
    for (const bool by_git : {false, true}) {
        SCOPED_TRACE(by_git ? "git's add" : "the staging's own");
        const fs::path folder = repo_.path() / (by_git ? "e" : "d");
        const std::string file = (by_git ? "e" : "d") + std::string("/notes.txt");
        repo_.commit_file(file, "notes\n", "notes");
        if (by_git) repo_.git({"config", "--add", "core.untrackedCache", "weird"});
        // A file the pass stages (a key file it never stages), beside its private twin.
        const fs::path outside = dir_.path() / (by_git ? "private-e" : "private-d");
        test::write_file(outside / "notes.txt", std::string(test::kPrivateText) + "\n");
        // The folder itself, held, so that each round changes the file wherever the folder stands.
        const int held = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        int round = 0;
        const test::ReaderRace race = test::race_reader(
            folder, outside,
            [&] {
                const std::string text = "round " + std::to_string(++round) + "\n";
                const int fd = ::openat(held, "notes.txt", O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    (void)!::write(fd, text.data(), text.size());
                    ::close(fd);
                }
                (void)pass({}, Strings{file});
                return repo_.git({"show", ":" + file}) + repo_.git({"show", "HEAD:" + file});
            },
            120);
        ::close(held);
        EXPECT_EQ(race.leaks, 0);
        EXPECT_GT(race.answered, 0);
        EXPECT_GT(race.swaps, 0u);
        EXPECT_EQ(repo_.git({"log", "--all", "--oneline", "-G", std::string(test::kPrivateText)}), "");
    }
}

// An untracked file the ignore rules cover is left out as git's add leaves it, beside the files of
// the same run that it stages, and a tracked one they cover is staged: the commit's tree is the one
// git's add of the same paths writes on an identical copy.
TEST_F(PassTest, IgnoredFilesAreLeftOutAsGitsAddLeavesThem) {
    repo_.commit_file(".gitignore", "*.log\n", "ignore");
    repo_.write("kept.log", "old\n");
    repo_.git({"add", "-f", "kept.log"});
    repo_.git({"commit", "-qm", "kept"});
    repo_.write("kept.log", "new\n");
    repo_.write("notes.md", "notes\n");
    repo_.write("debug.log", "noise\n");
    const Strings paths{"notes.md", "debug.log", "kept.log"};
    const fs::path copy = dir_.path() / "copy";
    fs::copy(repo_.path(), copy, fs::copy_options::recursive);
    Strings add{"git", "--literal-pathspecs", "add", "--"};
    add.insert(add.end(), paths.begin(), paths.end());
    EXPECT_NE(test::run_command(add, copy).exit_code, 0) << "git's add refuses the ignored file";
    const std::string tree = test::run_command({"git", "write-tree"}, copy).out;

    ASSERT_TRUE(pass({}, paths).committed);
    EXPECT_EQ(repo_.git({"rev-parse", "HEAD^{tree}"}), tree);
    EXPECT_EQ(head_files(), (Strings{".gitignore", "kept.log", "notes.md"}));
}

// A nested repository whose HEAD is a named pipe, in an untracked folder the pass would walk (the
// watcher listed the folder, or no list was given): the runner refuses git's walk, and the pass
// skips the repository in the runner's words, nothing staged or committed, the pipe never opened.
// Where the pass is given only files, it commits them.
TEST_F(PassTest, APipeInAnUntrackedFolderSkipsTheRepositorySayingWhy) {
    repo_.commit_file("README", "first\n", "first");
    repo_.write("a.txt", "saved\n");
    fs::create_directories(repo_.path() / "u/n/.git/objects");
    fs::create_directories(repo_.path() / "u/n/.git/refs");
    const fs::path pipe = test::make_fifo(repo_.path() / "u/n/.git/HEAD");
    test::PipeWatch watch(pipe);
    struct Case {
        const char* name;
        std::optional<Strings> paths;
        const char* op;  // the git command refused
    };
    const Case cases[] = {{"the watcher's folder", Strings{"a.txt", "u/"}, "ls-files"},
                          {"no list", std::nullopt, "status"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AutoCommitOutcome out = test::without_hanging({pipe}, [&] { return pass({}, c.paths); });
        EXPECT_FALSE(out.committed);
        ASSERT_TRUE(out.skipped);
        EXPECT_NE(out.skipped->find(pipe.string() + " is not a regular file but a named pipe. git " + c.op + " "),
                  std::string::npos)
            << *out.skipped;
        EXPECT_EQ(app_->events().back(),
                  (std::pair<std::string, call::Json>{"autocommit::skipped", {{"repo", repo()}, {"reason", *out.skipped}}}));
        EXPECT_EQ(index_changes(), Strings{});
        EXPECT_EQ(commit_count(), 1);
    }
    const AutoCommitOutcome files = test::without_hanging({pipe}, [&] { return pass({}, Strings{"a.txt"}); });
    EXPECT_TRUE(files.committed) << files.skipped.value_or("");
    EXPECT_FALSE(watch.opened()) << "the pipe was opened";
}

TEST_F(PassTest, ARefusedCommitUnstagesWhatThePassStaged) {
    repo_.commit_file("a.txt", "a\n", "a");
    test::executable(repo_.path() / ".git/hooks/pre-commit", "#!/bin/sh\nexit 1\n");
    repo_.write("a.txt", "b\n");
    AutoCommitOutcome out = pass({}, Strings{"a.txt"});
    EXPECT_EQ(out.skipped, kReasonCommitRefused);
    EXPECT_TRUE(index_changes().empty());
    fs::remove(repo_.path() / ".git/hooks/pre-commit");

    AutoCommitPolicy empty;
    empty.commit_message_static = "";
    EXPECT_EQ(pass(empty, Strings{"a.txt"}).skipped, kReasonCommitRefused);
    EXPECT_EQ(events(), (Strings{"autocommit::skipped", "autocommit::skipped"}));
}

TEST_F(PassTest, AiMessagesAreCleanedAndNeedTheProviderApprovedHere) {
    test::TempEnv env;  // the AI data folder the completion path writes to
    ScopedVar config{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
    test::ScriptedProvider provider(test::answering(
        ai::ProviderKind::ollama, "```text\nfeat: add the greeting\n\nWhy it helps.\n\nCo-Authored-By: A <a@b.c>\n```"));
    ai::ProviderOverride installed(ai::ProviderKind::ollama, provider);
    repo_.commit_file("a.txt", "a\n", "a");
    AutoCommitPolicy policy;
    policy.commit_message_provider = "ai";
    policy.ai_provider = "ollama";

    // Written into the file by someone else: no diff goes to the provider.
    repo_.write("a.txt", "hello\n");
    AutoCommitOutcome out = pass(policy, Strings{"a.txt"});
    EXPECT_EQ(out.subject, "auto: update a.txt");
    EXPECT_EQ(provider.calls(), 0u);
    EXPECT_EQ(events().back(), "autocommit::needs_approval");

    save_autocommit_policy(repo(), policy);
    repo_.write("a.txt", "hello again\n");
    out = pass(policy, Strings{"a.txt"});
    EXPECT_EQ(provider.calls(), 1u);
    EXPECT_EQ(repo_.git({"log", "-1", "--format=%B"}), "feat: add the greeting\n\nWhy it helps.\n\n");

    // A provider id in another letter case names no provider: the generated subject is used.
    policy.ai_provider = "Ollama";
    save_autocommit_policy(repo(), policy);
    repo_.write("a.txt", "third\n");
    out = pass(policy, Strings{"a.txt", ".qvx-auto.toml"});
    EXPECT_EQ(out.subject, "auto: update a.txt");
    EXPECT_EQ(provider.calls(), 1u);
}

TEST_F(PassTest, AnUnreadablePolicyStopsTheTaskBeforeThePass) {
    repo_.commit_file("a.txt", "a\n", "a");
    repo_.write(".qvx-auto.toml", "debounce_ms = \"soon\"\n");
    repo_.write("a.txt", "changed\n");
    autocommit_run_task(runtime_, repo(), Strings{"a.txt"});
    EXPECT_EQ(app_->events(), (std::vector<std::pair<std::string, call::Json>>{
                                  {"autocommit::skipped", {{"repo", repo()}, {"reason", kReasonUnreadablePolicy}}}}));
    EXPECT_EQ(commit_count(), 1);
    EXPECT_TRUE(index_changes().empty());
}

TEST_F(PassTest, PassesOfOneRepositoryRunOneAfterTheOther) {
    repo_.commit_file("a.txt", "a\n", "a");
    const fs::path started = dir_.path() / "started", go = dir_.path() / "go";
    const fs::path tool = test::executable(
        dir_.path() / "slow-fmt", "#!/bin/sh\ntouch '" + started.string() + "'\ni=0\nwhile [ ! -f '" + go.string() +
                                      "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n");
    AutoCommitPolicy policy;
    policy.commit_on_save = true;
    policy.format_on_commit = true;
    policy.format_command = tool.string();
    save_autocommit_policy(repo(), policy);
    repo_.write("a.txt", "first\n");

    std::thread first([&] { autocommit_run_task(runtime_, repo(), Strings{"a.txt"}); });
    for (int i = 0; i < 400 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(fs::exists(started));
    repo_.write("b.txt", "second\n");
    // Returns at once: the first pass still runs, and this one follows it.
    autocommit_run_task(runtime_, repo(), Strings{"b.txt"});
    EXPECT_EQ(commit_count(), 1);
    test::write_file(go, "");
    first.join();
    EXPECT_EQ(commit_count(), 3);
    EXPECT_EQ(lines({"show", "--name-only", "--format=", "HEAD~1"}), (Strings{"a.txt"}));
    EXPECT_EQ(lines({"show", "--name-only", "--format=", "HEAD"}), (Strings{"b.txt"}));
    EXPECT_TRUE(runtime_->passes.empty());
}

}  // namespace
}  // namespace qm::autocommit
