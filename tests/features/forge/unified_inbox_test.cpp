// The unified issue and pull-request lists against a fake GitHub API and a fake GitLab on 127.0.0.1
// (TLS, reached under their host names; the GitLab fake also plays a Gitea server): the exact
// requests per forge, what the answers become, order and ties, failing accounts.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "fake_forge.hpp"
#include "features/forge/unified_inbox.hpp"

namespace qm::forge {
namespace {

using forge::ForgeAccount;
using nlohmann::json;
using state::ForgeKind;
using test::FakeForge;
using test::ForgeReply;
using test::SeenRequest;

// Fills the aggregate by position, so a new or moved field in ForgeAccount must be followed here.
// Username and label are fixed because the tests tell accounts apart by id, kind and host.
ForgeAccount account(std::string id, ForgeKind kind, std::string host) {
    return {std::move(id), kind, std::move(host), "me", "label", std::nullopt, std::nullopt, false};
}

// --- Pure rules -----------------------------------------------------------------------------

TEST(UnifiedInboxRules, PerAccountLimit) {
    // Without options the limit is 50; a given limit is held between 1 and 200. So 0 becomes 1, 7
    // stays 7, 500 becomes 200, and the largest 32-bit value also ends at 200 instead of wrapping.
    const struct {
        std::optional<UnifiedListOptions> options;
        std::uint32_t want;
    } cases[] = {
        {std::nullopt, 50},
        {UnifiedListOptions{{}, "open", std::nullopt, 0}, 1},
        {UnifiedListOptions{{}, "open", std::nullopt, 7}, 7},
        {UnifiedListOptions{{}, "open", std::nullopt, 200}, 200},
        {UnifiedListOptions{{}, "open", std::nullopt, 500}, 200},
        {UnifiedListOptions{{}, "open", std::nullopt, 4294967295u}, 200},
    };
    for (const auto& c : cases) EXPECT_EQ(effective_limit_per_account(c.options), c.want);
}

TEST(UnifiedInboxRules, TextFilter) {
    // A missing or blank query matches every text. Otherwise the query is searched as it stands,
    // without trimming: " the" is in "fix the crash" but not in "the crash". Case is ignored
    // beyond ASCII too, but ß stays ß and does not equal "ss". The "Straße" literal is split
    // because the "e" after \x9f would be read as another hex digit of the escape.
    const struct {
        std::string text;
        std::optional<std::string> query;
        bool want;
    } cases[] = {
        {"anything", std::nullopt, true},
        {"anything", "", true},
        {"anything", "   ", true},
        {"anything", "\t\xe3\x80\x80 ", true},  // ideographic space counts as blank
        {"fix the crash", "CRASH", true},
        {"fix the crash", "crush", false},
        {"fix the crash", " the", true},
        {"the crash", " the", false},                           // the leading space of the query must be found too
        {"\xc3\xa4rger im b\xc3\xbcro", "\xc3\x84RGER", true},  // Ä matches ä
        {"Stra\xc3\x9f"
         "e",
         "STRASSE", false},  // lower case, not case folding
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches_text_filter(c.text, c.query), c.want) << c.text << " / " << c.query.value_or("<none>");
}

TEST(UnifiedInboxRules, AccountSelectionKeepsStoredOrder) {
    const std::vector<ForgeAccount> all = {account("a", ForgeKind::github, "github.com"),
                                           account("b", ForgeKind::gitlab, "gitlab.test"),
                                           account("c", ForgeKind::gitea, "gitea.test")};
    auto ids = [](const std::vector<ForgeAccount>& accounts) {
        std::vector<std::string> out;
        for (const auto& a : accounts) out.push_back(a.id);
        return out;
    };
    // An empty id list selects all accounts. Otherwise the ids act as a filter over the stored
    // list: {"b", "a"} still gives a, b, a repeated id gives its account once, and an unknown id
    // is ignored. Ids are case-sensitive, so "A" does not find "a".
    EXPECT_EQ(ids(select_accounts(all, {})), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ids(select_accounts(all, {"b", "a"})), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ids(select_accounts(all, {"c", "c", "nope"})), (std::vector<std::string>{"c"}));
    EXPECT_EQ(ids(select_accounts(all, {"A"})), std::vector<std::string>{});
    EXPECT_TRUE(select_accounts({}, {}).empty());
}

TEST(UnifiedInboxRules, ForgeJsonFields) {
    // One object mixes good values with wrong types, so each reader shows its fallback: 0 for
    // numbers, an empty string for texts, and leaving the entry out for labels.
    const auto e = json::parse(
        R"({"n1": -3, "n2": 12.0, "n3": 18446744073709551615, "n4": "7",
        "n5": 9223372036854775807, "t": "x", "t2": 5, "user": null, "repository": {"full_name": "o/r"},
        "labels": ["plain", {"name": "bug"}, {"name": 3}, {"color": "red"}, {"name": "ui"}]})");
    EXPECT_EQ(inbox_json::integer(e, "n1"), -3);
    // Only JSON integers that fit a signed 64-bit value count. 12.0 is a floating-point value,
    // 18446744073709551615 is above the range and "7" is a string, so each gives 0, while
    // 9223372036854775807 is just inside and is kept.
    EXPECT_EQ(inbox_json::integer(e, "n2"), 0);
    EXPECT_EQ(inbox_json::integer(e, "n3"), 0);
    EXPECT_EQ(inbox_json::integer(e, "n4"), 0);
    EXPECT_EQ(inbox_json::integer(e, "n5"), INT64_MAX);
    EXPECT_EQ(inbox_json::integer(e, "missing"), 0);
    EXPECT_EQ(inbox_json::text(e, "t"), "x");
    EXPECT_EQ(inbox_json::text(e, "t2"), "");
    // A null parent is treated like a missing one. Forges can send null for a user or repository,
    // and this must not throw.
    EXPECT_EQ(inbox_json::nested_text(e, "user", "login"), "");
    EXPECT_EQ(inbox_json::nested_text(e, "repository", "full_name"), "o/r");
    // Only objects with a string name yield a label here. The bare string "plain", the numeric
    // name and the object without a name are skipped, and the order of the rest is kept.
    EXPECT_EQ(inbox_json::label_names(e), (std::vector<std::string>{"bug", "ui"}));
    // An array in place of the object gives the same fallbacks, so one odd list element cannot
    // abort the mapping of a whole answer.
    const auto not_object = json::parse("[1]");
    EXPECT_EQ(inbox_json::text(not_object, "t"), "");
    EXPECT_EQ(inbox_json::integer(not_object, "n1"), 0);
    EXPECT_TRUE(inbox_json::label_names(not_object).empty());
}

TEST(UnifiedInboxRules, ItemIsWrittenWithEveryKeyAndEmptyLabels) {
    UnifiedItem item{ForgeKind::gitea, "gitea.test", "acc", "o/r", 4, "t", "u", "open", {}, "w", "c", "u2"};
    // The text is compared as a whole, so the order of the keys is part of the check as well as
    // their names. Empty labels are written as [] and the key is not left out.
    EXPECT_EQ(records::to_json(item),
              R"({"provider":"gitea","host":"gitea.test","account_id":"acc","repo":"o/r","number":4,"title":"t",)"
              R"("author":"u","state":"open","labels":[],"web_url":"w","created_at":"c","updated_at":"u2"})");
}

// --- Against the fake forges ------------------------------------------------------------------

class UnifiedInbox : public ::testing::Test {
protected:
    // Short names for the two fakes. Since gl() also answers for Gitea, its request list can hold
    // the requests of both kinds of account.
    FakeForge& gh() { return forges_.github(); }
    FakeForge& gl() { return forges_.gitlab(); }

