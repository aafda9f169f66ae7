// References read from a Git folder's own files, against the library's listing of the same
// repository: loose and packed, packed entries hidden by loose files, symbolic references, lock
// files, and enough of them to be read on several threads; and nothing where a file reads oddly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/error/app_error.hpp"
#include "features/sync/bundle.hpp"
#include "git/branches.hpp"
#include "git/commit_walk.hpp"
#include "git/diff.hpp"
#include "git/editor_repo.hpp"
#include "git/libgit2.hpp"
#include "git/merge_landing.hpp"
#include "git/push_target.hpp"
#include "git/ref_files.hpp"
#include "git/runner.hpp"
#include "git/staging.hpp"
#include "git/status.hpp"
#include "git/tags.hpp"
#include "fifo_guard.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::git {
namespace {

using References = std::vector<std::pair<std::string, git_oid>>;

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> names(const References& refs) {
    std::vector<std::string> out;
    for (const auto& [name, id] : refs) out.push_back(name + " " + oid_hex(&id));
    return out;
}

TEST(ReferenceFiles, ListTheDirectReferencesTheLibraryLists) {
    test::TempEnv env;
    test::TempDir dir;
    test::GitRepo repo(dir.path() / "r");
    repo.commit_file("a.txt", "1\n", "first");
    const std::string first = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    repo.commit_file("a.txt", "2\n", "second");
    const std::string second = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    const std::filesystem::path git_dir = repo.path() / ".git";

    // Packed ones, one of them an annotated tag's target line, then loose ones over some of them.
    repo.git({"update-ref", "refs/remotes/origin/packed", first});
    repo.git({"update-ref", "refs/remotes/origin/hidden", first});
    repo.git({"update-ref", "refs/remotes/origin/hidden-by-symbolic", first});
    repo.git({"tag", "-a", "-m", "t", "v1", first});
    repo.git({"pack-refs", "--all"});
    repo.git({"update-ref", "refs/remotes/origin/hidden", second});
    repo.git({"symbolic-ref", "refs/remotes/origin/hidden-by-symbolic", "refs/remotes/origin/packed"});
    repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/hidden"});
    repo.git({"update-ref", "refs/remotes/other/deep/down/x", second});
    write(git_dir / "refs/remotes/origin/busy.lock", second + "\n");
    write(git_dir / "refs/remotes/origin/no-newline", second);
    // Enough loose files for the reading to be shared out.
    for (int i = 0; i < 700; ++i) write(git_dir / ("refs/remotes/many/t" + std::to_string(i)), (i % 2 ? first : second) + "\n");

    Repository opened = open_repo(repo.path().string());
    for (const char* prefix : {"refs/remotes/", "refs/heads/", "refs/tags/", "refs/nothing/"}) {
        SCOPED_TRACE(prefix);
        const auto read = read_direct_references(git_dir.string(), prefix);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(names(*read), names(direct_references(opened.get(), (std::string(prefix) + "*").c_str())));
    }
    const auto remotes = read_direct_references(git_dir.string(), "refs/remotes/");
    ASSERT_TRUE(remotes.has_value());
    EXPECT_EQ(remotes->size(), 704u);

    // What the library might read otherwise is left to it.
    const std::vector<std::pair<std::string, std::string>> odd = {
        {"not an id", "not an id at all\n"},
        {"short id", second.substr(0, 39) + "\n"},
        {"id and more", second + "x\n"},
        {"empty", ""},
    };
    for (const auto& [what, text] : odd) {
        write(git_dir / "refs/remotes/origin/odd", text);
        EXPECT_FALSE(read_direct_references(git_dir.string(), "refs/remotes/").has_value()) << what;
        EXPECT_TRUE(read_direct_references(git_dir.string(), "refs/heads/").has_value()) << what;
    }
    std::filesystem::remove(git_dir / "refs/remotes/origin/odd");
    std::filesystem::create_symlink(git_dir / "refs/remotes/origin/packed", git_dir / "refs/remotes/origin/link");
    EXPECT_FALSE(read_direct_references(git_dir.string(), "refs/remotes/").has_value()) << "a link";
    std::filesystem::remove(git_dir / "refs/remotes/origin/link");

    write(git_dir / "packed-refs", "# pack-refs with: peeled fully-peeled sorted \n" + first + " refs/remotes/origin/cut");
    EXPECT_FALSE(read_direct_references(git_dir.string(), "refs/remotes/").has_value()) << "packed list cut short";
    write(git_dir / "packed-refs", "garbage line\n");
    EXPECT_FALSE(read_direct_references(git_dir.string(), "refs/remotes/").has_value()) << "packed list of garbage";
}

// What git itself lists under the prefix, symbolic references left out.
std::vector<std::string> git_listing(const test::GitRepo& repo, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream lines(repo.git({"for-each-ref", "--format=%(refname) %(objectname) %(symref)", prefix}));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 1 && line.back() == ' ') out.push_back(line.substr(0, line.size() - 1));
    }
    return out;
}

