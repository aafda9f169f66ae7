// What the infrastructure tools read from a repository, as tables: CI files and their job names,
// a monorepo's tasks, infrastructure-as-code files by name and head (four levels deep, 2,000
// files at most), and the environment managers by marker file and PATH.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/toolbox/infra/ci.hpp"
#include "features/toolbox/infra/iac.hpp"
#include "features/toolbox/infra/monorepo.hpp"
#include "fifo_guard.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;
using V = std::vector<std::string>;

// Files are read line by line, not as YAML. In a workflow an indented single word that ends its
// line with a colon counts, so "push" and "steps" are listed beside the real jobs, while "runs-on:
// ubuntu-latest" and "two words:" are not. In the GitLab file only unindented names count, which
// leaves out "  script:", and comments and keys with a value are passed over.
TEST(CiInspect, WorkflowsThenGitlabByTheirLines) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    fs::create_directories(r);
    // A repository with no CI files gives an empty list, not summaries with nothing in them.
    EXPECT_TRUE(ci_inspect(r.string()).empty());
    // The spaces and carriage return after "test:" must be trimmed before the closing colon is
    // looked for, or the job would be missed.
    test::write_file(r / ".github/workflows/ci.yml",
                     "on:\n  push:\njobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n  test:  \r\n  two words:\n");
    test::write_file(r / ".github/workflows/notes.txt", "  skip:\n");
    // The ending is matched by case, so this file is not listed. The test needs a file system that
    // tells cases apart; elsewhere this write would replace ci.yml.
    test::write_file(r / ".github/workflows/CI.YML", "  skip:\n");
    test::write_file(r / ".gitlab-ci.yml", "stages:\n  - build\nbuild-job:\n# comment:\nimage: alpine\n  script:\n#x:\n");
    const auto found = ci_inspect(r.string());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (CiConfigSummary{"github-actions", {"ci.yml"}, {"push", "build", "steps", "test"}}));
    EXPECT_EQ(found[1], (CiConfigSummary{"gitlab-ci", {".gitlab-ci.yml"}, {"stages", "build-job"}}));

    // The folder has to go first so that a plain file can take its name. The kind is then still
    // reported, with no files and no jobs.
    fs::remove_all(r / ".github");
    test::write_file(r / ".github/workflows", "a file");
    EXPECT_EQ(records::to_json(ci_inspect(r.string()).at(0)), R"({"kind":"github-actions","files":[],"job_names":[]})");
}