    // Accounts served in this order; tokens by account id (none: no token stored).
    InboxSources sources() {
        InboxSources s;
        // Both callbacks capture the fixture and read its members when called, so a test may
        // change accounts_ or tokens_ between runs. The returned sources must not outlive the
        // fixture.
        s.accounts = [this] { return accounts_; };
        s.token = [this](const ForgeAccount& a) -> std::optional<std::string> {
            // The id is noted before the lookup, so reads that throw or find nothing are recorded
            // too. The list is not cleared between runs in one test.
            token_reads_.push_back(a.id);
            // A store that fails and a token that is not there are different cases: this exception
            // ends the whole run, while the nullopt below only leaves the account out.
            if (a.id == broken_keyring_) throw AppError::other("keyring locked");
            const auto it = tokens_.find(a.id);
            if (it == tokens_.end()) return std::nullopt;
            return it->second;
        };
        return s;
    }
    static UnifiedListOptions opts(std::string state, std::uint32_t limit = 50,
                                   std::optional<std::string> query = std::nullopt) {
        // The empty first field is account_ids, which means all accounts. The parameters are in
        // another order than the fields: query comes before limit in the struct.
        return {{}, std::move(state), std::move(query), limit};
    }
    // Targets come back in the order the fake lists its requests, so comparing the vector checks
    // the number and the order of requests together.
    static std::vector<std::string> targets(const FakeForge& f) {
        std::vector<std::string> out;
        for (const auto& r : f.requests()) out.push_back(r.target);
        return out;
    }

