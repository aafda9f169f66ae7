// Task commands found in small fixture projects, through the headless driver.
#include <gtest/gtest.h>

#include "fifo_guard.hpp"
#include "reader_race.hpp"
#include "suite_driver.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class RunScripts : public SuiteDriver {
protected:
    // The folder is not emptied first, so two projects of one test need different names or they
    // would share files.
    fs::path project(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        fs::path dir = env_.root() / name;
        fs::create_directories(dir);
        for (const auto& [file, text] : files) write_file(dir / file, text);
        return dir;
    }
    // "label|command|source" per entry.
    std::vector<std::string> detect(const fs::path& dir) {
        std::vector<std::string> out;
        // The entries keep the order of the answer, so comparing the whole list checks the order
        // as well as the content.
        for (const auto& s : value("run_scripts_detect", {{"repo", dir.string()}}))
            out.push_back(s["label"].get<std::string>() + "|" + s["command"].get<std::string>() + "|" +
                          s["source"].get<std::string>());
        return out;
    }
};

TEST_F(RunScripts, PackageManagerFollowsTheFirstLockFileAndPreferredNamesLead) {
    // None of the script values is a string, yet all four names are listed: the name alone is used
    // for the command. The expected order puts dev and lint first and the rest by alphabet, unlike
    // the order in the file.
    const std::string package = R"({"name":"x","scripts":{"zeta":"z","lint":1,"alpha":null,"dev":{"a":1}}})";
    struct Case {
        std::vector<std::string> locks;
        std::string manager;
    };
    // Without a lock file npm is used. When several are present, pnpm goes before yarn and bun,
    // and bun goes before yarn.
    const std::vector<Case> cases = {
        {{}, "npm"},
        {{"yarn.lock"}, "yarn"},
        {{"bun.lock"}, "bun"},
        {{"bun.lockb", "yarn.lock"}, "bun"},
        {{"pnpm-lock.yaml", "yarn.lock", "bun.lock"}, "pnpm"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> files = {{"package.json", package}};
        // The lock files are empty; only their presence decides.
        for (const auto& lock : c.locks) files.emplace_back(lock, "");
        const std::string& m = c.manager;
        EXPECT_EQ(detect(project("p" + std::to_string(n++), files)),
                  (std::vector<std::string>{"dev|" + m + " run dev|package.json", "lint|" + m + " run lint|package.json",
                                            "alpha|" + m + " run alpha|package.json",
                                            "zeta|" + m + " run zeta|package.json"}))
            << m;
    }
}

TEST_F(RunScripts, EveryFileKindInOrderWithTheFirstLabelWinning) {
    // Labels taken by an earlier file are dropped later: composer's test, and the test and second
    // serve of the Python project. In the Cargo file the empty name is passed over and the next
    // line of that table supplies b, without quotes; a bin table with no name adds nothing. In the
    // Makefile a name of 40 characters is kept and one of 41 is not, while pattern rules, indented
    // lines and names with a dollar sign are left out.
    const fs::path dir = project(
        "all",
        {
            {"package.json", R"({"scripts":{"test":"jest","build":"tsc"}})"},
            {"composer.json", R"({"scripts":{"test":"phpunit","post-install-cmd":"x"}})"},
            {"Cargo.toml",
             "[package]\nname = \"pkg\"\n\n[[bin]]\npath = \"src/a.rs\"\nname = \"cli-tool\"\n\n[dependencies]\n"
             "x = \"1\"\n[[bin]]\r\nname=\"\"\r\n  name = b\r\n[[bin]]\nnothing = 1\n"},
            {"Makefile",
             ".PHONY: all\n%.o: %.c\nbuild: deps\n\tcc -o x\n# note: here\n  indented: x\n"
             "CC := cc\nbuild:\nweird$name: x\n" +
                 std::string(41, 'a') + ":\n" + std::string(40, 'b') + ":\nno colon here\n:empty\n"},
            {"Justfile",
             "# comment: x\nbuild:\n    cargo build\ndeploy env:\nx := 1\n@quiet:\nset shell := [\"bash\"]\n"
             "\trecipe-in-tab:\nlint-all arg:\n"},
            {"pyproject.toml",
             "[tool.poetry.scripts]\nserve = \"app:main\"\ntest = \"x:y\"\n[project.scripts]\nabc = \"a:b\"\n"
             "serve = \"dup:dup\"\n"},
        });
    // Make and just entries carry the tool in their label, so their build does not clash with the
    // package script of that name. An assignment is read like a recipe by its first word, hence
    // the entries for CC, x and set. A recipe with arguments gives its name alone, and preferred
    // names lead again: test and build come before post-install-cmd.
    EXPECT_EQ(detect(dir), (std::vector<std::string>{
                               "test|npm run test|package.json",
                               "build|npm run build|package.json",
                               "post-install-cmd|composer post-install-cmd|composer.json",
                               "cargo build|cargo build|Cargo.toml",
                               "cargo test|cargo test|Cargo.toml",
                               "run cli-tool|cargo run --bin cli-tool|Cargo.toml",
                               "run b|cargo run --bin b|Cargo.toml",
                               "make build|make build|Makefile",
                               "make CC|make CC|Makefile",
                               "make " + std::string(40, 'b') + "|make " + std::string(40, 'b') + "|Makefile",
                               "just build|just build|Justfile",
                               "just deploy|just deploy|Justfile",
                               "just x|just x|Justfile",
                               "just set|just set|Justfile",
                               "just lint-all|just lint-all|Justfile",
                               "serve|serve|pyproject.toml",
                               "abc|abc|pyproject.toml",
                           }));
}

TEST_F(RunScripts, UnusableFilesAddNothingAndLaterFilesStillCount) {
    // An empty folder, a folder that does not exist, scripts that are empty or not an object,
    // JSON and TOML that do not parse, text that is not UTF-8.
    EXPECT_TRUE(detect(project("empty", {})).empty());
    // A missing folder answers with an empty list, not with an error.
    EXPECT_TRUE(detect(env_.root() / "missing").empty());
    // A lock file without scripts gives no command of its own.
    EXPECT_TRUE(detect(project("no-scripts", {{"package.json", R"({"scripts":{}})"}, {"yarn.lock", ""}})).empty());
    EXPECT_TRUE(detect(project("list-scripts", {{"package.json", R"({"scripts":["a"]})"},
                                                {"composer.json", R"({"scripts":"a"})"},
                                                {"pyproject.toml", "[project]\nscripts = 1\n"}}))
                    .empty());
    // The four unreadable manifests do not stop the search. The Makefile entry comes before the
    // just entry although it is written last, and a lowercase justfile is reported with the source
    // "Justfile".
    EXPECT_EQ(detect(project("broken", {{"package.json", "{\"scripts\": {\"a\": 1"},
                                         {"composer.json", "\xff{}"},
                                         {"pyproject.toml", "[project.scripts\nx=1"},
                                         {"Cargo.toml", "\xfe\n"},
                                         {"justfile", "fmt:\n"},
                                         {"Makefile", "all:\n"}})),
              (std::vector<std::string>{"make all|make all|Makefile", "just fmt|just fmt|Justfile"}));
    // A package script and a Make target of one name both show, their labels differ.
    EXPECT_EQ(detect(project("both", {{"package.json", R"({"scripts":{"build":"x"}})"}, {"Makefile", "build:\n"}})),
              (std::vector<std::string>{"build|npm run build|package.json", "make build|make build|Makefile"}));
    // The project path is required; without it the call answers with an error.
    EXPECT_NE(call("run_scripts_detect", Json::object()).error, "");
}

// A clone can carry its manifests as links: one that stays in the project is read, one that
// leads out of it (to any file of the user) adds nothing, and a FIFO in a file's place is never
// waited on.
TEST_F(RunScripts, ManifestsAreReadOnlyWhereTheyLieInTheProject) {
    // The private name serves as both a script name and a Make target outside the project, so
    // reading either file would add an entry that carries it.
    const std::string secret(kPrivateName);
    const fs::path outside = env_.root() / "outside";
    write_file(outside / "package.json", R"({"scripts":{")" + secret + R"(":"x"}})");
    write_file(outside / "Makefile", secret + ":\n");
    // The first link is absolute and the second climbs out with a relative path; both must give
    // nothing. The third stays inside and is read, and its source is the name of the link, not of
    // the file behind it.
    const struct {
        const char* what;
        const char* at;      // where the link stands
        std::string target;  // its text
        std::vector<std::string> found;
    } cases[] = {
        {"package.json leading out", "package.json", (outside / "package.json").string(), {}},
        {"Makefile climbing out", "Makefile", "../outside/Makefile", {}},
        {"Makefile linked inside", "Makefile", "build/Makefile.in", {"make inner|make inner|Makefile"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a fresh folder with the inner file, though only the third link points at
        // it; the first two must not find it by other means.
        const fs::path dir = project("linked" + std::to_string(n++), {{"build/Makefile.in", "inner:\n"}});
        fs::create_symlink(c.target, dir / c.at);
        EXPECT_EQ(detect(dir), c.found);
    }
    const fs::path piped = project("piped", {{"justfile", "fmt:\n"}});
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a plain
    // read of either manifest would hang the call. The real justfile shows that the search gets
    // past both of them.
    const std::vector<fs::path> fifos = {make_fifo(piped / "package.json"), make_fifo(piped / "Makefile")};
    EXPECT_EQ(without_hanging(fifos, [&] { return detect(piped); }),
              (std::vector<std::string>{"just fmt|just fmt|Justfile"}));
}

}  // namespace
}  // namespace qm::test