// A clone can hold links where the workflow folder, a workflow or the GitLab file belongs: those
// leading out of the repository are never read through (nor the outside folder listed), those
// staying inside are followed, and a FIFO is never waited on.
TEST(CiInspect, NothingIsReadThroughALinkLeadingOutOfTheRepository) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    const fs::path outside = env.root() / "outside";
    // Shaped like a job line of a workflow, with two leading spaces and a closing colon, so a
    // workflow read through a link would show the name among its jobs.
    const std::string secret = "  " + std::string(test::kPrivateName) + ":\n";
    test::write_file(outside / "leak.yml", secret);
    // This file name exists only outside, so listing the outside folder would show up in the files
    // even if no content were read.
    test::write_file(outside / "only-outside.yml", secret);
    const struct {
        const char* what;
        // Relative to the folder the link stands in, not to the repository. From r/.github,
        // "../../outside" climbs to r, then to the root, then into outside; a link one folder
        // deeper needs one more "../".
        const char* target;  // the link's text
        const char* at;      // where the link stands
        // A link leading out still counts as present: its kind, and for a file its own name, is
        // reported, but without anything from behind it.
        std::vector<CiConfigSummary> expected;
    } cases[] = {
        {"workflow folder leading out", "../../outside", ".github/workflows", {{"github-actions", {}, {}}}},
        {"workflow leading out", "../../../outside/leak.yml", ".github/workflows/ci.yml",
         {{"github-actions", {"ci.yml"}, {}}}},
        {"GitLab file leading out", "../outside/leak.yml", ".gitlab-ci.yml", {{"gitlab-ci", {".gitlab-ci.yml"}, {}}}},
        {"workflow folder staying inside", "../ci", ".github/workflows",
         {{"github-actions", {"inside.yml"}, {"inside"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty repository. A link left by the case before would add its
        // own findings, and create_symlink throws when its path already exists.
        fs::remove_all(r);
        test::write_file(r / "ci/inside.yml", "  inside:\n");
        fs::create_directories((r / c.at).parent_path());
        fs::create_symlink(c.target, r / c.at);
        EXPECT_EQ(ci_inspect(r.string()), c.expected);
    }

    fs::remove_all(r);
    fs::create_directories(r / ".github/workflows");
    // Opening a FIFO for reading blocks until a writer appears, so a reader that opened these
    // plainly would never return.
    const std::vector<fs::path> fifos = {test::make_fifo(r / ".github/workflows/ci.yml"), test::make_fifo(r / ".gitlab-ci.yml")};
    const auto found = test::without_hanging(fifos, [&] { return ci_inspect(r.string()); });
    // Both files are still listed by name; only their job lists are empty.
    EXPECT_EQ(found, (std::vector<CiConfigSummary>{{"github-actions", {"ci.yml"}, {}}, {"gitlab-ci", {".gitlab-ci.yml"}, {}}}));
}

// While the workflow folder trades places with a link to a private folder, neither the private
// folder's names nor its jobs show.
TEST(CiInspect, WorkflowsRacedByAFolderSwappedForALinkAreNeverReadThroughIt) {
    // Both folders hold a file called ci.yml, so the job name inside is what tells which one was
    // read: "shown" from the repository, the private name from outside.
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    test::write_file(r / ".github/workflows/ci.yml", "  shown:\n");
    const fs::path outside = env.root() / "private";
    test::write_file(outside / "ci.yml", "  " + std::string(test::kPrivateName) + ":\n");
    // The reader answers with JSON text that holds file names and job names together, so a leak of
    // either kind can be found in it.
    const test::ReaderRace race = test::race_reader(r / ".github/workflows", outside, [&] {
        return records::to_json(ci_inspect(r.string()));
    });
    EXPECT_EQ(race.leaks, 0);
    // No leaks would mean nothing if the reader had never answered or the folders had never been
    // swapped, so both counts must be above zero.
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

// The expected list follows from reading lines, not from knowing the tools' syntax. Make tasks
// come first, then just, then package scripts, whatever order the files were written in.
TEST(MonorepoTasks, MakeJustAndPackageScriptsInThatOrder) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    fs::create_directories(r);
    EXPECT_TRUE(monorepo_task_graph(r.string()).empty());
    // Each line is cut at its first colon, so "VAR := x" gives the task VAR with "=" and "x" as
    // its dependencies, and "# note" counts as a task too. "CC = gcc" has no colon, and indented
    // lines are skipped. The double space in "all: build  test" adds no empty dependency.
    test::write_file(r / "Makefile",
                     "all: build  test\n\tgcc -o x x.c\n.PHONY: all\nCC = gcc\nVAR := x\n# note: here\n  indented: x\n");
    // Here the text before the first colon is the name and nothing after it is kept, so "lint" is
    // not listed as a dependency. A line without a colon, such as "alone", is a name as a whole,
    // while comments are dropped.
    test::write_file(r / "justfile", "# comment\ndefault:\nbuild target='x': lint\nset shell := [\"bash\"]\nalone\n");
    // With both spellings present only the lower-case file is read, so "other" must not appear.
    test::write_file(r / "Justfile", "other:\n");
    // The scripts come out sorted by name, not in the order written here.
    test::write_file(r / "package.json", R"({"scripts":{"test":"vitest","build":"vite build","all":"x"}})");
    // With turbo.json and nx.json both present the scripts are credited to turbo; nx takes over
    // below once turbo.json is removed.
    test::write_file(r / "turbo.json", "{}");
    test::write_file(r / "nx.json", "{}");
    const std::vector<MonorepoTask> expected = {
        {"make", "all", {"build", "test"}, "Makefile"},
        {"make", ".PHONY", {"all"}, "Makefile"},
        {"make", "VAR", {"=", "x"}, "Makefile"},
        {"make", "# note", {"here"}, "Makefile"},
        {"just", "default", {}, "justfile"},
        {"just", "build target='x'", {}, "justfile"},
        {"just", "set shell", {}, "justfile"},
        {"just", "alone", {}, "justfile"},
        {"turbo", "all", {}, "package.json"},
        {"turbo", "build", {}, "package.json"},
        {"turbo", "test", {}, "package.json"},
    };
    EXPECT_EQ(monorepo_task_graph(r.string()), expected);
    fs::remove(r / "turbo.json");
    EXPECT_EQ(monorepo_task_graph(r.string()).back().source, "nx");
    // Text that does not parse, empty scripts, scripts as an array and an array at the top each
    // add no task and raise no error. The last task is then one from the justfile, though nx.json
    // is still there.
    for (const char* broken : {"{not json", R"({"scripts":{}})", R"({"scripts":[1]})", "[1]"}) {
        test::write_file(r / "package.json", broken);
        EXPECT_EQ(monorepo_task_graph(r.string()).back().source, "just") << broken;
    }
}

// A clone can carry its manifests as links: one staying in the repository is read, one leading
// out of it (to any file of the user) adds no task, and a FIFO in a manifest's place is never
// waited on.
TEST(MonorepoTasks, ManifestsAreReadOnlyWhereTheyLieInTheRepository) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    const fs::path outside = env.root() / "outside";
    const std::string secret(test::kPrivateName);
    test::write_file(outside / "Makefile", secret + ":\n");
    test::write_file(outside / "justfile", secret + ":\n");
    test::write_file(outside / "package.json", R"({"scripts":{")" + secret + R"(":"x"}})");
    const struct {
        const char* what;
        const char* at;      // where the link stands
        std::string target;  // its text
        // Unlike the CI summaries, a link leading out leaves no trace at all. One that stays
        // inside is reported under the link's own name, "Makefile", not under "build/Makefile.in".
        std::vector<MonorepoTask> expected;
    } cases[] = {
        {"Makefile leading out", "Makefile", (outside / "Makefile").string(), {}},
        {"justfile climbing out", "justfile", "../outside/justfile", {}},
        {"package.json leading out", "package.json", "../outside/package.json", {}},
        {"Makefile linked inside", "Makefile", "build/Makefile.in", {{"make", "inner", {}, "Makefile"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(r);
        test::write_file(r / "build/Makefile.in", "inner:\n");
        fs::create_symlink(c.target, r / c.at);
        EXPECT_EQ(monorepo_task_graph(r.string()), c.expected);
    }
    fs::remove_all(r);
    fs::create_directories(r);
    // All three manifests are FIFOs at once, so blocking on any one of them would hold up the
    // call.
    const std::vector<fs::path> fifos = {test::make_fifo(r / "Makefile"), test::make_fifo(r / "justfile"),
                                         test::make_fifo(r / "package.json")};
    EXPECT_TRUE(test::without_hanging(fifos, [&] { return monorepo_task_graph(r.string()); }).empty());
}

TEST(IacInspect, KindsByNameAndHeadFourLevelsDeep) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    // Nine comment lines put "- name: step" on line ten of roles/tasks.yml, which the search for a
    // kind must still reach.
    std::string nine;
    for (int i = 1; i <= 9; ++i) nine += "# line " + std::to_string(i) + "\n";
    test::write_file(r / "main.tf", "resource \"x\" \"y\" {}\n");
    test::write_file(r / "infra/stack.tf.json", "{}\n");
    test::write_file(r / "infra/Pulumi.yaml", "name: app\n");
    test::write_file(r / "k8s/kustomization.yaml", "resources: []\n");
    test::write_file(r / "deploy/helmfile.d/x.txt", "helm\n");
    test::write_file(r / "manifests/svc.yaml", "apiVersion: v1\nkind: Service\n");
    test::write_file(r / "play.yml", "- hosts: all\n  tasks: []\n");
    test::write_file(r / "roles/tasks.yml", nine + "- name: step\n");
    std::string late;
    for (int i = 0; i < 20; ++i) late += "x: 1\n";
    test::write_file(r / "late.yaml", late + "apiVersion: v1\nkind: Pod\n");
    // Four levels deep and empty: the name alone makes it Terraform, and this is the deepest level
    // still visited.
    test::write_file(r / "a/b/c/d.tf", "");
    test::write_file(r / "a/b/c/d/deep.tf", "");  // depth 5
    test::write_file(r / ".git/x.tf", "");
    test::write_file(r / "Pulumi.prod.yaml", "config: {}\n");
    std::map<std::string, IacFinding> found;
    // Keyed by path, so the order in which the walk meets the files does not matter.
    for (auto& f : iac_inspect(r.string())) found[f.path] = f;
    const std::map<std::string, std::string> kinds = {
        {"main.tf", "terraform"}, {"infra/stack.tf.json", "terraform"}, {"infra/Pulumi.yaml", "pulumi"},
        {"k8s/kustomization.yaml", "k8s"}, {"deploy/helmfile.d/x.txt", "k8s"}, {"manifests/svc.yaml", "k8s"},
        {"play.yml", "ansible"}, {"roles/tasks.yml", "ansible"}, {"a/b/c/d.tf", "terraform"},
    };
    std::map<std::string, std::string> got;
    for (const auto& [path, f] : found) got[path] = f.kind;
    // Comparing whole maps also catches a file reported in excess, such as Pulumi.prod.yaml, the
    // one under .git or the one at depth five.
    EXPECT_EQ(got, kinds);
    EXPECT_EQ(found["main.tf"].preview, "resource \"x\" \"y\" {}");
    EXPECT_EQ(found["roles/tasks.yml"].preview, nine.substr(0, nine.size() - std::string("\n# line 9\n").size()));
}

TEST(IacInspect, TheFirstTwoThousandFilesOnlyAndNoneOfGits) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    // 2,001 Terraform files: whichever the walk reaches first, exactly 2,000 are considered.
    for (int i = 0; i < 2000; ++i) test::write_file(r / "a" / ("f" + std::to_string(i) + ".tf"), "");
    test::write_file(r / "z.tf", "");
    // Git's own files use up nothing of the budget.
    for (int i = 0; i < 50; ++i) test::write_file(r / ".git/objects" / std::to_string(i), "");
    // If the 50 files under .git counted and were met first, only 1,950 findings would remain, so
    // the exact number checks both the limit and the exclusion.
    EXPECT_EQ(iac_inspect(r.string()).size(), 2000u);
}

TEST(EnvStatus, MarkerFilesAndProgramsOnPath) {
    test::TempEnv env;
    const fs::path r = env.root() / "r", bin = env.root() / "bin";
    fs::create_directories(r);
    fs::create_directories(bin);
    // Only this folder is searched, so managers installed on the machine running the test cannot
    // turn a flag on.
    env.set("PATH", bin.string());
    EXPECT_EQ(records::to_json(env_status(r.string())),
              R"({"repo":")" + r.string() +
                  R"(","pixi":false,"mise":false,"asdf":false,"devbox":false,"nix_flake":false,"direnv":false})");
    test::write_file(bin / "asdf", "");
    EXPECT_EQ(env_status(r.string()), (EnvStatus{r.string(), false, false, true, false, false, false}));
    // Removed so that the marker file written next is the only thing that can set asdf. The two
    // checks show that either the program or the file is enough, and that the file does not set
    // mise.
    fs::remove(bin / "asdf");
    test::write_file(r / ".tool-versions", "nodejs 20\n");
    EXPECT_EQ(env_status(r.string()), (EnvStatus{r.string(), false, false, true, false, false, false}));
    test::write_file(bin / "mise", "");
    test::write_file(bin / "pixi", "");
    test::write_file(r / "pyproject.toml", "");
    for (const char* f : {"devbox.json", "flake.nix", ".envrc"}) test::write_file(r / f, "");
    EXPECT_EQ(env_status(r.string()), (EnvStatus{r.string(), true, true, true, true, true, true}));
}

}  // namespace
}  // namespace qm::toolbox
