// The IDE's outside programs: the tool runner's limits (time, output, a grandchild holding the
// pipes), the version probes and finders, task detection over a table of manifests and task runs
// behind the trust gate, the language tool survey, and project diagnostics with the real
// compilers and interpreters of this machine (stubs on a test PATH for what it cannot have).
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/ide/diagnostics.hpp"
#include "features/ide/language_tools.hpp"
#include "features/ide/tasks.hpp"
#include "features/ide/tool_runner.hpp"
#include "features/ide/trust.hpp"
#include "files.hpp"
#include "planted_clone.hpp"
#include "process_state.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;

// Shared setup for the TEST_F cases below, built anew for each of them: root_ is the repository
// handed to the code under test and stubs_ a sibling folder of fake programs. The stubs stand
// outside root_, so a tool found there counts as one from the search path, not as one the project
// ships.
class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder is made canonical first and "repo" added after, because
        // fs::canonical throws on a path that does not exist yet. Having no links in root_ matters
        // to the tests that compare returned paths with it as plain text, such as the
        // find_node_bin and tool_runs checks.
        root_ = fs::canonical(env_.root()) / "repo";
        stubs_ = fs::canonical(env_.root()) / "stubs";
        fs::create_directories(root_);
        fs::create_directories(stubs_);
        // The stubs come first, so a script written there hides a real program of the same name,
        // even in the middle of a test. Programs without a stub, such as sh, cc or go, are still
        // found in the rest of the search path.
        env_.set("PATH", stubs_.string() + ":" + std::getenv("PATH"));
    }
    void write(const std::string& rel, const std::string& text) { test::write_file(root_ / rel, text); }
    // An executable shell script.
    static void script(const fs::path& path, const std::string& body) {
        test::write_file(path, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms(0755));
    }
    // The locked test tools (tests/support/npm) linked into the fixture's node_modules/.bin.
    void link_node_tool(const std::string& name) {
        const fs::path tool = test::source_dir() / "tests/support/npm/node_modules/.bin" / name;
        // A failed ASSERT returns from this helper alone, not from the test that called it, so the
        // caller goes on without the link and its later checks fail as well.
        ASSERT_TRUE(fs::exists(tool)) << tool << ": run scripts/setup.sh";
        fs::create_directories(root_ / "node_modules/.bin");
        fs::create_symlink(tool, root_ / "node_modules/.bin" / name);
    }
    // Returns a reference into the list, so the list must outlive it and must not be a temporary.
    // Labels may repeat: with two go.mod files there are two "go test" tasks, and the first in
    // list order is the one returned.
    const IdeTask& task(const IdeTaskList& list, const std::string& label) {
        for (const IdeTask& t : list.tasks)
            if (t.label == label) return t;
        ADD_FAILURE() << "no task " << label;
        // Static, so the reference stays valid after the return. The test is already marked as
        // failed and carries on with an empty task instead of crashing.
        static IdeTask none;
        return none;
    }

    test::TempEnv env_;
    fs::path root_, stubs_;
};

