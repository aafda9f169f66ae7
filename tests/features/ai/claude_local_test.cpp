// The local Claude provider against a fake `claude` first on a temporary PATH: the agent's output
// forms, its sign-in readings, the status probe (not found, signed in, API key, not signed in, a
// hang), completions (arguments, prompt on standard input, private scratch folder, model choice,
// and every refusal and failure text), the settings file, and the commands, the connection test
// going through the engine's completion path.
#include "features/ai/providers/claude_local.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "core/records/record.hpp"
#include "features/ai/commands/claude_local_commands.hpp"
#include "features/ai/foundation.hpp"
#include "local_agent_fixture.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The texts are spelled out here in full, so a change of wording in the provider has to be
// repeated deliberately in this test.
const std::string kReady = "Claude is signed in and ready for subscription-backed AI requests.";
// Serves twice: as the message of the status and as the error text of a refused completion.
const std::string kApiKey =
    "Claude is signed in with an API key. Use the official Claude CLI to switch to a Claude subscription, then "
    "refresh status in Quillmoor.";
// Expected in three places: the status, a refused completion and the connection test command.
const std::string kNotSignedIn =
    "Claude is installed but not signed in. Connect through the official Claude CLI, then refresh status in "
    "Quillmoor.";

// ---- reading the agent -------------------------------------------------------------------------

