// Slack through its commands, in a real keyring, against fake Slack hosts: which route a message
// takes for each pair of stored credentials, what each answer of Slack becomes, the checks a
// credential passes before it is stored (read back by secret-tool, as another program would),
// and what a locked vault still allows.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/integrations/slack/slack_credentials.hpp"
#include "features/integrations/slack/slack_messaging.hpp"
#include "git_repo.hpp"
#include "../team_services.hpp"

namespace qm::integrations {

using test::kGithubToken;
using test::kGitlabToken;
using test::kLinearKey;
using test::kSlackBotToken;

// Lets a failed comparison print the result as JSON. It has to stand outside the unnamed namespace
// below, because GoogleTest finds it by argument-dependent lookup in the namespace of the result's
// type.
void PrintTo(const SlackSendResult& r, std::ostream* os) { *os << records::to_json(r); }

namespace {

using nlohmann::json;
using test::ForgeReply;

// The fake host is given the path alone, while the stored credential is the whole URL. kHookUrl is
// built from this constant, so it must stay defined after it.
const std::string kHookPath = "/services/T0001/B0002/hookSecret03";
const std::string kHookUrl = "https://hooks.slack.com" + kHookPath;
// The channel here differs from the "#dev" the tests ask for, so a result with "C0AB" can only
// have come from the answer.
const std::string kBotAnswer = R"({"ok":true,"channel":"C0AB","ts":"1700000000.000100"})";

// What secret-tool, another client of the keyring, reads for a vault item ("" when none).
std::string secret_tool_lookup(const std::string& item) {
    auto r = test::run_command({"secret-tool", "lookup", "protocol", "qvx-sec", "host", "vault", "path", item, "user", "quillmoor"});
    // A missing item and a failed tool both give "", so an expected "" alone would not prove that
    // an item is absent.
    return r.exit_code == 0 ? r.out : "";
}

class Slack : public test::TeamServicesTest {
protected:
    // Both routes start with an answer that means success. A test that needs another one registers
    // it for the same method and path, and the later registration takes over.
    void SetUp() override {
        TeamServicesTest::SetUp();
        forges_.slack_hooks().on("POST", kHookPath, {200, "ok", "text/plain"});
        forges_.slack().on("POST", "/api/chat.postMessage", {200, kBotAnswer});
    }
    // Goes through the command, so the message is also read from JSON and the result written back
    // to it. Tests that call slack_send directly skip that step, compare the result as a struct
    // and can pass their own client.
    test::Wire send(const json& message) { return test::call("slack_send", {{"message", message}}); }
    // A client that gives up at once, for peers that stop answering.
    static ServiceClient impatient() { return {"slack", std::chrono::milliseconds(800)}; }
};

// Runs the pairs of stored credentials with and without a channel. A channel matters only when a
// bot token is stored: with both credentials it picks the bot, and without it the webhook is used.
// A bot alone cannot do without a channel, and that failure comes before any request.
TEST_F(Slack, TheStoredCredentialsAndTheChannelChooseTheRoute) {
    struct Row {
        const char* what;
        bool webhook, bot;
        std::optional<std::string> channel;
        const char* route;  // "hook", "bot" or "" (nothing sent)
        std::string answer;  // the JSON answer, or the failure's text
    };
    const std::vector<Row> rows = {
        {"webhook only", true, false, std::nullopt, "hook", R"({"ok":true,"channel":null,"ts":null,"error":null})"},
        {"webhook only, a channel is not sent", true, false, "#dev", "hook", R"({"ok":true,"channel":null,"ts":null,"error":null})"},
        {"bot only, with a channel", false, true, "#dev", "bot", R"({"ok":true,"channel":"C0AB","ts":"1700000000.000100","error":null})"},
        {"bot only, without a channel", false, true, std::nullopt, "", "invalid argument: slack bot send requires a channel"},
        {"both, with a channel: the bot", true, true, "#dev", "bot", R"({"ok":true,"channel":"C0AB","ts":"1700000000.000100","error":null})"},
        {"both, without a channel: the webhook", true, true, std::nullopt, "hook", R"({"ok":true,"channel":null,"ts":null,"error":null})"},
        {"neither", false, false, "#dev", "", "invalid argument: no slack credential configured"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Both items are removed first, or a credential from the row before would change the route
        // of this one.
        erase("slack-webhook");
        erase("slack-bot");
        if (row.webhook) {
            // An ASSERT here ends the whole test, not just the row: without the credential the
            // route checked below would mean nothing.
            ASSERT_EQ(test::call("slack_store_webhook", {{"url", kHookUrl}}).text, "null");
        }
        if (row.bot) {
            ASSERT_EQ(test::call("slack_store_bot_token", {{"token", kSlackBotToken}}).text, "null");
        }
        // The reset clears the requests recorded for the last row, so the counts below are for
        // this row alone. The answers are registered again after it.
        forges_.slack().reset();
        forges_.slack_hooks().reset();
        forges_.slack_hooks().on("POST", kHookPath, {200, "ok", "text/plain"});
        forges_.slack().on("POST", "/api/chat.postMessage", {200, kBotAnswer});

        json message = {{"text", "hi"}};
        // Without a channel the member is left out altogether, not sent as null.
        if (row.channel) message["channel"] = *row.channel;
        const auto got = send(message);
        // A success is compared as raw JSON text, which also fixes the order of the members and
        // the nulls. A failure is a JSON string, so it is unwrapped to compare without its quotes.
        EXPECT_EQ(got.ok ? got.text : got.value().get<std::string>(), row.answer);

        const auto hooks = forges_.slack_hooks().requests();
        const auto bot = forges_.slack().requests();
        // Both hosts are counted in each row, so a message sent on both routes, or sent when the
        // row expects a failure, is noticed.
        EXPECT_EQ(hooks.size(), std::string(row.route) == "hook" ? 1u : 0u);
        EXPECT_EQ(bot.size(), std::string(row.route) == "bot" ? 1u : 0u);
        if (!hooks.empty()) {
            // The exact body holds for the row with "#dev" too: on the webhook route the channel
            // is dropped, and the answer reports it as null.
            EXPECT_EQ(hooks[0].body, R"({"text":"hi"})");
            EXPECT_EQ(hooks[0].header("Content-Type"), "application/json");
            EXPECT_EQ(hooks[0].header("User-Agent"), "quillmoor/slack");
            // The webhook's URL is itself the credential, so no token may go along, even in the
            // row where a bot token is stored as well.
            EXPECT_FALSE(hooks[0].has_header("Authorization"));
        }
        if (!bot.empty()) {
            // The bot is sent the channel as the caller wrote it, "#dev", while the result carries
            // the "C0AB" that Slack answered.
            EXPECT_EQ(bot[0].body, R"({"channel":"#dev","text":"hi"})");
            EXPECT_EQ(bot[0].header("Authorization"), "Bearer " + kSlackBotToken);
            EXPECT_EQ(bot[0].header("Content-Type"), "application/json; charset=utf-8");
            EXPECT_EQ(bot[0].header("User-Agent"), "quillmoor/slack");
        }
    }
    expect_no_foreign_token();
}

TEST_F(Slack, NameIconAndBlocksGoAlongOnBothRoutesAndANullIsNone) {
    // With the webhook alone the first two messages go to the hook. Storing the bot token further
    // down moves the third, which names a channel, to the bot.
    store("slack-webhook", kHookUrl);
    // The explicit array call keeps this a list with one block; the nested brace pairs inside it
    // become objects.
    const json blocks = json::array({{{"type", "section"}, {"text", {{"type", "mrkdwn"}, {"text", "*hi*"}}}}});
    ASSERT_TRUE(send({{"text", "hi"}, {"username", "ci"}, {"icon_emoji", ":robot:"}, {"blocks", blocks}}).ok);
    // Null members count as absent, and "other", which the record does not know, is ignored. The
    // exact body checked below shows that none of the three is sent on.
    ASSERT_TRUE(send({{"text", "again"}, {"username", nullptr}, {"blocks", nullptr}, {"other", 1}}).ok);
    store("slack-bot", kSlackBotToken);
    ASSERT_TRUE(send({{"text", "hi"}, {"channel", "C1"}, {"icon_emoji", ":robot:"}, {"blocks", blocks}}).ok);
    const auto hooks = forges_.slack_hooks().requests();
    ASSERT_EQ(hooks.size(), 2u);
    // Parsed before comparing, so the order of the members in the body does not matter here.
    EXPECT_EQ(json::parse(hooks[0].body), json({{"text", "hi"}, {"username", "ci"}, {"icon_emoji", ":robot:"}, {"blocks", blocks}}));
    EXPECT_EQ(hooks[1].body, R"({"text":"again"})");
    ASSERT_EQ(forges_.slack().requests().size(), 1u);
    EXPECT_EQ(json::parse(forges_.slack().requests()[0].body),
              json({{"channel", "C1"}, {"text", "hi"}, {"icon_emoji", ":robot:"}, {"blocks", blocks}}));
}

TEST_F(Slack, AMessageIsReadAsARecordBeforeAnythingIsSent) {
    store("slack-webhook", kHookUrl);
    // The text is the one member a message must have, and null does not stand in for it. The
    // failure names the argument and the command.
    EXPECT_EQ(test::failure("slack_send", {{"message", {{"channel", "#c"}}}}), "invalid args `message` for command `slack_send`: missing field `text`");
    EXPECT_EQ(test::failure("slack_send", {{"message", {{"text", nullptr}}}}),
              "invalid args `message` for command `slack_send`: invalid type: null, expected a string");
    EXPECT_EQ(test::failure("slack_send", {{"message", {{"text", "a"}, {"channel", 5}}}}).empty(), false);
    // An empty list is taken as the positional form with its first element, the text, missing. The
    // error therefore speaks of the record's five elements and not of a wrong type.
    EXPECT_EQ(test::failure("slack_send", {{"message", json::array()}}).find("struct SlackMessage with 5 elements") != std::string::npos, true);
    // None of the refused messages reached the webhook, although one was stored and ready to use.
    EXPECT_EQ(forges_.slack_hooks().requests().size(), 0u);
    // The positional form, in declaration order.
    EXPECT_TRUE(send(json::array({"positional", nullptr, "ci"})).ok);
    // The elements fill text, channel and username in turn, and the null channel is left out of
    // the body. Three of the five are enough, since only the text is required.
    ASSERT_EQ(forges_.slack_hooks().requests().size(), 1u);
    EXPECT_EQ(forges_.slack_hooks().requests()[0].body, R"({"text":"positional","username":"ci"})");
}

TEST_F(Slack, TheWebhooksStatusDecidesAndARefusalQuotesTwoHundredCharacters) {
    store("slack-webhook", kHookUrl);
    // 300 characters, every third one two bytes long: the quote is 200 characters, not bytes.
    std::string long_body;
    // 100 rounds of three characters in four bytes make 300 characters in 400 bytes.
    for (int i = 0; i < 100; ++i) long_body += "ab\xc3\xa9";
    std::string first_200;
    // 66 rounds give 198 characters and the final "ab" makes 200, in 266 bytes. A cut at 200 bytes
    // would stop after 50 rounds, at 150 characters, and fail the comparison.
    for (int i = 0; i < 66; ++i) first_200 += "ab\xc3\xa9";
    first_200 += "ab";
    struct Row {
        ForgeReply reply;
        SlackSendResult answer;
    };
    // Any 2xx status here is a success whatever the body says, even one with "ok":false. Otherwise
    // the status and its name come before the quoted body: 599 has no standard name and gets a
    // placeholder, and the stray byte 0xFF becomes the replacement character U+FFFD, so that the
    // error is valid UTF-8.
    const std::vector<Row> rows = {
        {{200, R"({"ok":false,"error":"ignored"})"}, {.ok = true}},
        {{204, ""}, {.ok = true}},
        {{201, "<html>", "text/html"}, {.ok = true}},
        {{404, long_body, "text/plain"}, {.ok = false, .error = "http 404 Not Found: " + first_200}},
        {{599, "down", "text/plain"}, {.ok = false, .error = "http 599 <unknown status code>: down"}},
        {{400, "bad \xff byte", "text/plain"}, {.ok = false, .error = "http 400 Bad Request: bad \xef\xbf\xbd byte"}},
    };
    for (const auto& row : rows) {
        forges_.slack_hooks().on("POST", kHookPath, row.reply);
        EXPECT_EQ(slack_send({.text = "hi"}), row.answer) << row.reply.status;
    }
    // A refusal is an answer, not a failure: the command succeeds with `ok` false.
    forges_.slack_hooks().on("POST", kHookPath, {403, "no_team", "text/plain"});
    EXPECT_EQ(send({{"text", "hi"}}).text, R"({"ok":false,"channel":null,"ts":null,"error":"http 403 Forbidden: no_team"})");
}

TEST_F(Slack, AWebhookThatStopsAnsweringFailsOnlyBeforeItsHead) {
    store("slack-webhook", kHookUrl);
    // No head ever comes, so there is no status to judge by, and the short timeout of the
    // impatient client turns into a thrown error.
    forges_.slack_hooks().on("POST", kHookPath, {.status = 200, .stall = ForgeReply::Stall::head});
    EXPECT_EQ(test::error_of([&] { slack_send({.text = "hi"}, impatient()); }),
              "slack webhook send: The request to hooks.slack.com timed out");
    // Once the head came, its status is the answer, whatever became of the body.
    forges_.slack_hooks().on("POST", kHookPath, {.status = 200, .stall = ForgeReply::Stall::body});
    EXPECT_EQ(slack_send({.text = "hi"}, impatient()), SlackSendResult{.ok = true});
    forges_.slack_hooks().on("POST", kHookPath, {.status = 500, .stall = ForgeReply::Stall::body});
    // The status still makes this a refusal. The body never came, so nothing follows the colon.
    EXPECT_EQ(slack_send({.text = "hi"}, impatient()), (SlackSendResult{.ok = false, .error = "http 500 Internal Server Error: "}));
}

TEST_F(Slack, TheBotsAnswerIsJudgedByItsOkMemberAlone) {
    store("slack-bot", kSlackBotToken);
    struct Row {
        ForgeReply reply;
        SlackSendResult answer;
    };
    // Only a JSON true counts as success: "true" and 1 do not, and an array has no "ok" member at
    // all. The HTTP status plays no part, so a 500 with "ok":true succeeds. A channel that is
    // missing or not a string falls back to the one asked for, and a "ts" that is not a string is
    // dropped. In the row with "ok":"true" the answer's "C1" and "ts" are ignored as well: a
    // refusal reports the channel asked for.
    const std::vector<Row> rows = {
        {{200, R"({"ok":true,"ts":"17.5"})"}, {.ok = true, .channel = "#dev", .ts = "17.5"}},
        {{200, R"({"ok":true,"channel":7,"ts":8})"}, {.ok = true, .channel = "#dev"}},
        {{200, R"({"ok":false,"error":"channel_not_found"})"}, {.ok = false, .channel = "#dev", .error = "channel_not_found"}},
        {{200, R"({"ok":"true","channel":"C1","ts":"1"})"}, {.ok = false, .channel = "#dev"}},
        {{200, R"({"ok":1})"}, {.ok = false, .channel = "#dev"}},
        {{200, R"({"error":"missing_ok"})"}, {.ok = false, .channel = "#dev", .error = "missing_ok"}},
        {{200, R"([{"ok":true}])"}, {.ok = false, .channel = "#dev"}},
        {{500, R"({"ok":true,"channel":"C9"})"}, {.ok = true, .channel = "C9"}},
        {{429, R"({"ok":false,"error":"ratelimited"})"}, {.ok = false, .channel = "#dev", .error = "ratelimited"}},
    };
    for (const auto& row : rows) {
        forges_.slack().on("POST", "/api/chat.postMessage", row.reply);
        EXPECT_EQ(slack_send({.text = "hi", .channel = "#dev"}), row.answer) << row.reply.body;
    }
    forges_.slack().on("POST", "/api/chat.postMessage", {502, "<html><body>Bad gateway</body></html>", "text/html"});
    // A body that is not JSON leaves no verdict to read, so it is thrown as a failure instead of
    // giving a result with ok false. Finding the prefix at position 0 means that the message
    // starts with it.
    EXPECT_EQ(test::error_of([&] { slack_send({.text = "hi", .channel = "#dev"}); }).rfind("slack bot json: ", 0), 0u);
    EXPECT_EQ(send({{"text", "hi"}, {"channel", "#dev"}}).value(), "slack bot json: expected value at line 1 column 1");

    forges_.slack().on("POST", "/api/chat.postMessage", {.status = 200, .stall = ForgeReply::Stall::head});
    // Calls the bot route directly with the short timeout. A missing head is reported as a failed
    // send.
    EXPECT_EQ(test::error_of([&] { slack_post_message({.text = "hi", .channel = "#dev"}, impatient()); }),
              "slack bot send: The request to slack.com timed out");
    // Unlike on the webhook route, a head alone is not enough here: the verdict is in the body, so
    // a body that stalls is a failure, with a text of its own.
    forges_.slack().on("POST", "/api/chat.postMessage", {.status = 200, .stall = ForgeReply::Stall::body});
    EXPECT_EQ(test::error_of([&] { slack_post_message({.text = "hi", .channel = "#dev"}, impatient()); }),
              "slack bot body: The request to slack.com timed out");
    expect_no_foreign_token();
}

TEST_F(Slack, ACredentialIsCheckedTrimmedAndStoredAsItsBytes) {
    struct Row {
        const char* command;
        const char* key;
        std::string value;
        std::string failure;  // "" when it is stored
        std::string kept;     // what the keyring then holds
    };
    const std::vector<Row> rows = {
        {"slack_store_webhook", "url", " \t", "invalid argument: slack webhook url is empty", ""},
        {"slack_store_webhook", "url", "  " + kHookUrl + " \n", "", kHookUrl},
        {"slack_store_webhook", "url", "https://hooks.slack.com/", "", "https://hooks.slack.com/"},
        {"slack_store_webhook", "url", "HTTPS://hooks.slack.com/services/x",
         "invalid argument: slack webhook url must start with https and then hooks.slack.com/", ""},
        {"slack_store_webhook", "url", "https://hooks.slack.com.evil.test/x",
         "invalid argument: slack webhook url must start with https and then hooks.slack.com/", ""},
        {"slack_store_webhook", "url", "http://hooks.slack.com/x",
         "invalid argument: slack webhook url must start with https and then hooks.slack.com/", ""},
        {"slack_store_bot_token", "token", "   ", "invalid argument: slack bot token is empty", ""},
        {"slack_store_bot_token", "token", "xoxb-", "", "xoxb-"},
        {"slack_store_bot_token", "token", " xoxp-user-\xc3\xa4 ", "", "xoxp-user-\xc3\xa4"},
        {"slack_store_bot_token", "token", "XOXB-abc", "invalid argument: slack bot token must start with xoxb- or xoxp-", ""},
        {"slack_store_bot_token", "token", "xoxa-abc", "invalid argument: slack bot token must start with xoxb- or xoxp-", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const std::string item = std::string(row.command) == "slack_store_webhook" ? "slack-webhook" : "slack-bot";
        // An older value is put in place first, so a refusal can be seen to leave it and a success
        // to replace it. It would pass neither check itself, so it has to be stored without the
        // commands.
        store(item, "kept-before");
        const auto got = test::call(row.command, {{row.key, row.value}});
        if (row.failure.empty()) {
            EXPECT_EQ(got.text, "null");
            // Read through another program, this shows that the keyring holds exactly the trimmed
            // bytes, with no wrapping of ours around them.
            EXPECT_EQ(secret_tool_lookup(item), row.kept);
        } else {
            EXPECT_EQ(got.value().get<std::string>(), row.failure);
            EXPECT_EQ(secret_tool_lookup(item), "kept-before") << "a refused value leaves the stored one";
        }
    }
    // Before the sanitiser, the refusal names both prefixes whole.
    EXPECT_EQ(test::error_of([] { validate_slack_bot_token("xoxa-abc"); }),
              "invalid argument: slack bot token must start with xoxb- or xoxp-");
}

TEST_F(Slack, ALockedVaultStillTellsAndRemovesButDoesNotSend) {
    // Status tells only whether each credential is there, never its value.
    EXPECT_EQ(test::call("slack_status", json::object()).text, R"({"webhook_configured":false,"bot_configured":false})");
    store("slack-webhook", kHookUrl);
    store("slack-bot", kSlackBotToken);
    // Locked only after both credentials are stored, so that the status has something to report
    // and the send fails because of the lock and not for want of a credential.
    credentials::process_vault().mark_locked_for_tests();
    EXPECT_EQ(test::call("slack_status", json::object()).text, R"({"webhook_configured":true,"bot_configured":true})");
    // One message without a channel and one with it try the webhook and the bot in turn; both must
    // stop at the lock before any request leaves.
    EXPECT_EQ(test::failure("slack_send", {{"message", {{"text", "hi"}}}}), "vault is locked");
    EXPECT_EQ(test::failure("slack_send", {{"message", {{"text", "hi"}, {"channel", "#c"}}}}), "vault is locked");
    EXPECT_EQ(requests_anywhere(), 0u);

    // The two are removed one at a time, with the status read in between, to show that removing
    // one leaves the other.
    EXPECT_EQ(test::call("slack_remove_webhook", json::object()).text, "null");
    EXPECT_EQ(test::call("slack_status", json::object()).text, R"({"webhook_configured":false,"bot_configured":true})");
    EXPECT_EQ(test::call("slack_remove_bot_token", json::object()).text, "null");
    EXPECT_EQ(test::call("slack_status", json::object()).text, R"({"webhook_configured":false,"bot_configured":false})");
    // Nothing of either is left in the keyring, and removing again is no failure.
    const auto left = test::run_command({"secret-tool", "search", "--all", "protocol", "qvx-sec", "host", "vault"});
    // Both item names start with "slack-", so one search of the listing covers the two.
    EXPECT_EQ(left.out.find("slack-"), std::string::npos) << left.out;
    EXPECT_EQ(test::call("slack_remove_webhook", json::object()).text, "null");
}

}  // namespace
}  // namespace qm::integrations
