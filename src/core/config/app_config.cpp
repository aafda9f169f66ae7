#include "core/config/app_config.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "core/config/os_store.hpp"
#include "core/config/stored_names.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "core/config/folders.hpp"
#include "core/config/paths.hpp"

namespace qm::state {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kGithubHost = "github.com";

spdlog::logger& lg() { return log::logger("quillmoor_lib::state"); }

// ---- text -----------------------------------------------------------------------------------

// Unicode lower case (the C library's mapping for UTF-8 text, plus the one letter whose lower
// case is two characters).
std::string to_lower(std::string_view s) {
    static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto d = utf8::decode_at(s, i);
        if (!d) {
            out += s[i++];  // not UTF-8: kept as it is
            continue;
        }
        auto [cp, len] = *d;
        if (cp == 0x0130) {
            out += "i\xCC\x87";  // LATIN CAPITAL LETTER I WITH DOT ABOVE
        } else if (cp < 0x80) {
            out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
        } else if (utf8_locale) {
            utf8::append(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8_locale)));
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A configured host matches a host asked for when, trimmed, it equals it ignoring ASCII letter
// case: entries written by older versions or by hand were never normalised, and must still be
// found (and removable) through the normalised names the commands use.
bool host_matches(std::string_view entry_host, std::string_view host) {
    return equals_ascii_ci(utf8::trim_white_space(entry_host), host);
}

ForgeHost* find_host(std::vector<ForgeHost>& hosts, std::string_view host) {
    auto it = std::find_if(hosts.begin(), hosts.end(), [&](const ForgeHost& h) { return host_matches(h.host, host); });
    return it == hosts.end() ? nullptr : &*it;
}

bool holds_token(const AppConfig& config) {
    return std::any_of(config.forge_hosts.begin(), config.forge_hosts.end(),
                       [](const ForgeHost& h) { return h.token.has_value(); });
}

// ---- the file form ----------------------------------------------------------------------------

// Passes a record to the TOML writer and adds, to each forge host table, the `token` that entry
// still holds in memory.
class FileFormWriter {
public:
    FileFormWriter(records::TomlWriter& w, const std::vector<ForgeHost>& hosts) : w_(w), hosts_(hosts) {}

    bool sorted_keys() const { return false; }
    void null() { w_.null(); }
    void boolean(bool v) { w_.boolean(v); }
    void integer(std::int64_t v) { w_.integer(v); }
    void uinteger(std::uint64_t v) { w_.uinteger(v); }
    void number(double v) { w_.number(v); }
    void number(float v) { w_.number(v); }
    void string(std::string_view v) { w_.string(v); }
    void any(const nlohmann::json& v) { w_.any(v); }
    void key(std::string_view k) {
        if (depth_ == 1) top_key_ = k;
        w_.key(k);
    }
    void begin_object() {
        ++depth_;
        if (depth_ == 3 && in_hosts_) ++index_;
        w_.begin_object();
    }
    void end_object() {
        if (depth_ == 3 && in_hosts_ && index_ < hosts_.size() && hosts_[index_].token) {
            w_.key("token");
            w_.string(*hosts_[index_].token);
        }
        --depth_;
        w_.end_object();
    }
    void begin_array() {
        ++depth_;
        if (depth_ == 2 && top_key_ == "forge_hosts") {
            in_hosts_ = true;
            index_ = static_cast<std::size_t>(-1);
        }
        w_.begin_array();
    }
    void end_array() {
        if (depth_ == 2) in_hosts_ = false;
        --depth_;
        w_.end_array();
    }

private:
    records::TomlWriter& w_;
    const std::vector<ForgeHost>& hosts_;
    std::size_t depth_ = 0;
    std::string top_key_;
    bool in_hosts_ = false;
    std::size_t index_ = 0;
};

// ---- reading ---------------------------------------------------------------------------------

// Moves a file whose content could not be read aside, unless another thread has already replaced
// it in the meantime (then the newer file is not the one that failed).
void set_aside(const fs::path& path, const std::string& failed_text, const records::ReadError& why) {
    auto lock = lock_config_file();
    try {
        auto now = records::read_store_file(path);
        if (now && *now == failed_text) records::set_aside_invalid(path, why);
    } catch (const AppError& e) {
        lg().warn("config.toml could not be moved aside: {}", e.text());
    }
}

AppConfig parse_config_text(const fs::path& path, const std::string& text) {
    if (!utf8::is_valid(text)) {
        constexpr const char* kNotText = "stream did not contain valid UTF-8";
        set_aside(path, text, records::ReadError(kNotText));
        throw AppError::io(kNotText);
    }
    try {
        return parse_app_config(text);
    } catch (const records::ReadError& e) {
        set_aside(path, text, e);
        throw AppError::toml_de(e.what());
    }
}

}  // namespace