// The files read before are known by their metadata afterwards; nothing about them may go stale.
TEST(ReferenceFiles, AnEarlierReadNeverHidesAChangedFile) {
    test::TempEnv env;
    test::TempDir dir;
    test::GitRepo repo(dir.path() / "r");
    repo.commit_file("a.txt", "1\n", "first");
    const std::string first = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    repo.commit_file("a.txt", "2\n", "second");
    const std::string second = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    const std::filesystem::path git_dir = repo.path() / ".git";
    const std::filesystem::path remotes = git_dir / "refs/remotes";
    repo.git({"update-ref", "refs/remotes/origin/packed", first});
    repo.git({"pack-refs", "--all"});
    for (int i = 0; i < 600; ++i) write(remotes / ("origin/t" + std::to_string(i)), first + "\n");
    std::filesystem::create_directories(remotes / "origin/deep/er");
    write(remotes / "origin/deep/er/d0", first + "\n");
    repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/t1"});
    // Files changed a while before the read that keeps their account are trusted by it.
    struct stat st {};
    ASSERT_EQ(::stat((remotes / "origin/t599").c_str(), &st), 0);
    while (std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) < st.st_ctim.tv_sec + 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        const auto read = read_direct_references(git_dir.string(), "refs/remotes/");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(names(*read), git_listing(repo, "refs/remotes/"));
    };
    check("first read");
    check("read again");
    // The packed list, settled before the reads, rewritten in place to the same size at once.
    {
        std::ifstream in(git_dir / "packed-refs", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = text.find(first + " refs/remotes/origin/packed");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, first.size(), second);
        write(git_dir / "packed-refs", text);
    }
    check("packed list rewritten in place");
    const std::filesystem::path kept = env.data_home() / "zorvharbor/quillmoor/cache/references";
    ASSERT_TRUE(std::filesystem::is_directory(kept));
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(kept), std::filesystem::directory_iterator()), 1);
    const std::filesystem::path cache = std::filesystem::directory_iterator(kept)->path();

    // Rewritten in place, same size, within the second of the read before, twice over.
    write(remotes / "origin/t7", second + "\n");
    check("edited in place");
    write(remotes / "origin/t7", first + "\n");
    check("edited back at once");
    // Only the innermost folder changes: the folders above it keep their stamps.
    write(remotes / "origin/deep/er/d1", second + "\n");
    check("a new file in a folder within a folder");
    std::filesystem::remove(remotes / "origin/deep/er/d0");
    check("a file gone from a folder within a folder");
    write(remotes / "origin/t8", second + "\n");
    write(remotes / "origin/new", second + "\n");
    std::filesystem::remove(remotes / "origin/t9");
    check("a new file and a deleted one");
    repo.git({"update-ref", "refs/remotes/origin/packed", second});
    repo.git({"pack-refs", "--all"});
    check("packed entries changed");
    write(remotes / "origin/HEAD", second + "\n");
    write(remotes / "origin/t10", "ref: refs/remotes/origin/t11\n");
    check("a symbolic reference made direct and a direct one symbolic");

    // An account that does not read as this version's is ignored, and written again.
    for (const auto& [what, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"cut short", "QMREFS"}, {"another version", "QMREFS\n\x02"}, {"garbage", std::string(4096, 'x')}}) {
        write(cache, bytes);
        write(remotes / "origin/t12", second + "\n");
        check(what.c_str());
    }
    // Written again where this size of account is kept: its own file or a shared one.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(kept), std::filesystem::directory_iterator()), 1);
    const std::filesystem::path rewritten = std::filesystem::directory_iterator(kept)->path();
    std::string damaged;
    {
        std::ifstream in(rewritten, std::ios::binary);
        damaged.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(damaged.size(), 200u);
    damaged[damaged.size() / 2] ^= 0x20;
    write(rewritten, damaged);
    write(remotes / "origin/t13", second + "\n");
    check("one byte damaged");
}

