#include "core/platform/confine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "hostile_clone.hpp"
#include "temp_env.hpp"

namespace qm::confine {
namespace {
namespace fs = std::filesystem;

TEST(Confine, NormalisesRelativeTextsToPlainComponents) {
    struct Case {
        std::string text;
        std::optional<std::string> normalised;  // nothing: refused
        RelRefusal refusal = RelRefusal::Escapes;
    };
    for (const Case& c : std::vector<Case>{
             {"src\\main.rs", "src/main.rs"},
             {"./a//b/./c/", "a/b/c"},
             {"  a/b  ", "a/b"},
             {"\u00a0x\u3000", "x"},
             {"a/../b", std::nullopt},
             {"../x", std::nullopt},
             {"..\\x", std::nullopt},
             {"/etc/passwd", std::nullopt},
             {"\\etc", std::nullopt},
             {"a/..", std::nullopt},
             {"...", "..."},
             {".", std::nullopt, RelRefusal::Empty},
             {"./", std::nullopt, RelRefusal::Empty},
             {"   ", std::nullopt, RelRefusal::Empty},
             {"", std::nullopt, RelRefusal::Empty},
         }) {
        auto got = normalize_relative(c.text);
        if (c.normalised) {
            EXPECT_EQ(got, *c.normalised) << c.text;
        } else {
            ASSERT_FALSE(got.has_value()) << c.text;
            EXPECT_EQ(got.error(), c.refusal) << c.text;
        }
    }
    EXPECT_EQ(normalize_relative(".", {.allow_empty = true}), "");
    EXPECT_EQ(normalize_relative(" a", {.trim = false}), " a");
}

TEST(Confine, IsWithinComparesWholeComponents) {
    EXPECT_TRUE(is_within("/repo", "/repo"));
    EXPECT_TRUE(is_within("/repo", "/repo/a/b"));
    EXPECT_TRUE(is_within("/repo/", "/repo/a"));
    EXPECT_FALSE(is_within("/repo", "/repo-x"));
    EXPECT_FALSE(is_within("/repo", "/"));
    EXPECT_TRUE(is_within("/", "/anything"));
}

TEST(Confine, LandingTellsGitsFolderByWhereLinksLead) {
    test::TempEnv env;
    test::HostileClone clone;
    const fs::path root = fs::canonical(clone.root);
    fs::create_symlink("g/hooks", root / "h");       // a link to a link into Git's folder
    fs::create_symlink("manual/../g", root / "up");  // ".." inside a link's text
    fs::create_symlink(root / ".git", root / "abs");  // an absolute link staying in the root
    fs::create_symlink("loop", root / "loop");

    struct Case {
        std::string rel;
        bool git_folder;
        bool escapes;
        TargetKind kind;
        std::string resolved;  // checked unless it escapes
        bool parent_exists = true;
    };
    for (const Case& c : std::vector<Case>{
             {"README.md", false, false, TargetKind::File, "README.md"},
             {"new/deeper/x.txt", false, false, TargetKind::Missing, "new/deeper/x.txt", false},
             {"manual/guide.md", false, false, TargetKind::File, "docs/guide.md"},
             {"manual", false, false, TargetKind::Link, "docs"},
             {".git/config", true, false, TargetKind::File, ".git/config"},
             {".GIT/hooks/pre-commit", true, false, TargetKind::Missing, ".GIT/hooks/pre-commit", false},
             {"a/.git/w", true, false, TargetKind::Missing, "a/.git/w", false},
             {"g/hooks/pre-commit", true, false, TargetKind::Missing, ".git/hooks/pre-commit"},
             {"g/config", true, false, TargetKind::File, ".git/config"},
             {"g", true, false, TargetKind::Link, ".git"},
             {"cfg", true, false, TargetKind::Link, ".git/config"},
             {"h/post-checkout", true, false, TargetKind::Missing, ".git/hooks/post-checkout"},
             {"up/hooks/x", true, false, TargetKind::Missing, ".git/hooks/x"},
             {"abs/hooks/x", true, false, TargetKind::Missing, ".git/hooks/x"},
             {"out/secret.txt", false, true, TargetKind::File, ""},
             {"out", false, true, TargetKind::Link, ""},
             {"README.md/x", false, false, TargetKind::Missing, "README.md/x", false},
         }) {
        auto landed = land_beneath(root, c.rel);
        ASSERT_TRUE(landed.has_value()) << c.rel << ": " << landed.error();
        EXPECT_EQ(landed->git_folder, c.git_folder) << c.rel;
        EXPECT_EQ(landed->escapes, c.escapes) << c.rel;
        if (c.escapes) continue;
        EXPECT_EQ(landed->kind, c.kind) << c.rel;
        EXPECT_EQ(landed->resolved, c.resolved) << c.rel;
        EXPECT_EQ(landed->parent_exists, c.parent_exists) << c.rel;
        EXPECT_EQ(landed->parent.valid(), c.parent_exists) << c.rel;
        EXPECT_EQ(landed->root, root);
    }
    EXPECT_EQ(land_beneath(root, "loop/x").error(), ELOOP);

    // The folder handed back is the one judged: a file made relative to it is where the walk said.
    auto landed = land_beneath(root, "manual/new.md");
    ASSERT_TRUE(landed.has_value());
    EXPECT_EQ(landed->parent_path, root / "docs");
    files::UniqueFd made(::openat(landed->parent.get(), landed->leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    EXPECT_TRUE(made.valid());
    EXPECT_TRUE(fs::exists(root / "docs" / "new.md"));

    // A root that itself lies in Git's folder has nothing outside it.
    auto inside = land_beneath(root / ".git" / "hooks", "x");
    ASSERT_TRUE(inside.has_value());
    EXPECT_TRUE(inside->git_folder);
}

// Git's folder need not be named ".git": a work tree whose ".git" file names a folder inside it,
// and a linked work tree whose common folder lies inside it, are told by the folders themselves.
TEST(Confine, LandingKnowsGitFoldersByWhatTheyAre) {
    test::TempEnv env;
    test::TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    const fs::path separate = base / "separate";
    fs::create_directories(separate);
    ASSERT_EQ(test::run_command({"git", "init", "-q", "--separate-git-dir", (separate / "meta").string(),
                                 separate.string()})
                  .exit_code,
              0);

    test::GitRepo main(base / "main");
    main.commit_file("a.txt", "a\n", "one");
    const fs::path wt = base / "wt";
    main.git({"worktree", "add", "-q", wt.string()});
    // The shared folder moved into the linked work tree, as `git worktree repair` then finds it.
    fs::rename(base / "main" / ".git", wt / "common");
    test::write_file(wt / ".git", "gitdir: " + (wt / "common" / "worktrees" / "wt").string() + "\n");
    ASSERT_EQ(test::run_command({"git", "-C", wt.string(), "rev-parse", "--git-common-dir"}).out,
              (wt / "common").string() + "\n");

    struct Case {
        fs::path root;
        std::string rel;
        bool git_folder;
    };
    for (const Case& c : std::vector<Case>{
             {separate, "meta/hooks/pre-commit", true},
             {separate, "meta", true},
             {separate, "metadata.txt", false},
             {wt, "common/config", true},
             {wt, "common/worktrees/wt/HEAD", true},
             {wt, "a.txt", false},
         }) {
        auto landed = land_beneath(c.root, c.rel);
        ASSERT_TRUE(landed.has_value()) << c.rel;
        EXPECT_EQ(landed->git_folder, c.git_folder) << c.root << " " << c.rel;
    }
}

// Every writer's one refusal: out of the root, or into Git's folder by any way; the one entry for
// the writers that belong there; and folders made only under the folder the gate held.
TEST(Confine, WritersAreRefusedGitsFolderOnceAndMakeFoldersUnderTheHeldOne) {
    test::HostileClone clone;
    const fs::path& root = clone.root;
    struct Case {
        std::string rel;
        std::optional<Refusal> refused;  // nothing: the write may land
    };
    for (const Case& c : std::vector<Case>{
             {"docs/new/file.txt", std::nullopt},
             {"manual/inside.md", std::nullopt},
             {".git/hooks/pre-commit", Refusal::GitFolder},
             {".GIT/config", Refusal::GitFolder},
             {"g/hooks/pre-commit", Refusal::GitFolder},
             {"cfg", Refusal::GitFolder},
             {"out/secret.txt", Refusal::Escapes},
             {"../x", Refusal::Escapes},
             {"./", Refusal::Empty},
         }) {
        auto landed = land_to_write(root, c.rel);
        if (!c.refused) {
            EXPECT_TRUE(landed.has_value()) << c.rel;
        } else {
            ASSERT_FALSE(landed.has_value()) << c.rel;
            EXPECT_EQ(landed.error().why, *c.refused) << c.rel;
        }
    }
    // The hooks the program manages go through their own entry, still without links.
    EXPECT_TRUE(land_to_write_in_git_folder(root, ".git/hooks/pre-commit", {}, {.follow_links = false}).has_value());
    auto through_link = land_to_write_in_git_folder(root, "g/hooks/pre-commit", {}, {.follow_links = false});
    ASSERT_FALSE(through_link.has_value());
    EXPECT_EQ(through_link.error().why, Refusal::Escapes);

    // The folders missing on the way are made under the held one: "docs" swapped for a link to
    // Git's folder after the gate looked carries nothing there.
    auto landed = land_to_write(root, "docs/a/b/file.txt");
    ASSERT_TRUE(landed.has_value());
    fs::rename(root / "docs", root / "docs.real");
    fs::create_symlink(".git", root / "docs");
    std::vector<MadeFolder> made;
    ASSERT_TRUE(make_parent_folders(*landed, 0777, &made).has_value());
    ASSERT_TRUE(write_new_file_at(landed->parent.get(), landed->leaf, "x", std::nullopt).has_value());
    EXPECT_EQ(test::read_file(root / "docs.real/a/b/file.txt"), "x");
    EXPECT_FALSE(fs::exists(root / ".git/a"));
    EXPECT_EQ(made.size(), 2u);
    ASSERT_EQ(::unlinkat(landed->parent.get(), "file.txt", 0), 0);
    remove_made_folders(made);
    EXPECT_FALSE(fs::exists(root / "docs.real/a"));
}

// The writers beneath a root that follow no link (a restore): a path in Git's folder, by name or
// by what the folder is, is refused before anything is made; an in-place rewrite never changes a
// file of Git's folder through a hard link and never waits on a FIFO.
TEST(Confine, BeneathWritersRefuseGitsFolderHardLinksAndFifos) {
    test::HostileClone clone;
    const fs::path& root = clone.root;
    const std::string config = clone.config_text();
    for (const std::string rel : {".git/config", "sub/.Git/hooks/pre-commit", ".git/hooks/new"}) {
        auto written = write_file_beneath(root, rel, "[core]\n\tfsmonitor = touch planted\n", 0644);
        ASSERT_FALSE(written.has_value()) << rel;
        EXPECT_EQ(written.error().why, Refusal::GitFolder) << rel;
        files::UniqueFd source(::open("/dev/null", O_RDONLY));
        auto copied = copy_file_beneath(root, rel, source.get(), 0755);
        ASSERT_FALSE(copied.has_value()) << rel;
        EXPECT_EQ(copied.error().why, Refusal::GitFolder) << rel;
    }
    EXPECT_EQ(clone.config_text(), config);
    EXPECT_FALSE(fs::exists(root / "sub"));
    EXPECT_FALSE(fs::exists(clone.hook("new")));

    ASSERT_EQ(::link((root / ".git/config").c_str(), (root / "linked").c_str()), 0);
    auto linked = write_file_beneath(root, "linked", "changed\n", 0644);
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().why, Refusal::GitFolder);
    EXPECT_EQ(clone.config_text(), config);

    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0644), 0);
    auto piped = write_file_beneath(root, "pipe", "x", 0644);
    ASSERT_FALSE(piped.has_value());
    EXPECT_EQ(piped.error().code, files::kNotRegularFile);

    ASSERT_TRUE(write_file_beneath(root, "docs/guide.md", "new guide\n", 0644).has_value());
    EXPECT_EQ(test::read_file(root / "docs/guide.md"), "new guide\n");
}

}  // namespace
}  // namespace qm::confine
