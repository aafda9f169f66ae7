#pragma once
// Shared set-up of the editor Git view's tests: a repository made by git, texts of numbered
// lines, and a way to call a command body and read its one answer (capture.hpp).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "git_env.hpp"
#include "capture.hpp"
#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "git_repo.hpp"
#include "core/call/wrapper.hpp"
#include "core/records/record.hpp"
#include "temp_env.hpp"

namespace qm::test {

// "prefix1\nprefix2\n...prefixN\n"
inline std::string numbered_lines(int n, const std::string& prefix = "line") {
    std::string text;
    for (int i = 1; i <= n; ++i) text += prefix + std::to_string(i) + "\n";
    return text;
}

// `lines` numbered lines with the lines listed in `changed` (1-based) replaced.
inline std::string with_changes(int lines, std::initializer_list<int> changed) {
    std::string text;
    for (int i = 1; i <= lines; ++i) {
        bool is_changed = std::find(changed.begin(), changed.end(), i) != changed.end();
        text += (is_changed ? "changed" : "line") + std::to_string(i) + "\n";
    }
    return text;
}

struct EditorRepo {
    TempDir dir{"qm-editor"};
    GitRepo repo{dir.path() / "repo"};
    // The canonical repository folder, as the commands report it.
    std::filesystem::path root() const { return std::filesystem::canonical(repo.path()); }
    std::string path() const { return repo.path().string(); }
};

// The AppError text a call throws; "(no error)" when it returns.
template <class F>
std::string error_text(F&& f) {
    return error_of(std::forward<F>(f), "(no error)");
}

}  // namespace qm::test

// Failed comparisons of records print their JSON.
namespace qm::repo {
template <records::DeclaredRecord T>
void PrintTo(const T& value, std::ostream* os) {
    *os << records::to_json(value);
}
}  // namespace qm::repo

namespace qm::ide {
template <records::DeclaredRecord T>
void PrintTo(const T& value, std::ostream* os) {
    *os << records::to_json(value);
}
}  // namespace qm::ide