    test::FakeForges forges_;
    std::vector<ForgeAccount> accounts_;
    std::map<std::string, std::string> tokens_;
    // Id of the account whose token read throws.
    std::string broken_keyring_;
    std::vector<std::string> token_reads_;

    // A GitHub, a GitLab and a Gitea account (the GitLab fake answers for Gitea too).
    void one_account_per_forge() {
        // The Gitea account shares the host gitlab.test with the GitLab one, so a run over these
        // accounts leaves two requests at gl(): GitLab's first, then Gitea's. The distinct tokens
        // show which account sent what.
        accounts_ = {account("gh", ForgeKind::github, "github.com"),
                     account("gl", ForgeKind::gitlab, "gitlab.test"), account("te", ForgeKind::gitea, "gitlab.test")};
        tokens_ = {{"gh", "ghp-1"}, {"gl", "glpat-2"}, {"te", "tea-3"}};
    }
};

// The state and limit asked, and the exact request target each forge gets for them.
struct StateCase {
    std::string state;
    std::uint32_t limit;
    std::string github, gitlab, gitea;
};

TEST_F(UnifiedInbox, IssueRequestsPerForgeAndState) {
    one_account_per_forge();
    // A state that the issue lists do not know falls back to open: "merged", "Closed" with its
    // capital and the empty string all do. GitLab's word for open is "opened". After the limit is
    // held to 1 to 200, each forge has its own page cap: 150 becomes 100 for GitHub and GitLab and
    // 50 for Gitea, while 0 asks for 1.
    const StateCase cases[] = {
        {"open", 50, "/issues?filter=all&state=open&per_page=50",
         "/api/v4/issues?scope=assigned_to_me&state=opened&per_page=50",
         "/api/v1/repos/issues/search?type=issues&state=open&limit=50"},
        {"closed", 7, "/issues?filter=all&state=closed&per_page=7",
         "/api/v4/issues?scope=assigned_to_me&state=closed&per_page=7",
         "/api/v1/repos/issues/search?type=issues&state=closed&limit=7"},
        {"all", 150, "/issues?filter=all&state=all&per_page=100",
         "/api/v4/issues?scope=assigned_to_me&state=all&per_page=100",
         "/api/v1/repos/issues/search?type=issues&state=all&limit=50"},
        {"merged", 0, "/issues?filter=all&state=open&per_page=1",
         "/api/v4/issues?scope=assigned_to_me&state=opened&per_page=1",
         "/api/v1/repos/issues/search?type=issues&state=open&limit=1"},
        {"Closed", 500, "/issues?filter=all&state=open&per_page=100",
         "/api/v4/issues?scope=assigned_to_me&state=opened&per_page=100",
         "/api/v1/repos/issues/search?type=issues&state=open&limit=50"},
        {"", 50, "/issues?filter=all&state=open&per_page=50",
         "/api/v4/issues?scope=assigned_to_me&state=opened&per_page=50",
         "/api/v1/repos/issues/search?type=issues&state=open&limit=50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Clearing both fakes keeps the request counts below to one case. No answers are set up,
        // so the lists are empty and only the requests matter.
        gh().reset();
        gl().reset();
        EXPECT_TRUE(unified_issues_body(opts(c.state, c.limit), sources()).empty());
        const auto github = gh().requests();
        ASSERT_EQ(github.size(), 1u);
        EXPECT_EQ(github[0].target, c.github);
        EXPECT_EQ(github[0].header("Authorization"), "Bearer ghp-1");
        EXPECT_EQ(github[0].header("Accept"), "application/vnd.github+json");
        EXPECT_EQ(github[0].header("X-GitHub-Api-Version"), "2022-11-28");
        const auto gitlab = gl().requests();
        // Index 0 is the GitLab account and index 1 the Gitea account, in stored order.
        ASSERT_EQ(gitlab.size(), 2u);
        EXPECT_EQ(gitlab[0].target, c.gitlab);
        EXPECT_EQ(gitlab[0].header("PRIVATE-TOKEN"), "glpat-2");
        // Each forge gets its token in its own header and form: Bearer for GitHub, PRIVATE-TOKEN
        // for GitLab, "token" for Gitea. The negative checks make sure that the headers of one
        // forge are not sent to another.
        EXPECT_FALSE(gitlab[0].has_header("Authorization"));
        EXPECT_EQ(gitlab[1].target, c.gitea);
        EXPECT_EQ(gitlab[1].header("Authorization"), "token tea-3");
        EXPECT_NE(gitlab[1].header("Accept"), "application/vnd.github+json");
        EXPECT_FALSE(gitlab[1].has_header("PRIVATE-TOKEN"));
    }
    // No options at all: open issues, 50 per account.
    gh().reset();
    gl().reset();
    unified_issues_body(std::nullopt, sources());
    EXPECT_EQ(targets(gh()), std::vector<std::string>{"/issues?filter=all&state=open&per_page=50"});
}

TEST_F(UnifiedInbox, IssuesAreMappedMergedAndOrderedNewestFirst) {
    one_account_per_forge();
    // GitHub's issue list also contains pull requests, marked by a pull_request object. Number 2
    // must be dropped although it is the newest of the four; number 3 has the key with null and
    // counts as an issue. Number 4 has no date, to show where such items are sorted.
    gh().on("GET", "/issues?filter=all&state=open&per_page=50",
            {200, json::array({
                                  {{"number", 1},
                                   {"title", "gh tie"},
                                   {"updated_at", "2026-05-02T00:00:00Z"},
                                   {"repository", {{"full_name", "octo/app"}}},
                                   {"user", {{"login", "mona"}}},
                                   {"state", "open"},
                                   {"labels", json::array({{{"name", "bug"}}, "plain"})},
                                   {"html_url", "https://github.com/octo/app/issues/1"},
                                   {"created_at", "c1"}},
                                  {{"number", 2},
                                   {"title", "a pull request"},
                                   {"pull_request", json::object()},
                                   {"updated_at", "2026-09-01T00:00:00Z"}},
                                  {{"number", 3},
                                   {"title", "null pr stays"},
                                   {"pull_request", nullptr},
                                   {"updated_at", "2026-01-01T00:00:00Z"}},
                                  {{"number", 4}, {"title", "no date"}},
                              })
                      .dump()});
    // GitLab's number is the iid, and the repository is the full reference without its "#9"
    // ending. Its labels are plain strings, the reverse of GitHub's, so here the object {"name":
    // "obj"} is the one left out.
    gl().on("GET", "/api/v4/issues?scope=assigned_to_me&state=opened&per_page=50",
            {200, json::array({
                                  {{"iid", 9},
                                   {"title", "gl tie"},
                                   {"updated_at", "2026-05-02T00:00:00Z"},
                                   {"references", {{"full", "group/sub/project#9"}}},
                                   {"author", {{"username", "gus"}}},
                                   {"state", "opened"},
                                   {"labels", json::array({"backend", {{"name", "obj"}}})},
                                   {"web_url", "https://gitlab.test/group/sub/project/-/issues/9"}},
                                  {{"iid", 10}, {"title", "no references"}, {"updated_at", "2026-03-01T00:00:00Z"}},
                              })
                      .dump()});
    // The null repository must give an empty repo, and the bare string tests an element that is no
    // object at all.
    gl().on("GET", "/api/v1/repos/issues/search?type=issues&state=open&limit=50",
            {200,
             json::array(
                 {{{"number", 5}, {"title", "newest"}, {"updated_at", "2026-12-01T00:00:00Z"}, {"repository", nullptr}},
                  "not an object"})
                 .dump()});
    const auto items = unified_issues_body(std::nullopt, sources());
    std::vector<std::string> titles;
    for (const auto& i : items) titles.push_back(i.title);
    // Sorted by update time, newest first: December, the two from 2 May, March, January, then the
    // items without a date. Ties keep account order, so "gh tie" is before "gl tie", and GitHub's
    // "no date" is before the untitled Gitea row.
    EXPECT_EQ(titles, (std::vector<std::string>{"newest", "gh tie", "gl tie", "no references", "null pr stays",
                                                "no date", ""}));
    // The label "plain" is gone because GitHub labels are read from objects.
    EXPECT_EQ(items[1], (UnifiedItem{ForgeKind::github,
                                     "github.com",
                                     "gh",
                                     "octo/app",
                                     1,
                                     "gh tie",
                                     "mona",
                                     "open",
                                     {"bug"},
                                     "https://github.com/octo/app/issues/1",
                                     "c1",
                                     "2026-05-02T00:00:00Z"}));
    // The state stays in the forge's own word, "opened", and the missing created_at becomes an
    // empty string.
    EXPECT_EQ(items[2], (UnifiedItem{ForgeKind::gitlab,
                                     "gitlab.test",
                                     "gl",
                                     "group/sub/project",
                                     9,
                                     "gl tie",
                                     "gus",
                                     "opened",
                                     {"backend"},
                                     "https://gitlab.test/group/sub/project/-/issues/9",
                                     "",
                                     "2026-05-02T00:00:00Z"}));
    // Neither a missing references object nor a null repository drops the item; only its repo
    // stays empty.
    EXPECT_EQ(items[3].repo, "");
    EXPECT_EQ(items[0].repo, "");
    EXPECT_EQ(items[0].provider, ForgeKind::gitea);
    // The non-object element still yields a row carrying only the account.
    EXPECT_EQ(items[6], (UnifiedItem{ForgeKind::gitea, "gitlab.test", "te", "", 0, "", "", "", {}, "", "", ""}));

    // The query looks at titles only: "octo" is a repository, "mona" an author.
    auto filtered = opts("open", 50, "TIE");
    // "TIE" matches "gh tie" and "gl tie" regardless of case, hence two items.
    EXPECT_EQ(unified_issues_body(filtered, sources()).size(), 2u);
    filtered.query = "octo";
    EXPECT_TRUE(unified_issues_body(filtered, sources()).empty());
}

TEST_F(UnifiedInbox, SameIssueThroughTwoAccountsIsListedTwiceInAccountOrder) {
    // The ids are named against their stored position, so sorting by id or following the requested
    // order would both fail the checks below.
    accounts_ = {account("second", ForgeKind::gitlab, "gitlab.test"),
                 account("first", ForgeKind::gitlab, "gitlab.test")};
    tokens_ = {{"first", "t1"}, {"second", "t2"}};
    // Both accounts get this same answer. With equal update times only account order can decide,
    // and the two rows are kept because items are not merged across accounts.
    gl().on("GET", "/api/v4/issues?scope=assigned_to_me&state=opened&per_page=50",
            {200, json::array({{{"iid", 1}, {"title", "shared"}, {"updated_at", "2026-01-01"}}}).dump()});
    auto o = opts("open");
    o.account_ids = {"first", "second"};  // the stored order wins over the order asked
    const auto items = unified_issues_body(o, sources());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].account_id, "second");
    EXPECT_EQ(items[1].account_id, "first");
    const auto seen = gl().requests();
    ASSERT_EQ(seen.size(), 2u);
    // The requests went out in stored order as well, each with the token of its own account.
    EXPECT_EQ(seen[0].header("PRIVATE-TOKEN"), "t2");
    EXPECT_EQ(seen[1].header("PRIVATE-TOKEN"), "t1");
}

