// The tasks a repository declares, found from its files; streamed runs of a task line with their
// events in order; and the terminal launch against stub emulators.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "print.hpp"

#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/build_test/tasks.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust.hpp"
#include "planted_clone.hpp"
#include "fifo_guard.hpp"
#include "process_state.hpp"
#include "reader_race.hpp"
#include "recording_app.hpp"
#include "temp_env.hpp"

namespace qm::build_test {
namespace {
namespace fs = std::filesystem;
using K = RepoTaskKind;

// Checks three services on folders made under a temporary root: listing a repository's declared
// tasks, running one task line through the shell, and opening a terminal. The listing tests write
// build files and compare names, hints and notes, in order. The Streams tests run lines with the
// confirmation already given and read back the events that a recording app gathered, so a test
// that compares a second run clears the recorder first. The trust tests vary that confirmation,
// and the Terminal tests put logging scripts on PATH in place of real emulators.
std::vector<std::string> names(const std::vector<RepoTask>& tasks) {
    std::vector<std::string> out;
    for (const auto& t : tasks) out.push_back(t.name);
    return out;
}

TEST(RepoTasks, NothingDeclaredGivesTheFourNotes) {
    test::TempEnv env;
    // A folder that does not exist is no error here: the path comes back as given, with empty
    // groups and one note for each tool.
    const RepoTasksGrouped g = repo_tasks_grouped((env.root() / "nowhere").string());
    EXPECT_EQ(g.repo, (env.root() / "nowhere").string());
    EXPECT_TRUE(g.make.empty() && g.just.empty() && g.npm.empty() && g.cargo.empty());
    EXPECT_EQ(g.notes, (std::vector<std::string>{"no Makefile", "no justfile", "no package.json scripts", "no Cargo.toml aliases"}));
}

// One repository holds files for all four tools, with lines that look like tasks mixed in. The
// exact lists that follow fix what is taken, in which order, and what is left out.
TEST(RepoTasks, EachToolsFileRules) {
    test::TempEnv env;
    const fs::path repo = env.root() / "r";
    // The first line yields two names, all and test-x. The tab-indented recipe, .PHONY, the
    // pattern rule and the comment yield none. Of "bad/t bad$t ok_1.2" just the last is kept, and
    // the second all is not listed again.
    test::write_file(repo / "Makefile",
                     "all test-x: deps\n\techo a: b\n.PHONY: all\n%.o: %.c\nVAR = a:b\nX := y\n"
                     "  # comment: no\nbad/t bad$t ok_1.2: \nall:\n");
    // Stands beside Makefile, and its target must not show: one makefile is read, not both.
    test::write_file(repo / "makefile", "hidden:\n");
    // Indented lines belong to a recipe's body even when they contain a colon. The recipe marked
    // with @ is left out, and deploy is listed by its first word, without its parameters.
    test::write_file(repo / "justfile", "build:\n  cc -o a: b\n\tx: y\n@quiet:\n# c: d\ndeploy target env='x':\nv := '1'\n");
    // Ten characters over the 120 a hint may have, so z's hint is cut to 120 and gets "...".
    // Script a has exactly 120 and stays whole, and n is a number, so it is listed without a hint.
    const std::string long_script(130, 's');
    test::write_file(repo / "package.json",
                     "{\"scripts\": {\"z\": \"" + long_script + "\", \"a\": \"" + std::string(120, 'a') + "\", \"n\": 3}}");
    test::write_file(repo / "Cargo.toml", "[package]\nname = \"x\"\n");
    // Written as an array, xt has no single text to show, so its entry carries no hint.
    test::write_file(repo / ".cargo/config.toml", "[alias]\nbuild = \"b --release\"\nxt = [\"test\", \"-q\"]\n");
    // Cargo's older file name is read as well as config.toml. Both declare xt, and both entries
    // are listed, the config.toml one first.
    test::write_file(repo / ".cargo/config", "[alias]\nxt = \"again\"\n");

    const RepoTasksGrouped g = repo_tasks_grouped(repo.string());
    EXPECT_EQ(names(g.make), (std::vector<std::string>{"all", "test-x", "X", "ok_1.2"}));
    EXPECT_EQ(g.make[0], (RepoTask{K::make, "all", "make all", std::nullopt, "make all"}));
    EXPECT_EQ(names(g.just), (std::vector<std::string>{"build", "deploy", "v"}));
    EXPECT_EQ(g.just[1].command, "just deploy");
    // Sorted by name; the file itself has the order z, a, n.
    EXPECT_EQ(names(g.npm), (std::vector<std::string>{"a", "n", "z"}));
    EXPECT_EQ(g.npm[0].hint, std::string(120, 'a'));
    EXPECT_EQ(g.npm[1].hint, std::nullopt);
    EXPECT_EQ(g.npm[2].hint, std::string(120, 's') + "...");
    EXPECT_EQ(g.npm[2].display, "npm run z");
    // Aliases come before the standard commands. The alias build takes the place of the standard
    // build, so that name appears once.
    EXPECT_EQ(names(g.cargo), (std::vector<std::string>{"build", "xt", "xt", "check", "test", "fmt", "clippy"}));
    EXPECT_EQ(g.cargo[0].hint, "b --release");
    EXPECT_EQ(g.cargo[1].hint, std::nullopt) << "an alias of arguments";
    EXPECT_EQ(g.cargo[2].hint, "again");
    EXPECT_EQ(g.cargo[3], (RepoTask{K::cargo, "check", "cargo check", "standard cargo check", "cargo check"}));
    EXPECT_TRUE(g.notes.empty());
}

// Something stands under each tool's file name, but for make, just and npm it can't be used. Those
// get the same notes as missing files, and the listing does not fail.
TEST(RepoTasks, UnreadableFilesGiveNotes) {
    test::TempEnv env;
    const fs::path repo = env.root() / "r";
    fs::create_directories(repo / "Makefile");  // hides makefile
    test::write_file(repo / "makefile", "t:\n");
    // The scripts have to be an object; an array counts as having none.
    test::write_file(repo / "package.json", "{\"scripts\": [\"a\"]}");
    // The byte FF can't occur in UTF-8, so the file does not count as a justfile.
    test::write_file(repo / "Justfile", "\xff:\n");
    // Even an empty Cargo.toml is enough for the five standard commands, and then no note about
    // aliases is given.
    test::write_file(repo / "Cargo.toml", "");
    const RepoTasksGrouped g = repo_tasks_grouped(repo.string());
    EXPECT_EQ(g.notes, (std::vector<std::string>{"no Makefile", "no justfile", "no package.json scripts"}));
    EXPECT_EQ(names(g.cargo), (std::vector<std::string>{"build", "check", "test", "fmt", "clippy"}));
}

// What a repository's tasks name, as one text.
std::string all_names(const RepoTasksGrouped& g) {
    std::string out;
    // Walks pointers to the four lists, so none is copied. The newline after each name lets a
    // search match a whole name.
    for (const auto* list : {&g.make, &g.just, &g.npm, &g.cargo})
        for (const RepoTask& t : *list) out += t.name + "\n";
    return out;
}

// A clone can carry links where its build files belong: one leading out of the repository (to
// any file of the user) is not read, one that stays inside is, and a FIFO is never waited on.
TEST(RepoTasks, NothingIsReadThroughALinkLeadingOutOfTheRepository) {
    test::TempEnv env;
    const fs::path repo = env.root() / "r";
    const fs::path outside = env.root() / "outside";
    // This name occurs just in the files outside the repository, so seeing it in a listing proves
    // that one of them was read.
    const std::string secret(test::kPrivateName);
    test::write_file(outside / "Makefile", secret + ":\n");
    test::write_file(outside / "justfile", secret + ":\n");
    test::write_file(outside / "package.json", "{\"scripts\": {\"" + secret + "\": \"x\"}}");
    test::write_file(outside / "config.toml", "[alias]\n" + secret + " = \"x\"\n");
    const struct {
        const char* what;
        const char* at;      // where the link stands
        // Used as the link's text unchanged. A relative one is resolved from the folder that holds
        // the link, so "../outside/justfile" leads out of r.
        std::string target;  // its text
        const char* shown;   // a name only the followed link gives; "" for none
    } cases[] = {
        {"Makefile leading out", "Makefile", (outside / "Makefile").string(), ""},
        {"justfile climbing out", "justfile", "../outside/justfile", ""},
        {"package.json leading out", "package.json", "../outside/package.json", ""},
        {".cargo folder leading out", ".cargo", "../outside", ""},
        {"Makefile linked inside", "Makefile", "build/Makefile.in", "inside"},
        {".cargo folder linked inside", ".cargo", "build", "inside_alias"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh tree, so a link from the case before can't influence it.
        // remove_all deletes a symbolic link itself and not what it points to, which keeps the
        // outside folder for the next case.
        fs::remove_all(repo);
        test::write_file(repo / "Cargo.toml", "[package]\nname = \"x\"\n");
        test::write_file(repo / "build/Makefile.in", "inside:\n");
        test::write_file(repo / "build/config.toml", "[alias]\ninside_alias = \"x\"\n");
        fs::create_symlink(c.target, repo / c.at);
        const std::string names = all_names(repo_tasks_grouped(repo.string()));
        EXPECT_EQ(names.find(secret), std::string::npos) << names;
        // An empty text means that nothing is expected. The added newline keeps "inside" from
        // matching at the start of "inside_alias".
        if (*c.shown) EXPECT_NE(names.find(std::string(c.shown) + "\n"), std::string::npos) << names;
    }

    fs::remove_all(repo);
    // The FIFO inside .cargo needs its folder to exist first.
    fs::create_directories(repo / ".cargo");
    test::write_file(repo / "Cargo.toml", "");
    // Opening a FIFO for reading normally blocks until someone writes to it, so a listing that
    // opened these like plain files would hang.
    const std::vector<fs::path> fifos = {test::make_fifo(repo / "Makefile"), test::make_fifo(repo / "package.json"),
                                         test::make_fifo(repo / ".cargo/config.toml")};
    const RepoTasksGrouped g = test::without_hanging(fifos, [&] { return repo_tasks_grouped(repo.string()); });
    // A FIFO counts as no file. Cargo gets no note, because Cargo.toml is a regular file here.
    EXPECT_EQ(g.notes, (std::vector<std::string>{"no Makefile", "no justfile", "no package.json scripts"}));
}

// While the ".cargo" folder trades places with a link to a private folder, no alias the private
// folder declares shows.
TEST(RepoTasks, AliasesRacedByAFolderSwappedForALinkAreNeverReadThroughIt) {
    test::TempEnv env;
    const fs::path repo = env.root() / "r";
    test::write_file(repo / "Cargo.toml", "");
    // The harmless alias gives the reader something to find while the real folder is in place.
    test::write_file(repo / ".cargo/config.toml", "[alias]\nshown = \"x\"\n");
    const fs::path outside = env.root() / "private";
    test::write_file(outside / "config.toml", "[alias]\n" + std::string(test::kPrivateName) + " = \"x\"\n");
    // The callback takes a complete listing, and the race looks for the private name in what it
    // returns.
    const test::ReaderRace race = test::race_reader(repo / ".cargo", outside, [&] {
        return all_names(repo_tasks_grouped(repo.string()));
    });
    EXPECT_EQ(race.leaks, 0);
    // Guards against an empty success: with no answer or no swap there would be no leak to count
    // either.
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

class Streams : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(repo_); }
    // Runs the line in the fixture's repository under the fixed id r1, which seen() checks and the
    // cancel test uses. The call returns when the run is over, so the events can be read straight
    // after it.
    TaskRunResult run(const std::string& command, const std::map<std::string, std::string>& env = {}) {
        return task_run_stream(&app_, "r1", repo_.string(), command, env, /*confirmed=*/true);
    }
    // The events as "name stream text" / "exit code success".
    std::vector<std::string> seen() {
        std::vector<std::string> out;
        for (const auto& [name, p] : app_.events()) {
            EXPECT_EQ(p["run_id"], "r1");
            // An event that is not a line keeps its name in the text, so one of an unexpected kind
            // makes the comparison fail. The exit code is written as JSON, where a missing code
            // reads null.
            if (name == "task_run:line") out.push_back(p["stream"].get<std::string>() + " " + p["text"].get<std::string>());
            else out.push_back(name + " " + p["exit_code"].dump() + " " + p["success"].dump());
        }
        return out;
    }
    test::TempEnv env_;
    // Built from env_.root(), so env_ has to stay declared above it: members are initialised in
    // the order of their declaration.
    fs::path repo_ = env_.root() / "r";
    test::RecordingApp app_;
};

TEST_F(Streams, LinesInOrderThenTheExit) {
    // The carriage return is dropped with the line end, and the empty line is an event of its own.
    // The pause puts the line on standard error after the ones on standard output.
    const TaskRunResult r = run("  printf 'one\\r\\ntwo\\n\\nlast'; sleep 0.1; echo err >&2; exit 3  ");
    // The command comes back exactly as sent, with its outer spaces.
    EXPECT_EQ(r.command, "  printf 'one\\r\\ntwo\\n\\nlast'; sleep 0.1; echo err >&2; exit 3  ");
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_FALSE(r.success);
    // Counts both streams together: one, two, the empty line, err and last.
    EXPECT_EQ(r.lines_emitted, 5u);
    // The last line has no end: it is complete once standard output closes, at the exit.
    EXPECT_EQ(seen(), (std::vector<std::string>{"stdout one", "stdout two", "stdout ", "stderr err", "stdout last",
                                                "task_run:exit 3 false"}));
}

TEST_F(Streams, AStreamsLastLineGoesOutWhenItCloses) {
    // The shell closes its standard output and keeps running. The unfinished line must go out
    // then, ahead of the one that reaches standard error 0.2 seconds later, and not wait for the
    // exit.
    run("printf 'no end'; exec >&-; sleep 0.2; echo later >&2");
    EXPECT_EQ(seen(), (std::vector<std::string>{"stdout no end", "stderr later", "task_run:exit 0 true"}));
}

TEST_F(Streams, BadBytesReadOnAndTheChildsOwnStatus) {
    // \377 is the byte FF, which is not valid UTF-8. It is replaced by U+FFFD, and reading goes on
    // with the next line.
    const TaskRunResult r = run("printf 'a\\377b\\nafter\\n' >&2; echo out; exit 7");
    EXPECT_EQ(r.exit_code, 7) << "the child read to its end: no broken pipe";
    auto lines = seen();
    // Searched for instead of compared as a list, because nothing here fixes the order between the
    // two streams. The exit is still last.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "stderr a\uFFFDb"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "stderr after"), lines.end());
    EXPECT_EQ(lines.back(), "task_run:exit 7 false");
}

// Several short runs share one recorder, and each checks one thing that needs a real shell or the
// process's own end.
TEST_F(Streams, ShellSyntaxEnvironmentSignalsAndBackgroundHolders) {
    env_.set("QM_TASK_VAR", "inherited");
    // The pipe, the redirection and the variables need a shell. QM_TASK_VAR is set in both places,
    // and the value passed with the call wins over the inherited one: GIVEN, not INHERITED.
    run("echo $QM_TASK_VAR | tr a-z A-Z > o.txt; cat o.txt; echo $QM_EXTRA", {{"QM_TASK_VAR", "given"}, {"QM_EXTRA", "x"}});
    EXPECT_EQ(seen(), (std::vector<std::string>{"stdout GIVEN", "stdout x", "task_run:exit 0 true"}));
    // Events add up over runs, so without this the next comparison would also see the earlier
    // lines.
    app_.clear();
    // The shell kills itself, so there is no exit code and the exit event says null and false.
    EXPECT_EQ(run("kill -TERM $$").exit_code, std::nullopt);
    EXPECT_EQ(seen(), (std::vector<std::string>{"task_run:exit null false"}));
    app_.clear();
    // A background process holding standard output keeps the run open until it closes it.
    const TaskRunResult held = run("(sleep 0.5; echo late) & echo early");
    EXPECT_TRUE(held.success);
    EXPECT_EQ(seen(), (std::vector<std::string>{"stdout early", "stdout late", "task_run:exit 0 true"}));
}

// A blank line, a bad folder and a failed start all throw, and none of them leaves an event
// behind.
TEST_F(Streams, Refusals) {
    EXPECT_EQ(test::error_of([&] { run("   "); }), "invalid argument: empty command");
    test::write_file(env_.root() / "f", "");
    for (const fs::path& p : {env_.root() / "f", env_.root() / "missing"})
        EXPECT_EQ(test::error_of([&] { task_run_stream(&app_, "r", p.string(), "true", {}, true); }),
                  "repo not found at " + p.string());
    // The shell itself is looked up on PATH, so a PATH without one makes the start fail, whatever
    // the line says.
    env_.set("PATH", (env_.root() / "nobin").string());
    EXPECT_EQ(test::error_of([&] { run("true"); }), "spawn failed: No such file or directory (os error 2)");
    EXPECT_TRUE(app_.events().empty());
}

// Three lines go through: one far over the limit, one exactly at it and one after them. The last
// shows that the surplus was read to its end and not taken for new lines.
TEST_F(Streams, ALineLongerThanTheLimitIsCutThereAndTheRunReadsOn) {
    const std::string exact(kTaskLineLimit, 'e');
    const TaskRunResult r = run("head -c 100000 /dev/zero | tr '\\0' a; echo; printf '%s\\n' " + exact + "; echo after");
    EXPECT_TRUE(r.success);
    // The line that was cut counts once, so the 100000 bytes do not turn into several events.
    EXPECT_EQ(r.lines_emitted, 3u);
    auto lines = seen();
    ASSERT_EQ(lines.size(), 4u);
    // The kept part is kTaskLineLimit bytes, and the mark follows it, so the event's text is
    // longer than the limit.
    EXPECT_EQ(lines[0], "stdout " + std::string(kTaskLineLimit, 'a') + std::string(kTaskLineCut));
    EXPECT_EQ(lines[1], "stdout " + exact) << "a line of exactly the limit is whole";
    EXPECT_EQ(lines[2], "stdout after");
}

// The line starts a background sleep and prints its process id, which lets the test watch a
// process that the shell started and not just the shell.
TEST_F(Streams, CancelEndsTheRunWithEverythingItStarted) {
    std::optional<TaskRunResult> result;
    // The run blocks until it ends, so it needs a thread of its own while this one cancels it.
    std::thread running([&] { result = run("sleep 60 & echo $!; wait"); });
    pid_t grandchild = 0;
    // Asks up to 1000 times with 10 milliseconds between, about ten seconds, for the line that
    // carries the process id.
    for (int i = 0; i < 1000 && grandchild == 0; ++i) {
        for (const auto& [name, p] : app_.events())
            if (name == "task_run:line") grandchild = std::stoi(p["text"].get<std::string>());
        if (grandchild == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(grandchild, 0);
    // An id that no run has gives false, and the run r1 goes on.
    EXPECT_FALSE(task_run_cancel("another run"));
    EXPECT_TRUE(task_run_cancel("r1"));
    // The other thread writes result, so it may be read just after this join.
    running.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->cancelled);
    EXPECT_EQ(result->exit_code, std::nullopt);
    EXPECT_FALSE(result->success);
    while (!test::gone_or_zombie(grandchild)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto events = app_.events();
    EXPECT_EQ(events.back().first, "task_run:exit");
    // The exit event tells a cancelled run apart from one that a signal ended by itself; both lack
    // an exit code.
    EXPECT_EQ(events.back().second["cancelled"], true);
    EXPECT_FALSE(task_run_cancel("r1")) << "an ended run is no longer listed";

    // A line that closed its outputs and runs on is ended too.
    std::thread quiet([&] { result = run("exec >&- 2>&-; sleep 60"); });
    while (!task_run_cancel("r1")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Returns because the cancel ended the process itself. With both outputs closed by the line,
    // their end says nothing about whether it still runs.
    quiet.join();
    EXPECT_TRUE(result->cancelled);
}

// A real C project built with make: the compiler's warning comes back as a problem at its file,
// line and column, its path relative to the repository.
TEST_F(Streams, CompilerLinesBecomeProblemsAtTheirFiles) {
    test::write_file(repo_ / "Makefile", "build:\n\tcc -Wall -c src/main.c -o /dev/null\n");
    std::string source;
    for (int i = 1; i < 11; ++i) source += "/* line " + std::to_string(i) + " */\n";
    source += "int main(void) {\n        int unused;\n        return 0;\n}\n";  // the variable at line 12, column 13
    test::write_file(repo_ / "src/main.c", source);
    const TaskRunResult r = run("make build");
    EXPECT_TRUE(r.success);
    // The output also holds make's echo of the command and the compiler's context lines; just the
    // warning becomes a problem.
    ASSERT_EQ(r.problems.size(), 1u) << seen().size();
    const ide::IdeDiagnostic& p = r.problems[0];
    EXPECT_EQ(p.rel_path, "src/main.c");
    EXPECT_EQ(p.severity, "warning");
    EXPECT_EQ(p.line, 12u);
    EXPECT_EQ(p.column, 13u);
    EXPECT_NE(p.message.find("unused variable"), std::string::npos) << p.message;
    // The source is the tool that the task line starts, although it was cc that printed the
    // warning.
    EXPECT_EQ(p.source, "make");

    // A compiler told to colour always (a user's CFLAGS, a build that forces it) wraps the file,
    // the level and the message in colour codes: the problem is found all the same, in words.
    test::write_file(repo_ / "Makefile", "build:\n\tcc -Wall -fdiagnostics-color=always -c src/main.c -o /dev/null\n");
    const TaskRunResult coloured = run("make build");
    ASSERT_EQ(coloured.problems.size(), 1u) << seen().size();
    EXPECT_EQ(coloured.problems[0].rel_path, "src/main.c");
    EXPECT_EQ(coloured.problems[0].severity, "warning");
    EXPECT_EQ(coloured.problems[0].line, 12u);
    EXPECT_EQ(coloured.problems[0].column, 13u);
    // The escape byte starts a colour code, so its absence shows that the codes were taken out of
    // the message too.
    EXPECT_EQ(coloured.problems[0].message.find('\x1b'), std::string::npos) << coloured.problems[0].message;
    EXPECT_NE(coloured.problems[0].message.find("unused variable"), std::string::npos) << coloured.problems[0].message;

    // Paths outside the repository keep their message without a file; an error counts as well.
    const TaskRunResult outside = run("echo '/elsewhere/x.c:3:1: error: no'; echo '../up.c:1: warning: w'; "
                                      "echo 'a.c:2: note: context'");
    // Three lines go in and two problems come out, because a note is not a problem.
    ASSERT_EQ(outside.problems.size(), 2u);
    EXPECT_EQ(outside.problems[0].rel_path, std::nullopt);
    EXPECT_EQ(outside.problems[1].rel_path, std::nullopt);
    // "../up.c:1:" gives a line and no column, and the column stays empty instead of becoming 0.
    EXPECT_EQ(outside.problems[1].column, std::nullopt);
}

// TypeScript's compiler, run for real, prints "file(line,column): error CODE: message": a problem
// at its place with its code, as MSBuild-style lines are too.
TEST_F(Streams, ParenthesisedCompilerLinesBecomeProblemsWithTheirCodes) {
    test::write_file(repo_ / "tsconfig.json", R"({"compilerOptions":{"strict":true,"noEmit":true},"include":["src"]})");
    test::write_file(repo_ / "src/index.ts", "// one\n// two\n// three\n// four\nconst n: number = 'five';\nexport { n };\n");
    const TaskRunResult r = run("tsc -p .");
    EXPECT_FALSE(r.success);
    ASSERT_EQ(r.problems.size(), 1u) << seen().size();
    const ide::IdeDiagnostic& p = r.problems[0];
    EXPECT_EQ(p.rel_path, "src/index.ts");
    EXPECT_EQ(p.severity, "error");
    EXPECT_EQ(p.line, 5u);
    EXPECT_EQ(p.column, 7u);
    EXPECT_EQ(p.code, "TS2322");
    // The code is taken out into its own field, so the message starts after "TS2322: ".
    EXPECT_EQ(p.message, "Type 'string' is not assignable to type 'number'.");

    // MSBuild's form, its end coordinates and project suffix included; a line without a code.
    const TaskRunResult msbuild = run("echo 'Program.cs(10,5,10,9): warning CS0168: The variable e is declared [app.csproj]'; "
                                      "echo 'lib/a.ts(3): error: no code here'; echo 'not(1,2) a problem'");
    // The third line has a place in brackets but no error or warning word after it, so it is no
    // problem.
    ASSERT_EQ(msbuild.problems.size(), 2u);
    // No such file is in the repository: a relative path is taken from the text as it stands.
    EXPECT_EQ(msbuild.problems[0].rel_path, "Program.cs");
    EXPECT_EQ(msbuild.problems[0].line, 10u);
    EXPECT_EQ(msbuild.problems[0].column, 5u);
    EXPECT_EQ(msbuild.problems[0].code, "CS0168");
    EXPECT_EQ(msbuild.problems[0].message, "The variable e is declared [app.csproj]");
    EXPECT_EQ(msbuild.problems[1].line, 3u);
    // "(3)" names a line alone, so there is no column, and without a code the message begins right
    // after the level.
    EXPECT_EQ(msbuild.problems[1].column, std::nullopt);
    EXPECT_EQ(msbuild.problems[1].code, std::nullopt);
    EXPECT_EQ(msbuild.problems[1].message, "no code here");
}

// A line the repository proposes runs only where the user trusts it, or once confirmed.
TEST(TaskTrust, AnUntrustedCloneRunsNoLineUntilConfirmedOrTrusted) {
    test::TempEnv env;
    // Lies outside the clone, so it is evidence of a run and no part of the repository.
    const fs::path marker = env.root() / "planted-ran";
    // The line "make build" looks harmless and starts a program that came with the clone. That is
    // why the line has to wait, whatever it says.
    const fs::path clone = test::planted_clone(env.root(), {{"Makefile", "build:\n\t./tool\n"},
                                                            {"tool", test::planted_program(marker), true}});
    test::RecordingApp app;
    // The last argument is the user's confirmation, false here, and the repository is not trusted
    // yet.
    EXPECT_EQ(test::error_of([&] { task_run_stream(&app, "r", clone.string(), "make build", {}, false); }),
              task_refusal("make build").text());
    EXPECT_EQ(task_refusal("make build").text(),
              "invalid argument: The command \"make build\" was proposed by this repository's own files. Confirm it before it runs here. "
              "It runs in your own shell with your own Git credentials: a push it makes does not pass the push gate.");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(app.events().empty());

    EXPECT_TRUE(task_run_stream(&app, "r", clone.string(), "make build", {}, true).success);
    EXPECT_TRUE(fs::exists(marker));
    // Removed so that the later check can be met just by the trusted run.
    fs::remove(marker);

    ide::set_ide_trust(ide::ide_resolve_repo_root(clone.string()), true);
    // Again without a confirmation; the trust set on the repository's root is what lets it through
    // now.
    EXPECT_TRUE(task_run_stream(&app, "r", clone.string(), "make build", {}, false).success);
    EXPECT_TRUE(fs::exists(marker));
    // Trust is the repository's, not a folder's below it.
    EXPECT_THROW(task_run_stream(&app, "r", (clone / ".git").string(), "true", {}, false), AppError);
}

// The refusal names the very line that would run, as the page shows it (after the error-text
// cleaner): a path or an address in the line is part of the command, so it stays; the sentence
// around it is cleaned as any error is.
TEST(TaskTrust, TheRefusalShowsTheWholeCommandThroughTheErrorCleaner) {
    const std::string tail =
        " was proposed by this repository's own files. Confirm it before it runs here. It runs in your own shell with "
        "your own Git credentials: a push it makes does not pass the push gate.";
    // Most of these hold a home path, a temporary path or a web address, the kinds of text that a
    // cleaner of error messages would usually shorten.
    for (const std::string command : {"cat /tmp/r/a", "sh /home/u/a && echo q", "cat ~/notes.txt",
                                      "curl https://x.example/api/v1/hook", "make build", "rm -rf /var/tmp/x/ \"$HOME\""}) {
        SCOPED_TRACE(command);
        // The expected text is put together from the raw command, so a single character changed
        // inside the quotes fails the check.
        EXPECT_EQ(sanitize_user_error(task_refusal(command)), "invalid argument: The command \"" + command + "\"" + tail);
    }
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin_);
        // PATH holds just the stub folder, so an emulator installed on the machine can't be found
        // and opened. The stubs still run, because they name /bin/sh in full and use the shell's
        // built-in commands.
        env_.set("PATH", bin_.string());
        env_.set("STUB_LOG", (env_.root() / "log").string());
    }
    // A terminal that logs its name, folder and arguments, then exits with `status` (0: a
    // client that handed the window on) after printing `says`.
    void stub(const std::string& name, int status = 0, const std::string& says = "") {
        // The log is overwritten by each stub that starts, so it describes the last one. Its
        // second line is the folder the stub was started in, and the arguments follow one to a
        // line.
        test::write_file(bin_ / name, "#!/bin/sh\n(echo " + name + "; pwd; for a in \"$@\"; do echo \"$a\"; done) > \"$STUB_LOG\"\n" +
                                          (says.empty() ? "" : "echo \"" + says + "\" >&2\n") + "exit " +
                                          std::to_string(status) + "\n");
        fs::permissions(bin_ / name, fs::perms(0755));
    }
    std::string logged() { return test::read_file(env_.root() / "log"); }
    test::TempEnv env_;
    // Initialised from env_, so it has to stay declared after it.
    fs::path bin_ = env_.root() / "bin";
};

// Stubs are added from the least preferred to the most, so each new one must win over those
// already there: konsole over xterm, then gnome-terminal over both.
TEST_F(Terminal, EachEmulatorIsToldTheFolderItsOwnWay) {
    // The space and the apostrophe would break a path pasted into a shell command. The root is
    // made canonical because the path is compared with what pwd prints.
    const fs::path repo = fs::canonical(env_.root()) / "it's here";
    fs::create_directories(repo);
    stub("xterm");
    fs::create_directories(bin_ / "kitty");  // a folder of that name is no emulator
    EXPECT_EQ(open_repo_terminal(repo.string()), (TerminalLaunch{"xterm", repo.string()}));
    EXPECT_EQ(logged(), "xterm\n" + repo.string() + "\n") << "xterm has no folder option: it starts in the folder";
    stub("konsole");
    EXPECT_EQ(open_repo_terminal(repo.string()).binary, "konsole");
    EXPECT_EQ(logged(), "konsole\n" + repo.string() + "\n--workdir\n" + repo.string() + "\n");
    stub("gnome-terminal");
    EXPECT_EQ(open_repo_terminal(repo.string()).binary, "gnome-terminal");
    EXPECT_EQ(logged(), "gnome-terminal\n" + repo.string() + "\n--working-directory\n" + repo.string() + "\n");
}

// The stubs fail at once with a reason on standard error. If none opens, the error lists each one
// tried with its exit code and that reason, in the order of trying.
TEST_F(Terminal, OneThatEndsAtOnceHasNotOpenedAndTheNextIsTried) {
    const fs::path repo = env_.root() / "r";
    fs::create_directories(repo);
    stub("gnome-terminal", 1, "Failed to connect to the session bus");
    stub("xterm", 1, "xterm: Xt error: Can't open display:");
    EXPECT_EQ(test::error_of([&] { open_repo_terminal(repo.string()); }),
              "no terminal opened: gnome-terminal ended at once with exit code 1: Failed to connect to the session bus; "
              "xterm ended at once with exit code 1: xterm: Xt error: Can't open display:");
    // Now exits with 0, which counts as opened. gnome-terminal still fails before it, and the
    // launch moves on without an error.
    stub("xterm");
    EXPECT_EQ(open_repo_terminal(repo.string()).binary, "xterm");
}

TEST_F(Terminal, AnEmptyPathEntryNeverFindsOneInTheCurrentFolder) {
    const fs::path repo = env_.root() / "r";
    fs::create_directories(repo);
    // By the usual rule for PATH, the empty entry before the colon means the current folder.
    env_.set("PATH", ":" + (env_.root() / "none").string());
    const fs::path here = fs::current_path();
    // The stub lies in the current folder from here on, so a search that honoured the empty entry
    // would find and start it.
    fs::current_path(bin_);
    stub("konsole");
    // The error is caught as text first, so the old folder is back before an assertion looks at
    // it. The current folder belongs to the whole process, and later tests would inherit the
    // change.
    const std::string refused = test::error_of([&] { open_repo_terminal(repo.string()); });
    fs::current_path(here);
    EXPECT_EQ(refused, "no Linux terminal emulator on PATH (tried gnome-terminal, konsole, alacritty, kitty, xterm)");
    // No log was written, so the stub did not run.
    EXPECT_FALSE(fs::exists(env_.root() / "log"));
    // PATH still has no emulator, yet the error is about the path, so the folder is checked before
    // the search begins.
    test::write_file(env_.root() / "f", "");
    EXPECT_EQ(test::error_of([&] { open_repo_terminal((env_.root() / "f").string()); }),
              "repo path is not a directory: " + (env_.root() / "f").string());
}

}  // namespace
}  // namespace qm::build_test
