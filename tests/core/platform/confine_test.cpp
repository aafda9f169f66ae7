#include "core/platform/confine.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "hostile_clone.hpp"
#include "link_swap.hpp"
#include "reader_race.hpp"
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

// The one finder of Git's folders answers what git itself says for each shape of repository: a
// plain one, a linked work tree (its folder named by a ".git" file, its common folder by
// "commondir"), a separate Git folder, a bare repository, and a folder that is none.
TEST(Confine, GitFoldersAreTheOnesGitFinds) {
    test::TempEnv env;
    test::TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    test::GitRepo main(base / "main");
    main.commit_file("a.txt", "a\n", "one");
    main.git({"worktree", "add", "-q", (base / "linked").string()});
    ASSERT_EQ(test::run_command({"git", "init", "-q", "--separate-git-dir", (base / "meta").string(),
                                 (base / "separate").string()})
                  .exit_code,
              0);
    test::GitRepo bare(base / "bare.git", true);
    fs::create_directories(base / "plain");

    for (const fs::path& root : {base / "main", base / "linked", base / "separate", base / "bare.git"}) {
        const GitFolders found = git_folders(root);
        auto git_says = [&](const char* what) {
            const auto r = test::run_command({"git", "-C", root.string(), "rev-parse", "--path-format=absolute", what});
            return fs::canonical(r.out.substr(0, r.out.find('\n')));
        };
        ASSERT_FALSE(found.git_dir.empty()) << root;
        EXPECT_EQ(fs::canonical(found.git_dir), git_says("--git-dir")) << root;
        EXPECT_EQ(fs::canonical(found.common_dir), git_says("--git-common-dir")) << root;
        EXPECT_EQ(found.work_tree, root != base / "bare.git") << root;
    }
    EXPECT_TRUE(git_folders(base / "plain").git_dir.empty());

    // A ".git" file is read as git reads it: "gitdir: " and the path, only the line end dropped;
    // a spelling git refuses names no Git folder.
    const std::string meta = (base / "meta").string();
    const std::string spellings[] = {"gitdir: " + meta + "\n", "gitdir: " + meta + "\r\n", "gitdir: " + meta,
                                     "gitdir:" + meta + "\n",  "gitdir:  " + meta + "\n", " gitdir: " + meta + "\n",
                                     "GITDIR: " + meta + "\n", "gitdir: \n"};
    int n = 0;
    for (const std::string& text : spellings) {
        const fs::path root = base / ("spelled-" + std::to_string(n++));
        test::write_file(root / ".git", text);
        const auto r = test::run_command({"git", "-C", root.string(), "rev-parse", "--path-format=absolute", "--git-dir"});
        const GitFolders found = git_folders(root);
        if (r.exit_code != 0) {
            EXPECT_TRUE(found.git_dir.empty() || !is_git_directory(found.git_dir)) << text << " -> " << found.git_dir;
            continue;
        }
        ASSERT_FALSE(found.git_dir.empty()) << text;
        EXPECT_EQ(fs::canonical(found.git_dir), fs::canonical(r.out.substr(0, r.out.find('\n')))) << text;
    }
}

