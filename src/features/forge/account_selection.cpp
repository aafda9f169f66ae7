#include "features/forge/account_selection.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "features/forge/multiforge.hpp"

namespace qm::forge {
namespace {

std::string normalised_host(std::string_view host) { return utf8::to_lower(utf8::trim_white_space(host)); }

bool serves(const ForgeAccount& account, ForgeKind provider, const std::string& host) {
    return account.provider == provider && selection_host(account.host) == host;
}

const ForgeAccount* account_by_id(const MultiForgeConfig& config, std::string_view id) {
    auto it = std::find_if(config.accounts.begin(), config.accounts.end(),
                           [&](const ForgeAccount& a) { return a.id == id; });
    return it == config.accounts.end() ? nullptr : &*it;
}

}  // namespace

std::string selection_host(std::string_view host) {
    std::string h = normalised_host(host);
    if (h.ends_with(":443")) h.resize(h.size() - 4);
    return h;
}

AccountWithToken forge_account_with_token(const ForgeAccount& account, AccountRule rule) {
    return {account, forge_account_token_get(account.provider, account.host, account.id), rule};
}

std::optional<AccountWithToken> resolve_forge_account(ForgeKind provider, std::string_view host,
                                                      const std::optional<std::string>& repo_path) {
    const MultiForgeConfig config = multiforge_config_load();
    const std::string wanted = selection_host(host);

    if (repo_path) {
        auto binding = std::find_if(config.repo_identities.begin(), config.repo_identities.end(),
                                    [&](const RepoIdentity& r) { return r.repo_path == *repo_path; });
        if (binding != config.repo_identities.end()) {
            const ForgeAccount* bound = account_by_id(config, binding->account_id);
            if (bound && serves(*bound, provider, wanted))
                return forge_account_with_token(*bound, AccountRule::identity);
        }
    }

    // The key as written for this host, and (for a host asked with ":443") the spelling without it.
    for (const std::string& key_host : {normalised_host(host), wanted}) {
        auto active = config.active_per_host.find(active_key(provider, key_host));
        if (active == config.active_per_host.end()) continue;
        const ForgeAccount* chosen = account_by_id(config, active->second);
        if (chosen && serves(*chosen, provider, wanted)) return forge_account_with_token(*chosen, AccountRule::active);
    }

    const ForgeAccount* sole = nullptr;
    for (const auto& account : config.accounts) {
        if (account.provider != provider || account.host != wanted) continue;
        if (sole) return std::nullopt;
        sole = &account;
    }
    if (!sole) return std::nullopt;
    return forge_account_with_token(*sole, AccountRule::sole);
}

MultiForgeConfig set_active_account(ForgeKind provider, std::string_view host, std::string_view account_id) {
    const std::string h = normalised_host(host);
    return multiforge_config_update([&](MultiForgeConfig& config) {
        auto found = std::find_if(config.accounts.begin(), config.accounts.end(), [&](const ForgeAccount& a) {
            return a.id == account_id && a.provider == provider && a.host == h;
        });
        if (found == config.accounts.end())
            throw AppError::invalid(
                fmt::format("no such account `{}` for {}:{}", account_id, provider_name(provider), h));
        config.active_per_host[active_key(provider, h)] = std::string(account_id);
    });
}

std::vector<forge::ExpiringAccount> list_expiring_accounts(std::int64_t window_days,
                                                           std::optional<time_text::UtcTime> now) {
    const MultiForgeConfig config = multiforge_config_load();
    const time_text::UtcTime at = now ? *now : time_text::UtcTime(std::chrono::system_clock::now());
    std::vector<forge::ExpiringAccount> kept;
    for (const auto& account : config.accounts) {
        auto days = forge::days_until_expiry(account.expires_at, at);
        if (!days || *days > window_days) continue;
        kept.push_back({account.id, account.label, account.host, account.provider, *account.expires_at, *days});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const forge::ExpiringAccount& a, const forge::ExpiringAccount& b) {
        return a.days_until_expiry < b.days_until_expiry;
    });
    return kept;
}

}  // namespace qm::forge
