// Where git finds its hooks, read in this process, against `git rev-parse --git-path hooks` run
// through the program's runner at the top of the work tree, over the settings that move it.
#include "git/hooks_folder.hpp"

#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "core/platform/utf8.hpp"
#include "git/branch_switch.hpp"
#include "git/runner.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"

namespace qm::git {
namespace {

namespace fs = std::filesystem;
using test::GitRepo;
using test::ScopedVar;
using test::TempDir;
using test::write_file;

// git's answer joined to `at` where it is relative, as the callers of git join it; none where git
// fails to say.
std::optional<std::string> git_says(const std::string& at) {
    // Run at the top of the work tree, so that a relative answer is relative to `at` and can be
    // joined to it below.
    const GitOutput run = run_git(at, {"rev-parse", "--git-path", "hooks"});
    if (run.exit_code != 0) return std::nullopt;
    const std::string said(utf8::trim_white_space(run.stdout));
    // The join is plain text. The test passes `at` with a trailing slash, so `.git/hooks` for
    // `/r/work/` becomes `/r/work//.git/hooks`; the in-process answer is compared as a string and
    // has to be spelled the same way, doubled slash included.
    return said.starts_with('/') ? said : at + "/" + said;
}

using Vars = std::vector<std::unique_ptr<ScopedVar>>;

// One row of the table: how to lay out a repository and its environment, and which side is
// expected to know the hooks folder.
struct Shape {
    const char* name;
    // Makes the repository under `root`, setting `vars` for the case; answers the top of the work
    // tree git runs at.
    std::function<fs::path(const fs::path& root, Vars& vars)> make;
    // True requires both answers to be present and equal; false requires the in-process reading to
    // answer nothing, even where git does answer.
    bool read;  // told in this process; otherwise only git tells
};

// The variable's object is handed to `vars` rather than kept local, because it has to outlive
// `make`: the test's git run and in-process reading come after `make` returns.
void set(Vars& vars, const std::string& name, const std::optional<std::string>& value) {
    vars.push_back(std::make_unique<ScopedVar>(name, value));
}

fs::path plain(const fs::path& root) {
    GitRepo repo(root / "work");
    // The GitRepo object ends here, but the folder on disk is still used by the caller.
    return repo.path();
}

// A repository with a commit and a linked work tree of it, answering the linked tree.
fs::path linked(const fs::path& root, const std::function<void(const GitRepo& main, const GitRepo& tree)>& then = {}) {
    GitRepo main(root / "main");
    // The new branch `side` needs a commit to start from.
    main.commit_file("f", "x\n", "first");
    // The linked tree's `.git` is a file pointing into `main/.git/worktrees`, while the hooks
    // belong to the shared `main/.git`, so a reader has to follow both steps.
    main.git({"worktree", "add", "-q", "-b", "side", (root / "linked").string()});
    GitRepo tree(root / "linked", GitRepo::Existing{});
    // Runs only once both trees exist, since a caller may configure either; an empty function is
    // skipped.
    if (then) then(main, tree);
    return tree.path();
}

const std::vector<Shape>& shapes() {
    // Built once. The lambdas capture nothing and get `root` at each call, so no row is tied to
    // one temporary folder.
    static const std::vector<Shape> all = {
        {"no setting", [](const fs::path& root, Vars&) { return plain(root); }, true},
        {"core.hooksPath absolute",
         [](const fs::path& root, Vars&) {
             GitRepo repo(root / "work");
             repo.git({"config", "core.hooksPath", (root / "elsewhere").string()});
             return repo.path();
         },
         true},
        {"core.hooksPath relative, the last of several values",
         [](const fs::path& root, Vars&) {
             GitRepo repo(root / "work");
             repo.git({"config", "--add", "core.hooksPath", "first"});
             // `--add` keeps the earlier value, and git takes the last: `tools/hooks`, relative to
             // the top of the work tree.
             repo.git({"config", "--add", "core.hooksPath", "tools/hooks"});
             return repo.path();
         },
         true},
        {"core.hooksPath under ~/",
         [](const fs::path& root, Vars& vars) {
             set(vars, "HOME", (root / "home").string());
             GitRepo repo(root / "work");
             // The `~/` is left for the readers to expand: with HOME at `root/home` it means
             // `root/home/my-hooks`.
             repo.git({"config", "core.hooksPath", "~/my-hooks"});
             return repo.path();
         },
         true},
        {"core.hooksPath of GIT_CONFIG_GLOBAL's file, the repository's own overriding it",
         [](const fs::path& root, Vars& vars) {
             write_file(root / "global", "[core]\n\thooksPath = " + (root / "global-hooks").string() + "\n");
             set(vars, "GIT_CONFIG_GLOBAL", (root / "global").string());
             GitRepo repo(root / "work");
             // The repository's configuration is read after the global one, so `own-hooks` has to
             // win over `global-hooks`.
             repo.git({"config", "core.hooksPath", "own-hooks"});
             return repo.path();
         },
         true},
        {"core.hooksPath of the XDG file, ~/.gitconfig read after it",
         [](const fs::path& root, Vars& vars) {
             set(vars, "GIT_CONFIG_GLOBAL", std::nullopt);
             set(vars, "HOME", (root / "home").string());
             set(vars, "XDG_CONFIG_HOME", (root / "xdg").string());
             write_file(root / "xdg/git/config", "[core]\n\thooksPath = " + (root / "xdg-hooks").string() + "\n");
             // Both files set the key and the later one wins, giving `root/home/home-hooks`. Git
             // looks at these two files only while GIT_CONFIG_GLOBAL names no other.
             write_file(root / "home/.gitconfig", "[core]\n\thooksPath = ~/home-hooks\n");
             return plain(root);
         },
         true},
        {"core.hooksPath of the XDG file alone",
         [](const fs::path& root, Vars& vars) {
             set(vars, "GIT_CONFIG_GLOBAL", std::nullopt);
             set(vars, "HOME", (root / "home").string());
             set(vars, "XDG_CONFIG_HOME", (root / "xdg").string());
             // HOME points to a folder without a `.gitconfig`, so nothing read later at user level
             // replaces this value.
             write_file(root / "xdg/git/config", "[core]\n\thooksPath = " + (root / "xdg-hooks").string() + "\n");
             return plain(root);
         },
         true},
        {"core.hooksPath of GIT_CONFIG_SYSTEM's file, read and then not",
         [](const fs::path& root, Vars& vars) {
             write_file(root / "system", "[core]\n\thooksPath = " + (root / "system-hooks").string() + "\n");
             set(vars, "GIT_CONFIG_SYSTEM", (root / "system").string());
             set(vars, "GIT_CONFIG_NOSYSTEM", "0");
             // GIT_CONFIG_NOSYSTEM is judged as a boolean: "0" leaves the system file in force
             // although the variable is set.
             return plain(root);
         },
         true},
        {"GIT_CONFIG_NOSYSTEM true",
         [](const fs::path& root, Vars& vars) {
             write_file(root / "system", "[core]\n\thooksPath = " + (root / "system-hooks").string() + "\n");
             set(vars, "GIT_CONFIG_SYSTEM", (root / "system").string());
             set(vars, "GIT_CONFIG_NOSYSTEM", "true");
             return plain(root);
         },
         true},
        {"a linked work tree, no setting", [](const fs::path& root, Vars&) { return linked(root); }, true},
        {"a linked work tree, core.hooksPath relative",
         [](const fs::path& root, Vars&) {
             // The setting lies in the configuration both trees share, but a relative value counts
             // from the tree git runs in: `linked/rel`, not `main/rel`.
             return linked(root, [](const GitRepo& main, const GitRepo&) { main.git({"config", "core.hooksPath", "rel"}); });
         },
         true},
        {"a linked work tree's own core.hooksPath under extensions.worktreeConfig",
         [](const fs::path& root, Vars&) {
             return linked(root, [&](const GitRepo& main, const GitRepo& tree) {
                 main.git({"config", "core.hooksPath", (root / "common-hooks").string()});
                 // Has to come before the next command: with several work trees, git refuses
                 // `config --worktree` until this extension is on. The tree's own value then
                 // overrides the common one.
                 main.git({"config", "extensions.worktreeConfig", "true"});
                 tree.git({"config", "--worktree", "core.hooksPath", (root / "tree-hooks").string()});
             });
         },
         true},
        {"a Git folder apart, named by the .git file",
         [](const fs::path& root, Vars&) {
             test::run_command({"git", "init", "-q", "--separate-git-dir", (root / "apart.git").string(),
                                (root / "work").string()});
             return root / "work";
         },
         true},
        // Only git tells these: the hooks are still found where it finds them, or taken for there
        // where it cannot say.
        {"core.hooksPath set by an included file",
         [](const fs::path& root, Vars&) {
             write_file(root / "extra", "[core]\n\thooksPath = " + (root / "included-hooks").string() + "\n");
             GitRepo repo(root / "work");
             repo.git({"config", "include.path", (root / "extra").string()});
             return repo.path();
         },
         false},
        {"core.hooksPath given in GIT_CONFIG_COUNT's variables",
         [](const fs::path& root, Vars& vars) {
             set(vars, "GIT_CONFIG_COUNT", "1");
             set(vars, "GIT_CONFIG_KEY_0", "core.hooksPath");
             set(vars, "GIT_CONFIG_VALUE_0", (root / "given-hooks").string());
             return plain(root);
         },
         false},
        {"core.ignoreCase no boolean, which git dies of as it starts",
         [](const fs::path& root, Vars&) {
             GitRepo repo(root / "work");
             // Written last, because git cannot be relied on to run in this repository afterwards.
             repo.git({"config", "core.ignoreCase", "maybe"});
             return repo.path();
         },
         false},
        {"core.hooksPath given no value, which git dies of",
         [](const fs::path& root, Vars&) {
             const fs::path at = plain(root);
             // Appended by hand, since `git config core.hooksPath` without a value would read the
             // key instead of writing it. The old content is kept in front.
             write_file(at / ".git/config", test::read_file(at / ".git/config") + "[core]\n\thooksPath\n");
             return at;
         },
         false},
    };
    return all;
}

// Each row gets a fresh folder and environment. `make` runs first, then both readers answer under
// the same variables, and only then is a hook written.
TEST(HooksFolder, ReadInProcessWhereGitFindsItsHooks) {
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        // Declared before `vars`, so the variables' objects are destroyed before the folder they
        // point into.
        TempDir dir("qm-hooks-folder");
        Vars vars;
        // As the staging hands it: the top of the work tree as the library names it.
        const std::string at = shape.make(dir.path(), vars).string() + "/";
        const std::optional<std::string> git = git_says(at);
        const std::optional<std::string> read = hooks_folder_read(at);
        if (shape.read) {
            // Without this, two empty answers would compare equal and the row would pass having
            // shown nothing.
            ASSERT_TRUE(git.has_value());
            EXPECT_EQ(read, git);
        } else {
            // Declining is the required answer here: a default such as `.git/hooks` would be wrong
            // where an include moves the folder.
            EXPECT_EQ(read, std::nullopt);
        }
        // Read here or asked of git, a hook is found where git finds it; where git cannot say,
        // one is taken to stand.
        if (!git) {
            EXPECT_TRUE(hook_stands(at, {}, {"post-index-change"}));
            // There is no folder to write a hook into, and `*git` below needs a value.
            continue;
        }
        // Checked before the hook is written, so that the later true can come only from the new
        // file.
        EXPECT_FALSE(hook_stands(at, {}, {"post-index-change"}));
        write_file(fs::path(*git) / "post-index-change", "#!/bin/sh\nexit 0\n");
        EXPECT_TRUE(hook_stands(at, {}, {"post-index-change"}));
    }
}

}  // namespace
}  // namespace qm::git