AppConfig read_app_config_value(const records::TomlSource& value) { return records::from_toml<AppConfig>(value); }

ForgeHost read_forge_host_value(const records::TomlSource& value) { return records::from_toml<ForgeHost>(value); }

ThemesConfig read_themes_config_value(const records::TomlSource& value) {
    return records::from_toml<ThemesConfig>(value);
}

AppConfig parse_app_config(std::string_view toml_text) {
    toml::table doc = records::parse_toml_document(toml_text);
    records::TomlText text(toml_text);
    return read_app_config_value(records::TomlSource(doc, text));
}

std::string to_toml(const AppConfig& config) {
    try {
        return records::to_toml(config);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
}

std::string config_file_text(const AppConfig& config) {
    try {
        records::TomlWriter toml;
        FileFormWriter w(toml, config.forge_hosts);
        records::Codec<AppConfig>::write(w, config);
        return toml.document();
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
}

AppConfig default_app_config() {
    AppConfig config;
    config.telemetry_installation_id = uuid::new_v4();
    return config;
}

std::string forge_host_credential_key(std::string_view host) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string key = "qvx-forge://host/";
    for (char ch : host) {
        auto c = static_cast<unsigned char>(ch);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            key += ch;
        } else {
            key += '%';
            key += kHex[c >> 4];
            key += kHex[c & 0x0F];
        }
    }
    return key;
}

fs::path app_config_dir_ensure() {
    fs::path dir = config_file_path().parent_path();
    create_folder_all(dir);
    return dir;
}

namespace {

std::recursive_mutex& config_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Guarded by config_mutex(): how many holders this process has, and the cross-process lock the
// outermost one took.
struct ConfigFileHolders {
    int depth = 0;
    files::FileLock file;
};

ConfigFileHolders& config_holders() {
    static ConfigFileHolders holders;
    return holders;
}

// Guarded by config_mutex(): the defaults answered while a damaged file waits to be repaired, made
// once for the file they stand in for, so that every read sees one installation id until the user
// saves.
struct WaitingDefaults {
    fs::path file;
    AppConfig config;
};

std::optional<WaitingDefaults>& waiting_defaults() {
    static std::optional<WaitingDefaults> waiting;
    return waiting;
}

// The installation id kept on its own beside config.toml, so that it outlives the file: a damaged
// config.toml set aside (or one deleted) must not make every process a new installation.
fs::path installation_id_path() { return config_file_path().parent_path() / "installation-id"; }

std::optional<std::string> saved_installation_id() {
    std::optional<std::string> text;
    try {
        text = records::read_store_file(installation_id_path());
    } catch (const AppError& e) {
        lg().warn("the saved installation id cannot be read: {}", e.text());
        return std::nullopt;
    }
    if (!text) return std::nullopt;
    const std::string id(utf8::trim_white_space(*text));
    auto bytes = uuid::parse(id);
    if (!bytes || uuid::format(*bytes) != id) return std::nullopt;
    return id;
}

bool save_installation_id(const std::string& id) {
    try {
        records::atomic_replace(installation_id_path(), id + "\n", records::kPrivateFileMode);
        return true;
    } catch (const AppError& e) {
        lg().warn("the installation id cannot be saved: {}", e.text());
        return false;
    }
}

// Under lock_config_file(): the installation's id, made and saved once when none is saved. None
// when a new one cannot be saved: an id that lasts only as long as this process would make each
// run another installation.
std::optional<std::string> installation_id_locked() {
    if (auto id = saved_installation_id()) return id;
    std::string id = uuid::new_v4();
    if (!save_installation_id(id)) return std::nullopt;
    return id;
}

}  // namespace

ConfigFileLock::ConfigFileLock() : hold_(config_mutex()) {
    ConfigFileHolders& holders = config_holders();
    if (holders.depth++ > 0) return;
    try {
        fs::path path = config_file_path();
        create_folder_all(path.parent_path());
        holders.file = records::lock_store_file(path);
    } catch (const AppError& e) {
        lg().debug("config.toml is changed without its cross-process lock: {}", e.text());
    }
}

