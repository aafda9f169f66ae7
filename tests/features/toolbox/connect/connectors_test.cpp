// Every connector through the headless driver, against the stand-in services: for each provider,
// its settings and a reply give one exact request (method, target as sent, headers, body) and
// exactly these items or this sanitised text; refusals come in the order of the checks and send
// nothing; no failure shows a token, a key or the address of the service.
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/config/vault.hpp"
#include "cred_env.hpp"
#include "fake_toolbox_services.hpp"
#include "features/toolbox/connect/service_settings.hpp"
#include "features/toolbox/store/toolbox_store.hpp"
#include "invoke.hpp"

namespace qm::toolbox {
namespace {

using Ordered = nlohmann::ordered_json;

// Replaces in place and moves past the inserted text, so a replacement that contains the searched
// text is not expanded again. The searched text must not be empty: an empty needle matches at
// every position and the loop would not end.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

// One case of the table. The rows fill it by position, so a field added in the middle shifts the
// values of the rows after it; the other tests use designated initializers, which must follow this
// same order and leave unnamed optionals empty.
struct Row {
    const char* what;
    const char* provider;
    // An empty optional reaches the settings as "not given", which is what the rows on a missing
    // site, project or app key rely on.
    std::optional<std::string> project, base_url, extra;
    std::optional<std::string> token;  // nothing: no token in the vault
    const char* command;
    Ordered args;
    const char* host;  // whose reply is set ("127.0.0.1": the plain server)
    // Set before the command runs, also in rows that expect no request; those leave it at its
    // default.
    test::FakeReply reply;
    // The one request expected, or none when `method` is empty.
    std::string method;
    // A pattern has to cover the whole target, because it is checked with regex_match and not with
    // a search. Patterns that care about the start alone therefore end in ".*".
    std::string target;  // a regular expression when it starts with "^"
    // Headers listed here are compared and others are not looked at. The value "<absent>" demands
    // that the header was not sent, as in the trello row, whose credentials go in the query.
    std::vector<std::pair<std::string, std::string>> headers;
    // Empty means that the body is not compared, not that it has to be empty.
    std::string body;
    // The answer (JSON) when `fails` is false, else the failure's text.
    bool fails;
    // For a success, "{plain}" is filled in and the JSON is parsed before the comparison. For a
    // failure the text is compared exactly as written, so it cannot use "{plain}".
    std::string answer;
};

// Holds one isolated credential environment and one fake server per test. Within a test, the
// settings, the vault and the prepared replies carry over from one step to the next, so a step has
// to set what it depends on and clear the recorded requests before it counts them.
class Connectors : public ::testing::Test {
protected:
    // "{plain}" in a text is the plain server's origin.
    std::string at(std::string text) const {
        replace_all(text, "{plain}", fake_.plain_url());
        return text;
    }
    // Stores the settings first and the token second, and that order matters: a token is tied to
    // the site stored when it is saved, and moving a site to another origin drops the token. Saved
    // the other way round, a Jira token could be lost as soon as its site was set. A row without a
    // token stores an empty one, which also overwrites what an earlier row left for the same
    // provider.
    void configure(const Row& r) {
        // Keeps an absent value absent and expands "{plain}" in a present one, so "{plain}//"
        // becomes the server's origin followed by two slashes.
        auto fill = [&](const std::optional<std::string>& v) { return v ? std::optional(at(*v)) : std::nullopt; };
        service_connection_set_config(r.provider, fill(r.project), fill(r.base_url), fill(r.extra));
        service_connection_set_token(r.provider, r.token ? at(*r.token) : "");
    }