TEST_F(UnifiedInbox, OneFailingAccountIsLeftOutAndTheOthersStillCount) {
    accounts_ = {account("down", ForgeKind::gitlab, "closed.test"),    // no answer at all
                 account("expired", ForgeKind::github, "github.com"),  // 401
                 account("notoken", ForgeKind::gitlab,
                         "gitlab.test"),                                // skipped without a request
                 account("bb", ForgeKind::bitbucket, "bitbucket.org"),  // kind not served
                 account("custom", ForgeKind::custom, "gitlab.test"),   // kind not served
                 account("enterprise", ForgeKind::github,
                         "ghe.example"),  // token must not reach GitHub
                 account("badhost", ForgeKind::gitlab,
                         "x@gitlab.test"),  // never gets a request
                 account("ok", ForgeKind::gitlab, "gitlab.test")};
    // Only "notoken" lacks a token, so each other account that is left out is so for its own
    // reason. The tokens differ, so a header shows which account sent the request.
    tokens_ = {{"down", "t-down"},      {"expired", "t-exp"}, {"bb", "t-bb"}, {"custom", "t-custom"},
               {"enterprise", "t-ent"}, {"badhost", "t-bad"}, {"ok", "t-ok"}};
    gh().on("GET", "/issues?filter=all&state=open&per_page=50", {401, R"({"message":"Bad credentials"})"});
    // This answer would serve any GitLab request for open issues on the fake, so a request wrongly
    // sent for another account would show up as an extra item or request.
    gl().on("GET", "/api/v4/issues?scope=assigned_to_me&state=opened&per_page=50",
            {200, json::array({{{"iid", 3}, {"title", "kept"}}}).dump()});
    const auto items = unified_issues_body(std::nullopt, sources());
    // The item has no update time and is still listed; the failures of the other accounts are not
    // reported to the caller.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].account_id, "ok");
    // Every token was read first, in account order.
    EXPECT_EQ(token_reads_,
              (std::vector<std::string>{"down", "expired", "notoken", "bb", "custom", "enterprise", "badhost", "ok"}));
    const auto github = gh().requests();
    // Only "expired" reached GitHub. A second request here would mean that the token of
    // "enterprise", whose host is ghe.example, had been sent to github.com.
    ASSERT_EQ(github.size(), 1u);
    EXPECT_EQ(github[0].header("Authorization"), "Bearer t-exp");
    const auto gitlab = gl().requests();
    // "custom" has the same host as "ok", so the single request shows that it was skipped because
    // of its kind, not because its host could not be reached.
    ASSERT_EQ(gitlab.size(), 1u);
    EXPECT_EQ(gitlab[0].header("PRIVATE-TOKEN"), "t-ok");

    // The same accounts through the pull-request list.
    gh().reset();
    gl().reset();
    // No pull-request answers are set up, so the list is empty. What counts is that the same two
    // accounts, "expired" and "ok", send one request each.
    EXPECT_TRUE(unified_pull_requests(std::nullopt, sources()).empty());
    EXPECT_EQ(gh().requests().size(), 1u);
    EXPECT_EQ(targets(gl()), std::vector<std::string>{"/api/v4/"
                                                      "merge_requests?scope=created_by_me&state=opened&per_page=50"});
}

