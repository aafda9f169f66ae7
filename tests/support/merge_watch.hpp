#pragma once
// For tests of the merges, pulls and replays that the work tree's writer lands: a `git` first on
// PATH that notes each `git merge`, `git pull` and `git rebase` (or the subcommands given) git
// itself is asked to run and then runs the real git, so a test can tell an operation that went
// through the writer (no such note) from one handed to git; and a clone whose upstream, a bare
// repository on disk, is ahead of it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {

class MergeWatch {
public:
    // `subcommands`: a shell case pattern ("merge|pull|rebase", "cherry-pick|revert").
    explicit MergeWatch(const std::string& subcommands = "merge|pull|rebase") {
        const std::string real = trimmed(run_command({"sh", "-c", "command -v git"}).out);
        std::filesystem::create_directories(dir_.path() / "bin");
        const std::filesystem::path script = dir_.path() / "bin/git";
        write_file(script, "#!/bin/sh\ncase \"$1\" in " + subcommands + ") echo \"$*\" >> '" + log().string() +
                               "' ;; esac\nexec '" + real + "' \"$@\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        old_path_ = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", ((dir_.path() / "bin").string() + ":" + old_path_).c_str(), 1);
    }
    ~MergeWatch() { ::setenv("PATH", old_path_.c_str(), 1); }
    MergeWatch(const MergeWatch&) = delete;
    MergeWatch& operator=(const MergeWatch&) = delete;
    std::filesystem::path log() const { return dir_.path() / "git.log"; }
    // The watched lines git was asked for, one a line.
    std::string calls() const { return std::filesystem::exists(log()) ? read_file(log()) : std::string(); }

private:
    TempDir dir_{"qm-merge-watch"};
    std::string old_path_;
};

// A bare repository at `root`/remote.git holding main with f, a clone of it at `root`/work
// (identity set), and then one more commit on the remote's main (f changed) that the clone has
// not fetched: a pull fast-forwards it.
struct UpstreamAhead {
    explicit UpstreamAhead(const std::filesystem::path& root)
        : remote(root / "remote.git", true), other(root / "other"), work(clone(root)) {
        other.commit_file("f", "1\n2\n3\n", "base");
        other.git({"push", "-q", remote.path().string(), "main"});
        run_command({"git", "clone", "-q", remote.path().string(), (root / "work").string()});
        work.git({"config", "user.name", "Test"});
        work.git({"config", "user.email", "test@example.com"});
        upstream = other.commit_file("f", "1\nupstream\n3\n", "upstream");
        other.git({"push", "-q", remote.path().string(), "main"});
    }
    GitRepo remote, other, work;
    std::string upstream;  // the remote's new tip

private:
    static GitRepo clone(const std::filesystem::path& root) { return GitRepo(root / "work", GitRepo::Existing{}); }
};

}  // namespace qm::test