    // Must be declared before fake_, whose constructor takes its environment. Members are
    // destroyed in reverse order, so the environment also outlives the server.
    test::CredEnv cred_;
    test::FakeToolboxServices fake_{cred_.env()};
};

// Three grades of entry: complete, without fields, and not an object at all. The first row expects
// three items back, so an entry that cannot be read yields blank texts and is not dropped; the 7
// ends up with an empty key and a link that stops at "/browse/".
const char* const kJiraIssues =
    R"({"issues":[{"key":"ABC-1","fields":{"summary":"First","status":{"name":"To Do"}}},{"key":"ABC-2"},7]})";

TEST_F(Connectors, EachProviderSendsOneExactRequestAndMapsItsAnswer) {
    // A send that never gets its answer runs beside the table: the client gives up after 20 s.
    configure({.what = "", .provider = "rocketchat", .token = "{plain}/slow/hook"});
    // The async policy is required: a deferred task would not start until get(), and the wait
    // below would run out. If an ASSERT leaves the test early, the destructor of this future still
    // blocks until the send has ended, so the thread does not outlive the fixture.
    auto silent = std::async(std::launch::async, [] { return test::invoke("rocketchat_send", Ordered{{"text", "t"}}); });
    // Waits up to 5 seconds (500 times 10 ms) for the slow request to be recorded. Without this it
    // could arrive in the middle of the table and be counted as a second request of some row; once
    // it is here, the first row's clear() removes it.
    for (int i = 0; i < 500 && fake_.requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(fake_.requests().size(), 1u);

    // The limits show where each cap is applied. 500 goes out as maxResults=100 for Jira and as
    // pagelen=50 for Bitbucket, while 0 stays 0. The ClickUp request carries no limit, so two
    // tasks come back and the limit of 1 cuts the list afterwards. In the Notion row "Z" sorts
    // before "a" and "b" in byte order, and its pieces "Fi" and "rst" are joined, which gives
    // "First" and not "Late"; the second page has no properties and falls back to "(untitled)".
    const std::vector<Row> rows = {
        {"jira: the project's issues, the limit lowered to 100", "jira", "ABC", "{plain}//", std::nullopt, "jira-tok",
         "jira_list_issues", {{"limit", 500}}, "127.0.0.1", {200, kJiraIssues}, "GET",
         "/rest/api/3/search?jql=project%20%3D%20ABC&maxResults=100", {{"Authorization", "Bearer jira-tok"}}, "", false,
         R"([{"key":"ABC-1","title":"First","state":"To Do","url":"{plain}/browse/ABC-1","provider":"jira"},)"
         R"({"key":"ABC-2","title":"","state":"","url":"{plain}/browse/ABC-2","provider":"jira"},)"
         R"({"key":"","title":"","state":"","url":"{plain}/browse/","provider":"jira"}])"},
        {"jira: an empty JQL is sent empty, limit 0 as 0", "jira", "ABC", "{plain}", std::nullopt, "jira-tok",
         "jira_list_issues", {{"jql", ""}, {"limit", 0}}, "127.0.0.1", {200, R"({"issues":{}})"}, "GET",
         "/rest/api/3/search?jql=&maxResults=0", {}, "", false, "[]"},
        {"jira: a refusal shows neither token nor address", "jira", "ABC", "{plain}", std::nullopt, "jira-tok",
         "jira_list_issues", {{"limit", 5}}, "127.0.0.1", {401, "nope", "text/plain"}, "GET",
         "/rest/api/3/search?jql=project%20%3D%20ABC&maxResults=5", {}, "", true, "returned 401 Unauthorized: nope"},
        {"jira: a status without a phrase", "jira", "ABC", "{plain}", std::nullopt, "jira-tok", "jira_list_issues",
         {{"limit", 5}}, "127.0.0.1", {599, "down", "text/plain"}, "GET", "^/rest/.*", {}, "", true,
         "returned 599 <unknown status code>: down"},
        {"jira: a body that is not JSON", "jira", "ABC", "{plain}", std::nullopt, "jira-tok", "jira_list_issues",
         {{"limit", 5}}, "127.0.0.1", {200, "<html>", "text/html"}, "GET", "^/rest/.*", {}, "", true,
         "json error: expected value at line 1 column 1"},
        {"bitbucket: workspace and repository encoded, its one slash kept", "bitbucket", "team/my repo/x", std::nullopt,
         std::nullopt, "bb-tok", "bitbucket_list_issues", {{"limit", 500}}, "api.bitbucket.org",
         {200, R"({"values":[{"id":7,"title":"T","state":"open","links":{"html":{"href":"https://b/7"}}},{"id":"7"},{}]})"},
         "GET", "/2.0/repositories/team/my%20repo%2Fx/issues?pagelen=50", {{"Authorization", "Bearer bb-tok"}}, "",
         false,
         R"([{"key":"#7","title":"T","state":"open","url":"https://b/7","provider":"bitbucket"},)"
         R"({"key":"#\"7\"","title":"","state":"","url":"","provider":"bitbucket"},)"
         R"({"key":"#","title":"","state":"","url":"","provider":"bitbucket"}])"},
        {"asana: only true completes", "asana", "12 34", std::nullopt, std::nullopt, "as-tok", "asana_list_tasks",
         {{"limit", 3}}, "app.asana.com",
         {200, R"({"data":[{"gid":"1","name":"a","completed":true,"permalink_url":"https://a/1"},{"gid":"2","completed":"true"}]})"},
         "GET", "/api/1.0/projects/12%2034/tasks?limit=3&opt_fields=name,completed,permalink_url",
         {{"Authorization", "Bearer as-tok"}}, "", false,
         R"([{"key":"1","title":"a","state":"completed","url":"https://a/1","provider":"asana"},)"
         R"({"key":"2","title":"","state":"open","url":"","provider":"asana"}])"},
        {"trello: key and token in the query, no Authorization", "trello", "b1", std::nullopt, "k ey", "t/k",
         "trello_list_cards", {{"limit", 2}}, "api.trello.com",
         {200, R"([{"id":"c1","name":"Card","closed":true,"url":"https://t/c1"},{"id":"c2"}])"}, "GET",
         "/1/boards/b1/cards?key=k%20ey&token=t%2Fk&limit=2", {{"Authorization", "<absent>"}}, "", false,
         R"([{"key":"c1","title":"Card","state":"closed","url":"https://t/c1","provider":"trello"},)"
         R"({"key":"c2","title":"","state":"open","url":"","provider":"trello"}])"},
        {"trello: an object where the cards belong", "trello", "b1", std::nullopt, "key", "tr-tok-secret",
         "trello_list_cards", {{"limit", 2}}, "api.trello.com", {200, R"({"message":"invalid"})"}, "GET", "^/1/boards/.*",
         {}, "", true, "json error: invalid type: object, expected a sequence"},
        {"trello: a refusal shows neither the token nor the key", "trello", "b1", std::nullopt, "app-key-9",
         "tr-tok-secret", "trello_list_cards", {{"limit", 2}}, "api.trello.com", {401, "nope", "text/plain"}, "GET",
         "^/1/boards/.*", {}, "", true, "returned 401 Unauthorized: nope"},
        {"clickup: the raw token, the list cut locally", "clickup", "L 1", std::nullopt, std::nullopt, "ck-tok",
         "clickup_list_tasks", {{"limit", 1}}, "api.clickup.com",
         {200, R"({"tasks":[{"id":"t1","name":"n","status":{"status":"open"},"url":"https://c/t1"},{"id":"t2"}]})"},
         "GET", "/api/v2/list/L%201/task?page=0&include_closed=true", {{"Authorization", "ck-tok"}}, "", false,
         R"([{"key":"t1","title":"n","state":"open","url":"https://c/t1","provider":"clickup"}])"},
        {"clickup: its own status text", "clickup", "L1", std::nullopt, std::nullopt, "ck-tok", "clickup_list_tasks",
         {{"limit", 1}}, "api.clickup.com", {401, "nope", "text/plain"}, "GET", "^/api/v2/.*", {}, "", true,
         "clickup 401 Unauthorized: nope"},
        {"monday: the board id unquoted, the limit lowered to 100", "monday", "123", std::nullopt, std::nullopt,
         "mo-tok", "monday_list_items", {{"limit", 250}}, "api.monday.com",
         {200, R"({"data":{"boards":[{"items_page":{"items":[{"id":"i1","name":"Item","state":"done"},{"id":"i2","state":3}]}}]}})"},
         "POST", "/v2", {{"Authorization", "mo-tok"}, {"content-type", "application/json"}},
         R"({"query":"query { boards(ids: [123]) { items_page(limit: 100) { items { id name state } } } }"})", false,
         R"([{"key":"i1","title":"Item","state":"done","url":"https://view.monday.com/123","provider":"monday"},)"
         R"({"key":"i2","title":"","state":"active","url":"https://view.monday.com/123","provider":"monday"}])"},
        {"monday: a board id that is not a number is never sent", "monday", "1] ) { x", std::nullopt, std::nullopt,
         "mo-tok", "monday_list_items", {{"limit", 1}}, "api.monday.com", {}, "", "", {}, "", true,
         "invalid argument: Monday board id must be a number"},
        {"notion: the first titled property in name order", "notion", "db", std::nullopt, std::nullopt, "no-tok",
         "notion_list_pages", {{"limit", 7}}, "api.notion.com",
         {200,
          R"({"results":[{"id":"p1","url":"https://n/p1","properties":{"b":{"title":[{"plain_text":"Late"}]},)"
          R"("a":{"title":[{"plain_text":""}]},"Z":{"title":[{"plain_text":"Fi"},{"plain_text":"rst"}]}}},{"id":"p2"}]})"},
         "POST", "/v1/databases/db/query",
         {{"Authorization", "Bearer no-tok"}, {"Notion-Version", "2022-06-28"}, {"content-type", "application/json"}},
         R"({"page_size":7})", false,
         R"([{"key":"p1","title":"First","state":"page","url":"https://n/p1","provider":"notion"},)"
         R"x({"key":"p2","title":"(untitled)","state":"page","url":"","provider":"notion"}])x"},
        {"google: the primary calendar from now on", "google-calendar", std::nullopt, std::nullopt, std::nullopt,
         "go-tok", "google_calendar_list", {{"limit", 200}}, "www.googleapis.com",
         {200, R"({"items":[{"id":"e1","summary":"Stand-up","start":{"dateTime":"2030-01-01T09:00:00Z","date":"x"},)"
               R"("end":{"date":"2030-01-02"},"htmlLink":"https://g/e1"},5]})"},
         "GET",
         "^/calendar/v3/calendars/primary/events\\?timeMin=\\d{4}-\\d\\d-\\d\\dT\\d\\d%3A\\d\\d%3A\\d\\dZ&maxResults=50&"
         "singleEvents=true&orderBy=startTime$",
         {{"Authorization", "Bearer go-tok"}}, "", false,
         R"([{"id":"e1","title":"Stand-up","start":"2030-01-01T09:00:00Z","end":"2030-01-02","url":"https://g/e1","provider":"google-calendar"},)"
         R"x({"id":"","title":"(no title)","start":"","end":"","url":null,"provider":"google-calendar"}])x"},
        {"google: a calendar id with a slash", "google-calendar", "work/shared", std::nullopt, std::nullopt, "go-tok",
         "google_calendar_list", {{"limit", 3}}, "www.googleapis.com", {200, "{}"}, "GET",
         "^/calendar/v3/calendars/work%2Fshared/events\\?.*&maxResults=3&.*", {}, "", false, "[]"},
        {"outlook: start and end only from dateTime", "outlook-365", std::nullopt, std::nullopt, std::nullopt, "ou-tok",
         "outlook_calendar_list", {{"limit", 3}}, "graph.microsoft.com",
         {200, R"({"value":[{"id":"o1","start":{"date":"2030-01-01"},"end":{"dateTime":"2030-01-01T10:00:00"}}]})"}, "GET",
         "/v1.0/me/calendar/events?$top=3&$orderby=start/dateTime", {{"Authorization", "Bearer ou-tok"}}, "", false,
         R"x([{"id":"o1","title":"(no subject)","start":"","end":"2030-01-01T10:00:00","url":null,"provider":"outlook-365"}])x"},
        {"telegram: the bot token encoded in the path, the chat id as text", "telegram", "-100", std::nullopt,
         std::nullopt, "12:AB/c", "telegram_send", {{"text", "hi"}}, "api.telegram.org", {200, R"({"ok":true})"},
         "POST", "/bot12%3AAB%2Fc/sendMessage", {{"Authorization", "<absent>"}, {"content-type", "application/json"}},
         R"({"chat_id":"-100","text":"hi"})", false, R"({"ok":true,"provider":"telegram","detail":"{\"ok\":true}"})"},
        {"telegram: no chat id, nothing sent", "telegram", std::nullopt, std::nullopt, std::nullopt, "12:AB",
         "telegram_send", {{"text", "hi"}}, "api.telegram.org", {}, "", "", {}, "", true,
         "invalid argument: Telegram chat_id required (set in project field)"},
        {"discord: an empty answer", "discord", std::nullopt, std::nullopt, std::nullopt, "{plain}/hook/d1",
         "discord_send", {{"text", ""}}, "127.0.0.1", {204, ""}, "POST", "/hook/d1", {}, R"({"content":""})", false,
         R"({"ok":true,"provider":"discord","detail":""})"},
        {"discord: invalid UTF-8 in the answer", "discord", std::nullopt, std::nullopt, std::nullopt, "{plain}/hook/d1",
         "discord_send", {{"text", "x"}}, "127.0.0.1", {200, "ok\xff", "text/plain"}, "POST", "/hook/d1", {}, "", false,
         R"({"ok":true,"provider":"discord","detail":"ok\ufffd"})"},
        {"discord: a webhook that is not https is never sent to", "discord", std::nullopt, std::nullopt, std::nullopt,
         "http://example.com/hook", "discord_send", {{"text", "x"}}, "127.0.0.1", {}, "", "", {}, "", true,
         "invalid argument: Discord address must be https"},
        {"discord: a missing webhook shows no address", "discord", std::nullopt, std::nullopt, std::nullopt,
         "{plain}/hook/secret-part", "discord_send", {{"text", "x"}}, "127.0.0.1", {404, "unknown"}, "POST",
         "/hook/secret-part", {}, "", true, "returned 404 Not Found: unknown"},
        {"mattermost: the channel trimmed", "mattermost", std::nullopt, std::nullopt, std::nullopt, "{plain}/mm",
         "mattermost_send", {{"text", "hi"}, {"channel", "  town  "}}, "127.0.0.1", {200, "ok"}, "POST", "/mm", {},
         R"({"channel":"town","text":"hi"})", false, R"({"ok":true,"provider":"mattermost","detail":"ok"})"},
        {"mattermost: a blank channel is left out", "mattermost", std::nullopt, std::nullopt, std::nullopt,
         "{plain}/mm", "mattermost_send", {{"text", "hi"}, {"channel", "  "}}, "127.0.0.1", {200, "ok"}, "POST", "/mm",
         {}, R"({"text":"hi"})", false, R"({"ok":true,"provider":"mattermost","detail":"ok"})"},
        {"teams: a message card", "ms-teams", std::nullopt, std::nullopt, std::nullopt, "{plain}/teams",
         "msteams_send", {{"text", "hi"}}, "127.0.0.1", {200, "1"}, "POST", "/teams", {},
         R"({"@context":"https://schema.org/extensions","@type":"MessageCard","summary":"QVX message","text":"hi"})",
         false, R"({"ok":true,"provider":"ms-teams","detail":"1"})"},
        // Refusals in the order of the checks.
        {"jira without a token: not configured, whatever is stored", "jira", "ABC", "{plain}", std::nullopt,
         std::nullopt, "jira_list_issues", {{"limit", 1}}, "127.0.0.1", {}, "", "", {}, "", true,
         "invalid argument: Jira is not configured"},
        {"jira without its site", "jira", "ABC", std::nullopt, std::nullopt, "tok-refused", "jira_list_issues", {{"limit", 1}},
         "127.0.0.1", {}, "", "", {}, "", true, "invalid argument: Jira base_url required"},
        {"jira without its project, a JQL given", "jira", std::nullopt, "{plain}", std::nullopt, "tok-refused",
         "jira_list_issues", {{"jql", "x"}, {"limit", 1}}, "127.0.0.1", {}, "", "", {}, "", true,
         "invalid argument: Jira project key required"},
        {"jira on a site that is not https", "jira", "ABC", "http://jira.example.com", std::nullopt, "tok-refused",
         "jira_list_issues", {{"limit", 1}}, "127.0.0.1", {}, "", "", {}, "", true,
         "invalid argument: Jira address must be https"},
        {"trello without its app key", "trello", "b1", std::nullopt, std::nullopt, "tok-refused", "trello_list_cards",
         {{"limit", 1}}, "api.trello.com", {}, "", "", {}, "", true,
         "invalid argument: Trello app key required in 'extra'"},
        {"notion without its database", "notion", std::nullopt, std::nullopt, std::nullopt, "tok-refused", "notion_list_pages",
         {{"limit", 1}}, "api.notion.com", {}, "", "", {}, "", true, "invalid argument: Notion database id required"},
        {"outlook without a token", "outlook-365", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         "outlook_calendar_list", {{"limit", 1}}, "graph.microsoft.com", {}, "", "", {}, "", true,
         "invalid argument: Outlook 365 is not configured"},
    };
    // The steps of a row depend on their order: settings and reply have to be in place before the
    // command runs, and the record is cleared last so that what is counted afterwards comes from
    // this command.
    for (const Row& r : rows) {
        // Adds the row's description to a failure message, since the assertions below have the
        // same line numbers for the whole table.
        SCOPED_TRACE(r.what);
        configure(r);
        fake_.answer(r.host, r.reply);
        fake_.clear();
        const auto got = test::invoke(r.command, r.args);
        // Taken as a copy, so the checks below look at one fixed list even if the server records
        // more.
        const auto seen = fake_.requests();
        // A refusal has to happen before anything is sent, so the count is checked as well as the
        // text.
        if (r.method.empty()) {
            EXPECT_TRUE(seen.empty()) << "sent " << seen.size() << " requests";
        } else {
            // An ASSERT and not an EXPECT, because seen[0] does not exist when nothing arrived. It
            // ends the whole test, so the rows after a failing one are not run.
            ASSERT_EQ(seen.size(), 1u);
            const test::FakeRequest& q = seen[0];
            EXPECT_EQ(q.method, r.method);
            // Patterns serve where the target varies, as with the current time in Google's
            // timeMin, or where the row is about the reply and the exact target is pinned
            // elsewhere.
            if (r.target.starts_with("^")) EXPECT_TRUE(std::regex_match(q.target, std::regex(r.target))) << q.target;
            else EXPECT_EQ(q.target, r.target);
            // These three hold for the requests of all providers, whether or not the row lists
            // headers: the same Accept value, no User-Agent, and no second Authorization beside
            // the first.
            EXPECT_EQ(q.header("accept"), "*/*");
            EXPECT_EQ(q.header_count("User-Agent"), 0u);
            EXPECT_LE(q.header_count("Authorization"), 1u);
            for (const auto& [name, value] : r.headers) EXPECT_EQ(q.header(name), value) << name;
            if (!r.body.empty()) EXPECT_EQ(q.body, r.body);
        }
        if (r.fails) {
            EXPECT_EQ(got.exit_code, 1);
            // A failure should arrive as a JSON string. Anything else is dumped, so that the
            // comparison fails with readable text where get<std::string>() would throw.
            const std::string text = got.value.is_string() ? got.value.get<std::string>() : got.value.dump();
            EXPECT_EQ(text, r.answer);
            // A missing token or extra is searched for as "\x01", because find() with an empty
            // string succeeds at position 0 and the check would fail for no reason. In a failing
            // row the token and the extra must not be words of the expected text: an extra of
            // "key" would clash with a message such as "Trello app key required".
            for (const std::string& secret : {std::string("127.0.0.1"), r.token.value_or("\x01"), r.extra.value_or("\x01")})
                EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        } else {
            EXPECT_EQ(got.exit_code, 0) << got.value;
            // Parsing and dumping the expected text removes differences in spacing and escapes,
            // while ordered_json keeps the keys as written, so the order of the keys is compared
            // too.
            EXPECT_EQ(got.value.dump(), Ordered::parse(at(r.answer)).dump());
        }
    }

    // Blocks until the slow client has given up. The send began before the table, so the time the
    // rows took counts towards its 20 seconds.
    const auto slow = silent.get();
    EXPECT_EQ(slow.exit_code, 1);
    EXPECT_TRUE(slow.value.get<std::string>().starts_with("http send: ")) << slow.value;
}

// A site or webhook address goes out as the URL parser reads it, or not at all. The plain
// server also stands in for evil.example: an address that another reader would take there must
// send nothing to it, and one that passes arrives with the host and target that were checked.
TEST_F(Connectors, AnAddressATokenGoesToIsSentAsCheckedOrNotAtAll) {
    // Without this mapping a request to that name would simply fail to connect, and an empty
    // record would prove nothing.
    fake_.map_to_plain(cred_.env(), "evil.example");
    const std::string port = std::to_string(fake_.plain_port());
    // Carries the plain server's port, so a request that did go to this name would be recorded.
    const std::string evil = "evil.example:" + port;
    // The address is the site for Jira and the webhook, stored as the token, for the others. The
    // refusal is kept without the "invalid argument: " prefix, which the loop adds.
    struct Hostile {
        const char* provider;
        std::string address;
        std::string refusal;
    };
    const std::vector<Hostile> hostile = {
        {"jira", "http://127.0.0.1:1\\@" + evil, "Jira address holds a backslash"},
        {"jira", "http://127.0.0.1:1\\\\" + evil, "Jira address holds a backslash"},
        {"jira", "http://127.0.0.1:" + port + "@" + evil, "Jira address holds a user name or password"},
        {"jira", "http://me@127.0.0.1:" + port, "Jira address holds a user name or password"},
        {"jira", "http://" + evil, "Jira address must be https"},
        {"jira", "http://%65vil.example:" + port, "Jira address must be https"},
        {"jira", "http://127.0.0.1." + evil, "Jira address must be https"},
        {"jira", "http://localhost.:" + port, "Jira address must be https"},
        {"jira", "http://[::ffff:127.0.0.1]:" + port, "Jira address must be https"},
        {"jira", "http://127.0.0.1:1/..\\@" + evil, "Jira address holds a backslash"},
        {"jira", "http://127.0.0.1:" + port + "/x\n@" + evil, "Jira address holds white space or a control character"},
        {"discord", "http://127.0.0.1:1\\@" + evil + "/hook", "Discord address holds a backslash"},
        {"discord", "https://discord.example@" + evil + "/hook", "Discord address holds a user name or password"},
        {"mattermost", "http://" + evil + "/hook", "Mattermost address must be https"},
    };
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.address);
        // Jira gets a separate secret as its token, while a webhook provider gets the address
        // itself, since its token is the address that is posted to.
        configure({.what = "", .provider = h.provider, .project = "ABC", .base_url = h.address,
                   .token = h.provider == std::string("jira") ? "jira-secret" : h.address});
        fake_.clear();
        // Compared through std::string because provider is a const char*, and == on two of those
        // would compare the pointers.
        const bool jira = h.provider == std::string("jira");
        // The command name is built from the provider, "discord" giving "discord_send". A provider
        // whose command is spelled differently, such as ms-teams with msteams_send, cannot be
        // added to the list without changing this.
        const auto got = jira ? test::invoke("jira_list_issues", Ordered{{"limit", 1}})
                              : test::invoke(std::string(h.provider) + "_send", Ordered{{"text", "t"}});
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.value, "invalid argument: " + h.refusal);
        // The streamed part is evaluated when the check fails, and then there is at least one
        // request, so the index is valid.
        EXPECT_TRUE(fake_.requests().empty()) << fake_.requests()[0].header("Host") << fake_.requests()[0].target;
    }

    // What passes is what arrives: scheme and host as the parser writes them.
    fake_.answer("127.0.0.1", {200, R"({"issues":[{"key":"K-1"}]})"});
    const std::string at = "127.0.0.1:" + port;
    // Four spellings of one host. The scheme is lowered, "%31%32%37" decodes to 127, "0x7f.1" is
    // hexadecimal 127 with the last part filling the other three bytes, and the final dot of
    // "127.0.0.1." is dropped. The last one differs from "localhost.", which is a name and keeps
    // its dot, and is refused above.
    for (const std::string& site : {"HTTP://127.0.0.1:" + port, "http://%31%32%37.0.0.1:" + port + "/",
                                    "http://0x7f.1:" + port + "//", "http://127.0.0.1.:" + port}) {
        SCOPED_TRACE(site);
        configure({.what = "", .provider = "jira", .project = "ABC", .base_url = site, .token = "jira-secret"});
        fake_.clear();
        const auto got = test::invoke("jira_list_issues", Ordered{{"limit", 1}});
        EXPECT_EQ(got.exit_code, 0) << got.value;
        // The link of an item is built from the address as parsed, not as typed, so the four
        // spellings give the same text. The slashes at the end of two of them do not show up in it
        // either.
        EXPECT_EQ(got.value[0]["url"], "http://" + at + "/browse/K-1");
        ASSERT_EQ(fake_.requests().size(), 1u);
        EXPECT_EQ(fake_.requests()[0].header("Host"), at);
        // One slash before "rest", also for the site that ends in two.
        EXPECT_EQ(fake_.requests()[0].target, "/rest/api/3/search?jql=project%20%3D%20ABC&maxResults=1");
    }
    // A webhook path must arrive as it was entered: decoding "%2F" would turn the one segment
    // "A/b" into two, and the query has to survive as well.
    configure({.what = "", .provider = "discord", .token = "HTTP://127.0.0.1:" + port + "/hook/A%2Fb?wait=true"});
    fake_.answer("127.0.0.1", {204, ""});
    fake_.clear();
    EXPECT_EQ(test::invoke("discord_send", Ordered{{"text", "t"}}).exit_code, 0);
    ASSERT_EQ(fake_.requests().size(), 1u);
    EXPECT_EQ(fake_.requests()[0].header("Host"), at);
    EXPECT_EQ(fake_.requests()[0].target, "/hook/A%2Fb?wait=true");
}

// A Jira token belongs to the site it was saved for. "localhost" and "127.0.0.1" are two origins
// of one server here, so a token that followed the site would be seen arriving.
TEST_F(Connectors, AJiraTokenNeverFollowsItsSiteToAnotherOrigin) {
    const std::string port = std::to_string(fake_.plain_port());
    const std::string first = "http://127.0.0.1:" + port;
    const std::string moved = "http://localhost:" + port;
    fake_.answer("127.0.0.1", {200, R"({"issues":[]})"});
    fake_.answer("localhost", {200, R"({"issues":[]})"});
    // Lists the requests as "host authorization" and empties the record, so a call reports what
    // was sent since the one before it. The expectations below therefore depend on how many list()
    // calls lie between two uses.
    auto sent_tokens = [&] {
        std::vector<std::string> out;
        for (const auto& q : fake_.requests()) out.push_back(q.host + " " + q.header("Authorization"));
        fake_.clear();
        return out;
    };
    auto list = [] { return test::invoke("jira_list_issues", Ordered{{"limit", 1}}); };
    using Sent = std::vector<std::string>;

    // Saved for one site, sent there; a path or the project changed keeps it.
    service_connection_set_config("jira", "ABC", first, std::nullopt);
    service_connection_set_token("jira", "jira-secret");
    EXPECT_EQ(list().exit_code, 0);
    // Only the origin (scheme, host and port) counts: "/jira/" is a new path on the same one, so
    // the provider stays configured. Two list() calls have run by the time the tokens are
    // compared, hence two entries.
    EXPECT_TRUE(service_connection_set_config("jira", "XYZ", first + "/jira/", std::nullopt).configured);
    EXPECT_EQ(list().exit_code, 0);
    EXPECT_EQ(sent_tokens(), (Sent{"127.0.0.1 Bearer jira-secret", "127.0.0.1 Bearer jira-secret"}));

    // Another origin forgets it: the settings say so, and nothing goes anywhere.
    EXPECT_FALSE(service_connection_set_config("jira", "XYZ", moved, std::nullopt).configured);
    // The settings call itself dropped the token, so this is the ordinary answer for a provider
    // without one. It differs from the answer after the file is edited by hand further down.
    EXPECT_EQ(list().value, "invalid argument: Jira is not configured");
    EXPECT_EQ(sent_tokens(), Sent{});
    // Entered again, it belongs to the new site.
    service_connection_set_token("jira", "new-secret");
    EXPECT_EQ(list().exit_code, 0);
    EXPECT_EQ(sent_tokens(), Sent{"localhost Bearer new-secret"});

    // A token saved before any site belongs to the first site set.
    service_connection_set_config("jira", "ABC", std::nullopt, std::nullopt);
    // No site is stored at this point, so the token has no origin yet. The next call supplies one
    // and the token takes it; the call after that names another origin and loses the token.
    service_connection_set_token("jira", "early-secret");
    EXPECT_TRUE(service_connection_set_config("jira", "ABC", first, std::nullopt).configured);
    EXPECT_FALSE(service_connection_set_config("jira", "ABC", moved, std::nullopt).configured);

    // A token an earlier version stored alone, with a file that records no origin: the token
    // belongs to the site stored then.
    const auto store = toolbox_store_path(kTrackersStoreFile);
    // Records a site but no origin for the token, so the site in the file is all there is to tell
    // where the token belongs.
    const std::string old_file = R"({"configs":{"jira":{"configured":true,"project":"ABC","base_url":")" + first + R"("}}})";
    // Written straight into the vault, because service_connection_set_token would save the token
    // together with its origin and the case would not arise.
    credentials::vault_set(toolbox_service_secret_key("jira"), std::nullopt, "old-secret");
    test::write_file(store, old_file);
    EXPECT_TRUE(service_connection_set_config("jira", "ABC", first + "/", std::nullopt).configured);
    // The file is written anew because the call before it stored its own settings there. Both
    // cases must start from the file without an origin: the same origin with a slash added keeps
    // the token, the other one drops it.
    test::write_file(store, old_file);
    EXPECT_FALSE(service_connection_set_config("jira", "ABC", moved, std::nullopt).configured);
    // Changing settings sends nothing by itself, and no list() has run since the last look at the
    // record.
    EXPECT_EQ(sent_tokens(), Sent{});

    // The token's origin is kept with the token, not beside the site in the file: one edit of the
    // file that moves the site (and writes any origin it likes beside it) does not take the token.
    service_connection_set_config("jira", "ABC", first, std::nullopt);
    service_connection_set_token("jira", "bound-secret");
    const nlohmann::json bound = nlohmann::json::parse(test::read_file(store));
    // The file must not hold the origin, since whoever edits the site there could then edit both
    // together.
    EXPECT_FALSE(bound.contains("token_origins") && bound["token_origins"].contains("jira")) << bound;
    nlohmann::json edited = bound;
    // Moves the site without going through service_connection_set_config, so the step that forgets
    // the token on a change of origin does not run.
    edited["configs"]["jira"]["base_url"] = moved;
    edited["token_origins"]["jira"] = moved;
    test::write_file(store, edited.dump());
    EXPECT_EQ(list().value, "invalid argument: Jira token was saved for another site: enter it again");
    EXPECT_EQ(sent_tokens(), Sent{});
    // Saved for the site it serves, it is sent there.
    service_connection_set_token("jira", "moved-secret");
    // Saving a token takes the site stored at that moment, here the one from the edited file, so
    // the origins agree again.
    EXPECT_EQ(list().exit_code, 0);
    EXPECT_EQ(sent_tokens(), Sent{"localhost Bearer moved-secret"});
}

TEST_F(Connectors, AnEleventhRedirectInARowEndsTheRequest) {
    // The loop path is used as the site, so the client starts on a target below "/loop/0" and the
    // server's redirects keep it going.
    configure({.what = "", .provider = "jira", .project = "ABC", .base_url = "{plain}/loop/0", .token = "t"});
    const auto got = test::invoke("jira_list_issues", Ordered{{"limit", 1}});
    EXPECT_EQ(got.exit_code, 1);
    const std::string text = got.value.get<std::string>();
    // The same prefix as for a timeout: a chain of redirects that is too long counts as a failed
    // send, not as an answer with a status.
    EXPECT_TRUE(text.starts_with("http send: ")) << text;
    EXPECT_NE(text.find("more than 10 times"), std::string::npos) << text;
    EXPECT_EQ(fake_.requests().size(), 11u);  // the first and ten redirects followed
}

// Covers the two places where a secret is part of the path: a webhook address, which is a secret
// as a whole, and Telegram's "/bot<token>/sendMessage".
TEST_F(Connectors, TheLogNamesAWebhooksHostButNotItsPath) {
    configure({.what = "", .provider = "discord", .token = "{plain}/hook/key-in-the-path"});
    configure({.what = "", .provider = "telegram", .project = "1", .token = "bot-token-in-the-path"});
    // Error replies make both commands fail, so the output checked below includes the failure text
    // as well as the log.
    fake_.answer("127.0.0.1", {500, "down", "text/plain"});
    fake_.answer("api.telegram.org", {500, "down", "text/plain"});
    // The debug level is needed for the request to be logged at all, and NO_COLOR asks for plain
    // text, so that colour codes do not split the words searched for.
    cred_.env().set("RUST_LOG", "debug");
    cred_.env().set("NO_COLOR", "1");
    for (const char* command : {"discord_send", "telegram_send"}) {
        SCOPED_TRACE(command);
        // Uses run_invoke because the raw text of both output streams is needed here, not the
        // parsed result.
        const auto r = test::run_invoke({command, R"({"text":"x"})"});
        EXPECT_EQ(r.exit_code, 1);
        const std::string all = r.out + r.err;
        // The host has to appear. Without this check an empty log would pass the two searches
        // below and show nothing about what is left out.
        EXPECT_NE(all.find(command == std::string("discord_send") ? "http://127.0.0.1" : "https://api.telegram.org"),
                  std::string::npos)
            << all;
        // Both secrets are searched for after both commands, so output that showed the other
        // provider's stored token would fail too.
        EXPECT_EQ(all.find("key-in-the-path"), std::string::npos) << all;
        EXPECT_EQ(all.find("bot-token-in-the-path"), std::string::npos) << all;
    }
}

}  // namespace
}  // namespace qm::toolbox
