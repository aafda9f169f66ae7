#include "core/config/app_config.hpp"

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/toml_reader.hpp"
#include "temp_env.hpp"

namespace qm::state {
namespace {

using test::TempEnv;
using test::write_file;

constexpr const char* kRequired =
    "roots = [\"/src\"]\nextra_paths = []\nmax_depth = 4\nrefresh_interval_secs = 30\nauto_fetch = true\n"
    "theme = \"light\"\n";

// kRequired with one of its lines replaced.
std::string required_with(std::string_view line, std::string_view replacement) {
    std::string text = kRequired;
    text.replace(text.find(line), line.size(), replacement);
    return text;
}

// "message @ line:column", or "" when the text reads.
std::string failure(const std::string& text) {
    try {
        (void)parse_app_config(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message() + " @ " + std::to_string(e.line()) + ":" + std::to_string(e.column());
    }
}

TEST(AppConfigToml, RequiredKeysAndDefaults) {
    AppConfig c = parse_app_config(kRequired);
    EXPECT_EQ(c.roots, (std::vector<std::string>{"/src"}));
    EXPECT_EQ(c.max_depth, 4u);
    EXPECT_EQ(c.refresh_interval_secs, 30u);
    EXPECT_TRUE(c.auto_fetch);
    EXPECT_EQ(c.theme, "light");
    EXPECT_EQ(c.auto_fetch_interval_secs, 0u);
    EXPECT_TRUE(c.gitlab_hosts.empty());
    EXPECT_FALSE(c.first_run_dismissed);
    EXPECT_TRUE(c.forge_hosts.empty());
    EXPECT_FALSE(c.themes.has_value());
    EXPECT_TRUE(c.telemetry_enabled);
    EXPECT_FALSE(c.telemetry_installation_id.has_value());
    EXPECT_FALSE(c.github_token.has_value());

    const std::pair<std::string, std::string> cases[] = {
        {"", "missing field `roots` @ 1:1"},
        {"theme = \"x\"\nextra_paths = []\n", "missing field `roots` @ 1:1"},
        {"roots = []\n", "missing field `extra_paths` @ 1:1"},
        {"roots = []\nextra_paths = []\nmax_depth = 6\nrefresh_interval_secs = 60\nauto_fetch = false\n",
         "missing field `theme` @ 1:1"},
        {required_with("max_depth = 4", "max_depth = \"6\""), "invalid type: string \"6\", expected u32 @ 3:13"},
        {required_with("max_depth = 4", "max_depth = -1"), "invalid value: integer `-1`, expected u32 @ 3:13"},
        {"roots = \"/src\"\n", "invalid type: string \"/src\", expected a sequence @ 1:9"},
        {"roots = [1]\n", "invalid type: integer `1`, expected a string @ 1:10"},
        // keys of no field are skipped at every level
        {std::string(kRequired) + "Roots = 1\nnew_key = [1]\n[themes]\nnew_pref = true\n[[forge_hosts]]\nhost = \"h\"\n"
                                  "kind = \"gitea\"\nextra = {}\n[future]\nx = 1\n",
         ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(failure(text), expected) << text;
}

TEST(AppConfigToml, ThemesOnEveryRoadGetTheSameDefaults) {
    const ThemesConfig defaults;
    EXPECT_EQ(defaults.theme, "dark");
    EXPECT_EQ(defaults.density, "cozy");
    EXPECT_EQ(defaults.font_scale, 100u);
    EXPECT_EQ(defaults.reduced_motion, "auto");
    EXPECT_FALSE(defaults.dyslexia_font);
    EXPECT_EQ(defaults.color_blind_palette, "off");
    EXPECT_EQ(defaults.layout_preset, "default");
    EXPECT_EQ(defaults.locale, "en");
    EXPECT_EQ(defaults.timezone, "");
    EXPECT_TRUE(defaults.custom_shortcuts.empty());

    for (const char* themes : {"[themes]\n", "themes = {}\n", "themes = []\n", "themes = 1979-05-27T07:32:00Z\n",
                               "themes = 07:32:00\n"}) {
        AppConfig c = parse_app_config(std::string(kRequired) + themes);
        ASSERT_TRUE(c.themes.has_value()) << themes;
        EXPECT_EQ(*c.themes, defaults) << themes;
    }
    AppConfig one = parse_app_config(std::string(kRequired) + "themes = [\"solarized\"]\n");
    ThemesConfig expected;
    expected.theme = "solarized";
    EXPECT_EQ(one.themes, expected);

    AppConfig scaled = parse_app_config(std::string(kRequired) + "[themes]\nfont_scale = 120\n");
    expected = ThemesConfig{};
    expected.font_scale = 120;
    EXPECT_EQ(scaled.themes, expected);

    AppConfig shortcuts = parse_app_config(std::string(kRequired) + "[themes.custom_shortcuts]\nz = \"1\"\n\"ctrl+k\" = \"2\"\n");
    EXPECT_EQ(shortcuts.themes->custom_shortcuts, (std::map<std::string, std::string>{{"ctrl+k", "2"}, {"z", "1"}}));

    const std::pair<std::string, std::string> cases[] = {
        {"themes = \"dark\"\n", "invalid type: string \"dark\", expected struct ThemesConfig @ 7:10"},
        {"themes = 5\n", "invalid type: integer `5`, expected struct ThemesConfig @ 7:10"},
        {"[themes]\nfont_scale = -1\n", "invalid value: integer `-1`, expected u32 @ 8:14"},
        {"[themes]\nfont_scale = 4294967296\n", "invalid value: integer `4294967296`, expected u32 @ 8:14"},
        {"[themes]\nfont_scale = 4294967295\n", ""},
        {"[themes]\nfont_scale = 1.5\n", "invalid type: floating point `1.5`, expected u32 @ 8:14"},
        {"[themes]\ndyslexia_font = \"true\"\n", "invalid type: string \"true\", expected a boolean @ 8:17"},
        {"themes = [\"a\", 5]\n", "invalid type: integer `5`, expected a string @ 7:16"},
        {"[themes.custom_shortcuts]\nk = 1\n", "invalid type: integer `1`, expected a string @ 8:5"},
    };
    for (const auto& [text, expected_failure] : cases)
        EXPECT_EQ(failure(std::string(kRequired) + text), expected_failure) << text;
}

TEST(AppConfigToml, ForgeHostsAreReadByKeyAndByPosition) {
    AppConfig c = parse_app_config(std::string(kRequired) +
                                   "forge_hosts = [[\"h1\", \"github\"], { host = \"h2\", kind = \"custom\", has_token = true },"
                                   " { kind = \"gitlab\", host = \"h3\", token = \"t\" }]\n");
    EXPECT_EQ(c.forge_hosts, (std::vector<ForgeHost>{{"h1", ForgeKind::github, false, std::nullopt},
                                                      {"h2", ForgeKind::custom, true, std::nullopt},
                                                      {"h3", ForgeKind::gitlab, false, "t"}}));

    const std::pair<std::string, std::string> cases[] = {
        {"[[forge_hosts]]\nkind = \"gitlab\"\n", "missing field `host` @ 7:1"},
        {"[[forge_hosts]]\nhost = \"h\"\n", "missing field `kind` @ 7:1"},
        {"forge_hosts = [1979-05-27]\n", "missing field `host` @ 7:16"},
        {"forge_hosts = [\"h\"]\n", "invalid type: string \"h\", expected struct ForgeHost @ 7:16"},
        {"forge_hosts = [[\"h\"]]\n", "invalid length 1, expected struct ForgeHost with 4 elements @ 7:16"},
        {"forge_hosts = { host = \"h\" }\n", "invalid type: map, expected a sequence @ 7:15"},
        {"[[forge_hosts]]\nhost = \"h\"\nkind = \"GitHub\"\n",
         "unknown variant `GitHub`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom` @ 9:8"},
        {"[[forge_hosts]]\nhost = \"h\"\nkind = \"git_hub\"\n",
         "unknown variant `git_hub`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom` @ 9:8"},
        {"[[forge_hosts]]\nhost = \"h\"\nkind = {}\n", "wanted exactly 1 element, found 0 elements @ 9:8"},
        {"[[forge_hosts]]\nhost = \"h\"\nkind = { gitea = 1 }\n", ""},
        {"[[forge_hosts]]\nhost = \"h\"\nkind = 3\n", "wanted string or table @ 9:8"},
        {"[[forge_hosts]]\nhost = \"h\"\nkind = \"gitea\"\n[[forge_hosts]]\nkind = \"gitea\"\n",
         "missing field `host` @ 10:1"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(failure(std::string(kRequired) + text), expected) << text;
}

TEST(AppConfigToml, ValueReadersTakeOneTomlValue) {
    std::string text = "host = 1979-05-27\n[cfg]\nroots = []\n[t]\nfont_scale = 7\n";
    toml::table doc = records::parse_toml_document(text);
    records::TomlText source(text);
    EXPECT_EQ(read_themes_config_value(records::TomlSource(*doc.get("t"), source)).font_scale, 7u);
    EXPECT_EQ(read_themes_config_value(records::TomlSource(*doc.get("host"), source)), ThemesConfig{});
    try {
        (void)read_forge_host_value(records::TomlSource(*doc.get("host"), source));
        ADD_FAILURE();
    } catch (const records::ReadError& e) {
        EXPECT_EQ(e.message(), "missing field `host`");
    }
    try {
        (void)read_app_config_value(records::TomlSource(*doc.get("cfg"), source));
        ADD_FAILURE();
    } catch (const records::ReadError& e) {
        EXPECT_EQ(e.message(), "missing field `extra_paths`");
    }
}

AppConfig sample() {
    AppConfig c;
    c.roots = {"/src", "/home/u/work"};
    c.auto_fetch = true;
    c.auto_fetch_interval_secs = 300;
    c.gitlab_hosts = {"gitlab.example.com"};
    c.gitlab_tokens = {{"gitlab.example.com", "glpat-secret"}};
    c.github_token = "ghp-secret";
    c.forge_hosts = {{"gitlab.example.com", ForgeKind::gitlab, true, "glpat-secret"},
                     {"github.com", ForgeKind::github, false, std::nullopt}};
    ThemesConfig themes;
    themes.font_scale = 120;
    themes.custom_shortcuts = {{"ctrl+k", "palette"}};
    c.themes = themes;
    c.telemetry_installation_id = "5f0c8b4e-9a51-4c36-8d1e-2f7a6b3c9d10";
    return c;
}

TEST(AppConfigWrite, TomlKeepsFieldOrderAndLeavesSecretsOut) {
    std::string text = to_toml(sample());
    EXPECT_EQ(text,
              "roots = [\"/src\", \"/home/u/work\"]\n"
              "extra_paths = []\n"
              "max_depth = 6\n"
              "refresh_interval_secs = 60\n"
              "auto_fetch = true\n"
              "auto_fetch_interval_secs = 300\n"
              "theme = \"dark\"\n"
              "gitlab_hosts = [\"gitlab.example.com\"]\n"
              "first_run_dismissed = false\n"
              "telemetry_enabled = true\n"
              "telemetry_installation_id = \"5f0c8b4e-9a51-4c36-8d1e-2f7a6b3c9d10\"\n"
              "\n"
              "[[forge_hosts]]\n"
              "host = \"gitlab.example.com\"\n"
              "kind = \"gitlab\"\n"
              "has_token = true\n"
              "\n"
              "[[forge_hosts]]\n"
              "host = \"github.com\"\n"
              "kind = \"github\"\n"
              "has_token = false\n"
              "\n"
              "[themes]\n"
              "theme = \"dark\"\n"
              "density = \"cozy\"\n"
              "font_scale = 120\n"
              "reduced_motion = \"auto\"\n"
              "dyslexia_font = false\n"
              "color_blind_palette = \"off\"\n"
              "layout_preset = \"default\"\n"
              "locale = \"en\"\n"
              "timezone = \"\"\n"
              "\n"
              "[themes.custom_shortcuts]\n"
              "\"ctrl+k\" = \"palette\"\n");
    EXPECT_EQ(text.find("secret"), std::string::npos);

    // Read back: everything but the secrets and the legacy keys.
    AppConfig expected = sample();
    expected.gitlab_tokens.clear();
    expected.github_token.reset();
    expected.forge_hosts[0].token.reset();
    EXPECT_EQ(parse_app_config(text), expected);

    // Absent values are left out; empty lists stay.
    AppConfig plain;
    EXPECT_EQ(to_toml(plain),
              "roots = []\nextra_paths = []\nmax_depth = 6\nrefresh_interval_secs = 60\nauto_fetch = false\n"
              "auto_fetch_interval_secs = 0\ntheme = \"dark\"\ngitlab_hosts = []\nfirst_run_dismissed = false\n"
              "forge_hosts = []\ntelemetry_enabled = true\n");
    EXPECT_EQ(parse_app_config(to_toml(plain)), plain);
}

TEST(AppConfigWrite, PathsThatAreNotUtf8CannotBeWritten) {
    AppConfig c;
    c.extra_paths = {"/ok", "/bad\xff"};
    try {
        (void)to_toml(c);
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::TomlSer);
        EXPECT_EQ(e.text(), "toml serialize error: path contains invalid UTF-8 characters");
    }
    c.extra_paths = {};
    c.theme = "\xc3";
    try {
        (void)to_toml(c);
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "toml serialize error: invalid UTF-8 in string");
    }
}

TEST(AppConfigJson, ThirteenKeysAndForgeHostsWithoutTokens) {
    AppConfig c = sample();
    c.themes.reset();
    EXPECT_EQ(records::to_json(c),
              R"({"roots":["/src","/home/u/work"],"extra_paths":[],"max_depth":6,"refresh_interval_secs":60,)"
              R"("auto_fetch":true,"auto_fetch_interval_secs":300,"theme":"dark","gitlab_hosts":["gitlab.example.com"],)"
              R"("first_run_dismissed":false,"forge_hosts":[{"host":"gitlab.example.com","kind":"gitlab","has_token":true},)"
              R"({"host":"github.com","kind":"github","has_token":false}],"themes":null,"telemetry_enabled":true,)"
              R"("telemetry_installation_id":"5f0c8b4e-9a51-4c36-8d1e-2f7a6b3c9d10"})");
    // Read back from a parsed value, as a command argument is.
    AppConfig back = records::from_value<AppConfig>(nlohmann::json::parse(records::to_json(sample())));
    AppConfig expected = sample();
    expected.gitlab_tokens.clear();
    expected.github_token.reset();
    expected.forge_hosts[0].token.reset();
    EXPECT_EQ(back, expected);
    try {
        (void)records::from_value<AppConfig>(nlohmann::json::parse(R"({"roots":[]})"));
        ADD_FAILURE();
    } catch (const records::ReadError& e) {
        EXPECT_STREQ(e.what(), "missing field `extra_paths`");
    }
}

TEST(ReadConfigFile, MissingFileGivesDefaultsAndBadFilesAreTomlErrors) {
    TempEnv env;
    AppConfig fresh = read_config_file();
    AppConfig expected;
    expected.telemetry_installation_id = fresh.telemetry_installation_id;
    EXPECT_EQ(fresh, expected);

    write_file(env.config_home() / "quillmoor/config.toml", required_with("max_depth = 4", "max_depth = \"6\""));
    try {
        (void)read_config_file();
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::TomlDe);
        EXPECT_EQ(e.text(),
                  "toml parse error: TOML parse error at line 3, column 13\n"
                  "  |\n"
                  "3 | max_depth = \"6\"\n"
                  "  |             ^\n"
                  "invalid type: string \"6\", expected u32\n");
    }
    // A file that cannot be read, or a path that cannot be looked at, is an error and never the
    // defaults (which a later save would write over the user's settings).
    std::filesystem::remove(env.config_home() / "quillmoor/config.toml");
    std::filesystem::create_directories(env.config_home() / "quillmoor/config.toml");
    try {
        (void)read_config_file();
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "io error: Is a directory (os error 21)");
    }
    std::filesystem::remove_all(env.config_home() / "quillmoor");
    write_file(env.config_home() / "quillmoor", "a file where the folder belongs");
    try {
        (void)read_config_file();
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "io error: Not a directory (os error 20)");
    }
}

}  // namespace
}  // namespace qm::state
