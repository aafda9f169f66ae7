// ide_php_laravel_run_tool and ide_php_laravel_artisan through the dispatcher on the shop: the
// real PHPUnit, the stand-ins for the Composer-only tools (their reports, a sleep past the time
// limit, a flood of output, a grandchild holding the pipes), the relative path handed to a tool,
// the trust gate, and the Artisan checks against a console that really runs abbreviations.
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/trust.hpp"
#include "shop_fixture.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Strings = std::vector<std::string>;

// Drives the two run commands end to end on a throwaway copy of the shop project, judging them by
// the answered record and by the traces a run leaves on disk. SetUp copies the shop and grants it
// trust, so a test starts with runs permitted. The run and artisan helpers expect an answer, their
// _failure twins an error text, and all four pass through with_repo. A test picks the fake tool's
// behaviour with mode before a run, and reads last_fake_run or artisan_markers after it to learn
// what really started.
class PhpRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary root is made canonical because tests compare absolute paths as text. If it
        // were reached through a link, the working directory recorded by a tool would differ from
        // repo_.
        repo_ = copy_shop(fs::canonical(env_.root()) / "shop");
        ide::set_ide_trust(repo_, true);
    }
    // Request keys are in camel case (repoPath, toolId, relPath) while the keys of the answer are
    // in snake case (repo_path, tool_id, rel_path). The parameter is a copy, so the caller's
    // object is left as it was.
    Json with_repo(Json args) const {
        args["repoPath"] = repo_.string();
        return args;
    }
    Ordered run(const std::string& tool, Json more = Json::object()) {
        more["toolId"] = tool;
        return result("ide_php_laravel_run_tool", with_repo(std::move(more)));
    }
    std::string run_failure(const std::string& tool, Json more = Json::object()) {
        more["toolId"] = tool;
        return failure("ide_php_laravel_run_tool", with_repo(std::move(more)));
    }
    Ordered artisan(const std::string& command, Json more = Json::object()) {
        more["command"] = command;
        return result("ide_php_laravel_artisan", with_repo(std::move(more)));
    }
    std::string artisan_failure(const std::string& command, Json more = Json::object()) {
        more["command"] = command;
        return failure("ide_php_laravel_artisan", with_repo(std::move(more)));
    }
    // The word stays in the file until it is overwritten, so it holds for each later run of the
    // same test.
    void mode(const std::string& word) { write_file(repo_ / "fake-mode", word); }
    // The arguments of the stand-in's last run.
    Json last_fake_run() {
        // The newest run is the last line of the log, each line being one JSON object. With no
        // line recorded the answer is a JSON null.
        const auto lines = split_lines(read_file(repo_ / "fake-runs.log"));
        return lines.empty() ? Json() : Json::parse(lines.back());
    }
    // A command that ran is known by a file named after it, with the colon turned into an
    // underscore: migrate:fresh leaves migrate_fresh.
    Strings artisan_markers() {
        Strings out;
        // A missing folder means that no command has run. Iterating over it without this check
        // would throw.
        if (fs::is_directory(repo_ / "storage/artisan-ran"))
            for (const auto& e : fs::directory_iterator(repo_ / "storage/artisan-ran")) out.push_back(e.path().filename());
        // A directory is listed in no particular order, so the names are sorted before tests
        // compare them with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
    TempEnv env_;
    fs::path repo_;
};