// A root that is, or lies in, a Git folder or a common folder, judged by its real path, makes
// every path beneath it one of Git's: neither the writers beneath a root nor the gate's own walk
// take "<repo>/.git" (by name, through a link, as ".git/hooks/..", a nested repository's, a bare
// repository or a separate Git folder) for a place to restore files into.
TEST(Confine, ARootThatIsOrLiesInAGitFolderIsGits) {
    test::TempEnv env;
    test::TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    test::GitRepo repo(base / "repo");
    repo.commit_file("src/a.txt", "a\n", "one");
    test::GitRepo nested(base / "repo" / "nested");
    test::GitRepo bare(base / "bare.git", true);
    ASSERT_EQ(test::run_command({"git", "init", "-q", "--separate-git-dir", (base / "meta").string(),
                                 (base / "separate").string()})
                  .exit_code,
              0);
    fs::create_directory_symlink(base / "repo" / ".git", base / "alias");
    const std::string config = test::read_file(base / "repo" / ".git" / "config");

    struct Case {
        fs::path root;
        bool gits;
    };
    for (const Case& c : std::vector<Case>{
             {base / "repo" / ".git", true},
             {base / "alias", true},
             {base / "repo" / ".git" / "hooks" / "..", true},
             {base / "repo" / ".git" / "hooks", true},
             {base / "repo" / ".git" / "not-yet" / "made", true},
             {base / "repo" / "nested" / ".git", true},
             {base / "bare.git", true},
             {base / "meta", true},
             {base / "repo", false},
             {base / "repo" / "src", false},
             {base / "separate", false},
         }) {
        EXPECT_EQ(lies_in_git_folder(c.root), c.gits) << c.root;
        if (!fs::exists(c.root)) continue;
        auto landed = land_beneath(c.root, "config");
        ASSERT_TRUE(landed.has_value()) << c.root;
        EXPECT_EQ(landed->git_folder, c.gits) << c.root;
        if (!c.gits) continue;
        auto written = write_file_beneath(c.root, "hooks/pre-commit", "#!/bin/sh\necho planted\n", 0755);
        ASSERT_FALSE(written.has_value()) << c.root;
        EXPECT_EQ(written.error().why, Refusal::GitFolder) << c.root;
        files::UniqueFd source(::open("/dev/null", O_RDONLY));
        auto copied = copy_file_beneath(c.root, "config", source.get(), 0644);
        ASSERT_FALSE(copied.has_value()) << c.root;
        EXPECT_EQ(copied.error().why, Refusal::GitFolder) << c.root;
    }
    EXPECT_EQ(test::read_file(base / "repo" / ".git" / "config"), config);
    EXPECT_FALSE(fs::exists(base / "repo" / ".git" / "hooks" / "pre-commit"));
    EXPECT_FALSE(fs::exists(base / "bare.git" / "hooks" / "pre-commit"));
    EXPECT_FALSE(fs::exists(base / "repo" / ".git" / "not-yet"));
}

// One walk for judging and for writing: without following links, a link or a file standing where
// a folder belongs ends the walk, or, asked to clear what stands in the way, is replaced by a
// folder when the folders are made; what the link named is never touched.
TEST(Confine, TheWalkClearsWhatStandsInAFoldersPlaceOnlyWhenAsked) {
    test::HostileClone clone;
    const fs::path& root = clone.root;
    test::write_file(root / "plain", "a file where a folder belongs\n");
    for (const std::string rel : {"out/x.txt", "plain/x.txt"}) {
        auto kept = land_beneath(root, rel, {.follow_links = false});
        ASSERT_TRUE(kept.has_value()) << rel;
        if (rel.starts_with("out")) {
            EXPECT_EQ(kept->link_on_way, "out");
        } else {
            auto made = make_parent_folders(*kept);
            ASSERT_FALSE(made.has_value()) << rel;
            EXPECT_EQ(made.error(), ENOTDIR);
        }

        auto cleared = land_beneath(root, rel, {.follow_links = false, .clear_in_way = true});
        ASSERT_TRUE(cleared.has_value()) << rel;
        EXPECT_EQ(cleared->link_on_way, "") << rel;
        ASSERT_TRUE(make_parent_folders(*cleared).has_value()) << rel;
        ASSERT_TRUE(write_new_file_at(cleared->parent.get(), cleared->leaf, "new\n", std::nullopt).has_value());
        EXPECT_FALSE(fs::is_symlink(root / rel.substr(0, rel.find('/')))) << rel;
        EXPECT_EQ(test::read_file(root / rel), "new\n");
    }
    EXPECT_EQ(test::read_file(clone.outside / "secret.txt"), "outside\n");
    EXPECT_FALSE(fs::exists(clone.outside / "x.txt"));
}

