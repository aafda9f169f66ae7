/*
 * Starts the add-on host in throwaway environments and checks which folder it ends up on. The
 * tests steer it through APPDATA, the configuration home and TMPDIR, and block a folder by putting
 * a regular file where a directory has to go. The start falls from the normal root to a recovery
 * folder, then to a temporary one, then to an error, and logs one error for each fallback taken. A
 * root locked by another process is a separate outcome: a host that exists but refuses registry
 * access.
 */
#include "features/addons/host/host.hpp"

#include "background.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/runtime.hpp"
#include "error_text.hpp"
#include "features/addons/registry/registry_core.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using qm::test::LogCapture;
using qm::test::TempEnv;
using qm::test::write_file;

namespace {

// The tests match log lines by these prefixes because the text after them comes from the
// underlying error.
const char* kRecoveryWarning = "extension host initialization failed; starting with an empty recovery registry: ";
const char* kTemporaryWarning = "extension recovery registry failed; starting from a temporary empty host: ";

// With a start position of 0, rfind can match at the front alone, so a prefix found later in the
// text does not count.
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
    EXPECT_TRUE(host->available());
    EXPECT_TRUE(host->notices().empty());
    EXPECT_EQ(host->with_registry([](qm::addons::RegistryCore& core) { return core.registry.size(); }), 1u);
}

TEST(ExtensionHost, EmptyOrRelativeAppDataIsIgnored) {
    TempEnv env;
    // A relative value would make the root depend on the working directory, so it is passed over
    // like an empty one and the configuration folder decides.
    for (const char* value : {"", "relative/appdata"}) {
        env.set("APPDATA", std::string(value));
        EXPECT_EQ(qm::addons::extensions_root_dir(), env.config_home() / "quillmoor" / "extensions") << value;
    }
}

TEST(ExtensionHost, UnusableRootFallsBackToAFreshRecoveryFolderBesideIt) {
    TempEnv env;
    env.set("APPDATA", std::nullopt);
    fs::path quillmoor = env.config_home() / "quillmoor";
    // A regular file of that name keeps the root directory from being created, which forces the
    // first fallback.
    write_file(quillmoor / "extensions", "a file in place of the root");
    // This text is not valid JSON, so a start that reused the folder would have a damaged registry
    // to deal with.
    write_file(quillmoor / "extensions-recovery" / "registry.json", "stale");

    LogCapture logs;
    auto host = qm::addons::init_extension_host();
    EXPECT_EQ(host->root(), quillmoor / "extensions-recovery");
    EXPECT_TRUE(fs::is_directory(host->root()));
    // A fresh folder: the stale registry is gone, not set aside; only the built-in add-on is there.
    EXPECT_FALSE(fs::exists(host->root() / "registry.json.invalid"));
    EXPECT_EQ(host->with_registry([](qm::addons::RegistryCore& core) { return core.registry.size(); }), 1u);
    EXPECT_TRUE(fs::is_regular_file(quillmoor / "extensions"));  // the normal root stays as it was
    ASSERT_EQ(host->notices().size(), 1u);
    EXPECT_TRUE(starts_with(host->notices()[0].message,
                            "Add-ons started in an empty recovery folder because their folder could not be used: io error: "))
        << host->notices()[0].message;

    auto errors = logs.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(starts_with(errors[0], kRecoveryWarning)) << errors[0];
    EXPECT_NE(errors[0].find("io error: "), std::string::npos) << errors[0];
}

TEST(ExtensionHost, BothUnusableFallsBackToATemporaryFolder) {
    TempEnv env;
    fs::path appdata = env.root() / "appdata";
    // Both folders are children of this path, so one file blocks the two of them.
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
    // The temporary folder has to exist already: a TMPDIR naming a missing one makes the last
    // fallback fail too.
    env.set("TMPDIR", (env.root() / "no-such-folder").string());
    try {
        qm::addons::init_extension_host();
        ADD_FAILURE() << "no error";
    } catch (const qm::AppError& e) {
        EXPECT_EQ(e.kind(), qm::ErrorKind::Io);
    }
}

TEST(ExtensionHost, AnotherProcessHoldingTheAddOnsLeavesThisOneWithout) {
    TempEnv env;
    env.set("APPDATA", std::nullopt);
    const fs::path root = qm::addons::extensions_root_dir();
    fs::create_directories(root);
    const fs::path ready = env.root() / "ready", go = env.root() / "go";
    // flock runs the shell while it holds host.lock, and the shell touches ready ($0) before it
    // waits for go ($1). Seeing ready therefore proves that the lock is taken.
    qm::test::BackgroundProcess other({"flock", (root / "host.lock").string(), "sh", "-c",
                                       "touch \"$0\"; while [ ! -e \"$1\" ]; do sleep 0.01; done", ready.string(),
                                       go.string()},
                                      env.root() / "other.out");
    // Waits about five seconds, 500 rounds of 10 ms, so a lock that is not taken fails the test
    // instead of hanging it.
    for (int i = 0; i < 500 && !fs::exists(ready); ++i) qm::rt::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready));

    auto host = qm::addons::init_extension_host();
    EXPECT_FALSE(host->available());
    EXPECT_EQ(host->root(), root);
    EXPECT_FALSE(fs::exists(root / "registry.json"));  // nothing of the other process's files touched
    EXPECT_EQ(qm::test::error_of([&] { host->with_registry([](qm::addons::RegistryCore&) {}); }),
              "Add-ons are in use by another Quillmoor process.");

    // Once the other process has gone, the next start keeps the add-ons, and holds them.
    write_file(go, "");
    EXPECT_EQ(other.wait_exit(std::chrono::seconds(10)), 0);
    auto next = qm::addons::init_extension_host();
    EXPECT_TRUE(next->available());
    // The host in next is still alive and holds the lock, so a further start is turned away even
    // within one process.
    EXPECT_FALSE(qm::addons::init_extension_host()->available());
}