TEST_F(PhpRunsTest, TheRealPhpUnitReportsItsFailingTest) {
    Ordered r = run("phpunit");
    // The keys are compared as a list, so a field that is added, dropped or moved fails here.
    EXPECT_EQ(keys_of(r), (Strings{"repo_path", "tool_id", "rel_path", "artisan_command", "args", "command",
                                   "display_command", "cwd_rel_path", "stdout", "stderr", "exit_code", "timed_out",
                                   "duration_ms", "stdout_truncated", "stderr_truncated", "diagnostics", "notes"}));
    // A tool that ends with a failure code is still a successful call: the code is part of the
    // record, not an error of the command.
    EXPECT_EQ(r["exit_code"], 1);
    // The output itself stays out of the test log: a CI reads PHPUnit's closing lines.
    const std::string out = r["stdout"];
    EXPECT_NE(out.find("Failures: 1"), std::string::npos) << "PHPUnit did not report one failure";
    EXPECT_NE(out.find("Tests: 2"), std::string::npos) << "PHPUnit did not run both tests";
    EXPECT_EQ(r["cwd_rel_path"], ".");
    EXPECT_EQ(r["command"], Ordered::parse(R"(["php", "vendor/bin/phpunit"])"));
    EXPECT_EQ(r["display_command"], "php vendor/bin/phpunit");
    EXPECT_EQ(r["rel_path"], nullptr);
    EXPECT_EQ(r["timed_out"], false);
    EXPECT_TRUE(r["diagnostics"].empty());
    EXPECT_TRUE(r["notes"].empty());
}

TEST_F(PhpRunsTest, NothingRunsWithoutTrust) {
    // Takes back the trust that SetUp gave, which is the one difference from the tests where the
    // same calls succeed.
    ide::set_ide_trust(repo_, false);
    EXPECT_EQ(run_failure("phpunit"), "invalid argument: IDE project trust is required for PHP tool runs");
    EXPECT_EQ(artisan_failure("migrate"), "invalid argument: IDE project trust is required for Artisan commands");
    // A trust file the repository ships itself counts for nothing.
    fs::create_directories(repo_ / ".qvx");
    write_file(repo_ / ".qvx/ide-trust.json", R"({"trusted": true, "read_write_trusted": true})");
    EXPECT_EQ(run_failure("phpunit"), "invalid argument: IDE project trust is required for PHP tool runs");
    EXPECT_FALSE(fs::exists(repo_ / "fake-runs.log"));
    EXPECT_TRUE(artisan_markers().empty());
}

TEST_F(PhpRunsTest, AnalyserReportsBecomeDiagnostics) {
    Ordered stan = run("phpstan");
    EXPECT_EQ(stan["exit_code"], 1);
    // Without a relPath the tool is given its fixed options and nothing after them, so this is the
    // whole argument list.
    EXPECT_EQ(last_fake_run()["argv"], Json::parse(R"(["analyse", "--error-format=json", "--no-progress"])"));
    EXPECT_EQ(last_fake_run()["cwd"], repo_.string());
    // Files in byte order of their names: "/elsewhere" before the repository's own.
    Strings seen;
    // Each diagnostic is flattened into one text, with "-" for a null path or code and 0 for a
    // null line, so that order and content are compared in one step.
    for (const auto& d : stan["diagnostics"])
        seen.push_back(fmt::format("{}|{}|{}|{}|{}", d["rel_path"].is_null() ? "-" : d["rel_path"].get<std::string>(),
                                   d["line"].is_null() ? 0 : d["line"].get<int>(), d["message"].get<std::string>(),
                                   d["code"].is_null() ? "-" : d["code"].get<std::string>(), d["severity"].get<std::string>()));
    EXPECT_EQ(seen, (Strings{"-|0|Outside the project.|outside|error", "-|0|PHPStan diagnostic|-|error",
                             "app/Http/Controllers/UserController.php|14|Method index() has no return type.|-|error",
                             "app/Http/Controllers/UserController.php|0|Unknown position.|missingType.return|error",
                             "app/Models/Post.php|10|Property App\\Models\\Post::$table is never read.|property.onlyWritten|error"}));
    EXPECT_EQ(stan["diagnostics"][0]["column"], nullptr);
    EXPECT_EQ(keys_of(stan["diagnostics"][0]),
              (Strings{"rel_path", "language", "severity", "message", "line", "column", "code", "source"}));
    EXPECT_EQ(stan["diagnostics"][0]["source"], "phpstan");

    Ordered psalm = run("psalm");
    EXPECT_EQ(psalm["exit_code"], 2);
    // This refers into psalm, which therefore has to stay alive and unchanged while d is used.
    const auto& d = psalm["diagnostics"];
    // Asserted rather than expected, because the lines below index the list up to 2.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0], Ordered::parse(R"({"rel_path": "app/Models/Post.php", "language": "php", "severity": "error",
        "message": "Class App\\Models\\Comment does not exist", "line": 21, "column": 16, "code": "UndefinedClass",
        "source": "psalm"})"));
    EXPECT_EQ(d[1]["rel_path"], nullptr);  // outside the repository
    EXPECT_EQ(d[1]["column"], nullptr);    // not a whole number
    EXPECT_EQ(d[1]["severity"], "error");
    EXPECT_EQ(d[2]["rel_path"], "app/Http/Controllers/UserController.php");
    EXPECT_EQ(d[2]["message"], "Psalm diagnostic");
    EXPECT_EQ(d[2]["severity"], "info");

    // Output that is not JSON gives no diagnostics, and still the run.
    mode("fatal");
    Ordered fatal = run("phpstan");
    EXPECT_EQ(fatal["exit_code"], 255);
    EXPECT_TRUE(fatal["diagnostics"].empty());
    // The text that could not be parsed is still handed back, so the reader can see why there are
    // no diagnostics.
    EXPECT_NE(fatal["stdout"].get<std::string>().find("PHP Fatal error"), std::string::npos);
}

