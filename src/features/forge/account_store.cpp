#include "features/forge/account_store.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_writer.hpp"
#include "features/forge/forge_credentials.hpp"

namespace qm::forge {
namespace fs = std::filesystem;

namespace detail {

struct StoreGuard::State {
    std::unique_lock<std::mutex> in_process;
    files::FileLock across_processes;
};

namespace {
std::mutex& store_mutex() {
    static std::mutex m;
    return m;
}
}  // namespace

StoreGuard::StoreGuard() : state_(std::make_unique<State>()) {
    state_->in_process = std::unique_lock(store_mutex());
    fs::path path = multiforge_config_path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw AppError::io(ec.message());
    state_->across_processes = records::lock_store_file(path);
}

StoreGuard::~StoreGuard() = default;

}  // namespace detail

fs::path multiforge_config_path() {
    fs::path config = state::config_file_path();
    if (!config.has_parent_path()) throw AppError::other("config dir has no parent");
    return config.parent_path() / "multiforge.toml";
}

void multiforge_config_save(const MultiForgeConfig& config) {
    fs::path path = multiforge_config_path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw AppError::io(fmt::format("{}: {}", path.parent_path().string(), ec.message()));
    std::string text;
    try {
        text = records::to_toml(config);
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("multiforge.toml serialize: {}", e.what()));
    }
    records::atomic_replace(path, text, records::kPrivateFileMode);
    multiforge_config_remember(config);
}

MultiForgeConfig multiforge_config_snapshot() { return multiforge_config_cached(); }

std::string checked_forge_host(std::string_view host) {
    std::string h = utf8::to_lower(utf8::trim_white_space(host));
    if (h.empty()) throw AppError::invalid("account host is required");
    auto bad = [&] { return AppError::invalid(fmt::format("invalid forge host: {}", host)); };
    for (unsigned char c : h) {
        if (c <= 0x20 || c == 0x7f || c == '@' || c == '/' || c == '?' || c == '#' || c == '\\') throw bad();
    }
    std::size_t colon = h.find(':');
    std::string_view name = std::string_view(h).substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-') throw bad();
    if (colon != std::string::npos) {
        std::string_view port = std::string_view(h).substr(colon + 1);
        unsigned value = 0;
        auto [end, err] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || port.size() > 5 || err != std::errc() || end != port.data() + port.size() || value == 0 ||
            value > 65535)
            throw bad();
    }
    return h;
}

bool same_forge_host(std::string_view a, std::string_view b) {
    return utf8::to_lower(utf8::trim_white_space(a)) == utf8::to_lower(utf8::trim_white_space(b));
}

std::string active_key(ForgeKind provider, std::string_view host) {
    return fmt::format("{}:{}", provider_name(provider), host);
}

std::optional<ForgeAccount> find_account(const MultiForgeConfig& config, std::string_view account_id) {
    for (const auto& a : config.accounts)
        if (a.id == account_id) return a;
    return std::nullopt;
}

MultiForgeConfig multiforge_account_upsert_body(const ForgeAccount& account, const std::optional<std::string>& token) {
    if (utf8::trim_white_space(account.id).empty()) throw AppError::invalid("account id is required");
    ForgeAccount stored = account;
    stored.host = checked_forge_host(account.host);
    if (utf8::trim_white_space(stored.label).empty()) stored.label = stored.username;

    return multiforge_config_update([&](MultiForgeConfig& config) {
        auto it = std::find_if(config.accounts.begin(), config.accounts.end(),
                               [&](const ForgeAccount& a) { return a.id == stored.id; });
        std::optional<ForgeAccount> former;
        if (it != config.accounts.end()) {
            former = *it;
            *it = stored;
        } else {
            config.accounts.push_back(stored);
        }
        config.active_per_host.try_emplace(active_key(stored.provider, stored.host), stored.id);
        bool has_token = token && !utf8::trim_white_space(*token).empty();
        if (has_token) {
            forge_account_token_store(stored.provider, stored.host, stored.id, *token);
        } else if (former && former->provider == stored.provider && former->host != stored.host &&
                   same_forge_host(former->host, stored.host)) {
            // Reading under the former spelling moves the token to the normalised key.
            (void)forge_account_token_get(former->provider, former->host, former->id);
        }
    });
}

MultiForgeConfig multiforge_account_remove_body(std::string_view account_id) {
    return multiforge_config_update([&](MultiForgeConfig& config) {
        auto it = std::find_if(config.accounts.begin(), config.accounts.end(),
                               [&](const ForgeAccount& a) { return a.id == account_id; });
        if (it == config.accounts.end()) return;
        ForgeAccount removed = *it;
        config.accounts.erase(it);
        try {
            forge_account_token_erase(removed.provider, removed.host, removed.id);
        } catch (const AppError&) {
            // The account goes even when its token cannot be erased.
        }
        std::string key = active_key(removed.provider, removed.host);
        auto active = config.active_per_host.find(key);
        if (active != config.active_per_host.end() && active->second == removed.id) {
            auto next = std::find_if(config.accounts.begin(), config.accounts.end(), [&](const ForgeAccount& a) {
                return a.provider == removed.provider && a.host == removed.host;
            });
            if (next != config.accounts.end()) active->second = next->id;
            else config.active_per_host.erase(active);
        }
        std::erase_if(config.repo_identities, [&](const RepoIdentity& r) { return r.account_id == removed.id; });
    });
}

}  // namespace qm::forge
