// The local Grok provider against a fake `grok` first on a temporary PATH: the agent's output
// forms, its sign-in answers and sign-in file, the status probe, completions (arguments, a
// private prompt file per request, private scratch folder, model choice, every refusal and
// failure text, requests at once), the settings file, and the commands, the connection test going
// through the engine's completion path.
#include "features/ai/providers/grok_local.hpp"

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "features/ai/commands/grok_local_commands.hpp"
#include "features/ai/foundation.hpp"
#include "local_agent_fixture.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The three status texts are compared whole, by the status cases and by the refused completions,
// so a change of wording in the provider has to be made here too.
const std::string kReady = "Grok is signed in and ready for subscription-backed AI requests.";
// Doubles as the error text of a completion: an agent signed in with an API key is refused with
// the same words the status probe shows.
const std::string kApiKey =
    "Grok is signed in with an API key. Use the official Grok CLI to switch to a Grok subscription, then refresh "
    "status in Quillmoor.";
const std::string kNotSignedIn =
    "Grok is installed but not signed in. Connect through the official Grok CLI, then refresh status in Quillmoor.";

// ---- reading the agent -------------------------------------------------------------------------

TEST(GrokLocalOutput, AnswerAndUsageFromEachOutputForm) {
    // One printed output and what is read from it. The text is expected after trimming, and a
    // usage left as {} stands for output that reports no counts.
    struct Case {
        const char* name;
        std::string out;
        std::string text;
        Usage usage;
    };
    // The third usage number is the sum of the other two: 12 and 3 give 15, and a missing output
    // count is taken as 0, so 2 gives 2. Counts stop at the 32-bit maximum instead of wrapping:
    // 5000000000 becomes 4294967295, and adding a second 4294967295 leaves the total there as
    // well. In an array or in JSON lines the search is for the last element with an answer, so
    // trailing elements without one do no harm.
    const Case cases[] = {
        {"result object", R"({"result":"  answer  ","usage":{"input_tokens":12,"output_tokens":3}})", "answer",
         {12, 3, 15}},
        {"the chat spellings of the counts", R"({"output":"o","usage":{"prompt_tokens":4,"completion_tokens":5}})", "o",
         {4, 5, 9}},
        {"a present empty text hides the result: the raw output is the answer", R"( {"text":"","result":"filled"} )",
         R"({"text":"","result":"filled"})", {}},
        {"array: the last element that has an answer", R"([{"text":"first"},{"result":"last"},{"other":true}])", "last",
         {}},
        {"JSON lines: the last line with an answer, other lines skipped",
         "{\"text\":\"early\"}\r\n{\"result\":\"late\",\"usage\":{\"input_tokens\":2}}\r\nnot json\r\n{\"x\":1}\n",
         "late", {2, 0, 2}},
        {"message content parts joined", R"({"message":{"content":["Hello, ",{"text":"world"},{"image":1},7]}})",
         "Hello, world", {}},
        {"counts capped", R"({"text":"t","usage":{"input_tokens":5000000000,"output_tokens":4294967295}})", "t",
         {4294967295u, 4294967295u, 4294967295u}},
        {"a fractional first count is 0 without trying the second",
         R"({"text":"t","usage":{"input_tokens":2.5,"prompt_tokens":9,"output_tokens":"3"}})", "t", {0, 0, 0}},
        {"a bare JSON string is no answer object", R"("just a string")", R"("just a string")", {}},
        {"plain text", "\n  plain answer \n", "plain answer", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_grok_output(c.out);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->text, c.text);
        EXPECT_EQ(r->usage, c.usage);
    }
    // Output of nothing but whitespace is a decode error, unlike an object with an empty text,
    // whose raw JSON is handed back as the answer.
    EXPECT_EQ(parse_grok_output("\n \t"), std::unexpected(AiError::decode("Grok returned no final result")));
}

