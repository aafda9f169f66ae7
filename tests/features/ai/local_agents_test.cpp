// What the local agent providers share: finding a client on PATH, the message of a failed run,
// version lines, API-key sign-in, the prompt form and model rule, the refusal of option-like
// models, private scratch folders with one prompt file per request, and the command results as
// written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "core/records/record.hpp"
#include "fake_agent.hpp"
#include "features/ai/providers/local_agents.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;

// Runs the test body in `dir` and comes back.
class InFolder {
public:
    // `old_` is initialised before the body runs, so it holds the folder from before the change.
    // The working folder belongs to the whole process, not to one thread.
    explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    // Runs also when a failed assertion leaves the test early, so later tests do not start in the
    // wrong folder.
    ~InFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

TEST(CliSearchPath, FollowsPathOrderAndTakesOnlyRegularFiles) {
    test::TempEnv env;
    test::TempDir root;
    const fs::path a = root.path() / "a", b = root.path() / "b", c = root.path() / "c";
    fs::create_directories(a / "grok");  // a folder of the sought name is skipped
    fs::create_directories(b);
    fs::create_directories(c);
    // The file gets mode 0644 and is still expected as the result below: the search asks for a
    // regular file and does not look at the execute bits.
    test::write_file(b / "grok", "not even executable");
    ::chmod((b / "grok").c_str(), 0644);
    // A second "grok" further along PATH, which must not win over the one in `b`.
    test::write_file(c / "grok", "later");
    test::write_file(c / "target", "");
    fs::create_symlink(c / "target", b / "claude");

    env.set("PATH", a.string() + ":" + b.string() + ":" + c.string());
    EXPECT_EQ(cli_search_path({"grok"}), b / "grok");
    EXPECT_EQ(cli_search_path({"claude"}), b / "claude");  // a link to a regular file counts
    // Within a folder the names' order counts; across folders PATH's order does.
    EXPECT_EQ(cli_search_path({"claude", "grok"}), b / "claude");
    // "missing" is in none of the folders; that does not end the search, and the next name is
    // still found.
    EXPECT_EQ(cli_search_path({"missing", "target"}), c / "target");
    EXPECT_EQ(cli_search_path({"missing"}), std::nullopt);

    // `c` is still on PATH, so the link is met, but it leads to no file and does not count.
    fs::create_symlink(root.path() / "nowhere", c / "dangling");
    EXPECT_EQ(cli_search_path({"dangling"}), std::nullopt);
}

TEST(CliSearchPath, EmptyEntryMeansTheWorkingFolderAndNoPathFindsNothing) {
    test::TempEnv env;
    test::TempDir here;
    test::write_file(here.path() / "codex", "");
    // Declared after `here`, so it is destroyed first: the process leaves the temporary folder
    // before that is removed.
    InFolder in(here.path());
    // A PATH that is set but empty is one empty entry. The result is the bare relative name, with
    // no folder put before it.
    env.set("PATH", "");
    EXPECT_EQ(cli_search_path({"codex"}), fs::path("codex"));
    // The empty entry here is the one between the two colons.
    env.set("PATH", "/nonexistent::/also-not");
    EXPECT_EQ(cli_search_path({"codex"}), fs::path("codex"));
    // An unset PATH is not the same as an empty one: nothing is found, although "codex" lies in
    // the working folder.
    env.set("PATH", std::nullopt);
    EXPECT_EQ(cli_search_path({"codex"}), std::nullopt);
}

// Builds the output of a run that ended either with an exit code or, with `code` left empty, by a
// signal.
CliOutput finished(std::string out, std::string err, std::optional<int> code, std::optional<int> signal = {}) {
    return CliOutput{CliExitStatus{code, signal, false}, std::move(out), std::move(err)};
}

TEST(CliFailureMessage, PrefersStandardErrorThenOutputThenTheStatus) {
    // The message is cut by characters, not bytes: 3000 two-byte characters become 2000, which are
    // 4000 bytes. A cut at 2000 bytes would keep only 1000 of them.
    std::string long_err;
    for (int i = 0; i < 3000; ++i) long_err += "\xc3\xa9";  // é, two bytes each
    std::string first_2000;
    for (int i = 0; i < 2000; ++i) first_2000 += "\xc3\xa9";
    struct Case {
        const char* label;
        CliOutput run;
        std::string expected;
    };
    // Standard error wins if it has more than white space, otherwise the output is used, both
    // trimmed. Only when both are blank does the label appear, with the exit code or signal. A
    // byte that is not valid UTF-8 becomes the replacement character, EF BF BD.
    const Case cases[] = {
        {"Claude", finished("out", "  problem here \n", 1), "problem here"},
        {"Claude", finished("  \n word \n\n", " \t\n", 1), "word"},
        {"Grok", finished("", long_err, 1), first_2000},
        {"Claude", finished(" \n", "", 2), "Claude exited with status exit status: 2"},
        {"Grok", finished("", "", std::nullopt, 9), "Grok exited with status signal: 9 (SIGKILL)"},
        {"Codex", finished("", "bad \xff byte", 1), "bad \xef\xbf\xbd byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.substr(0, 40));
        EXPECT_EQ(cli_failure_message(c.label, c.run), c.expected);
    }
}

TEST(FirstOutputLine, SkipsBlankLinesAndTrims) {
    EXPECT_EQ(first_output_line("\n  \r\ncodex-cli 1.2.3 \r\nnext\n"), "codex-cli 1.2.3");
    // Blank lines alone give no value, not an empty string, so a caller can tell that no version
    // was printed.
    EXPECT_EQ(first_output_line("\n \r\n\t\n"), std::nullopt);
    EXPECT_EQ(first_output_line(""), std::nullopt);
    EXPECT_EQ(first_output_line("v\xff"), "v\xef\xbf\xbd");
}

TEST(IsApiKeyAuth, NeedsBothWordsInAnyCaseAndOrder) {
    struct Case {
        std::optional<std::string> method;
        bool expected;
    };
    // The words are sought as parts of the text, so "apiKey" and "api_key" match without a space.
    // "keychain" has "key" but no "api", and a missing method is simply no match.
    const Case cases[] = {
        {"API Key", true}, {"key for the api", true}, {"apiKey", true}, {"api_key", true},
        {"API", false},    {"keychain", false},       {"oauth", false}, {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method.value_or("(none)"));
        EXPECT_EQ(is_api_key_auth(c.method), c.expected);
    }
}

TEST(LocalAgentPrompt, RolesUpperCasedAndContentsUnchanged) {
    EXPECT_EQ(build_local_agent_prompt("Intro.", {}), "Intro.\n\n");
    // Each message is its role in capitals, a colon, a line feed, the content and a blank line.
    // Content that looks like a role is not escaped, and an empty one keeps its place. The ß
    // becomes SS, so capitals follow Unicode and not single bytes. The literal is split after \x9f
    // because the "e" would otherwise be read as another hex digit.
    EXPECT_EQ(build_local_agent_prompt("Intro.", {{"system", "Be brief."},
                                                  {"user", "USER:\nnot a role"},
                                                  {"assistant", ""},
                                                  {"stra\xc3\x9f" "e", "x"}}),
              "Intro.\n\nSYSTEM:\nBe brief.\n\nUSER:\nUSER:\nnot a role\n\nASSISTANT:\n\n\nSTRASSE:\nx\n\n");
}

TEST(LocalAgentModel, RequestModelUnlessBlankOrAccountDefault) {
    EXPECT_EQ(choose_local_agent_model("gpt-x", "account-default"), "gpt-x");
    EXPECT_EQ(choose_local_agent_model(" gpt-x ", "s"), " gpt-x ");  // used untrimmed
    EXPECT_EQ(choose_local_agent_model("  ", "s"), "s");
    EXPECT_EQ(choose_local_agent_model("", "s"), "s");
    // "account-default" in a request counts like a blank model and gives way to the second
    // argument.
    EXPECT_EQ(choose_local_agent_model("account-default", "s"), "s");
}

TEST(LocalAgentModel, OptionLikeOrControlCharacterModelsAreRefused) {
    // No value means the model is accepted; a refusal returns a value.
    EXPECT_EQ(refuse_local_agent_model("gpt-5.6-sol"), std::nullopt);
    EXPECT_EQ(refuse_local_agent_model("account-default"), std::nullopt);
    // Letters outside ASCII pass, while the control character U+0085 (bytes C2 85) is refused
    // below, so the check cannot simply refuse every byte above 0x7F.
    EXPECT_EQ(refuse_local_agent_model("modèle"), std::nullopt);
    // A hyphen is refused only at the start, as "gpt-5.6-sol" passes above. The string with a NUL
    // is given its length of 3, since it would otherwise end after the "a".
    for (const std::string& bad : std::vector<std::string>{"-c", "--dangerously-bypass", "gpt\n--x", std::string("a\0b", 3), "tab\there", "del\x7f",
                            "c1\xc2\x85"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(refuse_local_agent_model(bad), std::nullopt);
    }
}

class ScratchFolder : public ::testing::Test {
protected:
    // The folder "t" is not created here, so the code under test has to cope with a TMPDIR that
    // does not exist yet.
    ScratchFolder() { env_.set("TMPDIR", (tmp_.path() / "t").string()); }
    fs::path expected() const { return tmp_.path() / "t" / ("quillmoor-test-local-" + std::to_string(::geteuid())); }

    test::TempEnv env_;
    test::TempDir tmp_;
};

TEST_F(ScratchFolder, CreatedPrivatePerUserUnderTmpdir) {
    ::umask(022);
    auto dir = local_agent_scratch_dir("quillmoor-test-local");
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, expected());
    struct stat st {};
    ASSERT_EQ(::stat(dir->c_str(), &st), 0);
    // The mask 07777 also takes in the set-user, set-group and sticky bits, so none of these may
    // be set either.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Used again as it is.
    EXPECT_EQ(local_agent_scratch_dir("quillmoor-test-local"), dir);
}

TEST_F(ScratchFolder, OursOpenToOthersIsMadePrivate) {
    fs::create_directories(expected());
    ::chmod(expected().c_str(), 0777);
    // The folder belongs to the user running the test, so its open mode is repaired and not a
    // reason to refuse it.
    ASSERT_TRUE(local_agent_scratch_dir("quillmoor-test-local"));
    struct stat st {};
    ASSERT_EQ(::stat(expected().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(ScratchFolder, PlantedLinkOrFileIsRefused) {
    const fs::path elsewhere = tmp_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(expected().parent_path());
    // The link leads to a real folder of the same user, so a check that followed it would find
    // nothing to object to. The entry itself has to be examined.
    fs::create_directory_symlink(elsewhere, expected());
    auto linked = local_agent_scratch_dir("quillmoor-test-local");
    EXPECT_FALSE(linked);
    // Removes the link, not the folder it leads to, and frees the name for the plain file.
    fs::remove(expected());
    test::write_file(expected(), "");
    EXPECT_FALSE(local_agent_scratch_dir("quillmoor-test-local"));
}

TEST_F(ScratchFolder, SomeoneElsesFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    fs::create_directories(expected());
    // As root the process could write to this folder anyway, so the refusal has to come from
    // comparing the owner and not from a permission error.
    ASSERT_EQ(::chown(expected().c_str(), 65534, 65534), 0);
    auto dir = local_agent_scratch_dir("quillmoor-test-local");
    ASSERT_FALSE(dir);
    EXPECT_NE(dir.error().find("belongs to another user"), std::string::npos);
}

TEST_F(ScratchFolder, EachPromptFileIsNewPrivateAndRemovedAfterUse) {
    ::umask(0);
    auto dir = local_agent_scratch_dir("quillmoor-test-local");
    ASSERT_TRUE(dir);
    // Declared outside the block so that the path is still known once the file object is gone.
    fs::path kept;
    {
        auto file = write_scratch_prompt_file(*dir, "the prompt");
        ASSERT_TRUE(file) << file.error();
        kept = file->path();
        EXPECT_EQ(kept.parent_path(), *dir);
        EXPECT_EQ(test::read_file(kept), "the prompt");
        struct stat st {};
        ASSERT_EQ(::lstat(kept.c_str(), &st), 0);
        // The process mask is 0 here, so nothing but the mode asked for by the code can keep group
        // and others out.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // The end of the block destroyed the file object, and that removes the file.
    EXPECT_FALSE(fs::exists(kept));

    // Requests at once never share a file.
    std::vector<std::thread> threads;
    // Sized before the threads start: each thread writes only its own element and nothing is
    // reallocated, so no lock is needed.
    std::vector<std::string> names(16);
    std::vector<std::string> contents(16);
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&, i] {
            auto file = write_scratch_prompt_file(*dir, "prompt " + std::to_string(i));
            // A failed write leaves this thread's entries empty, and the comparison of contents
            // below then fails for it.
            if (!file) return;
            names[i] = file->path().string();
            // Holds the file open to a clash for a while: had two threads been given one name, the
            // later prompt would replace the earlier one before it is read back.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            contents[i] = test::read_file(file->path());
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(contents[i], "prompt " + std::to_string(i));
    // Every file object ended with its thread, so no prompt may be left behind in the folder.
    EXPECT_TRUE(fs::is_empty(*dir));
}

TEST(LocalAgentResults, WrittenWithEveryKeyInOrder) {
    // The two empty optionals must be written as null and not left out, so a reader finds the same
    // keys in every result.
    LocalCliStatus status{true, false, std::nullopt, std::nullopt, "m"};
    EXPECT_EQ(records::to_json(status),
              R"({"installed":true,"authenticated":false,"version":null,"auth_mode":null,"message":"m"})");
    EXPECT_EQ(records::to_json(LocalCliTestResult{"ok", "model", 12}),
              R"({"message":"ok","model":"model","latency_ms":12})");
    EXPECT_EQ(records::to_json(CodexLocalTestResult{"ok", "m", "high", "fast", 7}),
              R"({"message":"ok","model":"m","reasoning_effort":"high","speed":"fast","latency_ms":7})");
    EXPECT_EQ(records::to_json(LocalCliConnectResult{"codex_local", true, "go"}),
              R"({"provider":"codex_local","started":true,"message":"go"})");
}

}  // namespace
}  // namespace qm::ai
