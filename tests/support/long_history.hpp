#pragma once
// Long histories for the tests of the history helper (core/platform/helper_process), and the
// helper built beside the program behind a script that notes its starts.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/platform/helper_process.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {

// A history of `commits` commits a minute apart from 1700000060 on (a side branch merged every 50,
// a document changed every 100) whose pack also holds `blobs`
// further objects, made by git fast-import: a long history as the helper's choice counts it.
inline void make_history(const GitRepo& repo, int commits, int blobs) {
    std::string s;
    for (int b = 0; b < blobs; ++b) s += fmt::format("blob\ndata {}\n{}\n", std::to_string(b).size(), b);
    for (int c = 1; c <= commits; ++c) {
        const std::string branch = c % 50 == 25 ? "side" : "main";
        s += fmt::format("commit refs/heads/{}\nmark :{}\ncommitter Ann <a@example.com> {} +0000\ndata 9\nchange {:02}\n",
                         branch, c, 1700000000 + c * 60, c % 100);
        if (c == 25) s += "from :24\n";
        if (branch == "main" && c % 50 == 0) s += fmt::format("merge :{}\n", c - 25);
        s += fmt::format("M 644 inline {}.txt\ndata {}\n{}\n", branch, std::to_string(c).size(), c);
        if (c % 100 == 7) s += fmt::format("M 644 inline docs/guide.md\ndata {}\n{}\n", std::to_string(c).size(), c);
    }
    const auto r = run_command({"git", "fast-import", "--quiet"}, repo.path(), s);
    if (r.exit_code != 0) throw std::runtime_error("fast-import: " + r.err);
    repo.git({"reset", "-q", "--hard"});
}

// The helper built beside the program, behind a script that notes each start's arguments in
// `calls` (a line each) and runs `body` first.
inline std::filesystem::path noting_helper(const TempEnv& env, const std::filesystem::path& calls,
                                           const std::string& body = {}) {
    const std::filesystem::path script = env.root() / "helper.sh";
    const std::filesystem::path real = build_dir() / "bin" / platform::kHistoryHelperName;
    write_file(script, fmt::format("#!/bin/sh\necho \"$@\" >> '{}'\n{}exec '{}' \"$@\"\n", calls.string(), body, real.string()));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// The helper set for the scope's life.
struct HelperScope {
    explicit HelperScope(const std::filesystem::path& program) { platform::set_history_helper(program); }
    ~HelperScope() { platform::set_history_helper(std::nullopt); }
};

// What the noting helper noted: the first argument of each start, one a line.
inline std::string calls_of(const std::filesystem::path& calls) {
    if (!std::filesystem::exists(calls)) return {};
    std::string firsts;
    const std::string noted = read_file(calls);
    for (std::size_t at = 0, end; at < noted.size(); at = end + 1) {
        end = noted.find('\n', at);
        if (end == std::string::npos) end = noted.size();
        const std::string_view line = std::string_view(noted).substr(at, end - at);
        firsts.append(line.substr(0, line.find(' '))).push_back('\n');
    }
    return firsts;
}

// A long history of `commits` commits, and where the noting helper notes its starts.
struct LongHistory {
    explicit LongHistory(int commits) { make_history(repo, commits, 100'000); }
    TempEnv env;
    GitRepo repo{env.root() / "r"};
    const std::string path = repo.path().string();
    const std::filesystem::path calls = env.root() / "calls";
};

}  // namespace qm::test
