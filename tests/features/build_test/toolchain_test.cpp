// Which toolchain a folder's markers give, with its label, commands and the marker that decided.
#include <filesystem>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/build_test/toolchain.hpp"
#include "temp_env.hpp"

namespace qm::build_test {
namespace {
namespace fs = std::filesystem;
using V = std::vector<std::string>;

// Each row is one folder layout and the whole Toolchain it must give. The loop builds the layout
// in its own folder, runs toolchain_detect_body on it and compares the result in one go. Rows with
// several markers fix the precedence: package.json with yarn.lock gives Yarn, and bun.lockb beside
// them turns the answer to Bun. A nullopt command means the toolchain offers none, as Docker has
// no test command. The matched name can differ from the file found: requirements-dev.txt reports
// requirements.txt, build.gradle.kts reports build.gradle and makefile reports Makefile.
TEST(ToolchainDetect, MarkersDecideInOrder) {
    test::TempEnv env;
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // name, content ("/" makes a folder)
        ToolchainKind kind;
        const char* label;
        std::optional<V> test, build, lint, format;
        V matched;
    } cases[] = {
        {"cargo wins over package.json", {{"Cargo.toml", ""}, {"package.json", "{}"}}, ToolchainKind::cargo,
         "Cargo (Rust)", V{"cargo", "test", "--", "--format=json", "-Z", "unstable-options"}, V{"cargo", "build"},
         V{"cargo", "clippy", "--message-format=json"}, V{"cargo", "fmt"}, {"Cargo.toml"}},
        {"a folder named Cargo.toml counts", {{"Cargo.toml", "/"}}, ToolchainKind::cargo, "Cargo (Rust)",
         V{"cargo", "test", "--", "--format=json", "-Z", "unstable-options"}, V{"cargo", "build"},
         V{"cargo", "clippy", "--message-format=json"}, V{"cargo", "fmt"}, {"Cargo.toml"}},
        {"node before python", {{"package.json", "{}"}, {"pyproject.toml", ""}}, ToolchainKind::npm, "npm",
         V{"npm", "run", "test"}, V{"npm", "run", "build"}, V{"npm", "run", "lint"}, V{"npm", "run", "format"},
         {"package.json"}},
        {"bun over yarn", {{"package.json", "{}"}, {"bun.lockb", ""}, {"yarn.lock", ""}}, ToolchainKind::bun, "Bun",
         V{"bun", "run", "test"}, V{"bun", "run", "build"}, V{"bun", "run", "lint"}, V{"bun", "run", "format"},
         {"package.json"}},
        {"pnpm over yarn", {{"package.json", "{}"}, {"pnpm-lock.yaml", ""}, {"yarn.lock", ""}}, ToolchainKind::pnpm,
         "pnpm", V{"pnpm", "run", "test"}, V{"pnpm", "run", "build"}, V{"pnpm", "run", "lint"},
         V{"pnpm", "run", "format"}, {"package.json"}},
        {"yarn without run", {{"package.json", "{}"}, {"yarn.lock", ""}}, ToolchainKind::yarn, "Yarn",
         V{"yarn", "test"}, V{"yarn", "build"}, V{"yarn", "lint"}, V{"yarn", "format"}, {"package.json"}},
        {"poetry over uv", {{"pyproject.toml", ""}, {"poetry.lock", ""}, {"uv.lock", ""}}, ToolchainKind::poetry,
         "Poetry", V{"poetry", "run", "pytest", "-v", "--tb=short"}, std::nullopt, V{"ruff", "check", "."},
         V{"ruff", "format", "."}, {"pyproject.toml"}},
        {"uv builds", {{"pyproject.toml", ""}, {"uv.lock", ""}}, ToolchainKind::uv, "uv",
         V{"uv", "run", "pytest", "-v", "--tb=short"}, V{"uv", "build"}, V{"ruff", "check", "."},
         V{"ruff", "format", "."}, {"pyproject.toml"}},
        {"black named in a comment", {{"pyproject.toml", "# see [tool.black]\n"}}, ToolchainKind::pytest, "pytest",
         V{"pytest", "-v", "--tb=short"}, std::nullopt, V{"flake8", "."}, V{"black", "."}, {"pyproject.toml"}},
        {"black's own file", {{"pyproject.toml", ""}, {".black.toml", ""}}, ToolchainKind::pytest, "pytest",
         V{"pytest", "-v", "--tb=short"}, std::nullopt, V{"flake8", "."}, V{"black", "."}, {"pyproject.toml"}},
        {"pipenv", {{"Pipfile", ""}}, ToolchainKind::pipenv, "pipenv", V{"pipenv", "run", "pytest"}, std::nullopt,
         V{"pipenv", "run", "ruff", "check", "."}, V{"pipenv", "run", "ruff", "format", "."}, {"Pipfile"}},
        {"dev requirements alone", {{"requirements-dev.txt", ""}}, ToolchainKind::pytest, "pytest", V{"pytest", "-v"},
         std::nullopt, V{"ruff", "check", "."}, V{"ruff", "format", "."}, {"requirements.txt"}},
        {"composer with phpunit.xml.dist", {{"composer.json", "{}"}, {"phpunit.xml.dist", ""}},
         ToolchainKind::composer, "Composer (PHP)", V{"vendor/bin/phpunit"}, std::nullopt,
         V{"vendor/bin/phpstan", "analyse"}, V{"vendor/bin/php-cs-fixer", "fix"}, {"composer.json"}},
        {"composer with pest", {{"composer.json", "{}"}, {"tests/Pest.php", ""}}, ToolchainKind::composer,
         "Composer (PHP)", V{"vendor/bin/pest"}, std::nullopt, V{"vendor/bin/phpstan", "analyse"},
         V{"vendor/bin/php-cs-fixer", "fix"}, {"composer.json"}},
        {"composer alone", {{"composer.json", "{}"}}, ToolchainKind::composer, "Composer (PHP)", V{"composer", "test"},
         std::nullopt, V{"vendor/bin/phpstan", "analyse"}, V{"vendor/bin/php-cs-fixer", "fix"}, {"composer.json"}},
        {"go", {{"go.mod", ""}}, ToolchainKind::go, "go test", V{"go", "test", "-v", "-json", "./..."},
         V{"go", "build", "./..."}, V{"golangci-lint", "run"}, V{"gofmt", "-w", "."}, {"go.mod"}},
        {"ruby", {{"Gemfile", ""}}, ToolchainKind::ruby, "Ruby", V{"bundle", "exec", "rspec"}, std::nullopt,
         V{"bundle", "exec", "rubocop"}, V{"bundle", "exec", "rubocop", "-a"}, {"Gemfile"}},
        {"maven", {{"pom.xml", ""}}, ToolchainKind::maven, "Maven", V{"mvn", "test"}, V{"mvn", "package"},
         V{"mvn", "checkstyle:check"}, V{"mvn", "fmt:format"}, {"pom.xml"}},
        {"gradle kts", {{"build.gradle.kts", ""}}, ToolchainKind::gradle, "Gradle", V{"gradle", "test"},
         V{"gradle", "build"}, V{"gradle", "check"}, std::nullopt, {"build.gradle"}},
        {"mix", {{"mix.exs", ""}}, ToolchainKind::mix, "Mix (Elixir)", V{"mix", "test"}, V{"mix", "compile"},
         V{"mix", "credo"}, V{"mix", "format"}, {"mix.exs"}},
        {"lower-case makefile", {{"makefile", ""}}, ToolchainKind::make, "make", V{"make", "test"}, V{"make"},
         V{"make", "lint"}, V{"make", "format"}, {"Makefile"}},
        {"cmake", {{"CMakeLists.txt", ""}}, ToolchainKind::cmake, "CMake/ctest", V{"ctest", "--output-on-failure"},
         V{"cmake", "--build", "build"}, std::nullopt, std::nullopt, {"CMakeLists.txt"}},
        {"docker", {{"Dockerfile", ""}}, ToolchainKind::docker, "Docker", std::nullopt, V{"docker", "build", "."},
         V{"hadolint", "Dockerfile"}, std::nullopt, {"Dockerfile"}},
        {"a dangling link is absent", {{"go.mod", "->nowhere"}}, ToolchainKind::unknown, "Unknown", std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, {}},
        {"empty", {}, ToolchainKind::unknown, "Unknown", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        {"only pytest modules, the first by name", {{"test_b.py", ""}, {"test_a.py", ""}, {"app.py", ""}},
         ToolchainKind::pytest, "pytest", V{"pytest", "-v"}, std::nullopt, V{"ruff", "check", "."},
         V{"ruff", "format", "."}, {"test_a.py"}},
        {"pytest modules in tests", {{"tests/calc_test.py", ""}}, ToolchainKind::pytest, "pytest", V{"pytest", "-v"},
         std::nullopt, V{"ruff", "check", "."}, V{"ruff", "format", "."}, {"tests/calc_test.py"}},
        {"a folder named like a module is none", {{"test_x.py", "/"}, {"_test.py", ""}, {"test_notes.txt", ""}},
         ToolchainKind::unknown, "Unknown", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        {"a Makefile still decides", {{"Makefile", ""}, {"test_a.py", ""}}, ToolchainKind::make, "make",
         V{"make", "test"}, V{"make"}, V{"make", "lint"}, V{"make", "format"}, {"Makefile"}},
        // Links a clone carries: followed while they stay in the repository, never read through
        // when they lead out of it.
        {"a pyproject.toml leading out is not read", {{"pyproject.toml", "->../outside/pyproject.toml"}},
         ToolchainKind::pytest, "pytest", V{"pytest", "-v", "--tb=short"}, std::nullopt, V{"ruff", "check", "."},
         V{"ruff", "format", "."}, {"pyproject.toml"}},
        {"a pyproject.toml linked inside is read", {{"conf/py.toml", "[tool.black]\n"}, {"pyproject.toml", "->conf/py.toml"}},
         ToolchainKind::pytest, "pytest", V{"pytest", "-v", "--tb=short"}, std::nullopt, V{"flake8", "."},
         V{"black", "."}, {"pyproject.toml"}},
        {"a tests folder leading out is not listed", {{"tests", "->../outside/tests"}}, ToolchainKind::unknown,
         "Unknown", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        {"a module leading out is none", {{"test_out.py", "->../outside/tests/test_private.py"}},
         ToolchainKind::unknown, "Unknown", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        {"a tests folder linked inside is listed", {{"checks/test_in.py", ""}, {"tests", "->checks"}},
         ToolchainKind::pytest, "pytest", V{"pytest", "-v"}, std::nullopt, V{"ruff", "check", "."},
         V{"ruff", "format", "."}, {"tests/test_in.py"}},
    };
    // Target of the row whose pyproject.toml leads out of its repository. It has to exist and name
    // black: a detector that read through the link would answer flake8 and black, as the row
    // linked inside does, so the expected ruff commands show that the content was left unread.
    // Were it missing, the link would dangle and count as absent, like the go.mod row.
    test::write_file(env.root() / "outside/pyproject.toml", "[tool.black]\n");
    // Reached by two rows, once through a linked tests folder and once through a linked module.
    // Its name fits the pytest pattern and an empty file is enough to count, so following either
    // link would give pytest where Unknown is expected. Without it both rows would pass simply
    // because there was nothing to find.
    test::write_file(env.root() / "outside/tests/test_private.py", "");
    int n = 0;
    for (const auto& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the row's name is attached to tell
        // which layouts failed.
        SCOPED_TRACE(c.name);
        // Rows get r0, r1 and so on, so no marker of one row is seen by the next. The folders must
        // stay directly under the root, beside "outside": the links that start with "../outside"
        // are resolved from here.
        const fs::path repo = env.root() / ("r" + std::to_string(n++));
        // The "empty" row has no entries that would create the folder, and a missing folder is an
        // error instead of Unknown.
        fs::create_directories(repo);
        for (const auto& [name, content] : c.files) {
            // Names such as "tests/Pest.php" need their folder first. For a plain name the parent
            // is the repository itself, which already exists, and create_directories accepts that.
            fs::create_directories((repo / name).parent_path());
            // The content picks the kind of entry: "/" a folder, "->" a link to the rest of the
            // text, anything else a file with that content. The target is stored as written and
            // resolved from the folder that holds the link, so "->checks" on "tests" leads to the
            // row's own checks folder. A link can be made without its target, which is how
            // "->nowhere" comes to dangle.
            if (content == "/") fs::create_directory(repo / name);
            else if (content.starts_with("->")) fs::create_symlink(content.substr(2), repo / name);
            else test::write_file(repo / name, content);
        }
        // A throw here would end the test and leave the later rows unrun, so rows hold only
        // layouts that give an answer; paths that are refused have their own test below.
        const Toolchain t = toolchain_detect_body(repo.string());
        // The values are matched to the fields by position. The four commands share one type in
        // the table, so swapping two of them would still compile and show up only as failing rows.
        EXPECT_EQ(t, (Toolchain{c.kind, c.label, c.test, c.build, c.lint, c.format, c.matched}));
    }
}

// A path that is no folder is refused with an error, unlike an empty folder, which the table above
// expects to be Unknown. A regular file and a missing path give the same message, ending in the
// path as it was passed.
TEST(ToolchainDetect, AFileOrNothingIsNoRepository) {
    test::TempEnv env;
    // The file has to be there, or the first path would only repeat the missing case.
    test::write_file(env.root() / "f", "");
    for (const fs::path& p : {env.root() / "f", env.root() / "missing"})
        EXPECT_EQ(test::error_of([&] { toolchain_detect_body(p.string()); }), "repo not found at " + p.string());
}

}  // namespace
}  // namespace qm::build_test
