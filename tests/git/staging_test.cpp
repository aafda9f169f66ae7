// Staging, unstaging, discarding and the ignore file, checked with git's own view of the index,
// the working tree and the ignore rules.
#include "git/staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/utf8.hpp"
#include "git/branch_switch.hpp"
#include "git/conflicts.hpp"
#include "git/file_status.hpp"
#include "git/merge_landing.hpp"
#include "git/replay_ops.hpp"
#include "git_env.hpp"
#include "git_objects.hpp"
#include "git_porcelain.hpp"
#include "git_repo.hpp"
#include "link_swap.hpp"
#include "merge_watch.hpp"
#include "reader_race.hpp"
#include "refs_test_support.hpp"
#include "text.hpp"
#include "work_tree_shape.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::read_file;
using test::TempDir;
using test::write_file;

// git's own status, one entry per path.
std::map<std::string, std::string> status_of(const GitRepo& repo) {
    auto all = test::porcelain_status(repo);
    return {all.begin(), all.end()};
}

// NUL-separated names git prints with -z.
std::set<std::string> names(const std::string& text) {
    auto parts = test::split(text, '\0');
    return {parts.begin(), parts.end()};
}

std::set<std::string> staged_names(const GitRepo& repo) { return names(repo.git({"diff", "--cached", "--name-only", "-z"})); }
std::set<std::string> unstaged_names(const GitRepo& repo) { return names(repo.git({"diff", "--name-only", "-z"})); }

// A hook `name` in the Git folder's hooks that appends to "ran" beside the work tree what it
// was given and what it sees: its arguments, folder, standard input and the GIT_* variables
// (but those the program sets for every git it runs), HEAD, the index's entries and marks, the
// status and the work tree's files, and whether the index is still locked; it then exits with
// `exit_code`. Not `executable`, git ignores it with a hint. git's runs and the program's, on
// identical copies, compare byte for byte.
void recording_hook(const GitRepo& repo, const std::string& name, int exit_code = 0, bool executable = true) {
    const fs::path file = repo.path() / ".git/hooks" / name;
    write_file(file, "#!/bin/sh\n"
                     "{ echo \"$(basename \"$0\") $*\"; echo \"in $(basename \"$(pwd)\")\"\n"
                     "  env | grep '^GIT_' | grep -v "
                     "'^GIT_\\(OPTIONAL_LOCKS\\|TERMINAL_PROMPT\\|EDITOR\\|SEQUENCE_EDITOR\\|CEILING_DIRECTORIES\\)=' | sort\n"
                     "  echo stdin:; cat\n"
                     "  git rev-parse -q --verify HEAD\n"
                     "  git ls-files -s; git ls-files -s --debug | sed -n 's/.*flags: /flags: /p'\n"
                     "  git --no-optional-locks status --porcelain=v2 --untracked-files=all\n"
                     "  find . -path ./.git -prune -o \\( -type f -o -type l \\) -print | sort | while read -r f; do\n"
                     "    if [ -L \"$f\" ]; then echo \"$f -> $(readlink \"$f\")\"; else echo \"$f: $(cat \"$f\")\"; fi; done\n"
                     "  test -e .git/index.lock && echo index locked\n"
                     "} >> ../ran 2>&1\n"
                     "[ " + std::to_string(exit_code) + " = 0 ] || echo \"$(basename \"$0\") says no\" >&2\n"
                     "exit " + std::to_string(exit_code) + "\n");
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// Makes the entry of `path` in the index of version 2 of `repo` record the device `device`, as
// one staged before the file system was mounted anew would: its identity otherwise as it was.
void record_device(const GitRepo& repo, const std::string& path, std::uint32_t device) {
    const fs::path file = repo.path() / ".git/index";
    std::string bytes = read_file(file);
    ASSERT_EQ(bytes.substr(0, 8), std::string("DIRC\0\0\0\2", 8));
    const auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
        return v;
    };
    bool found = false;
    for (std::size_t i = 0, at = 12, count = be32(8); i < count; ++i) {
        const std::size_t end = bytes.find('\0', at + 62);
        if (bytes.compare(at + 62, end - at - 62, path) == 0) {
            for (int b = 0; b < 4; ++b) bytes[at + 16 + b] = static_cast<char>(device >> (24 - 8 * b));
            found = true;
        }
        at += ((end - at) / 8 + 1) * 8;
    }
    ASSERT_TRUE(found) << path;
    bytes.resize(bytes.size() - 20);
    bytes += digest::sha1(bytes);
    write_file(file, bytes);
}

void expect_error(const std::function<void()>& f, ErrorKind kind, const std::string& text = {}) {
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), kind) << e.text();
        if (!text.empty()) {
            EXPECT_EQ(e.text(), text);
        }
    }
}

// Names that a pattern reading would widen to their neighbours: each comes with the files a
// wildcard, a folder prefix or a negation would also reach.
struct Literal {
    std::string name;
    std::vector<std::string> neighbours;
};

const std::vector<Literal>& literals() {
    static const std::vector<Literal> cases = {
        {"*.txt", {"x.txt", "y.txt"}},
        {"?.md", {"a.md"}},
        {"[ab].c", {"a.c", "b.c"}},
        {"-n", {"n"}},
        {"!x", {"x"}},
        {"a\\b", {"ab"}},
        {"sp ace", {}},
        {"d*/f", {"dd/f"}},
        {"ünï", {}},
        {"#h", {"h"}},
        {" lead", {"lead"}},
        {"trail ", {"trail"}},
        {"!q\\r", {"q\\r", "qr", "!qr"}},
        {"x\\*", {"x\\y", "x*"}},
    };
    return cases;
}

std::vector<std::string> all_literal_files() {
    std::vector<std::string> out;
    for (const auto& c : literals()) {
        out.push_back(c.name);
        for (const auto& n : c.neighbours) out.push_back(n);
    }
    return out;
}

// A repository whose first commit holds every literal name and its neighbours, each then
// changed in the working tree.
class LiteralRepo {
public:
    LiteralRepo() : repo(dir.path() / "work") {
        for (const auto& f : all_literal_files()) repo.write(f, "base " + f + "\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "base"});
        for (const auto& f : all_literal_files()) repo.write(f, "changed " + f + "\n");
    }
    std::string path() const { return repo.path().string(); }

    TempDir dir{"qm-staging"};
    GitRepo repo;
};

TEST(Staging, PathsAreTakenLiterally) {
    LiteralRepo fx;
    const std::vector<std::string> files = all_literal_files();
    const std::set<std::string> changed(files.begin(), files.end());
    ASSERT_EQ(unstaged_names(fx.repo), changed);

    // Staging one name at a time adds exactly that name to the index.
    std::set<std::string> staged;
    for (const auto& c : literals()) {
        SCOPED_TRACE(c.name);
        stage_paths(fx.path(), {c.name});
        staged.insert(c.name);
        EXPECT_EQ(staged_names(fx.repo), staged);
        EXPECT_EQ(fx.repo.git({"cat-file", "-p", ":" + c.name}), "changed " + c.name + "\n");
    }

    // Stage the neighbours too, then unstage the literal names one by one.
    for (const auto& c : literals()) stage_paths(fx.path(), c.neighbours);
    ASSERT_EQ(staged_names(fx.repo), changed);
    for (const auto& c : literals()) {
        SCOPED_TRACE(c.name);
        unstage_paths(fx.path(), {c.name});
        staged.erase(c.name);
        std::set<std::string> expected = staged;
        for (const auto& l : literals())
            for (const auto& n : l.neighbours) expected.insert(n);
        EXPECT_EQ(staged_names(fx.repo), expected);
        EXPECT_EQ(fx.repo.git({"cat-file", "-p", ":" + c.name}), "base " + c.name + "\n");
        EXPECT_EQ(read_file(fx.repo.path() / c.name), "changed " + c.name + "\n") << "the working tree stays";
    }

    // Discarding a literal name brings back its index version and nothing else.
    for (const auto& c : literals())
        for (const auto& n : c.neighbours) fx.repo.write(n, "worktree " + n + "\n");
    for (const auto& c : literals()) {
        SCOPED_TRACE(c.name);
        discard_paths(fx.path(), {c.name});
        EXPECT_EQ(read_file(fx.repo.path() / c.name), "base " + c.name + "\n");
        for (const auto& n : c.neighbours) EXPECT_EQ(read_file(fx.repo.path() / n), "worktree " + n + "\n") << n;
    }
}

TEST(Staging, DiscardingManyLiteralNamesAtOnceTouchesOnlyThem) {
    LiteralRepo fx;
    // Names that differ only in how many backslashes they hold: read as escapes, one would name
    // another.
    const std::string one = "m\\n", two = "m\\\\n", four = "m\\\\\\\\n";
    for (const auto& f : {one, two, four}) fx.repo.commit_file(f, "base " + f + "\n", "add " + f);
    for (const auto& f : {one, two, four}) fx.repo.write(f, "changed " + f + "\n");

    std::vector<std::string> names{one, four};
    for (const auto& c : literals()) names.push_back(c.name);
    discard_paths(fx.path(), names);
    for (const auto& name : names) EXPECT_EQ(read_file(fx.repo.path() / name), "base " + name + "\n") << name;
    EXPECT_EQ(read_file(fx.repo.path() / two), "changed " + two + "\n");
    for (const auto& c : literals())
        for (const auto& n : c.neighbours) EXPECT_EQ(read_file(fx.repo.path() / n), "changed " + n + "\n") << n;
}

TEST(Staging, UntrackedLiteralNamesAddOnlyThemselves) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.commit_file("keep", "k\n", "base");
    for (const auto& f : all_literal_files()) repo.write(f, f + "\n");
    for (const auto& c : literals()) {
        SCOPED_TRACE(c.name);
        stage_paths(repo.path().string(), {c.name});
        auto status = status_of(repo);
        EXPECT_EQ(status[c.name], "A.");
        for (const auto& n : c.neighbours) EXPECT_EQ(status[n], "??") << n;
    }
}

TEST(Staging, AFolderNameNeverReachesTheFilesInside) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.commit_file("dir/tracked", "base\n", "base");
    repo.write("dir/tracked", "changed\n");
    repo.write("dir/new", "new\n");
    repo.git({"add", "dir/tracked"});
    repo.write("dir/tracked", "changed again\n");
    const auto before = status_of(repo);
    const std::string index_before = read_file(repo.path() / ".git/index");

    for (const std::string folder : {"dir", "dir/"}) {
        SCOPED_TRACE(folder);
        expect_error([&] { stage_paths(repo.path().string(), {folder}); }, ErrorKind::Git);
        unstage_paths(repo.path().string(), {folder});
        discard_paths(repo.path().string(), {folder});
        EXPECT_EQ(status_of(repo), before);
        EXPECT_EQ(read_file(repo.path() / "dir/tracked"), "changed again\n");
        EXPECT_EQ(read_file(repo.path() / "dir/new"), "new\n");
    }
    EXPECT_EQ(read_file(repo.path() / ".git/index"), index_before);
}

TEST(Staging, StageDeletionsAndRefusals) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.commit_file("gone.txt", "g\n", "base");
    repo.commit_file("kept.txt", "k\n", "more");
    fs::remove(repo.path() / "gone.txt");
    repo.write("kept.txt", "changed\n");
    repo.write("new.txt", "n\n");

    // A path that is neither on disk nor tracked refuses the whole list, earlier paths included.
    const std::string index_before = read_file(repo.path() / ".git/index");
    expect_error([&] { stage_paths(repo.path().string(), {"new.txt", "kept.txt", "missing.txt", "gone.txt"}); },
                 ErrorKind::Invalid,
                 "invalid argument: cannot stage 'missing.txt': file does not exist and is not tracked");
    expect_error([&] { stage_paths(repo.path().string(), {"kept.txt", std::string("new.txt\0kept.txt", 16)}); },
                 ErrorKind::Invalid, "invalid argument: file path must not contain a NUL character");
    EXPECT_EQ(staged_names(repo), std::set<std::string>{});
    EXPECT_EQ(read_file(repo.path() / ".git/index"), index_before);

    stage_paths(repo.path().string(), {});
    EXPECT_EQ(read_file(repo.path() / ".git/index"), index_before) << "an empty list changes nothing";

    // A tracked file gone from disk has its deletion staged; a repository path with a trailing
    // "/" finds the files all the same.
    stage_paths(repo.path().string() + "/", {"gone.txt", "kept.txt", "new.txt"});
    auto status = status_of(repo);
    EXPECT_EQ(status["gone.txt"], "D.");
    EXPECT_EQ(status["kept.txt"], "M.");
    EXPECT_EQ(status["new.txt"], "A.");

    expect_error([&] { stage_paths((dir.path() / "nowhere").string(), {"a"}); }, ErrorKind::RepoNotFound);
    expect_error([&] { stage_paths((repo.path() / "sub").string(), {"a"}); }, ErrorKind::RepoNotFound);
}

TEST(Staging, ASymbolicLinkIsStagedAsTheLinkEvenWhenItsTargetIsMissing) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.commit_file("base", "b\n", "base");
    fs::create_symlink("no-such-target", repo.path() / "dangling");
    fs::create_symlink("base", repo.path() / "live");
    stage_paths(repo.path().string(), {"dangling", "live"});
    std::string listing = repo.git({"ls-files", "-s", "dangling", "live"});
    EXPECT_NE(listing.find("120000 "), std::string::npos) << listing;
    EXPECT_EQ(repo.git({"cat-file", "-p", ":dangling"}), "no-such-target");
    EXPECT_EQ(repo.git({"cat-file", "-p", ":live"}), "base");
    EXPECT_EQ(status_of(repo)["dangling"], "A.");

    // Committed, then pointed elsewhere: staging records the new target, not a deletion.
    repo.git({"commit", "-q", "-m", "links"});
    fs::remove(repo.path() / "dangling");
    fs::create_symlink("still-missing", repo.path() / "dangling");
    stage_paths(repo.path().string(), {"dangling"});
    EXPECT_EQ(status_of(repo)["dangling"], "M.");
    EXPECT_EQ(repo.git({"cat-file", "-p", ":dangling"}), "still-missing");
}

// Git never stages a path whose folders pass through a symbolic link, or that lies in the Git
// folder (it refuses the first and passes over the second): staged by name, a link committed as
// "g -> .git" would put the repository's own configuration (its remote URL with a token, say) in
// the index, and the next commit would publish it. Each of these is refused in words, and nothing
// reaches the index; the link itself, and a file reached without a link, are staged as before. A
// FIFO is refused at once, not read.
TEST(Staging, PathsThroughALinkOrIntoTheGitFolderAreRefusedAsGitRefusesThem) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.git({"config", "remote.origin.url", "https://user:secret-token@example.org/r.git"});
    repo.write("sub/x", "x\n");
    fs::create_symlink(".git", repo.path() / "g");
    fs::create_symlink("sub", repo.path() / "d");
    repo.git({"add", "g", "d", "sub/x"});
    repo.git({"commit", "-q", "-m", "links"});
    ASSERT_EQ(::mkfifo((repo.path() / "pipe").c_str(), 0644), 0);
    repo.write("sub/x", "changed\n");

    const struct {
        std::string file;
        std::string why;
    } refused[] = {
        {"g/config", "it is beyond a symbolic link (g)"},
        {"g/hooks/pre-commit", "it is beyond a symbolic link (g)"},
        {"d/x", "it is beyond a symbolic link (d)"},
        {".git/config", "it is inside the Git folder"},
        {".GIT/config", "it is inside the Git folder"},
        {"sub/../.git/config", "it is not a path inside the working tree"},
        {"pipe", "only files, symbolic links and folders can be staged"},
    };
    for (const auto& r : refused) {
        const std::string index_before = read_file(repo.path() / ".git/index");
        expect_error([&] { stage_paths(repo.path().string(), {"sub/x", r.file}); }, ErrorKind::Invalid,
                     "invalid argument: cannot stage '" + r.file + "': " + r.why);
        EXPECT_EQ(read_file(repo.path() / ".git/index"), index_before) << r.file;
        (void)repo.git_result({"add", "--", r.file});
        EXPECT_EQ(repo.git({"ls-files"}), "d\ng\nsub/x\n") << "git does not stage " << r.file << " either";
    }

    stage_paths(repo.path().string(), {"g", "sub/x"});
    EXPECT_EQ(repo.git({"ls-files", "-s", "g"}).substr(0, 7), "120000 ");
    EXPECT_EQ(status_of(repo)["sub/x"], "M.");
}

// The bytes staged are read through the folders the staging walk opened from the tree's top: a
// folder swapped for a link to the Git folder, over and over beside the staging, never puts the
// repository's own configuration in the index as "d/config".
TEST(Staging, AFolderSwappedForALinkToTheGitFolderNeverStagesItsFiles) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.write("d/config", "mine\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "first"});
    const std::string config_blob = test::trimmed(repo.git({"hash-object", ".git/config"}));
    int staged = 0;
    {
        test::LinkSwap swap(repo.path() / "d", ".git");
        for (int i = 0; i < 100; ++i) {
            try {
                stage_paths(repo.path().string(), {"d/config"});
                ++staged;
            } catch (const AppError&) {
            }
            const auto entry = repo.git_result({"rev-parse", ":d/config"});
            EXPECT_NE(test::trimmed(entry.out), config_blob) << "round " << i;
        }
        swap.stop();
        EXPECT_GT(swap.swaps(), 0u);
    }
    EXPECT_GT(staged, 0);
}

