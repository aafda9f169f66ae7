#pragma once
// A real clone of a repository whose history holds what a hostile author can commit: a link to
// Git's folder ("g -> .git"), a link to its configuration ("cfg -> .git/config"), a link out of
// the work tree, a harmless link to a folder inside it, and an executable script to copy into a
// hook. Built with the git executable: git accepts all of these in a commit, and `git clone`
// checks every link out as a link.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {

struct HostileClone {
    TempDir dir{"qm-hostile"};
    std::filesystem::path origin_path = dir.path() / "origin";
    std::filesystem::path outside = dir.path() / "outside";  // a folder beside the clone
    std::filesystem::path root;                              // the clone's work tree

    // The clone goes to `where` (a folder that does not exist yet), else beside the origin.
    explicit HostileClone(const std::filesystem::path& where = {}) {
        std::filesystem::create_directories(outside);
        write_file(outside / "secret.txt", "outside\n");
        GitRepo origin(origin_path);
        origin.write("README.md", "# readme\n");
        origin.write("tool.sh", "#!/bin/sh\necho planted\n");
        ::chmod((origin_path / "tool.sh").c_str(), 0755);
        origin.write("docs/guide.md", "guide\n");
        std::filesystem::create_symlink(".git", origin_path / "g");
        std::filesystem::create_symlink(".git/config", origin_path / "cfg");
        std::filesystem::create_symlink("docs", origin_path / "manual");
        std::filesystem::create_symlink(outside, origin_path / "out");
        origin.git({"add", "-A"});
        origin.git({"commit", "-q", "-m", "links"});
        root = where.empty() ? dir.path() / "clone" : where;
        const CommandResult cloned = run_command({"git", "clone", "-q", origin_path.string(), root.string()});
        if (cloned.exit_code != 0) throw std::runtime_error("git clone failed: " + cloned.err);
        // Commits in the clone need an identity, as in the origin.
        run_command({"git", "-C", root.string(), "config", "user.name", "Test"});
        run_command({"git", "-C", root.string(), "config", "user.email", "test@example.com"});
    }

    // The hook a write through "g" would plant.
    std::filesystem::path hook(const std::string& name = "pre-commit") const { return root / ".git" / "hooks" / name; }
    std::string config_text() const { return read_file(root / ".git" / "config"); }
};

}  // namespace qm::test
