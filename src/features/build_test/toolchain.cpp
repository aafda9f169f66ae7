/*
 * Chooses a repository's test, build, lint and format commands from the files lying in it, without
 * starting anything. toolchain_detect_body asks for one marker file after another and the first
 * present decides, so the order of its checks is the precedence between tools. For Node, Python
 * and PHP a helper then looks at lock or configuration files to pick the exact commands. A command
 * the toolchain does not offer is left without a value.
 */
#include "features/build_test/toolchain.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"

namespace qm::build_test {
namespace fs = std::filesystem;
namespace {

using Argv = std::optional<std::vector<std::string>>;

// Gives a list in every case; callers write std::nullopt where there is no command.
Argv argv(std::initializer_list<const char*> words) {
    std::vector<std::string> out;
    for (const char* w : words) out.emplace_back(w);
    return out;
}

// A marker is there when its status can be read through links: a dangling link is not, a folder
// of that name is.
bool present(const std::string& repo, const char* name) {
    struct stat st {};
    return ::stat((fs::path(repo) / name).c_str(), &st) == 0;
}

bool is_pytest_file_name(const std::string& name) {
    // "_test.py" itself has 8 characters, so the size check refuses the bare suffix, while
    // "a_test.py" with 9 passes.
    return name.ends_with(".py") && (name.starts_with("test_") || (name.ends_with("_test.py") && name.size() > 8));
}

// The first pytest module (test_*.py or *_test.py, a regular file, links followed while they stay
// in the repository) at the top or in "tests" or "test", by name: a project that has only its
// tests to show for itself. Each folder is listed from its own descriptor, where the path gate's
// walk judged it, and each module opened the same way, never by the joined name.
std::optional<std::string> pytest_module(const std::string& repo) {
    // The empty name stands for the repository's own folder, which is why empty is allowed.
    constexpr confine::NormalizeRules kAsStored{.trim = false, .allow_empty = true, .backslash_separates = false};
    for (const char* folder : {"", "tests", "test"}) {
        auto listed = confine::list_judged_beneath(repo, folder, kAsStored);
        // A folder that is missing or cannot be listed is passed over and the next one tried.
        if (!listed) continue;
        std::vector<std::string> names;
        for (const confine::JudgedEntry& entry : *listed) {
            if (!is_pytest_file_name(entry.name)) continue;
            const std::string rel = *folder ? std::string(folder) + "/" + entry.name : entry.name;
            // Opened only as a test; the result is dropped at once and just the name is kept.
            if (confine::open_judged_beneath(repo, rel, kAsStored)) names.push_back(entry.name);
        }
        if (names.empty()) continue;
        // Makes the answer independent of the listing's order: "test_b.py" and "test_a.py" in
        // "tests" give "tests/test_a.py". A module at the top still comes before either.
        std::sort(names.begin(), names.end());
        return *folder ? std::string(folder) + "/" + names.front() : names.front();
    }
    return std::nullopt;
}

// Records `marker` as the only marker without looking for it; the caller has done that.
Toolchain make(ToolchainKind kind, const char* label, Argv test, Argv build, Argv lint, Argv format, const char* marker) {
    return Toolchain{kind, label, std::move(test), std::move(build), std::move(lint), std::move(format),
                     {std::string(marker)}};
}

Toolchain node(const std::string& repo) {
    struct Pm {
        const char* lock;
        ToolchainKind kind;
        const char* name;
        const char* label;
    };
    // Tried in this order, so with both a pnpm and a yarn lock file pnpm is chosen. npm is what
    // remains when none of the three is there, and its own lock file is not asked for.
    static constexpr Pm kByLock[] = {{"bun.lockb", ToolchainKind::bun, "bun", "Bun"},
                                     {"pnpm-lock.yaml", ToolchainKind::pnpm, "pnpm", "pnpm"},
                                     {"yarn.lock", ToolchainKind::yarn, "yarn", "Yarn"}};
    Pm pm{nullptr, ToolchainKind::npm, "npm", "npm"};
    for (const Pm& p : kByLock) {
        if (present(repo, p.lock)) {
            pm = p;
            break;
        }
    }
    // Yarn takes the script's name directly, "yarn test", the others through "run", as in "pnpm
    // run test". Whether package.json has such a script is not checked, so a command can be
    // proposed that the project does not define.
    auto script = [&](const char* name) -> Argv {
        if (pm.kind == ToolchainKind::yarn) return argv({pm.name, name});
        return argv({pm.name, "run", name});
    };
    return make(pm.kind, pm.label, script("test"), script("build"), script("lint"), script("format"), "package.json");
}

bool black_configured(const std::string& repo) {
    if (present(repo, ".black.toml")) return true;
    // Only a regular file is read: a FIFO there would hold detection (and every lint or test run
    // behind it) for ever.
    // Read where the path gate judged it: a link is followed only while it stays in the repository.
    auto text = confine::read_judged_beneath(repo, "pyproject.toml");
    // A plain text search for this exact table header, without parsing the TOML. A file that could
    // not be read counts as not configured.
    return text && text->find("[tool.black]") != std::string::npos;
}

Toolchain python(const std::string& repo) {
    // Decides lint and format together: flake8 with black, or ruff for both. The lock files below
    // affect only the kind, the test command and the build command.
    const bool black = black_configured(repo);
    Argv lint = black ? argv({"flake8", "."}) : argv({"ruff", "check", "."});
    Argv format = black ? argv({"black", "."}) : argv({"ruff", "format", "."});
    // Poetry's lock file wins over uv's when both are there; without either, pytest is called
    // directly.
    if (present(repo, "poetry.lock"))
        return make(ToolchainKind::poetry, "Poetry", argv({"poetry", "run", "pytest", "-v", "--tb=short"}), std::nullopt,
                    lint, format, "pyproject.toml");
    if (present(repo, "uv.lock"))
        return make(ToolchainKind::uv, "uv", argv({"uv", "run", "pytest", "-v", "--tb=short"}), argv({"uv", "build"}),
                    lint, format, "pyproject.toml");
    return make(ToolchainKind::pytest, "pytest", argv({"pytest", "-v", "--tb=short"}), std::nullopt, lint, format,
                "pyproject.toml");
}

Toolchain composer(const std::string& repo) {
    Argv test = argv({"composer", "test"});
    // A PHPUnit configuration wins over tests/Pest.php; with neither, the project's own "composer
    // test" is used.
    if (present(repo, "phpunit.xml") || present(repo, "phpunit.xml.dist")) test = argv({"vendor/bin/phpunit"});
    else if (present(repo, "tests/Pest.php")) test = argv({"vendor/bin/pest"});
    return make(ToolchainKind::composer, "Composer (PHP)", test, std::nullopt, argv({"vendor/bin/phpstan", "analyse"}),
                argv({"vendor/bin/php-cs-fixer", "fix"}), "composer.json");
}

}  // namespace

// Links are followed, so a link to a folder passes; a file or a dangling link throws.
void require_repo_dir(const std::string& repo) {
    struct stat st {};
    if (::stat(repo.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw AppError::repo_not_found(repo);
}

Toolchain toolchain_detect_body(const std::string& repo) {
    // Needed first: in a folder that does not exist no marker would be found, and the answer would
    // be "Unknown" instead of an error.
    require_repo_dir(repo);
    using K = ToolchainKind;
    auto has = [&](const char* name) { return present(repo, name); };
    // Being first, this wins in mixed repositories: with both Cargo.toml and package.json the
    // answer is Cargo. The words after "--" go to the test program, not to cargo.
    if (has("Cargo.toml"))
        return make(K::cargo, "Cargo (Rust)", argv({"cargo", "test", "--", "--format=json", "-Z", "unstable-options"}),
                    argv({"cargo", "build"}), argv({"cargo", "clippy", "--message-format=json"}), argv({"cargo", "fmt"}),
                    "Cargo.toml");
    if (has("package.json")) return node(repo);
    if (has("pyproject.toml")) return python(repo);
    if (has("Pipfile"))
        return make(K::pipenv, "pipenv", argv({"pipenv", "run", "pytest"}), std::nullopt,
                    argv({"pipenv", "run", "ruff", "check", "."}), argv({"pipenv", "run", "ruff", "format", "."}),
                    "Pipfile");
    if (has("requirements.txt") || has("requirements-dev.txt"))
        return make(K::pytest, "pytest", argv({"pytest", "-v"}), std::nullopt, argv({"ruff", "check", "."}),
                    argv({"ruff", "format", "."}), "requirements.txt");
    if (has("composer.json")) return composer(repo);
    if (has("go.mod"))
        return make(K::go, "go test", argv({"go", "test", "-v", "-json", "./..."}), argv({"go", "build", "./..."}),
                    argv({"golangci-lint", "run"}), argv({"gofmt", "-w", "."}), "go.mod");
    if (has("Gemfile"))
        return make(K::ruby, "Ruby", argv({"bundle", "exec", "rspec"}), std::nullopt, argv({"bundle", "exec", "rubocop"}),
                    argv({"bundle", "exec", "rubocop", "-a"}), "Gemfile");
    if (has("pom.xml"))
        return make(K::maven, "Maven", argv({"mvn", "test"}), argv({"mvn", "package"}), argv({"mvn", "checkstyle:check"}),
                    argv({"mvn", "fmt:format"}), "pom.xml");
    if (has("build.gradle") || has("build.gradle.kts"))
        return make(K::gradle, "Gradle", argv({"gradle", "test"}), argv({"gradle", "build"}), argv({"gradle", "check"}),
                    std::nullopt, "build.gradle");
    if (has("mix.exs"))
        return make(K::mix, "Mix (Elixir)", argv({"mix", "test"}), argv({"mix", "compile"}), argv({"mix", "credo"}),
                    argv({"mix", "format"}), "mix.exs");
    // Comes after the language markers, so a Go project that also has a Makefile keeps its go
    // commands.
    if (has("Makefile") || has("makefile"))
        return make(K::make, "make", argv({"make", "test"}), argv({"make"}), argv({"make", "lint"}),
                    argv({"make", "format"}), "Makefile");
    // The build command expects an already configured folder named "build".
    if (has("CMakeLists.txt"))
        return make(K::cmake, "CMake/ctest", argv({"ctest", "--output-on-failure"}), argv({"cmake", "--build", "build"}),
                    std::nullopt, std::nullopt, "CMakeLists.txt");
    // There is no test command here, so callers must be ready for a toolchain without one.
    if (has("Dockerfile"))
        return make(K::docker, "Docker", std::nullopt, argv({"docker", "build", "."}), argv({"hadolint", "Dockerfile"}),
                    std::nullopt, "Dockerfile");
    // Last because it has to list folders and open files, where the checks above need one status
    // call per name. The module found is the marker, such as "tests/test_app.py".
    if (auto module = pytest_module(repo))
        return Toolchain{K::pytest, "pytest", argv({"pytest", "-v"}), std::nullopt, argv({"ruff", "check", "."}),
                         argv({"ruff", "format", "."}), {*module}};
    // No match is a normal answer, not an error: no commands and an empty marker list.
    return Toolchain{K::unknown, "Unknown", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}};
}

}  // namespace qm::build_test
