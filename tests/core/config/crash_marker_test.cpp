#include "git_repo.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using qm::test::TempEnv;

namespace {

qm::test::CommandResult run_helper() { return qm::test::run_command({QM_CRASH_HELPER}); }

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
