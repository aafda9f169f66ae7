// Lint and test runs with the real tools on small fixture projects: gcc, shellcheck, ESLint,
// Clippy (and a Ruff stub) for findings at the tools' own files, lines and columns; pytest, Go,
// Cargo's test harness, Jest, Vitest, Mocha, PHPUnit, Maven and a C project's `make test` for
// cases and verdicts; signals, long outputs, the hour limit, and commands a repository proposes
// that wait for the user's trust.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "print.hpp"

#include "build_fixtures.hpp"
#include "error_text.hpp"
#include "features/build_test/runs.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust.hpp"
#include "process_state.hpp"
#include "temp_env.hpp"

namespace qm::build_test {
namespace {
namespace fs = std::filesystem;
using V = std::vector<std::string>;
using S = LintSeverity;
using T = TestCaseStatus;

// Runs build tools, or short shell lines standing in for them, on small projects written under a
// temporary root, and compares the structured result with what the project is known to contain.
// SetUp fixes the environment first; a test then writes its files and passes a folder and an
// argument vector on. run_lint_command and run_test_command run the vector as given, while
// repo_lint_run and repo_test_run also detect the toolchain and hold back a detected command until
// the repository is trusted. The two tests at the end check pure helpers and need no fixture.
class Runs : public ::testing::Test {
protected:
    // The root's own bin folder comes first on PATH, so a stub written there, such as ruff, is
    // found before a system tool of the same name.
    void SetUp() override {
        // Debian's toolchains, whatever else the machine has on PATH.
        env_.set("PATH", (env_.root() / "bin").string() + ":/usr/bin:/bin");
        // Cargo keeps its configuration and caches here, so the settings of the account that runs
        // the tests do not reach the fixtures.
        env_.set("CARGO_HOME", (env_.home() / ".cargo").string());
        env_.set("GOFLAGS", "-mod=mod");
        // With the proxy off Go fails instead of downloading a module. The fixtures import just
        // the standard library, so they need none.
        env_.set("GOPROXY", "off");
        // An inherited value would hide what the runner itself sets: the runner test ends by
        // expecting a plain sh to see this variable empty.
        env_.set("RUSTC_BOOTSTRAP", std::nullopt);
        fs::create_directories(env_.root() / "bin");
    }
    // Creates the folder even for an empty file list, which several tests use when they just need
    // a working directory. The name is the folder under the root, so two projects of one test need
    // different names.
    fs::path project(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path dir = env_.root() / name;
        fs::create_directories(dir);
        for (const auto& [rel, content] : files) test::write_file(dir / rel, content);
        return dir;
    }
    // A project whose node_modules is the set-up's folder of npm test tools.
    fs::path node_project(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        fs::path dir = project(name, files);
        // The link is made after the files, because the folder has to exist first. It throws if
        // the file list already put something at node_modules.
        fs::create_directory_symlink(test::build_test_node_modules(), dir / "node_modules");
        return dir;
    }
    // Gives the tool's full path, since node_modules/.bin is not on the PATH that SetUp builds.
    std::string bin(const std::string& tool) { return (test::build_test_node_modules() / ".bin" / tool).string(); }
    test::TempEnv env_;
};

TEST_F(Runs, LintersFindingsAtTheirOwnPositions) {
    const fs::path c = project("c", {{"a.c", "int main(void) {\n    int unused;\n    return 0;\n}\n"}});
    const fs::path sh = project("sh", {{"a.sh", "#!/bin/sh\necho $1\n"}});
    // One line for the unused x at 1:7. In "console.log(y)" the undefined names start at columns 1
    // and 13, and the missing semicolon is reported just past the 14 characters, at column 15.
    const fs::path js = node_project("js", {{"a.js", "const x = 1;\nconsole.log(y)\n"},
                                            {"eslint.config.js", "module.exports = [{files: ['**/*.js'], rules: "
                                                                 "{'no-unused-vars': 'error', 'no-undef': 'warn', "
                                                                 "semi: 'error'}, languageOptions: {sourceType: "
                                                                 "'commonjs'}}];\n"}});
    const fs::path rs = project("rs", {{"Cargo.toml", "[package]\nname = \"demo\"\nversion = \"0.1.0\"\nedition = \"2021\"\n"},
                                       {"src/lib.rs", "pub fn f() -> bool {\n    let x = 1;\n    x == x\n}\n"}});
    // The stub prints one finding in Ruff's JSON shape and exits with 1, as the real tool does
    // when it finds something. $PWD makes the file name absolute, and the "fix" object is what the
    // expected fixable flag of true comes from.
    test::write_file(env_.root() / "bin/ruff",
                     "#!/bin/sh\necho '[{\"code\":\"F401\",\"message\":\"`os` imported but unused\",\"filename\":\"'$PWD'/a.py\","
                     "\"location\":{\"row\":1,\"column\":8},\"fix\":{\"applicability\":\"safe\"}}]'\nexit 1\n");
    // The script must be executable, or the search along PATH would pass over it.
    fs::permissions(env_.root() / "bin/ruff", fs::perms(0755));

    const struct {
        const char* name;
        fs::path repo;
        V argv;
        std::vector<LintFinding> expected;  // compared without the message unless it is set
        // Compared with the counts in the result itself, not with the length of the expected list,
        // so an info finding can be listed while both stay 0.
        std::uint32_t errors, warnings;
    } cases[] = {
        {"gcc -Wall: the note is not counted", c, {"gcc", "-Wall", "-Wextra", "-c", "a.c", "-o", "/dev/null"},
         {{S::warning, std::nullopt, "", "a.c", 2, 9, false}}, 0, 1},
        {"shellcheck in gcc form", sh, {"shellcheck", "-f", "gcc", "a.sh"},
         {{S::info, std::nullopt, "", "a.sh", 2, 6, false}}, 0, 0},
        {"eslint's JSON report", js, {bin("eslint"), "-f", "json", "a.js"},
         {{S::error, "no-unused-vars", "", (js / "a.js").string(), 1, 7, false},
          {S::warning, "no-undef", "", (js / "a.js").string(), 2, 1, false},
          {S::warning, "no-undef", "", (js / "a.js").string(), 2, 13, false},
          {S::error, "semi", "", (js / "a.js").string(), 2, 15, true}},
         2, 2},
        {"clippy's JSON messages, the compiler's closing word too", rs, {"cargo", "clippy", "--offline", "--message-format=json"},
         {{S::error, "clippy::eq_op", "", "src/lib.rs", 3, 5, false}, {S::error, std::nullopt, "", "", 0, 0, false}}, 2, 0},
        {"ruff's JSON report", project("py", {{"a.py", "import os\n"}}), {"ruff", "check", "--output-format=json", "."},
         {{S::warning, "F401", "`os` imported but unused", (env_.root() / "py/a.py").string(), 1, 8, true}}, 0, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const LintRunResult r = run_lint_command(k.repo.string(), k.argv, false);
        // A copy, so that dropping notes leaves the result alone. Notes go just where a case
        // expects errors or warnings; shellcheck's case has 0 + 0, so its single info finding
        // stays and is compared.
        std::vector<LintFinding> found = r.findings;
        // Notes that follow a finding (gcc's "declared here", clippy's help) carry no position of interest.
        std::erase_if(found, [&](const LintFinding& f) { return f.severity == S::info && k.errors + k.warnings > 0; });
        // The index stays below both sizes, so a missing or surplus finding cannot read past an
        // end; the comparison after the loop reports it. Ruff's expected message is set, so that
        // one is compared word for word.
        for (std::size_t i = 0; i < found.size() && i < k.expected.size(); ++i)
            if (k.expected[i].message.empty()) found[i].message.clear();
        EXPECT_EQ(found, k.expected) << r.stderr_tail;
        EXPECT_EQ(r.error_count, k.errors);
        EXPECT_EQ(r.warning_count, k.warnings);
        // The reported command is the arguments joined by single spaces without any quoting. The
        // first gets no leading space because the string is still empty.
        EXPECT_EQ(r.command, [&] {
            std::string s;
            for (const auto& a : k.argv) s += (s.empty() ? "" : " ") + a;
            return s;
        }());
    }
}

// Fixtures come first, then a table of commands with the verdicts they must give. Tools whose
// output lists cases are also checked case by case; for the others the counts alone are compared.
TEST_F(Runs, TestRunnersCasesAndVerdicts) {
    // Two tests pass, one fails and one is skipped, so both pytest rows expect 2, 1 and 1, whether
    // or not the output lists the cases.
    const fs::path py = project("py", {{"test_m.py", "import pytest\n\ndef test_a():\n    assert 1\n\ndef test_b():\n    assert 1\n\n"
                                                     "def test_c():\n    assert 0\n\n@pytest.mark.skip(reason='later')\ndef test_d():\n    pass\n"}});
    // Both packages declare TestA, one passing and one failing. Keyed by the bare name they would
    // collide, so the expected names carry the package: ex/a::TestA and ex/b::TestA.
    const fs::path go = project("go", {{"go.mod", "module ex\n\ngo 1.19\n"},
                                       {"a/a_test.go", "package a\n\nimport \"testing\"\n\nfunc TestA(t *testing.T) {}\n"},
                                       {"b/b_test.go", "package b\n\nimport \"testing\"\n\nfunc TestA(t *testing.T) { t.Fatal(\"bad\") }\n"}});
    // One test for each verdict; Cargo's "ignored" is expected under skipped.
    const fs::path rs = project("rs", {{"Cargo.toml", "[package]\nname = \"demo\"\nversion = \"0.1.0\"\nedition = \"2021\"\n"},
                                       {"src/lib.rs", "#[cfg(test)]\nmod tests {\n    #[test]\n    fn good() {}\n    #[test]\n"
                                                      "    fn bad() { assert_eq!(1, 2); }\n    #[test]\n    #[ignore]\n    fn later() {}\n}\n"}});
    const fs::path jest = node_project("jest", {{"package.json", "{\"name\":\"j\",\"private\":true}\n"},
                                                {"sum.test.js", "test('adds', () => { expect(1 + 1).toBe(2); });\n"
                                                                "test('breaks', () => { expect(1 + 1).toBe(3); });\n"}});
    // The module type lets Node read this project's .js files as ES modules, which the import line
    // in the test needs.
    const fs::path vitest = node_project("vitest", {{"package.json", "{\"name\":\"v\",\"private\":true,\"type\":\"module\"}\n"},
                                                    {"sum.test.js", "import { test, expect } from 'vitest';\n"
                                                                    "test('breaks', () => { expect(1).toBe(2); });\n"}});
    // Mocha looks in the test folder by default, so its row passes no path.
    const fs::path mocha = node_project("mocha", {{"test/t.js", "const assert = require('assert');\n"
                                                                "it('breaks', () => assert.strictEqual(1, 2));\n"}});
    const fs::path php = project("php", {{"composer.json", "{}"}, {"phpunit.xml", "<phpunit/>\n"},
                                         {"tests/SumTest.php", "<?php\nuse PHPUnit\\Framework\\TestCase;\nfinal class SumTest extends TestCase {\n"
                                                               "  public function testBreaks(): void { $this->assertSame(2, 3); }\n}\n"}});
    fs::create_directories(php / "vendor/bin");
    // The row starts vendor/bin/phpunit, a path relative to the project, so the system's PHPUnit
    // is linked to where Composer would have put it.
    fs::create_symlink("/usr/bin/phpunit", php / "vendor/bin/phpunit");
    const fs::path mvn = project("mvn", {{"pom.xml", "<project xmlns=\"http://maven.apache.org/POM/4.0.0\"><modelVersion>4.0.0</modelVersion>"
                                                     "<groupId>demo</groupId><artifactId>demo</artifactId><version>1.0</version><properties>"
                                                     "<maven.compiler.source>17</maven.compiler.source><maven.compiler.target>17"
                                                     "</maven.compiler.target><project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>"
                                                     "</properties><dependencies><dependency><groupId>junit</groupId><artifactId>junit"
                                                     "</artifactId><version>4.x</version><scope>test</scope></dependency></dependencies></project>\n"},
                                         {"src/test/java/demo/DemoTest.java", "package demo;\nimport org.junit.Test;\nimport static org.junit.Assert.assertEquals;\n"
                                                                              "public class DemoTest { @Test public void fails() { assertEquals(3, 1 + 1); } }\n"}});
    // Maven reads the user's settings from the JVM's home, which is the test's home here: Debian's
    // own repository, offline.
    test::write_file(env_.home() / ".m2/settings.xml",
                     "<settings><localRepository>/usr/share/maven-repo</localRepository><offline>true</offline></settings>\n");
    // The JVM takes user.home from the account database and not from HOME, so the test's home has
    // to be passed as a property.
    env_.set("MAVEN_OPTS", "-Duser.home=" + env_.home().string());
    const fs::path cproj = env_.root() / "c";
    test::write_c_project(cproj);

    const struct {
        const char* name;
        fs::path repo;
        V argv;
        std::uint32_t passed, failed, skipped;
        // The tool's own status, not a plain pass or fail: a failed test gives 101 from Cargo and
        // 2 from make. It is empty when a signal ended the process.
        std::optional<int> exit_code;
        std::vector<std::pair<std::string, T>> some_cases;  // each found among the cases
        std::optional<std::string> location;                // of the first failed case
        // Says where the counts came from: "summary" for the total the tool printed, "cases" for
        // counting the parsed cases, and nothing for the killed run, whose zeros mean unknown.
        std::optional<std::string> counted_from;
    } cases[] = {
        {"pytest as its summary says", py, {"python3", "-m", "pytest", "-v"}, 2, 1, 1, 1,
         {{"test_m.py::test_c", T::failed}, {"test_m.py::test_d", T::skipped}}, std::nullopt, "summary"},
        {"quiet pytest lists no case but counts", py, {"pytest", "-q"}, 2, 1, 1, 1, {}, std::nullopt, "summary"},
        {"go: one test name in two packages", go, {"go", "test", "-v", "-json", "./..."}, 1, 1, 0, 1,
         {{"ex/a::TestA", T::passed}, {"ex/b::TestA", T::failed}}, std::nullopt, "cases"},
        {"cargo's default command on stable", rs, {"cargo", "test", "--", "--format=json", "-Z", "unstable-options"}, 1, 1,
         1, 101, {{"tests::good", T::passed}, {"tests::bad", T::failed}, {"tests::later", T::skipped}}, std::nullopt,
         "cases"},
        {"cargo's plain output by its summary", rs, {"cargo", "test"}, 1, 1, 1, 101, {}, std::nullopt, "summary"},
        {"jest marks a failure with a multiplication x", jest, {bin("jest"), "--ci"}, 1, 1, 0, 1,
         {{"adds", T::passed}, {"breaks", T::failed}}, std::nullopt, "summary"},
        {"vitest by its summary", vitest, {bin("vitest"), "run"}, 0, 1, 0, 1, {}, std::nullopt, "summary"},
        {"mocha by its summary", mocha, {bin("mocha")}, 0, 1, 0, 1, {}, std::nullopt, "summary"},
        {"phpunit by its summary", php, {"vendor/bin/phpunit", "tests"}, 0, 1, 0, 1, {}, std::nullopt, "summary"},
        {"maven by surefire's total", mvn, {"mvn", "test"}, 0, 1, 0, 1, {}, std::nullopt, "summary"},
        {"make test: a failed check at its line", cproj, {"make", "test"}, 0, 1, 0, 2,
         {{"add(2, 2) == 5", T::failed}}, "tests/check.c:12", "cases"},
        {"a signal: the counts are unknown", py, {"sh", "-c", "kill -KILL $$"}, 0, 0, 0, std::nullopt, {}, std::nullopt,
         std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const TestRunResult r = run_test_command(k.repo.string(), k.argv);
        EXPECT_EQ(r.passed, k.passed) << r.stdout_tail << r.stderr_tail;
        EXPECT_EQ(r.failed, k.failed);
        EXPECT_EQ(r.skipped, k.skipped);
        EXPECT_EQ(r.exit_code, k.exit_code);
        EXPECT_EQ(r.counted_from, k.counted_from);
        // Holds for the whole table, since each row has a failed test or, in the last one, a
        // signal.
        EXPECT_FALSE(r.ok);
        for (const auto& [name, status] : k.some_cases) {
            auto it = std::find_if(r.cases.begin(), r.cases.end(), [&](const auto& c) { return c.name == name; });
            // Stops before the iterator is read. An ASSERT returns from the test function, so the
            // remaining rows do not run either.
            ASSERT_NE(it, r.cases.end()) << name;
            EXPECT_EQ(it->status, status) << name;
        }
        if (k.location) {
            auto it = std::find_if(r.cases.begin(), r.cases.end(), [](const auto& c) { return c.status == T::failed; });
            ASSERT_NE(it, r.cases.end());
            EXPECT_EQ(it->location, k.location);
        }
    }
    // Without the bootstrap switch stable libtest refuses the format; the runner gives it to Cargo alone.
    EXPECT_EQ(run_test_command(py.string(), {"sh", "-c", "echo \"[$RUSTC_BOOTSTRAP]\""}).stdout_tail, "[]\n");
}

// A project that is only its pytest modules: its toolchain is pytest, and a quiet run is
// counted as pytest printed it.
TEST_F(Runs, APytestProjectIsDetectedAndCountedAsPrinted) {
    const fs::path one = project("one", {{"test_one.py", "def test_ok():\n    assert True\n"}});
    // Two functions pass and one fails, in a module one folder down, so detection has to look
    // below the root.
    const fs::path mixed = project("mixed", {{"tests/test_mixed.py", "def test_a():\n    pass\n\ndef test_b():\n    pass\n\n"
                                                                    "def test_c():\n    assert 1 == 2\n"}});
    // Trust is stored for the resolved repository root, not for the path as typed. The run without
    // a command further down depends on it; the runs that pass one do not.
    for (const fs::path& repo : {one, mixed}) ide::set_ide_trust(ide::ide_resolve_repo_root(repo.string()), true);
    // The given command runs as it is, yet the reply still describes the detected toolchain, whose
    // own command is "pytest -v".
    const TestRunReply first = repo_test_run(one.string(), V{"pytest"});
    ASSERT_TRUE(first.toolchain);
    EXPECT_EQ(first.toolchain->kind, ToolchainKind::pytest);
    EXPECT_EQ(first.toolchain->matched_files, V{"test_one.py"});
    EXPECT_EQ(first.toolchain->test_cmd, (V{"pytest", "-v"}));
    EXPECT_TRUE(first.result.ok);
    EXPECT_EQ(first.result.passed, 1u) << first.result.stdout_tail;
    EXPECT_EQ(first.result.failed, 0u);
    EXPECT_EQ(first.result.counted_from, "summary");

    const TestRunReply second = repo_test_run(mixed.string(), V{"pytest"});
    EXPECT_EQ(second.toolchain->matched_files, V{"tests/test_mixed.py"});
    EXPECT_FALSE(second.result.ok);
    EXPECT_EQ(second.result.passed, 2u) << second.result.stdout_tail;
    EXPECT_EQ(second.result.failed, 1u);
    EXPECT_EQ(second.result.skipped, 0u);
    // The detected command (trusted) lists the cases, and the counts are still the summary's.
    const TestRunReply detected = repo_test_run(mixed.string(), std::nullopt);
    // No command was passed, so the toolchain's test command ran. With -v pytest names its tests,
    // hence three cases here.
    EXPECT_EQ(detected.result.command, "pytest -v");
    EXPECT_EQ(detected.result.cases.size(), 3u);
    EXPECT_EQ(detected.result.passed, 2u);
}

// Covers the verdict rule and the tails: a run passes when the status is 0 and no case failed, and
// long output keeps its end behind a marker.
TEST_F(Runs, PassingRunsAndLongOutputs) {
    const fs::path dir = project("p", {});
    const TestRunResult clean = run_test_command(dir.string(), {"true"});
    EXPECT_TRUE(clean.ok) << "no case and status 0 passes";
    EXPECT_EQ(clean.command, "true");

    // The echoed line has the file:line: FAIL: form that the case parser reads, while the shell
    // itself ends with 0. So the parsed case alone decides the verdict.
    const TestRunResult failed = run_test_command(dir.string(), {"sh", "-c", "echo 't.c:1: FAIL: x'"});
    EXPECT_FALSE(failed.ok) << "status 0 with a failed case does not pass";

    const TestRunResult big = run_test_command(dir.string(), {"sh", "-c", "head -c 100000 /dev/zero | tr '\\0' a; printf 'Ω' >&2"});
    // The output is one-byte characters, so the cut can fall exactly at the limit and the size is
    // the marker plus kRunTailLimit, to the byte.
    ASSERT_EQ(big.stdout_tail.size(), kTruncatedMarker.size() + kRunTailLimit);
    EXPECT_TRUE(big.stdout_tail.starts_with(kTruncatedMarker));
    // The two streams are cut separately: the short one comes back whole and unmarked beside the
    // truncated one.
    EXPECT_EQ(big.stderr_tail, "Ω");

    // Past the kept part the tail is still the output's real end, and the parsers saw the start.
    const TestRunResult huge = run_test_command(
        dir.string(), {"sh", "-c", "echo 'a.c:1: FAIL: first'; head -c 70000000 /dev/zero | tr '\\0' b; printf 'é\\nend'"});
    // The failed case is the very first line, about 70 million bytes before the end, so it can't
    // have come from the tail.
    EXPECT_EQ(huge.failed, 1u);
    EXPECT_TRUE(huge.stdout_tail.starts_with(kTruncatedMarker));
    EXPECT_TRUE(huge.stdout_tail.ends_with("bé\nend"));
    EXPECT_LE(huge.stdout_tail.size(), kTruncatedMarker.size() + kRunTailLimit);

    // Standard error has a smaller fixture but its own limit, kLintTailLimit. Status 1 is returned
    // as a result and not thrown, because linters use it to say that they found something.
    const LintRunResult lint = run_lint_command(dir.string(), {"sh", "-c", "head -c 40000 /dev/zero | tr '\\0' e >&2; exit 1"}, true);
    EXPECT_EQ(lint.stderr_tail.size(), kTruncatedMarker.size() + kLintTailLimit);
    EXPECT_EQ(lint.exit_code, 1);
    EXPECT_TRUE(lint.auto_fix_applied) << "as asked, though sh has no flag";
    // The shell script was one argument and appears here unquoted, so the reported command is for
    // display and can't be split back into the arguments. No flag was added for sh.
    EXPECT_EQ(lint.command, "sh -c head -c 40000 /dev/zero | tr '\\0' e >&2; exit 1");
}

TEST_F(Runs, ErrorsAndTheHourLimit) {
    const fs::path dir = project("p", {});
    EXPECT_EQ(test::error_of([&] { run_lint_command(dir.string(), {}, false); }), "invalid argument: empty lint command");
    EXPECT_EQ(test::error_of([&] { run_test_command(dir.string(), {}); }), "invalid argument: empty test command");
    // The command in the error is joined in the same unquoted way: "a b" is a single argument but
    // reads like two.
    EXPECT_EQ(test::error_of([&] { run_test_command(dir.string(), {"no-such-tool", "a b"}); }),
              "failed to spawn `no-such-tool a b`: No such file or directory (os error 2)");
    // A missing working folder fails at the spawn too. Just the 23 characters up to the colon are
    // compared, leaving the system's reason open.
    EXPECT_EQ(test::error_of([&] { run_lint_command((dir / "missing").string(), {"true"}, false); }).substr(0, 23),
              "failed to spawn `true`:");

    // Shortens the limit to 1.5 seconds for this test. The note in the output still speaks of 60
    // minutes, since its text does not follow the setting.
    env_.set("QVX_TEST_TOOL_LIMIT_MS", "1500");
    // The shell starts a background sleep, writes down its process id and waits. Killing the shell
    // alone would leave that sleep running for 30 seconds.
    const TestRunResult stopped =
        run_test_command(dir.string(), {"sh", "-c", "sleep 30 & echo $! > child.pid; echo started; wait"});
    // A run stopped at the limit has no exit code, like one ended by a signal; what it printed
    // until then is kept.
    EXPECT_EQ(stopped.exit_code, std::nullopt);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.stdout_tail, "started\n");
    EXPECT_TRUE(stopped.stderr_tail.ends_with("[stopped after 60 minutes]")) << stopped.stderr_tail;
    // The child's own children end with it: gone, or a zombie waiting for whoever adopted it. A
    // killed process takes a moment to die, so this waits for it.
    const pid_t child = std::stoi(test::read_file(dir / "child.pid"));
    // The message after the check reads /proc, and is evaluated just when the check fails.
    EXPECT_TRUE(test::eventually([&] { return test::gone_or_zombie(child); }))
        << test::read_file("/proc/" + std::to_string(child) + "/stat");
}

// The Makefile's targets create a file named ran, and its absence or presence shows whether a
// command was started.
TEST_F(Runs, DetectedCommandsWaitForTrust) {
    const fs::path repo = env_.root() / "c";
    test::write_c_project(repo);
    // Replaces the Makefile that write_c_project made, so it has to come after that call.
    test::write_file(repo / "Makefile", "test:\n\ttouch ran\nlint:\n\ttouch ran\n");
    const std::string refusal =
        "invalid argument: The command \"make test\" was proposed by this repository's own files. Confirm it before it "
        "runs here.";
    EXPECT_EQ(test::error_of([&] { repo_test_run(repo.string(), std::nullopt); }), refusal);
    EXPECT_EQ(test::error_of([&] { repo_test_run(repo.string(), V{}); }), refusal) << "an empty cmd is none";
    EXPECT_EQ(test::error_of([&] { repo_lint_run(repo.string(), std::nullopt, true); }),
              "invalid argument: The command \"make lint\" was proposed by this repository's own files. Confirm it "
              "before it runs here.");
    EXPECT_FALSE(fs::exists(repo / "ran")) << "nothing started";

    // Confirmed (sent as cmd), it runs; so does the detected one once the user trusts the repository.
    TestRunReply confirmed = repo_test_run(repo.string(), V{"make", "test"});
    EXPECT_TRUE(confirmed.result.ok);
    ASSERT_TRUE(confirmed.toolchain);
    EXPECT_EQ(confirmed.toolchain->kind, ToolchainKind::make);
    // Removed so that finding it again proves the trusted run, not the confirmed one before it.
    fs::remove(repo / "ran");
    ide::set_ide_trust(ide::ide_resolve_repo_root(repo.string()), true);
    EXPECT_EQ(repo_test_run(repo.string(), std::nullopt).result.command, "make test");
    EXPECT_TRUE(fs::exists(repo / "ran"));

    // Nothing here names a tool, so a run without a command has nothing to propose and fails
    // before trust matters.
    const fs::path empty = project("empty", {});
    EXPECT_EQ(test::error_of([&] { repo_test_run(empty.string(), std::nullopt); }),
              "invalid argument: could not detect a test command for this repo. Pass `cmd`.");
    EXPECT_EQ(test::error_of([&] { repo_lint_run(empty.string(), std::nullopt, false); }),
              "invalid argument: could not detect a lint command for this repo. Pass `cmd`.");
    // A given command runs even so, and the reply still carries a toolchain, with the kind
    // unknown.
    const LintRunReply given = repo_lint_run(empty.string(), V{"true"}, false);
    ASSERT_TRUE(given.toolchain);
    EXPECT_EQ(given.toolchain->kind, ToolchainKind::unknown);
    test::write_file(env_.root() / "file", "");
    EXPECT_EQ(test::error_of([&] { repo_lint_run((env_.root() / "file").string(), V{"true"}, false); }),
              "repo not found at " + (env_.root() / "file").string());
}

// The tool is recognised by the first argument's file name alone: folders with either slash,
// letter case and repeated .exe endings are ignored, while "npx eslint" is left as it is. The flag
// goes to the very end, even after "--". An existing -a or --fix stops the addition, but
// prettier's --write does not.
TEST(AutoFix, FlagsByToolName) {
    const struct {
        V argv, expected;
    } cases[] = {
        {{"cargo", "clippy", "--message-format=json"}, {"cargo", "clippy", "--message-format=json", "--fix", "--allow-dirty"}},
        {{"C:\\tools\\ESLint.EXE", "."}, {"C:\\tools\\ESLint.EXE", ".", "--fix"}},
        {{"/usr/bin/ruff.exe.exe", "check", "--", "x"}, {"/usr/bin/ruff.exe.exe", "check", "--", "x", "--fix"}},
        {{"rubocop"}, {"rubocop", "-a"}},
        {{"prettier", "--write", "."}, {"prettier", "--write", ".", "--write"}},
        {{"eslint", "-a"}, {"eslint", "-a"}},
        {{"biome", "lint", "--fix"}, {"biome", "lint", "--fix"}},
        {{"npx", "eslint"}, {"npx", "eslint"}},
    };
    // Copied by value, because the table is const and add_auto_fix_flag changes the vector in
    // place.
    for (auto c : cases) {
        add_auto_fix_flag(c.argv);
        EXPECT_EQ(c.argv, c.expected);
    }
}

TEST(OutputTail, CutsAtACharacter) {
    // The limit counts bytes, and text of exactly that many comes back unmarked.
    EXPECT_EQ(output_tail("abc", 3), "abc");
    EXPECT_EQ(output_tail("abcd", 3), "[... truncated ...]\nbcd");
    // The text is four bytes: a, C3, A9, z. The last two are A9 and z, and A9 is the second half
    // of a character, so the cut moves on and leaves z.
    EXPECT_EQ(output_tail("a\xC3\xA9z", 2), "[... truncated ...]\nz") << "never half a character";
}

}  // namespace
}  // namespace qm::build_test