TEST_F(UnifiedInbox, CredentialStoreErrorFailsTheWholeRun) {
    // The broken account sits between two working ones, so the test covers what happens to the
    // accounts before and after it.
    accounts_ = {account("ok", ForgeKind::gitlab, "gitlab.test"), account("locked", ForgeKind::gitlab, "gitlab.test"),
                 account("later", ForgeKind::gitlab, "gitlab.test")};
    tokens_ = {{"ok", "t1"}, {"later", "t3"}};
    broken_keyring_ = "locked";
    gl().on("GET", "/api/v4/issues?scope=assigned_to_me&state=opened&per_page=50",
            {200, json::array({{{"iid", 1}, {"title", "x"}}}).dump()});
    // Unlike a forge that fails, a credential store that fails is not skipped: both lists throw
    // and pass the message on unchanged, even though "ok" could have been served.
    EXPECT_EQ(test::error_of([&] { unified_issues_body(std::nullopt, sources()); }), "keyring locked");
    EXPECT_EQ(test::error_of([&] { unified_pull_requests(std::nullopt, sources()); }), "keyring locked");
    // The account after the broken one was never asked.
    for (const auto& r : gl().requests()) EXPECT_EQ(r.header("PRIVATE-TOKEN"), "t1");
}

TEST_F(UnifiedInbox, NoAccountsOrNoMatchGiveAnEmptyList) {
    // No accounts are stored yet at this point; an empty list is a normal result, not an error.
    EXPECT_TRUE(unified_issues_body(std::nullopt, sources()).empty());
    accounts_ = {account("a", ForgeKind::gitlab, "gitlab.test")};
    tokens_ = {{"a", "t"}};
    auto o = opts("open");
    // A selection that matches no account must not be taken for the empty selection, which means
    // all accounts. The request check confirms that nothing was sent.
    o.account_ids = {"nobody"};
    EXPECT_TRUE(unified_issues_body(o, sources()).empty());
    EXPECT_TRUE(unified_pull_requests(o, sources()).empty());
    EXPECT_TRUE(gl().requests().empty());
}