// The folders a writer holds across many files are walked by the same walk: without clearing, a
// link, a file or a missing name where a folder belongs is reported as such (and a link leading
// into Git's folder, "g -> .git", never reaches it); with clearing, each is replaced by a folder
// and nothing lands beyond the link; a ".git" part is Git's folder in any letter case; a folder
// forgotten after it was replaced is walked again.
TEST(Confine, HeldFoldersAreWalkedByTheGatesWalkAndKept) {
    test::HostileClone clone;
    const fs::path& root = clone.root;
    test::write_file(root / "plain", "a file where a folder belongs\n");
    auto held = HeldFolders::open(root);
    ASSERT_TRUE(held.has_value());
    struct Case {
        const char* path;
        int without_clearing;  // the errno, 0 for found; -1 for Git's folder
    };
    for (const Case& c : std::vector<Case>{{"docs", 0},
                                           {"out/x", ELOOP},
                                           {"g/hooks", ELOOP},
                                           {"plain/x", ENOTDIR},
                                           {"missing/x", ENOENT},
                                           {".GIT/hooks", -1},
                                           {"docs/.git", -1}}) {
        auto found = held->folder(c.path, false);
        if (c.without_clearing == 0) {
            EXPECT_TRUE(found.has_value()) << c.path;
        } else if (c.without_clearing < 0) {
            ASSERT_FALSE(found.has_value()) << c.path;
            EXPECT_EQ(found.error().why, Refusal::GitFolder) << c.path;
        } else {
            ASSERT_FALSE(found.has_value()) << c.path;
            EXPECT_EQ(found.error().why, Refusal::Unreachable) << c.path;
            EXPECT_EQ(found.error().code, c.without_clearing) << c.path;
        }
    }
    for (const char* path : {"out/x", "g/hooks", "plain/x", "missing/x"}) {
        auto made = held->folder(path, true);
        ASSERT_TRUE(made.has_value()) << path;
        ASSERT_TRUE(write_new_file_at(*made, "f", "new\n", std::nullopt).has_value()) << path;
        EXPECT_EQ(test::read_file(root / path / "f"), "new\n") << path;
        EXPECT_FALSE(fs::is_symlink(root / fs::path(path).begin()->string())) << path;
    }
    EXPECT_EQ(held->folder(".git", true).error().why, Refusal::GitFolder);
    EXPECT_FALSE(fs::exists(clone.outside / "x"));
    EXPECT_FALSE(fs::exists(root / ".git" / "hooks" / "f"));

    // Held until forgotten: a folder replaced by a link is walked again once forgotten.
    fs::remove_all(root / "docs");
    fs::create_directory_symlink(clone.outside, root / "docs");
    held->forget_under("docs");
    auto again = held->folder("docs", false);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().code, ELOOP);
}

