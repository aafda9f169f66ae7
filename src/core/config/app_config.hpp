#pragma once
// config.toml's records: AppConfig with its forge hosts and user-interface preferences.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/record.hpp"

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

// One configured forge host. A token is only held in memory on its way to the credential store:
// read from older files, and written back to config.toml (never anywhere else) only while the
// store cannot take it.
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

// The text write_config_file stores: to_toml, plus a `token` key after the other keys of each
// forge host whose token is still held in memory (it could not reach the credential store yet,
// and must not be lost). Throws AppError TomlSer.
std::string config_file_text(const AppConfig& config);

// The values of a new file, with a fresh installation id.
AppConfig default_app_config();

// The label and key URL under which a configured forge host's token is kept in the credential
// store: "qvx-forge://host/" and the host with every byte other than an ASCII letter, a digit,
// "-", ".", "_" and "~" written as "%XX". The host is used as given.
inline constexpr std::string_view FORGE_HOST_CREDENTIAL_LABEL = "quillmoor-forge-host";
std::string forge_host_credential_key(std::string_view host);

// The program's configuration folder (config.toml's folder), created with its parents when
// missing. Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path app_config_dir_ensure();

// Held while it lives: the process-wide lock of config.toml and, taken by the outermost holder in
// this process, the file's cross-process lock ("config.toml.lock" beside it; the folder is
// created for it), so that another process's change cannot come in between either. When that
// lock file cannot be had (no folder can be made), the process-wide lock alone is held: a write
// then fails by itself.
class ConfigFileLock {
public:
    ConfigFileLock();
    ~ConfigFileLock();
    ConfigFileLock(ConfigFileLock&& other) noexcept;
    ConfigFileLock& operator=(ConfigFileLock&&) = delete;

private:
    std::unique_lock<std::recursive_mutex> hold_;
};

// The lock of config.toml. Every read-change-write of the file holds it from its read to its
// write, so that concurrent changes, in this process or in another, never undo one another; reads
// and writes take it themselves, and it may be taken again by the thread that holds it.
[[nodiscard]] ConfigFileLock lock_config_file();

// Reads config.toml, upgrading it on the way: legacy host and token keys are folded into
// `forge_hosts`, tokens found in the file are moved to the credential store (a token that cannot
// go there yet stays in the file and is tried again at the next read), a missing installation
// id is assigned; the file is rewritten when that changed anything (a failure of that rewrite is
// ignored). A file that does not exist is created with the defaults, unless a damaged copy set
// aside earlier stands beside it: then the defaults are answered from memory, the same ones on
// every read, and nothing is written until the user saves (write_config_file). The installation
// id is also kept on its own ("installation-id" beside the file, written when the file's id is
// new to it), and defaults and a file without an id take that one: every process of the
// installation has the same id, whatever happened to config.toml (none, when a new id cannot be
// saved). Throws AppError: Other (no configuration
// folder), Io (the file or its folder cannot be read or looked at), TomlDe (not a valid
// AppConfig), or the error of writing the defaults. A file whose content cannot be read (not
// UTF-8, not TOML, not an AppConfig) is first set aside (records::move_aside_invalid:
// "config.toml.invalid", or a name of its own when an earlier copy has that one), so that no later
// write can overwrite it.
AppConfig read_config_file();

// Replaces config.toml with the record (a temporary sibling renamed over it, mode 0600), creating
// its folder when missing. Throws AppError Other, Io or TomlSer.
void write_config_file(const AppConfig& config);

// The upgrade of a read record; true when anything changed.
bool migrate_legacy_forge_hosts(AppConfig& config);

// Stores the token of every entry that holds one in memory; an entry whose store fails keeps its
// token. True when at least one was stored.
bool move_forge_tokens_to_vault(std::vector<ForgeHost>& hosts);

// Adds a forge host with a token (host trimmed and lower-cased, token trimmed); nothing for an
// empty host or token. An existing entry keeps its kind, and a token already stored wins.
void add_forge_host_entry(AppConfig& config, std::string_view host, ForgeKind kind, std::string_view token);

// True when some entry, trimmed, equals the host ignoring ASCII letter case; the host itself is
// not trimmed.
bool contains_host_ignore_case(const std::vector<std::string>& list, std::string_view host);

// Stores the token for the entry's host; on success the entry holds no token and has_token is
// true. Throws the credential store's AppError, leaving the entry unchanged.
void store_forge_host_token(ForgeHost& entry, std::string_view token);

// Forgets the entry's token: erases it from the credential store when it is stored there (and
// not merely held in memory), then clears has_token. Throws the credential store's AppError,
// leaving the entry unchanged.
void remove_forge_host_token(ForgeHost& entry);

// Keeps `gitlab_hosts` in step with the kind, then returns the entry for the host (its kind set),
// appended when there is none. Entries are matched ignoring letter case and surrounding spaces.
// Throws AppError Invalid, changing nothing, for a host that is not a host's size and shape
// (credentials::check_stored_host).
ForgeHost& add_or_remove_config_host(AppConfig& config, std::string_view host, ForgeKind kind);

// Removes the host's entry (after forgetting its token) and every `gitlab_hosts` entry equal to
// it ignoring ASCII letter case. Throws the credential store's AppError with nothing removed.
void remove_forge_host_entry_token(AppConfig& config, std::string_view host);

}  // namespace qm::state