// Where only git's add tells what it does (its cache of untracked files under a setting it alone
// reads, with a post-index-change hook or without), git's add reads the paths by their names:
// with the file's folder trading places with a link to a private folder (a stand-in for ~/.ssh),
// what it staged through the link is put back, the call refused naming the path, and the private
// text never stays in the index nor reaches a commit.
TEST(Staging, AFolderSwappedForALinkWhileGitsAddReadsNeverStagesWhatTheLinkNames) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
    } cases[] = {
        {"a cache of untracked files under a setting given no value",
         [](const GitRepo& repo) { repo.git({"config", "--add", "core.untrackedCache", "weird"}); }},
        {"a post-index-change hook beside that setting",
         [](const GitRepo& repo) {
             repo.git({"config", "--add", "core.untrackedCache", "weird"});
             recording_hook(repo, "post-index-change");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GitRepo repo(dir.path() / "work");
        repo.write("d/id_ed25519", "public\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "first"});
        c.prepare(repo);
        const std::string judged = test::trimmed(repo.git({"rev-parse", ":d/id_ed25519"}));
        std::vector<std::string> refusals;
        const test::ReaderRace race = test::race_reader(
            repo.path() / "d", dir.path() / "private",
            [&] {
                try {
                    stage_paths(repo.path().string(), {"d/id_ed25519"});
                } catch (const AppError& e) {
                    refusals.push_back(e.text());
                }
                return repo.git({"show", ":d/id_ed25519"});
            },
            150);
        EXPECT_EQ(race.leaks, 0);
        EXPECT_GT(race.swaps, 0u);
        for (const std::string& why : refusals) EXPECT_NE(why.find("'d/id_ed25519'"), std::string::npos) << why;
        EXPECT_EQ(test::trimmed(repo.git({"rev-parse", ":d/id_ed25519"})), judged);
        repo.git({"commit", "-q", "--allow-empty", "-m", "after"});
        EXPECT_NE(repo.git_result({"grep", "-q", std::string(test::kPrivateText), "HEAD"}).exit_code, 0);
    }
}

// And a folder swapped for a link to a folder without the file, while git's add reads, never has
// the file's deletion staged: git finding nothing there through the link is refused, naming it.
TEST(Staging, AFolderSwappedForALinkWhileGitsAddReadsNeverStagesTheFilesDeletion) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.write("d/f", "mine\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "first"});
    repo.git({"config", "--add", "core.untrackedCache", "weird"});
    fs::create_directories(dir.path() / "empty");
    // The folder itself, held, so that each round edits the file wherever the folder stands.
    const int held = ::open((repo.path() / "d").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    {
        test::LinkSwap swap(repo.path() / "d", (dir.path() / "empty").string());
        for (int i = 0; i < 150; ++i) {
            const std::string text = "round " + std::to_string(i) + "\n";
            const int fd = ::openat(held, "f", O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                (void)!::write(fd, text.data(), text.size());
                ::close(fd);
            }
            try {
                stage_paths(repo.path().string(), {"d/f"});
            } catch (const AppError& e) {
                EXPECT_NE(e.text().find("'d/f'"), std::string::npos) << e.text();
            }
            EXPECT_EQ(repo.git({"ls-files", "d/f"}), "d/f\n") << "round " << i;
        }
        swap.stop();
        EXPECT_GT(swap.swaps(), 0u);
    }
    ::close(held);
    EXPECT_TRUE(fs::is_empty(dir.path() / "empty"));
    // Under load every round can meet the link (the swapping thread may win each time), so that
    // the staging is not simply refused is shown once the folder stands still: the edit is staged.
    repo.write("d/f", "settled\n");
    stage_paths(repo.path().string(), {"d/f"});
    EXPECT_EQ(repo.git({"show", ":d/f"}), "settled\n");
}

// HEAD moved on to name "a" twice, as a link to the folder "outside" beside the work tree and as a
// folder, and checked out as git checks it out: the folder written, the link left out of the index.
void named_twice_checked_out(const GitRepo& r) {
    r.commit_file("f", "tracked\n", "a file");
    r.git({"update-ref", "HEAD", test::commit_naming_a_twice(r, "../outside")});
    r.git({"reset", "-q", "--hard"});
}

// Discards in states that leave a link, a file or a mark where the index has something else, each
// made in a repository with a folder "outside" beside it (holding "keep") and discarded by the
// program and, on an identical copy, by `git checkout --`: the work tree, the index and the status
// end as git leaves them, and nothing outside the work tree nor in the Git folder's hooks changes.
TEST(Staging, DiscardWritesWhereGitWritesAndNowhereElse) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        std::string path;     // what is discarded
        bool refused = false;  // git's checkout fails, in the words the writer's discard throws
    } cases[] = {
        // git's checkout of paths runs these hooks once it has written the files and the index:
        // the writer runs them so too.
        {"an edit beside a post-checkout hook",
         [](const GitRepo& r) {
             r.commit_file("f", "tracked\n", "a file");
             r.write("f", "edited\n");
             recording_hook(r, "post-checkout");
         },
         "f"},
        {"an edit beside a post-index-change and a post-checkout hook that fails",
         [](const GitRepo& r) {
             r.commit_file("f", "tracked\n", "a file");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "post-checkout", 1);
         },
         "f", true},
        {"an edit beside a post-checkout hook not executable and a post-index-change hook that fails",
         [](const GitRepo& r) {
             r.commit_file("f", "tracked\n", "a file");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change", 1);
             recording_hook(r, "post-checkout", 0, false);
         },
         "f"},
        {"an unchanged file on a detached HEAD beside a post-index-change and a post-checkout hook",
         [](const GitRepo& r) {
             r.commit_file("f", "tracked\n", "a file");
             r.commit_file("f", "later\n", "later");
             r.git({"checkout", "-q", "--detach", "HEAD~1"});
             recording_hook(r, "post-index-change");
             recording_hook(r, "post-checkout");
         },
         "f"},
        {"a new file staged on a branch yet to be born beside a post-checkout hook",
         [](const GitRepo& r) {
             r.write("n", "staged\n");
             r.git({"add", "n"});
             r.write("n", "edited\n");
             recording_hook(r, "post-checkout");
         },
         "n"},
        {"a staged edit and a deletion beside a post-index-change hook in the folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("f", "tracked\n", "a file");
             r.write("f", "staged\n");
             r.git({"add", "f"});
             fs::remove(r.path() / "f");
             test::logging_hook(r, "elsewhere", "post-index-change");
         },
         "f"},
        {"reset past a commit that made the folder a link to the hooks, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("d/pre-commit", "#!/bin/sh\necho planted\n", "a folder");
             r.git({"rm", "-q", "-r", "d"});
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.git({"add", "d"});
             r.git({"commit", "-qm", "the folder is a link now"});
             r.git({"reset", "-q", "HEAD~1"});
             recording_hook(r, "post-index-change");
             recording_hook(r, "post-checkout");
         },
         "d/pre-commit"},
        // git's checkout runs no reference-transaction hook: the writer's discard is the program's.
        {"an edit beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "tracked\n", "a file");
             r.write("f", "edited\n");
             test::logging_hook(r, "hooks", "reference-transaction");
         },
         "f"},
        {"reset past a commit that made the folder a link to the hooks",
         [](const GitRepo& r) {
             r.commit_file("d/pre-commit", "#!/bin/sh\necho planted\n", "a folder");
             r.git({"rm", "-q", "-r", "d"});
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.git({"add", "d"});
             r.git({"commit", "-qm", "the folder is a link now"});
             r.git({"reset", "-q", "HEAD~1"});
         },
         "d/pre-commit"},
        {"a tracked folder replaced by a link to a folder outside",
         [](const GitRepo& r) {
             r.commit_file("d/keep", "tracked\n", "a folder");
             fs::remove_all(r.path() / "d");
             fs::create_symlink("../outside", r.path() / "d");
         },
         "d/keep"},
        {"a tracked file replaced by a link to a file outside",
         [](const GitRepo& r) {
             r.commit_file("f", "tracked\n", "a file");
             fs::remove(r.path() / "f");
             fs::create_symlink("../outside/keep", r.path() / "f");
         },
         "f"},
        {"a tracked folder replaced by a file",
         [](const GitRepo& r) {
             r.commit_file("dir/content", "tracked\n", "a folder");
             fs::remove_all(r.path() / "dir");
             r.write("dir", "a file now\n");
         },
         "dir/content"},
        {"an entry only meant to be added",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.write("n", "new text\n");
             r.git({"add", "-N", "n"});
         },
         "n"},
        // HEAD names "a" twice, a link to the folder outside and a folder, checked out as git
        // checks it out (the folder alone): a discard beside the pair or in its folder writes
        // there alone, and one under the link standing in the folder's place replaces the link.
        {"an edit beside a path HEAD names twice, a link to a folder outside and a folder",
         [](const GitRepo& r) {
             named_twice_checked_out(r);
             r.write("f", "edited\n");
         },
         "f"},
        {"an edit in the folder of a path HEAD names twice, a link to a folder outside and a folder",
         [](const GitRepo& r) {
             named_twice_checked_out(r);
             r.write("a/inside", "edited\n");
         },
         "a/inside"},
        {"a file in the folder of a path HEAD names twice, a link to a folder outside and a folder, whose link "
         "stands in the folder's place",
         [](const GitRepo& r) {
             named_twice_checked_out(r);
             fs::remove_all(r.path() / "a");
             fs::create_symlink("../outside", r.path() / "a");
         },
         "a/inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-discard-writes");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        fs::create_directories(ours / "outside");
        write_file(ours / "outside" / "keep", "mine\n");
        GitRepo repo(ours / "work");
        c.prepare(repo);
        test::copy_tree(ours, theirs);
        const test::CommandResult git = test::run_command({"git", "checkout", "--", c.path}, theirs / "work");
        ASSERT_EQ(git.exit_code != 0, c.refused) << git.err;
        const auto outside = test::tree_shape(ours / "outside");
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);

        {
            test::MergeWatch watch("checkout");
            if (c.refused)
                expect_error([&] { discard_paths((ours / "work").string(), {c.path}); }, ErrorKind::Git,
                             "git error: " + test::trimmed(git.err));
            else
                discard_paths((ours / "work").string(), {c.path});
            EXPECT_EQ(watch.calls(), "");
        }
        // Read before any status below, which may write the index again (and run the hook) where
        // its entries are as new as the index itself.
        EXPECT_EQ(test::hooks_ran(ours / "work"), test::hooks_ran(theirs / "work"));
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        auto in = [](const fs::path& p, const std::vector<std::string>& args) {
            std::vector<std::string> argv{"git"};
            argv.insert(argv.end(), args.begin(), args.end());
            return test::run_command(argv, p).out;
        };
        EXPECT_EQ(in(ours / "work", {"ls-files", "-s"}), in(theirs / "work", {"ls-files", "-s"}));
        EXPECT_EQ(in(ours / "work", {"status", "--porcelain"}), in(theirs / "work", {"status", "--porcelain"}));
    }
}

// A file under a filter driver is cleaned by git from the bytes read, as `git add` cleans it.
TEST(Staging, AFilteredFileIsCleanedAsGitAddCleansIt) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.git({"config", "filter.upper.clean", "tr a-z A-Z"});
    repo.git({"config", "filter.upper.smudge", "cat"});
    repo.write(".gitattributes", "*.up filter=upper\n");
    repo.write("a.up", "hello\n");
    repo.write("b.txt", "plain\r\n");
    repo.git({"add", ".gitattributes"});
    repo.git({"commit", "-q", "-m", "attributes"});
    stage_paths(repo.path().string(), {"a.up", "b.txt"});
    EXPECT_EQ(repo.git({"show", ":a.up"}), "HELLO\n");
    EXPECT_EQ(repo.git({"show", ":b.txt"}), "plain\r\n");
    // What git would stage is what was staged, and the entries are clean for git.
    EXPECT_EQ(test::trimmed(repo.git({"rev-parse", ":a.up"})), test::trimmed(repo.git({"hash-object", "--path", "a.up", "a.up"})));
    EXPECT_EQ(repo.git({"diff", "--name-only"}), "");
}

// Where the settings say the working tree's executable bits or links are not to be believed
// (core.fileMode=false, as git sets it on vfat, exFAT and NTFS; core.symlinks=false, links checked
// out as files holding their target), staging gives each path the mode `git add` gives it on an
// identical copy: a new file is not executable, a tracked one keeps its mode, a tracked link
// stays a link, and a conflict takes its side's mode.
TEST(Staging, ModesFollowGitWhereTheWorkingTreesModesAreNotBelieved) {
    auto executable = [](const GitRepo& r, const std::string& f, bool on) {
        fs::permissions(r.path() / f, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        on ? fs::perm_options::add : fs::perm_options::remove);
    };
    // A committed link that the working tree now holds as a file (as a checkout with links off
    // writes it), with a changed target.
    auto link_as_file = [](const GitRepo& r) {
        fs::create_symlink("target", r.path() / "ln");
        r.git({"add", "ln"});
        r.git({"commit", "-q", "-m", "link"});
        r.git({"config", "core.symlinks", "false"});
        fs::remove(r.path() / "ln");
        r.git({"checkout", "--", "ln"});
        r.write("ln", "elsewhere");
    };
    struct Case {
        const char* name;
        std::function<void(const GitRepo&)> make;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"a new executable file, executable bit off",
         [&](const GitRepo& r) {
             r.git({"config", "core.filemode", "false"});
             r.write("run.sh", "#!/bin/sh\n");
             executable(r, "run.sh", true);
         },
         {"run.sh"}},
        {"tracked files whose bits changed, executable bit off",
         [&](const GitRepo& r) {
             r.write("tool", "t\n");
             executable(r, "tool", true);
             r.commit_file("plain", "p\n", "files");
             r.git({"config", "core.filemode", "false"});
             r.write("tool", "t2\n");
             executable(r, "tool", false);
             r.write("plain", "p2\n");
             executable(r, "plain", true);
         },
         {"tool", "plain"}},
        {"tracked files whose bits changed, executable bit believed",
         [&](const GitRepo& r) {
             r.write("tool", "t\n");
             executable(r, "tool", true);
             r.commit_file("plain", "p\n", "files");
             executable(r, "tool", false);
             executable(r, "plain", true);
         },
         {"tool", "plain"}},
        {"a link checked out as a file, links off", link_as_file, {"ln"}},
        {"a link checked out as an executable file, links and executable bit off",
         [&](const GitRepo& r) {
             link_as_file(r);
             r.git({"config", "core.filemode", "false"});
             executable(r, "ln", true);
         },
         {"ln"}},
        {"a link replaced by a file, links believed, executable bit off",
         [&](const GitRepo& r) {
             fs::create_symlink("target", r.path() / "ln");
             r.git({"add", "ln"});
             r.git({"commit", "-q", "-m", "link"});
             r.git({"config", "core.filemode", "false"});
             fs::remove(r.path() / "ln");
             r.write("ln", "a file now\n");
             executable(r, "ln", true);
         },
         {"ln"}},
        {"a new link, links off",
         [&](const GitRepo& r) {
             r.git({"config", "core.symlinks", "false"});
             fs::create_symlink("target", r.path() / "fresh");
         },
         {"fresh"}},
        {"a conflict of an executable file, executable bit off",
         [&](const GitRepo& r) {
             r.commit_file("x", "base\n", "base");
             r.git({"switch", "-q", "-c", "side"});
             r.commit_file("x", "side\n", "side");
             r.git({"switch", "-q", "main"});
             r.write("x", "main\n");
             executable(r, "x", true);
             r.git({"commit", "-q", "-am", "main"});
             r.git({"config", "core.filemode", "false"});
             r.git_result({"merge", "-q", "side"});
             r.write("x", "resolved\n");
             executable(r, "x", false);
         },
         {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GitRepo ours(dir.path() / "ours");
        ours.commit_file("base.txt", "b\n", "base");
        c.make(ours);
        ASSERT_EQ(test::run_command({"cp", "-a", ours.path().string(), (dir.path() / "theirs").string()}).exit_code, 0);
        GitRepo theirs(dir.path() / "theirs");
        // `git init` probes the folder's file system again: the copy keeps the settings made.
        fs::copy_file(ours.path() / ".git/config", theirs.path() / ".git/config", fs::copy_options::overwrite_existing);

        stage_paths(ours.path().string(), c.paths);
        std::vector<std::string> add{"add", "--"};
        add.insert(add.end(), c.paths.begin(), c.paths.end());
        theirs.git(add);
        EXPECT_EQ(ours.git({"ls-files", "-s"}), theirs.git({"ls-files", "-s"}));
        EXPECT_EQ(ours.git({"status", "--porcelain"}), theirs.git({"status", "--porcelain"}));
    }
}

// Conflicts of several kinds from one merge: of contents ("c"), of an executable's contents and
// mode ("x.sh"), of a link's target ("l"), of edits against deletions ("d" edited on this side,
// "g" on the other; HEAD lacks it) and of two files added ("e").
void merge_conflicts(const GitRepo& r) {
    r.write("c", "base\n");
    r.write("x.sh", "echo base\n");
    r.write("d", "base\n");
    r.write("g", "base\n");
    fs::create_symlink("base", r.path() / "l");
    r.git({"add", "c", "x.sh", "d", "g", "l"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-q", "-b", "other"});
    r.write("c", "theirs\n");
    r.write("x.sh", "echo theirs\n");
    r.write("e", "theirs\n");
    r.write("g", "theirs\n");
    fs::remove(r.path() / "l");
    fs::create_symlink("theirs", r.path() / "l");
    r.git({"rm", "-q", "d"});
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "theirs"});
    r.git({"checkout", "-q", "main"});
    r.write("c", "ours\n");
    r.write("x.sh", "echo ours\n");
    ::chmod((r.path() / "x.sh").c_str(), 0755);
    r.write("d", "ours\n");
    r.write("e", "ours\n");
    fs::remove(r.path() / "g");
    fs::remove(r.path() / "l");
    fs::create_symlink("ours", r.path() / "l");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "ours"});
    EXPECT_NE(r.git_result({"merge", "-q", "other"}).exit_code, 0);
}