TEST_F(UnifiedInbox, PullRequestRequestsPerForgeAndState) {
    one_account_per_forge();
    // "merged" is known only to GitLab here; GitHub and Gitea fall back to open. "opened" is not
    // an accepted input state and becomes open everywhere, which GitLab again spells "opened".
    // Limits follow the same caps as for issues: 500 gives 100, 100 and 50, and 0 gives 1.
    const StateCase cases[] = {
        {"open", 50, "/search/issues?q=author:@me+is:pr+is:open&per_page=50",
         "/api/v4/merge_requests?scope=created_by_me&state=opened&per_page=50",
         "/api/v1/repos/issues/search?type=pulls&state=open&limit=50"},
        {"merged", 0, "/search/issues?q=author:@me+is:pr+is:open&per_page=1",
         "/api/v4/merge_requests?scope=created_by_me&state=merged&per_page=1",
         "/api/v1/repos/issues/search?type=pulls&state=open&limit=1"},
        {"closed", 500, "/search/issues?q=author:@me+is:pr+is:closed&per_page=100",
         "/api/v4/merge_requests?scope=created_by_me&state=closed&per_page=100",
         "/api/v1/repos/issues/search?type=pulls&state=closed&limit=50"},
        {"all", 7, "/search/issues?q=author:@me+is:pr+is:all&per_page=7",
         "/api/v4/merge_requests?scope=created_by_me&state=all&per_page=7",
         "/api/v1/repos/issues/search?type=pulls&state=all&limit=7"},
        {"opened", 50, "/search/issues?q=author:@me+is:pr+is:open&per_page=50",
         "/api/v4/merge_requests?scope=created_by_me&state=opened&per_page=50",
         "/api/v1/repos/issues/search?type=pulls&state=open&limit=50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        gh().reset();
        gl().reset();
        // The result is ignored, as this test is about the requests.
        unified_pull_requests(opts(c.state, c.limit), sources());
        const auto github = gh().requests();
        ASSERT_EQ(github.size(), 1u);
        EXPECT_EQ(github[0].target, c.github);
        EXPECT_EQ(github[0].header("Authorization"), "Bearer ghp-1");
        EXPECT_EQ(github[0].header("X-GitHub-Api-Version"), "2022-11-28");
        // Comparing the whole vector also proves that there were exactly two requests, GitLab's
        // before Gitea's, so the indexes below are valid.
        EXPECT_EQ(targets(gl()), (std::vector<std::string>{c.gitlab, c.gitea}));
        EXPECT_EQ(gl().requests()[0].header("PRIVATE-TOKEN"), "glpat-2");
        EXPECT_EQ(gl().requests()[1].header("Authorization"), "token tea-3");
    }
}

TEST_F(UnifiedInbox, PullRequestsAreMappedPerForge) {
    one_account_per_forge();
    // GitHub's search wraps the list in an object under "items". The first entry is closed but has
    // a merged_at time, so its review_decision becomes "merged" while its state stays "closed".
    // The second holds odd values: a URL without a repository path, a draft that is not a boolean
    // and a null merged_at.
    gh().on("GET", "/search/issues?q=author:@me+is:pr+is:open&per_page=50",
            {200, json{{"total_count", 2},
                       {"items", json::array({
                                     {{"number", 5},
                                      {"title", "merged one"},
                                      {"state", "closed"},
                                      {"repository_url", "https://api.github.com/repos/octo/tools"},
                                      {"user", {{"login", "mona"}}},
                                      {"draft", true},
                                      {"pull_request", {{"merged_at", "2026-02-01T00:00:00Z"}}},
                                      {"html_url", "h5"},
                                      {"created_at", "c5"},
                                      {"updated_at", "2026-04-01"}},
                                     {{"number", 6},
                                      {"title", "odd url"},
                                      {"repository_url", "no-repos-here"},
                                      {"draft", "yes"},
                                      {"pull_request", {{"merged_at", nullptr}}},
                                      {"updated_at", "2026-03-01"}},
                                 })}}
                      .dump()});
    // The first entry has draft false but work_in_progress true, and either one is enough to count
    // as a draft. The second has no references, so its repo falls back to the target project id,
    // and its merge status is a number, which is not taken over.
    gl().on("GET", "/api/v4/merge_requests?scope=created_by_me&state=opened&per_page=50",
            {200, json::array({
                                  {{"iid", 42},
                                   {"title", "wip mr"},
                                   {"references", {{"full", "group/sub/project!42"}}},
                                   {"author", {{"username", "gus"}}},
                                   {"state", "opened"},
                                   {"draft", false},
                                   {"work_in_progress", true},
                                   {"source_branch", "feat"},
                                   {"target_branch", "main"},
                                   {"web_url", "w42"},
                                   {"created_at", "c42"},
                                   {"updated_at", "2026-04-01"},
                                   {"detailed_merge_status", "mergeable"}},
                                  {{"iid", 43},
                                   {"title", "by project id"},
                                   {"target_project_id", 17},
                                   {"detailed_merge_status", 3},
                                   {"updated_at", "2026-02-01"}},
                              })
                      .dump()});
    // Gitea uses the issue search for pull requests too, with type=pulls. The label is there to
    // show that labels do not reach a UnifiedPr.
    gl().on("GET", "/api/v1/repos/issues/search?type=pulls&state=open&limit=50",
            {200, json::array({{{"number", 8},
                                {"title", "tea pr"},
                                {"repository", {{"full_name", "t/r"}}},
                                {"labels", json::array({{{"name", "dropped"}}})},
                                {"updated_at", "2026-05-01"}}})
                      .dump()});
    const auto prs = unified_pull_requests(std::nullopt, sources());
    // Two from GitHub, two from GitLab and one from Gitea.
    ASSERT_EQ(prs.size(), 5u);
    // Comparing the JSON text checks all written fields at once. This answer has no author, state,
    // branches or links, so those are empty strings, while the missing review decision is nullopt.
    EXPECT_EQ(records::to_json(prs[0]),
              records::to_json(UnifiedPr{ForgeKind::gitea, "gitlab.test", "te", "t/r", 8, "tea pr", "", "", false, "",
                                         "", "", "", "2026-05-01", std::nullopt}));
    // Equal update times keep the account order: GitHub before GitLab.
    EXPECT_EQ(records::to_json(prs[1]),
              records::to_json(UnifiedPr{ForgeKind::github, "github.com", "gh", "octo/tools", 5, "merged one", "mona",
                                         "closed", true, "", "", "h5", "c5", "2026-04-01", "merged"}));
    // The "!42" ending is cut from the reference as "#9" is for issues, and detailed_merge_status
    // ends up as the review_decision.
    EXPECT_EQ(
        records::to_json(prs[2]),
        records::to_json(UnifiedPr{ForgeKind::gitlab, "gitlab.test", "gl", "group/sub/project", 42, "wip mr", "gus",
                                   "opened", true, "feat", "main", "w42", "c42", "2026-04-01", "mergeable"}));
    EXPECT_EQ(prs[3].title, "odd url");
    // With no repository path to cut out, the URL text is kept whole.
    EXPECT_EQ(prs[3].repo, "no-repos-here");
    // The string "yes" is not a boolean, so draft stays false.
    EXPECT_FALSE(prs[3].draft);
    EXPECT_EQ(prs[3].review_decision, std::nullopt);
    // The project id 17 is written as text.
    EXPECT_EQ(prs[4].repo, "17");
    EXPECT_EQ(prs[4].review_decision, std::nullopt);
}

TEST_F(UnifiedInbox, GiteaSearchAnswersThatAreNotAListGiveNothing) {
    // Calls the fetch for one account directly, without the lists around it, so its own results
    // can be told apart from what the lists drop.
    const auto tea = account("te", ForgeKind::gitea, "gitlab.test");
    const std::string target = "/api/v1/repos/issues/search?type=issues&state=open&limit=50";
    // An error status gives nothing even when the body is a valid list, as the 500 case shows, and
    // a 200 gives nothing when the body is an object or is not JSON. None of the four may throw.
    const struct {
        int status;
        std::string body;
    } cases[] = {{401, "[]"}, {500, R"([{"number":1}])"}, {200, R"({"message":"error object"})"}, {200, "not json"}};
    for (const auto& c : cases) {
        gl().on("GET", target, {c.status, c.body});
        // The last argument chooses issues (false) or pull requests (true). The limit of 200 still
        // asks for 50, Gitea's page cap, which is why the target above fits.
        EXPECT_TRUE(fetch_account_items(tea, "tok", "open", 200, false).empty()) << c.status << " " << c.body;
    }
    // No answer at all is an error of the fetch (dropped by the lists).
    EXPECT_NE(test::error_of(
                  [] { fetch_account_items(account("x", ForgeKind::gitea, "closed.test"), "tok", "open", 50, true); }),
              "no error");
}

}  // namespace
}  // namespace qm::forge
