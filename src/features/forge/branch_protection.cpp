#include "features/forge/branch_protection.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/forge_names.hpp"
#include "features/forge/forge_request_context.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;

bool is_true(const json& value, std::string_view key) { return json_bool(value, key).value_or(false); }
const json* member(const json& value, std::string_view key) { return json_member(value, key); }

const json kNull = nullptr;

const json& member_or_null(const json& value, std::string_view key) {
    const json* m = member(value, key);
    return m == nullptr ? kNull : *m;
}

// The `key` texts of the array elements that carry one, in order.
json names_of(const json& list, std::string_view key) {
    json out = json::array();
    if (!list.is_array()) return out;
    for (const json& e : list)
        if (auto name = json_text(e, key)) out.push_back(*name);
    return out;
}

// An access entry reduced to what GitLab takes when a rule is created.
json access_entry(const json& e) {
    json out = json::object();
    for (const char* key : {"access_level", "user_id", "group_id", "deploy_key_id"}) {
        const json* m = member(e, key);
        if (m != nullptr && m->is_number_integer()) out[key] = *m;
    }
    return out;
}

json access_entries(const json& rule, std::string_view key) {
    json out = json::array();
    const json* list = member(rule, key);
    if (list == nullptr || !list->is_array()) return out;
    for (const json& e : *list) {
        json entry = access_entry(e);
        if (!entry.empty()) out.push_back(std::move(entry));
    }
    return out;
}

// The address of the branch's rule, or nothing for a kind without branch protection here.
std::optional<std::string> rule_url(const ForgeRequestContext& ctx, std::string_view repo, std::string_view branch) {
    switch (ctx.provider()) {
        case ForgeKind::github: return ctx.repo_url(repo) + "/branches/" + forge_path_segments(branch) + "/protection";
        case ForgeKind::gitlab: return ctx.repo_url(repo) + "/protected_branches/" + forge_path_single_segment(branch);
        default: return std::nullopt;
    }
}

// The rule as the forge answers it, or nothing for a refusal or an answer that is no JSON.
std::optional<json> read_rule(const ForgeRequestContext& ctx, const std::string& url) {
    http::Response response = ctx.send("GET", url);
    if (!is_success(response.status)) return std::nullopt;
    return parse_body(response);
}

[[noreturn]] void refused(std::string_view forge, const http::Response& response) {
    throw AppError::other(fmt::format("{} protection set failed: {} {}", forge, status_reason(response.status),
                                      utf8::lossy(response.body)));
}

void set_on_github(const ForgeRequestContext& ctx, const std::string& url, const BranchProtection& rules) {
    // The editor does not show push restrictions; sending null would lift them.
    json restrictions = nullptr;
    if (auto old_rule = read_rule(ctx, url))
        restrictions = github_restrictions_for_put(member_or_null(*old_rule, "restrictions"));
    http::Response response = ctx.send("PUT", url, github_protection_body(rules, restrictions));
    if (!is_success(response.status)) refused("github", response);
}

void set_on_gitlab(const ForgeRequestContext& ctx, std::string_view repo, const std::string& url,
                   std::string_view branch, const BranchProtection& rules) {
    // GitLab changes a rule by deleting it and creating it anew; the old one is kept to put back.
    std::optional<json> old_rule = read_rule(ctx, url);
    if (old_rule && !old_rule->is_object()) old_rule.reset();
    try {
        (void)ctx.send("DELETE", url);
    } catch (const AppError&) {
        // An unprotected branch or a lost answer: the creation below decides the outcome.
    }
    const std::string create_url = ctx.repo_url(repo) + "/protected_branches";
    auto restore = [&] {
        if (!old_rule) return;
        try {
            (void)ctx.send("POST", create_url, gitlab_restore_body(*old_rule, branch));
        } catch (const AppError&) {
            // The creation's own failure is the one to report.
        }
    };
    http::Response response;
    try {
        response = ctx.send("POST", create_url, gitlab_protection_body(rules, branch));
    } catch (const AppError&) {
        restore();
        throw;
    }
    if (!is_success(response.status)) {
        restore();
        refused("gitlab", response);
    }
}

}  // namespace

BranchProtection get_branch_protection(const ForgeRequestContext& ctx, std::string_view repo, std::string_view branch) {
    auto url = rule_url(ctx, repo, branch);
    if (!url) return {};
    auto rule = read_rule(ctx, *url);
    if (!rule) return {};
    return ctx.provider() == ForgeKind::github ? branch_protection_from_github(*rule)
                                               : branch_protection_from_gitlab(*rule);
}

