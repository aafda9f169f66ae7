/*
 * Starts the add-on host in a prepared environment and checks which folder it settles on and which
 * errors it logs on the way. Three places are tried in turn: the root under an absolute APPDATA or
 * else the configuration folder, a recovery folder beside it, and a new folder under TMPDIR. The
 * tests block these one after another, until nothing is left and the error reaches the caller as
 * an exception. Variables and blocking files have to be in place before the host starts.
 */
#include "features/addons/host/host.hpp"

#include "core/error/app_error.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using qm::test::LogCapture;
using qm::test::TempEnv;
using qm::test::write_file;

namespace {

// Only the start of a logged message is compared with these texts, because the cause that follows
// varies.
const char* kRecoveryWarning = "extension host initialization failed; starting with an empty recovery registry: ";
const char* kTemporaryWarning = "extension recovery registry failed; starting from a temporary empty host: ";

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST(ExtensionHost, BuiltOnTheRootUnderTheConfigurationFolder) {
    TempEnv env;
    env.set("APPDATA", std::nullopt);
    LogCapture logs;
    auto host = qm::addons::init_extension_host();
    EXPECT_EQ(host->root(), env.config_home() / "quillmoor" / "extensions");
    EXPECT_TRUE(fs::is_directory(host->root()));
    EXPECT_TRUE(logs.messages(spdlog::level::err).empty());
}

TEST(ExtensionHost, EmptyOrRelativeAppDataIsIgnored) {
    TempEnv env;
    // Neither value is an absolute path, so both must lead to the same root as an unset APPDATA.
    for (const char* value : {"", "relative/appdata"}) {
        env.set("APPDATA", std::string(value));
        EXPECT_EQ(qm::addons::extensions_root_dir(), env.config_home() / "quillmoor" / "extensions") << value;
    }
}

TEST(ExtensionHost, UnusableRootFallsBackToAFreshRecoveryFolderBesideIt) {
    TempEnv env;
    env.set("APPDATA", std::nullopt);
    fs::path quillmoor = env.config_home() / "quillmoor";
    // A regular file holds the root's name, so no directory can be created there.
    write_file(quillmoor / "extensions", "a file in place of the root");
    write_file(quillmoor / "extensions-recovery" / "registry.json", "stale");

    LogCapture logs;
    auto host = qm::addons::init_extension_host();
    EXPECT_EQ(host->root(), quillmoor / "extensions-recovery");
    EXPECT_TRUE(fs::is_directory(host->root()));
    EXPECT_FALSE(fs::exists(host->root() / "registry.json"));
    EXPECT_TRUE(fs::is_regular_file(quillmoor / "extensions"));  // the normal root stays as it was

    auto errors = logs.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(starts_with(errors[0], kRecoveryWarning)) << errors[0];
    EXPECT_NE(errors[0].find("io error: "), std::string::npos) << errors[0];
}

TEST(ExtensionHost, BothUnusableFallsBackToATemporaryFolder) {
    TempEnv env;
    fs::path appdata = env.root() / "appdata";
    // Both folders would lie under this path, so one file blocks the first two steps.
    write_file(appdata / "quillmoor", "a file: neither the root nor the recovery folder can exist");
    env.set("APPDATA", appdata.string());
    fs::path tmp = env.root() / "tmp";
    fs::create_directories(tmp);
    env.set("TMPDIR", tmp.string());

    LogCapture logs;
    auto host = qm::addons::init_extension_host();
    EXPECT_EQ(host->root().parent_path(), tmp);
    EXPECT_TRUE(starts_with(host->root().filename().string(), "qvx-extensions-empty-"));
    EXPECT_TRUE(fs::is_directory(host->root()));

    auto errors = logs.messages(spdlog::level::err);
    // One error per abandoned step, in the order the steps were tried.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(starts_with(errors[0], kRecoveryWarning)) << errors[0];
    EXPECT_TRUE(starts_with(errors[1], kTemporaryWarning)) << errors[1];

    // Two hosts started in the same instant still get folders of their own.
    auto second = qm::addons::init_extension_host();
    EXPECT_NE(second->root(), host->root());
}

TEST(ExtensionHost, FailureOfAllThreeIsReturned) {
    TempEnv env;
    fs::path appdata = env.root() / "appdata";
    write_file(appdata / "quillmoor", "blocked");
    env.set("APPDATA", appdata.string());
    // The temporary folder's parent does not exist, which takes away the last step too.
    env.set("TMPDIR", (env.root() / "no-such-folder").string());
    try {
        qm::addons::init_extension_host();
        // Without this line the test would pass when nothing is thrown.
        ADD_FAILURE() << "no error";
    } catch (const qm::AppError& e) {
        EXPECT_EQ(e.kind(), qm::ErrorKind::Io);
    }
}
