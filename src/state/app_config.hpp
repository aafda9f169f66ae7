#pragma once
// config.toml's records: AppConfig with its forge hosts and user-interface preferences.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.hpp"

namespace qm::records {
class TomlSource;
}

namespace qm::state {

// The kind of forge a host runs.
enum class ForgeKind { gitlab, github, gitea, bitbucket, custom };

constexpr auto keyword_spellings(const ForgeKind*) {
    return records::keyword<ForgeKind>("ForgeKind", {
                                                        {ForgeKind::gitlab, "gitlab"},
                                                        {ForgeKind::github, "github"},
                                                        {ForgeKind::gitea, "gitea"},
                                                        {ForgeKind::bitbucket, "bitbucket"},
                                                        {ForgeKind::custom, "custom"},
                                                    })
        .settings_rules();
}

// One configured forge host. A token is only ever held in memory on its way to the credential
// store: it is read from old files but never written.
struct ForgeHost {
    std::string host;
    ForgeKind kind = ForgeKind::gitlab;
    bool has_token = false;
    std::optional<std::string> token;

    bool operator==(const ForgeHost&) const = default;
};

constexpr auto record_fields(const ForgeHost*) {
    using namespace records;
    return record<ForgeHost>("ForgeHost",
                             req("host", &ForgeHost::host),
                             req("kind", &ForgeHost::kind),
                             def("has_token", &ForgeHost::has_token),
                             opt("token", &ForgeHost::token).never_written())
        .settings_rules();
}

// User-interface preferences; every field has a default.
struct ThemesConfig {
    std::string theme = "dark";
    std::string density = "cozy";
    std::uint32_t font_scale = 100;
    std::string reduced_motion = "auto";
    bool dyslexia_font = false;
    std::string color_blind_palette = "off";
    std::string layout_preset = "default";
    std::string locale = "en";
    std::string timezone;  // empty: none chosen
    std::map<std::string, std::string> custom_shortcuts;

    bool operator==(const ThemesConfig&) const = default;
};

constexpr auto record_fields(const ThemesConfig*) {
    using namespace records;
    return record<ThemesConfig>("ThemesConfig",
                                def("theme", &ThemesConfig::theme),
                                def("density", &ThemesConfig::density),
                                def("font_scale", &ThemesConfig::font_scale),
                                def("reduced_motion", &ThemesConfig::reduced_motion),
                                def("dyslexia_font", &ThemesConfig::dyslexia_font),
                                def("color_blind_palette", &ThemesConfig::color_blind_palette),
                                def("layout_preset", &ThemesConfig::layout_preset),
                                def("locale", &ThemesConfig::locale),
                                def("timezone", &ThemesConfig::timezone),
                                def("custom_shortcuts", &ThemesConfig::custom_shortcuts))
        .settings_rules();
}

// Repository paths: text that must be UTF-8 to be written.
struct PathTexts {
    template <class Src>
    static void read(Src& src, std::vector<std::string>& out) {
        records::Codec<std::vector<std::string>>::read(src, out);
    }
    template <class W>
    static void write(W& w, const std::vector<std::string>& paths) {
        w.begin_array();
        for (const auto& p : paths) {
            try {
                w.string(p);
            } catch (const records::WriteError&) {
                throw records::WriteError("path contains invalid UTF-8 characters");
            }
        }
        w.end_array();
    }
};

// The main settings record, the top-level table of config.toml.
struct AppConfig {
    std::vector<std::string> roots;        // folders discovery searches for repositories
    std::vector<std::string> extra_paths;  // single repositories added by the user
    std::uint32_t max_depth = 6;
    std::uint32_t refresh_interval_secs = 60;
    bool auto_fetch = false;
    std::uint32_t auto_fetch_interval_secs = 0;
    std::string theme = "dark";
    std::vector<std::string> gitlab_hosts;                // legacy, kept in step with the gitlab hosts
    std::map<std::string, std::string> gitlab_tokens;     // legacy: read, folded in, never written
    std::optional<std::string> github_token;              // legacy: read, folded in, never written
    bool first_run_dismissed = false;
    std::vector<ForgeHost> forge_hosts;
    std::optional<ThemesConfig> themes;
    bool telemetry_enabled = true;
    std::optional<std::string> telemetry_installation_id;

    bool operator==(const AppConfig&) const = default;
};

constexpr auto record_fields(const AppConfig*) {
    using namespace records;
    return record<AppConfig>("AppConfig",
                             req("roots", &AppConfig::roots).codec<PathTexts>(),
                             req("extra_paths", &AppConfig::extra_paths).codec<PathTexts>(),
                             req("max_depth", &AppConfig::max_depth),
                             req("refresh_interval_secs", &AppConfig::refresh_interval_secs),
                             req("auto_fetch", &AppConfig::auto_fetch),
                             def("auto_fetch_interval_secs", &AppConfig::auto_fetch_interval_secs),
                             req("theme", &AppConfig::theme),
                             def("gitlab_hosts", &AppConfig::gitlab_hosts),
                             def("gitlab_tokens", &AppConfig::gitlab_tokens).never_written(),
                             opt("github_token", &AppConfig::github_token).never_written(),
                             def("first_run_dismissed", &AppConfig::first_run_dismissed),
                             def("forge_hosts", &AppConfig::forge_hosts),
                             opt("themes", &AppConfig::themes),
                             def("telemetry_enabled", &AppConfig::telemetry_enabled),
                             opt("telemetry_installation_id", &AppConfig::telemetry_installation_id))
        .settings_rules();
}

// Readers of one TOML value (tables by key, arrays by position, a date-time as a table holding
// none of the keys). Throw records::ReadError.
AppConfig read_app_config_value(const records::TomlSource& value);
ForgeHost read_forge_host_value(const records::TomlSource& value);
ThemesConfig read_themes_config_value(const records::TomlSource& value);

// Reads the whole text of config.toml. Throws records::ReadError (framed with line and column).
AppConfig parse_app_config(std::string_view toml_text);

// config.toml's text for a record: the written keys in declaration order, `themes` as its own
// table, each forge host as a [[forge_hosts]] table of host, kind and has_token; absent values
// and the legacy keys are left out. Throws AppError TomlSer (a path that is not UTF-8).
std::string to_toml(const AppConfig& config);

// Reads config.toml; the defaults when the file does not exist. Throws AppError: Other when the
// configuration folder cannot be resolved, Io when the file exists but cannot be read (or cannot
// be looked at), TomlDe ("toml parse error: " and the reader's text) when it is not a valid
// AppConfig.
AppConfig read_config_file();

}  // namespace qm::state
