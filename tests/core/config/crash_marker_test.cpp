#include <csignal>

#include "core/platform/process.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using qm::test::TempEnv;

namespace {

qm::test::CommandResult run_helper(const std::string& mode = {}) {
    if (mode.empty()) return qm::test::run_command({QM_CRASH_HELPER});
    return qm::test::run_command({QM_CRASH_HELPER, mode});
}

}  // namespace

TEST(CrashMarker, APanicLeavesAnEmptyMarkerAndStillReports) {
    TempEnv env;
    fs::path marker = env.config_home() / "quillmoor" / "last-run-panicked";
    qm::test::write_file(marker, "left from an earlier run");

    auto r = run_helper();
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_NE(r.err.find("helper failed on purpose"), std::string::npos) << r.err;
    ASSERT_TRUE(fs::is_regular_file(marker));
    EXPECT_EQ(fs::file_size(marker), 0u);
}

TEST(CrashMarker, MissingSettingsFolderLeavesNoMarker) {
    TempEnv env;
    auto r = run_helper();
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_NE(r.err.find("helper failed on purpose"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(env.config_home() / "quillmoor"));
}

// Every way a run can die leaves the marker, and a task's exception leaves it while the process
// goes on.
TEST(CrashMarker, SignalsTerminateAndEscapingTaskExceptionsLeaveTheMarker) {
    struct Case {
        const char* mode;
        int exit_code;
        const char* says;
    } cases[] = {
        {"signal", 128 + SIGSEGV, "fatal signal"},
        {"terminate", 101, "thread failed on purpose"},
        {"task", 0, "task failed on purpose"},
    };
    for (const auto& c : cases) {
        TempEnv env;
        fs::create_directories(env.program_config_dir());
        auto r = run_helper(c.mode);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.mode << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.mode << ": " << r.err;
        EXPECT_TRUE(fs::is_regular_file(env.program_config_dir() / "last-run-panicked")) << c.mode;
    }
}

// A fatal signal ends the process at once with the marker left and one note, whoever installed
// a handler for it before or after ours (a handler that calls ours and returns brought the fault
// back without end). The helper is given ten seconds and a megabyte of output: a process still
// running then, or writing more, is the fault.
TEST(CrashMarker, AFatalSignalEndsTheProcessWhateverOtherHandlersDo) {
    for (const char* mode : {"signal", "chained", "replaced"}) {
        SCOPED_TRACE(mode);
        TempEnv env;
        fs::create_directories(env.program_config_dir());
        qm::process::Command helper;
        helper.program = QM_CRASH_HELPER;
        helper.args = {mode};
        helper.timeout = std::chrono::seconds(10);
        helper.output_limit = 1 << 20;
        auto run = qm::process::run(helper);
        ASSERT_TRUE(run.has_value());
        EXPECT_FALSE(run->timed_out);
        EXPECT_FALSE(run->over_limit);
        EXPECT_EQ(run->signal, SIGSEGV) << run->err.substr(0, 200);
        std::size_t notes = 0;
        for (std::size_t at = 0; (at = run->err.find("quillmoor: fatal signal", at)) != std::string::npos; ++at) ++notes;
        EXPECT_EQ(notes, 1u);
        EXPECT_TRUE(fs::is_regular_file(env.program_config_dir() / "last-run-panicked"));
    }
}