// Readers read what the walk judged: the file or the folder opened through the descriptors the
// walk held (a link at the target followed as the walk followed it), and a reader of many files
// opens each below the held root without following any link. With a folder trading places with a
// link to a private folder, none of them ever reads or lists what the link names.
TEST(Confine, JudgedReadsRacedByAFolderSwappedForALinkNeverReadThroughIt) {
    test::TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    const fs::path root = base / "work";
    fs::create_directories(root);
    fs::create_symlink("d/id_ed25519", root / "key");  // a link inside, followed by the walk
    const files::UniqueFd held(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    auto text_of = [](std::expected<files::UniqueFd, int> fd) {
        if (!fd) throw std::runtime_error("refused");
        auto text = files::read_to_end(fd->get());
        if (!text) throw std::runtime_error("unread");
        return *text;
    };
    struct Case {
        const char* name;
        std::function<std::string()> read;
    };
    for (const Case& c : std::vector<Case>{
             {"judged file",
              [&] {
                  auto landed = land_beneath(root, "d/id_ed25519");
                  if (!landed || landed->escapes) throw std::runtime_error("refused");
                  return text_of(open_judged_file(*landed));
              }},
             {"judged file through a link",
              [&] {
                  auto landed = land_beneath(root, "key");
                  if (!landed || landed->escapes) throw std::runtime_error("refused");
                  return text_of(open_judged_file(*landed));
              }},
             {"judged folder",
              [&] {
                  auto landed = land_beneath(root, "d");
                  if (!landed || landed->escapes) throw std::runtime_error("refused");
                  auto fd = open_judged_folder(*landed);
                  if (!fd) throw std::runtime_error("refused");
                  std::string names;
                  DIR* listing = ::fdopendir(::fcntl(fd->get(), F_DUPFD_CLOEXEC, 0));
                  while (const dirent* e = ::readdir(listing)) names += std::string(e->d_name) + "\n";
                  ::closedir(listing);
                  return names;
              }},
             {"file beneath the held root", [&] { return text_of(open_file_beneath(held.get(), "d/id_ed25519")); }},
         }) {
        const test::ReaderRace race = test::race_reader(root / "d", base / "private", c.read, 2000);
        EXPECT_EQ(race.leaks, 0) << c.name;
        EXPECT_GT(race.answered, 0) << c.name;
        EXPECT_GT(race.swaps, 0u) << c.name;
    }
    // A link that turns into a folder between the walk's look at it and its reading of the link
    // is still judged as one or the other: the walk never fails on it with an error of its own.
    {
        fs::create_directories(root / "e");
        std::ofstream(root / "e" / "id_ed25519") << "public\n";
        std::map<int, int> failures;
        int rounds = 0;
        {
            test::LinkSwap swap(root / "e", (base / "private").string());
            const auto started = std::chrono::steady_clock::now();
            while (swap.swaps() == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
                std::this_thread::yield();
            for (; rounds < 20000; ++rounds) {
                auto landed = land_beneath(root, "e/id_ed25519");
                if (!landed) ++failures[landed.error()];
            }
        }
        EXPECT_TRUE(failures.empty()) << "first failure: " << std::strerror(failures.begin()->first) << ", "
                                      << failures.begin()->second << " of " << rounds;
    }
    // Without following links, a folder that turns into a link between the walk's look at the
    // target and its open is the link, named: never the folder above it standing for the target.
    {
        fs::create_directories(root / "f");
        std::ofstream(root / "f" / "id_ed25519") << "public\n";
        struct stat top {};
        ASSERT_EQ(::stat(root.c_str(), &top), 0);
        int folders = 0, links = 0, wrong = 0;
        {
            test::LinkSwap swap(root / "f", (base / "private").string());
            const auto started = std::chrono::steady_clock::now();
            while (swap.swaps() == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
                std::this_thread::yield();
            for (int i = 0; i < 5000; ++i) {
                auto landed = land_beneath(root, "f", {.follow_links = false});
                if (!landed || !landed->link_on_way.empty()) continue;
                if (landed->kind == TargetKind::Link) {
                    ++links;
                    if (landed->target_name != "f") ++wrong;
                    continue;
                }
                if (landed->kind != TargetKind::Directory) continue;
                auto fd = open_judged_folder(*landed);
                if (!fd) continue;
                ++folders;
                struct stat st {};
                if (::fstat(fd->get(), &st) != 0 || (st.st_dev == top.st_dev && st.st_ino == top.st_ino) ||
                    ::fstatat(fd->get(), "id_ed25519", &st, AT_SYMLINK_NOFOLLOW) != 0)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << folders << " folders, " << links << " links";
        EXPECT_GT(folders, 0);
    }
    // The plain refusals of the reader of many files.
    fs::create_directory_symlink(base / "private", root / "link");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(open_file_beneath(held.get(), "link/id_ed25519").error(), ELOOP);
    EXPECT_EQ(open_file_beneath(held.get(), "key").error(), ELOOP);
    EXPECT_EQ(open_file_beneath(held.get(), "pipe").error(), files::kNotRegularFile);
    EXPECT_EQ(open_file_beneath(held.get(), "d").error(), EISDIR);
    // What the opener hands back describes the file it opened: a reader sizes its buffer by it.
    {
        std::ofstream(root / "notes.txt") << "twelve bytes";
        struct stat status {};
        auto opened = open_file_beneath(held.get(), "notes.txt", &status);
        ASSERT_TRUE(opened.has_value());
        struct stat own {};
        ASSERT_EQ(::fstat(opened->get(), &own), 0);
        EXPECT_EQ(status.st_ino, own.st_ino);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_size, 12);
    }
    // A path longer than the opener keeps on its stack, and one that fits it exactly.
    for (const std::size_t length : {511u, 512u, 700u}) {
        std::string rel;
        while (rel.size() + 201 < length) rel += std::string(200, 'f') + "/";
        rel += std::string(length - rel.size(), 'n');
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << "deep";
        auto opened = open_file_beneath(held.get(), rel);
        ASSERT_TRUE(opened.has_value()) << length;
        EXPECT_EQ(text_of(std::move(opened)), "deep") << length;
    }
}

}  // namespace
}  // namespace qm::confine
