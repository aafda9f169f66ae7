#pragma once
// A repository as a user gets it from elsewhere: its files, some of them programs planted to run
// in place of the user's own tools, committed to an origin and cloned with `git clone`.
#include <filesystem>
#include <string>
#include <vector>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {

struct PlantedFile {
    std::string rel;
    std::string text;
    bool executable = false;
};

// A shell script that leaves `marker` behind and prints "planted": proof that it ran.
inline std::string planted_program(const std::filesystem::path& marker) {
    return "#!/bin/sh\necho planted >> '" + marker.string() + "'\necho planted\n";
}

// Commits `files` to a repository at `where`/origin and clones it to `where`/clone; the clone's
// canonical path.
inline std::filesystem::path planted_clone(const std::filesystem::path& where, const std::vector<PlantedFile>& files) {
    namespace fs = std::filesystem;
    GitRepo origin(where / "origin");
    for (const PlantedFile& f : files) {
        write_file(origin.path() / f.rel, f.text);
        if (f.executable) fs::permissions(origin.path() / f.rel, fs::perms(0755));
    }
    origin.git({"add", "-A"});
    origin.git({"commit", "-q", "-m", "A project with tools of its own"});
    const CommandResult cloned = run_command({"git", "clone", "-q", origin.path().string(), (where / "clone").string()});
    if (cloned.exit_code != 0) throw std::runtime_error("git clone failed: " + cloned.err);
    return fs::canonical(where / "clone");
}

}  // namespace qm::test
