// A terminal or the file manager opened at a repository: fake programs on a private PATH record
// the argument lists they were started with.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dispatch_call.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using call::Json;

class DesktopCommands : public ::testing::Test {
protected:
    DesktopCommands() {
        GitRepo git(repo());
        fs::create_directories(bin());
        env_.set("PATH", bin().string());
        fs::create_directories(repo() / "src" / "deep");
        write_file(repo() / "src" / "main.c", "int main;\n");
    }
    fs::path bin() const { return env_.root() / "bin"; }
    fs::path repo() const { return fs::canonical(env_.root()) / "work" / "my repo"; }
    fs::path record(const std::string& program) const { return env_.root() / (program + ".args"); }

    // A program that writes each of its arguments on a line of its own to its record file.
    void install(const std::string& program) {
        write_file(bin() / program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                        record(program).string() + ".tmp'\n/bin/mv '" + record(program).string() +
                                        ".tmp' '" + record(program).string() + "'\n");
        fs::permissions(bin() / program, fs::perms::owner_all);
    }
    // The arguments the program was started with, once it has run; nullopt when it never ran.
    std::optional<std::vector<std::string>> started(const std::string& program, bool expect = true) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(expect ? 10 : 1);
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(record(program))) return split_lines(read_file(record(program)));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
    static std::vector<std::string> split_lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t nl = text.find('\n', i);
            lines.push_back(text.substr(i, nl - i));
            i = nl + 1;
        }
        return lines;
    }
    TempEnv env_;
};

TEST_F(DesktopCommands, OpenInShellStartsTheFirstTerminalThatExists) {
    install("xterm");
    install("konsole");
    EXPECT_EQ(call_result<Json>("open_in_shell", {{"path", repo().string()}}), nullptr);
    EXPECT_EQ(started("konsole"), (std::vector<std::string>{"--workdir", repo().string()}));
    EXPECT_EQ(started("xterm", false), std::nullopt);

    // A default terminal that names no known one is only started in the folder.
    install("x-terminal-emulator");
    EXPECT_EQ(call_result<Json>("open_in_shell", {{"path", (repo() / "src" / "..").string()}}), nullptr);
    EXPECT_EQ(started("x-terminal-emulator"), std::vector<std::string>{});
}

TEST_F(DesktopCommands, OpenInShellFailsWhenTheTerminalEndsAtOnce) {
    // The real xterm with no display to open on ends at once: that is no terminal opened.
    fs::create_symlink("/usr/bin/xterm", bin() / "xterm");
    env_.set("DISPLAY", std::nullopt);
    const std::string failure = call_failure("open_in_shell", {{"path", repo().string()}});
    EXPECT_TRUE(failure.starts_with("No terminal opened: xterm ended at once with exit code 1: xterm:")) << failure;
    EXPECT_NE(failure.find("DISPLAY is not set"), std::string::npos) << failure;
}

TEST_F(DesktopCommands, OpenInShellRefusesNonFoldersAndReportsWhenNoTerminalStarts) {
    install("xterm");
    // The window sees the sanitised text: the path itself is left out.
    for (const fs::path& bad : {repo() / "src" / "main.c", repo() / "missing", fs::path()}) {
        EXPECT_TRUE(call_failure("open_in_shell", {{"path", bad.string()}}).starts_with("invalid argument: not a directory"))
            << bad;
    }
    EXPECT_EQ(started("xterm", false), std::nullopt);

    fs::remove(bin() / "xterm");
    write_file(bin() / "gnome-terminal", "not executable");  // present but cannot be started
    EXPECT_EQ(call_failure("open_in_shell", {{"path", repo().string()}}),
              "No terminal could be started. Install one of x-terminal-emulator, gnome-terminal, konsole or xterm.");
    EXPECT_FALSE(dispatch_call("open_in_shell", Json::object()).ok);
}

TEST_F(DesktopCommands, RevealOpensTheFolderThatHoldsTheFile) {
    install("xdg-open");
    struct Case {
        std::string file;
        fs::path opened;
    };
    const std::vector<Case> cases = {
        {"src/main.c", repo() / "src"},
        {"src", repo()},
        {"src/deep", repo() / "src"},
        {"", repo().parent_path()},
        {".", repo().parent_path()},
    };
    for (const auto& c : cases) {
        fs::remove(record("xdg-open"));
        EXPECT_EQ(call_result<Json>("reveal_repo_file", {{"path", repo().string()}, {"file", c.file}}), nullptr) << c.file;
        EXPECT_EQ(started("xdg-open"), std::vector<std::string>{c.opened.string()}) << c.file;
    }
}

TEST_F(DesktopCommands, RevealRefusesEscapesAndReportsAMissingOpener) {
    install("xdg-open");
    EXPECT_EQ(call_failure("reveal_repo_file", {{"path", repo().string()}, {"file", "../x"}}),
              "invalid argument: path '../x' escapes the repo root");
    EXPECT_EQ(started("xdg-open", false), std::nullopt);

    fs::remove(bin() / "xdg-open");
    std::string failure = call_failure("reveal_repo_file", {{"path", repo().string()}, {"file", "src/main.c"}});
    EXPECT_TRUE(failure.starts_with("io error: ")) << failure;
}

TEST_F(DesktopCommands, ShellExtensionIsNotOnThisPlatform) {
    EXPECT_EQ(dispatch_call<nlohmann::ordered_json>("shell_ext_status", Json::object()).text,
              R"({"registered":false,"dll_path":null,"dll_present":false})");
    EXPECT_EQ(call_failure("shell_ext_install", Json::object()), "Shell extension is Windows-only");
    EXPECT_EQ(call_failure("shell_ext_uninstall", Json::object()), "Shell extension is Windows-only");
}

}  // namespace
}  // namespace qm::test
