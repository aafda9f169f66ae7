#pragma once
// The unified inbox: the issues and the pull and merge requests of every forge account in the
// multi-account configuration, gathered into one list each, newest update first.
//
// A run visits the selected accounts one after another. Each account's token is read first; an
// error of the credential store ends the whole run, an account without a token is skipped. One
// account's failing fetch (no answer, a status outside 2xx, a body of the wrong shape) only leaves
// that account out. The items kept are those whose title passes the query; the list is sorted by
// `updated_at` descending, stably, and never cut as a whole.
//
// Every function that sends a request blocks: run it on a runtime task or a blocking job.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/forge/inbox_records.hpp"
#include "features/forge/list_request_records.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

// One issue of the unified issue list, or one result of a Gitea or Forgejo search. Nothing is ever
// null: what the forge did not give is "", 0 or [].
struct UnifiedItem {
    state::ForgeKind provider = state::ForgeKind::gitlab;
    std::string host;
    std::string account_id;
    std::string repo;
    std::int64_t number = 0;
    std::string title;
    std::string author;
    std::string state;
    std::vector<std::string> labels;
    std::string web_url;
    std::string created_at;
    std::string updated_at;

    bool operator==(const UnifiedItem&) const = default;
};

constexpr auto record_fields(const UnifiedItem*) {
    using namespace records;
    using R = UnifiedItem;
    return record<R>("UnifiedItem", req("provider", &R::provider), req("host", &R::host),
                     req("account_id", &R::account_id), req("repo", &R::repo), req("number", &R::number),
                     req("title", &R::title), req("author", &R::author), req("state", &R::state),
                     req("labels", &R::labels), req("web_url", &R::web_url), req("created_at", &R::created_at),
                     req("updated_at", &R::updated_at));
}

// Where a run finds its accounts and their tokens.
struct InboxSources {
    // A copy of the configured accounts in stored order.
    std::function<std::vector<forge::ForgeAccount>()> accounts;
    // The account's stored token, nothing when none is stored; throws AppError when the credential
    // store cannot be read.
    std::function<std::optional<std::string>(const forge::ForgeAccount&)> token;
};

// The process-wide configuration's accounts and the OS credential store.
InboxSources default_inbox_sources();

// The page bound asked of each account: 50 when not given, then at least 1 and at most 200.
std::uint32_t effective_limit_per_account(const std::optional<UnifiedListOptions>& options);

// The accounts named in `account_ids`, in stored order (all of them when the list is empty);
// unknown ids are ignored and a repeated id does not repeat its account.
std::vector<forge::ForgeAccount> select_accounts(const std::vector<forge::ForgeAccount>& all,
                                                      const std::vector<std::string>& account_ids);

// The selection over the process-wide configuration (its cached copy; the file is not read).
std::vector<forge::ForgeAccount> multiforge_unified_issues_shared_step(
    const std::vector<std::string>& account_ids);

// Whether `text` passes the query: no query or a blank one passes everything; otherwise the Unicode
// lower case of `text` must contain the lower case of the query as given (untrimmed).
bool matches_text_filter(std::string_view text, const std::optional<std::string>& query);

// The issues (`pulls` false) or pull requests (`pulls` true) a Gitea or Forgejo server's
// cross-repository search gives the account. A status outside 2xx or a body that is not an array
// gives no items; throws the client's AppError when no answer comes or the host is refused.
std::vector<UnifiedItem> fetch_account_items(const forge::ForgeAccount& account, const std::string& token,
                                             const std::string& state, std::uint32_t limit, bool pulls);

// The unified issue list; none stands for the default options.
std::vector<UnifiedItem> unified_issues_body(const std::optional<UnifiedListOptions>& options,
                                             const InboxSources& sources);

// The unified pull- and merge-request list.
std::vector<UnifiedPr> unified_pull_requests(const std::optional<UnifiedListOptions>& options,
                                             const InboxSources& sources);

// The field readers every list applies to one element of a forge's answer: a missing key, a parent
// that is not an object or a value of the wrong kind gives "", 0 or [].
namespace inbox_json {
std::string text(const nlohmann::json& element, std::string_view key);
std::string nested_text(const nlohmann::json& element, std::string_view parent, std::string_view key);
std::int64_t integer(const nlohmann::json& element, std::string_view key);
std::vector<std::string> label_names(const nlohmann::json& element);
}  // namespace inbox_json

}  // namespace qm::forge
