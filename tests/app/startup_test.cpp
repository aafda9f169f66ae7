/*
 * Runs the core of start-up in a throwaway home and checks what it leaves: folders, managed
 * states, warnings and swept temporary files. The order matters: the environment comes first, then
 * any blocking or leftover files, then the log capture, and start_core last, since it acts on what
 * it finds. The fatal case runs in a helper process because it ends the process it happens in. Two
 * tests do without start_core: one compares fresh bridge tokens, the other lists repositories from
 * config.toml.
 */
#include "app/startup.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include "core/error/app_error.hpp"
#include "features/discovery/configured_repos.hpp"
#include "features/addons/host/host.hpp"
#include "git_repo.hpp"
#include "log_capture.hpp"
#include "features/bridge/state.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using qm::test::LogCapture;
using qm::test::TempEnv;
using qm::test::write_file;

TEST(StartCore, EmptyHomeGetsItsFoldersAndTheThreeStates) {
    TempEnv env;
    // Without APPDATA the add-on host's root falls under the program's configuration folder, as
    // the last check expects.
    env.set("APPDATA", std::nullopt);
    LogCapture logs;
    qm::call::ManagedState managed;
    qm::app::start_core(managed);

    EXPECT_TRUE(fs::is_directory(env.program_data_dir() / "ai" / "prompts"));
    EXPECT_TRUE(fs::is_directory(env.program_data_dir() / "sync"));
    EXPECT_TRUE(fs::is_directory(env.program_data_dir() / "audit"));
    EXPECT_TRUE(fs::is_directory(env.program_config_dir() / "analytics"));
    EXPECT_TRUE(fs::is_regular_file(env.program_config_dir() / "onboarding.toml"));
    EXPECT_TRUE(logs.messages(spdlog::level::warn).empty());

    auto inner = managed.get<qm::bridge::McpStateInner>();
    auto access = managed.get<qm::bridge::McpAccessState>();
    auto host = managed.get<qm::addons::ExtensionHost>();
    ASSERT_TRUE(inner && access && host);
    EXPECT_EQ(inner->app_handle, nullptr);
    EXPECT_FALSE(inner->ui_state.batch_running.has_value());
    EXPECT_TRUE(inner->op_log.empty());
    EXPECT_EQ(access->generation, 0u);
    EXPECT_FALSE(access->pending.has_value());
    EXPECT_FALSE(access->approval.has_value());
    EXPECT_EQ(host->root(), env.program_config_dir() / "extensions");
}

// A process that answers one command prepares only what that command can reach: the settings
// command below reaches neither the AI, analytics nor onboarding state, nor the add-on host, so
// none of their folders, files or locks is made; a command of the analytics feature gets its
// store's folder. The tag list reaches no push gate, so the security feature's policies and
// event spool are left alone; a raw git run, which the gate judges, gets them. The window's start
// (above) prepares everything.
TEST(StartCore, AOneCommandProcessPreparesOnlyWhatItsCommandReaches) {
    // What one command should leave behind: analytics stands for the analytics folder, security
    // for the event spool. Rows that leave out security get false.
    struct Row {
        const char* command;
        bool analytics;
        bool security = false;
    };
    for (const Row& row : {Row{"distribution_channel", false}, Row{"analytics_code_churn", true},
                           Row{"repo_tags_list", false, false}, Row{"repo_run_raw", false, true}}) {
        // Each row gets a fresh home, or the analytics folder made for analytics_code_churn would
        // still be there when repo_tags_list expects none.
        TempEnv env;
        env.set("APPDATA", std::nullopt);
        qm::call::ManagedState managed;
        qm::app::start_core(managed, row.command);
        EXPECT_FALSE(fs::exists(env.program_data_dir() / "ai" / "prompts")) << row.command;
        EXPECT_FALSE(fs::exists(env.program_config_dir() / "onboarding.toml")) << row.command;
        EXPECT_FALSE(fs::exists(env.program_config_dir() / "extensions")) << row.command;
        EXPECT_EQ(fs::is_directory(env.program_config_dir() / "analytics"), row.analytics) << row.command;
        EXPECT_EQ(fs::is_directory(env.data_home() / "quillmoor" / "security" / "event-spool"), row.security)
            << row.command;
        EXPECT_FALSE(managed.get<qm::addons::ExtensionHost>()) << row.command;
        EXPECT_TRUE(managed.get<qm::bridge::McpStateInner>() && managed.get<qm::bridge::McpAccessState>())
            << row.command;
    }
}

