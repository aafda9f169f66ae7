#pragma once
// Shared set-up of the Git engine's tests.
//
// The editor scripts' path is computed once per process, so the whole binary shares one set of
// HOME and XDG folders (ProcessEnv); each test adds its own folders under a TempDir and changes
// single variables with ScopedVar. FakeGit puts a shell script named `git` first on PATH.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "offline_scope.hpp"
#include "git/editor_scripts.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {

class ProcessEnv : public ::testing::Environment {
public:
    void SetUp() override {
        env_ = new TempEnv();
        write_file(env_->root() / "gitconfig", "");
        env_->set("GIT_CONFIG_GLOBAL", (env_->root() / "gitconfig").string());
        // Pins the editor scripts to this binary's cache folder before any test runs.
        git::noop_editor_path();
    }
    void TearDown() override {
        delete env_;
        env_ = nullptr;
    }
    static TempEnv& env() { return *env_; }

private:
    static inline TempEnv* env_ = nullptr;
};

inline std::filesystem::path executable(const std::filesystem::path& path, const std::string& text) {
    write_file(path, text);
    ::chmod(path.c_str(), 0755);
    return path;
}

// A `git` that logs each call's arguments (one line each) and then runs `body` (sh). It answers
// the credential step's own questions ("config" and "--exec-path") like a Git without helpers
// configured whose exec folder holds the libsecret helper, and logs nothing for them.
class FakeGit {
public:
    explicit FakeGit(const std::string& body) {
        std::filesystem::path root = dir_.path();
        executable(root / "exec/git-credential-libsecret", "#!/bin/sh\nexit 0\n");
        executable(root / "bin/git", "#!/bin/sh\n"
                                     "case \"$1\" in\n"
                                     "  config) exit 1 ;;\n"
                                     "  --exec-path) echo '" + (root / "exec").string() + "'; exit 0 ;;\n"
                                     "esac\n"
                                     "printf '%s\\n' \"$*\" >> '" + log().string() + "'\n" + body);
    }
    std::filesystem::path log() const { return dir_.path() / "git.log"; }
    // The argument lines of the calls so far.
    std::vector<std::string> calls() const { return split(read_file(log()), '\n'); }
    const std::filesystem::path& root() const { return dir_.path(); }

private:
    TempDir dir_{"qm-fake-git"};

public:
    // Declared after dir_: the script must exist before PATH points at it.
    ScopedVar path{"PATH", (dir_.path() / "bin").string() + ":/usr/bin:/bin"};
};

}  // namespace qm::test
