// The integration settings: their maps' reading rules, written form, and file.
#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/integrations/settings_records.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace qm::integrations {
namespace {
namespace fs = std::filesystem;

// Gives the reader's complaint for a text that must fail, or "read" when it was accepted, so a row
// that wrongly passes shows up as "read" in the mismatch. Only ReadError is caught; another
// exception fails the test. The message carries no position: the line and column seen in the file
// test below are not part of it.
std::string read_failure(const std::string& text) {
    try {
        records::from_json<IntegrationSettings>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

TEST(IntegrationSettingsRecord, MapsReadWithTheirTexts) {
    // No field is required in either form: an empty object and an empty positional list both leave
    // the defaults.
    EXPECT_EQ(records::from_json<IntegrationSettings>("{}"), IntegrationSettings{});
    EXPECT_EQ(records::from_json<IntegrationSettings>("[]"), IntegrationSettings{});
    // Inside a map a repeated key is allowed and the last one wins, so "notion" ends as false. An
    // empty key and an empty value are kept, and the unknown "later_setting" is passed over.
    const auto s = records::from_json<IntegrationSettings>(
        R"({"knowledge_enabled":{"notion":true,"notion":false,"":true},"secrets_provider_locators":{"vault":""},
            "deploy_bindings":{"/r":{}},"later_setting":{"x":1}})");
    EXPECT_EQ(s.knowledge_enabled, (std::map<std::string, bool>{{"", true}, {"notion", false}}));
    EXPECT_EQ(s.secrets_provider_locators.at("vault"), "");
    EXPECT_EQ(s.deploy_bindings.at("/r"), (std::map<std::string, std::string>{}));
    // In the positional form the first element fills knowledge_enabled, and the fields past the
    // end of the list keep their defaults.
    EXPECT_EQ(records::from_json<IntegrationSettings>(R"([{"a":true}])").knowledge_enabled.at("a"), true);

    // Texts that must be refused. Null does not count as an absent map, and a field of the record
    // named twice is an error, unlike a key repeated inside one of its maps.
    struct Case {
        const char* text;
        const char* failure;
    } cases[] = {
        {R"({"secrets_provider_locators":{"vault":1}})", "invalid type: integer `1`, expected a string"},
        {R"({"knowledge_enabled":{"notion":"yes"}})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"deploy_bindings":{"/r":[]}})", "invalid type: sequence, expected a map"},
        {R"({"registry_cache":{"npm":null}})", "invalid type: null, expected a map"},
        {R"({"observability_enabled":null})", "invalid type: null, expected a map"},
        {R"({"knowledge_enabled":{},"knowledge_enabled":{}})", "duplicate field `knowledge_enabled`"},
        {R"("settings")", "invalid type: string \"settings\", expected struct IntegrationSettings"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_failure(c.text), c.failure) << c.text;

    // The written form names all five fields, empty ones too. "b" is put in before "a" to show
    // that keys come out sorted, which keeps the text the same for the same settings.
    IntegrationSettings w;
    w.registry_cache["npm"] = {{"b", "2"}, {"a", "1"}};
    w.observability_enabled["grafana"] = true;
    EXPECT_EQ(records::to_json(w),
              R"({"knowledge_enabled":{},"secrets_provider_locators":{},"observability_enabled":{"grafana":true},)"
              R"("deploy_bindings":{},"registry_cache":{"npm":{"a":"1","b":"2"}}})");
}

class IntegrationSettingsFile : public ::testing::Test {
protected:
    // The settings outlive a single test in the process, so they are reset on both sides of each
    // one. TearDown runs before env_ is destroyed, so the last reset still happens inside the
    // temporary environment.
    void SetUp() override { reset_integration_settings_for_tests(); }
    void TearDown() override { reset_integration_settings_for_tests(); }
    fs::path file() const { return env_.program_config_dir() / "integrations.json"; }

    test::TempEnv env_;
};

TEST_F(IntegrationSettingsFile, MissingOrBlankGivesEmptySettingsAndAChangeIsSavedWhole) {
    EXPECT_EQ(integration_settings_snapshot(), IntegrationSettings{});
    test::write_file(file(), "\n  \n");
    // Makes the next snapshot read the blank file instead of what the first snapshot left in
    // memory.
    reset_integration_settings_for_tests();
    EXPECT_EQ(integration_settings_snapshot(), IntegrationSettings{});
    // Two updates touch different maps. Finding both in the file shows that the second save wrote
    // the whole settings and not just its own change.
    integration_settings_update([](IntegrationSettings& s) { s.knowledge_enabled["notion"] = true; });
    integration_settings_update([](IntegrationSettings& s) { s.deploy_bindings["/r"]["env"] = "prod"; });
    const auto saved = records::from_json<IntegrationSettings>(test::read_file(file()));
    EXPECT_EQ(saved.knowledge_enabled.at("notion"), true);
    EXPECT_EQ(saved.deploy_bindings.at("/r").at("env"), "prod");
}

TEST_F(IntegrationSettingsFile, ADamagedFileFailsOnceIsSetAsideAndIsNeverOverwritten) {
    // Column 36 in the expected message is the closing quote of "yes", the point where the value
    // of the wrong type ends.
    const std::string damaged = R"({"knowledge_enabled":{"notion":"yes"}})";
    test::write_file(file(), damaged);
    test::LogCapture logs;
    EXPECT_EQ(test::error_of([] { integration_settings_snapshot(); }),
              "integrations.json parse: invalid type: string \"yes\", expected a boolean at line 1 column 36");
    EXPECT_EQ(test::read_file(env_.program_config_dir() / "integrations.json.invalid"), damaged);
    EXPECT_EQ(logs.messages(spdlog::level::warn).size(), 1u);
    // The failure happens once: this update goes through although the load before it threw. The
    // copy set aside must still hold the damaged bytes afterwards.
    integration_settings_update([](IntegrationSettings& s) { s.observability_enabled["x"] = false; });
    EXPECT_EQ(test::read_file(env_.program_config_dir() / "integrations.json.invalid"), damaged);
}

TEST_F(IntegrationSettingsFile, AnInterruptedSaveLeavesTheOldFileWholeAndAnUnreadableOneFailsTheSave) {
    integration_settings_update([](IntegrationSettings& s) { s.secrets_provider_locators["vault"] = "kv/app"; });
    const std::string before = test::read_file(file());
    // A half-written temporary file beside the real one is what a save cut short leaves behind.
    // Loading must ignore it and leave the real file as it was.
    test::write_file(env_.program_config_dir() / ".integrations.json.tmp-999999-1-abcd", "{\"knowledge");
    reset_integration_settings_for_tests();
    EXPECT_EQ(integration_settings_snapshot().secrets_provider_locators.at("vault"), "kv/app");
    EXPECT_EQ(test::read_file(file()), before);

    fs::remove(file());
    // A folder at the file's path exists but cannot be read as a file, even by root, whom
    // permission bits would not stop. The update must throw and leave it in place rather than
    // start over from empty settings.
    fs::create_directories(file());
    reset_integration_settings_for_tests();
    EXPECT_THROW(integration_settings_update([](IntegrationSettings& s) { s.knowledge_enabled["n"] = true; }),
                 AppError);
    EXPECT_TRUE(fs::is_directory(file()));
}

}  // namespace
}  // namespace qm::integrations