// The accounts of many small folders share a few files, however many repositories there are;
// damage to one of those, and two processes saving into them at once, cost a fresh read, never
// a wrong one.
TEST(ReferenceFiles, SmallAccountsShareAFewFiles) {
    test::TempEnv env;
    test::TempDir dir;
    constexpr int kRepos = 40;
    std::vector<std::unique_ptr<test::GitRepo>> repos;
    for (int r = 0; r < kRepos; ++r) {
        repos.push_back(std::make_unique<test::GitRepo>(dir.path() / ("r" + std::to_string(r))));
        repos.back()->commit_file("a.txt", std::to_string(r) + "\n", "first");
        for (int b = 0; b < 3; ++b) repos.back()->git({"branch", "b" + std::to_string(b)});
    }
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        for (const auto& repo : repos) {
            const auto read = read_direct_references((repo->path() / ".git").string(), "refs/heads/");
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(names(*read), git_listing(*repo, "refs/heads/"));
        }
    };
    check("first read");
    const std::filesystem::path kept = env.data_home() / "zorvharbor/quillmoor/cache/references";
    auto kept_files = [&] {
        std::vector<std::filesystem::path> out;
        for (const auto& entry : std::filesystem::directory_iterator(kept)) out.push_back(entry.path());
        return out;
    };
    EXPECT_LE(kept_files().size(), 16u);
    EXPECT_GT(kept_files().size(), 1u);
    for (const auto& repo : repos) repo->git({"branch", "-f", "b1", "HEAD"});
    check("read again");

    // Damage of every kind a log can hold: a record cut short, garbage, a flipped byte.
    int n = 0;
    for (const auto& file : kept_files()) {
        std::string bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_GT(bytes.size(), 40u);
        switch (n++ % 3) {
            case 0: bytes.resize(bytes.size() - 7); break;
            case 1: bytes += std::string(300, 'x'); break;
            case 2: bytes[bytes.size() / 2] ^= 0x20; break;
        }
        write(file, bytes);
    }
    for (const auto& repo : repos) repo->commit_file("a.txt", "changed\n", "second");
    check("after damage");
    check("after damage, read again");

    // Two processes reading (and so saving) at once, while the branches move.
    std::vector<pid_t> children;
    for (int c = 0; c < 2; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int round = 0; round < 30 && ok; ++round) {
                for (const auto& repo : repos) {
                    const auto read = read_direct_references((repo->path() / ".git").string(), "refs/heads/");
                    // A branch replaced while it is looked at leaves the read to the library.
                    ok = ok && (!read || read->size() == 4);
                }
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (int round = 0; round < 3; ++round)
        for (const auto& repo : repos) repo->git({"branch", "-f", "b2", round % 2 ? "HEAD~1" : "HEAD"});
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    check("after two processes");
    EXPECT_LE(kept_files().size(), 16u);
}

using test::PipeWatch;

std::vector<std::string> branch_names(const BranchList& list) {
    std::vector<std::string> out;
    for (const BranchInfo& b : list.local) out.push_back(b.name);
    for (const BranchInfo& b : list.remote) out.push_back(b.name);
    return out;
}