BranchProtection set_branch_protection(const ForgeRequestContext& ctx, std::string_view repo, std::string_view branch,
                                       const BranchProtection& rules) {
    auto url = rule_url(ctx, repo, branch);
    if (!url) throw AppError::invalid("branch protection editor only supports GitHub and GitLab");
    if (ctx.provider() == ForgeKind::github)
        set_on_github(ctx, *url, rules);
    else
        set_on_gitlab(ctx, repo, *url, branch, rules);
    return get_branch_protection(ctx, repo, branch);
}

BranchProtection branch_protection_from_github(const json& a) {
    BranchProtection p;
    p.enforce_admins = is_true(member_or_null(a, "enforce_admins"), "enabled");
    const json* reviews = member(a, "required_pull_request_reviews");
    if (reviews != nullptr && reviews->is_object()) {
        p.require_pr_reviews = true;
        p.required_approving_review_count = json_int(*reviews, "required_approving_review_count").value_or(0);
        p.require_code_owner_reviews = is_true(*reviews, "require_code_owner_reviews");
        const json& users = member_or_null(member_or_null(*reviews, "dismissal_restrictions"), "users");
        for (const json& login : names_of(users, "login"))
            p.required_reviewers.push_back(login.get<std::string>());
    }
    p.allow_force_push = is_true(member_or_null(a, "allow_force_pushes"), "enabled");
    p.allow_deletion = is_true(member_or_null(a, "allow_deletions"), "enabled");
    const json& checks = member_or_null(a, "required_status_checks");
    const json& contexts = member_or_null(checks, "contexts");
    if (contexts.is_array())
        for (const json& context : contexts)
            if (context.is_string()) p.required_status_checks.push_back(context.get<std::string>());
    p.strict_status_checks = is_true(checks, "strict");
    return p;
}

BranchProtection branch_protection_from_gitlab(const json& a) {
    BranchProtection p;
    p.allow_force_push = is_true(a, "allow_force_push");
    p.require_pr_reviews = is_true(a, "code_owner_approval_required");
    p.require_code_owner_reviews = p.require_pr_reviews;
    return p;
}

json github_restrictions_for_put(const json& read) {
    if (!read.is_object()) return nullptr;
    return json{{"users", names_of(member_or_null(read, "users"), "login")},
                {"teams", names_of(member_or_null(read, "teams"), "slug")},
                {"apps", names_of(member_or_null(read, "apps"), "slug")}};
}

std::string github_protection_body(const BranchProtection& r, const json& restrictions) {
    json body = json::object();
    body["required_status_checks"] = r.required_status_checks.empty() ? json(nullptr)
                                                                      : json{{"contexts", r.required_status_checks},
                                                                             {"strict", r.strict_status_checks}};
    body["enforce_admins"] = r.enforce_admins;
    body["required_pull_request_reviews"] =
        !r.require_pr_reviews
            ? json(nullptr)
            : json{{"dismissal_restrictions", {{"teams", json::array()}, {"users", r.required_reviewers}}},
                   {"require_code_owner_reviews", r.require_code_owner_reviews},
                   {"required_approving_review_count", r.required_approving_review_count}};
    body["restrictions"] = restrictions;
    body["allow_force_pushes"] = r.allow_force_push;
    body["allow_deletions"] = r.allow_deletion;
    return compact_json(body);
}

std::string gitlab_protection_body(const BranchProtection& r, std::string_view branch) {
    json body = {{"allow_force_push", r.allow_force_push},
                 {"code_owner_approval_required", r.require_code_owner_reviews},
                 {"merge_access_level", 40},
                 {"name", std::string(branch)},
                 {"push_access_level", r.allow_force_push ? 30 : 40}};
    return compact_json(body);
}

std::string gitlab_restore_body(const json& old_rule, std::string_view branch) {
    json body = {{"allow_force_push", is_true(old_rule, "allow_force_push")},
                 {"code_owner_approval_required", is_true(old_rule, "code_owner_approval_required")},
                 {"name", std::string(branch)}};
    const std::pair<const char*, const char*> lists[] = {{"allowed_to_push", "push_access_levels"},
                                                         {"allowed_to_merge", "merge_access_levels"},
                                                         {"allowed_to_unprotect", "unprotect_access_levels"}};
    for (const auto& [to, from] : lists) {
        json entries = access_entries(old_rule, from);
        if (!entries.empty()) body[to] = std::move(entries);
    }
    return compact_json(body);
}

}  // namespace qm::forge