ConfigFileLock::ConfigFileLock(ConfigFileLock&& other) noexcept : hold_(std::move(other.hold_)) {}

ConfigFileLock::~ConfigFileLock() {
    if (!hold_.owns_lock()) return;
    ConfigFileHolders& holders = config_holders();
    if (--holders.depth == 0) holders.file = files::FileLock();
}

ConfigFileLock lock_config_file() { return ConfigFileLock(); }

AppConfig read_config_file() {
    fs::path path = config_file_path();
    // Only a file that is not there gives the defaults: a file that cannot be looked at is an
    // error, so that defaults are never taken (and later saved) in place of the user's settings.
    auto text = records::read_store_file(path);
    if (!text) {
        // Two first reads must not each write an installation id of their own.
        auto lock = lock_config_file();
        text = records::read_store_file(path);
        if (!text) {
            // A damaged file set aside is the user's settings waiting to be repaired: defaults
            // written now would read as if they had been reset. They are written when the user
            // saves; until then every read answers the same ones.
            AppConfig fresh = default_app_config();
            fresh.telemetry_installation_id = installation_id_locked();
            if (records::has_set_aside_copy(path)) {
                auto& waiting = waiting_defaults();
                if (!waiting || waiting->file != path) waiting = WaitingDefaults{path, std::move(fresh)};
                return waiting->config;
            }
            write_config_file(fresh);
            return fresh;
        }
    }
    AppConfig parsed = parse_config_text(path, *text);

    // An installation whose id was never kept on its own (an older version wrote the file) keeps
    // it now, before anything can damage the file.
    std::error_code ec;
    if (parsed.telemetry_installation_id && !fs::exists(installation_id_path(), ec) && !ec) {
        auto lock = lock_config_file();
        if (!saved_installation_id()) save_installation_id(*parsed.telemetry_installation_id);
    }

    // The common case, a file already upgraded, costs one read and one parse.
    AppConfig probe = parsed;
    if (!migrate_legacy_forge_hosts(probe) && !holds_token(parsed)) return parsed;

    auto lock = lock_config_file();
    auto again = records::read_store_file(path);
    if (!again) return read_config_file();  // moved away meanwhile: start as for a new file
    AppConfig config = parse_config_text(path, *again);
    const bool had_id = config.telemetry_installation_id.has_value();
    bool changed = migrate_legacy_forge_hosts(config);
    // A file without an id takes the one the installation already has.
    if (!had_id) {
        if (auto id = installation_id_locked()) config.telemetry_installation_id = std::move(id);
    }
    // A token that cannot reach the credential store now stays in memory (and so in the file);
    // every later read tries again, so it never stays in the file longer than it must.
    if (holds_token(config) && move_forge_tokens_to_vault(config.forge_hosts)) changed = true;
    if (changed) {
        try {
            write_config_file(config);
        } catch (const AppError& e) {
            lg().warn("config.toml upgrade could not be saved: {}", e.text());
        }
    }
    return config;
}

void write_config_file(const AppConfig& config) {
    auto lock = lock_config_file();
    fs::path path = config_file_path();
    create_folder_all(path.parent_path());
    std::string text = config_file_text(config);
    // Tokens that could not reach the credential store may stand in the file: owner only.
    records::atomic_replace(path, text, records::kPrivateFileMode);
    waiting_defaults().reset();  // the file holds the settings now
    // The file's id is the installation's: the copy kept on its own follows it.
    if (config.telemetry_installation_id && saved_installation_id() != config.telemetry_installation_id)
        save_installation_id(*config.telemetry_installation_id);
}