TEST(ClaudeLocalOutput, AnswerAndUsageFromEachOutputForm) {
    struct Case {
        const char* name;
        std::string out;
        std::string text;
        // The third number is the total, which the agent's output does not give; it is the sum of
        // the other two.
        Usage usage;
    };
    // Text is trimmed at both ends, so "  word  " answers "word", and 12 + 3 gives a total of 15.
    // A count above the 32-bit range is cut to 4294967295, and the sum stops there as well instead
    // of wrapping. Negative and fractional counts become 0 without making the answer fail.
    const Case cases[] = {
        {"result object", R"({"type":"result","result":"  word  ","usage":{"input_tokens":12,"output_tokens":3}})",
         "word", {12, 3, 15}},
        {"JSON lines, the last line answers",
         "{\"type\":\"system\",\"text\":\"starting\"}\n{\"type\":\"result\",\"result\":\"final\",\"usage\":{"
         "\"input_tokens\":7,\"output_tokens\":2}}\n",
         "final", {7, 2, 9}},
        {"a last line that is not JSON is passed over",
         "{\"result\":\"before\",\"usage\":{\"input_tokens\":1,\"output_tokens\":1}}\nnot json at all", "before",
         {1, 1, 2}},
        {"array: the result event outranks a later message",
         R"([{"type":"result","result":"from result"},{"type":"assistant","message":{"content":[{"text":"msg"}]}}])",
         "from result", {}},
        {"array without a result event: the last element with text",
         R"([{"text":"first"},{"message":{"content":"second"}},{"other":1}])", "second", {}},
        {"a null result hides text: the whole output is the answer", R"({"result":null,"text":"t"})",
         R"({"result":null,"text":"t"})", {}},
        {"content parts joined without separator", R"({"content":[{"text":"first half, "},"second half",{"x":1}]})",
         "first half, second half", {}},
        {"counts capped, negative and fractional ones 0",
         R"({"result":"a","usage":{"input_tokens":5000000000,"output_tokens":-4}})", "a",
         {4294967295u, 0, 4294967295u}},
        {"fractional count", R"({"result":"a","usage":{"input_tokens":2.5,"output_tokens":4294967295}})", "a",
         {0, 4294967295u, 4294967295u}},
        {"plain text", "  just prose\n", "just prose", {}},
        {"invalid UTF-8 replaced", "caf\xC3 ok", "caf\xEF\xBF\xBD ok", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_claude_output(c.out);
        // Stops at the first case without an answer, since r-> below needs a value; the trace
        // above names the case.
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->text, c.text);
        EXPECT_EQ(r->usage, c.usage);
    }
    // Output of nothing but white space is an error, not an empty answer.
    auto blank = parse_claude_output(" \n\t\n ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), AiError::decode("Claude returned no final result"));
    // The stored text is bare; the prefix naming the kind of error is added only for display. Both
    // are checked because users see the longer one.
    EXPECT_EQ(blank.error().display(), "response decode error: Claude returned no final result");
}

TEST(ClaudeLocalOutput, SignInStatusReadings) {
    struct Case {
        const char* text;
        // True only for a sign-in that can serve subscription requests, so an API key reads as
        // false even when the agent says it is logged in.
        bool authenticated;
        // The sign-in method in lower case, or none when the output does not name one in a usable
        // form.
        std::optional<std::string> mode;
    };
    // Two rules decide most rows. In JSON only a real true counts as signed in, so the string
    // "true" does not. In plain text the negative phrase wins: "NOT LOGGED IN" followed by "once
    // logged in" is still not signed in. Plain text that says "Logged in" without mentioning an
    // API key is given the mode "oauth".
    const Case cases[] = {
        {R"({"loggedIn":true,"authMethod":"Claude.AI"})", true, "claude.ai"},
        {R"({"loggedIn":true,"authMethod":"api_key"})", false, "api_key"},
        {R"({"logged_in":true})", true, std::nullopt},
        {R"({"loggedIn":"true","authMethod":"oauth"})", false, "oauth"},
        // A present first name decides, whatever its type.
        {R"({"loggedIn":null,"logged_in":true})", false, std::nullopt},
        {R"({"loggedIn":true,"authMethod":3,"auth_method":"oauth"})", true, std::nullopt},
        {R"({"loggedIn":true,"apiProvider":"firstParty"})", true, "firstparty"},
        {"[true]", false, std::nullopt},
        {"You are NOT LOGGED IN. Run claude auth login; once logged in ...", false, std::nullopt},
        {"Logged out", false, std::nullopt},
        {"Logged in with API key", false, "api_key"},
        {"Logged in as someone@example.com", true, "oauth"},
        {"something else", false, std::nullopt},
        // JSON on standard output with text on standard error is no JSON as a whole.
        {"{\"loggedIn\":true}\nwarning: logged in via api key", false, "api_key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Compares both parts of the reading at once, so a right sign-in state with a wrong mode
        // fails too.
        EXPECT_EQ(parse_claude_auth_status(c.text), (ClaudeAuthReading{c.authenticated, c.mode}));
    }
}

TEST(ClaudeLocalOutput, ConnectionTestAnswer) {
    struct Case {
        const char* text;
        // The inner answer when the text can be unwrapped, otherwise the text itself, so the user
        // still sees what the agent said.
        std::string answer;
    };
    // The row with prose fails to unwrap because its slice runs on to the closing brace of "{ok}",
    // which is not valid JSON. An empty or missing answer is treated the same way and gives the
    // raw text back.
    const Case cases[] = {
        {R"(  {"answer":"  QVX Claude subscription connection passed ","citations":[]} )",
         "QVX Claude subscription connection passed"},
        {"```json\n{\"answer\":\"fenced\",\"citations\":[]}\n```", "fenced"},
        // Only the slice from the first "{" to the last "}" is tried.
        {R"(Sure! {"answer":"inside prose"} Hope that helps {ok})",
         R"(Sure! {"answer":"inside prose"} Hope that helps {ok})"},
        {R"({"answer":"","citations":[]})", R"({"answer":"","citations":[]})"},
        {R"({"citations":[]})", R"({"citations":[]})"},
        {"plain words", "plain words"},
        {R"(["positional answer"])", "positional answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(extract_claude_test_answer(c.text), c.answer);
    }
    // Blank text is the one input here that gives an error; there is nothing to fall back on.
    EXPECT_EQ(extract_claude_test_answer(" \n "),
              std::unexpected(std::string("Claude returned an empty connection-test response")));
}

TEST(ClaudeLocalRun, ArgumentsAndPrompt) {
    // "account-default" is a placeholder, not a model the agent knows, so it must not appear among
    // the arguments.
    EXPECT_EQ(claude_print_args("account-default"),
              (std::vector<std::string>{"-p", "--output-format", "json", "--permission-mode", "dontAsk", "--safe-mode",
                                        "--no-session-persistence"}));
    auto with_model = claude_print_args("claude-sonnet-5");
    // Seven fixed arguments plus the two for the model. The size is asserted first because the
    // next lines index 7 and 8.
    ASSERT_EQ(with_model.size(), 9u);
    EXPECT_EQ(with_model[7], "--model");
    EXPECT_EQ(with_model[8], "claude-sonnet-5");

    const std::string preamble =
        "You are the local Claude provider for Quillmoor. Use only the supplied conversation. Do not inspect files, "
        "call tools, or modify anything.\n\n";
    // Each message becomes its role in capitals, the content unchanged and a blank line. "Hi\n"
    // keeps its own line break, which is why the prompt ends with three.
    EXPECT_EQ(build_claude_prompt({{"system", "Be brief."}, {"user", "Hi\n"}}),
              preamble + "SYSTEM:\nBe brief.\n\nUSER:\nHi\n\n\n");
    // With no messages the preamble stands alone, without a stray heading.
    EXPECT_EQ(build_claude_prompt({}), preamble);
}

// ---- against a fake agent ----------------------------------------------------------------------

const std::string kSignedIn = R"(echo '{"loggedIn":true,"authMethod":"claude.ai"}')";
// The padded " pong " shows trimming from end to end, and the counts come back as 12, 3 and 15.
const std::string kAnswers =
    R"(echo '{"type":"result","result":" pong ","usage":{"input_tokens":12,"output_tokens":3}}')";

// Each test writes a small shell script named claude into the fixture's folder and lets the
// provider run it. The script leaves files behind recording how it was called, and the tests read
// those to check arguments, working folder and input.
class ClaudeLocal : public test::LocalAgentTest {
protected:
    // A fake agent: `auth` answers "auth status", `print` the completion run (after the
    // arguments, the working folder and standard input are recorded).
    void agent(const std::string& auth, const std::string& print = kAnswers,
               const std::string& version = "echo '2.1.7 (Claude Code)'") {
        // The folder is written into the script itself as R, so recording works whatever folder or
        // environment the script is started in.
        const std::string r = bin_.scratch().string();
        // The branches follow the first argument. Any "auth" call other than "auth status" only
        // records its arguments in the file signin, which is how the sign-in test sees it. The
        // "-p" branch reads standard input to its end before it answers, so the provider has to
        // close that pipe or the run would hang.
        bin_.write("claude", "R='" + r + "'\n" +
                                 "case \"$1\" in\n"
                                 "  --version) " + version + " ;;\n"
                                 "  auth) if [ \"$2\" = status ]; then " + auth +
                                 "; else echo \"$*\" > \"$R/signin\"; fi ;;\n"
                                 "  -p) printf '%s\\n' \"$@\" > \"$R/args\"; pwd -P > \"$R/cwd\";"
                                 " cat > \"$R/stdin\"; " + print + " ;;\n"
                                 "esac\n");
    }
    // Writes the file directly, past the settings command, so tests can store models that the
    // command itself would refuse.
    void settings_file(const std::string& text) { test::write_file(ai_data_dir() / "claude_local.toml", text); }

    // Fixes the provider and a one-word conversation, leaving the model as the only thing most
    // tests have to give.
    CompletionResult complete(const std::string& model, std::vector<Message> messages = {{"user", "ping"}}) {
        return LocalAgentTest::complete(ProviderKind::claude_local, model, std::move(messages));
    }
};

TEST_F(ClaudeLocal, StatusOfTheAgent) {
    struct Case {
        const char* name;
        std::string auth;
        std::string version;
        LocalCliStatus status;
    };
    // The version is the first line that is not blank, trimmed, and it is dropped if the run
    // fails, so "9.9" with exit 2 gives none. The sign-in run is the opposite: its text is read
    // from standard error and despite exit 1, because an agent that is not signed in may report it
    // in just that way.
    const Case cases[] = {
        {"signed in with a subscription", kSignedIn, "printf '\\n  \\r\\n 2.1.7 (Claude Code) \\r\\n'",
         {true, true, "2.1.7 (Claude Code)", "claude.ai", kReady}},
        {"API key", R"(echo '{"loggedIn":true,"authMethod":"API Key"}')", "echo 1.0",
         {true, false, "1.0", "api key", kApiKey}},
        {"not signed in, read despite the failing status", "echo 'Not logged in' >&2; exit 1", "echo 1.0",
         {true, false, "1.0", std::nullopt, kNotSignedIn}},
        {"a failing version run gives no version", kSignedIn, "echo 9.9; exit 2",
         {true, true, std::nullopt, "claude.ai", kReady}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the script of the previous case; the status has to run the agent again and may
        // not reuse an earlier answer.
        agent(c.auth, kAnswers, c.version);
        EXPECT_EQ(claude_local_status_body(), c.status);
    }

    // With the script gone the agent cannot be found, which has its own message and leaves version
    // and mode empty.
    fs::remove(bin_.bin() / "claude");
    EXPECT_EQ(claude_local_status_body(),
              (LocalCliStatus{false, false, std::nullopt, std::nullopt, std::string(kClaudeNotFoundMessage)}));
}

// Whether a process still runs (one that only waits to be reaped does not), allowing a killed
// one the moment it takes to die.
bool still_running(pid_t pid) {
    // Linux gives the state as one letter after the program name in /proc/<pid>/stat, and Z marks
    // a process that has ended but was not yet reaped.
    auto running = [pid] {
        std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
        // The name stands in parentheses and may itself contain spaces or a ")", so the last one
        // in the line marks its end.
        std::size_t close = stat.rfind(')');
        // The state letter is two characters past the parenthesis. A line without one, as when the
        // process is gone, counts as not running.
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    // Waits up to 100 times 50 ms, about five seconds, and returns as soon as the process is gone.
    for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return running();
}

TEST_F(ClaudeLocal, HangingSignInStatusTimesOutAndLeavesNoProcess) {
    // The script starts a long sleep, notes its own process id and that of the sleep, and then
    // waits, so the sign-in status never finishes by itself.
    agent("sleep 600 & echo \"$$ $!\" > \"$R/pids\"; wait");
    LocalCliStatus status = claude_local_status_body();
    // The version run came back normally and is kept; only the sign-in part timed out, and its
    // error takes the place of the usual message.
    EXPECT_EQ(status, (LocalCliStatus{true, false, "2.1.7 (Claude Code)", std::nullopt, "CLI command timed out"}));
    // Without the recorded ids the checks below would look at process 0 and prove nothing.
    ASSERT_TRUE(ran("pids"));
    std::istringstream pids(test::read_file(rec("pids")));
    pid_t agent_pid = 0, sleep_pid = 0;
    pids >> agent_pid >> sleep_pid;
    EXPECT_FALSE(still_running(agent_pid)) << "the agent still runs";
    // Ending the shell alone would leave the sleep running as an orphan, so the timeout has to
    // reach the agent's children too.
    EXPECT_FALSE(still_running(sleep_pid)) << "a child of the agent still runs";
}

TEST_F(ClaudeLocal, CompletionRunsTheAgentInAPrivateScratchFolder) {
    agent(kSignedIn);
    std::vector<Message> messages{{"system", "Be brief."}, {"user", "ping"}};
    auto r = complete("", messages);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->provider, "claude_local");
    // The request named no model and no settings file exists, so the response reports the
    // placeholder.
    EXPECT_EQ(r->model, "account-default");
    EXPECT_EQ(r->text, "pong");
    EXPECT_EQ(r->usage, (Usage{12, 3, 15}));
    EXPECT_EQ(r->request_id.size(), 36u);

    // One argument per line, as the script printed them. There is no --model, which leaves the
    // choice to the agent's own account setting.
    EXPECT_EQ(test::read_file(rec("args")),
              "-p\n--output-format\njson\n--permission-mode\ndontAsk\n--safe-mode\n--no-session-persistence\n");
    // The conversation travels on standard input and is absent from the arguments, where other
    // users of the machine could read it in the process list.
    EXPECT_EQ(test::read_file(rec("stdin")), build_claude_prompt(messages));

    expect_private_scratch(recorded("cwd"), "quillmoor-claude-local");
}

TEST_F(ClaudeLocal, ModelChoice) {
    struct Case {
        const char* settings;  // nullptr: no settings file
        std::string request;
        std::string model;  // chosen, as the response reports it
        bool named;         // passed with --model
    };
    // A request that is blank or says "account-default" defers to the stored model; anything else
    // wins over it. With "claude-haiku-4-5" stored, "   " gives that model, while
    // "claude-opus-4-8" gives itself. A request's model is passed on untrimmed, leading space
    // included.
    const Case cases[] = {
        {nullptr, "", "account-default", false},
        {nullptr, "claude-sonnet-5", "claude-sonnet-5", true},
        {"model = \"claude-haiku-4-5\"\n", "   ", "claude-haiku-4-5", true},
        {"model = \"claude-haiku-4-5\"\n", "account-default", "claude-haiku-4-5", true},
        {"model = \"claude-haiku-4-5\"\n", "claude-opus-4-8", "claude-opus-4-8", true},
        // A request's own model is the caller's business; only a stored one is checked.
        {nullptr, "some-new-model", "some-new-model", true},
        {nullptr, " claude-sonnet-5", " claude-sonnet-5", true},
    };
    agent(kSignedIn);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Cleared for every case, so one without settings does not pick up the model stored by the
        // case before.
        fs::remove(ai_data_dir() / "claude_local.toml");
        if (c.settings) settings_file(c.settings);
        auto r = complete(c.request);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->model, c.model);
        std::string args = test::read_file(rec("args"));
        // The model must be the last argument and follow its flag directly.
        EXPECT_EQ(args.ends_with("--model\n" + c.model + "\n"), c.named) << args;
        // The check of the ending alone would also pass for an unnamed model if the flag stood
        // elsewhere; this one rules that out.
        EXPECT_EQ(args.find("--model") != std::string::npos, c.named) << args;
    }
}

TEST_F(ClaudeLocal, CompletionFailures) {
    struct Case {
        const char* name;
        std::string auth;
        std::string print;
        std::string request_model;
        const char* settings;
        // The expected error, kind and text together; one case is compared more loosely below.
        AiError error;
        bool runs;  // the completion run happens
    };
    // The first four cases are refused before any completion run: the sign-in, the stored model
    // and the form of the requested name are all checked first. "--dangerously-skip-permissions"
    // would otherwise reach the agent looking like an option. When a run fails, the trimmed line
    // on standard error is reported and the partial result on standard output is ignored; with no
    // output at all the exit status is named.
    const Case cases[] = {
        {"not signed in", "echo 'Not logged in'", kAnswers, "", nullptr, AiError::other(kNotSignedIn), false},
        {"API key", R"(echo '{"loggedIn":true,"authMethod":"api_key"}')", kAnswers, "claude-sonnet-5", nullptr,
         AiError::other(kApiKey), false},
        {"stored model refused even when the request names one", kSignedIn, kAnswers, "claude-sonnet-5",
         "model = \"claude-9\"\n", AiError::other("invalid argument: unsupported Claude model `claude-9`"), false},
        {"option-like request model", kSignedIn, kAnswers, "--dangerously-skip-permissions", nullptr,
         AiError::other("model `--dangerously-skip-permissions` is not a valid model name"), false},
        {"failing exit with a line on standard error", kSignedIn,
         "echo '{\"result\":\"partial\"}'; echo '  rate limited  ' >&2; exit 1", "", nullptr,
         AiError::other("rate limited"), true},
        {"failing exit with no output", kSignedIn, "exit 2", "", nullptr,
         AiError::other("Claude exited with status exit status: 2"), true},
        {"blank output", kSignedIn, "printf ' \\n\\n'", "", nullptr, AiError::decode("Claude returned no final result"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the record of the previous case, so that ran("args") below speaks only about
        // this one.
        fs::remove(rec("args"));
        fs::remove(ai_data_dir() / "claude_local.toml");
        if (c.settings) settings_file(c.settings);
        agent(c.auth, c.print);
        auto r = complete(c.request_model);
        ASSERT_FALSE(r);
        if (c.error.text.starts_with("model `")) {
            // The refusal's wording belongs to the shared model rule; the kind and the model matter.
            EXPECT_EQ(r.error().kind, AiError::Kind::Other);
            EXPECT_NE(r.error().text.find("--dangerously-skip-permissions"), std::string::npos) << r.error().text;
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
        // Shows whether the refusal came before the run or the failure after it, which the error
        // text alone would not prove.
        EXPECT_EQ(ran("args"), c.runs);
    }

    fs::remove(bin_.bin() / "claude");
    // A missing agent is also a plain error of the completion, with the same message the status
    // gives.
    EXPECT_EQ(complete(""), std::unexpected(AiError::other(std::string(kClaudeNotFoundMessage))));
}

TEST_F(ClaudeLocal, OutputFloodIsATransportFailure) {
    // Seventy million zero bytes, more than the provider accepts as output. The run must end with
    // an error instead of collecting whatever arrives.
    agent(kSignedIn, "head -c 70000000 /dev/zero");
    auto r = complete("");
    ASSERT_FALSE(r);
    // The kind matters here: too much output is a failure of the exchange, not an answer that
    // could not be decoded.
    EXPECT_EQ(r.error().kind, AiError::Kind::Transport) << r.error().display();
}

// ---- settings and commands ---------------------------------------------------------------------

TEST_F(ClaudeLocal, SettingsFile) {
    // Without a file the default applies, and reading it must not create one.
    EXPECT_EQ(load_claude_local_settings(), ClaudeLocalSettings{"account-default"});
    EXPECT_FALSE(fs::exists(ai_data_dir() / "claude_local.toml")) << "loading wrote the file";

    auto set = test::call_body("claude_local_settings_set", ai::commands::claude_local_settings_set,
                               {{"settings", {{"model", "claude-opus-4-8"}, {"extra", 1}}}});
    ASSERT_TRUE(set.ok) << set.value;
    // The unknown key "extra" is accepted but not kept; the reply holds only what was stored.
    EXPECT_EQ(set.value, (Json{{"model", "claude-opus-4-8"}}));
    struct stat st {};
    ASSERT_EQ(::stat((ai_data_dir() / "claude_local.toml").c_str(), &st), 0);
    // Masked to the permission bits, since st_mode also carries the file type.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto get = test::call_body("claude_local_settings_get", ai::commands::claude_local_settings_get, Json::object());
    EXPECT_EQ(get.value, (Json{{"model", "claude-opus-4-8"}}));

    // The positional form is a record too.
    EXPECT_TRUE(test::call_body("claude_local_settings_set", ai::commands::claude_local_settings_set,
                                {{"settings", Json::array({"claude-haiku-4-5"})}})
                    .ok);
    // Kept to show that each refusal below leaves the stored file unchanged byte for byte.
    const std::string saved = test::read_file(ai_data_dir() / "claude_local.toml");

    // A model no agent has is refused in the check's words, one holding a control character, a
    // NUL among them, too.
    for (const std::string model :
         {std::string("CLAUDE-OPUS-4-8"), std::string("claude\x01x"), std::string("claude\0x", 8)}) {
        // The capitals show that model names are matched exactly, as the same name in lower case
        // was accepted above. The last model is built with an explicit length of 8, because a
        // plain C string would end at the NUL.
        auto refused = test::call_body("claude_local_settings_set", ai::commands::claude_local_settings_set,
                                       {{"settings", {{"model", model}}}});
        EXPECT_FALSE(refused.ok);
        // The refused name is repeated unaltered, control characters included, so the comparison
        // has to be between whole strings and not C strings.
        EXPECT_EQ(refused.value, "unsupported Claude model `" + model + "`");
        EXPECT_EQ(test::read_file(ai_data_dir() / "claude_local.toml"), saved);
    }

    // A bare string is not taken as shorthand for the model, although a one-element array is read
    // as the record; the error names the record that was expected.
    auto not_a_record = test::call_body("claude_local_settings_set", ai::commands::claude_local_settings_set,
                                        {{"settings", "claude-opus-4-8"}});
    EXPECT_FALSE(not_a_record.ok);
    EXPECT_NE(not_a_record.value.get<std::string>().find("struct ClaudeLocalSettings"), std::string::npos)
        << not_a_record.value;
    EXPECT_EQ(test::read_file(ai_data_dir() / "claude_local.toml"), saved);

    // The same check applies when the file is read, this time with "invalid argument: " in front,
    // which the set command does not add.
    settings_file("model = \"claude-9\"\n");
    auto bad = test::call_body("claude_local_settings_get", ai::commands::claude_local_settings_get, Json::object());
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value, "invalid argument: unsupported Claude model `claude-9`");

    // No file means defaults, but a file that exists without a model is an error; the missing key
    // is not filled in silently.
    settings_file("other = 1\n");
    auto missing = test::call_body("claude_local_settings_get", ai::commands::claude_local_settings_get, Json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.value.get<std::string>().starts_with("toml parse error: ")) << missing.value;
    EXPECT_NE(missing.value.get<std::string>().find("missing field `model`"), std::string::npos) << missing.value;
}

TEST_F(ClaudeLocal, TestCommandGoesThroughTheCompletionPath) {
    // The result is itself JSON inside a JSON string, so the message checked below has to be
    // unwrapped twice: once from the agent's output, once from the answer record.
    agent(kSignedIn, R"(echo '{"type":"result","result":"{\"answer\":\"QVX Claude subscription connection passed\",)"
                     R"(\"citations\":[]}"}')");
    auto r = test::call_body("claude_local_test", ai::commands::claude_local_test, Json::object());
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["message"], "QVX Claude subscription connection passed");
    // The command names no model of its own, so the stored choice applies, here the placeholder.
    EXPECT_EQ(r.value["model"], "account-default");
    EXPECT_TRUE(r.value["latency_ms"].is_number_unsigned());

    // Read before the script is replaced below; it shows both messages of the test, system first,
    // in the form build_claude_prompt gives them.
    const std::string prompt = test::read_file(rec("stdin"));
    EXPECT_NE(prompt.find("SYSTEM:\nReturn strict JSON only. Do not use markdown fences.\n\nUSER:\nReturn exactly "
                          "{\"answer\":\"QVX Claude subscription connection passed\",\"citations\":[]}.\n\n"),
              std::string::npos)
        << prompt;
    // Going through the completion path means the test is audited like any other request, under
    // its own feature and template names.
    expect_audited_test("claude_local", "claude-local-test", "claude_local_test_v1");

    agent("echo 'Not logged in'");
    auto refused = test::call_body("claude_local_test", ai::commands::claude_local_test, Json::object());
    EXPECT_FALSE(refused.ok);
    // The error reaches the caller as the bare text, so the user reads the same sentence as in the
    // status.
    EXPECT_EQ(refused.value, kNotSignedIn);

    agent(kSignedIn, "echo '   '");
    auto blank = test::call_body("claude_local_test", ai::commands::claude_local_test, Json::object());
    EXPECT_FALSE(blank.ok);
    // An error of the decode kind arrives with its prefix, unlike the refusal above.
    EXPECT_EQ(blank.value, "response decode error: Claude returned no final result");
}

TEST_F(ClaudeLocal, ConnectStartsTheOfficialSignIn) {
    // The script handles "auth login" in its second branch and writes the words to the file
    // signin, so the arguments can be checked without a real sign-in.
    agent(kSignedIn);
    expect_connect(ai::commands::claude_local_connect, "claude_local", "claude",
                   "Official Claude CLI sign-in started. Finish in the browser or terminal, then refresh status in "
                   "Quillmoor.",
                   "auth login", kClaudeNotFoundMessage);
}

}  // namespace
}  // namespace qm::ai