// Readings of what `grok models` prints, as JSON or as free text. The first field is true for a
// subscription sign-in alone, so an API key reads as false although its method is still reported.
TEST(GrokLocalOutput, SignInAnswersOfTheModelsRun) {
    struct Case {
        const char* text;
        GrokAuthReading reading;
    };
    // Methods come back in lower case but otherwise as spelled: "apiKey" gives "apikey", while the
    // phrase "API key" in plain text gives "api_key". A sign-in flag counts when it is a boolean;
    // with "loggedIn":"yes" the status phrase decides. In plain text a denial or an error line
    // outweighs a later "logged in" or "Signed in", and a bare list of models proves no sign-in.
    const Case cases[] = {
        {R"({"loggedIn":true,"authMethod":"OAuth"})", {true, "oauth"}},
        {R"({"loggedIn":true,"authMethod":"apiKey"})", {false, "apikey"}},
        {R"({"logged_in":true})", {true, std::nullopt}},
        {R"({"authenticated":false,"method":"OAuth"})", {false, "oauth"}},
        // The first method key present decides, whatever its type.
        {R"({"authMethod":null,"auth_method":"oauth","loggedIn":true})", {true, std::nullopt}},
        {R"({"status":"Signed in"})", {true, "oauth"}},
        {R"({"loggedIn":"yes","status":"logged out"})", {false, std::nullopt}},
        {R"({"auth_mode":"sso","status":"signed in"})", {true, "sso"}},
        // An API-key method is never taken for a subscription, whatever the status phrase says.
        {R"({"authMethod":"api_key","status":"Signed in"})", {false, "api_key"}},
        {R"({"other":1})", {false, std::nullopt}},
        {"You are not logged in. Please sign in (you will be logged in after).", {false, std::nullopt}},
        {"error: unrecognized subcommand 'models'", {false, std::nullopt}},
        {"error: unexpected argument 'models' found\nSigned in", {false, std::nullopt}},
        {"Please run `grok login` first", {false, std::nullopt}},
        {"Logged in with API key", {false, "api_key"}},
        {"Signed-in as you@example.com", {true, "oauth"}},
        {"auth: OAuth", {true, "oauth"}},
        {"grok-4.6\ngrok-4.5\n", {false, std::nullopt}},
        {"", {false, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_grok_auth_output(c.text), c.reading);
    }
}

// Readings of the sign-in file, which the status probe falls back on when the agent's own answer
// does not settle the matter.
TEST(GrokLocalOutput, SignInFileContents) {
    struct Case {
        const char* json;
        // nullopt means that no credential was found, which differs from a reading of false: the
        // latter is a credential that was found but is an API key.
        std::optional<GrokAuthReading> reading;
    };
    // A credential is a non-empty string, so the number 5 and the empty string are passed over and
    // a later field may still supply one. Without a mode the method is taken as "oauth". In the
    // case with "a" and "b", Json keeps its object keys sorted, so "a" is reached first although
    // it is written second, and its key without a mode gives oauth where "b" would have given an
    // API key.
    const Case cases[] = {
        {R"({"key":"k-123"})", GrokAuthReading{true, "oauth"}},
        {R"({"tokens":{"refresh_token":"r"}})", GrokAuthReading{true, "oauth"}},
        {R"({"refresh_token":""})", std::nullopt},
        {R"({"refresh_token":5,"access_token":"a","authMethod":"Browser"})", GrokAuthReading{true, "browser"}},
        {R"({"auth_mode":"api_key","key":"xai-1"})", GrokAuthReading{false, "api_key"}},
        // Nested objects in ascending key order; the inner object's own mode.
        {R"({"b":{"key":"k","auth_mode":"api key"},"a":{"key":"k"}})", GrokAuthReading{true, "oauth"}},
        {R"({"auth_mode":"api_key","accounts":[{"x":1},{"refresh_token":"r","auth_mode":"OAuth"}]})",
         GrokAuthReading{true, "oauth"}},
        {R"(["x", {"nothing":null}])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(grok_auth_from_json(Json::parse(c.json)), c.reading);
    }
}

TEST(GrokLocalOutput, ConnectionTestAnswer) {
    // The JSON object is found behind leading prose, and its answer is trimmed.
    EXPECT_EQ(extract_grok_test_answer(
                  R"(Here you go: {"answer":" QVX Grok subscription connection passed ","citations":[]})"),
              "QVX Grok subscription connection passed");
    // Text without a JSON object is accepted as the answer itself, trimmed.
    EXPECT_EQ(extract_grok_test_answer("  connection fine  "), "connection fine");
    EXPECT_EQ(extract_grok_test_answer(""),
              std::unexpected(std::string("Grok returned an empty connection-test response")));
}

TEST(GrokLocalRun, ArgumentsAndPrompt) {
    // The order matters as well as the content: the fake agent below recognises a completion run
    // by its first argument, --no-auto-update.
    const std::vector<std::string> fixed{"--no-auto-update", "--output-format", "json", "--cwd", "/s", "--prompt-file",
                                         "/s/p.txt", "--verbatim", "--permission-mode", "dontAsk", "--no-subagents",
                                         "--disable-web-search", "--no-memory", "--max-turns", "1"};
    EXPECT_EQ(build_grok_args("account-default", "/s", "/s/p.txt"), fixed);
    // "account-default" leaves the choice of model to the agent, so no -m is passed for it; a real
    // model name is appended after the fixed arguments.
    auto named = fixed;
    named.insert(named.end(), {"-m", "grok-4.5"});
    EXPECT_EQ(build_grok_args("grok-4.5", "/s", "/s/p.txt"), named);

    // The instructions fill the first line and a blank line follows, so the third line is the
    // first message's role in capitals with a colon. The fake agent depends on that layout to name
    // its record files.
    EXPECT_EQ(build_grok_prompt({{"system", "S"}, {"user", "U"}}),
              "You are the local Grok provider for Quillmoor. Use only the supplied conversation. Do not inspect "
              "files, call tools, or modify anything.\n\nSYSTEM:\nS\n\nUSER:\nU\n\n");
}

// ---- against a fake agent ----------------------------------------------------------------------

const std::string kModelsOAuth = R"(echo '{"loggedIn":true,"authMethod":"oauth"}')";
// The spaces around pong show that the answer is trimmed on its way through a completion; the
// counts add up to the 15 tokens expected later.
const std::string kAnswers = R"(echo '{"result":" pong ","usage":{"input_tokens":12,"output_tokens":3}}')";

// Puts a scripted `grok` first on PATH and reads back what each run recorded. A test calls agent()
// before anything that starts the agent, and may call it again to replace the script.
class GrokLocal : public test::LocalAgentTest {
protected:
    // A GROK_HOME inherited from the developer's shell would send the provider to another sign-in
    // file than the one a test writes under the temporary home.
    GrokLocal() { env_.set("GROK_HOME", std::nullopt); }

    // A fake agent: `models` answers "models", `print` the completion run. The completion run
    // records its arguments, working folder, standard input, the prompt file's path, mode and text
    // (in files named by the request's first message, so requests at once keep theirs apart).
    void agent(const std::string& models, const std::string& print = kAnswers,
               const std::string& version = "echo 'grok 0.9.1'") {
        // The scratch folder is written into the script as a literal path, so recording does not
        // depend on the environment or working folder the provider gives the agent.
        const std::string r = bin_.scratch().string();
        // The branch is chosen by the first argument. A completion run looks for the value after
        // --prompt-file and takes that file's third line as its tag: a first message from "user"
        // gives "USER:", hence files such as argsUSER: and promptUSER:. The prompt and its mode
        // have to be copied during the run, because the file is gone once the request ends. The
        // print commands come last so that their exit status becomes the agent's.
        bin_.write("grok", "R='" + r + "'\n" +
                               "case \"$1\" in\n"
                               "  --version) " + version + " ;;\n"
                               "  models) " + models + " ;;\n"
                               "  login) echo \"$*\" > \"$R/signin\" ;;\n"
                               "  --no-auto-update)\n"
                               "    prev=; file=\n"
                               "    for a in \"$@\"; do [ \"$prev\" = --prompt-file ] && file=$a; prev=$a; done\n"
                               "    tag=$(sed -n '3p' \"$file\")\n"
                               "    printf '%s\\n' \"$@\" > \"$R/args$tag\"; pwd -P > \"$R/cwd$tag\"\n"
                               "    cat > \"$R/stdin$tag\"; echo \"$file\" > \"$R/file$tag\"\n"
                               "    stat -c %a \"$file\" > \"$R/mode$tag\"; cp \"$file\" \"$R/prompt$tag\"\n"
                               "    " + print + " ;;\n"
                               "esac\n");
    }
    // Writes the file directly instead of through the settings command, which lets a test store a
    // model that the command would refuse.
    void settings_file(const std::string& text) { test::write_file(ai_data_dir() / "grok_local.toml", text); }
    // The text is written as given, so it may also be something that is not JSON.
    void auth_file(const fs::path& folder, const std::string& json) {
        fs::create_directories(folder);
        test::write_file(folder / "auth.json", json);
    }

    // The default message has the role "user", so tests that keep it find their records under the
    // tag "USER:".
    CompletionResult complete(const std::string& model, std::vector<Message> messages = {{"user", "ping"}}) {
        return LocalAgentTest::complete(ProviderKind::grok_local, model, std::move(messages));
    }
};

// The agent's answer and the sign-in file are combined here. A subscription reported by the agent
// settles it; otherwise a credential in the file decides, and without one the agent's reading
// stands.
TEST_F(GrokLocal, StatusOfTheAgent) {
    struct Case {
        const char* name;
        std::string models;
        std::string version;
        const char* home_auth;  // auth.json in ~/.grok, or nullptr
        LocalCliStatus status;
    };
    // The first case pairs an OAuth agent with an API-key file, so a probe that let the file win
    // would fail it. The version is a separate run: when it exits with 3, the agent still counts
    // as installed and only the version is absent. A file that is not JSON is treated like one
    // without a credential, not as a failure of the probe.
    const Case cases[] = {
        {"signed in, the file not consulted", kModelsOAuth, "printf '\\n grok 0.9.1 \\r\\n'",
         R"({"auth_mode":"api_key","key":"k"})", {true, true, "grok 0.9.1", "oauth", kReady}},
        {"an older agent without the models command, signed in by its file",
         "echo \"error: unrecognized subcommand 'models'\" >&2; exit 2", "echo 'grok 0.9.1'",
         R"({"refresh_token":"r"})", {true, true, "grok 0.9.1", "oauth", kReady}},
        {"API key, no file", "echo 'Logged in with API key'", "echo 'grok 0.9.1'", nullptr,
         {true, false, "grok 0.9.1", "api_key", kApiKey}},
        {"API-key method and a file without credential", R"(echo '{"loggedIn":true,"authMethod":"apiKey"}')",
         "exit 3", R"({"refresh_token":""})", {true, false, std::nullopt, "apikey", kApiKey}},
        {"the file's mode replaces the agent's", R"(echo '{"loggedIn":true,"authMethod":"apiKey"}')",
         "echo 'grok 0.9.1'", R"({"key":"k","auth_mode":"OAuth"})", {true, true, "grok 0.9.1", "oauth", kReady}},
        {"not signed in", "echo 'You are not logged in'", "echo 'grok 0.9.1'", R"(not json)",
         {true, false, "grok 0.9.1", std::nullopt, kNotSignedIn}},
        {"a models run that fails leaves the file to decide", "head -c 70000000 /dev/zero", "echo 'grok 0.9.1'",
         R"({"access_token":"a"})", {true, true, "grok 0.9.1", "oauth", kReady}},
    };
    const fs::path home_grok = env_.home() / ".grok";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's sign-in file; left in place, its refresh token would turn the
        // "API key, no file" case into a subscription.
        fs::remove_all(home_grok);
        if (c.home_auth) auth_file(home_grok, c.home_auth);
        agent(c.models, kAnswers, c.version);
        EXPECT_EQ(grok_local_status_probe(), c.status);
    }

    // GROK_HOME names the folder of the sign-in file; the one in the home folder is not read.
    agent("echo 'not logged in'");
    // A valid credential in the home folder makes the next check meaningful: the probe has to
    // report no sign-in in spite of it, since GROK_HOME names a folder that does not exist yet.
    auth_file(home_grok, R"({"key":"k"})");
    env_.set("GROK_HOME", (env_.root() / "grok-home").string());
    EXPECT_FALSE(grok_local_status_probe().authenticated);
    auth_file(env_.root() / "grok-home", R"({"refresh_token":"r"})");
    EXPECT_TRUE(grok_local_status_probe().authenticated);

    // The credential under GROK_HOME is still there, yet without the program the result is neither
    // installed nor signed in.
    fs::remove(bin_.bin() / "grok");
    EXPECT_EQ(grok_local_status_probe(),
              (LocalCliStatus{false, false, std::nullopt, std::nullopt, std::string(kGrokNotFoundMessage)}));
}

TEST_F(GrokLocal, CompletionReadsItsOwnPrivatePromptFile) {
    agent(kModelsOAuth);
    // The system message comes first, so this request's records carry the tag "SYSTEM:" instead of
    // the usual "USER:".
    std::vector<Message> messages{{"system", "Be brief."}, {"user", "ping"}};
    auto r = complete("grok-4.5", messages);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->provider, "grok_local");
    EXPECT_EQ(r->model, "grok-4.5");
    EXPECT_EQ(r->text, "pong");
    EXPECT_EQ(r->usage, (Usage{12, 3, 15}));
    EXPECT_EQ(r->request_id.size(), 36u);

    const std::string tag = "SYSTEM:";  // the prompt's third line
    const fs::path cwd = recorded("cwd" + tag);
    const fs::path file = recorded("file" + tag);
    expect_private_scratch(cwd, "quillmoor-grok-local");

    // The folder and the prompt file as the agent was told them.
    EXPECT_EQ(fs::canonical(file.parent_path()), cwd);
    // The script prints one argument per line, so the expected text is each argument followed by a
    // newline. The folder is taken from the prompt file's path as the agent received it, not from
    // cwd, which `pwd -P` has resolved and which may differ if the temporary folder lies behind a
    // symbolic link.
    std::string joined;
    for (const auto& a : build_grok_args("grok-4.5", file.parent_path(), file)) joined += a + "\n";
    EXPECT_EQ(test::read_file(rec("args" + tag)), joined);
    EXPECT_EQ(test::read_file(rec("prompt" + tag)), build_grok_prompt(messages));
    // Readable and writable by the owner alone, measured while the agent was running.
    EXPECT_EQ(recorded("mode" + tag), "600");
    EXPECT_EQ(test::read_file(rec("stdin" + tag)), "") << "the prompt travels in the file only";
    EXPECT_FALSE(fs::exists(file)) << "the prompt file outlived its request";
}