TEST(IrregularReferenceFiles, AreJudgedWithoutBeingOpened) {
    enum class Shape { pipe, socket, link_to_pipe };
    struct Row {
        const char* place;  // under .git
        Shape shape;
        // The name the refusal gives; none where the listings pass the file over instead.
        const char* refused_as;
        // Read from a linked work tree, whose own Git folder holds a name of capitals outside refs/.
        bool worktree = false;
    };
    const Row rows[] = {
        {"HEAD", Shape::pipe, "HEAD"},
        {"HEAD", Shape::socket, "HEAD"},
        {"HEAD", Shape::link_to_pipe, "HEAD"},
        {"refs/heads/main", Shape::pipe, "refs/heads/main"},
        {"refs/heads/main", Shape::socket, "refs/heads/main"},
        {"refs/heads/main", Shape::link_to_pipe, "refs/heads/main"},
        {"packed-refs", Shape::pipe, "packed-refs"},
        {"packed-refs", Shape::socket, "packed-refs"},
        {"packed-refs", Shape::link_to_pipe, "packed-refs"},
        // HEAD names a symbolic branch naming main: followed as git follows it.
        {"refs/heads/aliased", Shape::pipe, "refs/heads/aliased"},
        // HEAD -> refs/heads/via -> a name outside refs/, which git reads in the Git folder.
        {"FOO", Shape::pipe, "FOO"},
        {"FOO", Shape::link_to_pipe, "FOO"},
        {"foo/bar", Shape::socket, "foo/bar"},
        {"FOO", Shape::pipe, "FOO", true},
        {"foo", Shape::pipe, "foo", true},
        {"refs/heads/x", Shape::pipe, nullptr},
        {"refs/heads/x", Shape::socket, nullptr},
        {"refs/heads/x", Shape::link_to_pipe, nullptr},
        {"refs/tags/t", Shape::pipe, nullptr},
        {"refs/tags/t", Shape::link_to_pipe, nullptr},
        {"refs/remotes/origin/y", Shape::pipe, nullptr},
    };
    test::TempEnv env;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.place) + " as shape " + std::to_string(static_cast<int>(row.shape)) +
                     (row.worktree ? " in a linked work tree" : ""));
        test::TempDir dir;
        test::GitRepo repo(dir.path() / "r");
        repo.commit_file("a.txt", "1\n", "first");
        repo.git({"branch", "x"});
        repo.git({"branch", "kept"});
        repo.git({"tag", "t"});
        repo.git({"update-ref", "refs/remotes/origin/y", "HEAD"});
        repo.git({"pack-refs", "--all"});
        repo.git({"update-ref", "refs/heads/loose", "HEAD"});
        const std::filesystem::path git_dir = repo.path() / ".git";
        std::filesystem::path place = git_dir / row.place;
        std::filesystem::path head_dir = git_dir;
        if (row.worktree) {
            repo.git({"worktree", "add", "-q", (dir.path() / "w").string(), "-b", "w"});
            head_dir = git_dir / "worktrees" / "w";
            if (std::string_view(row.place).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos)
                place = head_dir / row.place;
        }
        if (std::string_view(row.place) == "refs/heads/aliased") {
            // HEAD -> refs/heads/via -> refs/heads/aliased, the last a pipe.
            repo.git({"symbolic-ref", "refs/heads/via", "refs/heads/aliased"});
            repo.git({"symbolic-ref", "HEAD", "refs/heads/via"});
        } else if (!std::string_view(row.place).starts_with("refs/") && std::string_view(row.place) != "HEAD" &&
                   std::string_view(row.place) != "packed-refs") {
            write(git_dir / "refs" / "heads" / "via", std::string("ref: ") + row.place + "\n");
            write(head_dir / "HEAD", "ref: refs/heads/via\n");
        }
        std::filesystem::remove(place);
        std::filesystem::create_directories(place.parent_path());
        std::optional<PipeWatch> watch;
        if (row.shape == Shape::socket) {
            ASSERT_EQ(::mknod(place.c_str(), S_IFSOCK | 0644, 0), 0);
        } else {
            const std::filesystem::path pipe = row.shape == Shape::pipe ? place : dir.path() / "pipe";
            ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
            if (row.shape == Shape::link_to_pipe) std::filesystem::create_symlink(pipe, place);
            watch.emplace(pipe);
        }
        const std::string path = (row.worktree ? dir.path() / "w" : repo.path()).string();
        if (row.refused_as) {
            const std::string words = std::string(row.refused_as) + " is not a regular file but ";
            auto refuses = [&](const char* call, auto&& f) {
                SCOPED_TRACE(call);
                try {
                    f();
                    ADD_FAILURE() << "not refused";
                } catch (const AppError& e) {
                    EXPECT_NE(e.text().find(words), std::string::npos) << e.text();
                    EXPECT_NE(e.text().find(place.string()), std::string::npos) << e.text();
                }
            };
            refuses("open", [&] { open_repo(path); });
            refuses("status", [&] { repo_status_summary(path); });
            refuses("branches", [&] { repo_branch_list(path); });
            refuses("tags", [&] { repo_tag_list(path); });
            // Opens of their own, each reading HEAD next (and the push running git there).
            refuses("editor", [&] { editor_refs(path); });
            refuses("push target", [&] { push_target_without_upstream(path); });
            refuses("branch at HEAD", [&] { create_branch_at_head_body(path, "new"); });
            refuses("switch -c", [&] { checkout_branch(path, "new", true); });
        } else {
            const RepoStatus status = repo_status_summary(path);
            EXPECT_EQ(status.branch, std::optional<std::string>("main"));
            const std::vector<std::string> branches = branch_names(repo_branch_list(path));
            for (const char* name : {"main", "kept", "loose"})
                EXPECT_NE(std::find(branches.begin(), branches.end(), name), branches.end()) << name;
            const std::string shown = std::string(row.place).substr(std::string(row.place).find('/', 5) + 1);
            EXPECT_EQ(std::find(branches.begin(), branches.end(), shown), branches.end());
            EXPECT_EQ(std::find(branches.begin(), branches.end(), "origin/" + shown), branches.end());
            for (const TagInfo& tag : repo_tag_list(path)) EXPECT_NE(tag.name, shown);
        }
        if (watch) EXPECT_FALSE(watch->opened()) << "the pipe was opened";
    }
}

