#include "features/forge/account_rotation.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"

namespace qm::forge {

forge::TokenRotateResult rotate_account_token(const forge::TokenRotateReq& req) {
    if (utf8::trim_white_space(req.new_token).empty()) throw AppError::invalid("new_token is empty");
    forge::TokenRotateResult result;
    multiforge_config_update([&](MultiForgeConfig& config) {
        auto it = std::find_if(config.accounts.begin(), config.accounts.end(),
                               [&](const ForgeAccount& a) { return a.id == req.account_id; });
        if (it == config.accounts.end()) throw AppError::invalid(fmt::format("no such account `{}`", req.account_id));
        // Written over the old token under the same key: a refused write keeps the old one.
        forge_account_token_store(it->provider, it->host, it->id, req.new_token);
        if (req.expires_at) it->expires_at = req.expires_at;
        config.active_per_host.try_emplace(active_key(it->provider, it->host), it->id);
        result = {it->id, it->host, it->provider, true, it->expires_at};
    });
    return result;
}

}  // namespace qm::forge