// A model named by the request comes before the stored one, and the stored one before
// "account-default". A request of nothing but blanks counts as naming none.
TEST_F(GrokLocal, ModelChoice) {
    struct Case {
        const char* settings;
        std::string request;
        std::string model;
        // Whether the agent is given -m; it is not when the result is "account-default".
        bool named;
    };
    // The last case shows that a named model is passed on untrimmed: the leading space of "
    // grok-4.5" survives in both the result and the argument.
    const Case cases[] = {
        {nullptr, "", "account-default", false},
        {nullptr, "account-default", "account-default", false},
        {"model = \"grok-4.3\"\n", " \t", "grok-4.3", true},
        {"model = \"grok-4.3\"\n", "grok-4.6", "grok-4.6", true},
        {nullptr, " grok-4.5", " grok-4.5", true},
    };
    agent(kModelsOAuth);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Each case starts without stored settings, so a nullptr really means no file and not the
        // file of the case before.
        fs::remove(ai_data_dir() / "grok_local.toml");
        if (c.settings) settings_file(c.settings);
        auto r = complete(c.request);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->model, c.model);
        const std::string args = test::read_file(rec("argsUSER:"));
        // Comparing the end of the list covers both outcomes: with a model the list ends in -m and
        // its name, and without one it has to stop right after the turn limit, which rules out a
        // trailing -m.
        EXPECT_EQ(args.ends_with(c.named ? "--max-turns\n1\n-m\n" + c.model + "\n" : "--max-turns\n1\n"), true) << args;
    }
}