// A save killed between writing its temporary file and renaming it leaves that file behind; the
// next start removes such leftovers from the program's folders, and only those.
TEST(StartCore, SavesInterruptedEarlierLeaveNothingBehind) {
    TempEnv env;
    env.set("APPDATA", std::nullopt);
    // A child that exits at once supplies a process id that was real but is no longer in use. It
    // leaves with _exit, so the test runner's exit handlers and copied output buffers are not run
    // a second time in the child.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child remains a zombie and still holds its id.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string live = std::to_string(::getppid());
    // The id of the ended process follows .tmp- in each name, and the fields behind it vary. The
    // last file lies one folder down, so the sweep has to reach into cache.
    const fs::path leftovers[] = {
        env.program_config_dir() / (".config.toml.tmp-" + dead + "-0-18c9f3a2b"),
        env.program_config_dir() / (".workspace.json.tmp-" + dead + "-4-2f"),
        env.program_data_dir() / "cache" / (".offline_queue.json.tmp-" + dead + "-1-a"),
    };
    // The first differs from a leftover by its running process, the next two by names without the
    // .tmp- and id part, the last by its place.
    const fs::path kept[] = {
        env.program_config_dir() / (".config.toml.tmp-" + live + "-0-1"),  // a save still running
        env.program_config_dir() / "config.toml.invalid",
        env.program_config_dir() / "notes.tmp",
        env.data_home() / (".other.json.tmp-" + dead + "-0-1"),  // not the program's folder
    };
    for (const auto& p : leftovers) write_file(p, "half a save");
    for (const auto& p : kept) write_file(p, "keep");
    qm::call::ManagedState managed;
    qm::app::start_core(managed);
    for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
    for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

// Tokens are compared both ways, read against write within one state and read against read across
// two, so a token shared by both roles, or a read token that stays the same from state to state,
// would fail.
TEST(StartCore, PlaceholderTokensAreUnguessable) {
    auto a = qm::bridge::new_mcp_access_state();
    auto b = qm::bridge::new_mcp_access_state();
    ASSERT_TRUE(a->read_token && a->write_token);
    EXPECT_EQ(a->read_token->size(), 64u);
    EXPECT_NE(*a->read_token, *a->write_token);
    EXPECT_NE(*a->read_token, *b->read_token);
}

TEST(StartCore, AFailingStepWarnsOnceAndTheNextStillRuns) {
    TempEnv env;
    env.set("APPDATA", std::nullopt);
    // A regular file named ai makes creating ai/prompts beneath it fail with error 20, while the
    // sync and audit folders beside it can still be made.
    write_file(env.program_data_dir() / "ai", "a file where the AI folder belongs");
    LogCapture logs;
    qm::call::ManagedState managed;
    qm::app::start_core(managed);

    auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "ai foundation init failed: io error: Not a directory (os error 20)");
    EXPECT_TRUE(fs::is_directory(env.program_data_dir() / "sync"));
    EXPECT_TRUE(fs::is_directory(env.program_data_dir() / "audit"));
}

TEST(StartCore, EveryFailingStepHasItsWarningInOrder) {
    TempEnv env;
    // Files in place of both program folders make every step that can fail fail; the add-on
    // host lives elsewhere.
    env.set("APPDATA", (env.root() / "appdata").string());
    write_file(env.program_data_dir(), "blocked");
    write_file(env.program_config_dir(), "blocked");
    LogCapture logs;
    qm::call::ManagedState managed;
    qm::app::start_core(managed);

    const std::string cause = "io error: Not a directory (os error 20)";
    // Comparing the whole list fixes number and order as well as wording: a step that stopped the
    // ones after it, or warned twice, would change it.
    EXPECT_EQ(logs.messages(spdlog::level::warn), (std::vector<std::string>{
                                                      "ai foundation init failed: " + cause,
                                                      "sync foundation init failed: " + cause,
                                                      "onboarding init failed: " + cause,
                                                      "analytics init failed: " + cause,
                                                      "automation init failed: " + cause,
                                                      "security init failed: " + cause,
                                                  }));
    EXPECT_TRUE(managed.get<qm::addons::ExtensionHost>());
}

TEST(StartCore, FatalAddOnHostFailureLeavesTheCrashMarker) {
    TempEnv env;
    fs::path appdata = env.root() / "appdata";
    // This file blocks the host's folder under APPDATA, and TMPDIR names a folder that does not
    // exist. The host's failure is fatal, unlike that of the steps above.
    write_file(appdata / "quillmoor", "blocked");
    env.set("APPDATA", appdata.string());
    env.set("TMPDIR", (env.root() / "no-such-folder").string());
    // The marker is expected in this folder, so it is made beforehand; start-up ends before its
    // own steps could create it.
    fs::create_directories(env.program_config_dir());

    auto r = qm::test::run_command({QM_STARTUP_HELPER});
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_NE(r.err.find("extension host initialization failed: io error: "), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(env.program_config_dir() / "last-run-panicked"));
    // Nothing of the foundation steps ran.
    EXPECT_FALSE(fs::exists(env.program_data_dir() / "sync"));
}

TEST(ListConfiguredRepos, PathsFromTheSettings) {
    TempEnv env;
    EXPECT_TRUE(qm::discovery::list_configured_repos().empty());

    fs::path src = fs::canonical(env.root()) / "src";
    qm::test::GitRepo(src / "b-repo");
    qm::test::GitRepo(src / "A-repo");
    fs::path extra = fs::canonical(env.root()) / "elsewhere";
    // Braces are needed: with parentheses around a lone name, the line would declare a variable
    // called extra instead of making a repository there.
    qm::test::GitRepo{extra};
    write_file(env.program_config_dir() / "config.toml",
               "roots = [\"" + src.string() + "\"]\nextra_paths = [\"" + extra.string() +
                   "\"]\nmax_depth = 1\nrefresh_interval_secs = 60\nauto_fetch = false\ntheme = \"dark\"\n");
    // Repositories under the roots come sorted, A-repo before b-repo although made after it. The
    // extra path follows them, though elsewhere sorts before src.
    EXPECT_EQ(qm::discovery::list_configured_repos(),
              (std::vector<std::string>{(src / "A-repo").string(), (src / "b-repo").string(), extra.string()}));

    // A number where the list of roots belongs throws, whereas the absent file at the start of the
    // test gave an empty list.
    write_file(env.program_config_dir() / "config.toml", "roots = 1\n");
    EXPECT_THROW(qm::discovery::list_configured_repos(), qm::AppError);
}