// The manifests the task list reads are read where the gate's walk judged them: with a folder
// trading places with a link to a private folder, none of the private folder's scripts or make
// targets becomes a task.
TEST_F(ToolsTest, TasksRacedByAFolderSwappedForALinkNeverReadThroughIt) {
    const std::string secret(test::kPrivateName);
    write("d/package.json", R"({"scripts":{"shown":"node x.js"}})");
    write("d/Makefile", "built:\n\ttrue\n");
    const fs::path outside = env_.root() / "private";
    test::write_file(outside / "package.json", "{\"scripts\":{\"" + secret + "\":\"node y.js\"}}");
    test::write_file(outside / "Makefile", secret + ":\n\ttrue\n");
    // The callback is one full read of the repository, folded into a single string. A script's
    // label is its bare name and a make target's is "make " and the name, so the private name
    // would show up in that string whichever manifest it leaked from.
    const test::ReaderRace race = test::race_reader(root_ / "d", outside, [&] {
        std::string labels;
        for (const IdeTask& t : detect_ide_tasks(root_, std::nullopt).tasks) labels += t.label + "\n";
        return labels;
    });
    EXPECT_EQ(race.leaks, 0);
    // These two checks give the zero above its meaning: no leak would also be seen if no read had
    // returned anything or if the folder had never been swapped during the reads.
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

TEST_F(ToolsTest, RunnerLimitsTimeAndOutput) {
    EXPECT_EQ(test::error_of([&] { run_tool_with_timeout({}, root_, 5); }), "invalid argument: command is required");
    // A program that cannot be found is an error thrown to the caller. It must not come back as a
    // result with an exit code, which would look like a tool that ran and failed.
    EXPECT_EQ(test::error_of([&] { run_tool_with_timeout({"no-such-tool-here"}, root_, 5); }),
              "io error: No such file or directory (os error 2)");

    auto three = run_tool_with_timeout({"sh", "-c", "printf out; printf err >&2; exit 3"}, root_, 5);
    EXPECT_EQ(three.exit_code, 3);
    EXPECT_EQ(three.stdout_text, "out");
    EXPECT_EQ(three.stderr_text, "err");
    EXPECT_FALSE(three.timed_out);

    auto killed = run_tool_with_timeout({"sh", "-c", "kill -9 $$"}, root_, 5);
    // The shell kills itself by its own process id, so it ends by a signal and has no exit code to
    // report. Callers have to treat a missing code as a failure and can tell it from a time-out by
    // timed_out.
    EXPECT_EQ(killed.exit_code, std::nullopt);

    // A megabyte comes back at once, cut and flagged; the child is not held on a full pipe.
    auto flood = run_tool_with_timeout({"sh", "-c", "head -c 1048576 /dev/zero | tr '\\0' a"}, root_, 60);
    // A pipeline's exit status is that of its last command, here tr. Zero therefore shows that tr
    // could write the whole megabyte: the runner went on reading past its limit and threw the rest
    // away, where closing the pipe would have ended tr with an error.
    EXPECT_EQ(flood.exit_code, 0);
    EXPECT_EQ(flood.stdout_text.size(), kToolOutputLimit);
    EXPECT_TRUE(flood.stdout_truncated);
    EXPECT_FALSE(flood.timed_out);

    struct Case {
        std::string printf_arg;
        std::size_t size;
        bool truncated;
    };
    // The edges of the limit. Exactly the limit is whole and not flagged, and one byte more is cut
    // and flagged. In the last case limit - 1 letters and the two bytes of "é" make limit + 1; a
    // cut at the limit would leave half a character, so the text ends at limit - 1.
    for (const Case& c : std::vector<Case>{
             {fmt::format("head -c {} /dev/zero | tr '\\0' a", kToolOutputLimit), kToolOutputLimit, false},
             {fmt::format("head -c {} /dev/zero | tr '\\0' a", kToolOutputLimit + 1), kToolOutputLimit, true},
             // "é" straddling the limit: the cut falls before it.
             {fmt::format("head -c {} /dev/zero | tr '\\0' a; printf '\\303\\251'", kToolOutputLimit - 1),
              kToolOutputLimit - 1, true},
         }) {
        auto out = run_tool_with_timeout({"sh", "-c", c.printf_arg}, root_, 30);
        EXPECT_EQ(out.stdout_text.size(), c.size) << c.printf_arg;
        EXPECT_EQ(out.stdout_truncated, c.truncated) << c.printf_arg;
    }
    auto invalid = run_tool_with_timeout({"sh", "-c", "printf 'a\\377b'"}, root_, 5);
    // Octal 377 is the byte FF, which cannot occur in UTF-8, and it becomes the three-byte
    // replacement character. The literal is split before the b because b is a hex digit and would
    // otherwise be read as part of the last escape.
    EXPECT_EQ(invalid.stdout_text, "a\xEF\xBF\xBD" "b");
    // The text is three bytes long and a limit of 2 falls inside the "é", so the cut moves back to
    // 1. With a limit of 0 nothing is kept, but the loss is still flagged.
    EXPECT_EQ(truncate_utf8("a\xC3\xA9", 2).text, "a");
    EXPECT_TRUE(truncate_utf8("abc", 0).truncated);
}

TEST_F(ToolsTest, TheTimeLimitEndsTheChildWithEverythingItStarted) {
    // The shell prints the background sleep's process id and then waits, so it is still alive when
    // the one second is up. The id can be read afterwards because the runner keeps what was
    // written before the time-out.
    auto slept = run_tool_with_timeout({"sh", "-c", "sleep 60 & echo $!; wait"}, root_, 1);
    EXPECT_TRUE(slept.timed_out);
    EXPECT_EQ(slept.exit_code, std::nullopt);
    // std::stoi stops at the newline after the id and throws if there was no output. The loop then
    // polls, since a killed process does not vanish at once, and it accepts a zombie because a
    // dead process keeps its id until its parent collects it.
    const pid_t grandchild = std::stoi(slept.stdout_text);
    while (!test::gone_or_zombie(grandchild)) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // A child that exits at once but leaves a grandchild on the pipes returns at once, and the
    // grandchild does not outlive the run.
    auto left = run_tool_with_timeout({"sh", "-c", "sleep 60 & echo $!"}, root_, 30);
    // The sleep inherits the output pipes and holds them open for 60 seconds, twice the limit
    // given here. A runner that waited for the pipes to close, not for the child to exit, would
    // report a time-out at this point.
    EXPECT_FALSE(left.timed_out);
    EXPECT_EQ(left.exit_code, 0);
    const pid_t orphan = std::stoi(left.stdout_text);
    while (!test::gone_or_zombie(orphan)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(ToolsTest, VersionProbesAndFinders) {
    // Three ways a tool can answer. A version on the error stream counts, a version printed with a
    // failing exit code does not, and a leading complaint about configuration and an empty line
    // are passed over until a usable line is found, which is then trimmed.
    script(stubs_ / "on-stderr", "echo 'on-stderr 2.1' >&2");
    script(stubs_ / "failing", "echo 'failing 1.0'; exit 1");
    script(stubs_ / "noisy", "echo 'Errors parsing config'; echo; echo '  noisy 3.0  '");
    EXPECT_EQ(probe_tool_version("on-stderr", root_)->version, "on-stderr 2.1");
    EXPECT_EQ(probe_tool_version("failing", root_), std::nullopt);
    EXPECT_EQ(probe_tool_version("noisy", root_)->version, "noisy 3.0");
    EXPECT_EQ(probe_tool_version("missing-tool", root_), std::nullopt);
    EXPECT_EQ(*probe_tool_version("noisy", root_), (IdeToolStatus{"noisy", true, "noisy 3.0", {"noisy"}, "path", true}));
    // The summary drops the leading spaces, stops at the line end, carriage return included, and
    // cuts at 200 characters: of the 300 x's 200 are left and "second" is not seen.
    EXPECT_EQ(first_line_summary("  " + std::string(300, 'x') + "\r\nsecond"), std::string(200, 'x'));

    script(stubs_ / "python", "echo 'Python 3.11'");
    script(stubs_ / "py", "echo 'py 1'");
    // Both stubs answer, so this fixes the preference: "python" is taken before "py".
    EXPECT_EQ(detect_python_command(root_), "python");

    fs::create_directories(root_ / "node_modules/.bin/tsc");  // a folder of that name is not a tool
    EXPECT_EQ(find_node_bin(root_, "tsc"), std::nullopt);
    fs::create_symlink(root_ / "nothing", root_ / "node_modules/.bin/dangling");
    EXPECT_EQ(find_node_bin(root_, "dangling"), std::nullopt);
    script(root_ / "scripts/real-tool.js", "exit 1");
    fs::create_symlink(root_ / "scripts/real-tool.js", root_ / "node_modules/.bin/linked");
    // The result is the path of the link, not of the script it points to. The script exits with 1
    // and is found all the same: finding a tool does not depend on its running well.
    EXPECT_EQ(find_node_bin(root_, "linked"), (root_ / "node_modules/.bin/linked").string());

    // The folder made above has to go first, since a script cannot be written where a folder of
    // that name stands. fs::remove is enough because the folder is empty.
    fs::remove(root_ / "node_modules/.bin/tsc");
    script(root_ / "node_modules/.bin/tsc", "exit 2");
    auto local = typescript_compiler_status(root_);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->source, "node_modules");
    // A local compiler without a known version is still reported, with its source, so callers must
    // check the version before they use it.
    EXPECT_EQ(local->version, std::nullopt);
    EXPECT_EQ(local->command.back(), "false");
    // Arguments with a space or a quote are put in quotes, while the empty one leaves just two
    // spaces in a row. The text therefore cannot be split back into the same arguments.
    EXPECT_EQ(display_command({"npm", "run", "build app", "", "say \"hi\""}), "npm run \"build app\"  \"say \\\"hi\\\"\"");
}

TEST_F(ToolsTest, TasksComeFromATableOfManifestsWithStableIds) {
    // The script table holds the odd cases. A blank name and a name with a tab give no task, a
    // value that is not text gives a task without a description, and a value of several lines is
    // described by its first.
    write("package.json", R"({"scripts":{"build":"vite build\nsecond line","test":"vitest","   ":"x","tab\tname":"x",)"
                          R"("obj":{"not":"text"}}})");
    // Two lock files lie beside one package.json, and pnpm wins over yarn, as the command checked
    // below shows. The web folder has its own lock file and so gets bun: the choice is made per
    // folder.
    write("yarn.lock", "");
    write("pnpm-lock.yaml", "");
    write("web/package.json", R"({"scripts":{"dev":"vite"}})");
    write("web/bun.lockb", "");
    write("broken/package.json", "{");
    write("crates/core/Cargo.toml", "[package]\nname='core'\n");
    write("php/composer.json", R"({"scripts":{"lint":"phpcs"}})");
    write("php/phpunit.xml", "<phpunit/>");
    write("php/tests/Pest.php", "<?php");
    write("go.mod", "module example.com/m\n");
    // Three Python manifests in one folder make one pytest task, not three, and its source is
    // pyproject.toml.
    write("py/pyproject.toml", "");
    write("py/requirements.txt", "");
    write("py/tox.ini", "");
    write("App.csproj", "<Project/>");
    // The depth limit from both sides: a manifest three folders down is listed, one four folders
    // down is not. The node_modules and vendor folders are left out at whatever depth they would
    // be reached, being other people's code.
    write("a/b/c/go.mod", "module deep\n");
    write("a/b/c/d/go.mod", "module too-deep\n");
    write("node_modules/x/package.json", R"({"scripts":{"hidden":"x"}})");
    write("vendor/go.mod", "module vendored\n");
    // One task comes from this Makefile. The special target .PHONY and the pattern rule are not
    // targets to offer, and the second "build" rule names a target already listed.
    write("Makefile", "build: src/main.c\n\tcc -o app src/main.c\n.PHONY: build\n%.o: %.c\nbuild:\n");
    write("tools/Makefile", "gen:\n\t./gen.sh\n");
    write("tools/makefile", "hidden:\n");  // make reads Makefile first

    auto list = detect_ide_tasks(root_, std::nullopt);
    // Capitals sort before small letters here, which is why App.csproj and the root Makefile come
    // ahead of the folder a. The first "go test" is that of a/b/c and the second that of the root.
    std::vector<std::string> labels;
    for (const IdeTask& t : list.tasks) labels.push_back(t.label);
    // Manifests in path order (App.csproj, a/b/c/go.mod, crates/..., go.mod, package.json, php/...,
    // py/..., web/...), scripts by name.
    EXPECT_EQ(labels, (std::vector<std::string>{"dotnet test App.csproj", "make build", "go test", "cargo check",
                                                "cargo test", "go test", "build", "obj", "test", "composer lint",
                                                "phpunit", "pest", "pytest", "make gen", "dev"}));
    EXPECT_EQ(list.notes, std::vector<std::string>{"could not read broken/package.json"});
    EXPECT_FALSE(list.truncated);

    const IdeTask& build = task(list, "build");
    EXPECT_EQ(build.command, (std::vector<std::string>{"pnpm", "run", "build"}));
    EXPECT_EQ(build.description, "vite build");
    EXPECT_FALSE(build.safe_to_run);
    EXPECT_EQ(task(list, "obj").description, std::nullopt);
    EXPECT_EQ(task(list, "dev").command[0], "bun");
    const IdeTask& check = task(list, "cargo check");
    // Cargo runs in the repository root and is given the manifest's path, while make, further
    // down, runs in the folder of its Makefile. Code that runs a task must take the folder from
    // the task and not work it out from the source.
    EXPECT_EQ(check.cwd_rel_path, ".");
    EXPECT_EQ(check.command.back(), "crates/core/Cargo.toml");
    EXPECT_EQ(task(list, "pytest").source, "py/pyproject.toml");
    EXPECT_EQ(task(list, "dotnet test App.csproj").command,
              (std::vector<std::string>{"dotnet", "test", "App.csproj"}));
    EXPECT_EQ(task(list, "phpunit").command, (std::vector<std::string>{"php", "vendor/bin/phpunit"}));
    const IdeTask& gen = task(list, "make gen");
    EXPECT_EQ(gen.command, (std::vector<std::string>{"make", "gen"}));
    EXPECT_EQ(gen.cwd_rel_path, "tools");
    EXPECT_EQ(gen.source, "tools/Makefile");
    EXPECT_EQ(gen.kind, "make");
    EXPECT_FALSE(gen.safe_to_run);
    EXPECT_EQ(gen.safety_note, "make targets are project-defined commands");
    EXPECT_TRUE(build.id.starts_with("task-"));
    // The prefix "task-" is 5 characters, which leaves 16 for the part that tells tasks apart.
    EXPECT_EQ(build.id.size(), 21u);
    // The same tasks on every call.
    auto again = detect_ide_tasks(root_, std::nullopt);
    EXPECT_EQ(again.tasks, list.tasks);

    // A limit of 0 does not mean none or unlimited: it is raised to 1. Leaving the limit out gives
    // 300, as the 400 scripts below show, and a larger limit can be asked for, enough here for all
    // 412 tasks.
    EXPECT_EQ(detect_ide_tasks(root_, 0).tasks.size(), 1u);
    std::string many = "{\"scripts\":{";
    for (int i = 0; i < 400; ++i) many += fmt::format("{}\"s{:03}\":\"x\"", i ? "," : "", i);
    write("package.json", many + "}}");
    auto capped = detect_ide_tasks(root_, std::nullopt);
    EXPECT_EQ(capped.tasks.size(), 300u);
    EXPECT_TRUE(capped.truncated);
    // 6 tasks before package.json, its 400, then composer's 3, pytest, tools' target and web's script.
    EXPECT_EQ(detect_ide_tasks(root_, 5000).tasks.size(), 6u + 400 + 3 + 1 + 1 + 1);

    fs::remove_all(root_);
    fs::create_directories(root_);
    auto none = detect_ide_tasks(root_, std::nullopt);
    EXPECT_TRUE(none.tasks.empty());
    // An empty repository is not an error: the list is empty and a note says why.
    EXPECT_EQ(none.notes, std::vector<std::string>{"no supported task manifests found"});
}

TEST_F(ToolsTest, TasksRunOnlyInATrustedRepository) {
    write("package.json", R"({"scripts":{"build":"echo built by the script"}})");
    write("go.mod", "module example.com/m\n\ngo 1.19\n");
    write("m_test.go", "package m\nimport \"testing\"\nfunc TestOk(t *testing.T) { t.Log(\"ran\") }\n");
    write("App.csproj", "<Project/>");
    // A C file whose variable on line 12, column 13, is never used: the compiler warns.
    std::string source;
    for (int i = 1; i < 11; ++i) source += "/* line " + std::to_string(i) + " */\n";
    write("src/main.c", source + "int main(void) {\n        int unused;\n        return 0;\n}\n");
    write("Makefile", "warn:\n\tcc -Wall -c src/main.c -o /dev/null\n");
    auto list = detect_ide_tasks(root_, std::nullopt);
    const IdeTask build = task(list, "build");
    const IdeTask go = task(list, "go test");
    const IdeTask warn = task(list, "make warn");
    // Without trust there are two refusals. A task not marked safe is refused with its own safety
    // note, while go test, which is not refused on that ground, is held back by the missing trust.
    // Trust lifts both: the same build and make tasks run further down although their ids are
    // those detected before.
    EXPECT_EQ(test::error_of([&] { run_ide_task(root_, build.id, std::nullopt); }),
              "invalid argument: task 'build' is not marked safe to run: package scripts are project-defined commands");
    EXPECT_EQ(test::error_of([&] { run_ide_task(root_, warn.id, std::nullopt); }),
              "invalid argument: task 'make warn' is not marked safe to run: make targets are project-defined commands");
    EXPECT_EQ(test::error_of([&] { run_ide_task(root_, go.id, std::nullopt); }),
              "invalid argument: IDE project trust is required for task execution");
    EXPECT_EQ(test::error_of([&] { run_ide_task(root_, "task-0000000000000000", std::nullopt); }),
              "invalid argument: task 'task-0000000000000000' not found");

    set_ide_trust(root_, true);
    env_.set("GOFLAGS", "-mod=mod");
    // The build cache goes into the test's temporary folder, so the run neither needs nor fills a
    // cache of the user's.
    env_.set("GOCACHE", (env_.root() / "gocache").string());
    auto ran = run_ide_task(root_, go.id, std::nullopt);
    EXPECT_EQ(ran.exit_code, 0) << ran.stdout_text << ran.stderr_text;
    EXPECT_FALSE(ran.timed_out);
    EXPECT_NE(ran.stdout_text.find("ok"), std::string::npos) << ran.stdout_text;
    EXPECT_EQ(ran.task, go);
    EXPECT_TRUE(ran.problems.empty());

    // Trusted, the project's own script runs too.
    auto script_run = run_ide_task(root_, build.id, std::nullopt);
    EXPECT_EQ(script_run.exit_code, 0) << script_run.stderr_text;
    EXPECT_NE(script_run.stdout_text.find("built by the script"), std::string::npos) << script_run.stdout_text;

    // And the compiler's warning through make is a problem at its line.
    auto warned = run_ide_task(root_, warn.id, std::nullopt);
    EXPECT_EQ(warned.exit_code, 0) << warned.stderr_text;
    ASSERT_EQ(warned.problems.size(), 1u) << warned.stderr_text;
    EXPECT_EQ(warned.problems[0].rel_path, "src/main.c");
    EXPECT_EQ(warned.problems[0].line, 12u);
    EXPECT_EQ(warned.problems[0].column, 13u);
    EXPECT_EQ(warned.problems[0].severity, "warning");
    // A warning does not fail the build, so problems are gathered from a run that exited with 0.
    // Their source is the kind of task that ran, not the compiler that wrote the message.
    EXPECT_EQ(warned.problems[0].source, "make");

    // dotnet cannot be had here: without it on the search path the run cannot start.
    EXPECT_EQ(test::error_of([&] { run_ide_task(root_, task(list, "dotnet test App.csproj").id, std::nullopt); }),
              "io error: No such file or directory (os error 2)");
    // Written after the check above, which needs the program to be absent. From here on the stub
    // echoes its arguments, which shows the command reaching the program unchanged, and its
    // failing exit code is a result of the run, not an error thrown.
    script(stubs_ / "dotnet", "echo \"dotnet $*\"; exit 1");
    auto stubbed = run_ide_task(root_, task(list, "dotnet test App.csproj").id, std::nullopt);
    EXPECT_EQ(stubbed.stdout_text, "dotnet test App.csproj\n");
    EXPECT_EQ(stubbed.exit_code, 1);
}

TEST_F(ToolsTest, ATaskPastItsTimeLimitIsEndedAndSaysSo) {
    write("go.mod", "module example.com/m\n\ngo 1.19\n");
    set_ide_trust(root_, true);
    script(stubs_ / "go", "echo started; sleep 30");
    // The task is copied out of a list that lives for this one statement. Its id stays good when
    // the stub is rewritten below, as the manifest it comes from does not change.
    const IdeTask go = detect_ide_tasks(root_, std::nullopt).tasks.at(0);
    auto slow = run_ide_task(root_, go.id, 1);  // raised to the 5 seconds minimum
    EXPECT_TRUE(slow.timed_out);
    EXPECT_EQ(slow.stderr_text, "task timed out after 5 seconds");
    // The stub had printed "started", but a timed-out task hands back none of its output, just the
    // message. The tool runner by itself behaves otherwise: it returns what was written before the
    // limit.
    EXPECT_EQ(slow.stdout_text, "");
    EXPECT_EQ(slow.exit_code, std::nullopt);
    EXPECT_GE(slow.duration_ms, 5000u);

    script(stubs_ / "go", "head -c 200000 /dev/zero | tr '\\0' a");
    auto chatty = run_ide_task(root_, go.id, std::nullopt);
    // A task's output has its own limit, kTaskOutputLimit, and it must stay under the 200000 bytes
    // written here for this check to mean anything.
    EXPECT_EQ(chatty.stdout_text.size(), kTaskOutputLimit);
    EXPECT_TRUE(chatty.stdout_truncated);

    fs::create_directories(root_ / "sub");
    write("sub/go.mod", "module sub\n");
    IdeTask in_sub;
    for (const IdeTask& t : detect_ide_tasks(root_, std::nullopt).tasks)
        if (t.cwd_rel_path == "sub") in_sub = t;
    fs::remove_all(root_ / "sub");
    write("sub", "now a file");
    // Detection runs again at run time: the folder's manifest is gone, so is its task.
    EXPECT_EQ(test::error_of([&] { run_ide_task(root_, in_sub.id, std::nullopt); }),
              fmt::format("invalid argument: task '{}' not found", in_sub.id));
    // Called directly, since run_ide_task cannot get this far: the task id is looked up first and
    // is already unknown. The check still matters for a folder replaced between the lookup and the
    // start.
    EXPECT_EQ(test::error_of([&] { resolve_task_cwd(root_, "sub"); }),
              "invalid argument: task cwd 'sub' is not a directory");
    EXPECT_EQ(resolve_task_cwd(root_, " . "), root_);
}

TEST_F(ToolsTest, LanguageToolSurvey) {
    write("index.html", "<p>x</p>");
    script(stubs_ / "ruff", "echo 'ruff 0.4.0'");
    script(stubs_ / "php-cs-fixer", "echo 'PHP CS Fixer 3.0'");
    script(root_ / "vendor/bin/pint", "echo 'Pint 1.0'");
    // The stub leaves a file behind when it runs. That is the evidence used twice below: no file
    // without trust, and with trust a file, which also proves that the first check could have
    // failed.
    script(root_ / "node_modules/.bin/tsc", "echo ran > " + (env_.root() / "tsc-ran").string() + "; echo 'Version 9'");
    auto report = collect_language_tool_status(root_);
    // The report holds the same eight languages in a fixed order even though index.html is the
    // sole project marker here. The checks below index into it by position: 0 is TypeScript, 2
    // PHP, 4 Python and 7 HTML.
    ASSERT_EQ(report.languages.size(), 8u);
    std::vector<std::string> order;
    for (const auto& l : report.languages) order.push_back(l.language);
    EXPECT_EQ(order, (std::vector<std::string>{"typescript", "javascript", "php", "rust", "python", "json", "css",
                                               "html"}));
    EXPECT_FALSE(report.trusted);
    for (const auto& l : report.languages)
        EXPECT_EQ(l.notes, std::vector<std::string>{"project command execution requires IDE trust"}) << l.language;
    const auto& html = report.languages[7];
    EXPECT_TRUE(html.detected);
    EXPECT_EQ(html.project_markers, std::vector<std::string>{"index.html"});
    EXPECT_EQ(html.file_count, 1u);
    EXPECT_EQ(html.diagnostics, std::nullopt);
    // The repository's own compiler is reported but not started without trust.
    const auto& ts = report.languages[0];
    ASSERT_TRUE(ts.diagnostics.has_value());
    EXPECT_EQ(ts.diagnostics->source, "node_modules");
    EXPECT_EQ(ts.diagnostics->version, std::nullopt);
    EXPECT_FALSE(fs::exists(env_.root() / "tsc-ran"));
    const auto& php = report.languages[2];
    ASSERT_TRUE(php.formatter.has_value());
    // The project's own pint is chosen over the php-cs-fixer stub on the search path.
    EXPECT_EQ(php.formatter->tool, "pint");
    EXPECT_EQ(php.formatter->source, "vendor/bin");
    EXPECT_EQ(report.languages[4].formatter->tool, "ruff");
    EXPECT_EQ(report.languages[4].formatter->command, (std::vector<std::string>{"ruff", "format", "<file>"}));

    set_ide_trust(root_, true);
    auto trusted = collect_language_tool_status(root_);
    EXPECT_TRUE(trusted.languages[0].notes.empty());
    EXPECT_EQ(trusted.languages[0].diagnostics->version, "Version 9");
    EXPECT_TRUE(fs::exists(env_.root() / "tsc-ran"));
}

// A clone that ships its own interpreters: on the user's PATH (an activated .venv, a relative
// entry, an empty one) none of them may answer for the tool, with or without trust.
TEST_F(ToolsTest, AClonesPlantedProgramsNeverAnswerTheToolSurvey) {
    const fs::path marker = env_.root() / "planted-ran";
    const std::string planted = test::planted_program(marker);
    const fs::path clone = test::planted_clone(env_.root() / "got", {
        {"app.py", "print('hi')\n"},
        {"main.js", "console.log(1)\n"},
        {"tsconfig.json", "{}\n"},
        {".venv/bin/python", planted, true},
        {".venv/bin/ruff", planted, true},
        {"bin/php", planted, true},
        {"node", planted, true},
        {"cargo", planted, true},
        // The project's own compiler, run by whatever "node" comes first.
        {"node_modules/.bin/tsc", "#!/usr/bin/env node\nconsole.log('Version 5.9.9');\n", true},
    });
    // The two colons in a row make an empty entry, which stands for the current folder and so
    // reaches the planted node and cargo at the clone's top. "bin" reaches the planted php by a
    // relative path, and the full paths reach the rest. The real programs come last.
    env_.set("PATH", (clone / ".venv/bin").string() + "::bin:" + (clone / "bin").string() + ":" + stubs_.string() +
                         ":" + std::getenv("PATH"));
    const fs::path here = fs::current_path();
    fs::current_path(clone);  // so an empty or relative entry would name the clone
    auto untrusted = collect_language_tool_status(clone);
    set_ide_trust(clone, true);
    auto trusted = collect_language_tool_status(clone);
    // The current folder belongs to the whole process, so it is put back before the checks,
    // leaving later tests to start from where they expect.
    fs::current_path(here);
    EXPECT_FALSE(fs::exists(marker)) << test::read_file(marker);
    for (const auto* report : {&untrusted, &trusted})
        for (const auto& l : report->languages)
            for (const auto& tool : {l.diagnostics, l.formatter})
                if (tool) EXPECT_NE(tool->version, "planted") << l.language << " " << tool->tool;
    // Trusted, the project's compiler runs, under the user's own node.
    EXPECT_EQ(trusted.languages[0].diagnostics->source, "node_modules");
    // The version is printed by the project's script, so seeing it proves that the script ran and
    // that its "env node" line led to a working node and not to the planted one.
    EXPECT_EQ(trusted.languages[0].diagnostics->version, "Version 5.9.9");
}

TEST_F(ToolsTest, DiagnosticsFromTheRealCheckers) {
    // Outside the TypeScript project: the compiler reports no type errors while a file it checks
    // does not parse.
    write("docs/conflict.txt", "let a = 1;\n  <<<<<<< HEAD\n=======\n>>>>>>> other\r\n======= \n<<<<<<<\n");
    write("tsconfig.json", R"({"compilerOptions":{"strict":true,"noEmit":true},"include":["src"]})");
    write("src/types.ts", "export const n: number = 1;\nexport const s: string = n;\n");
    write("bad.js", "function f() {\n  return 1;\n\n  let = ;\n}\n");
    write("good.mjs", "export const x = 1;\n");
    write("bad.py", "def f():\n    return 1\n\nx = (1,\n    2 +)\n");
    // The Python check uses the standard ast module. If the repository's folder were on the module
    // path, this file would be loaded instead and end the checker, and bad.py would not be
    // reported. It parses well, so it adds no finding of its own.
    write("ast.py", "raise SystemExit('the repository must not replace the standard library')\n");
    write("bad.php", "<?php\n$a = 1;\n$b = ;\n");

    // Untrusted: the markers, and a note instead of any tool.
    auto untrusted = collect_project_diagnostics(root_, std::nullopt);
    EXPECT_FALSE(untrusted.trusted);
    ASSERT_EQ(untrusted.diagnostics.size(), 3u);
    EXPECT_EQ(untrusted.diagnostics[0].line, 2u);
    EXPECT_EQ(untrusted.diagnostics[0].column, 3u);
    EXPECT_EQ(untrusted.diagnostics[2].line, 4u);
    EXPECT_EQ(untrusted.notes,
              std::vector<std::string>{"project tool diagnostics skipped because IDE project trust is off"});
    EXPECT_TRUE(untrusted.tool_runs.empty());
    auto one = collect_project_diagnostics(root_, 1);
    EXPECT_EQ(one.diagnostics.size(), 1u);
    EXPECT_TRUE(one.truncated);
    // The first marker fills the limit of 1, and the note about the skipped tools is then not
    // given. A missing note therefore does not mean that the project is trusted.
    EXPECT_TRUE(one.notes.empty());

    link_node_tool("tsc");
    set_ide_trust(root_, true);
    auto found = collect_project_diagnostics(root_, std::nullopt);
    auto of = [&](const std::string& source) {
        std::vector<IdeDiagnostic> out;
        for (const auto& d : found.diagnostics)
            if (d.source == source) out.push_back(d);
        return out;
    };
    auto tsc = of("tsc");
    ASSERT_FALSE(tsc.empty()) << ::testing::PrintToString(found.notes);
    auto ts2322 = std::find_if(tsc.begin(), tsc.end(), [](const IdeDiagnostic& d) { return d.code == "TS2322"; });
    ASSERT_NE(ts2322, tsc.end());
    EXPECT_EQ(ts2322->rel_path, "src/types.ts");
    EXPECT_EQ(ts2322->line, 2u);
    EXPECT_EQ(ts2322->column, 14u);
    EXPECT_EQ(ts2322->severity, "error");

    auto node = of("node");
    ASSERT_EQ(node.size(), 1u);
    EXPECT_EQ(node[0].rel_path, "bad.js");
    EXPECT_EQ(node[0].line, 4u);
    EXPECT_TRUE(node[0].message.starts_with("SyntaxError: ")) << node[0].message;

    auto python = of("python");
    ASSERT_EQ(python.size(), 1u) << ::testing::PrintToString(found.notes);
    EXPECT_EQ(python[0].rel_path, "bad.py");
    EXPECT_EQ(python[0].line, 5u);
    EXPECT_NE(python[0].column, std::nullopt);
    EXPECT_NE(python[0].message.find("invalid syntax"), std::string::npos) << python[0].message;

    auto php = of("php");
    ASSERT_EQ(php.size(), 1u);
    EXPECT_EQ(php[0].line, 3u);
    EXPECT_NE(php[0].message.find("syntax error"), std::string::npos) << php[0].message;

    std::vector<std::string> labels;
    for (const auto& r : found.tool_runs) labels.push_back(r.note);
    EXPECT_EQ(labels, (std::vector<std::string>{"tsc project check", "node syntax check", "php lint",
                                                "python ast parse"}));
    EXPECT_EQ(found.tool_runs[0].command[0], (root_ / "node_modules/.bin/tsc").string());
}

TEST_F(ToolsTest, TypeScriptWithoutAProjectFileIsANote) {
    write("src/a.ts", "export const s: string = 1;\n");
    set_ide_trust(root_, true);
    auto found = collect_project_diagnostics(root_, std::nullopt);
    EXPECT_EQ(found.notes,
              std::vector<std::string>{"typescript diagnostics skipped because the repository root has no tsconfig.json"});
    // Trust is on, so the missing tsconfig.json is what holds the compiler back. The type error in
    // a.ts goes unreported, and the note is the one sign of that.
    EXPECT_TRUE(found.tool_runs.empty());
}

TEST_F(ToolsTest, CargoMessagesOverSixtyFourKibibytes) {
    write("Cargo.toml", "[package]\nname = \"big\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
    // A line of some 30 KB: the compiler's message quotes it, in a JSON line of some 120 KB (the
    // whole output stays under the runner's 256 KiB).
    write("src/main.rs", "fn main() { let s: u32 = \"" + std::string(30000, 'x') + "\"; }\n");
    set_ide_trust(root_, true);
    // Cargo's build output goes outside the repository, which keeps generated files out of the
    // tree being checked.
    env_.set("CARGO_TARGET_DIR", (env_.root() / "target").string());
    // The system's Rust (a toolchain manager's proxies need their home, which tests replace).
    env_.set("PATH", "/usr/bin:" + std::string(std::getenv("PATH")));
    auto found = collect_project_diagnostics(root_, std::nullopt);
    ASSERT_FALSE(found.tool_runs.empty()) << ::testing::PrintToString(found.notes);
    EXPECT_EQ(found.tool_runs[0].note, "cargo check");
    // Finding this code proves that the long JSON line was read whole: cut at 64 KiB it would no
    // longer parse and the error would be lost. The list is searched by code because its order and
    // other messages are the compiler's affair.
    auto e308 = std::find_if(found.diagnostics.begin(), found.diagnostics.end(),
                             [](const IdeDiagnostic& d) { return d.code == "E0308"; });
    ASSERT_NE(e308, found.diagnostics.end()) << ::testing::PrintToString(found.notes);
    EXPECT_EQ(e308->rel_path, "src/main.rs");
    EXPECT_EQ(e308->line, 1u);
    EXPECT_EQ(e308->source, "cargo");
}

// A plain test without the fixture: these helpers work on text, and /work/repo need not exist. A
// path that is empty or leads outside the root gives no value, so a tool's message about such a
// file cannot be tied to one in the repository.
TEST(DiagnosticText, PathsAndNumbersFromToolOutput) {
    const fs::path root = "/work/repo";
    EXPECT_EQ(tool_path_to_rel_path(root, " \"src/a.ts\" "), "src/a.ts");
    EXPECT_EQ(tool_path_to_rel_path(root, "/work/repo/src/a.ts"), "src/a.ts");
    EXPECT_EQ(tool_path_to_rel_path(root, "/elsewhere/a.ts"), std::nullopt);
    EXPECT_EQ(tool_path_to_rel_path(root, "../a.ts"), std::nullopt);
    EXPECT_EQ(tool_path_to_rel_path(root, ""), std::nullopt);
    EXPECT_EQ(number_after_marker("x on line 12 y", " on line "), 12u);
    EXPECT_EQ(number_after_marker("line abc", "line "), std::nullopt);
    // The number is larger than 4294967295, the most 32 bits can hold, and gives no value instead
    // of wrapping round to a wrong line.
    EXPECT_EQ(number_after_marker("line 99999999999", "line "), std::nullopt);
}

}  // namespace
}  // namespace qm::ide
