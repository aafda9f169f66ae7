#pragma once
// A repository of the benchmark's real shape (bench/git/make_repo.py --shape real): merges on the
// main line nearly everywhere, topics from older points merged into an integration branch first,
// a maintenance branch merged over and over, histories of their own merged in under a folder,
// files moved across folders, commits dated before their parents, tags and remote-tracking
// branches. Made by the benchmark's own generator, so the tests see the shape the timings see.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {

// The generator's busy file (changed by about one commit in forty) and rare file (a handful of
// commits in the whole history), both at the top and never moved.
inline constexpr const char* kRealBusyFile = "dispatch.c";
inline constexpr const char* kRealRareFile = "distance.c";

// Makes the repository at `out` (which must not exist); false (with a test failure) when the
// generator fails.
inline bool make_real_history(const std::filesystem::path& out, int files, int commits, int seed = 1) {
    const CommandResult made = run_command({"python3", (source_dir() / "bench/git/make_repo.py").string(), out.string(),
                                            "--files", std::to_string(files), "--folders", "10", "--commits",
                                            std::to_string(commits), "--shape", "real", "--seed", std::to_string(seed)});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return made.exit_code == 0;
}

}  // namespace qm::test
