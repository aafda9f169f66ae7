#pragma once
// Small helpers shared by the branch, stash and tag tests.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git_repo.hpp"

namespace qm::test {

inline std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Splits on `sep`, dropping one trailing empty piece.
inline std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The AppError `f` throws; a test failure when it throws none.
inline AppError error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e;
    }
    ADD_FAILURE() << "no AppError was thrown";
    return AppError::other("<none>");
}

// `git` with extra environment variables (through env(1)).
inline std::string git_with_env(const GitRepo& repo, const std::vector<std::string>& env,
                                const std::vector<std::string>& args) {
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back("git");
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = run_command(argv, repo.path());
    if (r.exit_code != 0) ADD_FAILURE() << "git failed: " << r.err;
    return r.out;
}

inline std::string rev(const GitRepo& repo, const std::string& revision) { return trimmed(repo.git({"rev-parse", revision})); }

inline std::vector<std::string> stash_subjects(const GitRepo& repo) {
    return split(repo.git({"stash", "list", "--format=%gs"}), '\n');
}

}  // namespace qm::test
