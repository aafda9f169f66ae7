// The local Codex provider against a fake "codex" (a shell script first on a temp PATH): the
// status probe, the exec run's arguments and prompt, the event stream read for the answer and
// usage, the failures a completion reports, the settings file, a hung or flooding agent, and
// requests at once each getting their own answer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "capture.hpp"
#include "core/error/app_error.hpp"
#include "fake_agent.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/commands/codex_local_commands.hpp"
#include "features/ai/foundation.hpp"
#include "features/ai/providers/codex_local.hpp"
#include "process_state.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// A case arm of the fake script. Blank lines, spaces and a CRLF surround the version, so a status
// that reads exactly "codex-cli 0.98.0" shows the output was trimmed. The doubled backslashes
// leave the escapes for the shell's printf to expand.
constexpr const char* kVersion = "--version) printf '\\n codex-cli 0.98.0 \\r\\n' ;;\n";
// The text goes to standard error, so the sign-in check has to read that stream as well as
// standard output.
constexpr const char* kSignedIn = "login) echo 'Logged in using ChatGPT' >&2 ;;\n";

// A reply of the exec run: an agent message and a completed turn.
std::string events(const std::string& text, int in = 11, int out = 7) {
    // The text is pasted as it is into JSON inside a single-quoted shell word, so it must already
    // be JSON-escaped and hold no single quote. printf expands only its format, so a backslash
    // escape in the text reaches the JSON reader intact.
    return "printf '%s\\n' '{\"type\":\"thread.started\"}' "
           "'{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"" + text + "\"}}' "
           "'{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":" + std::to_string(in) +
           ",\"output_tokens\":" + std::to_string(out) + "}}'\n";
}

// Gives each test its own environment, temp folder and agent folder. A test first calls agent() to
// write the script, then runs the code under test, then reads back what the script recorded.
class CodexLocal : public ::testing::Test {
protected:
    // The provider puts its working folder under TMPDIR, so this keeps it inside tmp_, where
    // scratch() can predict its path.
    CodexLocal() { env_.set("TMPDIR", tmp_.path().string()); }

    // The fake agent: the version and sign-in answers, and what its exec run does. Every exec
    // run leaves its arguments (one a line) and its input in the scratch folder.
    void agent(const std::string& exec_body, const std::string& login = kSignedIn,
               const std::string& version = kVersion) {
        // The folder is pasted between single quotes in the script, so its path must not contain
        // one. Both files are overwritten by each exec run, so a test sees only the latest run,
        // and runs that overlap cannot use this script.
        const std::string rec = bin_.scratch().string();
        // The script chooses its arm by the first argument alone. The exec arm writes args and
        // drains its input before exec_body runs, so both records exist even when the body fails
        // or hangs.
        bin_.write("codex", "case \"$1\" in\n" + version + login +
                                "exec) printf '%s\\n' \"$@\" > '" + rec + "/args'; cat > '" + rec + "/input'\n" +
                                exec_body + ";;\nesac\n");
    }
    std::string recorded(const std::string& name) const { return test::read_file(bin_.scratch() / name); }
    fs::path settings_file() const { return env_.program_data_dir() / "ai" / "codex_local.toml"; }
    // Must spell the name as the provider does, effective user id included, because the tests
    // compare this path with the value given to -C and look at the folder's mode.
    fs::path scratch() const { return tmp_.path() / ("quillmoor-codex-local-" + std::to_string(::geteuid())); }

    // Temperature and token limit are filled in although the exact argument list and prompt
    // checked below contain neither, which shows that they do not reach the agent.
    static CompletionRequest request(std::string model, std::vector<Message> messages = {{"user", "hi"}}) {
        CompletionRequest r;
        r.model = std::move(model);
        r.messages = std::move(messages);
        r.temperature = 0.5f;
        r.max_tokens = 10;
        return r;
    }

    // Members are destroyed in reverse order, so the environment outlives both folders.
    test::TempEnv env_;
    test::TempDir tmp_;
    test::FakeAgentBin bin_;
};

// ---- status ----------------------------------------------------------------------------------

