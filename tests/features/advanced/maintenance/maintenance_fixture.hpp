#pragma once
// Shared set-up of the maintenance tests: real repositories under a temporary folder, a `git`
// first on PATH that logs each call's arguments and then runs the real Git, and the audit
// entries of today.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/advanced/bandwidth_history.hpp"
#include "features/advanced/maintenance/preferences.hpp"
#include "features/security/audit.hpp"
#include "clock.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {

// Logs "$*" of every call but the credential step's own questions, then runs /usr/bin/git.
class LoggingGit {
public:
    LoggingGit() {
        executable(dir_.path() / "bin/git", "#!/bin/sh\n"
                                            "case \"$1\" in config|--exec-path) ;; *) printf '%s\\n' \"$*\" >> '" +
                                                log().string() + "' ;; esac\n"
                                                "if [ -e '" + fail_marker().string() + "' ] && [ \"$1\" = gc ]; then "
                                                "echo 'fatal: gc refused' >&2; exit 3; fi\n"
                                                "exec /usr/bin/git \"$@\"\n");
    }
    std::filesystem::path log() const { return dir_.path() / "git.log"; }
    // While this file exists, every `git gc` fails.
    std::filesystem::path fail_marker() const { return dir_.path() / "fail-gc"; }
    std::vector<std::string> calls() const { return split(read_file(log()), '\n'); }

private:
    TempDir dir_{"qm-logging-git"};

public:
    ScopedVar path{"PATH", (dir_.path() / "bin").string() + ":/usr/bin:/bin"};
};

class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        advanced::reset_maintenance_preferences_for_tests();
        advanced::reset_bandwidth_history_for_tests();
    }
    void TearDown() override {
        advanced::reset_maintenance_preferences_for_tests();
        advanced::reset_bandwidth_history_for_tests();
    }
    std::filesystem::path place(const std::string& name) const { return dir_.path() / name; }
    GitRepo repo(const std::string& name, int commits = 1) const {
        GitRepo r(place(name));
        for (int i = 0; i < commits; ++i)
            r.commit_file("f" + std::to_string(i) + ".txt", "content " + std::to_string(i) + "\n", "c" + std::to_string(i));
        return r;
    }
    // Today's audit entries of `action`.
    static std::vector<security::SecurityAuditEntry> audited(const std::string& action) {
        std::vector<security::SecurityAuditEntry> found;
        for (auto& e : security::read_whole_audit_day(today()))
            if (e.action == action) found.push_back(e);
        return found;
    }

    TempDir dir_{"qm-maintenance"};
    // The program's data folder (preferences, bandwidth history, audit trail) of this test alone.
    ScopedVar data_home_{"XDG_DATA_HOME", (dir_.path() / "data").string()};
};

}  // namespace qm::test
