// The add-on host's start told in the window: a damaged registry set aside, and an add-on folder
// that cannot be used so that the add-ons start in an empty recovery folder. Each notice shows
// once, with its cause, until dismissed.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

fs::path addons_root(const TempEnv& env) { return env.config_home() / "quillmoor" / "extensions"; }

class DamagedAddonRegistry : public WindowTest {
protected:
    void before_launch() override { write_file(addons_root(env_) / "registry.json", "{\"addons\": [oops"); }
};

TEST_F(DamagedAddonRegistry, IsToldInTheWindowAndSetAside) {
    ASSERT_TRUE(shows("#addon-notice-0 span", [](const std::string& t) {
        return t.starts_with("Add-ons: The add-on registry file registry.json could not be read and was set aside as "
                             "registry.json.invalid: ");
    }));
    EXPECT_EQ(read_file(addons_root(env_) / "registry.json.invalid"), "{\"addons\": [oops");
    screenshot("addon-registry-notice.png");
    ASSERT_TRUE(click_text("#addon-notice-0 button", "Dismiss"));
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return !document.querySelector('#addon-notice-0');") == true; }));
}

class UnusableAddonFolder : public WindowTest {
protected:
    void before_launch() override {
        fs::remove_all(addons_root(env_));
        write_file(addons_root(env_), "a file where the add-on folder belongs");
    }
};

TEST_F(UnusableAddonFolder, StartsInTheRecoveryFolderAndSaysWhy) {
    EXPECT_TRUE(shows("#addon-notice-0 span", [](const std::string& t) {
        return t.starts_with("Add-ons: Add-ons started in an empty recovery folder because their folder could not be "
                             "used: io error: ");
    }));
    EXPECT_TRUE(fs::is_directory(addons_root(env_).parent_path() / "extensions-recovery"));
    EXPECT_TRUE(fs::is_regular_file(addons_root(env_)));  // left as it was
}

}  // namespace
}  // namespace qm::test