// The two copies' indexes keep the same records to undo a resolution by, and git's checkout -m
// of each path they name brings back the same conflict on each (files, stages and status), or
// fails alike where a side is missing from the record.
void expect_same_resolve_undo(const fs::path& ours, const fs::path& theirs) {
    const GitRepo a(ours, GitRepo::Existing{}), b(theirs, GitRepo::Existing{});
    const std::string undo = b.git({"ls-files", "--resolve-undo"});
    EXPECT_EQ(a.git({"ls-files", "--resolve-undo"}), undo);
    std::set<std::string> paths;
    for (const std::string& line : test::split(undo, '\n'))
        if (const std::size_t tab = line.find('\t'); tab != std::string::npos) paths.insert(line.substr(tab + 1));
    if (paths.empty()) return;
    for (const std::string& path : paths) {
        const std::vector<std::string> args{"-c", "core.hooksPath=/dev/null", "checkout", "-q", "-m", "--", path};
        const test::CommandResult mine = a.git_result(args), gits = b.git_result(args);
        EXPECT_EQ(mine.exit_code, gits.exit_code) << path;
        EXPECT_EQ(mine.err, gits.err) << path;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ls-files", "-s"}, {"status", "--porcelain"}, {"ls-files", "--resolve-undo"}})
        EXPECT_EQ(a.git(args), b.git(args));
    EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
}

// Staging what the changes list names (each unstaged path, then each untracked one, as staging
// every listed path sends them), or a folder by its name, stages what `git add -A` stages on an
// identical copy: a folder whose `.git` makes no repository (an empty file, one naming a missing
// folder) has its files staged, a nested repository with a commit its commit, and a tracked
// folder that became a file loses its entries to the file in either order of the two paths.
TEST(Staging, EveryListedPathIsStagedAsGitAddAllStagesIt) {
    auto lost_and_empty = [](const GitRepo& r) {
        r.write("empty/.git", "");
        r.write("empty/f.txt", "f\n");
        r.write("empty/deeper/g.txt", "g\n");
        r.write("lost/.git", "gitdir: " + (r.path().parent_path() / "nowhere").string() + "\n");
        r.write("lost/h.txt", "h\n");
    };
    auto folder_became_file = [](const GitRepo& r) {
        r.commit_file("dir/content", "c\n", "folder");
        fs::remove_all(r.path() / "dir");
        r.write("dir", "a file now\n");
    };
    struct Case {
        const char* name;
        std::function<void(const GitRepo&)> make;
        std::vector<std::string> paths;  // none: what the changes list names
    };
    const Case cases[] = {
        {"folders whose .git makes no repository, as listed", lost_and_empty, {}},
        {"folders whose .git makes no repository, by their names", lost_and_empty, {"empty/", "lost/"}},
        {"a nested repository with a commit beside them",
         [&](const GitRepo& r) {
             lost_and_empty(r);
             GitRepo inner(r.path() / "inner");
             inner.commit_file("i.txt", "i\n", "inner");
             r.write("top.txt", "edited\n");
         },
         {}},
        {"a folder that became a file, as listed", folder_became_file, {}},
        {"a folder that became a file, its old entry first", folder_became_file, {"dir/content", "dir"}},
        {"a folder that became a file, the file first", folder_became_file, {"dir", "dir/content"}},
        {"a folder below another that became a file",
         [](const GitRepo& r) {
             r.commit_file("top/dir/content", "c\n", "folder");
             r.commit_file("top/kept", "k\n", "beside it");
             fs::remove_all(r.path() / "top/dir");
             r.write("top/dir", "a file now\n");
         },
         {"top/dir", "top/dir/content"}},
        {"conflicts of contents, an executable, a link, an edit against a deletion and two files added",
         [](const GitRepo& r) {
             merge_conflicts(r);
             r.write("c", "settled\n");
             fs::remove(r.path() / "d");
         },
         {"c", "x.sh", "l", "d", "e", "g"}},
        // A record kept from settling the path before, one of its sides missing from the conflict
        // now: that side's record stays as it was, and the record of another path settled before
        // stays too.
        {"a conflict settled again, one side gone",
         [](const GitRepo& r) {
             merge_conflicts(r);
             r.git({"add", "c", "x.sh", "l", "d", "e", "g"});
             test::run_command({"sh", "-c",
                                "printf '0 %s\\tc\\n100755 %s 2\\tc\\n120000 %s 3\\tc\\n' "
                                "0000000000000000000000000000000000000000 $(git rev-parse HEAD:x.sh) "
                                "$(git rev-parse HEAD:l) | git update-index --index-info"},
                               r.path());
         },
         {"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GitRepo ours(dir.path() / "ours");
        ours.commit_file("top.txt", "t\n", "base");
        c.make(ours);
        ASSERT_EQ(test::run_command({"cp", "-a", ours.path().string(), (dir.path() / "theirs").string()}).exit_code, 0);
        GitRepo theirs(dir.path() / "theirs");
        // `git init` probes the folder's file system again: the copy keeps the settings made.
        fs::copy_file(ours.path() / ".git/config", theirs.path() / ".git/config", fs::copy_options::overwrite_existing);

        std::vector<std::string> paths = c.paths;
        if (paths.empty()) {
            const FileStatusGroups listed = repo_file_statuses(ours.path().string());
            for (const auto* group : {&listed.unstaged, &listed.untracked})
                for (const FileEntry& f : *group) paths.push_back(f.path);
        }
        stage_paths(ours.path().string(), paths);
        theirs.git({"add", "-A"});
        EXPECT_EQ(ours.git({"ls-files", "-s"}), theirs.git({"ls-files", "-s"}));
        EXPECT_EQ(test::index_file_extensions(ours.path() / ".git/index", true),
                  test::index_file_extensions(theirs.path() / ".git/index", true));
        expect_same_resolve_undo(ours.path(), theirs.path());
    }
}

// Sets the file's access and modification times to `sec`.`nsec`, not following a link.
void set_time(const fs::path& file, std::time_t sec, long nsec) {
    const struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

// What git's record of the entries "a" and "l" says of them that a copy keeps: their time, size
// and flags (not the change time or identity, which the copy makes anew).
std::string kept_records(const GitRepo& r) {
    std::string kept;
    for (const std::string& line : test::split_lines(r.git({"ls-files", "--debug", "a", "l"})))
        if (line.find("ctime:") == std::string::npos && line.find("dev:") == std::string::npos &&
            line.find("uid:") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// An entry whose file was modified, as its record says, in the second the index was last written
// or later may have changed since without its record telling: git writing an index looks into such
// a file and, where it differs from the entry, writes the entry's size as 0, so that every later
// read looks into it again. Staging, unstaging or discarding another path writes the index as git's
// add, reset and checkout of that path write it, and the change stays in sight of git's status.
// Only the recorded time and size count here (core.checkStat minimal, core.trustCtime false), so
// that the copy's new change times tell nothing.
TEST(Staging, AnEntryRacilyCleanIsWrittenAsGitWritesIt) {
    constexpr std::time_t kSecond = 1577836800;  // 2020-01-01
    enum class Op { stage, unstage, discard };
    const auto rewrite = [](const char* text) {
        return [text](const GitRepo& r) { r.write("a", text); };
    };
    const auto fifo = [](const GitRepo& r) {
        fs::remove(r.path() / "a");
        ASSERT_EQ(::mkfifo((r.path() / "a").c_str(), 0644), 0);
    };
    const auto retarget = [](const GitRepo& r) {
        fs::remove(r.path() / "l");
        fs::create_symlink("uvw", r.path() / "l");
    };
    // Without core.symlinks the link stands as a plain file holding its target.
    const auto as_plain_file = [](const char* text) {
        return [text](const GitRepo& r) {
            r.git({"config", "core.symlinks", "false"});
            fs::remove(r.path() / "l");
            r.write("l", text);
        };
    };
    const struct {
        const char* name;
        std::function<void(const GitRepo&)> edit;  // once the entries are recorded, their times kept
        long index_nsec;  // the index's time within the second (or, past 1e9, in the next second)
        const char* shown;  // what git's status shows of "a" and "l" afterwards
        Op op = Op::stage;
    } cases[] = {
        {"a file edited in the second the index was written, at its size", rewrite("bbb\n"), 200'000'000, " M a\n"},
        // git compares the second alone: a time earlier within that second is racily clean too.
        {"a file edited at its size earlier in the second the index was written", rewrite("bbb\n"), 700'000'000,
         " M a\n"},
        {"the same, unstaging another path", rewrite("bbb\n"), 700'000'000, " M a\n", Op::unstage},
        {"the same, discarding another path", rewrite("bbb\n"), 700'000'000, " M a\n", Op::discard},
        {"a link given another target of its length in the second the index was written", retarget, 700'000'000,
         " M l\n"},
        {"a link checked out as a plain file, given another target of its length in that second",
         as_plain_file("uvw"), 700'000'000, " M l\n"},
        {"a link checked out as a plain file, racily clean but unchanged", as_plain_file("xyz"), 700'000'000, ""},
        {"a file racily clean but unchanged", rewrite("aaa\n"), 700'000'000, ""},
        // Seen changed by its status already: nothing is read, nor waited for.
        {"a fifo in place of a file racily clean", fifo, 700'000'000, " M a\n"},
        // Recorded before the index's second: not racily clean, and git itself takes the file for
        // unchanged.
        {"a file edited at its size before the second the index was written", rewrite("bbb\n"), 1'200'000'000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GitRepo ours(dir.path() / "ours");
        ours.git({"config", "core.checkStat", "minimal"});
        ours.git({"config", "core.trustCtime", "false"});
        ours.commit_file("a", "aaa\n", "a");
        fs::create_symlink("xyz", ours.path() / "l");
        ours.git({"add", "l"});
        ours.commit_file("other", "o\n", "other and a link");
        ours.write("other", "o2\n");
        if (c.op == Op::unstage) ours.git({"-c", "core.hooksPath=/dev/null", "add", "other"});
        for (const char* path : {"a", "l"}) set_time(ours.path() / path, kSecond, 200'000'000);
        ours.git({"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"});
        set_time(ours.path() / ".git/index", kSecond + c.index_nsec / 1'000'000'000, c.index_nsec % 1'000'000'000);
        c.edit(ours);
        for (const char* path : {"a", "l"})
            if (fs::is_symlink(ours.path() / path) || fs::is_regular_file(ours.path() / path))
                set_time(ours.path() / path, kSecond, 200'000'000);
        ASSERT_EQ(test::run_command({"cp", "-a", ours.path().string(), (dir.path() / "theirs").string()}).exit_code, 0);
        GitRepo theirs(dir.path() / "theirs");

        std::string other;
        switch (c.op) {
            case Op::stage:
                stage_paths(ours.path().string(), {"other"});
                theirs.git({"add", "other"});
                other = "M  other\n";
                break;
            case Op::unstage:
                unstage_paths(ours.path().string(), {"other"});
                theirs.git({"reset", "-q", "--", "other"});
                other = " M other\n";
                break;
            case Op::discard:
                discard_paths(ours.path().string(), {"other"});
                theirs.git({"checkout", "--", "other"});
                break;
        }
        EXPECT_EQ(kept_records(ours), kept_records(theirs));
        EXPECT_EQ(ours.git({"ls-files", "-s"}), theirs.git({"ls-files", "-s"}));
        const std::string shown = std::string(c.shown) + other;
        EXPECT_EQ(ours.git({"status", "--porcelain", "-uno"}), shown);
        EXPECT_EQ(theirs.git({"status", "--porcelain", "-uno"}), shown);
    }
}

// Beside a hook git's add runs, the writer stages what git's add finds changed (by the entry's
// record as core.checkStat, core.trustCtime and core.fileMode choose, or racily clean) and then
// runs the hook as git's add does, leaving the entries git keeps as they are; where git's add
// finds every path unchanged nothing is written and no hook runs. On an identical copy git's own
// `add -f` of the same paths leaves the same index (its cache of trees too) and status, and the
// hooks ran as they ran there and saw what they saw there.
TEST(Staging, StageBesideAHookRunsItAsGitsAddDoes) {
    // Files whose recorded time and size are all that tells them unchanged (git compares no
    // file identity, which a copy changes), their index written well after them.
    auto settled = [](const GitRepo& r) {
        r.git({"config", "core.checkStat", "minimal"});
        r.git({"config", "core.trustCtime", "false"});
        test::run_command({"sh", "-c", "git ls-files -z | xargs -0 touch -h -d 2001-01-01"}, r.path());
        r.git({"update-index", "-q", "--refresh"});
    };
    // After the copy, each copy's index records its own files' identity and change times (which
    // the copy made anew), with the full core.checkStat; `then` runs once the clock has passed
    // the second of those times.
    auto own_identity = [](std::function<void(const GitRepo&)> then) {
        return [then](const GitRepo& r) {
            r.git({"config", "--unset", "core.checkStat"});
            r.git({"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"});
            struct stat st {};
            ::lstat((r.path() / "same").c_str(), &st);
            while (::time(nullptr) <= st.st_ctim.tv_sec) ::usleep(20 * 1000);
            then(r);
        };
    };
    // A submodule "sub" cloned from a repository beside the work tree (its Git folder in the
    // work tree's own) and a nested repository "nested" recorded as a submodule's commit, each
    // two commits deep and at the later; the index settled after them.
    auto submodules = [&](const GitRepo& r) {
        GitRepo source(r.path().parent_path() / "source");
        source.commit_file("s", "one\n", "one");
        source.commit_file("s", "two\n", "two");
        r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", source.path().string(), "sub"});
        GitRepo nested(r.path() / "nested");
        nested.commit_file("n", "one\n", "one");
        nested.commit_file("n", "two\n", "two");
        r.git({"add", "nested"});
        r.git({"commit", "-qm", "submodules"});
        settled(r);
        // The copy gives the submodules' files new change times, which a status there would
        // record in each copy's own: each reads only the times the copy keeps.
        for (const char* inside : {"sub", "nested"}) {
            GitRepo repo(r.path() / inside, GitRepo::Existing{});
            settled(repo);
        }
    };
    const auto run = [](const std::vector<std::string>& args) {
        return [args](const GitRepo& r) { ASSERT_EQ(test::run_command(args, r.path()).exit_code, 0); };
    };
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        std::vector<std::string> paths;
        bool by_git = false;  // git's add is handed the paths
        std::function<void(const GitRepo&)> copied = {};  // run on each copy
        // The index's extensions compared with their contents too: not where the cache of
        // untracked files names the copy's own folder.
        bool extensions = true;
        // Run again with the post-index-change hook taken away, git's add and the staging alike.
        bool without_hook = false;
    } cases[] = {
        {"an edit, a new file, a deletion and a link beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("del", "d\n", "more");
             r.write("mod", "edited\n");
             r.write("new", "n\n");
             fs::remove(r.path() / "del");
             fs::create_symlink("nowhere", r.path() / "ln");
             recording_hook(r, "post-index-change");
         },
         {"mod", "new", "del", "ln"}},
        {"an ignored file named beside a post-index-change hook in the folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file(".gitignore", "*.log\n", "ignore logs");
             r.write("x.log", "named\n");
             test::logging_hook(r, "elsewhere", "post-index-change");
         },
         {"x.log"}},
        {"a folder that became a file, the file first, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("dir/content", "c\n", "folder");
             fs::remove_all(r.path() / "dir");
             r.write("dir", "a file now\n");
             recording_hook(r, "post-index-change");
         },
         {"dir", "dir/content"}},
        {"an edit beside a post-index-change hook that fails, which changes nothing",
         [](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.write("mod", "edited\n");
             recording_hook(r, "post-index-change", 1);
         },
         {"mod"}},
        {"an edit beside a post-index-change hook not executable",
         [](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.write("mod", "edited\n");
             recording_hook(r, "post-index-change", 0, false);
         },
         {"mod"}},
        {"an entry only meant to be added and a conflict beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("c", "base\n", "base");
             r.git({"checkout", "-q", "-b", "other"});
             r.commit_file("c", "theirs\n", "theirs");
             r.git({"checkout", "-q", "main"});
             r.commit_file("c", "ours\n", "ours");
             EXPECT_NE(r.git_result({"merge", "-q", "other"}).exit_code, 0);
             r.write("n", "new\n");
             r.git({"add", "-N", "n"});
             recording_hook(r, "post-index-change");
         },
         {"n", "c"}},
        {"conflicts of contents, an executable, a link, an edit against a deletion and two files added beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             merge_conflicts(r);
             r.write("c", "settled\n");
             fs::remove(r.path() / "d");
             recording_hook(r, "post-index-change");
         },
         {"c", "x.sh", "l", "d", "e", "g"}},
        {"an entry only meant to be added and marked unchanged by hand, named alone beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("n", "new\n");
             r.git({"add", "-N", "n"});
             r.git({"update-index", "--assume-unchanged", "n"});
             recording_hook(r, "post-index-change");
         },
         {"n"}},
        {"an entry only meant to be added and marked unchanged by hand, named beside an edit and a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.write("n", "new\n");
             r.git({"add", "-N", "n"});
             r.git({"update-index", "--assume-unchanged", "n"});
             r.write("top", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"n", "top"}},
        {"a file named unchanged beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             recording_hook(r, "post-index-change");
         },
         {"same"}},
        // As git reads the index, the file is unchanged: neither stages the new bytes.
        {"a file rewritten in the same second at the same size beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             r.write("same", "t\n");
             test::run_command({"touch", "-d", "2001-01-01", "same"}, r.path());
             recording_hook(r, "post-index-change");
         },
         {"same"}},
        // Modified after the index was written, as far as its times tell: git's add takes it for
        // changed, writes the index and runs the hook.
        {"a file racily clean named beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             test::run_command({"touch", "-d", "2099-01-01", "same"}, r.path());
             r.git({"update-index", "-q", "--refresh"});
             recording_hook(r, "post-index-change");
         },
         {"same"},
         false,
         {},
         true,
         true},
        // Its content as staged, its record not: git's add records the file's new times.
        {"a file touched to another second, its content the same, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             test::run_command({"touch", "-d", "2002-02-02", "same"}, r.path());
             recording_hook(r, "post-index-change");
         },
         {"same"}},
        // Only the touched file's entry is staged anew: the cache of the other folder's tree stays.
        {"files of two folders named, one of them touched, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("a/same", "a\n", "a");
             r.commit_file("b/same", "b\n", "b");
             r.commit_file("top", "edited\n", "top");
             settled(r);
             test::run_command({"touch", "-d", "2002-02-02", "b/same"}, r.path());
             recording_hook(r, "post-index-change");
         },
         {"a/same", "top", "b/same"}},
        {"a settled file made executable beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             ::chmod((r.path() / "same").c_str(), 0755);
             recording_hook(r, "post-index-change");
         },
         {"same"}},
        {"a settled file made executable, core.fileMode off, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             r.git({"config", "core.fileMode", "false"});
             settled(r);
             ::chmod((r.path() / "same").c_str(), 0755);
             recording_hook(r, "post-index-change");
         },
         {"same"}},
        {"a settled link, its target unchanged, beside a post-index-change hook",
         [&](const GitRepo& r) {
             fs::create_symlink("top", r.path() / "ln");
             r.git({"add", "ln"});
             r.git({"commit", "-qm", "a link"});
             settled(r);
             recording_hook(r, "post-index-change");
         },
         {"ln"}},
        // git cleared the recorded size of an entry it found racily clean and changed; an empty
        // file of the recorded time is then no match for its content.
        {"an entry whose size git cleared, its file emptied, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             r.write("same", "t\n");
             test::run_command({"touch", "-d", "2001-01-01", "same"}, r.path());
             test::run_command({"touch", "-d", "2000-01-01", ".git/index"}, r.path());
             r.git({"update-index", "-q", "--refresh", "--force-write-index"});
             r.write("same", "");
             test::run_command({"touch", "-d", "2001-01-01", "same"}, r.path());
             recording_hook(r, "post-index-change");
         },
         {"same"}},
        {"a file replaced by a copy of itself beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             recording_hook(r, "post-index-change");
         },
         {"same"},
         false,
         own_identity(run({"sh", "-c", "cp -p same copy && mv copy same"}))},
        {"a file replaced by a copy of itself, core.checkStat minimal, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             recording_hook(r, "post-index-change");
         },
         {"same"},
         false,
         run({"sh", "-c", "cp -p same copy && mv copy same"})},
        // git reads each value of core.checkStat in turn, passing over a word it does not know:
        // the last "default" or "minimal" decides, and with none the full comparison stands.
        {"a file replaced by a copy of itself, core.checkStat another word, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             recording_hook(r, "post-index-change");
         },
         {"same"},
         false,
         own_identity([](const GitRepo& r) {
             r.git({"config", "core.checkStat", "everything"});
             ASSERT_EQ(test::run_command({"sh", "-c", "cp -p same copy && mv copy same"}, r.path()).exit_code, 0);
         })},
        {"a file replaced by a copy of itself, core.checkStat minimal then another word, beside a "
         "post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             r.git({"config", "--add", "core.checkStat", "everything"});
             recording_hook(r, "post-index-change");
         },
         {"same"},
         false,
         run({"sh", "-c", "cp -p same copy && mv copy same"})},
        {"a file replaced by a copy of itself, core.checkStat minimal then Default, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             recording_hook(r, "post-index-change");
         },
         {"same"},
         false,
         own_identity([](const GitRepo& r) {
             r.git({"config", "core.checkStat", "minimal"});
             r.git({"config", "--add", "core.checkStat", "Default"});
             ASSERT_EQ(test::run_command({"sh", "-c", "cp -p same copy && mv copy same"}, r.path()).exit_code, 0);
         })},
        // git's add compares no device: an entry recording another one is kept as it is.
        {"a file whose entry records another device beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             recording_hook(r, "post-index-change");
         },
         {"same"},
         false,
         own_identity([](const GitRepo& r) { record_device(r, "same", 4242); })},
        {"a file whose entry records another device, named beside a new nested repository and a "
         "post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             GitRepo inner(r.path() / "inner");
             inner.commit_file("i", "i\n", "inner");
             settled(r);
             recording_hook(r, "post-index-change");
         },
         {"same", "inner"},
         false,
         own_identity([](const GitRepo& r) { record_device(r, "same", 4242); })},
        {"a link to the hooks where a folder stood and a file whose entry records another device, named beside "
         "an edit and a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
             r.git({"rm", "-q", "-r", "h"});
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.git({"add", "h"});
             r.commit_file("same", "s\n", "the folder is a link now");
             settled(r);
             r.write("top", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"h", "same", "top"},
         false,
         own_identity([](const GitRepo& r) { record_device(r, "same", 4242); })},
        {"a file changed in a later second beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             r.git({"config", "core.trustCtime", "true"});
             recording_hook(r, "post-index-change");
         },
         {"same"},
         false,
         own_identity(run({"chmod", "644", "same"}))},
        {"a file changed in a later second, core.trustCtime off, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             recording_hook(r, "post-index-change");
         },
         {"same"},
         false,
         own_identity(run({"chmod", "644", "same"}))},
        {"a file marked unchanged by hand and edited, named beside an edit and a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             r.git({"update-index", "--assume-unchanged", "same"});
             r.write("same", "a longer edit\n");
             r.write("top", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"same", "top"}},
        // git's add keeps the cache of untracked files it finds made for this working tree where
        // it stages entries in place (each copy makes its own), and marks a folder's names to be
        // read again where a path is new to the index.
        {"an edit and a file unchanged, core.untrackedCache on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.untrackedCache", "true"});
             r.write("untracked", "u\n");
             r.write("mod", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"mod", "top"},
         false,
         run({"git", "-c", "core.hooksPath=/dev/null", "status", "--porcelain"}),
         false},
        {"an edit and a new file, core.untrackedCache on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.untrackedCache", "true"});
             r.write("new", "n\n");
             r.write("mod", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"mod", "new"},
         true,
         run({"git", "-c", "core.hooksPath=/dev/null", "status", "--porcelain"}),
         false},
        // git's add makes a cache of untracked files where the index keeps none, or one made for
        // another working tree, writing the index for it whatever the paths hold.
        {"an edit, feature.manyFiles on and no cache of untracked files yet, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "feature.manyFiles", "true"});
             r.write("mod", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"mod"},
         false,
         {},
         false},
        // core.fsmonitor and core.splitIndex off are as unset where the index is not split; git's
        // add drops a token of a file system monitor under either, writing the index whatever the
        // paths hold, and splits the index where core.splitIndex is on.
        {"a link to the hooks where a folder stood named beside an edit, core.fsmonitor and core.splitIndex off, "
         "beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
             r.git({"rm", "-q", "-r", "h"});
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.git({"add", "h"});
             r.git({"commit", "-qm", "the folder is a link now"});
             settled(r);
             r.git({"config", "core.fsmonitor", "false"});
             r.git({"config", "core.splitIndex", "false"});
             r.write("top", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"h", "top"}},
        {"a file named unchanged, core.fsmonitor off and its token in the index, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             write_file(r.path() / ".git/monitor", "#!/bin/sh\nprintf 'token\\0/\\0'\n");
             fs::permissions(r.path() / ".git/monitor", fs::perms::owner_all);
             r.git({"config", "core.fsmonitor", ".git/monitor"});
             r.git({"-c", "core.hooksPath=/dev/null", "status", "--porcelain"});
             ASSERT_NE(test::index_file_extensions(r.path() / ".git/index").find("FSMN"), std::string::npos);
             r.git({"config", "core.fsmonitor", "false"});
             recording_hook(r, "post-index-change");
         },
         {"same"}},
        // Unset, core.fsmonitor is off too: git's add drops the token, writing the index.
        {"a file named unchanged, core.fsmonitor unset and its token in the index, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             write_file(r.path() / ".git/monitor", "#!/bin/sh\nprintf 'token\\0/\\0'\n");
             fs::permissions(r.path() / ".git/monitor", fs::perms::owner_all);
             r.git({"-c", "core.fsmonitor=.git/monitor", "-c", "core.hooksPath=/dev/null", "status", "--porcelain"});
             ASSERT_NE(test::index_file_extensions(r.path() / ".git/index").find("FSMN"), std::string::npos);
             recording_hook(r, "post-index-change");
         },
         {"same"}},
        {"an edit, core.splitIndex on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.splitIndex", "true"});
             r.write("mod", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"mod"},
         false,
         {},
         false},
        {"an edit, core.untrackedCache on and the cache made elsewhere, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.untrackedCache", "true"});
             fs::create_directory(r.path().parent_path() / "elsewhere");
             r.git({"--work-tree=" + (r.path().parent_path() / "elsewhere").string(), "-c", "core.hooksPath=/dev/null",
                    "status", "--porcelain"});
             r.write("mod", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"mod"},
         false,
         {},
         false},
        {"a file named unchanged, core.untrackedCache on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             r.git({"config", "core.untrackedCache", "true"});
             recording_hook(r, "post-index-change");
         },
         {"same"},
         false,
         {},
         false},
        // git's add marks each entry it stages unchanged, and keeps an entry it finds unchanged
        // as it was, unmarked.
        {"an edit, a file touched, a new file and a link, core.ignoreStat on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("same", "s\n", "more");
             settled(r);
             r.git({"config", "core.ignoreStat", "true"});
             r.write("mod", "edited\n");
             test::run_command({"touch", "-d", "2002-02-02", "same"}, r.path());
             r.write("new", "n\n");
             fs::create_symlink("nowhere", r.path() / "ln");
             recording_hook(r, "post-index-change");
         },
         {"mod", "same", "new", "ln", "top"}},
        {"a file named unchanged, core.ignoreStat on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("same", "s\n", "base");
             settled(r);
             r.git({"config", "core.ignoreStat", "yes"});
             recording_hook(r, "post-index-change");
         },
         {"same", "top"}},
        {"a link to the hooks where a folder stood, core.ignoreStat on, named beside an edit and a "
         "post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
             r.git({"rm", "-q", "-r", "h"});
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.git({"add", "h"});
             r.git({"commit", "-qm", "the folder is a link now"});
             settled(r);
             r.git({"config", "core.ignoreStat", "true"});
             r.write("top", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"h", "top"}},
        // git's add reads no stat data of a submodule's folder, only the commit checked out
        // there: a moved one is staged (marked unchanged under core.ignoreStat), a new nested
        // repository added, and one whose commit is the entry's is kept whatever its times.
        {"a submodule moved, one unchanged but touched and a nested repository new, core.ignoreStat on, beside a "
         "post-index-change hook",
         [&](const GitRepo& r) {
             submodules(r);
             r.git({"config", "core.ignoreStat", "true"});
             r.git({"-C", "sub", "checkout", "-q", "HEAD~1"});
             test::run_command({"touch", "-d", "2002-02-02", "nested"}, r.path());
             GitRepo inner(r.path() / "inner");
             inner.commit_file("i", "i\n", "inner");
             recording_hook(r, "post-index-change");
         },
         {"sub", "nested", "inner/", "top"}},
        {"submodules unchanged, one not checked out, one of no commit yet, beside a post-index-change hook",
         [&](const GitRepo& r) {
             submodules(r);
             test::run_command({"touch", "-d", "2099-01-01", "sub"}, r.path());
             fs::remove_all(r.path() / "nested");
             fs::create_directory(r.path() / "nested");
             r.write("nested/f", "f\n");
             r.commit_file("unborn/f", "f\n", "a folder");
             r.git({"rm", "-q", "--cached", "unborn/f"});
             test::run_command({"sh", "-c", "printf '160000 %s\\tunborn\\n' $(git rev-parse HEAD) | "
                                            "git update-index --index-info"}, r.path());
             GitRepo unborn(r.path() / "unborn");
             recording_hook(r, "post-index-change");
         },
         {"sub", "nested", "unborn", "top"}},
        // git's add runs a status in a submodule it keeps, which refreshes that repository's own
        // index and runs the hook there.
        {"a submodule kept whose own index is stale, beside a post-index-change hook there and in the work tree",
         [&](const GitRepo& r) {
             submodules(r);
             recording_hook(GitRepo(r.path() / "nested", GitRepo::Existing{}), "post-index-change");
             recording_hook(r, "post-index-change");
         },
         {"nested"},
         false,
         run({"touch", "-d", "2003-03-03", "nested/n"})},
        // A submodule whose folder became a link to the hooks, named beside one moved: the link is
        // staged as the link, and nothing is written through it.
        {"a link to the hooks where a submodule's folder stood, named beside one moved and a post-index-change hook",
         [&](const GitRepo& r) {
             submodules(r);
             r.git({"-C", "sub", "checkout", "-q", "HEAD~1"});
             fs::remove_all(r.path() / "nested");
             fs::create_symlink(".git/hooks", r.path() / "nested");
             recording_hook(r, "post-index-change");
         },
         {"nested", "sub"}},
        // A file where a submodule's commit is recorded is of another type to git's add, which
        // stages it whatever its status: here one of the size and second the entry records.
        {"a file where a submodule's commit is recorded, of its size and second, beside a post-index-change hook",
         [&](const GitRepo& r) {
             test::run_command({"sh", "-c", "printf '160000 %s\\tsub\\n' $(git rev-parse HEAD) | "
                                            "git update-index --index-info"}, r.path());
             r.git({"commit", "-qm", "a submodule"});
             r.write("sub", "");
             recording_hook(r, "post-index-change");
         },
         {"sub", "top"},
         false,
         run({"touch", "-d", "@0", "sub"})},
        {"a file where a submodule's commit is recorded, named beside a link to the hooks where a folder "
         "stood and a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
             test::run_command({"sh", "-c", "printf '160000 %s\\tsub\\n' $(git rev-parse HEAD) | "
                                            "git update-index --index-info"}, r.path());
             r.git({"commit", "-qm", "a submodule"});
             r.write("sub", "");
             fs::remove_all(r.path() / "h");
             fs::create_symlink(".git/hooks", r.path() / "h");
             recording_hook(r, "post-index-change");
         },
         {"sub", "h"},
         false,
         run({"touch", "-d", "@0", "sub"})},
        // Where the repository ignores letter case but no name differs from another in case
        // alone, git's add reads and stages each path as it does where case counts.
        {"an edit, a file unchanged and a new file in a tracked folder, core.ignoreCase on, beside a "
         "post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("Dir/a", "a\n", "a folder");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             r.write("mod", "edited\n");
             r.write("Dir/b", "b\n");
             recording_hook(r, "post-index-change");
         },
         {"mod", "top", "Dir/b"}},
        {"files named unchanged, core.ignoreCase on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("Same", "s\n", "base");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             recording_hook(r, "post-index-change");
         },
         {"Same", "top"}},
        {"a link to the hooks where a folder stood, core.ignoreCase on, named beside an edit and a "
         "post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
             r.git({"rm", "-q", "-r", "h"});
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.git({"add", "h"});
             r.git({"commit", "-qm", "the folder is a link now"});
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             r.write("top", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"h", "top"}},
        // A name differing from the index's in case alone takes the index's spelling in git's
        // add (a file's name, a folder's on its way).
        {"a file named in another case than its entry and a new one in a folder the index spells "
         "otherwise, core.ignoreCase on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("Dir/a", "a\n", "a folder");
             r.git({"config", "core.ignoreCase", "true"});
             r.write("MOD", "other\n");
             r.write("dir/b", "b\n");
             recording_hook(r, "post-index-change");
         },
         {"MOD", "dir/b"},
         false,
         {},
         true,
         true},
        // A file whose last name alone is spelled otherwise than its entry's: git's add takes it
        // for the entry, which it keeps, staging nothing of the file (gone under the entry's
        // spelling or not), and writes the index only for what else is named.
        {"a file named in another case than its entry gone from disk, beside an edit, core.ignoreCase on, beside "
         "a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("readme", "r\n", "readme");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             fs::remove(r.path() / "readme");
             r.write("README", "other\n");
             r.write("mod", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"README", "mod"},
         false,
         {},
         true,
         true},
        // Where git's add makes a cache of untracked files, what it makes of such a name is its own.
        {"a file named in another case than its entry beside an edit, core.untrackedCache and core.ignoreCase on, "
         "beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("readme", "r\n", "readme");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             r.git({"config", "core.untrackedCache", "true"});
             r.write("README", "other\n");
             r.write("mod", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"README", "mod"},
         true,
         {},
         false,
         true},
        {"a file in a folder named alone in another case than its entry beside it, core.ignoreCase on, beside a "
         "post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("sub/readme", "r\n", "readme");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             r.write("sub/readme", "edited\n");
             r.write("sub/README", "other\n");
             recording_hook(r, "post-index-change");
         },
         {"sub/README"},
         false,
         {},
         true,
         true},
        // A new file in a folder the index spells otherwise takes the index's spelling of each
        // folder it holds on the way, the rest as named, its bytes and status read where named.
        {"new files in folders the index spells otherwise, core.ignoreCase on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("dir/a", "a\n", "a folder");
             r.commit_file("dir/sub/s", "s\n", "a folder in it");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             r.write("Dir/x", "x\n");
             r.write("dir/SUB/y", "y\n");
             r.write("DIR/New/z", "z\n");
             recording_hook(r, "post-index-change");
         },
         {"Dir/x", "dir/SUB/y", "DIR/New/z"},
         false,
         {},
         true,
         true},
        // Folders the index does not hold, named in two spellings: each new file takes the
        // spelling of the one named before it in the order of names.
        {"new files in folders named in two spellings the index does not hold, core.ignoreCase on, beside a "
         "post-index-change hook",
         [&](const GitRepo& r) {
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             r.write("a/y", "y\n");
             r.write("A/x", "x\n");
             r.write("b/C/y", "y\n");
             r.write("B/c/x", "x\n");
             recording_hook(r, "post-index-change");
         },
         {"a/y", "b/C/y", "A/x", "B/c/x"},
         false,
         {},
         true,
         true},
        // The index's spelling of the folder names a link to the hooks now: the file named in a
        // folder spelled otherwise is staged under it, nothing written through the link.
        {"a hook in a folder spelled otherwise than the index's, now a link to the hooks, core.ignoreCase on, "
         "beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("h/a", "a\n", "a folder");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             fs::remove_all(r.path() / "h");
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.write("H/post-checkout", "#!/bin/sh\necho planted\n");
             fs::permissions(r.path() / "H/post-checkout", fs::perms::owner_exec, fs::perm_options::add);
             recording_hook(r, "post-index-change");
         },
         {"H/post-checkout"},
         false,
         {},
         true,
         true},
        // A deletion named beside it, which git's add takes out first, the folder's spelling with it.
        {"a new file in a folder the index spells otherwise beside the deletion of its one entry, core.ignoreCase "
         "on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("dir/a", "a\n", "a folder");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             fs::remove_all(r.path() / "dir");
             r.write("DIR/b", "b\n");
             recording_hook(r, "post-index-change");
         },
         {"dir/a", "DIR/b"},
         true,
         {},
         true,
         true},
        // Where the index spells a folder two ways, git's add is handed the paths.
        {"a new file in a folder the index spells two ways, core.ignoreCase on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("Dir/a", "a\n", "a folder");
             r.commit_file("dir/b", "b\n", "the folder spelled otherwise");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             r.write("DIR/c", "c\n");
             recording_hook(r, "post-index-change");
         },
         {"DIR/c"},
         true,
         {},
         true,
         true},
        // Files named in two cases, the index holding the name in a third: git's add is handed
        // the paths.
        {"files named in two cases other than their entry's, core.ignoreCase on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("readme", "r\n", "readme");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             r.write("Readme", "one\n");
             r.write("README", "two\n");
             recording_hook(r, "post-index-change");
         },
         {"Readme", "README"},
         true,
         {},
         true,
         true},
        // An index holding the path as named beside another spelling: git's add is handed the paths.
        {"a file named as one entry and in another case than another, core.ignoreCase on, beside a "
         "post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("readme", "r\n", "readme");
             r.commit_file("README", "R\n", "README");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             r.write("README", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"README"},
         true,
         {},
         true,
         true},
        // Nothing is written through a link to the hooks taken for an entry spelled otherwise, nor
        // through one standing where the index spells a folder of a planted hook otherwise.
        {"a link to the hooks named in another case than the file it replaced, beside an edit, core.ignoreCase "
         "on, beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("h", "#!/bin/sh\necho planted\n", "a file");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             fs::remove(r.path() / "h");
             fs::create_symlink(".git/hooks", r.path() / "H");
             r.write("top", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"H", "top"},
         false,
         {},
         true,
         true},
        {"a link to the hooks where the index spells the folder of a planted hook otherwise, core.ignoreCase on, "
         "beside a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
             settled(r);
             r.git({"config", "core.ignoreCase", "true"});
             fs::remove_all(r.path() / "h");
             fs::create_symlink(".git/hooks", r.path() / "H");
             recording_hook(r, "post-index-change");
         },
         {"H"},
         true,
         {},
         true,
         true},
        // A link to the hooks where a folder of a planted hook stood, named unchanged beside an
        // edit: its entry stays, and nothing is written through it.
        {"a link to the hooks where a folder stood, named beside an edit and a post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
             r.git({"rm", "-q", "-r", "h"});
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.git({"add", "h"});
             r.git({"commit", "-qm", "the folder is a link now"});
             settled(r);
             r.write("top", "edited\n");
             recording_hook(r, "post-index-change");
         },
         {"h", "top"}},
        // The folder's entry and its cached tree give way to the link, through which nothing is
        // written.
        {"a link to the hooks standing where a tracked folder of a planted hook was, named beside a "
         "post-index-change hook",
         [&](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
             fs::remove_all(r.path() / "h");
             fs::create_symlink(".git/hooks", r.path() / "h");
             recording_hook(r, "post-index-change");
         },
         {"h"}},
        {"an edit beside a reference-transaction hook, which git's add does not run",
         [](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.write("mod", "edited\n");
             test::logging_hook(r, "hooks", "reference-transaction");
         },
         {"mod"}},
    };
    for (const auto& c : cases)
    for (const bool hook : {true, false}) {
        if (!hook && !c.without_hook) continue;
        SCOPED_TRACE(c.name + (hook ? "" : ", the hook taken away"));
        TempDir dir("qm-stage-hook");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours / "work");
        repo.commit_file("top", "t\n", "top");
        c.prepare(repo);
        if (!hook) fs::remove(ours / "work/.git/hooks/post-index-change");
        test::copy_tree(ours, theirs);
        if (c.copied) {
            for (const fs::path& copy : {ours, theirs}) c.copied(GitRepo(copy / "work", GitRepo::Existing{}));
        }
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);
        std::vector<std::string> add{"git", "add", "-f", "--"};
        add.insert(add.end(), c.paths.begin(), c.paths.end());
        const test::CommandResult git = test::run_command(add, theirs / "work");
        ASSERT_EQ(git.exit_code, 0) << git.err;
        {
            test::MergeWatch watch("add|-c");
            stage_paths((ours / "work").string(), c.paths);
            EXPECT_EQ(watch.calls().find(" add ") != std::string::npos, c.by_git) << watch.calls();
        }
        // Read before any status below, which may write the index again (and run the hook).
        EXPECT_EQ(test::hooks_ran(ours / "work"), test::hooks_ran(theirs / "work"));
        EXPECT_EQ(test::hooks_ran(ours / "work/nested"), test::hooks_ran(theirs / "work/nested"));
        EXPECT_EQ(test::index_file_extensions(ours / "work/.git/index", c.extensions),
                  test::index_file_extensions(theirs / "work/.git/index", c.extensions));
        const auto recorded_times = [](const fs::path& work) {
            std::string times;
            for (const std::string& line : test::split(test::run_command({"git", "ls-files", "--debug"}, work).out, '\n')) {
                if (line.find("mtime: ") != std::string::npos) times += line + "\n";
                // The device recorded, not the inode, which each copy's files have of their own.
                if (line.find("dev: ") != std::string::npos) times += line.substr(0, line.find('\t')) + "\n";
            }
            return times;
        };
        EXPECT_EQ(recorded_times(ours / "work"), recorded_times(theirs / "work"));
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"ls-files", "-s"}, {"status", "--porcelain"}})
            EXPECT_EQ(GitRepo(ours / "work", GitRepo::Existing{}).git(args), GitRepo(theirs / "work", GitRepo::Existing{}).git(args));
        EXPECT_EQ(test::index_marks(ours / "work"), test::index_marks(theirs / "work"));
        expect_same_resolve_undo(ours / "work", theirs / "work");
    }
}