TEST_F(PhpRunsTest, FormattersOnlyCheck) {
    Ordered fixer = run("php-cs-fixer");
    // The tool is asked for with hyphens and reported with underscores.
    EXPECT_EQ(fixer["tool_id"], "php_cs_fixer");
    EXPECT_EQ(last_fake_run()["argv"], Json::parse(R"(["fix", "--dry-run", "--format=json"])"));
    EXPECT_EQ(fixer["notes"], Ordered::parse(R"(["PHP CS Fixer is run with --dry-run so QVX does not format files without a dedicated save or format action."])"));
    Ordered pint = run("pint");
    EXPECT_EQ(last_fake_run()["argv"], Json::parse(R"(["--test"])"));
    EXPECT_EQ(pint["notes"].size(), 1u);
    EXPECT_EQ(pint["exit_code"], 1);
    // The note belongs to the formatters; a test runner gets none.
    EXPECT_TRUE(run("pest")["notes"].empty());
}

TEST_F(PhpRunsTest, TheTimeLimitKillsTheToolAndTheOutputIsCapped) {
    mode("sleep");
    // A limit of 0 means neither "no limit" nor "stop at once": the run is cut off, yet lasts at
    // least 1000 ms, so zero is raised to a second or more.
    Ordered slept = run("pest", {{"timeoutSecs", 0}});
    EXPECT_EQ(slept["timed_out"], true);
    // A tool that was killed has no exit code of its own, so the field is null rather than some
    // number.
    EXPECT_EQ(slept["exit_code"], nullptr);
    EXPECT_GE(slept["duration_ms"].get<std::uint64_t>(), 1000u);

    mode("flood");
    Ordered flood = run("pest");
    // Passing the output cap does not end the tool. It runs to its own finish with code 0, and
    // only the text beyond the cap is dropped.
    EXPECT_EQ(flood["exit_code"], 0);
    EXPECT_EQ(flood["timed_out"], false);
    EXPECT_EQ(flood["stdout_truncated"], true);
    const std::string out = flood["stdout"];
    // 98,304 bytes fall inside a two-byte letter: the cut drops it whole.
    EXPECT_EQ(out.size(), 98'303u);
    EXPECT_TRUE(utf8::is_valid(out));
    EXPECT_EQ(flood["stderr"], "flooded\n");
    // Each stream has its own flag: the flood on stdout leaves the short stderr whole.
    EXPECT_EQ(flood["stderr_truncated"], false);

    // A grandchild holding the pipes does not hold the run: it ends with the tool.
    mode("grandchild");
    Ordered left = run("pest");
    EXPECT_EQ(left["exit_code"], 0);
    EXPECT_EQ(left["stdout"], "left a grandchild\n");
    EXPECT_LT(left["duration_ms"].get<std::uint64_t>(), 60'000u) << "the run waited for the grandchild's sleep";
}

TEST_F(PhpRunsTest, TheRelativePathIsCheckedAndNeverTakenForAnOption) {
    struct Case {
        const char* rel;
        // Each row of the table fills this in, which the dereference in the loop relies on.
        std::optional<std::string> recorded;  // the record's rel_path
        const char* argument;                 // what the tool is given last
    };
    fs::create_directories(repo_ / "-x");
    // The first two rows show the clean-up: "./" and the doubled slash go, and a backslash becomes
    // a slash. "-x" is recorded as written but passed as "./-x", since a leading dash would make
    // the tool read it as an option. The last row shows that a path need not exist.
    for (const Case& c : std::vector<Case>{{"./app//Models", "app/Models", "app/Models"},
                                           {"app\\Models", "app/Models", "app/Models"},
                                           {"-x", "-x", "./-x"},
                                           {"not/yet/there", "not/yet/there", "not/yet/there"}}) {
        Ordered r = run("pest", {{"relPath", c.rel}});
        EXPECT_EQ(r["rel_path"], *c.recorded) << c.rel;
        EXPECT_EQ(last_fake_run()["argv"].back(), c.argument) << c.rel;
    }
    // Blank or null is no path at all.
    EXPECT_EQ(run("pest", {{"relPath", "  "}})["rel_path"], nullptr);
    // An empty list shows that a blank path is left out altogether, not passed on as an empty
    // argument.
    EXPECT_TRUE(last_fake_run()["argv"].empty());
    EXPECT_EQ(run("pest", {{"relPath", nullptr}})["rel_path"], nullptr);

    fs::create_directories(env_.root() / "outside");
    fs::create_symlink(env_.root() / "outside", repo_ / "out");
    // "a/../b" is refused although it would resolve to a place inside, so a ".." part is enough.
    // "out" is a link leading outside, and "out/deeper" is refused through that link even though
    // nothing exists there.
    for (const char* escaping : {"../x", "/etc", "a/../b", "out", "out/deeper"})
        EXPECT_EQ(run_failure("pest", {{"relPath", escaping}}),
                  fmt::format("invalid argument: path '{}' escapes the repo root", escaping))
            << escaping;
    // A lone dot has nothing left once it is normalised. Unlike a blank path it is an error, and
    // not one about escaping.
    EXPECT_EQ(run_failure("pest", {{"relPath", "."}}), "invalid argument: rel_path is required");
}

TEST_F(PhpRunsTest, AToolOfAnApplicationInAFolderIsGivenPathsFromThere) {
    const fs::path mono = fs::canonical(env_.root()) / "mono";
    copy_shop(mono / "backend");
    fs::create_directories(mono / "docs");
    // Trust is given to the outer folder named in repoPath, not to the application inside it.
    ide::set_ide_trust(mono, true);
    auto pest = [&](const char* rel) {
        return result("ide_php_laravel_run_tool", {{"repoPath", mono.string()}, {"toolId", "pest"}, {"relPath", rel}});
    };
    // The log is looked for in backend because the tool runs there, not at the top of the
    // repository.
    auto argv_of_last = [&] { return Json::parse(split_lines(read_file(mono / "backend/fake-runs.log")).back())["argv"]; };
    Ordered r = pest("backend/app/Models");
    EXPECT_EQ(r["rel_path"], "backend/app/Models");
    EXPECT_EQ(r["cwd_rel_path"], "backend");
    // The record counts from the repository and the argument from the working directory, so
    // "backend/app/Models" loses its "backend/".
    EXPECT_EQ(argv_of_last().back(), "app/Models");
    pest("backend");
    // Removing "backend/" from the application folder itself would leave nothing, so a dot takes
    // its place.
    EXPECT_EQ(argv_of_last().back(), ".");
    pest("docs");
    // docs lies beside the working directory, not beneath it, so the tool is given the absolute
    // path.
    EXPECT_EQ(argv_of_last().back(), (mono / "docs").string());
}

TEST_F(PhpRunsTest, ToolsAreNamedExactlyAndMustBeInstalled) {
    // Tool names are matched with neither case folding nor trimming, unlike Artisan commands,
    // which are trimmed.
    EXPECT_EQ(run_failure("PHPStan"), "invalid argument: unsupported PHP tool 'PHPStan'");
    EXPECT_EQ(run_failure(" phpstan"), "invalid argument: unsupported PHP tool ' phpstan'");
    fs::remove(repo_ / "vendor/bin/pest");
    const fs::path bin = fs::canonical(env_.root()) / "bin";
    fs::create_directories(bin);
    fs::create_symlink("/usr/bin/php", bin / "php");
    // PATH is narrowed to a folder holding only php, so a pest installed on the machine cannot be
    // found by accident.
    env_.set("PATH", bin.string());
    EXPECT_EQ(run_failure("pest"), "invalid argument: pest is not installed in vendor/bin or on PATH");

    // Found only on PATH, a tool is run by php from there.
    fs::copy(shop_fixture_source() / "vendor/bin/pest", bin / "pest");
    // The helper script keeps the place relative to pest that it has under vendor: one folder up,
    // then qm-fake.
    fs::create_directories(env_.root() / "qm-fake");
    fs::copy(shop_fixture_source() / "vendor/qm-fake/fake.php", env_.root() / "qm-fake/fake.php");
    Ordered r = run("pest");
    EXPECT_EQ(r["command"], Ordered::parse(Json::array({"php", (bin / "pest").string()}).dump()));
    EXPECT_EQ(r["exit_code"], 0);

    // Without php on PATH nothing can start.
    fs::remove(bin / "php");
    // pest itself is still found here, so the error comes from starting the process and differs
    // from the "not installed" one.
    EXPECT_EQ(run_failure("pest"), "io error: No such file or directory (os error 2)");
}

TEST_F(PhpRunsTest, AbbreviatedDestructiveCommandsAreRefusedBeforeTheConsoleSeesThem) {
    // The console itself runs abbreviations in any letter case: this is what is refused.
    process::Command direct{.program = "php", .args = {"artisan", "m:f"}, .cwd = repo_};
    ASSERT_TRUE(process::run(direct).has_value());
    EXPECT_EQ(artisan_markers(), Strings{"migrate_fresh"});
    // The marker of the direct run has to go, or the check for no markers after the refusals would
    // fail.
    fs::remove_all(repo_ / "storage/artisan-ran");

    // A command is compared part by part around the colon, ignoring case. For "m:f", "m" begins
    // "migrate" and "f" begins "fresh", so it counts as migrate:fresh.
    for (const char* blocked : {"migrate:fresh", "migrate:reset", "migrate:refresh", "db:wipe", "schema:dump",
                                "queue:clear", "migrate:fres", "mig:fre", "m:f", "m:refr", "DB:WIPE", "Migrate:Fresh",
                                "q:c", " db:wipe "}) {
        // The message names the command trimmed but in its original case, as in 'DB:WIPE'.
        const std::string trimmed(utf8::trim_white_space(blocked));
        EXPECT_EQ(artisan_failure(blocked),
                  fmt::format("invalid argument: Artisan command '{}' is blocked because it can destroy or rewrite "
                              "project state",
                              trimmed));
    }
    // An option in the command's place would make the console run the first argument instead.
    EXPECT_EQ(artisan_failure("-q", {{"args", {"migrate:fresh"}}}), "invalid argument: invalid Artisan command");
    EXPECT_TRUE(artisan_markers().empty());

    // Same number of parts, each a prefix: "migrate", "db:seed" and "queue:work" are not refused.
    EXPECT_EQ(artisan("migrate")["stdout"], "ran migrate\n");
    // "db" matches the first part of db:wipe, but "seed" does not begin "wipe", so the command
    // goes through.
    EXPECT_EQ(artisan("db:seed")["exit_code"], 0);
    EXPECT_EQ(artisan("queue:work")["exit_code"], 0);
    EXPECT_EQ(artisan_markers(), (Strings{"db_seed", "migrate", "queue_work"}));
}

TEST_F(PhpRunsTest, ArtisanRunsTheTrimmedCommandWithItsArgumentsUnchanged) {
    // The cases are an option, a space, a quote, an empty text and 240 characters, the longest
    // argument accepted: the next test has 241 refused.
    const Strings args = {"--force", "two words", "quote\"d", "", std::string(240, 'a')};
    Ordered r = artisan(" migrate ", {{"args", args}});
    EXPECT_EQ(r["tool_id"], "artisan");
    EXPECT_EQ(r["artisan_command"], "migrate");
    EXPECT_EQ(r["rel_path"], "artisan");
    EXPECT_EQ(r["cwd_rel_path"], ".");
    EXPECT_EQ(r["args"], Ordered(args));
    EXPECT_EQ(r["command"][0], "php");
    EXPECT_EQ(r["command"][1], "artisan");
    // The first 42 characters end two letters into the third argument. They show that an argument
    // with a space is quoted and that one without a space does not open with a quote.
    EXPECT_EQ(r["display_command"].get<std::string>().substr(0, 42), "php artisan migrate --force \"two words\" qu");
    // The marker file holds the arguments as the console received them, so a split, dropped or
    // re-quoted one would show here.
    Json recorded = Json::parse(read_file(repo_ / "storage/artisan-ran/migrate"));
    Json want = Json::array({"migrate"});
    for (const auto& a : args) want.push_back(a);
    EXPECT_EQ(recorded, want);

    Ordered routes = artisan("route:list");
    EXPECT_NE(routes["stdout"].get<std::string>().find("users.index"), std::string::npos);
    // A null args is taken as an empty list.
    EXPECT_EQ(artisan("migrate", {{"args", nullptr}})["args"], Ordered::array());
}

TEST_F(PhpRunsTest, ArtisanCommandsAndArgumentsAreCheckedInOrder) {
    EXPECT_EQ(artisan_failure(""), "invalid argument: invalid Artisan command");
    EXPECT_EQ(artisan_failure("   "), "invalid argument: invalid Artisan command");
    EXPECT_EQ(artisan_failure(std::string(121, 'a')), "invalid argument: invalid Artisan command");
    // 120 characters is the longest command accepted, one less than the case above.
    EXPECT_EQ(artisan(std::string(120, 'a'))["exit_code"], 1);  // passes the checks; the console knows no such command
    EXPECT_EQ(artisan_failure("make:model Post"), "invalid argument: Artisan command contains unsupported characters");
    EXPECT_EQ(artisan_failure("route;list"), "invalid argument: Artisan command contains unsupported characters");
    // The last text is U+0085, a control character beyond ASCII that takes two bytes, so the check
    // has to go further than the ASCII control codes.
    for (const std::string& bad : {std::string("a\tb"), std::string("line\nbreak"), std::string(241, 'a'),
                                   std::string("\xc2\x85")})
        EXPECT_EQ(artisan_failure("migrate", {{"args", {bad}}}), "invalid argument: CLI argument is invalid");
    // A refused command is named before its arguments are looked at.
    EXPECT_NE(artisan_failure("db:wipe", {{"args", {"a\tb"}}}).find("is blocked"), std::string::npos);
    // Arguments of the wrong type fail while the request is decoded, so the message has another
    // form and only its start is compared.
    EXPECT_TRUE(failure("ide_php_laravel_artisan", with_repo({{"command", "migrate"}, {"args", "x"}}))
                    .starts_with("invalid args `args` for command `ide_php_laravel_artisan`"));

    fs::remove(repo_ / "artisan");
    EXPECT_EQ(artisan_failure("migrate"), "invalid argument: artisan was not found in this project");
    // The 120-letter command did reach the console, but as an unknown one it left no marker
    // either.
    EXPECT_TRUE(artisan_markers().empty());
}

}  // namespace
}  // namespace qm::test
