/*
 * Merges issues, or pull and merge requests, from several forge accounts into one list by sending
 * at most one GET per account and mapping each JSON element to a common row. Both list entry
 * points hand run_list a fetcher that switches on the account's provider; run_list picks accounts,
 * reads tokens, calls the fetcher, filters titles and sorts. The fetchers share get_json for
 * transport and the inbox_json readers for fields, so a missing or mistyped field becomes an empty
 * value instead of an exception. An unusable answer turns into an empty list, while an AppError
 * from a fetch travels up to run_list and drops that account.
 */
#include "features/forge/unified_inbox.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/text_case.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"

namespace qm::forge {

using forge::ForgeAccount;
using state::ForgeKind;

namespace {

// Applies only when no options are given at all; options that carry a limit of 0 are raised to 1,
// not to this value.
constexpr std::uint32_t kDefaultLimit = 50;
// Bounds what a caller may ask for. The fetchers then lower the figure to their own page size and
// request a single page, so 200 becomes 100 for GitHub and GitLab and 50 for Gitea.
constexpr std::uint32_t kMaxLimit = 200;
constexpr std::uint32_t kGithubGitlabPage = 100;
constexpr std::uint32_t kGiteaPage = 50;

// Unicode white space at the start of `s` (a UTF-8 sequence), its length, or 0.
std::size_t leading_space(std::string_view s) {
    // Must come first, because reading s[0] of an empty view is undefined.
    if (s.empty()) return 0;
    const auto b = static_cast<unsigned char>(s[0]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0d)) return 1;
    // Each entry is a whole sequence of two or three bytes and none is a prefix of another, so the
    // order of the table does not affect the result.
    static constexpr std::string_view kWide[] = {
        "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83",
        "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a",
        "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
    for (auto w : kWide)
        if (s.starts_with(w)) return w.size();
    return 0;
}

// Strips one complete white-space sequence per pass and stops at the first thing that is not one.
// An empty string counts as blank.
bool blank(std::string_view s) {
    while (!s.empty()) {
        const auto n = leading_space(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

// Lets through only a fixed set of words, so the caller's text is never pasted into a URL.
// Anything else, "open" included, becomes the fallback, which is how "open" turns into GitLab's
// "opened". "merged" survives only with `keep_merged`; for GitLab issues it gives "opened".
std::string state_word(const std::string& state, std::string_view fallback, bool keep_merged = false) {
    if (state == "all" || state == "closed" || (keep_merged && state == "merged")) return state;
    return std::string(fallback);
}

// Sends one GET with the account's own headers, through the client that refuses to send a token
// anywhere but its account's host. The answer's body as JSON, nothing when the status is outside
// 2xx or the body is not JSON. Throws AppError when the client cannot be built, the address is
// refused or no answer comes.
std::optional<nlohmann::json> get_json(std::string_view op, const ForgeAccount& account, const std::string& token,
                                       std::string url) {
    const auto client = forge::multiforge_http_client();
    http::Request request;
    request.url = std::move(url);
    const auto response = client.send(op, account, token, std::move(request));
    if (response.status < 200 || response.status > 299) return std::nullopt;
    // The `false` turns parse exceptions off and yields a discarded value instead. A thrown parse
    // error would not be an AppError, so run_list would not catch it and one bad body would end
    // the whole run.
    auto body = nlohmann::json::parse(response.body, nullptr, false);
    if (body.is_discarded()) return std::nullopt;
    return body;
}

// Folds a failed request and a body of another shape into an empty list, so callers can loop
// without checks. The elements are returned by value because callers loop over the result directly
// while the `body` they pass is a temporary that may be gone before the first pass.
std::vector<nlohmann::json> as_array(const std::optional<nlohmann::json>& body) {
    if (!body || !body->is_array()) return {};
    return body->get<std::vector<nlohmann::json>>();
}

// The item fields every forge fills the same way.
UnifiedItem item_of(const ForgeAccount& account) {
    UnifiedItem item;
    item.provider = account.provider;
    item.host = account.host;
    item.account_id = account.id;
    return item;
}

// An issue as GitHub and Gitea write it: the repository object's full name, the user's login, label
// objects with names.
UnifiedItem issue_of(const ForgeAccount& account, const nlohmann::json& e) {
    // `e` need not be an object: the readers then give empty values, and the row still appears
    // with just its account fields set.
    auto item = item_of(account);
    item.repo = inbox_json::nested_text(e, "repository", "full_name");
    item.number = inbox_json::integer(e, "number");
    item.title = inbox_json::text(e, "title");
    item.author = inbox_json::nested_text(e, "user", "login");
    item.state = inbox_json::text(e, "state");
    item.labels = inbox_json::label_names(e);
    item.web_url = inbox_json::text(e, "html_url");
    item.created_at = inbox_json::text(e, "created_at");
    item.updated_at = inbox_json::text(e, "updated_at");
    return item;
}

UnifiedPr pr_of(const ForgeAccount& account) {
    UnifiedPr pr;
    pr.provider = account.provider;
    pr.host = account.host;
    pr.account_id = account.id;
    return pr;
}

// Drops the mark and all that follows it: "group/app#12" cut at '#' gives "group/app". Text
// without the mark comes back whole.
std::string cut_at(std::string text, char mark) {
    if (const auto at = text.find(mark); at != std::string::npos) text.resize(at);
    return text;
}

// Only a JSON `true` counts; null, 1 and "true" are all false. The type is checked before
// `get<bool>()`, which throws on other kinds.
bool is_true(const nlohmann::json& element, std::string_view key) {
    if (!element.is_object()) return false;
    const auto it = element.find(key);
    return it != element.end() && it->is_boolean() && it->get<bool>();
}

// Keeps "no text there" apart from an empty string: a missing key, null or a number gives nothing,
// while "" is returned as a value. Callers that test for presence, as with `merged_at`, depend on
// this.
std::optional<std::string> optional_text(const nlohmann::json& element, std::string_view key) {
    if (!element.is_object()) return std::nullopt;
    const auto it = element.find(key);
    if (it == element.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::vector<UnifiedItem> github_issues(const ForgeAccount& account, const std::string& token, const std::string& state,
                                       std::uint32_t limit) {
    // An account on another host gets an empty list without a request. The address below is built
    // from the public host constant, not from `account.host`.
    if (forge::is_github_off_public_host(account)) return {};
    const auto url = forge::github_api_base(forge::kGithubPublicHost) +
                     "/issues?filter=all&state=" + state_word(state, "open") +
                     "&per_page=" + std::to_string(std::min(limit, kGithubGitlabPage));
    std::vector<UnifiedItem> out;
    for (const auto& e : as_array(get_json("github list issues", account, token, url))) {
        if (e.is_object()) {
            // GitHub's issue endpoint also returns pull requests, marked by a `pull_request`
            // object. They are skipped here after the page has been fetched, so the result can be
            // shorter than the limit: a page of 50 holding 12 pull requests gives 38 issues.
            const auto pr = e.find("pull_request");
            if (pr != e.end() && pr->is_object()) continue;
        }
        out.push_back(issue_of(account, e));
    }
    return out;
}

std::vector<UnifiedItem> gitlab_issues(const ForgeAccount& account, const std::string& token, const std::string& state,
                                       std::uint32_t limit) {
    const auto url = "https://" + account.host +
                     "/api/v4/issues?scope=assigned_to_me&state=" + state_word(state, "opened") +
                     "&per_page=" + std::to_string(std::min(limit, kGithubGitlabPage));
    std::vector<UnifiedItem> out;
    for (const auto& e : as_array(get_json("gitlab list issues", account, token, url))) {
        auto item = item_of(account);
        // The full reference carries the issue number, so "group/app#7" is cut to "group/app".
        item.repo = cut_at(inbox_json::nested_text(e, "references", "full"), '#');
        // `iid` is the number within the project, the one users see; GitLab's `id` is unique
        // across the whole instance and would not match the web page.
        item.number = inbox_json::integer(e, "iid");
        item.title = inbox_json::text(e, "title");
        item.author = inbox_json::nested_text(e, "author", "username");
        item.state = inbox_json::text(e, "state");
        // GitLab writes labels as plain strings here, so label_names, which expects objects with a
        // `name`, would find none. Entries that are not strings are passed over.
        if (e.is_object())
            if (const auto it = e.find("labels"); it != e.end() && it->is_array())
                for (const auto& l : *it)
                    if (l.is_string()) item.labels.push_back(l.get<std::string>());
        item.web_url = inbox_json::text(e, "web_url");
        item.created_at = inbox_json::text(e, "created_at");
        item.updated_at = inbox_json::text(e, "updated_at");
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<UnifiedPr> github_pulls(const ForgeAccount& account, const std::string& token, const std::string& state,
                                    std::uint32_t limit) {
    if (forge::is_github_off_public_host(account)) return {};
    const auto url = forge::github_api_base(forge::kGithubPublicHost) +
                     "/search/issues?q=author:@me+is:pr+is:" + state_word(state, "open") +
                     "&per_page=" + std::to_string(std::min(limit, kGithubGitlabPage));
    const auto body = get_json("github search pull requests", account, token, url);
    // The search answer is an object that wraps its results in `items`, so as_array cannot be used
    // on it; both levels are checked before the loop.
    if (!body || !body->is_object()) return {};
    const auto items = body->find("items");
    if (items == body->end() || !items->is_array()) return {};
    std::vector<UnifiedPr> out;
    for (const auto& e : *items) {
        auto pr = pr_of(account);
        const auto repository_url = inbox_json::text(e, "repository_url");
        // A search result names its repository only by API address. The 7 is the length of
        // "/repos/", so an address ending in "/repos/octo/app" gives "octo/app". Without that
        // marker the address is kept as it is.
        const auto at = repository_url.rfind("/repos/");
        pr.repo = at == std::string::npos ? repository_url : repository_url.substr(at + 7);
        pr.number = inbox_json::integer(e, "number");
        pr.title = inbox_json::text(e, "title");
        pr.author = inbox_json::nested_text(e, "user", "login");
        pr.state = inbox_json::text(e, "state");
        pr.draft = is_true(e, "draft");
        pr.web_url = inbox_json::text(e, "html_url");
        pr.created_at = inbox_json::text(e, "created_at");
        pr.updated_at = inbox_json::text(e, "updated_at");
        // GitHub reports a merged pull request as closed, so a textual `merged_at` is what tells
        // the two apart. It is null on an unmerged one, and optional_text then gives nothing and
        // leaves the field unset.
        if (e.is_object())
            if (const auto p = e.find("pull_request"); p != e.end() && p->is_object() && optional_text(*p, "merged_at"))
                pr.review_decision = "merged";
        out.push_back(std::move(pr));
    }
    return out;
}

std::vector<UnifiedPr> gitlab_pulls(const ForgeAccount& account, const std::string& token, const std::string& state,
                                    std::uint32_t limit) {
    // Passing true lets "merged" through to the query, which the issue list does not do.
    const auto url = "https://" + account.host +
                     "/api/v4/merge_requests?scope=created_by_me&state=" + state_word(state, "opened", true) +
                     "&per_page=" + std::to_string(std::min(limit, kGithubGitlabPage));
    std::vector<UnifiedPr> out;
    for (const auto& e : as_array(get_json("gitlab list merge requests", account, token, url))) {
        auto pr = pr_of(account);
        // Gives a non-object element an iterator as well; the condition below tests is_object
        // again before it is dereferenced.
        const auto refs = e.is_object() ? e.find("references") : e.end();
        if (e.is_object() && refs != e.end() && refs->is_object() && optional_text(*refs, "full")) {
            // Merge request references use '!' where issues use '#': "group/app!34" gives
            // "group/app".
            pr.repo = cut_at(*optional_text(*refs, "full"), '!');
        } else if (e.is_object() && e.contains("target_project_id")) {
            // Fallback when there is no full reference: the numeric project id stands in as text,
            // so 278 gives "278". An id that is not an integer leaves `repo` empty.
            const auto& id = e["target_project_id"];
            if (id.is_number_integer()) pr.repo = std::to_string(inbox_json::integer(e, "target_project_id"));
            // inbox_json::integer returns 0 for values above INT64_MAX, which would read as a
            // project called "0", so the text is cleared again.
            if (id.is_number_unsigned() && id.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
                pr.repo.clear();
        }
        pr.number = inbox_json::integer(e, "iid");
        pr.title = inbox_json::text(e, "title");
        pr.author = inbox_json::nested_text(e, "author", "username");
        pr.state = inbox_json::text(e, "state");
        // Either key set to true marks the request as a draft.
        pr.draft = is_true(e, "draft") || is_true(e, "work_in_progress");
        pr.source_branch = inbox_json::text(e, "source_branch");
        pr.target_branch = inbox_json::text(e, "target_branch");
        pr.web_url = inbox_json::text(e, "web_url");
        pr.created_at = inbox_json::text(e, "created_at");
        pr.updated_at = inbox_json::text(e, "updated_at");
        // Stays unset when the key is missing, rather than becoming "".
        pr.review_decision = optional_text(e, "detailed_merge_status");
        out.push_back(std::move(pr));
    }
    return out;
}

// Reuses the issue search with `pulls` set and converts the rows. UnifiedItem has no draft flag,
// branches or review decision, so those keep their defaults here, and the labels are dropped.
std::vector<UnifiedPr> gitea_pulls(const ForgeAccount& account, const std::string& token, const std::string& state,
                                   std::uint32_t limit) {
    std::vector<UnifiedPr> out;
    // The loop owns the returned vector, so the strings can be moved out of its rows instead of
    // copied.
    for (auto& item : fetch_account_items(account, token, state, limit, true)) {
        auto pr = pr_of(account);
        pr.repo = std::move(item.repo);
        pr.number = item.number;
        pr.title = std::move(item.title);
        pr.author = std::move(item.author);
        pr.state = std::move(item.state);
        pr.web_url = std::move(item.web_url);
        pr.created_at = std::move(item.created_at);
        pr.updated_at = std::move(item.updated_at);
        out.push_back(std::move(pr));
    }
    return out;
}

// The common run: accounts one after another, token first, one account's failure dropped, titles
// filtered, then a stable newest-first sort on `updated_at`.
template <class Row, class Fetch>
std::vector<Row> run_list(const std::optional<UnifiedListOptions>& options, const InboxSources& sources, Fetch fetch) {
    // The limit holds for each account, not for the merged list: three accounts at 50 can give up
    // to 150 rows.
    const auto limit = effective_limit_per_account(options);
    const std::string state = options ? options->state : std::string("open");
    const std::optional<std::string> query = options ? options->query : std::nullopt;
    // An unset `accounts` function means no accounts. `token` has no such check, so it must be set
    // whenever there are accounts to visit.
    const auto accounts = select_accounts(sources.accounts ? sources.accounts() : std::vector<ForgeAccount>{},
                                          options ? options->account_ids : std::vector<std::string>{});
    std::vector<Row> rows;
    for (const auto& account : accounts) {
        // Read outside the try block, since the catch below would otherwise swallow the error and
        // merely skip the account.
        const auto token = sources.token(account);  // a credential-store error ends the run
        if (!token) continue;
        std::vector<Row> got;
        // Only AppError is absorbed; other exceptions leave the function. `got` is assigned only
        // once the fetch has succeeded, so a failing account adds no partial rows and those
        // already gathered stay.
        try {
            got = fetch(account, *token, state, limit);
        } catch (const AppError&) {
            continue;
        }
        // The query is applied to what was fetched and is not sent to the forge, so a matching
        // title beyond the requested page does not appear.
        for (auto& row : got)
            if (matches_text_filter(row.title, query)) rows.push_back(std::move(row));
    }
    // Compares the timestamps as text, which follows time order as long as they share one format
    // and offset. An empty `updated_at` sorts last, and equal ones keep account order, then the
    // forge's order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.updated_at > b.updated_at; });
    return rows;
}

}  // namespace

namespace inbox_json {

// For callers that need not tell a missing value from an empty one; use optional_text where that
// matters.
std::string text(const nlohmann::json& element, std::string_view key) {
    return optional_text(element, key).value_or("");
}

// Goes down one level only. A parent that is null or not an object needs no check here, because
// `text` returns "" for it.
std::string nested_text(const nlohmann::json& element, std::string_view parent, std::string_view key) {
    if (!element.is_object()) return {};
    const auto it = element.find(parent);
    if (it == element.end()) return {};
    return text(*it, key);
}

std::int64_t integer(const nlohmann::json& element, std::string_view key) {
    if (!element.is_object()) return 0;
    const auto it = element.find(key);
    if (it == element.end()) return 0;
    // The unsigned test must come first: the library stores parsed non-negative integers as
    // unsigned, and is_number_integer is true for them too. Converting 2^63 directly would wrap to
    // a negative number; here it gives 0. Fractions and numbers written as text also end at 0.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return 0;
}

std::vector<std::string> label_names(const nlohmann::json& element) {
    std::vector<std::string> names;
    if (!element.is_object()) return names;
    const auto it = element.find("labels");
    if (it == element.end() || !it->is_array()) return names;
    // Labels without a textual name are left out, and the rest keep their order.
    for (const auto& label : *it)
        if (auto name = optional_text(label, "name")) names.push_back(std::move(*name));
    return names;
}

}  // namespace inbox_json

std::uint32_t effective_limit_per_account(const std::optional<UnifiedListOptions>& options) {
    const std::uint32_t limit = options ? options->limit_per_account : kDefaultLimit;
    // For example 0 becomes 1, 30 stays 30 and 500 becomes 200.
    return std::clamp<std::uint32_t>(limit, 1, kMaxLimit);
}

std::vector<ForgeAccount> select_accounts(const std::vector<ForgeAccount>& all,
                                          const std::vector<std::string>& account_ids) {
    if (account_ids.empty()) return all;
    std::vector<ForgeAccount> out;
    // Looping over the accounts rather than the ids is what keeps the stored order and prevents
    // duplicates.
    for (const auto& account : all)
        if (std::find(account_ids.begin(), account_ids.end(), account.id) != account_ids.end()) out.push_back(account);
    return out;
}

std::vector<ForgeAccount> multiforge_unified_issues_shared_step(const std::vector<std::string>& account_ids) {
    return select_accounts(forge::multiforge_config_snapshot().accounts, account_ids);
}

bool matches_text_filter(std::string_view text, const std::optional<std::string>& query) {
    // The blank test is needed because the query is not trimmed: three spaces would otherwise have
    // to occur in the title. For the same reason " fix" does not match "fix build".
    if (!query || blank(*query)) return true;
    return utf8::to_lower(text).find(utf8::to_lower(*query)) != std::string::npos;
}

InboxSources default_inbox_sources() {
    InboxSources sources;
    // Takes the snapshot on each call rather than once here, so a kept InboxSources follows later
    // configuration changes.
    sources.accounts = [] { return forge::multiforge_config_snapshot().accounts; };
    sources.token = [](const ForgeAccount& account) {
        return forge::forge_account_token_get(account.provider, account.host, account.id);
    };
    return sources;
}

std::vector<UnifiedItem> fetch_account_items(const ForgeAccount& account, const std::string& token,
                                             const std::string& state, std::uint32_t limit, bool pulls) {
    // Asks for the first page alone, with the limit cut to 50. Only "all" and "closed" pass as
    // states; others, "merged" included, search for "open".
    const auto url = "https://" + account.host + "/api/v1/repos/issues/search?type=" + (pulls ? "pulls" : "issues") +
                     "&state=" + state_word(state, "open") + "&limit=" + std::to_string(std::min(limit, kGiteaPage));
    std::vector<UnifiedItem> out;
    for (const auto& e : as_array(get_json("gitea search", account, token, url))) {
        out.push_back(issue_of(account, e));
    }
    return out;
}

std::vector<UnifiedItem> unified_issues_body(const std::optional<UnifiedListOptions>& options,
                                             const InboxSources& sources) {
    // The lambda spells out its return type because `return {}` gives the compiler nothing to
    // deduce from. A provider without a case adds no rows and raises no error.
    return run_list<UnifiedItem>(options, sources,
                                 [&](const ForgeAccount& account, const std::string& token, const std::string& state,
                                     std::uint32_t limit) -> std::vector<UnifiedItem> {
                                     switch (account.provider) {
                                         case ForgeKind::github:
                                             return github_issues(account, token, state, limit);
                                         case ForgeKind::gitlab:
                                             return gitlab_issues(account, token, state, limit);
                                         case ForgeKind::gitea:
                                             return fetch_account_items(account, token, state, limit, false);
                                         default:
                                             return {};
                                     }
                                 });
}

std::vector<UnifiedPr> unified_pull_requests(const std::optional<UnifiedListOptions>& options,
                                             const InboxSources& sources) {
    // Runs the same steps as the issue list, so filtering, order and error handling agree; only
    // the row type and the fetchers differ.
    return run_list<UnifiedPr>(options, sources,
                               [&](const ForgeAccount& account, const std::string& token, const std::string& state,
                                   std::uint32_t limit) -> std::vector<UnifiedPr> {
                                   switch (account.provider) {
                                       case ForgeKind::github:
                                           return github_pulls(account, token, state, limit);
                                       case ForgeKind::gitlab:
                                           return gitlab_pulls(account, token, state, limit);
                                       case ForgeKind::gitea:
                                           return gitea_pulls(account, token, state, limit);
                                       default:
                                           return {};
                                   }
                               });
}

}  // namespace qm::forge