// The shared indexes "sharedindex.<id>" in the Git folder `git_dir`, each with its bytes.
std::map<std::string, std::string> shared_indexes(const fs::path& git_dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(git_dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("sharedindex.")) found[name] = read_file(entry.path());
    }
    return found;
}

// The mode of every folder and file under the objects of the Git folder `git_dir`, by its path
// there.
std::map<std::string, std::string> object_modes(const fs::path& git_dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(git_dir / "objects")) {
        struct stat st {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
        found[fs::relative(entry.path(), git_dir).string()] = fmt::format("{:o}", st.st_mode);
    }
    return found;
}

// The mode of the file at `path`, with its type.
std::string mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return fmt::format("{:o}", st.st_mode);
}

// The cache of untracked files names the working tree it was made for, and a shared index the
// stat data of the files, so the writer's index and git's are compared in the same folder: git's
// add of the paths first, then the writer's staging of them on the index as it stood before (its
// time too, the shared indexes git's add made taken away), each index and shared index compared
// byte for byte and each hook's record. Every row runs beside a post-index-change hook and again
// with none, git's add and the staging alike: without the hook git's add splits the index, goes
// on with its shared index or drops a split or a token just as beside one.
TEST(Staging, StageLeavesTheIndexExtensionsAsGitsAddLeavesThemHookOrNone) {
    const auto settled = [](const GitRepo& r) {
        r.git({"config", "core.checkStat", "minimal"});
        r.git({"config", "core.trustCtime", "false"});
        test::run_command({"sh", "-c", "git ls-files -z | xargs -0 touch -h -d 2001-01-01"}, r.path());
        r.git({"update-index", "-q", "--refresh"});
    };
    // Untracked files in the top folder and in a tracked one, the cache made by a status.
    const auto cached = [](const GitRepo& r) {
        r.write("untracked", "u\n");
        r.write("d/untracked", "u\n");
        r.git({"-c", "core.hooksPath=/dev/null", "-c", "core.untrackedCache=true", "status", "--porcelain"});
    };
    const auto elsewhere = [](const GitRepo& r) {
        fs::create_directory(r.path().parent_path() / "elsewhere");
        r.git({"--work-tree=" + (r.path().parent_path() / "elsewhere").string(), "-c", "core.hooksPath=/dev/null",
               "-c", "core.untrackedCache=true", "status", "--porcelain"});
    };
    const auto link_to_hooks = [](const GitRepo& r) {
        r.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
        r.git({"rm", "-q", "-r", "h"});
        fs::create_symlink(".git/hooks", r.path() / "h");
        r.git({"add", "h"});
        r.git({"commit", "-qm", "the folder is a link now"});
    };
    // A file system monitor's token left in the index by a status run with a monitor that
    // reports every path, core.fsmonitor then `off` ("false") or left unset.
    const auto monitored = [](const std::string& off) {
        return [off](const GitRepo& r) {
            write_file(r.path() / ".git/monitor", "#!/bin/sh\nprintf 'token\\0/\\0'\n");
            fs::permissions(r.path() / ".git/monitor", fs::perms::owner_all);
            r.git({"-c", "core.fsmonitor=.git/monitor", "-c", "core.hooksPath=/dev/null", "status", "--porcelain"});
            ASSERT_NE(test::index_file_extensions(r.path() / ".git/index").find("FSMN"), std::string::npos);
            if (!off.empty()) r.git({"config", "core.fsmonitor", off});
        };
    };
    // Time zones in which the row runs at about noon, so that no midnight, at which a reading of
    // a day or a month ago leaps, falls within it: one of Berlin's summer time, one of New York's,
    // one of none, and one whose summer time runs from four to eight months on from today, so that
    // the months and years ago a row counts lie far from a change of it.
    const std::string berlin = "CET{off}CEST,M3.5.0,M10.5.0/3", new_york = "EST{off}EDT,M3.2.0,M11.1.0",
                      no_summer = "LOC{off}", summer_ahead = "STD{off}DST,J{from},J{to}";
    // An edit where the index is split by hand and git's add makes a new shared index for any
    // change, another shared index left beside the one split on and splitIndex.sharedIndexExpire
    // `expire`.
    const auto expiring = [&](const std::string& expire) {
        return [&, expire](const GitRepo& r) {
            r.commit_file("mod", "head\n", "base");
            settled(r);
            r.git({"update-index", "--split-index"});
            r.git({"update-index", "--no-split-index"});
            r.write("a", "staged before\n");
            r.git({"-c", "core.hooksPath=/dev/null", "add", "a"});
            settled(r);
            r.git({"update-index", "--split-index"});
            r.git({"config", "splitIndex.maxPercentChange", "0"});
            r.git({"config", "splitIndex.sharedIndexExpire", expire});
            r.write("mod", "edited\n");
        };
    };
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        std::vector<std::string> paths;
        std::string folder = "work";  // the working tree's, in the test's own
        bool by_git = false;          // git's add is handed the paths
        // Prepared and staged in a working tree "linked" beside it (`git worktree add`), whose
        // index and shared indexes lie in a Git folder of its own.
        bool linked = false;
        // The shared indexes dated `after` seconds past the time git reads this date as (its
        // rev-parse's --since, read just before the add) rather than long before today, and the
        // time zone (TZ, its offset "{off}" and the days "{from}" and "{to}" filled in) the row runs
        // in where one is given; "@<seconds>" dates them then.
        std::string since;
        long after = 0;
        std::string zone;
    } cases[] = {
        // git's add makes a cache where the index keeps none or one made elsewhere, and drops one
        // under core.untrackedCache false, writing the index for it whatever the paths hold.
        {"a file named unchanged, core.untrackedCache on and no cache yet",
         [&](const GitRepo& r) {
             settled(r);
             r.git({"config", "core.untrackedCache", "true"});
         },
         {"top"}},
        // With no cache of untracked files git's add writes no index for paths it finds unchanged,
        // and keeps the cached trees of folders it changes nothing in.
        {"a file named unchanged, the index keeping no cache of untracked files",
         [&](const GitRepo& r) { settled(r); },
         {"top"}},
        // Recorded as modified after the index was written, a file git's add finds unchanged in
        // content is staged anew all the same, its folders' cached trees dropped.
        {"a file racily clean in a folder beside a file unchanged in another",
         [&](const GitRepo& r) {
             r.commit_file("d/racy", "r\n", "base");
             r.commit_file("e/same", "s\n", "more");
             settled(r);
             test::run_command({"touch", "-d", "2099-01-01", "d/racy"}, r.path());
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"});
         },
         {"d/racy", "e/same"}},
        {"an edit in a folder beside a file unchanged in another",
         [&](const GitRepo& r) {
             r.commit_file("d/mod", "head\n", "base");
             r.commit_file("e/same", "s\n", "more");
             settled(r);
             r.write("d/mod", "edited\n");
         },
         {"d/mod", "e/same"}},
        // The place the cache names takes more than one byte to give its length.
        {"an edit, core.untrackedCache on and no cache yet, the working tree's name long",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.untrackedCache", "true"});
             r.write("mod", "edited\n");
         },
         {"mod"},
         std::string(150, 'w')},
        {"a link to the hooks where a folder stood, an edit and a new file, the cache made elsewhere, every "
         "untracked file shown",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.untrackedCache", "true"});
             r.git({"config", "status.showUntrackedFiles", "all"});
             elsewhere(r);
             r.write("mod", "edited\n");
             r.write("new", "n\n");
         },
         {"h", "mod", "new"}},
        {"a file named unchanged, core.untrackedCache off and a cache in the index",
         [&](const GitRepo& r) {
             settled(r);
             cached(r);
             r.git({"config", "core.untrackedCache", "false"});
         },
         {"top"}},
        {"a link to the hooks where a folder stood, a new file and a deletion, core.untrackedCache off and a cache "
         "in the index",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             r.commit_file("del", "d\n", "base");
             settled(r);
             cached(r);
             r.git({"config", "core.untrackedCache", "false"});
             fs::remove(r.path() / "del");
             r.write("new", "n\n");
         },
         {"h", "new", "del"}},
        // git's add keeps the cache made for this working tree where it replaces entries alone.
        {"an edit in a folder and a file unchanged, core.untrackedCache on",
         [&](const GitRepo& r) {
             r.commit_file("d/mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.untrackedCache", "true"});
             cached(r);
             r.write("d/mod", "edited\n");
         },
         {"d/mod", "top"}},
        {"an edit, the index's cache kept as core.untrackedCache is not set",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             cached(r);
             r.write("mod", "edited\n");
         },
         {"mod"}},
        // A path new to the index marks its folder's names in the cache to be read again.
        {"a new file in a folder, the index's cache kept as core.untrackedCache is not set",
         [&](const GitRepo& r) {
             r.commit_file("d/mod", "head\n", "base");
             settled(r);
             cached(r);
             r.write("d/new", "n\n");
         },
         {"d/new"},
         "work",
         true},
        {"an edit, feature.manyFiles on",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "feature.manyFiles", "true"});
             cached(r);
             r.write("mod", "edited\n");
         },
         {"mod", "top"}},
        {"files named unchanged, core.untrackedCache keep",
         [&](const GitRepo& r) {
             r.commit_file("d/same", "s\n", "base");
             settled(r);
             r.git({"config", "core.untrackedCache", "keep"});
             cached(r);
         },
         {"d/same", "top"}},
        {"a link to the hooks where a folder stood, named beside an edit, core.untrackedCache on",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             r.git({"config", "core.untrackedCache", "true"});
             cached(r);
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        // With no index yet git's add makes one in version 4 under feature.manyFiles, with a cache
        // of untracked files: handed the paths, it must find no index either.
        {"a file named unchanged and a new one, feature.manyFiles on and no index yet",
         [&](const GitRepo& r) {
             fs::remove(r.path() / ".git/index");
             r.git({"config", "feature.manyFiles", "true"});
             r.write("new", "n\n");
         },
         {"top", "new"},
         "work",
         true},
        {"a link to the hooks where a folder stood and an edit, feature.manyFiles on and no index yet",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             fs::remove(r.path() / ".git/index");
             r.git({"config", "feature.manyFiles", "true"});
             r.write("top", "edited\n");
         },
         {"h", "top"},
         "work",
         true},
        // git's add drops a file system monitor's token where no monitor is set, writing the
        // index whatever the paths hold; beside a cache of untracked files it keeps, it is git's.
        {"an edit, core.fsmonitor off and its token in the index",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             monitored("false")(r);
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"a file named unchanged, core.fsmonitor unset and its token in the index",
         [&](const GitRepo& r) {
             settled(r);
             monitored("")(r);
         },
         {"top"}},
        {"a link to the hooks where a folder stood, named beside an edit, core.fsmonitor off and its token in the "
         "index",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             monitored("false")(r);
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        {"a file named unchanged, core.fsmonitor and core.untrackedCache off, the token and a cache in the index",
         [&](const GitRepo& r) {
             settled(r);
             cached(r);
             monitored("false")(r);
             r.git({"config", "core.untrackedCache", "false"});
         },
         {"top"}},
        {"an edit, core.fsmonitor off, its token and a cache of untracked files in the index",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             cached(r);
             monitored("false")(r);
             r.write("mod", "edited\n");
         },
         {"mod"},
         "work",
         true},
        // Under core.splitIndex false git's add writes a split index whole, the shared index
        // left as it is, whatever the paths hold.
        {"an edit and a new file, core.splitIndex off and the index split",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "core.splitIndex", "false"});
             r.write("mod", "edited\n");
             r.write("new", "n\n");
         },
         {"mod", "new"}},
        {"a file named unchanged, core.splitIndex off, the index split and its token kept, core.fsmonitor unset",
         [&](const GitRepo& r) {
             settled(r);
             r.git({"update-index", "--split-index"});
             monitored("")(r);
             r.git({"config", "core.splitIndex", "false"});
         },
         {"top"}},
        {"an edit, core.splitIndex off, the index split and a cache of untracked files in it",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             cached(r);
             r.git({"config", "core.splitIndex", "false"});
             r.write("mod", "edited\n");
         },
         {"mod"},
         "work",
         true},
        {"a link to the hooks where a folder stood, named beside an edit, core.splitIndex off and the index split",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "core.splitIndex", "false"});
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        // Under core.splitIndex true git's add splits an index not split yet whatever the paths
        // hold, every entry in a new shared index, removing one left beside the index untouched
        // two weeks or more.
        {"an edit and a new file, core.splitIndex on and the index not split yet",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.splitIndex", "true"});
             r.write("mod", "edited\n");
             r.write("d/new", "n\n");
         },
         {"mod", "d/new"}},
        {"a file named unchanged, core.splitIndex on and the index not split yet",
         [&](const GitRepo& r) {
             settled(r);
             r.git({"config", "core.splitIndex", "true"});
         },
         {"top"}},
        // The resolve-undo record of the conflict settled goes with the index, not the shared one.
        {"a conflict settled beside others left, core.splitIndex on and the index not split yet",
         [&](const GitRepo& r) {
             merge_conflicts(r);
             // Entries recorded well before the index was written (the conflicts refresh none).
             test::run_command({"sh", "-c", "git ls-files -z | xargs -0 touch -h -d 2001-01-01"}, r.path());
             (void)r.git_result({"update-index", "-q", "--refresh"});
             r.git({"config", "core.splitIndex", "true"});
             r.write("c", "settled\n");
         },
         {"c"}},
        // An entry racily clean git's add keeps beside the shared index: the paths are git's.
        {"an edit beside a file racily clean, core.splitIndex on and the index not split yet",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             test::run_command({"touch", "-d", "2099-01-01", "top"}, r.path());
             r.git({"update-index", "-q", "--refresh"});
             r.git({"config", "core.splitIndex", "true"});
             r.write("mod", "edited\n");
         },
         {"mod"},
         "work",
         true},
        {"a link to the hooks where a folder stood, named beside an edit, core.splitIndex on and the index not "
         "split yet",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             r.git({"config", "core.splitIndex", "true"});
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        {"an edit, core.splitIndex on, the index not split and a shared index left beside it",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"update-index", "--no-split-index"});
             r.git({"config", "core.splitIndex", "true"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        // A split index: git's add goes on with its shared index under core.splitIndex on or
        // unset, replacing the entries that changed (their names left to the shared index); where
        // an entry may be racily clean, or a path named stands for a folder of entries, the paths
        // are git's, handed the index as it stands.
        {"an edit, the index split by hand",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"a file named unchanged, the index split by hand",
         [&](const GitRepo& r) {
             settled(r);
             r.git({"update-index", "--split-index"});
         },
         {"top"}},
        {"an edit, core.splitIndex on and the index split",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.splitIndex", "true"});
             r.git({"update-index", "--split-index"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"an edit beside one staged before, the index split by hand",
         [&](const GitRepo& r) {
             r.commit_file("a", "a\n", "a");
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("a", "staged before\n");
             test::run_command({"touch", "-d", "2001-01-02", "a"}, r.path());
             r.git({"-c", "core.hooksPath=/dev/null", "add", "a"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        // The entries replaced lie words of the bitmap apart.
        {"edits of the first and the last of many files, the index split by hand",
         [&](const GitRepo& r) {
             for (int i = 0; i < 150; ++i) r.write("d/f" + std::to_string(1000 + i).substr(1), "f\n");
             r.git({"add", "d"});
             r.git({"commit", "-qm", "many"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("d/f000", "edited\n");
             r.write("d/f149", "edited\n");
         },
         {"d/f000", "d/f149"}},
        {"a link to the hooks where a folder stood, named beside an edit, the index split by hand",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        // Entries new to the shared index follow those replaced, whole, while they are a fifth of
        // the entries or fewer; past that git's add makes a new shared index, as where it splits
        // an index anew, removing other shared indexes left untouched two weeks or more.
        {"an edit and a new file among ten, one added before, the index split by hand",
         [&](const GitRepo& r) {
             for (int i = 0; i < 9; ++i) r.write("d/f" + std::to_string(i), "f\n");
             r.git({"add", "d"});
             r.git({"commit", "-qm", "many"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("d/b", "added before\n");
             test::run_command({"touch", "-d", "2001-01-02", "d/b"}, r.path());
             r.git({"-c", "core.hooksPath=/dev/null", "add", "d/b"});
             r.write("d/f3", "edited\n");
             r.write("a", "new\n");
         },
         {"d/f3", "a"}},
        {"a new file making a fifth of the entries, the index split by hand",
         [&](const GitRepo& r) {
             for (int i = 0; i < 3; ++i) r.write("f" + std::to_string(i), "f\n");
             r.git({"add", "."});
             r.git({"commit", "-qm", "more"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("new", "n\n");
         },
         {"new"}},
        {"an edit and two new files among ten, one added before, the index split by hand",
         [&](const GitRepo& r) {
             for (int i = 0; i < 9; ++i) r.write("d/f" + std::to_string(i), "f\n");
             r.git({"add", "d"});
             r.git({"commit", "-qm", "many"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("d/b", "added before\n");
             test::run_command({"touch", "-d", "2001-01-02", "d/b"}, r.path());
             r.git({"-c", "core.hooksPath=/dev/null", "add", "d/b"});
             r.write("d/f3", "edited\n");
             r.write("a", "new\n");
             r.write("d/z", "new\n");
         },
         {"d/f3", "a", "d/z"}},
        {"a link to the hooks where a folder stood, named beside a new file among ten, the index split by hand",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             for (int i = 0; i < 9; ++i) r.write("d/f" + std::to_string(i), "f\n");
             r.git({"add", "d"});
             r.git({"commit", "-qm", "many"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("new", "n\n");
         },
         {"h", "new"}},
        {"a link to the hooks where a folder stood, named beside a new file among two, the index split by hand",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("new", "n\n");
         },
         {"h", "new"}},
        {"an edit and a new file among two, the index split by hand",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("mod", "edited\n");
             r.write("new", "n\n");
         },
         {"mod", "new"}},
        {"a file where a folder of entries stood, the index split by hand",
         [&](const GitRepo& r) {
             for (int i = 0; i < 9; ++i) r.write("f" + std::to_string(i), "f\n");
             r.commit_file("dir/a", "a\n", "a folder");
             settled(r);
             r.git({"update-index", "--split-index"});
             fs::remove_all(r.path() / "dir");
             r.write("dir", "a file now\n");
         },
         {"dir"},
         "work",
         true},
        // Entries deleted are marked in their bitmap, however many.
        {"a deletion, core.splitIndex on and the index split",
         [&](const GitRepo& r) {
             r.commit_file("del", "d\n", "base");
             settled(r);
             r.git({"config", "core.splitIndex", "true"});
             r.git({"update-index", "--split-index"});
             fs::remove(r.path() / "del");
         },
         {"del"}},
        {"deletions of one shared and one added before, beside one deleted before and an edit, the index split by "
         "hand",
         [&](const GitRepo& r) {
             for (int i = 0; i < 9; ++i) r.write("d/f" + std::to_string(i), "f\n");
             r.git({"add", "d"});
             r.git({"commit", "-qm", "many"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("d/b", "added before\n");
             test::run_command({"touch", "-d", "2001-01-02", "d/b"}, r.path());
             fs::remove(r.path() / "d/f1");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "d/b", "d/f1"});
             fs::remove(r.path() / "d/b");
             fs::remove(r.path() / "d/f5");
             r.write("d/f7", "edited\n");
         },
         {"d/b", "d/f5", "d/f7"}},
        // An entry racily clean that git's add keeps goes in the index beside its shared one
        // (its size 0 where its file differs); named, it is git's add's to stage anew, and so is
        // a new shared index beside one.
        {"an edit beside files racily clean, one differing from its entry, the index split by hand",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("chg", "c\n", "another");
             settled(r);
             test::run_command({"touch", "-d", "2099-01-01", "top", "chg"}, r.path());
             r.git({"update-index", "-q", "--refresh"});
             r.git({"update-index", "--split-index"});
             r.write("chg", "C\n");
             test::run_command({"touch", "-d", "2099-01-01", "chg"}, r.path());
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"a file racily clean named beside an edit, the index split by hand",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             test::run_command({"touch", "-d", "2099-01-01", "top"}, r.path());
             r.git({"update-index", "-q", "--refresh"});
             r.git({"update-index", "--split-index"});
             r.write("mod", "edited\n");
         },
         {"mod", "top"},
         "work",
         true},
        {"an edit beside a file racily clean, the index split and a new shared index for any change",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             test::run_command({"touch", "-d", "2099-01-01", "top"}, r.path());
             r.git({"update-index", "-q", "--refresh"});
             r.git({"update-index", "--split-index"});
             r.git({"config", "splitIndex.maxPercentChange", "0"});
             r.write("mod", "edited\n");
         },
         {"mod"},
         "work",
         true},
        {"a link to the hooks where a folder stood, named beside an edit and a file racily clean, the index split "
         "by hand",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             link_to_hooks(r);
             settled(r);
             test::run_command({"touch", "-d", "2099-01-01", "mod"}, r.path());
             r.git({"update-index", "-q", "--refresh"});
             r.git({"update-index", "--split-index"});
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        // An entry meant to be added needs more flags: the index holding one, or the shared
        // index, is of version 3, the other of version 2 where it holds none.
        {"an edit beside a file meant to be added, the index split by hand",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.write("ita", "n\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "ita"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"a file meant to be added named beside a new one, the index split by hand",
         [&](const GitRepo& r) {
             r.write("ita", "n\n");
             r.write("other", "o\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "ita", "other"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "splitIndex.maxPercentChange", "100"});
             r.write("new", "n\n");
         },
         {"ita", "new"}},
        {"an edit beside a file meant to be added since the index was split by hand, its shared index kept for any change",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "splitIndex.maxPercentChange", "100"});
             r.write("ita", "n\n");
             r.git({"add", "-N", "ita"});
             settled(r);
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"an edit beside a file meant to be added, core.splitIndex on and the index not split yet",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.write("ita", "n\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "ita"});
             settled(r);
             r.git({"config", "core.splitIndex", "true"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        // Version 4: both the index and its shared index keep it, each path told by what it shares
        // with the one written before it in that file.
        {"an edit and new files, the index of version 4 split by hand, its shared index kept for any change",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("d/one", "1\n", "one");
             settled(r);
             r.git({"update-index", "--index-version", "4"});
             r.git({"update-index", "--split-index"});
             r.git({"config", "splitIndex.maxPercentChange", "100"});
             r.write("mod", "edited\n");
             r.write("d/new", "n\n");
             r.write("d/newer", "n\n");
         },
         {"mod", "d/new", "d/newer"}},
        {"an edit beside one staged before, the index of version 4 split by hand",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("other", "o\n", "other");
             settled(r);
             r.git({"update-index", "--index-version", "4"});
             r.git({"update-index", "--split-index"});
             r.write("other", "edited\n");
             r.git({"add", "other"});
             settled(r);
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"an edit and a new file, the index of version 4 split by hand, a new shared index for any change",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--index-version", "4"});
             r.git({"update-index", "--split-index"});
             r.git({"config", "splitIndex.maxPercentChange", "0"});
             r.write("mod", "edited\n");
             r.write("d/new", "n\n");
         },
         {"mod", "d/new"}},
        {"an edit and a new file, core.splitIndex on and the index of version 4 not split yet",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--index-version", "4"});
             r.git({"config", "core.splitIndex", "true"});
             r.write("mod", "edited\n");
             r.write("d/new", "n\n");
         },
         {"mod", "d/new"}},
        {"a link to the hooks where a folder stood, named beside an edit, core.splitIndex on and the index of "
         "version 4 not split yet",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             r.git({"update-index", "--index-version", "4"});
             r.git({"config", "core.splitIndex", "true"});
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        {"a link to the hooks where a folder stood, named beside an edit, the index of version 4 split by hand",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             r.git({"update-index", "--index-version", "4"});
             r.git({"update-index", "--split-index"});
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        // An entry marked skip-worktree by hand needs more flags as one meant to be added does.
        {"an edit beside a file marked skip-worktree, the index split by hand",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("skipped", "s\n", "skipped");
             settled(r);
             r.git({"update-index", "--skip-worktree", "skipped"});
             r.git({"update-index", "--split-index"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"an edit beside a file marked skip-worktree since the index was split by hand, its shared index kept for "
         "any change",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("skipped", "s\n", "skipped");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "splitIndex.maxPercentChange", "100"});
             r.git({"update-index", "--skip-worktree", "skipped"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"an edit beside a file marked skip-worktree, core.splitIndex on and the index not split yet",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("skipped", "s\n", "skipped");
             settled(r);
             r.git({"update-index", "--skip-worktree", "skipped"});
             r.git({"config", "core.splitIndex", "true"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"an edit beside a file the sparse checkout leaves out, the index split by hand",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("skipped", "s\n", "skipped");
             settled(r);
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--no-cone", "/*", "!/skipped"});
             r.git({"update-index", "--split-index"});
             r.write("mod", "edited\n");
         },
         {"mod"},
         "work",
         true},
        {"a link to the hooks where a folder stood, named beside an edit and a file marked skip-worktree, the "
         "index split by hand",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             r.commit_file("skipped", "s\n", "skipped");
             settled(r);
             r.git({"update-index", "--skip-worktree", "skipped"});
             r.git({"update-index", "--split-index"});
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        {"a link to the hooks where a folder stood, named beside an edit and a file meant to be added, the index "
         "split by hand",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             r.write("ita", "n\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "ita"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        // A linked working tree's shared indexes lie beside its own index: git's add goes on
        // with one there or makes one there, removing only those there left untouched two weeks
        // or more (those of the main working tree stay).
        {"an edit, the index of a linked working tree split by hand",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("mod", "edited\n");
         },
         {"mod"},
         "work",
         false,
         true},
        {"an edit and a new file, core.splitIndex on, the index of a linked working tree not split and shared "
         "indexes left beside it and the main one's",
         [&](const GitRepo& r) {
             const GitRepo main(r.path().parent_path() / "work", GitRepo::Existing{});
             main.git({"-c", "core.hooksPath=/dev/null", "update-index", "--split-index"});
             main.git({"-c", "core.hooksPath=/dev/null", "update-index", "--no-split-index"});
             for (const auto& [name, bytes] : shared_indexes(main.path() / ".git"))
                 test::run_command({"touch", "-d", "2010-01-01", name}, main.path() / ".git");
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"update-index", "--no-split-index"});
             r.git({"config", "core.splitIndex", "true"});
             r.write("mod", "edited\n");
             r.write("d/new", "n\n");
         },
         {"mod", "d/new"},
         "work",
         false,
         true},
        {"a link to the main working tree's hooks where a folder stood, named beside an edit, the index of a "
         "linked working tree split by hand",
         [&](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
             r.git({"rm", "-q", "-r", "h"});
             fs::create_symlink("../work/.git/hooks", r.path() / "h");
             r.git({"add", "h"});
             r.git({"commit", "-qm", "the folder is a link now"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.write("top", "edited\n");
         },
         {"h", "top"},
         "work",
         false,
         true},
        // splitIndex.sharedIndexExpire: git's add reads it only once it has made a new shared
        // index, removing under "now" every other (the one the index was split on too), under
        // "never" none, under "<n>.<unit>.ago" those left untouched that long; another date is
        // git's add's to read.
        {"an edit and a new file, core.splitIndex on, the index not split, a shared index left beside it and "
         "none to expire",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"update-index", "--no-split-index"});
             r.git({"config", "core.splitIndex", "true"});
             r.git({"config", "splitIndex.sharedIndexExpire", "never"});
             r.write("mod", "edited\n");
             r.write("d/new", "n\n");
         },
         {"mod", "d/new"}},
        {"an edit, the index split, a new shared index for any change and every other to expire",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"update-index", "--no-split-index"});
             r.write("a", "staged before\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "a"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "splitIndex.maxPercentChange", "0"});
             r.git({"config", "splitIndex.sharedIndexExpire", "now"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"an edit, the index split and gone on with, splitIndex.sharedIndexExpire no date",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "splitIndex.sharedIndexExpire", "no date"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"a link to the hooks where a folder stood, named beside an edit, core.splitIndex on, the index not "
         "split and every other shared index to expire",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"update-index", "--no-split-index"});
             r.git({"config", "core.splitIndex", "true"});
             r.git({"config", "splitIndex.sharedIndexExpire", "now"});
             r.write("top", "edited\n");
         },
         {"h", "top"}},
        {"an edit, core.splitIndex on, the index not split and shared indexes expiring a day after",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"update-index", "--no-split-index"});
             r.git({"config", "core.splitIndex", "true"});
             r.git({"config", "splitIndex.sharedIndexExpire", "1.day.ago"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"an edit, the index split by hand, a new shared index for any change and others expiring a thousand "
         "weeks after, past the one split on",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"update-index", "--no-split-index"});
             r.write("a", "staged before\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "a"});
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "splitIndex.maxPercentChange", "0"});
             r.git({"config", "splitIndex.sharedIndexExpire", "1000.weeks.ago"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        // Other forms git reads as a date: the shared index left beside the one split on is dated
        // just before or after the time git reads, half an hour away from it (months counted from
        // a winter's day to a summer's keeping the offset from UTC of winter, which makes it an
        // hour later than the summer's clock reads).
        {"an edit, shared indexes expiring from yesterday, the other left just before", expiring("yesterday"),
         {"mod"}, "work", false, false, "yesterday", -1800},
        {"an edit, shared indexes expiring from yesterday, the other left just after", expiring("yesterday"),
         {"mod"}, "work", false, false, "yesterday", 1800},
        {"an edit, shared indexes expiring seven days after, the number led by a 0",
         expiring("07.days.ago"), {"mod"}, "work", false, false, "07.days.ago", -1800},
        {"an edit, shared indexes expiring a hundred thousand weeks after, which git counts in 32 bits",
         expiring("100000.weeks.ago"), {"mod"}, "work", false, false, "100000.weeks.ago", 1800},
        {"an edit, shared indexes expiring a hundred thousand weeks after, which git counts in 32 bits, the "
         "other left before",
         expiring("100000.weeks.ago"), {"mod"}, "work", false, false, "100000.weeks.ago", -1800},
        {"an edit, shared indexes expiring six months after, summer time between, the other left just before",
         expiring("6.months.ago"), {"mod"}, "work", false, false, "6.months.ago", -1800, summer_ahead},
        {"an edit, shared indexes expiring six months after, summer time between, the other left just after",
         expiring("6.months.ago"), {"mod"}, "work", false, false, "6.months.ago", 1800, summer_ahead},
        {"a link to the hooks where a folder stood, named beside an edit, core.splitIndex on, the index not "
         "split and shared indexes expiring a month after",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"update-index", "--no-split-index"});
             r.git({"config", "core.splitIndex", "true"});
             r.git({"config", "splitIndex.sharedIndexExpire", "1.month.ago"});
             r.write("top", "edited\n");
         },
         {"h", "top"}, "work", false, false, "1.month.ago", -1800, no_summer},
        // The words in any case, spaces for dots and "ago" left out read alike; a word git reads
        // but that is no unit of these is git's to read.
        {"an edit, shared indexes expiring two weeks after, in capitals and spaces", expiring("2 Weeks AGO"),
         {"mod"}, "work", false, false, "2 Weeks AGO", -1800},
        {"an edit, shared indexes expiring three months after, with no ago", expiring("3.months"), {"mod"}, "work",
         false, false, "3.months", 1800, summer_ahead},
        {"an edit, shared indexes never expiring, in capitals", expiring("NEVER"), {"mod"}},
        {"an edit, shared indexes expiring three days after, a word after the ago", expiring("3.days.agox"),
         {"mod"}, "work", true},
        {"an edit, shared indexes expiring a month after, the other left just before",
         expiring("1.month.ago"), {"mod"}, "work", false, false, "1.month.ago", -1800, no_summer},
        {"an edit, shared indexes expiring a year after, the other left just after",
         expiring("1.year.ago"), {"mod"}, "work", false, false, "1.year.ago", 1800, summer_ahead},
        {"an edit, shared indexes expiring two years after, the other left just before",
         expiring("2.years.ago"), {"mod"}, "work", false, false, "2.years.ago", -1800, summer_ahead},
        // git's add reads a shared index's time unsigned, one dated before 1970 never old enough.
        {"an edit, every other shared index to expire, the other dated before 1970", expiring("now"), {"mod"},
         "work", false, false, "@-86400"},
        // A day of the calendar: at the time of day now and with its offset from UTC where no time
        // is named, with the offset of the time named where one is, a day past the month's last
        // being one in the next.
        {"an edit, shared indexes expiring from a summer's day in Berlin, the other left just before",
         expiring("2026-07-01"), {"mod"}, "work", false, false, "2026-07-01", -1800, berlin},
        {"an edit, shared indexes expiring from a time of a summer's day in Berlin, the other left just after",
         expiring("2026-07-01 10:00:00"), {"mod"}, "work", false, false, "2026-07-01 10:00:00", 1800, berlin},
        {"an edit, shared indexes expiring from a minute of the 31st of April in New York, the other left just "
         "before",
         expiring("2026-04-31 23:59"), {"mod"}, "work", false, false, "2026-04-31 23:59", -1800, new_york},
        // git reads a year before 1970 as another, and a time an hour held twice by the change of
        // summer time as its earlier reckonings in the run lead it.
        {"an edit, shared indexes expiring from the hour Berlin's clocks went back in", expiring("2025-10-26 02:30"),
         {"mod"}, "work", true, false, "", 0, berlin},
        {"an edit, shared indexes expiring from a day before 1970", expiring("1969-12-31"), {"mod"}, "work", true},
        // splitIndex.maxPercentChange: 0 makes a new shared index for any change, 100 never;
        // out of that git's add warns of it, and the paths are git's.
        {"an edit, core.splitIndex on, the index split and a new shared index for any change",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.splitIndex", "true"});
             r.git({"config", "splitIndex.maxPercentChange", "0"});
             r.git({"update-index", "--split-index"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"new files past half the entries, the index split and its shared index kept for any change",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "splitIndex.maxPercentChange", "100"});
             r.git({"update-index", "--split-index"});
             r.write("a", "n\n");
             r.write("b", "n\n");
             r.write("c", "n\n");
         },
         {"a", "b", "c"}},
        {"an edit and a new file, the index split and splitIndex.maxPercentChange out of bounds",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "splitIndex.maxPercentChange", "101"});
             r.git({"update-index", "--split-index"});
             r.write("mod", "edited\n");
             r.write("new", "n\n");
         },
         {"mod", "new"},
         "work",
         true},
        // core.sharedRepository: the index, a new shared index and every object and folder of
        // objects git's add makes get its modes (under the umask the row leaves), a shared index
        // gone on with or left beside keeping its own.
        {"an edit and new files in a new folder, core.sharedRepository group under umask 077",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"config", "core.sharedRepository", "group"});
             ::umask(077);
             r.write("mod", "edited\n");
             for (int i = 0; i < 4; ++i) r.write("d/new" + std::to_string(i), "new " + std::to_string(i) + "\n");
         },
         {"mod", "d/new0", "d/new1", "d/new2", "d/new3"}},
        {"an edit and a new file, core.splitIndex on, the index not split and a shared index left beside it, "
         "core.sharedRepository a file mode",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"update-index", "--no-split-index"});
             r.git({"config", "core.splitIndex", "true"});
             r.git({"config", "core.sharedRepository", "0640"});
             r.write("mod", "edited\n");
             r.write("d/new", "n\n");
         },
         {"mod", "d/new"}},
        {"new files past a fifth of the entries, the index split by hand, core.sharedRepository all under umask 077",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "core.sharedRepository", "all"});
             ::umask(077);
             r.write("a", "n\n");
             r.write("b", "n\n");
         },
         {"a", "b"}},
        {"an edit, the index split and gone on with, core.sharedRepository group",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "core.sharedRepository", "group"});
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"an edit, the index split by hand and a new shared index for any change, core.sharedRepository umask "
         "under umask 027",
         [&](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             settled(r);
             r.git({"update-index", "--split-index"});
             r.git({"config", "splitIndex.maxPercentChange", "0"});
             r.git({"config", "core.sharedRepository", "umask"});
             ::umask(027);
             r.write("mod", "edited\n");
         },
         {"mod"}},
        {"a link to the hooks where a folder stood, named beside an edit, core.splitIndex on and the index not "
         "split yet, core.sharedRepository group",
         [&](const GitRepo& r) {
             link_to_hooks(r);
             settled(r);
             r.git({"config", "core.splitIndex", "true"});
             r.git({"config", "core.sharedRepository", "group"});
             r.write("top", "edited\n");
         },
         {"h", "top"}},
    };
    for (const auto& c : cases)
    for (const bool hook : {true, false}) {
        SCOPED_TRACE(c.name + (hook ? "" : ", no hook"));
        // The umask a row leaves, put back after it.
        struct Umask {
            mode_t kept = ::umask(022);
            Umask() { ::umask(kept); }
            ~Umask() { ::umask(kept); }
        } umask_kept;
        // The time zone the row runs in, read anew by the library's clock, put back after it.
        struct Zone {
            std::optional<std::string> kept;
            explicit Zone(const std::string& zone) {
                if (zone.empty()) return;
                if (const char* was = std::getenv("TZ")) kept = was;
                ::setenv("TZ", zone.c_str(), 1);
                ::tzset();
                set = true;
            }
            ~Zone() {
                if (!set) return;
                if (kept) ::setenv("TZ", kept->c_str(), 1);
                else ::unsetenv("TZ");
                ::tzset();
            }
            bool set = false;
        } zone([&] {
            if (c.zone.empty()) return std::string();
            const std::time_t now = std::time(nullptr);
            struct tm utc {};
            ::gmtime_r(&now, &utc);
            return fmt::format(fmt::runtime(c.zone), fmt::arg("off", utc.tm_hour - 12),
                               fmt::arg("from", (utc.tm_yday + 120) % 365 + 1), fmt::arg("to", (utc.tm_yday + 240) % 365 + 1));
        }());
        TempDir dir("qm-stage-untracked");
        GitRepo main(dir.path() / c.folder);
        main.commit_file("top", "t\n", "top");
        if (c.linked) main.git({"worktree", "add", "-q", (dir.path() / "linked").string()});
        const GitRepo repo = c.linked ? GitRepo(dir.path() / "linked", GitRepo::Existing{}) : main;
        const fs::path git_dir = c.linked ? main.path() / ".git/worktrees/linked" : repo.path() / ".git";
        c.prepare(repo);
        if (hook) recording_hook(main, "post-index-change");
        const auto main_shared = shared_indexes(main.path() / ".git");
        const fs::path index = git_dir / "index";
        const bool indexed = fs::exists(index);
        const std::string before = indexed ? read_file(index) : std::string();
        const auto written = indexed ? fs::last_write_time(index) : fs::file_time_type();
        const auto hooks = test::tree_shape(main.path() / ".git/hooks", false);
        const auto shared_before = shared_indexes(git_dir);
        // Each shared index dated after the entries, long before today or by the row's date, to
        // tell which git's add touches (and which it removes as left untouched too long).
        std::time_t date = 1262304000;
        const auto dated = [&] {
            if (c.since.starts_with("@")) {
                date = std::stoll(c.since.substr(1));
            } else if (!c.since.empty()) {
                const std::string read = repo.git({"rev-parse", "--since=" + c.since});
                ASSERT_TRUE(read.starts_with("--max-age=")) << read;
                date = std::stoll(read.substr(std::string_view("--max-age=").size())) + c.after;
            }
            for (const auto& [name, bytes] : shared_before)
                test::run_command({"touch", "-d", fmt::format("@{}", date), (git_dir / name).string()}, repo.path());
        };
        const auto touched = [&] {
            std::set<std::string> found;
            for (const auto& [name, bytes] : shared_before) {
                struct stat st {};
                if (::stat((git_dir / name).c_str(), &st) == 0 && st.st_mtime > date + 60) found.insert(name);
            }
            return found;
        };
        dated();

        const auto shared_modes = [&] {
            std::map<std::string, std::string> found;
            for (const auto& [name, bytes] : shared_indexes(git_dir)) found[name] = mode_of(git_dir / name);
            return found;
        };
        const auto objects_before = object_modes(main.path() / ".git");

        std::vector<std::string> add{"git", "add", "-f", "--"};
        add.insert(add.end(), c.paths.begin(), c.paths.end());
        const test::CommandResult git = test::run_command(add, repo.path());
        ASSERT_EQ(git.exit_code, 0) << git.err;
        const std::string git_hooks = test::hooks_ran(repo.path());
        const bool git_wrote = !indexed || fs::last_write_time(index) != written;
        fs::copy_file(index, dir.path() / "git-index");
        const std::string git_index_mode = mode_of(index);
        const auto git_shared = shared_indexes(git_dir);
        const auto git_shared_modes = shared_modes();
        const std::set<std::string> git_touched = touched();
        // The objects git's add made go (each before its folder), for the writer to make them.
        const auto git_objects = object_modes(main.path() / ".git");
        for (auto it = git_objects.rbegin(); it != git_objects.rend(); ++it) {
            if (!objects_before.contains(it->first)) fs::remove(main.path() / ".git" / it->first);
        }
        for (const auto& [name, bytes] : git_shared) {
            if (!shared_before.contains(name)) fs::remove(git_dir / name);
        }
        for (const auto& [name, bytes] : shared_before) {
            if (!git_shared.contains(name)) write_file(git_dir / name, bytes);
        }
        dated();
        fs::remove(dir.path() / "ran");
        if (indexed) {
            write_file(index, before);
            fs::last_write_time(index, written);
        } else {
            fs::remove(index);
        }

        {
            test::MergeWatch watch("add|-c");
            stage_paths(repo.path().string(), c.paths);
            EXPECT_EQ(watch.calls().find(" add ") != std::string::npos, c.by_git) << watch.calls();
        }
        EXPECT_EQ(test::hooks_ran(repo.path()), git_hooks);
        EXPECT_EQ(test::index_file_extensions(index, true), test::index_file_extensions(dir.path() / "git-index", true));
        EXPECT_TRUE(read_file(index) == read_file(dir.path() / "git-index"));
        EXPECT_EQ(!indexed || fs::last_write_time(index) != written, git_wrote);
        EXPECT_TRUE(shared_indexes(git_dir) == git_shared);
        EXPECT_EQ(touched(), git_touched);
        EXPECT_EQ(mode_of(index), git_index_mode);
        EXPECT_EQ(shared_modes(), git_shared_modes);
        EXPECT_EQ(object_modes(main.path() / ".git"), git_objects);
        EXPECT_EQ(test::tree_shape(main.path() / ".git/hooks", false), hooks);
        if (c.linked) {
            EXPECT_TRUE(shared_indexes(main.path() / ".git") == main_shared);
        }
    }
}

// Where core.trustCtime, core.ignoreStat or core.ignoreCase is no boolean, git's add refuses
// before it reads the index: beside a hook the staging fails in git's words, the index left as it
// was and no hook run, as git's own add leaves an identical copy. Where the words are known (the
// first value git cannot read stands in the repository's own configuration after entries git
// reads without dying) the staging refuses in them without git's add. Without a hook it refuses
// alike: the look for a hook is git's own, which dies of these settings and so finds one may stand.
// Where the repository ignores letter case git's add dies of a path it finds nothing of, or of a
// new file spelled as another but for case, hook or none.
TEST(Staging, StageBesideAHookUnderASettingGitsAddRefusesFailsAsItFails) {
    const struct {
        std::string name;
        std::string key, value;  // a key given no value where the value is empty
        std::vector<std::string> paths;
        std::string said = {};  // the staging's words where git's add says none (it crashes)
        std::optional<bool> by_git = {};  // git's add is handed the paths
        std::string more = {};            // appended to the repository's configuration after
        std::string global = {};          // the user's own configuration file
        std::vector<std::string> gone = {};  // files taken from the working tree
        std::vector<std::string> made = {};  // new files, each holding its name
        std::string included = {};           // .git/included, which `more` may include
        // A link "h" to the Git folder's hooks where a folder "h" holding a post-checkout hook
        // stood, committed so.
        bool hooks_link = false;
    } cases[] = {
        {"an edit, core.trustCtime no boolean", "core.trustCtime", "sometimes", {"mod"}, {}, false},
        {"a file unchanged and a nested repository, core.ignoreStat no boolean", "core.ignoreStat", "maybe",
         {"top", "inner"}, {}, false},
        {"an edit and a file unchanged, core.ignoreCase no boolean", "core.ignoreCase", "perhaps", {"mod", "top"},
         {}, false},
        // git's add dies of the first value it reads, one a later value overrides too, and names
        // the first of two settings it cannot read.
        {"an edit, core.ignoreCase no boolean then true", "core.ignoreCase", "perhaps", {"mod"}, {}, false,
         "[core]\n\tignoreCase = true\n"},
        {"an edit, core.ignoreStat and then core.trustCtime no boolean", "core.ignoreStat", "Maybe", {"mod"}, {},
         false, "[core]\n\ttrustCtime = never\n"},
        {"an edit, core.ignoreCase no boolean beside the user's name in the user's own settings",
         "core.ignoreCase", "perhaps", {"mod"}, {}, false, {}, "[user]\n\tname = Someone\n"},
        // What git reads first otherwise (a number it may read, a setting of the user's the
        // staging does not know) leaves the words to git's add.
        {"an edit, core.ignoreCase a number too large", "core.ignoreCase", "99999999999", {"mod"}, {}, true},
        {"an edit, core.trustCtime no boolean beside a setting of the user's own", "core.trustCtime", "sometimes",
         {"mod"}, {}, true, {}, "[color]\n\tui = auto\n"},
        {"an edit, core.trustCtime no boolean in a file the repository's settings include", "core.ignoreCase",
         "false", {"mod"}, {}, true, "[include]\n\tpath = included\n", {}, {}, {}, "[core]\n\ttrustCtime = never\n"},
        // Where the repository ignores letter case git's add finds nothing of a path named in
        // another case than its entry where nothing stands, and dies of the first such named.
        {"an edit and a deletion named in another case than its entry, core.ignoreCase on", "core.ignoreCase", "true",
         {"mod", "TOP"}, {}, false, {}, {}, {"top"}},
        {"two deletions named in another case than their entries, core.ignoreCase on", "core.ignoreCase", "true",
         {"MOD", "TOP"}, {}, false, {}, {}, {"top", "mod"}},
        {"a deletion named in another case than its entry beside a link to the hooks where a folder stood, "
         "core.ignoreCase on",
         "core.ignoreCase", "true", {"h", "TOP"}, {}, false, {}, {}, {"top"}, {}, {}, true},
        // Handed to git's add (the index to be split anew), whose words name the path as named.
        {"a deletion named in another case than its entry where the index is to be split, core.ignoreCase on",
         "core.ignoreCase", "true", {"mod", "TOP"}, {}, true, "[core]\n\tsplitIndex = true\n", {}, {"top"}},
        // git's add adds new files in the order of their names and dies of the first spelled as
        // one before it but for case.
        {"an edit and new files named in three cases, core.ignoreCase on", "core.ignoreCase", "true",
         {"mod", "new", "NEW", "New"}, {}, false, {}, {}, {}, {"new", "NEW", "New"}},
        {"an edit, core.sharedRepository a mode its owner cannot write", "core.sharedRepository", "0400", {"mod"}},
        {"an edit, core.sharedRepository no word of git's", "core.sharedRepository", "bogus", {"mod"}},
        // git's add crashes reading a core.checkStat of no value, writing nothing: the staging
        // refuses it in words of its own.
        {"an edit and a file unchanged, core.checkStat no value", "core.checkStat", "", {"mod", "top"},
         "missing value for 'core.checkstat'", false},
    };
    for (const auto& c : cases)
    for (const bool hook : {true, false}) {
        SCOPED_TRACE(c.name + (hook ? ", beside the hook" : ", no hook"));
        TempDir dir("qm-stage-refused");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours / "work");
        repo.commit_file("top", "t\n", "top");
        repo.commit_file("mod", "head\n", "base");
        if (c.hooks_link) {
            repo.commit_file("h/post-checkout", "#!/bin/sh\necho planted\n", "a folder");
            repo.git({"rm", "-q", "-r", "h"});
            fs::create_symlink(".git/hooks", repo.path() / "h");
            repo.git({"add", "h"});
            repo.git({"commit", "-qm", "the folder is a link now"});
        }
        repo.write("mod", "edited\n");
        GitRepo inner(repo.path() / "inner");
        inner.commit_file("i", "i\n", "inner");
        if (c.value.empty()) {
            std::ofstream(repo.path() / ".git/config", std::ios::app) << "[core]\n\t" << c.key.substr(5) << "\n";
        } else {
            repo.git({"config", c.key, c.value});
        }
        std::ofstream(repo.path() / ".git/config", std::ios::app) << c.more;
        for (const std::string& file : c.gone) fs::remove(repo.path() / file);
        for (const std::string& file : c.made) repo.write(file, file + "\n");
        if (!c.included.empty()) write_file(repo.path() / ".git/included", c.included);
        std::optional<test::ScopedVar> global;
        if (!c.global.empty()) {
            write_file(dir.path() / "gitconfig", c.global);
            global.emplace("GIT_CONFIG_GLOBAL", (dir.path() / "gitconfig").string());
        }
        if (hook) recording_hook(repo, "post-index-change");
        test::copy_tree(ours, theirs);
        const std::string index = read_file(ours / "work/.git/index");
        std::vector<std::string> add{"git", "add", "-f", "--"};
        add.insert(add.end(), c.paths.begin(), c.paths.end());
        const test::CommandResult git = test::run_command(add, theirs / "work");
        ASSERT_NE(git.exit_code, 0);
        {
            test::MergeWatch watch("add|-c");
            expect_error([&] { stage_paths((ours / "work").string(), c.paths); }, ErrorKind::Git,
                         "git error: " + (c.said.empty() ? std::string(utf8::trim_white_space(git.err)) : c.said));
            if (c.by_git) {
                EXPECT_EQ(watch.calls().find(" add ") != std::string::npos, *c.by_git) << watch.calls();
            }
        }
        EXPECT_EQ(read_file(ours / "work/.git/index"), index);
        EXPECT_EQ(read_file(theirs / "work/.git/index"), index);
        EXPECT_EQ(test::hooks_ran(ours / "work"), "no hook ran");
        EXPECT_EQ(test::hooks_ran(theirs / "work"), "no hook ran");
        EXPECT_FALSE(fs::exists(ours / "work/.git/hooks/post-checkout"));
    }
}

// git's reset of paths, git's add of a conflict's resolution, git's checkout of one side of it
// and git's checkout of paths die alike as they start where core.trustCtime, core.ignoreStat or
// core.ignoreCase is no boolean: the unstaging, the resolutions and the discard fail in git's
// words, nothing written (the index, the resolved or discarded file) and no hook run, as git
// leaves an identical copy. Where the words are known they are the program's own; where only git
// tells them, git's reset is handed the paths, and git's add is asked in a dry run before the
// resolution or the discard writes anything.
TEST(Staging, UnstageAndResolveUnderASettingGitRefusesFailAsItFails) {
    const struct {
        std::string name;
        std::string key, value;
        bool by_git = false;     // git is asked
        std::string more = {};   // appended to the repository's configuration after
        std::string global = {};  // the user's own configuration file
        std::string included = {};  // .git/included, which `more` may include
        std::string said = {};      // the program's words where git says none (it crashes)
    } cases[] = {
        {"core.trustCtime no boolean", "core.trustCtime", "sometimes"},
        {"core.ignoreStat and then core.trustCtime no boolean", "core.ignoreStat", "Maybe", false,
         "[core]\n\ttrustCtime = never\n"},
        {"core.ignoreCase no boolean then true", "core.ignoreCase", "perhaps", false, "[core]\n\tignoreCase = true\n"},
        {"core.ignoreCase a number too large", "core.ignoreCase", "99999999999", true},
        {"core.trustCtime no boolean beside a setting of the user's own", "core.trustCtime", "sometimes", true, {},
         "[color]\n\tui = auto\n"},
        {"core.trustCtime no boolean in a file the repository's settings include", "core.ignoreCase", "false", true,
         "[include]\n\tpath = included\n", {}, "[core]\n\ttrustCtime = never\n"},
        // git crashes reading a core.checkStat of no value, writing nothing.
        {"core.checkStat no value", "core.checkStat", "", false, {}, {}, {}, "missing value for 'core.checkstat'"},
    };
    enum class Op { unstage, resolve_content, resolve_ours, discard };
    for (const auto& c : cases)
    for (const Op op : {Op::unstage, Op::resolve_content, Op::resolve_ours, Op::discard}) {
        SCOPED_TRACE(c.name + (op == Op::unstage           ? ", unstaging"
                               : op == Op::resolve_content ? ", resolving by hand"
                               : op == Op::resolve_ours    ? ", resolving to ours"
                                                           : ", discarding"));
        TempDir dir("qm-unstage-refused");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours / "work");
        repo.commit_file("mod", "head\n", "base");
        merge_conflicts(repo);
        repo.write("mod", "staged\n");
        repo.git({"add", "mod"});
        // An edit the discard would take back, before git's checkout of paths would run its hooks.
        if (op == Op::discard) repo.write("mod", "edited\n");
        if (c.value.empty()) {
            std::ofstream(repo.path() / ".git/config", std::ios::app) << "[core]\n\t" << c.key.substr(5) << "\n";
        } else {
            repo.git({"config", c.key, c.value});
        }
        std::ofstream(repo.path() / ".git/config", std::ios::app) << c.more;
        if (!c.included.empty()) write_file(repo.path() / ".git/included", c.included);
        std::optional<test::ScopedVar> global;
        if (!c.global.empty()) {
            write_file(dir.path() / "gitconfig", c.global);
            global.emplace("GIT_CONFIG_GLOBAL", (dir.path() / "gitconfig").string());
        }
        recording_hook(repo, "post-index-change");
        if (op == Op::discard) recording_hook(repo, "post-checkout");
        test::copy_tree(ours, theirs);
        const std::string index = read_file(ours / "work/.git/index");
        const std::vector<std::string> command =
            op == Op::unstage           ? std::vector<std::string>{"git", "reset", "-q", "--", "mod", "c"}
            : op == Op::resolve_content ? std::vector<std::string>{"git", "add", "--", "c"}
            : op == Op::resolve_ours    ? std::vector<std::string>{"git", "checkout", "--ours", "--", "c"}
                                        : std::vector<std::string>{"git", "checkout", "--", "mod"};
        const test::CommandResult git = test::run_command(command, theirs / "work");
        ASSERT_NE(git.exit_code, 0);
        {
            test::MergeWatch watch("reset|add|-c");
            const std::string at = (ours / "work").string();
            expect_error(
                [&] {
                    if (op == Op::unstage) unstage_paths(at, {"mod", "c"});
                    else if (op == Op::resolve_content) resolve_conflict_with_content(at, "c", "by hand\n");
                    else if (op == Op::resolve_ours) resolve_conflict_with_source(at, "c", "ours");
                    else discard_paths(at, {"mod"});
                },
                ErrorKind::Git, "git error: " + (c.said.empty() ? std::string(utf8::trim_white_space(git.err)) : c.said));
            const std::string asked = op == Op::unstage ? " reset " : " add ";
            EXPECT_EQ(watch.calls().find(asked) != std::string::npos, c.by_git) << watch.calls();
        }
        EXPECT_EQ(read_file(ours / "work/.git/index"), index);
        EXPECT_EQ(read_file(theirs / "work/.git/index"), index);
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        EXPECT_EQ(test::hooks_ran(ours / "work"), "no hook ran");
        EXPECT_EQ(test::hooks_ran(theirs / "work"), "no hook ran");
    }
}

TEST(Staging, UnstageGivesBackWhatHeadHolds) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.commit_file("mod.txt", "head\n", "base");
    repo.commit_file("del.txt", "d\n", "more");
    repo.commit_file("mode.sh", "echo\n", "script");
    repo.write("mod.txt", "staged\n");
    repo.write("new.txt", "n\n");
    fs::remove(repo.path() / "del.txt");
    ::chmod((repo.path() / "mode.sh").c_str(), 0755);
    repo.git({"add", "-A"});
    ASSERT_EQ(staged_names(repo), (std::set<std::string>{"mod.txt", "new.txt", "del.txt", "mode.sh"}));

    unstage_paths(repo.path().string(), {"mod.txt", "new.txt", "del.txt", "mode.sh", "never-existed"});
    EXPECT_EQ(staged_names(repo), std::set<std::string>{});
    auto status = status_of(repo);
    EXPECT_EQ(status["mod.txt"], ".M");
    EXPECT_EQ(status["new.txt"], "??");
    EXPECT_EQ(status["del.txt"], ".D");
    EXPECT_EQ(status["mode.sh"], ".M");
    EXPECT_EQ(read_file(repo.path() / "mod.txt"), "staged\n") << "the working tree is not touched";
    EXPECT_FALSE(fs::exists(repo.path() / "del.txt"));

    // With a commit to reset to, an empty list is the library's refusal.
    expect_error([&] { unstage_paths(repo.path().string(), {}); }, ErrorKind::Git);
}

// Beside a hook git's reset of paths runs, the writer unstages the paths and runs it as git's
// reset does, once, where a filter driver's entries are recorded again too. On an identical copy git's own reset of the same paths leaves the same index and status, and the
// hooks ran as they ran there and saw what they saw there.
TEST(Staging, UnstageBesideAHookRunsItAsGitsResetOfThePathsDoes) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        std::vector<std::string> paths;
    } cases[] = {
        {"a staged edit, a new file, a deletion and a mode beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.commit_file("del", "d\n", "more");
             r.commit_file("mode.sh", "echo\n", "script");
             r.write("mod", "staged\n");
             r.write("new", "n\n");
             fs::remove(r.path() / "del");
             ::chmod((r.path() / "mode.sh").c_str(), 0755);
             r.git({"add", "-A"});
             recording_hook(r, "post-index-change");
         },
         {"mod", "new", "del", "mode.sh", "never-existed"}},
        {"a conflict beside a post-index-change hook in the folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("c", "base\n", "base");
             r.git({"checkout", "-q", "-b", "other"});
             r.commit_file("c", "theirs\n", "theirs");
             r.git({"checkout", "-q", "main"});
             r.commit_file("c", "ours\n", "ours");
             EXPECT_NE(r.git_result({"merge", "-q", "other"}).exit_code, 0);
             test::logging_hook(r, "elsewhere", "post-index-change");
         },
         {"c"}},
        {"conflicts of contents, an executable, a link, an edit against a deletion and two files added beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             merge_conflicts(r);
             recording_hook(r, "post-index-change");
         },
         {"c", "x.sh", "l", "d", "e", "g"}},
        {"a conflict settled before and a conflict beside a post-index-change hook",
         [](const GitRepo& r) {
             merge_conflicts(r);
             r.git({"add", "c"});
             recording_hook(r, "post-index-change");
         },
         {"c", "l"}},
        {"a branch yet to be born beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("a", "a\n");
             r.write("b", "b\n");
             r.git({"add", "a", "b"});
             recording_hook(r, "post-index-change");
         },
         {"a"}},
        {"a staged edit beside a post-index-change hook that fails, which changes nothing",
         [](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.write("mod", "staged\n");
             r.git({"add", "mod"});
             recording_hook(r, "post-index-change", 1);
         },
         {"mod"}},
        {"a staged edit beside a post-index-change hook not executable",
         [](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.write("mod", "staged\n");
             r.git({"add", "mod"});
             recording_hook(r, "post-index-change", 0, false);
         },
         {"mod"}},
        {"a path naming a folder with nothing staged in it and a staged edit beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("d/f", "head\n", "base");
             r.commit_file("same", "s\n", "more");
             r.write("same", "staged\n");
             r.git({"add", "same"});
             recording_hook(r, "post-index-change");
         },
         {"d", "same"}},
        {"a staged edit under a filter driver beside a post-index-change hook",
         [](const GitRepo& r) {
             r.git({"config", "filter.upper.clean", "tr a-z A-Z"});
             r.git({"config", "filter.upper.smudge", "cat"});
             r.commit_file(".gitattributes", "*.up filter=upper\n", "attributes");
             r.commit_file("f.up", "head\n", "base");
             r.write("f.up", "staged\n");
             r.git({"add", "f.up"});
             recording_hook(r, "post-index-change");
         },
         {"f.up"}},
        {"a staged edit beside a reference-transaction hook, which git's reset of paths does not run",
         [](const GitRepo& r) {
             r.commit_file("mod", "head\n", "base");
             r.write("mod", "staged\n");
             r.git({"add", "mod"});
             test::logging_hook(r, "hooks", "reference-transaction");
         },
         {"mod"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-unstage-hook");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours / "work");
        c.prepare(repo);
        test::copy_tree(ours, theirs);
        std::vector<std::string> reset{"git", "reset", "-q", "--"};
        reset.insert(reset.end(), c.paths.begin(), c.paths.end());
        const test::CommandResult git = test::run_command(reset, theirs / "work");
        ASSERT_EQ(git.exit_code, 0) << git.err;
        {
            test::MergeWatch watch("reset");
            unstage_paths((ours / "work").string(), c.paths);
            EXPECT_EQ(watch.calls(), "");
        }
        // Read before any status below, which may write the index again (and run the hook).
        EXPECT_EQ(test::hooks_ran(ours / "work"), test::hooks_ran(theirs / "work"));
        for (const std::vector<std::string>& args : {std::vector<std::string>{"ls-files", "-s"}, {"status", "--porcelain"}})
            EXPECT_EQ(GitRepo(ours / "work", GitRepo::Existing{}).git(args), GitRepo(theirs / "work", GitRepo::Existing{}).git(args));
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        expect_same_resolve_undo(ours / "work", theirs / "work");
    }
}

TEST(Staging, UnstageResolvesAConflictToHead) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    std::string base = repo.commit_file("c.txt", "base\n", "base");
    repo.git({"checkout", "-q", "-b", "other"});
    repo.commit_file("c.txt", "theirs\n", "theirs");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("c.txt", "ours\n", "ours");
    ASSERT_NE(repo.git_result({"merge", "-q", "other"}).exit_code, 0);
    ASSERT_EQ(status_of(repo)["c.txt"], "UU");

    unstage_paths(repo.path().string(), {"c.txt"});
    EXPECT_EQ(repo.git({"ls-files", "-u"}), "") << "no conflict entries left";
    EXPECT_EQ(repo.git({"show", ":c.txt"}), "ours\n");
    EXPECT_EQ(staged_names(repo), std::set<std::string>{});
}

TEST(Staging, UnstageWithoutCommitsTakesPathsOutOfTheIndex) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.write("a", "a\n");
    repo.write("b", "b\n");
    repo.git({"add", "a", "b"});
    const std::string index_before = read_file(repo.path() / ".git/index");
    unstage_paths(repo.path().string(), {});
    EXPECT_EQ(read_file(repo.path() / ".git/index"), index_before);

    unstage_paths(repo.path().string(), {"a", "not-there"});
    auto status = status_of(repo);
    EXPECT_EQ(status["a"], "??");
    EXPECT_EQ(status["b"], "A.");
}

TEST(Staging, DiscardRestoresTheIndexVersion) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    repo.commit_file("f.txt", "head\n", "base");
    repo.commit_file("gone.txt", "g\n", "more");
    repo.write("f.txt", "staged\n");
    repo.git({"add", "f.txt"});
    repo.write("f.txt", "working\n");
    fs::remove(repo.path() / "gone.txt");
    repo.write("untracked.txt", "u\n");

    discard_paths(repo.path().string(), {});
    EXPECT_EQ(read_file(repo.path() / "f.txt"), "working\n") << "an empty list discards nothing";
    EXPECT_FALSE(fs::exists(repo.path() / "gone.txt"));

    discard_paths(repo.path().string(), {"f.txt", "gone.txt", "untracked.txt"});
    EXPECT_EQ(read_file(repo.path() / "f.txt"), "staged\n");
    EXPECT_EQ(read_file(repo.path() / "gone.txt"), "g\n");
    EXPECT_EQ(read_file(repo.path() / "untracked.txt"), "u\n");
    auto status = status_of(repo);
    EXPECT_EQ(status["f.txt"], "M.");
    EXPECT_EQ(status.count("gone.txt"), 0u);
    EXPECT_EQ(status["untracked.txt"], "??");
}

// The index the program writes (staging, unstaging, discarding, a switch) gets the mode git's own
// write of it gives it under core.sharedRepository and the umask, on an identical copy, and so do
// the objects staging writes (a file's and a link's) and the folders of objects it makes.
TEST(Staging, TheIndexWrittenKeepsTheModeGitsSharingGivesIt) {
    const struct {
        std::string name;
        std::optional<std::string> value;  // none: a key alone
        mode_t umask = 022;
    } cases[] = {
        {"group", "group"},
        {"group under umask 077", "group", 077},
        {"everybody under umask 077", "everybody", 077},
        {"a key alone", std::nullopt},
        {"a boolean", "yes"},
        {"a file mode", "0640"},
        {"a file mode under umask 077, group bits and others' read", "0664", 077},
        {"a file mode its owner alone may use, under umask 002", "0600", 002},
        {"umask under umask 027", "umask", 027},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-stage-shared");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        const mode_t before = ::umask(c.umask);
        GitRepo repo(ours / "work");
        repo.commit_file("f", "head\n", "base");
        repo.git({"branch", "other"});
        repo.commit_file("g", "g\n", "more");
        if (c.value) {
            repo.git({"config", "core.sharedRepository", *c.value});
        } else {
            std::ofstream(repo.path() / ".git/config", std::ios::app) << "[core]\n\tsharedRepository\n";
        }
        test::copy_tree(ours, theirs);
        const auto git = [&](std::vector<std::string> args) {
            args.insert(args.begin(), "git");
            const test::CommandResult run = test::run_command(args, theirs / "work");
            EXPECT_EQ(run.exit_code, 0) << run.err;
        };
        const std::function<void()> steps[][2] = {
            {[&] { stage_paths((ours / "work").string(), {"f", "l"}); }, [&] { git({"add", "--", "f", "l"}); }},
            {[&] { unstage_paths((ours / "work").string(), {"f"}); }, [&] { git({"reset", "-q", "--", "f"}); }},
            {[&] { discard_paths((ours / "work").string(), {"f"}); }, [&] { git({"checkout", "--", "f"}); }},
            {[&] { EXPECT_EQ(switch_keeping_edits((ours / "work").string(), "other"), std::nullopt); },
             [&] { git({"switch", "-q", "other"}); }},
        };
        const char* const names[] = {"stage", "unstage", "discard", "switch"};
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE(names[i]);
            write_file(ours / "work/f", std::string(names[i]) + "\n");
            write_file(theirs / "work/f", std::string(names[i]) + "\n");
            if (i == 0) {
                fs::create_symlink("f", ours / "work/l");
                fs::create_symlink("f", theirs / "work/l");
            }
            steps[i][0]();
            steps[i][1]();
            EXPECT_EQ(mode_of(ours / "work/.git/index"), mode_of(theirs / "work/.git/index"));
            EXPECT_EQ(object_modes(ours / "work/.git"), object_modes(theirs / "work/.git"));
            EXPECT_EQ(repo.git({"ls-files", "-s"}), GitRepo(theirs / "work", GitRepo::Existing{}).git({"ls-files", "-s"}));
        }
        EXPECT_EQ(status_of(repo), status_of(GitRepo(theirs / "work", GitRepo::Existing{})));
        ::umask(before);
    }
}

// Every object the program writes through the library (a pick's commit, the favoured blob and
// the tree of a merge taking one side's hunks) gets the mode git's write gives it under
// core.sharedRepository and the umask, on an identical copy, and so does each folder of objects it
// makes; folders there before keep theirs. A folder of objects planted as a link is written
// through as git writes through it, but nothing it leads to has its mode changed.
TEST(Staging, ObjectsWrittenTakeTheModesGitsSharingGivesThem) {
    const struct {
        std::string name;
        std::optional<std::string> value;  // none: a key alone
        mode_t umask = 022;
        bool planted = false;  // the picked commit's folder of objects a link to a folder outside
    } cases[] = {
        {"group", "group"},
        {"group under umask 077", "group", 077},
        {"all under umask 077", "all", 077},
        {"a key alone, under umask 027", std::nullopt, 027},
        {"a file mode", "0640"},
        {"a file mode its owner alone may use, under umask 002", "0600", 002},
        {"umask under umask 027", "umask", 027},
        {"group under umask 077, the picked commit's folder a link", "group", 077, true},
    };
    const std::vector<std::string> pick{"cherry-pick", "side"}, merge{"merge", "-q", "--no-edit", "-X", "ours", "other"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-objects-shared");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        const mode_t before = ::umask(c.umask);
        const test::ScopedVar committed("GIT_COMMITTER_DATE", "@1700000000 +0000"),
            authored("GIT_AUTHOR_DATE", "@1700000000 +0000");
        GitRepo repo(ours / "work");
        repo.commit_file("f", "a\nb\nc\nd\ne\n", "base");
        const std::string main = test::trimmed(repo.git({"branch", "--show-current"}));
        repo.git({"branch", "other"});
        repo.git({"branch", "side"});
        repo.commit_file("f", "A\nb\nc\nd\ne\n", "ours");
        repo.git({"switch", "-q", "other"});
        repo.commit_file("f", "Z\nb\nc\nd\nE\n", "theirs");
        repo.git({"switch", "-q", "side"});
        repo.commit_file("p", "picked\n", "picked");
        repo.git({"switch", "-q", main});
        if (c.value) {
            repo.git({"config", "core.sharedRepository", *c.value});
        } else {
            std::ofstream(repo.path() / ".git/config", std::ios::app) << "[core]\n\tsharedRepository\n";
        }
        test::copy_tree(ours, theirs);
        GitRepo git_repo(theirs / "work", GitRepo::Existing{});
        const auto git = [&](std::vector<std::string> args) {
            args.insert(args.begin(), "git");
            const test::CommandResult run = test::run_command(args, theirs / "work");
            EXPECT_EQ(run.exit_code, 0) << run.err;
        };
        // The program's merges leave scratch commits that git's do not: git writes each of them
        // into its copy too, so that the mode compared is git's own for it.
        const auto same_modes = [&] {
            const auto mine = object_modes(ours / "work/.git"), gits = object_modes(theirs / "work/.git");
            for (const auto& [name, mode] : mine) {
                if (gits.contains(name) || name.size() != std::string("objects/").size() + GIT_OID_HEXSZ + 1) continue;
                const std::string id = name.substr(8, 2) + name.substr(11);
                const std::string type = test::trimmed(repo.git({"cat-file", "-t", id}));
                const test::CommandResult wrote = test::run_command(
                    {"git", "hash-object", "-w", "-t", type, "--stdin"}, theirs / "work", repo.git({"cat-file", type, id}));
                EXPECT_EQ(test::trimmed(wrote.out), id) << wrote.err;
            }
            EXPECT_EQ(mine, object_modes(theirs / "work/.git"));
        };
        std::string fan, planted_name;
        if (c.planted) {
            // The picked commit's id, from git's pick in a third copy at the same time.
            test::copy_tree(ours, dir.path() / "probe");
            ASSERT_EQ(test::run_command({"git", "cherry-pick", "side"}, dir.path() / "probe/work").exit_code, 0);
            const std::string picked =
                test::trimmed(GitRepo(dir.path() / "probe/work", GitRepo::Existing{}).git({"rev-parse", "HEAD"}));
            fan = picked.substr(0, 2);
            planted_name = picked.substr(2);
            for (const fs::path& copy : {ours, theirs}) {
                fs::create_directories(copy / "elsewhere");
                ASSERT_FALSE(fs::exists(copy / "work/.git/objects" / fan));
                fs::create_directory_symlink("../../../elsewhere", copy / "work/.git/objects" / fan);
            }
        }
        const std::string elsewhere_mode = c.planted ? mode_of(ours / "elsewhere") : "";
        {
            SCOPED_TRACE("pick");
            const std::optional<GitOutput> mine = raw_replay_through_writer((ours / "work").string(), pick);
            ASSERT_TRUE(mine.has_value()) << "the program's own pick";
            EXPECT_EQ(mine->exit_code.value_or(-1), 0) << mine->stderr;
            git(pick);
            EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), git_repo.git({"rev-parse", "HEAD"}));
            same_modes();
        }
        {
            SCOPED_TRACE("merge");
            test::MergeWatch watch("merge");
            const GitOutput mine = merge_like_git((ours / "work").string(), merge);
            EXPECT_EQ(watch.calls(), "") << "the program's own merge";
            EXPECT_EQ(mine.exit_code.value_or(-1), 0) << mine.stderr;
            git(merge);
            EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), git_repo.git({"rev-parse", "HEAD"}));
            same_modes();
        }
        if (c.planted) {
            EXPECT_TRUE(fs::is_symlink(ours / "work/.git/objects" / fan));
            EXPECT_EQ(mode_of(ours / "elsewhere"), elsewhere_mode);
            EXPECT_EQ(mode_of(ours / "elsewhere" / planted_name), fmt::format("{:o}", S_IFREG | (0444 & ~c.umask)))
                << "written through the link, its mode not changed through it";
            SCOPED_TRACE("stage");
            // A staged file whose blob's folder of objects is such a link too.
            std::string text, blob;
            for (int n = 0; blob.empty() || fs::exists(fs::symlink_status(ours / "work/.git/objects" / blob.substr(0, 2))); ++n) {
                text = "staged " + std::to_string(n) + "\n";
                blob = test::trimmed(test::run_command({"git", "hash-object", "--stdin"}, ours / "work", text).out);
            }
            for (const fs::path& copy : {ours, theirs}) {
                fs::create_directory_symlink("../../../elsewhere", copy / "work/.git/objects" / blob.substr(0, 2));
                write_file(copy / "work/q", text);
            }
            stage_paths((ours / "work").string(), {"q"});
            git({"add", "q"});
            EXPECT_EQ(mode_of(ours / "elsewhere" / blob.substr(2)), fmt::format("{:o}", S_IFREG | (0444 & ~c.umask)));
            EXPECT_EQ(mode_of(ours / "elsewhere"), elsewhere_mode);
            same_modes();
        }
        ::umask(before);
    }
}

// ---- the ignore file ----------------------------------------------------------------------

bool ignored(const GitRepo& repo, const std::string& path) {
    return repo.git_result({"check-ignore", "-q", "--no-index", "--", path}).exit_code == 0;
}

TEST(Gitignore, AppendsOneAnchoredEscapedEntry) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    const fs::path file = repo.path() / ".gitignore";

    EXPECT_TRUE(add_to_gitignore(repo.path().string(), "build\\out dir\\[x] #1!*?.log"));
    EXPECT_EQ(read_file(file), "/build/out\\ dir/\\[x\\]\\ \\#1\\!\\*\\?.log\n");
    EXPECT_TRUE(ignored(repo, "build/out dir/[x] #1!*?.log"));
    EXPECT_FALSE(ignored(repo, "build/out dir/x #1!*?.log")) << "brackets are no character class";
    EXPECT_FALSE(ignored(repo, "build/out dir/[x] #1!ab.log")) << "* and ? are no wildcards";
    EXPECT_FALSE(ignored(repo, "sub/build/out dir/[x] #1!*?.log")) << "anchored at the top";

    EXPECT_FALSE(add_to_gitignore(repo.path().string(), "build/out dir/[x] #1!*?.log"));
    EXPECT_EQ(read_file(file), "/build/out\\ dir/\\[x\\]\\ \\#1\\!\\*\\?.log\n");

    // Other spellings of the same path are other lines.
    EXPECT_TRUE(add_to_gitignore(repo.path().string(), "ünï.txt"));
    write_file(file, read_file(file) + "ünï2.txt\n");
    EXPECT_TRUE(add_to_gitignore(repo.path().string(), "ünï2.txt"));
    EXPECT_EQ(read_file(file), "/build/out\\ dir/\\[x\\]\\ \\#1\\!\\*\\?.log\n/ünï.txt\nünï2.txt\n/ünï2.txt\n");
}

TEST(Gitignore, KeepsTheFilesLineEndings) {
    const struct {
        const char* name;
        std::optional<std::string> before;
        std::string after;
        bool appended;
    } cases[] = {
        {"missing file", std::nullopt, "/a.log\n", true},
        {"empty file", "", "/a.log\n", true},
        {"no final newline", "x", "x\n/a.log\n", true},
        {"crlf", "x\r\ny", "x\r\ny\r\n/a.log\r\n", true},
        {"crlf, present with stray carriage returns", "x\r\n/a.log\r\r\n", "x\r\n/a.log\r\r\n", false},
        {"present as the last line without newline", "x\n/a.log", "x\n/a.log", false},
        {"unanchored form is another line", "a.log\n", "a.log\n/a.log\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GitRepo repo(dir.path() / "work");
        if (c.before) write_file(repo.path() / ".gitignore", *c.before);
        EXPECT_EQ(add_to_gitignore(repo.path().string(), "a.log"), c.appended);
        EXPECT_EQ(read_file(repo.path() / ".gitignore"), c.after);
    }
}

TEST(Gitignore, RefusalsLeaveTheFileAlone) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    GitRepo bare(dir.path() / "bare.git", /*bare=*/true);
    const fs::path file = repo.path() / ".gitignore";
    write_file(file, "keep\n");
    for (const std::string bad : {"", "dir/", "/abs", "\\abs", "C:\\x", "c:", "é:x", "a//b", "a\\\\b", "./a", "a/./b",
                                  "../a", "a/..", ".", ".."}) {
        SCOPED_TRACE(bad);
        expect_error([&] { add_to_gitignore(repo.path().string(), bad); }, ErrorKind::Invalid,
                     "invalid argument: file must be a repository-relative path");
    }
    EXPECT_EQ(read_file(file), "keep\n");
    expect_error([&] { add_to_gitignore(bare.path().string(), "a"); }, ErrorKind::Invalid,
                 "invalid argument: bare repositories do not have a .gitignore");
    EXPECT_FALSE(fs::exists(bare.path() / ".gitignore"));

    // Names that only look special are fine.
    EXPECT_TRUE(add_to_gitignore(repo.path().string(), ".env"));
    EXPECT_TRUE(add_to_gitignore(repo.path().string(), "a..b/...c"));
    EXPECT_EQ(read_file(file), "keep\n/.env\n/a..b/...c\n");

    write_file(file, "bad \xff byte\n");
    expect_error([&] { add_to_gitignore(repo.path().string(), "a"); }, ErrorKind::Io);
    EXPECT_EQ(read_file(file), "bad \xff byte\n");

    fs::remove(file);
    fs::create_directory(file);
    expect_error([&] { add_to_gitignore(repo.path().string(), "a"); }, ErrorKind::Io,
                 "io error: Is a directory (os error 21)");
}

// The ignore file is appended to in place, so a hard link standing for it keeps pointing at the
// same file; one that is also Git's exclude file is refused (appending there would change what the
// repository's own folder says), and a FIFO is refused without waiting for a writer.
TEST(Gitignore, AHardLinkIntoTheGitFolderOrAFifoIsRefused) {
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    const fs::path exclude = repo.path() / ".git/info/exclude";
    fs::create_directories(exclude.parent_path());
    write_file(exclude, "# exclude\n");
    ASSERT_EQ(::link(exclude.c_str(), (repo.path() / ".gitignore").c_str()), 0);
    expect_error([&] { add_to_gitignore(repo.path().string(), "secret"); }, ErrorKind::Invalid,
                 "invalid argument: the .gitignore file is also a file of the Git folder");
    EXPECT_EQ(read_file(exclude), "# exclude\n");

    fs::remove(repo.path() / ".gitignore");
    ASSERT_EQ(::mkfifo((repo.path() / ".gitignore").c_str(), 0644), 0);
    expect_error([&] { add_to_gitignore(repo.path().string(), "secret"); }, ErrorKind::Io,
                 "io error: not a regular file");

    // A hard link to a file of the tree's own is kept: both names see the entry.
    fs::remove(repo.path() / ".gitignore");
    write_file(repo.path() / "shared.ignore", "keep\n");
    ASSERT_EQ(::link((repo.path() / "shared.ignore").c_str(), (repo.path() / ".gitignore").c_str()), 0);
    EXPECT_TRUE(add_to_gitignore(repo.path().string(), "a"));
    EXPECT_EQ(read_file(repo.path() / "shared.ignore"), "keep\n/a\n");
}

TEST(Gitignore, ALinkedIgnoreFileIsFollowedOnlyInsideTheTree) {
    const std::string refused = "invalid argument: the .gitignore file links outside the repository";
    const struct {
        const char* name;
        std::string link;                  // where .gitignore points
        std::optional<std::string> error;  // the refusal, or none when the entry is appended
        std::string written;               // the tree-relative file that then holds the entry
    } cases[] = {
        {"relative link to a file in the tree", "config/ignores", std::nullopt, "config/ignores"},
        {"link to a file in the tree not made yet", "config/new", std::nullopt, "config/new"},
        {"absolute link into the tree", "@work/config/ignores", std::nullopt, "config/ignores"},
        {"link through a link in the tree", "config/hop", std::nullopt, "config/ignores"},
        {"relative link out of the tree", "../outside/ignores", refused, ""},
        {"absolute link out of the tree", "@outside/ignores", refused, ""},
        {"link out to a file not made yet", "../outside/new", refused, ""},
        {"link in the tree that leads out", "config/out", refused, ""},
        {"link into the Git folder", ".git/info/exclude", refused, ""},
        {"link to the tree itself", ".", refused, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GitRepo repo(dir.path() / "work");
        fs::create_directories(dir.path() / "outside");
        write_file(dir.path() / "outside/ignores", "theirs\n");
        repo.write("config/ignores", "mine\n");
        fs::create_symlink("ignores", repo.path() / "config/hop");
        fs::create_symlink(dir.path() / "outside/ignores", repo.path() / "config/out");
        const std::string exclude_before = read_file(repo.path() / ".git/info/exclude");
        std::string link = c.link;
        if (link.starts_with('@')) link = (dir.path() / link.substr(1)).string();
        fs::create_symlink(link, repo.path() / ".gitignore");

        if (c.error) {
            expect_error([&] { add_to_gitignore(repo.path().string(), "a.log"); }, ErrorKind::Invalid, *c.error);
        } else {
            EXPECT_TRUE(add_to_gitignore(repo.path().string(), "a.log"));
            const std::string before = c.written == "config/ignores" ? "mine\n" : "";
            EXPECT_EQ(read_file(repo.path() / c.written), before + "/a.log\n");
        }
        EXPECT_TRUE(fs::is_symlink(repo.path() / ".gitignore")) << "the link itself stays";
        EXPECT_EQ(read_file(dir.path() / "outside/ignores"), "theirs\n");
        EXPECT_FALSE(fs::exists(dir.path() / "outside/new"));
        EXPECT_EQ(read_file(repo.path() / ".git/info/exclude"), exclude_before);
        if (c.error) {
            EXPECT_EQ(read_file(repo.path() / "config/ignores"), "mine\n");
        }
    }

    // A link that never resolves is an error of its own, and nothing is written.
    TempDir dir;
    GitRepo repo(dir.path() / "work");
    fs::create_symlink(".gitignore", repo.path() / ".gitignore");
    expect_error([&] { add_to_gitignore(repo.path().string(), "a.log"); }, ErrorKind::Io);
    EXPECT_TRUE(fs::is_symlink(repo.path() / ".gitignore"));
}

}  // namespace
}  // namespace qm::git