bool migrate_legacy_forge_hosts(AppConfig& config) {
    bool changed = false;

    // 1. The plain list of GitLab hosts of older versions.
    if (config.forge_hosts.empty()) {
        for (const auto& entry : config.gitlab_hosts) {
            std::string host = to_lower(utf8::trim_white_space(entry));
            if (host.empty() || find_host(config.forge_hosts, host)) continue;
            config.forge_hosts.push_back({host, ForgeKind::gitlab, false, std::nullopt});
            changed = true;
        }
    }

    // 2. Tokens held in the file: a blank one is no token; any other is one to store.
    for (auto& h : config.forge_hosts) {
        if (!h.token) continue;
        if (utf8::trim_white_space(*h.token).empty()) {
            h.token.reset();
            changed = true;
        } else if (!h.has_token) {
            h.has_token = true;
            changed = true;
        }
    }

    // 3. The legacy token keys.
    auto gitlab_tokens = std::move(config.gitlab_tokens);
    auto github_token = std::move(config.github_token);
    config.gitlab_tokens.clear();
    config.github_token.reset();
    for (const auto& [host, token] : gitlab_tokens) add_forge_host_entry(config, host, ForgeKind::gitlab, token);
    if (github_token) add_forge_host_entry(config, kGithubHost, ForgeKind::github, *github_token);
    if (!gitlab_tokens.empty() || github_token) changed = true;

    // 4. Every GitLab host is listed in `gitlab_hosts` too.
    std::vector<std::string> missing;
    for (const auto& h : config.forge_hosts) {
        if (h.kind == ForgeKind::gitlab && !contains_host_ignore_case(config.gitlab_hosts, h.host))
            missing.push_back(h.host);
    }
    if (!missing.empty()) {
        config.gitlab_hosts.insert(config.gitlab_hosts.end(), missing.begin(), missing.end());
        changed = true;
    }

    // 5. The installation id.
    if (!config.telemetry_installation_id) {
        config.telemetry_installation_id = uuid::new_v4();
        changed = true;
    }
    return changed;
}

bool move_forge_tokens_to_vault(std::vector<ForgeHost>& hosts) {
    bool stored = false;
    for (auto& h : hosts) {
        if (!h.token) continue;
        std::string token = *h.token;
        try {
            store_forge_host_token(h, token);
            stored = true;
        } catch (const AppError& e) {
            lg().debug("forge token for {} stays in config.toml for now: {}", h.host, e.text());
        }
    }
    return stored;
}

void add_forge_host_entry(AppConfig& config, std::string_view host, ForgeKind kind, std::string_view token) {
    std::string name = to_lower(utf8::trim_white_space(host));
    std::string_view secret = utf8::trim_white_space(token);
    if (secret.empty() || name.empty()) return;
    ForgeHost* entry = find_host(config.forge_hosts, name);
    if (!entry) entry = &config.forge_hosts.emplace_back(ForgeHost{name, kind, false, std::nullopt});
    if (entry->has_token) return;  // a token already stored wins
    entry->token = std::string(secret);
    entry->has_token = true;
}

bool contains_host_ignore_case(const std::vector<std::string>& list, std::string_view host) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return host_matches(e, host); });
}

void store_forge_host_token(ForgeHost& entry, std::string_view token) {
    credentials::os_credential_store(forge_host_credential_key(entry.host), FORGE_HOST_CREDENTIAL_LABEL, token);
    entry.token.reset();
    entry.has_token = true;
}

void remove_forge_host_token(ForgeHost& entry) {
    if (entry.has_token && !entry.token)
        credentials::os_credential_erase(forge_host_credential_key(entry.host), FORGE_HOST_CREDENTIAL_LABEL);
    entry.token.reset();
    entry.has_token = false;
}

ForgeHost& add_or_remove_config_host(AppConfig& config, std::string_view host, ForgeKind kind) {
    // Before anything changes: the host is written twice (the entry and the GitLab list).
    credentials::check_stored_host(host);
    bool listed = contains_host_ignore_case(config.gitlab_hosts, host);
    if (kind == ForgeKind::gitlab) {
        if (!listed) config.gitlab_hosts.emplace_back(host);
    } else if (listed) {
        std::erase_if(config.gitlab_hosts, [&](const std::string& e) { return host_matches(e, host); });
    }
    if (ForgeHost* entry = find_host(config.forge_hosts, host)) {
        entry->kind = kind;
        return *entry;
    }
    return config.forge_hosts.emplace_back(ForgeHost{std::string(host), kind, false, std::nullopt});
}

void remove_forge_host_entry_token(AppConfig& config, std::string_view host) {
    auto it = std::find_if(config.forge_hosts.begin(), config.forge_hosts.end(),
                           [&](const ForgeHost& h) { return host_matches(h.host, host); });
    if (it != config.forge_hosts.end()) {
        remove_forge_host_token(*it);
        config.forge_hosts.erase(it);
    }
    std::erase_if(config.gitlab_hosts, [&](const std::string& e) { return host_matches(e, host); });
}

}  // namespace qm::state