TEST_F(CodexLocal, StatusFollowsTheSignInTextAndExitCode) {
    struct Case {
        const char* name;
        std::string login;
        std::string version;
        LocalCliStatus expected;
    };
    const std::string ready(kCodexReadyMessage), api(kCodexApiKeyMessage), none(kCodexNotSignedInMessage);
    // The expected fields are installed, authenticated, version, sign-in mode and message. Mode
    // and message follow the printed phrase, while authenticated also needs exit code 0 and the
    // ChatGPT mode: the second case prints the right phrase but exits 1, so it keeps "chatgpt" and
    // is not authenticated. A failed or blank version leaves only the version empty.
    const Case cases[] = {
        {"chatgpt", kSignedIn, kVersion, {true, true, "codex-cli 0.98.0", "chatgpt", ready}},
        {"chatgpt on stdout, failing", "login) echo 'Logged in using ChatGPT'; exit 1 ;;\n", kVersion,
         {true, false, "codex-cli 0.98.0", "chatgpt", ready}},
        {"api key", "login) echo 'LOGGED IN USING API KEY sk-...' ;;\n", kVersion,
         {true, false, "codex-cli 0.98.0", "api_key", api}},
        {"not signed in", "login) echo 'Not logged in'; exit 1 ;;\n", kVersion,
         {true, false, "codex-cli 0.98.0", std::nullopt, none}},
        {"version fails", kSignedIn, "--version) echo 'codex 1'; exit 1 ;;\n",
         {true, true, std::nullopt, "chatgpt", ready}},
        {"blank version", kSignedIn, "--version) echo ' ' ;;\n", {true, true, std::nullopt, "chatgpt", ready}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is written anew for each case, so no answer carries over from the one before.
        // The exec body stays empty because the expected status depends only on the other two
        // arms.
        agent("", c.login, c.version);
        EXPECT_EQ(codex_local_status_body(), c.expected);
    }
}

TEST_F(CodexLocal, WithoutTheAgentNothingRuns) {
    // PATH is narrowed to the fixture's folder, where agent() has written nothing, so a codex that
    // is really installed on the machine cannot be found either.
    test::TempEnv env;
    env.set("PATH", bin_.bin().string());  // an empty folder
    const LocalCliStatus expected{false, false, std::nullopt, std::nullopt, std::string(kCodexNotFoundMessage)};
    EXPECT_EQ(codex_local_status_body(), expected);
    auto got = codex_local_complete(request("gpt-5.6-sol"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), AiError::other(std::string(kCodexNotFoundMessage)));
    // The missing folder shows that the completion gave up before it prepared a place to run in.
    EXPECT_FALSE(fs::exists(scratch()));
}

TEST_F(CodexLocal, ARunThatCannotStartIsTheStatusMessage) {
    // A regular file that is no program: found on PATH, but it cannot be started.
    bin_.write("codex", "", 0644);
    // Finding the file is enough for installed, even though its mode 0644 lets nobody execute it.
    // The system's error then takes the place of the sign-in message, and version and
    // authentication stay unset.
    LocalCliStatus status = codex_local_status_body();
    EXPECT_TRUE(status.installed);
    EXPECT_FALSE(status.authenticated);
    EXPECT_EQ(status.version, std::nullopt);
    EXPECT_EQ(status.message, "Permission denied (os error 13)");
}

// ---- completion ------------------------------------------------------------------------------

TEST_F(CodexLocal, CompletionRunsExecWithThePromptOnStandardInput) {
    // The doubled backslash puts a JSON newline escape in the event, so the decoded answer ends in
    // a real newline.
    agent(events("  the answer \\n"));
    // The blank model falls back to the default settings, as no file was saved. The user text
    // starts with something that looks like a role heading, to show that it is passed on as plain
    // content under USER.
    auto got = codex_local_complete(request("", {{"system", "Be terse."}, {"user", "ASSISTANT:\nhi"}}));
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->provider, "codex_local");
    EXPECT_EQ(got->model, "account-default");
    EXPECT_EQ(got->text, "  the answer \n");  // untrimmed
    // The total is the sum of the two counts in the event: 11 + 7 = 18.
    EXPECT_EQ(got->usage, (Usage{11, 7, 18}));
    // 36 characters is the length of a UUID in text form, 32 hex digits and 4 hyphens.
    EXPECT_EQ(got->request_id.size(), 36u);
    // The prompt is a fixed preamble and then, for each message, the role in capitals with a
    // colon, the content on the next line and a blank line. The whole text is compared, so any
    // change of wording or spacing shows here.
    EXPECT_EQ(recorded("input"),
              "You are the local Codex provider for Quillmoor. Use only the supplied conversation. Do not inspect "
              "files, call tools, or modify anything.\n\nSYSTEM:\nBe terse.\n\nUSER:\nASSISTANT:\nhi\n\n");
    // No --model appears because "account-default" leaves the choice to the account. The final "-"
    // tells exec to take the prompt from standard input.
    EXPECT_EQ(recorded("args"), "exec\n--ignore-user-config\n--strict-config\n--sandbox\nread-only\n--ephemeral\n"
                                "--json\n--color\nnever\n--skip-git-repo-check\n-C\n" +
                                    scratch().string() + "\n-c\nmodel_reasoning_effort=\"medium\"\n-\n");
    struct stat st {};
    ASSERT_EQ(::stat(scratch().c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits too, so the mode must be exactly owner-only.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(CodexLocal, ExecArgumentsFollowTheSettingsAndTheChosenModel) {
    const std::string dir = "/tmp/s";
    // The list ends with "-c" because its value, the reasoning effort, is the first argument that
    // varies. Each tail therefore starts with that value.
    const std::vector<std::string> head{"exec", "--ignore-user-config", "--strict-config", "--sandbox", "read-only",
                                        "--ephemeral", "--json", "--color", "never", "--skip-git-repo-check",
                                        "-C", dir, "-c"};
    struct Case {
        std::string model;
        CodexLocalSettings settings;
        std::vector<std::string> tail;
    };
    // The model argument decides --model, and the one in the settings is not used: the last case
    // has "gpt-5.6-luna" in its settings but passes "my-model". Speed "fast" adds a service tier
    // and a feature switch, while "standard" adds nothing.
    const Case cases[] = {
        {"account-default", {}, {"model_reasoning_effort=\"medium\"", "-"}},
        {"gpt-5.6-sol", {"account-default", "xhigh", "standard"},
         {"model_reasoning_effort=\"xhigh\"", "--model", "gpt-5.6-sol", "-"}},
        {"my-model", {"gpt-5.6-luna", "low", "fast"},
         {"model_reasoning_effort=\"low\"", "-c", "service_tier=\"fast\"", "--enable", "fast_mode", "--model",
          "my-model", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(codex_exec_args(c.model, c.settings, dir), expected);
    }
}

TEST_F(CodexLocal, RequestModelOverridesTheSettingsUnlessBlankOrAccountDefault) {
    agent(events("ok"));
    save_codex_local_settings({"gpt-5.6-terra", "high", "standard"});
    struct Case {
        std::string requested;
        std::string used;
    };
    // The last name would be refused in the settings, which accept only listed models, but a
    // request may name one that is not on the list.
    for (const Case& c : {Case{"", "gpt-5.6-terra"}, Case{"account-default", "gpt-5.6-terra"},
                          Case{"not-on-the-list", "not-on-the-list"}}) {
        SCOPED_TRACE(c.requested);
        auto got = codex_local_complete(request(c.requested));
        ASSERT_TRUE(got) << got.error().display();
        EXPECT_EQ(got->model, c.used);
        // The recorded arguments are one to a line, so this matches the option, its value and the
        // closing "-" as neighbours. A match on the name alone would not show that it was the
        // value of --model.
        EXPECT_NE(recorded("args").find("--model\n" + c.used + "\n-\n"), std::string::npos);
    }
}

TEST_F(CodexLocal, OptionLikeModelIsRefusedBeforeTheAgentRuns) {
    agent(events("ok"));
    // The first name starts with a dash and could be taken for an option. The second contains a
    // newline, with option-like text after it.
    for (const char* model : {"--dangerously-bypass-approvals-and-sandbox", "gpt\n-c"}) {
        SCOPED_TRACE(model);
        auto got = codex_local_complete(request(model));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, AiError::Kind::Other);
        // Writing args is the first thing the exec arm does, so the missing file proves that no
        // exec run was started.
        EXPECT_FALSE(fs::exists(bin_.scratch() / "args"));
    }
}

TEST_F(CodexLocal, FailuresOfTheRunAndTheSignIn) {
    struct Case {
        const char* name;
        std::string exec;
        std::string login;
        AiError expected;
    };
    // A failing run is explained by its trimmed standard error, or by its exit status when the
    // output is blank. In the two sign-in cases the exec body would have answered "x", so the
    // error shows that the sign-in decides. The flood sends 70,000,000 bytes against a limit of 64
    // MiB, or 67,108,864, and then sleeps, so the run has to end at the limit without waiting for
    // the agent to exit.
    const Case cases[] = {
        {"exit 2, blank output", "exit 2", kSignedIn, AiError::other("Codex exited with status exit status: 2")},
        {"stderr explains", "echo ' model not allowed ' >&2; exit 1", kSignedIn, AiError::other("model not allowed")},
        {"no final message", "echo '{\"type\":\"turn.completed\"}'", kSignedIn,
         AiError::decode("Codex returned no final agent message")},
        {"api key", events("x"), "login) echo 'Logged in using API key' ;;\n",
         AiError::other(std::string(kCodexApiKeyMessage))},
        {"signed in but failing", events("x"), "login) echo 'Logged in using ChatGPT'; exit 1 ;;\n",
         AiError::other(std::string(kCodexReadyMessage))},
        {"flood", "head -c 70000000 /dev/zero; sleep 300", kSignedIn,
         AiError::transport("Codex output exceeded 64 MiB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        agent(c.exec, c.login);
        auto got = codex_local_complete(request("gpt-5.6-sol"));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.expected);
    }
}

TEST_F(CodexLocal, HungAgentTimesOutWithItsOwnText) {
    agent("sleep 300");
    auto command = resolve_codex_cli();
    ASSERT_TRUE(command);
    // Calling the runner directly lets the test pass a limit of one second. The script reads the
    // prompt and then sleeps for 300 seconds, so only the limit can end the run in time.
    auto got = run_codex_command(1s, *command, {"exec", "-"}, std::string("prompt"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, CliError::Kind::TimedOut);
    EXPECT_EQ(got.error().message, "Codex command timed out");
}

// The prompt ends in a blank line, so the script drops empty lines before it takes the last one,
// which is then the user's "ask-N". It writes no record files, since overlapping runs would
// overwrite each other's.
TEST_F(CodexLocal, RequestsAtOnceEachGetTheirOwnAnswer) {
    // The agent answers with the last line of the prompt it read on its standard input, after a
    // pause that makes the runs overlap.
    bin_.write("codex", std::string("case \"$1\" in\n") + kVersion + kSignedIn +
                            "exec) p=$(grep . | tail -n 1); sleep 0.3\n"
                            "printf '{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"%s\"}}\\n' "
                            "\"$p\" ;;\nesac\n");
    constexpr int kRequests = 6;
    // Each slot starts as an error, so a thread that stored nothing would fail the check below.
    // The vector keeps its size and each thread writes only its own element, so no lock is needed.
    std::vector<CompletionResult> results(kRequests, std::unexpected(AiError::other("not run")));
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i)
        threads.emplace_back([&, i] { results[i] = codex_local_complete(request("", {{"user", "ask-" + std::to_string(i)}})); });
    // All threads are joined before the first assertion. An early return with a joinable thread
    // would end the whole process, and the results may be read only once their writers are done.
    for (auto& t : threads) t.join();
    for (int i = 0; i < kRequests; ++i) {
        ASSERT_TRUE(results[i]) << results[i].error().display();
        EXPECT_EQ(results[i]->text, "ask-" + std::to_string(i));
    }
}

// ---- the event stream ------------------------------------------------------------------------

TEST(CodexEvents, LastAgentMessageAndLastTurnUsage) {
    // An event cut off inside its text value. Each case adds the text and the closing quote and
    // braces.
    const std::string msg = R"({"type":"item.completed","item":{"type":"agent_message","text":")";
    struct Case {
        const char* name;
        std::string stream;
        std::expected<AgentAnswer, AiError> expected;
    };
    // The last message with readable text wins, and the last turn's usage replaces the earlier one
    // instead of adding to it. Several streams end without a newline, so the final line must be
    // read as well. In "counts capped" the sum 4294967295 + 1 would wrap to 0 in 32 bits, and the
    // total stays at the maximum instead. Negative and fractional counts become 0, and a message
    // of nothing but white space counts as no answer.
    const Case cases[] = {
        {"two messages", msg + "first\"}}\n" + msg + "second\"}}\n", AgentAnswer{"second", {0, 0, 0}}},
        {"plain text and blank lines skipped", "warming up\n\n  \n" + msg + "a\"}}\r\n", AgentAnswer{"a", {}}},
        {"textless message keeps the earlier", msg + "kept\"}}\n" +
             R"({"type":"item.completed","item":{"type":"agent_message","text":5}})" "\n",
         AgentAnswer{"kept", {}}},
        {"other items ignored", msg + "m\"}}\n" + R"({"type":"item.completed","item":{"type":"reasoning","text":"r"}})",
         AgentAnswer{"m", {}}},
        {"last turn replaces",
         msg + "m\"}}\n" + R"({"type":"turn.completed","usage":{"input_tokens":10,"output_tokens":5}})" "\n" +
             R"({"type":"turn.completed","usage":{"input_tokens":3,"output_tokens":2}})",
         AgentAnswer{"m", {3, 2, 5}}},
        {"counts capped",
         msg + "m\"}}\n" + R"({"type":"turn.completed","usage":{"input_tokens":4294967295,"output_tokens":1}})",
         AgentAnswer{"m", {4294967295u, 1, 4294967295u}}},
        {"odd counts are 0",
         msg + "m\"}}\n" + R"({"type":"turn.completed","usage":{"input_tokens":-4,"output_tokens":2.5}})",
         AgentAnswer{"m", {0, 0, 0}}},
        {"blank message", msg + "  \\n \"}}\n", std::unexpected(AiError::decode("Codex returned no final agent message"))},
        {"nothing", "", std::unexpected(AiError::decode("Codex returned no final agent message"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_codex_json_events(c.stream), c.expected);
    }
}

TEST(CodexAuthMode, PhrasesAnywhereInAnyCase) {
    EXPECT_EQ(codex_auth_mode("info\nLogged in using ChatGPT\n"), "chatgpt");
    EXPECT_EQ(codex_auth_mode("LOGGED IN USING API KEY"), "api_key");
    EXPECT_EQ(codex_auth_mode("Not logged in"), std::nullopt);
}

TEST(CodexTestAnswer, TheWholeTextMustBeThePayload) {
    // The answer is trimmed, and the citations may be left out. The second check shows the array
    // form, where the first element is the answer.
    EXPECT_EQ(extract_codex_test_answer(R"({"answer":" passed ","citations":[]})"), "passed");
    EXPECT_EQ(extract_codex_test_answer(R"(["word"])"), "word");
    const std::string unreadable = "Codex returned an unreadable connection-test response";
    // In order: a markdown fence, text before the object, no answer field, the same key twice, and
    // no JSON at all. The repeated key is refused instead of letting one of the two values win.
    for (const char* text : {"```json\n{\"answer\":\"x\"}\n```", "Sure: {\"answer\":\"x\"}", R"({"citations":[]})",
                             R"({"answer":"a","answer":"b"})", "plain"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(extract_codex_test_answer(text), std::unexpected(unreadable));
    }
    // An answer that is blank after trimming has a message of its own, because the payload itself
    // was readable.
    EXPECT_EQ(extract_codex_test_answer(R"({"answer":"  "})"),
              std::unexpected(std::string("Codex returned an empty connection-test response")));
}

// ---- settings --------------------------------------------------------------------------------

TEST_F(CodexLocal, SettingsDefaultWithoutAFileAndSaveInFieldOrder) {
    // Loading without a file gives the defaults and does not create one, as the next check
    // confirms.
    EXPECT_EQ(load_codex_local_settings(), (CodexLocalSettings{"account-default", "medium", "standard"}));
    EXPECT_FALSE(fs::exists(settings_file()));
    save_codex_local_settings({"gpt-5.6-sol", "xhigh", "fast"});
    EXPECT_EQ(test::read_file(settings_file()),
              "model = \"gpt-5.6-sol\"\nreasoning_effort = \"xhigh\"\nspeed = \"fast\"\n");
    struct stat st {};
    ASSERT_EQ(::stat(settings_file().c_str(), &st), 0);
    // Only the owner may read or write the saved file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(load_codex_local_settings(), (CodexLocalSettings{"gpt-5.6-sol", "xhigh", "fast"}));
}

TEST_F(CodexLocal, BadSettingsFileFailsLoadingAndEveryCompletion) {
    agent(events("ok"));
    struct Case {
        std::string file;
        std::string error;
    };
    // These files fail at different stages: a missing field, a wrong type, and then values outside
    // the accepted sets. Values are compared exactly, so different letter case or a leading space
    // is enough to refuse one.
    const Case cases[] = {
        {"model = \"account-default\"\nreasoning_effort = \"low\"\n", "missing field `speed`"},
        {"model = 5\nreasoning_effort = \"low\"\nspeed = \"fast\"\n", "toml parse error: "},
        {"model = \"account-default\"\nreasoning_effort = \"max\"\nspeed = \"fast\"\n",
         "invalid argument: unsupported Codex reasoning effort `max`"},
        {"model = \"GPT-5.6-SOL\"\nreasoning_effort = \"low\"\nspeed = \"fast\"\n",
         "invalid argument: unsupported Codex model `GPT-5.6-SOL`"},
        {"model = \"account-default\"\nreasoning_effort = \"low\"\nspeed = \" fast\"\n",
         "invalid argument: unsupported Codex speed ` fast`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::write_file(settings_file(), c.file);
        try {
            load_codex_local_settings();
            // Reached only when loading did not throw. It records the failure and lets the
            // remaining checks and cases run.
            ADD_FAILURE() << "loaded";
        } catch (const AppError& e) {
            EXPECT_NE(std::string(e.text()).find(c.error), std::string::npos) << e.text();
        }
        // The request names its own model, yet the settings are still needed for effort and speed,
        // so the bad file stops it. Here the error comes back as a value, not as the exception
        // that loading throws.
        auto got = codex_local_complete(request("gpt-5.6-sol"));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, AiError::Kind::Other);
        EXPECT_NE(got.error().text.find(c.error), std::string::npos) << got.error().text;
    }
    // An extra key reads as if it were absent.
    test::write_file(settings_file(), "model = \"account-default\"\nreasoning_effort = \"low\"\nspeed = \"fast\"\n"
                                      "extra = 1\n");
    EXPECT_EQ(load_codex_local_settings(), (CodexLocalSettings{"account-default", "low", "fast"}));
}

TEST(CodexSettings, ValidationNamesTheFirstBadField) {
    EXPECT_EQ(validate_codex_local_settings({"gpt-5.6-luna", "high", "standard"}), std::nullopt);
    // Fields are checked in the order model, effort, speed, and the first bad one is reported. All
    // three are bad here, so the model is named; with a good model the next check names the
    // effort.
    EXPECT_EQ(validate_codex_local_settings({"gpt-4o", "max", "slow"}), "unsupported Codex model `gpt-4o`");
    EXPECT_EQ(validate_codex_local_settings({"account-default", "max", "slow"}),
              "unsupported Codex reasoning effort `max`");
    EXPECT_EQ(validate_codex_local_settings({"account-default", "low", "slow"}), "unsupported Codex speed `slow`");
}

// ---- the provider table ----------------------------------------------------------------------

TEST_F(CodexLocal, TableEntryIsThisProviderAndIgnoresCallSettings) {
    agent(events("from the table"));
    // None of these values can serve this provider: nothing useful answers at that address, and
    // one millisecond is hardly enough to start the script. Success therefore shows that they were
    // ignored.
    ProviderCallSettings settings;
    settings.api_key = "unused";
    settings.base_url = "http://127.0.0.1:1";
    settings.timeout = 1ms;
    auto got = provider_for(ProviderKind::codex_local).complete(request("gpt-5.6-sol"), settings);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->text, "from the table");
    EXPECT_EQ(recorded("args").find("unused"), std::string::npos);
}

// ---- commands --------------------------------------------------------------------------------

TEST_F(CodexLocal, SettingsCommandsCheckBeforeSavingAndAnswerTheRecord) {
    auto get = test::call_body("codex_local_settings_get", ai::commands::codex_local_settings_get, Json::object());
    ASSERT_TRUE(get.ok) << get.value;
    EXPECT_EQ(get.value, (Json{{"model", "account-default"}, {"reasoning_effort", "medium"}, {"speed", "standard"}}));
    EXPECT_FALSE(fs::exists(settings_file()));

    // The unknown key is dropped without an error, and the answer holds just the three known
    // fields.
    auto set = test::call_body("codex_local_settings_set", ai::commands::codex_local_settings_set,
                               {{"settings", {{"model", "gpt-5.6-luna"}, {"reasoning_effort", "high"},
                                              {"speed", "fast"}, {"extra", true}}}});
    ASSERT_TRUE(set.ok) << set.value;
    EXPECT_EQ(set.value, (Json{{"model", "gpt-5.6-luna"}, {"reasoning_effort", "high"}, {"speed", "fast"}}));
    EXPECT_EQ(load_codex_local_settings(), (CodexLocalSettings{"gpt-5.6-luna", "high", "fast"}));
    const std::string saved = test::read_file(settings_file());

    // The check's text alone, and nothing written: a NUL is one more text none of the three has.
    const std::string nul("x\0y", 3);
    // The string above is built with an explicit length of 3, since a plain C string would end at
    // the NUL. The refusals repeat the value with its NUL, so it must pass through uncut. The
    // first entry gives the settings as an array in field order.
    const struct {
        Json settings;
        std::string refusal;
    } refusals[] = {
        {Json::array({"account-default", "max", "fast"}), "unsupported Codex reasoning effort `max`"},
        {{{"model", "gpt" + nul}, {"reasoning_effort", "high"}, {"speed", "fast"}},
         "unsupported Codex model `gpt" + nul + "`"},
        {{{"model", "account-default"}, {"reasoning_effort", nul}, {"speed", "fast"}},
         "unsupported Codex reasoning effort `" + nul + "`"},
        {{{"model", "account-default"}, {"reasoning_effort", "high"}, {"speed", nul}},
         "unsupported Codex speed `" + nul + "`"},
    };
    for (const auto& r : refusals) {
        auto refused =
            test::call_body("codex_local_settings_set", ai::commands::codex_local_settings_set, {{"settings", r.settings}});
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.value, r.refusal);
        // The file still holds the earlier save after each refusal, so the check must come before
        // the write.
        EXPECT_EQ(test::read_file(settings_file()), saved);
    }
    // An array with two of the three fields is refused; the missing speed is not filled in with
    // its default.
    auto short_array = test::call_body("codex_local_settings_set", ai::commands::codex_local_settings_set,
                                       {{"settings", Json::array({"account-default", "low"})}});
    EXPECT_FALSE(short_array.ok);
    EXPECT_EQ(test::read_file(settings_file()), saved);

    // A damaged file is repaired by saving, which does not read it.
    test::write_file(settings_file(), "model = \"account-default\"\n");
    // Two fields are missing from this file, and the error names the first of them in field order.
    auto bad = test::call_body("codex_local_settings_get", ai::commands::codex_local_settings_get, Json::object());
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.value.get<std::string>().find("missing field `reasoning_effort`"), std::string::npos) << bad.value;
    EXPECT_TRUE(test::call_body("codex_local_settings_set", ai::commands::codex_local_settings_set,
                                {{"settings", {{"model", "account-default"}, {"reasoning_effort", "low"},
                                               {"speed", "standard"}}}})
                    .ok);
}

// Not being signed in, or having no agent at all, is reported inside the record while the command
// itself succeeds.
TEST_F(CodexLocal, StatusCommandNeverFails) {
    agent("", "login) echo 'Logged in using API key' ;;\n");
    auto status = test::call_body("codex_local_status", ai::commands::codex_local_status, Json::object());
    ASSERT_TRUE(status.ok) << status.value;
    EXPECT_EQ(status.value, (Json{{"installed", true}, {"authenticated", false}, {"version", "codex-cli 0.98.0"},
                                  {"auth_mode", "api_key"}, {"message", std::string(kCodexApiKeyMessage)}}));
    fs::remove(bin_.bin() / "codex");
    auto missing = test::call_body("codex_local_status", ai::commands::codex_local_status, Json::object());
    ASSERT_TRUE(missing.ok);
    EXPECT_EQ(missing.value["installed"], false);
    // A version that is not known appears as a JSON null and not as a missing key.
    EXPECT_EQ(missing.value["version"], nullptr);
}

TEST_F(CodexLocal, TestCommandGoesThroughTheCompletionPath) {
    save_codex_local_settings({"gpt-5.6-sol", "low", "fast"});
    // The answer is JSON inside a JSON string, so its quotes are escaped once. The raw literal and
    // the shell's single quotes both leave those backslashes alone, and the spaces around the
    // answer are trimmed in the result.
    agent(R"(printf '%s\n' '{"type":"item.completed","item":{"type":"agent_message","text":"{\"answer\":\" QVX Codex subscription connection passed \",\"citations\":[]}"}}')");
    auto r = test::call_body("codex_local_test", ai::commands::codex_local_test, Json::object());
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["message"], "QVX Codex subscription connection passed");
    EXPECT_EQ(r.value["model"], "gpt-5.6-sol");
    EXPECT_EQ(r.value["reasoning_effort"], "low");
    EXPECT_EQ(r.value["speed"], "fast");
    EXPECT_TRUE(r.value["latency_ms"].is_number_unsigned());
    EXPECT_NE(recorded("input").find("SYSTEM:\nReturn strict JSON only. Do not use markdown fences.\n\nUSER:\n"
                                     "Return exactly {\"answer\":\"QVX Codex subscription connection passed\","
                                     "\"citations\":[]}.\n\n"),
              std::string::npos)
        << recorded("input");
    // Expects exactly one entry, so the log must be empty when the test starts. The check has to
    // stay here, since the runs below could add entries of their own.
    auto entries = ai_audit_log().recent(10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].provider, "codex_local");
    EXPECT_EQ(entries[0].feature, "codex-local-test");
    EXPECT_EQ(entries[0].template_id, "codex_local_test_v1");
    EXPECT_EQ(entries[0].outcome, AuditOutcome::success);

    // A fenced answer is not the strict JSON asked for.
    agent(R"(printf '%s\n' '{"type":"item.completed","item":{"type":"agent_message","text":"```json\n{\"answer\":\"x\"}\n```"}}')");
    // The escaped newlines keep the event on one line of the stream and become real ones only when
    // the message is decoded. The completion itself works, and it is the reading of the answer
    // that fails.
    auto fenced = test::call_body("codex_local_test", ai::commands::codex_local_test, Json::object());
    EXPECT_FALSE(fenced.ok);
    EXPECT_EQ(fenced.value, "Codex returned an unreadable connection-test response");

    agent("exit 2");
    auto failed = test::call_body("codex_local_test", ai::commands::codex_local_test, Json::object());
    EXPECT_FALSE(failed.ok);
    // The text is the same as for a failed completion, with nothing put in front of it.
    EXPECT_EQ(failed.value, "Codex exited with status exit status: 2");

    test::write_file(settings_file(), "model = 1\n");
    // The agent still exits with 2 here, yet the settings error is the one reported.
    auto bad = test::call_body("codex_local_test", ai::commands::codex_local_test, Json::object());
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.value.get<std::string>().starts_with("toml parse error: ")) << bad.value;
}

TEST_F(CodexLocal, ConnectStartsTheOfficialSignIn) {
    const fs::path signin = bin_.scratch() / "signin";
    // Records the arguments of the sign-in run ("login" alone).
    bin_.write("codex", "if [ \"$#\" = 1 ] && [ \"$1\" = login ]; then echo \"$@\" > '" + signin.string() +
                            "'; fi\n");
    // The answer says that the sign-in has started, not that it has succeeded, so it does not
    // depend on how the sign-in ends.
    auto r = test::call_body("codex_local_connect", ai::commands::codex_local_connect, Json::object());
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value, (Json{{"provider", "codex_local"},
                             {"started", true},
                             {"message", std::string(kCodexConnectStartedMessage)}}));
    // The sign-in runs on by itself: wait for it to have run.
    EXPECT_TRUE(test::eventually([&] { return test::read_file(signin) == "login\n"; })) << test::read_file(signin);

    // Unlike the status command, connecting fails when there is no agent to start.
    fs::remove(bin_.bin() / "codex");
    auto missing = test::call_body("codex_local_connect", ai::commands::codex_local_connect, Json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, std::string(kCodexNotFoundMessage));
}

}  // namespace
}  // namespace qm::ai
