/*
 * Edits and lists the bindings between repository paths and forge accounts, and derives a new
 * account from a stored one. Bindings hold just a path and an account id, so the listing looks the
 * account up each time. Both changes go through the multiforge store's functions and return the
 * config those give back.
 */
#include "features/forge/account_clone.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/multiforge.hpp"

namespace qm::forge {

MultiForgeConfig set_repo_identity(std::string_view repo_path, std::string_view account_id) {
    const std::string path(utf8::trim_white_space(repo_path));
    if (path.empty()) throw AppError::invalid("repo_path is empty");
    return multiforge_config_update([&](MultiForgeConfig& config) {
        // Dropping earlier bindings first keeps at most one per path, and lets a blank account id
        // serve as the unbind request.
        std::erase_if(config.repo_identities, [&](const RepoIdentity& r) { return r.repo_path == path; });
        if (utf8::trim_white_space(account_id).empty()) return;
        // Checked inside the update, against the same config the binding is added to; the throw
        // leaves before the push.
        if (!find_account(config, account_id))
            throw AppError::invalid(fmt::format("no such account `{}`", account_id));
        config.repo_identities.push_back({path, std::string(account_id)});
    });
}

std::vector<forge::RepoIdentityRow> forge_repo_identity_list_body() {
    const MultiForgeConfig config = multiforge_config_load();
    std::vector<forge::RepoIdentityRow> rows;
    for (const auto& binding : config.repo_identities) {
        // These placeholders stay when the lookup below finds no account, so a stale binding is
        // still listed.
        forge::RepoIdentityRow row{binding.repo_path, binding.account_id, "(missing account)",
                                   ForgeKind::custom, {}, {}};
        if (auto account = find_account(config, binding.account_id)) {
            row.account_label = account->label;
            row.provider = account->provider;
            row.host = account->host;
            row.username = account->username;
        }
        rows.push_back(std::move(row));
    }
    std::vector<std::pair<std::string, std::size_t>> keys;
    // Sorting light key and index pairs lowers each path once: "/B", "/a" give ("/b", 0), ("/a",
    // 1), so row 1 comes out first.
    for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(utf8::to_lower(rows[i].repo_path), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<forge::RepoIdentityRow> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once in the keys, so no row is moved from twice.
    for (const auto& [key, index] : keys) sorted.push_back(std::move(rows[index]));
    return sorted;
}

MultiForgeConfig forge_account_clone_body(const forge::AccountCloneReq& req) {
    if (utf8::trim_white_space(req.new_token).empty())
        throw AppError::invalid("new_token is required so the cloned account is a distinct identity");
    if (utf8::trim_white_space(req.new_account_id).empty()) throw AppError::invalid("new_account_id is empty");
    if (req.new_account_id == req.source_account_id)
        throw AppError::invalid("new_account_id must differ from source_account_id");
    auto source = find_account(multiforge_config_load(), req.source_account_id);
    if (!source) throw AppError::invalid(fmt::format("no such source account `{}`", req.source_account_id));

    ForgeAccount copy = *source;
    copy.id = req.new_account_id;
    // A missing or blank username keeps the source's; a given one is stored untrimmed.
    if (req.new_username && !utf8::trim_white_space(*req.new_username).empty()) copy.username = *req.new_username;
    // With a blank label, a source labelled "Work" yields "Work (copy)".
    copy.label =
        utf8::trim_white_space(req.new_label).empty() ? fmt::format("{} (copy)", source->label) : req.new_label;
    // Unlike the username, a note that is present but blank still replaces the source's.
    if (req.new_note) copy.note = req.new_note;
    // The expiry and browser sign-in mark describe the source's token, not the new one supplied
    // here.
    copy.expires_at.reset();
    copy.oauth = false;
    return multiforge_account_upsert_body(copy, req.new_token);
}

}  // namespace qm::forge
