#pragma once
// Fake command-line programs for tests: shell scripts written to a private bin folder that stands
// first on PATH while the object lives, so code that looks a program up on PATH finds the fake.
// The rest of PATH stays behind it, so the scripts can use sh, cat, sleep and the like.
//
//   test::FakeAgentBin bin;
//   bin.write("codex", R"(
//   case "$1" in
//     --version) echo "codex 1.0" ;;
//     login) echo "Logged in using ChatGPT" ;;
//   esac
//   )");
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "temp_env.hpp"

namespace qm::test {

class FakeAgentBin {
public:
    FakeAgentBin() : dir_("qm-fake-agent") {
        if (const char* old = std::getenv("PATH")) saved_path_ = old;
        std::filesystem::create_directories(bin());
        ::setenv("PATH", (bin().string() + ":" + saved_path_.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    ~FakeAgentBin() {
        if (saved_path_) ::setenv("PATH", saved_path_->c_str(), 1);
        else ::unsetenv("PATH");
    }
    FakeAgentBin(const FakeAgentBin&) = delete;
    FakeAgentBin& operator=(const FakeAgentBin&) = delete;

    // The folder first on PATH.
    std::filesystem::path bin() const { return dir_.path() / "bin"; }
    // A folder beside it for whatever the scripts record (arguments, input, process ids).
    std::filesystem::path scratch() const {
        std::filesystem::create_directories(dir_.path() / "scratch");
        return dir_.path() / "scratch";
    }

    // Writes `body` as the executable script `name` ("#!/bin/sh" is put in front) and answers
    // its path. Writing the same name again replaces the script.
    std::filesystem::path write(const std::string& name, const std::string& body, mode_t mode = 0755) const {
        const std::filesystem::path path = bin() / name;
        std::filesystem::remove(path);
        write_file(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), mode);
        return path;
    }

private:
    TempDir dir_;
    std::optional<std::string> saved_path_;
};

}  // namespace qm::test