TEST_F(GrokLocal, CompletionFailures) {
    struct Case {
        const char* name;
        std::string models;
        std::string print;
        std::string request_model;
        const char* settings;
        // An empty text marks the case whose message is checked in parts, because the wording
        // between its prefix and the missing field comes from the TOML error.
        AiError error;
        // Whether the completion run was started at all. Refusals over sign-in, settings or model
        // name have to come before it, so that no prompt is handed to the agent.
        bool runs;
    };
    // Stored settings are checked even if the request names a valid model, so grok-9 on disk
    // blocks a request for grok-4.6. A name like -h is refused because the agent could take it for
    // an option. With a failing exit the printed output becomes the error text, even when it looks
    // like an answer; with nothing printed, the exit status is reported instead.
    const Case cases[] = {
        {"not signed in", "echo 'not logged in'", kAnswers, "", nullptr, AiError::other(kNotSignedIn), false},
        {"API key", "echo 'Logged in with API key'", kAnswers, "", nullptr, AiError::other(kApiKey), false},
        {"stored model refused even when the request names one", kModelsOAuth, kAnswers, "grok-4.6",
         "model = \"grok-9\"\n", AiError::other("invalid argument: unsupported Grok model `grok-9`"), false},
        {"stored settings without a model", kModelsOAuth, kAnswers, "", "other = 1\n", AiError::other(""), false},
        {"option-like request model", kModelsOAuth, kAnswers, "-h", nullptr,
         AiError::other("unsupported model `-h`: a model name cannot start with \"-\""), false},
        {"failing exit after an answer", kModelsOAuth, "echo '{\"result\":\"an answer\"}'; exit 1", "", nullptr,
         AiError::other("{\"result\":\"an answer\"}"), true},
        {"killed by a signal", kModelsOAuth, "kill -9 $$", "", nullptr,
         AiError::other("Grok exited with status signal: 9 (SIGKILL)"), true},
        {"blank output", kModelsOAuth, "echo", "", nullptr, AiError::decode("Grok returned no final result"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scratch folder outlives a case, so an old record would make ran() report a run that
        // did not happen.
        fs::remove(rec("argsUSER:"));
        fs::remove(ai_data_dir() / "grok_local.toml");
        if (c.settings) settings_file(c.settings);
        agent(c.models, c.print);
        auto r = complete(c.request_model);
        ASSERT_FALSE(r);
        if (c.error.text.empty()) {
            EXPECT_EQ(r.error().kind, AiError::Kind::Other);
            EXPECT_TRUE(r.error().text.starts_with("toml parse error: ")) << r.error().text;
            EXPECT_NE(r.error().text.find("missing field `model`"), std::string::npos) << r.error().text;
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
        // For a refused request this shows that the refusal came before the agent was started, and
        // not merely that it was returned.
        EXPECT_EQ(ran("argsUSER:"), c.runs);
    }

    fs::remove(bin_.bin() / "grok");
    EXPECT_EQ(complete(""), std::unexpected(AiError::other(std::string(kGrokNotFoundMessage))));
}

TEST_F(GrokLocal, RequestsAtOnceKeepTheirPromptsApart) {
    // The pause makes the four runs overlap, so a prompt file shared between them would be
    // overwritten while in use. Echoing the tag ties each answer to the prompt that its run
    // actually read.
    agent(kModelsOAuth, R"(sleep 0.3; echo "{\"result\":\"$tag\"}")");
    constexpr int kRequests = 4;
    // Sized before the threads start: each thread writes its own element, the vector does not
    // grow, and the results are read after the joins, so no lock is needed.
    std::vector<CompletionResult> results(kRequests);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i)
        threads.emplace_back([&, i] { results[i] = complete("", {{"user-" + std::to_string(i), "question"}}); });
    for (auto& t : threads) t.join();

    std::set<std::string> files;
    for (int i = 0; i < kRequests; ++i) {
        // The messages use made-up roles, user-0 to user-3, because the role is what ends up on
        // the prompt's third line: "user-2" is recorded as "USER-2:".
        const std::string tag = "USER-" + std::to_string(i) + ":";
        ASSERT_TRUE(results[i]) << results[i].error().display();
        EXPECT_EQ(results[i]->text, tag) << "a request read another's prompt";
        EXPECT_EQ(test::read_file(rec("prompt" + tag)),
                  build_grok_prompt({{"user-" + std::to_string(i), "question"}}));
        files.insert(recorded("file" + tag));
    }
    // Four distinct paths in the set mean that no two requests were given the same prompt file.
    EXPECT_EQ(files.size(), static_cast<std::size_t>(kRequests));
}

// ---- settings and commands ---------------------------------------------------------------------

TEST_F(GrokLocal, SettingsFile) {
    // A missing file yields the default model, and loading does not write that default to disk.
    EXPECT_EQ(load_grok_local_settings(), GrokLocalSettings{"account-default"});
    EXPECT_FALSE(fs::exists(ai_data_dir() / "grok_local.toml"));

    auto set = test::call_body("grok_local_settings_set", ai::commands::grok_local_settings_set,
                               {{"settings", {{"model", "grok-4.6"}}}});
    ASSERT_TRUE(set.ok) << set.value;
    EXPECT_EQ(set.value, (Json{{"model", "grok-4.6"}}));
    EXPECT_EQ(load_grok_local_settings(), GrokLocalSettings{"grok-4.6"});
    // Kept byte for byte, to show that the refused changes below leave the stored settings
    // untouched.
    const std::string saved = test::read_file(ai_data_dir() / "grok_local.toml");

    // A NUL is one more text no model has, refused in the same words.
    for (const std::string model :
         {std::string("Grok-4.6"), std::string(" grok-4.6"), std::string("grok-4.6\0x", 10)}) {
        // Names have to match exactly, so a capital letter or a leading space is enough for a
        // refusal. The third name is built with its length, 8 characters plus the NUL and the x,
        // since a plain C string would end at the NUL and become the supported grok-4.6.
        SCOPED_TRACE(model);
        auto refused = test::call_body("grok_local_settings_set", ai::commands::grok_local_settings_set,
                                       {{"settings", {{"model", model}}}});
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.value, fmt::format("unsupported Grok model `{}`", model));
        EXPECT_EQ(test::read_file(ai_data_dir() / "grok_local.toml"), saved);
    }

    settings_file("model = \"grok-9\"\n");
    // A stored model that is not supported is reported, not replaced by the default. The text
    // carries an "invalid argument: " prefix here, which the refusal from the set command does not
    // have.
    auto bad = test::call_body("grok_local_settings_get", ai::commands::grok_local_settings_get, Json::object());
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value, "invalid argument: unsupported Grok model `grok-9`");

    // A model of the wrong JSON type is refused too; just the refusal is checked, not its wording.
    auto not_a_record = test::call_body("grok_local_settings_set", ai::commands::grok_local_settings_set,
                                        {{"settings", {{"model", 4}}}});
    EXPECT_FALSE(not_a_record.ok);
}

TEST_F(GrokLocal, TestCommandGoesThroughTheCompletionPath) {
    agent(kModelsOAuth,
          R"(echo 'Sure: {"answer":"QVX Grok subscription connection passed","citations":[]}')");
    // The connection test takes no model of its own, so it exercises the stored one, which is the
    // one ordinary requests without a model would use.
    settings_file("model = \"grok-4.3\"\n");
    auto r = test::call_body("grok_local_test", ai::commands::grok_local_test, Json::object());
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["message"], "QVX Grok subscription connection passed");
    EXPECT_EQ(r.value["model"], "grok-4.3");
    // The latency differs from run to run, so its type is checked and not its value.
    EXPECT_TRUE(r.value["latency_ms"].is_number_unsigned());
    const std::string asked = R"(Return exactly {"answer":"QVX Grok subscription connection passed","citations":[]}.)";
    // The prompt recorded by the agent shows that the command sent its messages through the same
    // prompt file as any other completion.
    EXPECT_EQ(test::read_file(rec("promptSYSTEM:")),
              build_grok_prompt({{"system", "Return strict JSON only. Do not use markdown fences."}, {"user", asked}}));
    expect_audited_test("grok_local", "grok-local-test", "grok_local_test_v1");

    // Replaces the script while the settings stay. The run prints nothing, so the error is built
    // from the exit status, whose own text "exit status: 4" accounts for the repeated word in the
    // message.
    agent(kModelsOAuth, "exit 4");
    auto failed = test::call_body("grok_local_test", ai::commands::grok_local_test, Json::object());
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value, "Grok exited with status exit status: 4");
}

// The script's login branch writes its arguments to a file named signin, which leaves a trace of
// the sign-in being started with "login" and nothing more.
TEST_F(GrokLocal, ConnectStartsTheOfficialSignIn) {
    agent(kModelsOAuth);
    expect_connect(ai::commands::grok_local_connect, "grok_local", "grok",
                   "Official Grok CLI sign-in started. Finish in the browser or terminal, then refresh status in "
                   "Quillmoor.",
                   "login", kGrokNotFoundMessage);
}

}  // namespace
}  // namespace qm::ai