// A nested repository whose HEAD, its branch or packed-refs is a named pipe is read without the
// pipe being opened: the library passes such a file over as git does, so the folder's version is
// the commit a plain file there names, and none where the pipe stood for it. Its staging, which
// git's add would wait on the pipe in for ever, is refused naming the file, the index and the
// hook beside it untouched, the folder tracked or not.
TEST(IrregularReferenceFiles, AreNotOpenedInANestedRepository) {
    struct Row {
        const char* place;
        bool packed;  // the branch kept in packed-refs alone
        bool told;
        bool tracked = false;  // the folder committed in the outer repository
        bool hook = false;     // a post-index-change hook stands in the outer one
    };
    const Row rows[] = {
        {"HEAD", false, false},
        {"refs/heads/main", false, false},
        {"packed-refs", false, true},
        {"packed-refs", true, false},
        {"HEAD", false, false, true},
        {"packed-refs", false, true, true},
        {"HEAD", false, false, false, true},
        {"refs/heads/main", false, false, true, true},
    };
    test::TempEnv env;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.place) + (row.packed ? " packed" : "") + (row.tracked ? " tracked" : "") +
                     (row.hook ? " hook" : ""));
        test::TempDir dir;
        test::GitRepo outer(dir.path() / "outer");
        outer.commit_file("a.txt", "1\n", "first");
        test::GitRepo nested(outer.path() / "sub");
        nested.commit_file("b.txt", "1\n", "first");
        if (row.packed) nested.git({"pack-refs", "--all"});
        if (row.tracked) {
            outer.git({"add", "sub"});
            outer.git({"commit", "-q", "-m", "sub"});
            nested.commit_file("b.txt", "2\n", "second");
        }
        const std::filesystem::path record = dir.path() / "hook-ran";
        if (row.hook) {
            const std::filesystem::path hook = outer.path() / ".git" / "hooks" / "post-index-change";
            write(hook, "#!/bin/sh\ntouch '" + record.string() + "'\n");
            std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
        }
        const std::string path = outer.path().string();
        ASSERT_TRUE(diff_side_in_workdir(path, "sub").has_value());
        const std::filesystem::path pipe = nested.path() / ".git" / row.place;
        std::filesystem::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        PipeWatch watch(pipe);
        EXPECT_EQ(diff_side_in_workdir(path, "sub").has_value(), row.told);
        auto bytes = [](const std::filesystem::path& file) {
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::string index = bytes(outer.path() / ".git" / "index");
        try {
            stage_paths(path, {"sub"});
            ADD_FAILURE() << "not refused";
        } catch (const AppError& e) {
            EXPECT_NE(e.text().find(std::string(row.place) + " is not a regular file but a named pipe: " + pipe.string()),
                      std::string::npos)
                << e.text();
        }
        EXPECT_TRUE(bytes(outer.path() / ".git" / "index") == index) << "the index was written";
        EXPECT_FALSE(std::filesystem::exists(record)) << "the hook ran";
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
    }
}

