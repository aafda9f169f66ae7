// User scripts run by their interpreters as the user saved them: what they print (standard
// output first), whatever their exit status; languages refused before anything starts; no
// input to wait for; the time limit ending the script with everything it started; and the cap
// on what is kept of each stream.
#include <signal.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "error_text.hpp"
#include "features/toolbox/automation/user_scripts.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {

class UserScripts : public ::testing::Test {
protected:
    // Saves a script and answers its id.
    std::string save(const std::string& language, const std::string& source) {
        // The counter gives each saved script its own id within a test, so one test can save
        // several.
        const std::string id = "scr_" + std::to_string(++count_);
        toolbox_automation_update([&](ToolboxAutomationStore& s) { s.scripts.push_back({id, "s", language, source, 1}); });
        return id;
    }
    test::TempEnv env_;
    int count_ = 0;
};

TEST_F(UserScripts, AnswersStandardOutputThenStandardErrorWhateverTheExitStatus) {
    // The error text is written first and still comes last, because the two streams are collected
    // apart and then joined. Exit status 3 isn't reported as an error.
    EXPECT_EQ(user_script_eval(save("bash", "echo err >&2; sleep 0.1; echo out; exit 3")), "out\nerr\n");
    // Octal 377 is the byte 0xFF, which isn't valid UTF-8; the answer holds U+FFFD in its place,
    // three bytes long. The expected literal is split so that "b" isn't read as part of the hex
    // escape.
    EXPECT_EQ(user_script_eval(save("bash", "printf 'a\\377b'")), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(user_script_eval(save("bash", "true")), "");
    for (const char* js : {"node", "js", "ts", "typescript"})
        EXPECT_EQ(user_script_eval(save(js, "console.log('from ' + 'node')")), "from node\n") << js;
}

TEST_F(UserScripts, TheSourceIsOneArgumentOfItsInterpreter) {
    // Newline and quotes arrive as they are, since the source is passed as a single argument and
    // no shell splits it.
    UserScript ps{"x", "n", "powershell", "Write-Output 'a b'\n\"q\"", 0};
    EXPECT_EQ(user_script_command(ps),
              (std::vector<std::string>{"powershell", "-NoProfile", "-Command", "Write-Output 'a b'\n\"q\""}));
    // A stand-in powershell on PATH records what it was given.
    test::TempDir bin;
    // Puts brackets around each argument, so a source split at its spaces would show up as extra
    // pairs.
    test::write_file(bin.path() / "powershell", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    ::chmod((bin.path() / "powershell").c_str(), 0755);
    env_.set("PATH", bin.path().string() + ":/usr/bin:/bin");
    EXPECT_EQ(user_script_eval(save("powershell", "Get-Date; 'x y'")), "[-NoProfile][-Command][Get-Date; 'x y']");
}

TEST_F(UserScripts, OtherLanguagesAndUnknownIdsAreRefusedBeforeAnythingStarts) {
    // Names are matched exactly, case included: "bash" and "node" run, "BASH" and "Node" don't.
    for (const char* language : {"sh", "BASH", "Node", "pwsh", "python", ""}) {
        const std::string id = save(language, "touch started");
        EXPECT_EQ(test::error_of([&] { user_script_eval(id); }),
                  std::string("invalid argument: unsupported script language: ") + language);
    }
    EXPECT_EQ(test::error_of([] { user_script_eval("scr_none"); }), "invalid argument: script scr_none not found");
    EXPECT_FALSE(std::filesystem::exists("started"));
    // The language is accepted this time, so the failure comes from starting the interpreter and
    // has another prefix.
    env_.set("PATH", "/nonexistent");
    const std::string text = test::error_of([&] { user_script_eval(save("bash", "true")); });
    EXPECT_TRUE(text.starts_with("script spawn: ")) << text;
}

TEST_F(UserScripts, AScriptThatReadsItsInputGetsNothingAndEnds) {
    // read returns 1 at the end of input and leaves the variable empty; with an open input it
    // would wait.
    EXPECT_EQ(user_script_eval(save("bash", "read -r line; echo \"read:$?:$line\"")), "read:1:\n");
}

TEST_F(UserScripts, TheTimeLimitEndsTheScriptAndWhatItStarted) {
    // Shortens the limit to 0.7 seconds. The sentence in the answer is fixed and still speaks of
    // ten minutes.
    env_.set("QVX_TEST_SCRIPT_LIMIT_MS", "700");
    // Six random digits make the sleep's command line unique, so pgrep can't match a process from
    // another run. They also make the sleep far longer than the test.
    const std::string marker = std::to_string(std::random_device{}() % 900000 + 100000);
    const std::string answer = user_script_eval(save("bash", "sleep 3" + marker + " & echo started; wait"));
    EXPECT_EQ(answer, "started\n[stopped after 10 minutes]");
    process::Command pgrep{.program = "pgrep", .args = {"-f", "sleep 3" + marker}};
    auto found = process::run(pgrep);
    ASSERT_TRUE(found);
    // pgrep exits with 1 when nothing matches; 0 would mean that the background sleep outlived its
    // script.
    EXPECT_EQ(found->exit_code, 1) << "still running: " << found->out;
}

TEST_F(UserScripts, EachStreamKeepsItsFirstSixteenMebibytes) {
    // 16777216 bytes, so the 17000000 that the script prints are 222784 too many.
    const std::size_t kept = 16u << 20;
    const std::string answer =
        user_script_eval(save("bash", "head -c 17000000 /dev/zero | tr '\\0' a; echo tail >&2"));
    // Ends the test on a wrong length, before substr could throw on an answer shorter than the
    // cap.
    ASSERT_EQ(answer.size(), kept + std::string("\n[... output cut ...]\ntail\n").size());
    EXPECT_EQ(answer.find_first_not_of('a'), kept);
    // The cut is marked where standard output stops, and the short error text follows whole, since
    // each stream has its own cap.
    EXPECT_EQ(answer.substr(kept), "\n[... output cut ...]\ntail\n");
}

}  // namespace
}  // namespace qm::toolbox