// A git child that reads every reference is not run where a loose one is a named pipe or a
// socket, which it would wait on for ever (a pipe) or fail on; one reading none of them runs. The
// command is found past git's own options, in the repository they name. A merge ("merge" rows,
// made as git makes them) is refused where git's own would wait on the pipe, and made (by git)
// where git reads no reference the pipe stands for.
TEST(IrregularReferenceFiles, StopTheGitChildrenReadingEveryReference) {
    struct Row {
        const char* place;  // under r/.git
        std::vector<std::string> args;
        bool refused;
        const char* from = "r";  // the folder the run is given, under the test's own
        bool socket = false;
        const char* unborn = nullptr;  // the branch yet to be born HEAD names, the index emptied
        int links = 0;  // branches beside the pipe that are links to a file naming a commit
    };
    const Row rows[] = {
        {"refs/heads/x", {"for-each-ref"}, true},
        {"refs/tags/deep/t", {"fetch", "origin"}, true},
        {"refs/remotes/origin/y", {"pack-refs", "--all"}, true},
        {"refs/bisect/bad", {"for-each-ref"}, true},
        {"refs/heads/x", {"for-each-ref"}, true, "r", true},
        {"refs/heads/x", {"-c", "color.ui=never", "for-each-ref"}, true},
        // Listed in any order: no link among them hides the pipe.
        {"refs/heads/x", {"for-each-ref"}, true, "r", false, nullptr, 20},
        {"refs/heads/x", {"--no-pager", "-c", "a.b=c", "gc"}, true},
        {"refs/heads/x", {"-C", "r", "--literal-pathspecs", "for-each-ref"}, true, "."},
        {"refs/heads/x", {"--git-dir=r/.git", "for-each-ref"}, true, "."},
        {"refs/heads/x", {"--git-dir", ".git", "-C", "r", "for-each-ref"}, true, "."},
        {"refs/heads/x", {"-C", "remote", "for-each-ref"}, false, "."},
        {"refs/heads/x", {"-c", "gc.auto=0", "gc", "--auto"}, false},
        {"refs/heads/x", {"gc", "--auto"}, false},
        {"refs/heads/x", {"rev-parse", "HEAD"}, false},
        // The backups' bundle of every reference, whose git child is the bundle's own.
        {"refs/heads/x", {"bundle", "create", "b.bundle", "--all"}, true},
        {"refs/remotes/origin/y", {"bundle", "create", "b.bundle", "--all"}, true, "r", true},
        // git finds the repository reading HEAD, and its branch and packed-refs after it.
        {"HEAD", {"ls-remote", "origin"}, true},
        {"packed-refs", {"submodule", "update"}, true},
        {"refs/heads/main", {"-c", "a.b=c", "ls-remote", "origin"}, true},
        {"HEAD", {"clone", "-q", "remote", "copy"}, false, "."},
        // A name that is no commit: git's suggestions of others read every reference.
        {"refs/heads/x", {"merge", "nosuch"}, true},
        {"refs/remotes/origin/z", {"merge", "nosuch"}, true},
        // Into a branch yet to be born: git reads only the references in its way.
        {"refs/heads/x", {"merge", "main"}, false, "r", false, "refs/heads/fresh"},
        {"refs/heads/fresh/a", {"merge", "main"}, true, "r", false, "refs/heads/fresh"},
        {"refs/heads/pa", {"merge", "main"}, true, "r", false, "refs/heads/pa/b"},
        {"refs/heads/pa", {"merge", "main"}, true, "r", true, "refs/heads/pa/b"},
    };
    test::TempEnv env;
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& arg : row.args) shown += " " + arg;
        SCOPED_TRACE(std::string(row.place) + shown + (row.socket ? " (a socket)" : ""));
        test::TempDir dir;
        test::GitRepo remote(dir.path() / "remote");
        remote.commit_file("a.txt", "1\n", "first");
        test::GitRepo repo(dir.path() / "r");
        repo.commit_file("a.txt", "1\n", "first");
        repo.git({"remote", "add", "origin", remote.path().string()});
        const std::filesystem::path place = repo.path() / ".git" / row.place;
        if (row.unborn) {
            repo.git({"symbolic-ref", "HEAD", row.unborn});
            repo.git({"rm", "-q", "--cached", "a.txt"});
            std::filesystem::remove(repo.path() / "a.txt");
        }
        std::filesystem::remove(place);
        std::filesystem::create_directories(place.parent_path());
        if (row.links) write(dir.path() / "plain", repo.git({"rev-parse", "HEAD"}));
        for (int i = 0; i < row.links; ++i)
            std::filesystem::create_symlink(dir.path() / "plain", place.parent_path() / ("l" + std::to_string(i)));
        std::optional<PipeWatch> watch;
        if (row.socket) {
            ASSERT_EQ(::mknod(place.c_str(), S_IFSOCK | 0644, 0), 0);
        } else {
            ASSERT_EQ(::mkfifo(place.c_str(), 0644), 0);
            watch.emplace(place);
        }
        std::string op;
        for (std::size_t i = 0; i < row.args.size() && op.empty(); ++i) {
            if (row.args[i] == "-c" || row.args[i] == "-C" || row.args[i] == "--git-dir") ++i;
            else if (!row.args[i].starts_with('-')) op = row.args[i];
        }
        try {
            const std::string at = (dir.path() / row.from).lexically_normal().string();
            const auto bundled = [&] {
                (void)sync::git_bundle_all_to_file(at, dir.path() / row.args[2]);
                return GitOutput{.exit_code = 0};
            };
            const GitOutput ran = op == "merge"    ? merge_like_git(at, row.args)
                                  : op == "bundle" ? bundled()
                                                   : run_git(at, row.args);
            EXPECT_FALSE(row.refused) << "not refused";
            EXPECT_EQ(ran.exit_code, std::optional<int>(0)) << ran.stderr;
            if (row.unborn && !row.refused)
                EXPECT_EQ(repo.git({"rev-parse", row.unborn}), repo.git({"rev-parse", "main"}));
        } catch (const AppError& e) {
            EXPECT_TRUE(row.refused) << e.text();
            const std::string kind = row.socket ? "a socket" : "a named pipe";
            if (op == "ls-remote" || op == "submodule") {
                EXPECT_NE(e.text().find(std::string(row.place) + " is not a regular file but " + kind + ": " +
                                        place.string()),
                          std::string::npos)
                    << e.text();
            } else {
                EXPECT_NE(e.text().find(place.string() + " is not a regular file but " + kind + ". "),
                          std::string::npos)
                    << e.text();
                const std::string reads = op == "merge" ? "git's merge reads it" : "git " + op + " reads every reference";
                EXPECT_NE(e.text().find(reads), std::string::npos) << e.text();
            }
        }
        if (watch) EXPECT_FALSE(watch->opened()) << "the pipe was opened";
    }
}

}  // namespace
}  // namespace qm::git
