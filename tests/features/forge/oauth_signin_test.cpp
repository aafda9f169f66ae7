// Browser sign-in against a fake OAuth server with PKCE; the test plays the browser.
#include "features/forge/oauth_signin.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/url.hpp"
#include "core/records/record.hpp"
#include "cred_env.hpp"
#include "fake_oauth_server.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"

namespace qm::forge {
namespace {

using namespace std::chrono_literals;

// The blank shows up as + in the authorize URL and in the token form, so a missing encoding step
// fails the comparisons.
constexpr const char* kClientId = "qm client";
// Compared as a whole with what the listener sends, so a change to the page's text or styling has
// to be made here as well.
constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Quillmoor - sign-in complete</title></head>"
    "<body style='font-family:system-ui;padding:32px;background:#0b0f1a;color:#e6f1ff'>"
    "<h1 style='font-size:1.3rem'>Sign-in complete</h1><p>You can close this tab and return to "
    "Quillmoor.</p></body></html>";

// Whether 127.0.0.1:port can be bound right now (the probe socket is closed again).
bool port_free(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Connections the listener served may linger in TIME_WAIT; only a live listener counts.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Form encoding of one value: percent-encoding, then each %20 turned into +, so "qm client"
// becomes "qm+client". The search resumes at the replaced spot; as a + cannot start another %20,
// the loop moves forward and ends.
std::string encoded(const std::string& text) {
    std::string out = url::encode_component(text);
    for (std::size_t at = 0; (at = out.find("%20", at)) != std::string::npos;) out.replace(at, 3, "+");
    return out;
}

// Runs the sign-in against one local server that answers for four host names. A test usually goes
// through oauth_begin, then browse, which follows the authorize redirect to the listener, then
// complete, which saves into saved_ instead of a real store. gtest builds a new fixture for each
// test, so accounts saved by one test are not seen by the next.
class OAuthSignIn : public ::testing::Test {
protected:
    // Runs after the members are built, because the host map needs the server's port. Both
    // variables must be set before the first request: one names the extra certificate authority
    // for the client, the other sends the host names to 127.0.0.1.
    void SetUp() override {
        ca_.write_pem(dir_.path() / "ca.pem");
        const std::string port = std::to_string(server_.port());
        no_proxy_.env.set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
        // evil.test is mapped too, so a request sent there would arrive at the fake server and
        // show up in its log instead of failing unseen.
        no_proxy_.env.set(http::kTestHostMapVar, "github.com=127.0.0.1:" + port + ",gitlab.test=127.0.0.1:" + port +
                                                     ",gitea.test=127.0.0.1:" + port + ",evil.test=127.0.0.1:" + port);
    }

    struct Visit {
        std::string location;  // where the authorize endpoint sent the browser
        std::string page;      // what the listener answered
    };

    // Opens the authorize URL and follows its redirect to the listener, optionally rewriting it.
    Visit browse(const std::string& authorize_url,
                 const std::function<std::string(std::string)>& rewrite = [](std::string s) { return s; }) {
        // The client takes the place of the browser. A visit spends the listener, which serves one
        // request per sign-in, so browse can be used once for each oauth_begin.
        const http::Client browser;
        http::Request req;
        req.url = authorize_url;
        // With redirects followed, the client would go to the listener by itself, and the test
        // could neither read nor rewrite the address.
        req.follow_redirects = false;
        const http::Response answer = browser.send(req);
        EXPECT_EQ(answer.status, 302) << answer.body;
        Visit visit;
        // The listener sees only the rewritten address, and that is also the form kept in the
        // visit.
        visit.location = rewrite(answer.header("Location").value_or(""));
        visit.page = open_listener(visit.location);
        return visit;
    }
    // Also used on its own to release a listener that a test no longer needs. Status and type can
    // be checked here for all callers, because the listener answers the same way whatever the
    // query.
    std::string open_listener(const std::string& url) {
        const http::Response page = http::Client().get(url);
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.header("Content-Type").value_or(""), "text/html; charset=utf-8");
        return page.body;
    }

    // Redirect address, verifier and port must come from the same oauth_begin: the port finds the
    // pending flow, and the server checks the verifier against the challenge it was sent. The
    // blank client secret counts as none given. The defaults fit a GitLab sign-in, and tests
    // change single fields of the result.
    OAuthCompleteReq complete_req(const OAuthBeginResult& begun, ForgeKind provider = ForgeKind::gitlab,
                                  std::string host = "gitlab.test") {
        OAuthCompleteReq req;
        req.provider = provider;
        req.host = std::move(host);
        req.client_id = kClientId;
        req.client_secret = "   ";
        req.redirect_uri = begun.redirect_uri;
        req.code_verifier = begun.code_verifier;
        req.port = begun.port;
        req.account_id = "Acct-1";
        req.label = "work";
        req.username = "ada";
        return req;
    }

    // Completes with a save step held by the test. It records the account and its token, or throws
    // when save_fails_ is set, before anything is recorded.
    OAuthCompleteResult complete(const OAuthCompleteReq& req) {
        return oauth_complete(req, [this](const ForgeAccount& a, const std::string& token) {
            if (save_fails_) throw AppError::other("keyring down");
            saved_.emplace_back(a, token);
        }, 20ms);
    }

    test::NoProxy no_proxy_;
    test::TempDir dir_;
    test::TestCa ca_;
    // Built from ca_, so it has to be declared after it. Members are destroyed in reverse order,
    // so the certificate authority also outlives the server.
    test::FakeOAuthServer server_{ca_, {"github.com", "gitlab.test", "gitea.test", "evil.test"}, kClientId};
    // One pair for each save that went through, in order; a loop over several sign-ins has to
    // clear it.
    std::vector<std::pair<ForgeAccount, std::string>> saved_;
    bool save_fails_ = false;
};

TEST_F(OAuthSignIn, SignsInEndToEndAndSavesTheAccountWithItsExpiry) {
    // The host has capitals and blanks around it, and the scope has blanks around it. In the URL
    // checked below the host is trimmed and in lower case, and the scope is trimmed with its inner
    // blank written as +.
    const OAuthBeginResult begun =
        oauth_begin({ForgeKind::gitlab, " GitLab.Test ", std::string("  read_user api "), 0, kClientId});

    EXPECT_EQ(begun.redirect_uri, "http://127.0.0.1:" + std::to_string(begun.port) + "/callback");
    ASSERT_EQ(begun.state.size(), 32u);
    // PKCE asks for a verifier of 43 to 128 characters from a limited alphabet; 64 characters of
    // the URL-safe set meet both conditions.
    ASSERT_EQ(begun.code_verifier.size(), 64u);
    // find_first_not_of gives npos when each character is in the set. Neither string needs
    // escaping in a URL, which is why the state can be compared unencoded below.
    for (const std::string* text : {&begun.state, &begun.code_verifier})
        EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << *text;
    // The whole URL is compared, so the order of the parameters is part of the check. It carries
    // the challenge, a hash of the verifier, while the verifier itself goes out with the token
    // request.
    EXPECT_EQ(begun.authorize_url,
              "https://gitlab.test/oauth/authorize?client_id=qm+client&redirect_uri=" + encoded(begun.redirect_uri) +
                  "&response_type=code&state=" + begun.state +
                  "&code_challenge=" + test::s256_challenge(begun.code_verifier) +
                  "&code_challenge_method=S256&scope=read_user+api");
    // The listener holds its port from the start, so nothing else can take it in between.
    EXPECT_FALSE(port_free(begun.port));

    const Visit visit = browse(begun.authorize_url);
    EXPECT_EQ(visit.page, kPage);
    EXPECT_EQ(visit.location, begun.redirect_uri + "?code=code-1&state=" + begun.state);

    // Taken before the exchange, so that this moment and the one read afterwards bracket the
    // server's reply.
    const auto before = std::chrono::system_clock::now();
    // The host is spelled differently from the one given at the start; the completion normalizes
    // it on its own.
    const OAuthCompleteResult done = complete(complete_req(begun, ForgeKind::gitlab, "  GitLab.TEST "));
    ASSERT_TRUE(done.exchanged) << done.message.value_or("");
    EXPECT_TRUE(done.state_ok);
    EXPECT_FALSE(done.timed_out);
    EXPECT_EQ(done.message, std::nullopt);
    EXPECT_EQ(done.account, (OAuthAccountSummary{"Acct-1", "gitlab.test", ForgeKind::gitlab, "ada"}));

    const auto tokens = server_.token_requests();
    // Stops here if no request was made, since the checks below index the list.
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].host, "gitlab.test");
    EXPECT_EQ(tokens[0].target, "/oauth/token");
    EXPECT_EQ(tokens[0].accept, "application/json");
    EXPECT_EQ(tokens[0].content_type, "application/x-www-form-urlencoded");
    // Blank client secret left out; the pairs in their order.
    EXPECT_EQ(tokens[0].body, "grant_type=authorization_code&code=code-1&redirect_uri=" + encoded(begun.redirect_uri) +
                                  "&client_id=qm+client&code_verifier=" + begun.code_verifier);

    ASSERT_EQ(saved_.size(), 1u);
    const ForgeAccount& account = saved_[0].first;
    EXPECT_EQ(saved_[0].second, "tok-oauth-1");
    EXPECT_EQ(account.id, "Acct-1");
    EXPECT_EQ(account.host, "gitlab.test");
    EXPECT_EQ(account.provider, ForgeKind::gitlab);
    EXPECT_EQ(account.label, "work");
    EXPECT_EQ(account.note, std::nullopt);
    EXPECT_TRUE(account.oauth);
    ASSERT_TRUE(account.expires_at.has_value());
    // The stamp is written in UTC with a numeric offset, not with a Z.
    EXPECT_NE(account.expires_at->find("+00:00"), std::string::npos) << *account.expires_at;
    const auto expires = time_text::parse_rfc3339(*account.expires_at);
    ASSERT_TRUE(expires.has_value());
    // The expiry lies 7200 seconds after the reply was handled. The second of slack on either side
    // leaves room for a stamp written without its fraction.
    EXPECT_GE(*expires, before + 7200s - 1s);
    EXPECT_LE(*expires, std::chrono::system_clock::now() + 7200s + 1s);

    // Completing again sends the same code again; the server refuses a used code.
    const OAuthCompleteResult again = complete(complete_req(begun));
    // state_ok stays true because the finished flow is still held for its port. Only the exchange
    // fails, and the server's status and body become part of the message.
    EXPECT_FALSE(again.exchanged);
    EXPECT_TRUE(again.state_ok);
    EXPECT_EQ(again.message, "token exchange failed: oauth token exchange returned 400 Bad Request: {\"error\":\"invalid_grant\"}");
    EXPECT_EQ(server_.token_requests().size(), 2u);
    // Equal bodies show that the code and the verifier were sent unchanged the second time.
    EXPECT_EQ(server_.token_requests()[1].body, tokens[0].body);
}

// The program's own save: the account in "multiforge.toml", the token in the keyring only.
class OAuthSignInStore : public OAuthSignIn {
protected:
    test::CredEnv cred_;
};

TEST_F(OAuthSignInStore, SavesTheAccountAndItsTokenThroughTheAccountStore) {
    const OAuthBeginResult begun = oauth_begin({ForgeKind::gitea, "gitea.test", std::nullopt, 0, kClientId});
    browse(begun.authorize_url);
    OAuthCompleteReq req = complete_req(begun, ForgeKind::gitea, " Gitea.Test ");
    req.label = " ";
    // oauth_save_account replaces the save step of the fixture, so saved_ stays empty and the
    // checks below go to the account file and the keyring.
    const OAuthCompleteResult done = oauth_complete(req, oauth_save_account, 20ms);
    ASSERT_TRUE(done.exchanged) << done.message.value_or("");

    // Loaded from the file again, so the checks are on what was stored, not on what the completion
    // returned.
    const MultiForgeConfig config = multiforge_config_load();
    ASSERT_EQ(config.accounts.size(), 1u);
    const ForgeAccount& account = config.accounts[0];
    EXPECT_EQ(account.id, "Acct-1");
    EXPECT_EQ(account.host, "gitea.test");
    EXPECT_EQ(account.label, "ada");  // a blank label takes the username
    EXPECT_TRUE(account.oauth);
    ASSERT_TRUE(account.expires_at.has_value());
    EXPECT_TRUE(time_text::parse_rfc3339(*account.expires_at).has_value());
    // Signing in also makes the account the active one for its host; the key is the provider, a
    // colon and the normalized host.
    EXPECT_EQ(config.active_per_host.at("gitea:gitea.test"), "Acct-1");
    EXPECT_EQ(forge_account_token_get(ForgeKind::gitea, "gitea.test", "Acct-1"), "tok-oauth-1");
    const std::string file = test::read_file(multiforge_config_path());
    // Searches the raw text of the file, so the token would be found under whatever key it had
    // been written.
    EXPECT_EQ(file.find("tok-oauth-1"), std::string::npos);
}

// What the saved account's expires_at should be: unset, ahead of now or behind it.
enum class Expiry { Absent, Future, Past };

// A row names only what differs from the defaults, which describe a GitLab sign-in that fails
// after one token request; rows that succeed set exchanged. Designated initializers have to follow
// the order of declaration, so moving a field can stop the rows from compiling.
struct Variant {
    const char* name;
    ForgeKind provider = ForgeKind::gitlab;
    const char* host = "gitlab.test";
    // Left empty, the redirect is followed unchanged.
    std::function<std::string(std::string)> rewrite_redirect;  // the browser's tampering
    bool wrong_verifier = false;
    std::optional<std::string> client_secret;
    // Status and body of the answer to the token request; unset means a valid token that lasts
    // 7200 seconds.
    std::optional<std::pair<int, std::string>> token_reply;
    bool save_fails = false;
    // Expected:
    bool exchanged = false;
    bool state_ok = true;
    std::string message;  // a prefix of the message; "" for success
    std::size_t token_requests = 1;
    const char* token_host = "gitlab.test";
    // Text that the form body must end with. Empty also means that client_secret must not appear
    // in the body.
    std::string body_suffix = "";
    Expiry expiry = Expiry::Absent;
    // Kept apart from token_host because the two differ for GitHub: the token comes from
    // github.com while the account keeps ghe.corp.
    const char* saved_host = "gitlab.test";
};

// Replaces one query value up to the next & or the end: in ?code=code-1&state=abc, setting state
// to forged changes only the tail. The new value goes in as given, so it must already be encoded.
// The name has to be present, since replace throws when the search found nothing, and the first
// match is the one taken.
std::string replace_param(std::string url, const std::string& name, const std::string& value) {
    const std::size_t at = url.find(name + "=");
    const std::size_t end = url.find('&', at);
    return url.replace(at, end == std::string::npos ? std::string::npos : end - at, name + "=" + value);
}

TEST_F(OAuthSignIn, CompletionVariants) {
    // State and code are checked before the exchange, so the first two rows send no token request;
    // %20+ decodes to two blanks and counts as no code. A byte that is not UTF-8 in an error body
    // becomes U+FFFD, the bytes EF BF BD. A 200 reply without a text access_token is still a
    // failure. An expiry must be a whole number: 7200.5 gives none, while -60 is kept and lies in
    // the past. The secret " s3cret" is sent untrimmed, its blank as +.
    const std::vector<Variant> variants = {
        {.name = "state mismatch",
         .rewrite_redirect = [](std::string u) { return replace_param(u, "state", "forged"); },
         .state_ok = false, .message = "OAuth state mismatch; aborting", .token_requests = 0},
        {.name = "code of blanks",
         .rewrite_redirect = [](std::string u) { return replace_param(u, "code", "%20+"); },
         .message = "token exchange failed: invalid argument: code is required", .token_requests = 0},
        {.name = "verifier refused", .wrong_verifier = true,
         .message = "token exchange failed: oauth token exchange returned 400 Bad Request: {\"error\":\"invalid_grant\"}"},
        {.name = "server error", .token_reply = std::pair{500, std::string("boom \xff")},
         .message = "token exchange failed: oauth token exchange returned 500 Internal Server Error: boom \xEF\xBF\xBD"},
        {.name = "error object", .token_reply = std::pair{200, std::string(R"({"error":"bad_verification_code"})")},
         .message = "token exchange failed: oauth response missing access_token"},
        {.name = "numeric token", .token_reply = std::pair{200, std::string(R"({"access_token":5})")},
         .message = "token exchange failed: oauth response missing access_token"},
        {.name = "null token", .token_reply = std::pair{200, std::string(R"({"access_token":null})")},
         .message = "token exchange failed: oauth response missing access_token"},
        {.name = "array body", .token_reply = std::pair{200, std::string("[]")},
         .message = "token exchange failed: oauth response missing access_token"},
        {.name = "not json", .token_reply = std::pair{200, std::string("access_token=x")},
         .message = "token exchange failed: oauth token exchange json: "},
        {.name = "fractional expiry",
         .token_reply = std::pair{200, std::string(R"({"access_token":"t","expires_in":7200.5})")}, .exchanged = true},
        {.name = "no expiry", .token_reply = std::pair{200, std::string(R"({"access_token":"t"})")}, .exchanged = true},
        {.name = "negative expiry",
         .token_reply = std::pair{200, std::string(R"({"access_token":"t","expires_in":-60})")}, .exchanged = true,
         .expiry = Expiry::Past},
        {.name = "client secret sent", .client_secret = " s3cret", .exchanged = true,
         .body_suffix = "&client_secret=+s3cret", .expiry = Expiry::Future},
        {.name = "save fails", .save_fails = true, .message = "token exchange failed: keyring down"},
        {.name = "github keeps the account's host", .provider = ForgeKind::github, .host = " GHE.Corp ",
         .exchanged = true, .token_host = "github.com", .expiry = Expiry::Future, .saved_host = "ghe.corp"},
        {.name = "gitea", .provider = ForgeKind::gitea, .host = "gitea.test", .exchanged = true,
         .token_host = "gitea.test", .expiry = Expiry::Future, .saved_host = "gitea.test"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        // One fixture serves all rows, so what a row changes is set again at the start of the
        // next: the saved accounts, the failing save and the server's reply.
        saved_.clear();
        save_fails_ = v.save_fails;
        // The server's log keeps growing across the rows; the difference from this count is what
        // the row itself sent.
        const std::size_t tokens_before = server_.token_requests().size();
        if (v.token_reply) server_.token_reply(v.token_reply->first, v.token_reply->second);
        else server_.token_reply(200, R"({"access_token":"tok-oauth-1","expires_in":7200})");

        const OAuthBeginResult begun = oauth_begin({v.provider, v.host, std::nullopt, 0, kClientId});
        // Starts as a function that changes nothing, because calling a row's empty std::function
        // would throw.
        std::function<std::string(std::string)> rewrite = [](std::string s) { return s; };
        if (v.rewrite_redirect) rewrite = v.rewrite_redirect;
        const Visit visit = browse(begun.authorize_url, rewrite);
        // The page is the same for a forged state or a blank code: the listener only records, and
        // the judgement comes with the completion.
        EXPECT_EQ(visit.page, kPage);
        OAuthCompleteReq req = complete_req(begun, v.provider, v.host);
        // Right in length and alphabet, but its hash does not match the challenge sent earlier, so
        // it is the server that refuses it.
        if (v.wrong_verifier) req.code_verifier = std::string(64, 'A');
        if (v.client_secret) req.client_secret = v.client_secret;
        const OAuthCompleteResult done = complete(req);

        EXPECT_EQ(done.exchanged, v.exchanged);
        EXPECT_EQ(done.state_ok, v.state_ok);
        EXPECT_FALSE(done.timed_out);
        if (v.message.empty()) {
            EXPECT_EQ(done.message, std::nullopt);
        } else {
            ASSERT_TRUE(done.message.has_value());
            // Only the start is compared, because the text of the "not json" row may go on with
            // details after its colon.
            EXPECT_EQ(done.message->substr(0, v.message.size()), v.message);
            EXPECT_EQ(done.account, std::nullopt);
        }
        const auto tokens = server_.token_requests();
        // Has to stop the test on a mismatch, as tokens.back() below needs a request to exist.
        ASSERT_EQ(tokens.size() - tokens_before, v.token_requests);
        if (v.token_requests > 0) {
            EXPECT_EQ(tokens.back().host, v.token_host);
            const std::string& body = tokens.back().body;
            // An empty suffix compares empty text with empty text and passes, which is why the
            // absence of client_secret gets a check of its own.
            EXPECT_EQ(body.substr(body.size() - v.body_suffix.size()), v.body_suffix);
            if (v.body_suffix.empty()) { EXPECT_EQ(body.find("client_secret"), std::string::npos); }
        }
        if (!v.exchanged) {
            // Holds for the row with the failing save as well, since the callback throws before it
            // records.
            EXPECT_TRUE(saved_.empty());
            continue;
        }
        ASSERT_EQ(saved_.size(), 1u);
        EXPECT_EQ(saved_[0].first.host, v.saved_host);
        EXPECT_EQ(done.account->host, v.saved_host);
        const auto& expires_at = saved_[0].first.expires_at;
        const auto now = std::chrono::system_clock::now();
        switch (v.expiry) {
            case Expiry::Absent: EXPECT_EQ(expires_at, std::nullopt); break;
            case Expiry::Future:
                ASSERT_TRUE(expires_at.has_value());
                // Half of the 7200 seconds granted, which leaves ample room for a slow test run.
                EXPECT_GT(*time_text::parse_rfc3339(*expires_at), now + 3600s);
                break;
            case Expiry::Past:
                ASSERT_TRUE(expires_at.has_value());
                EXPECT_LT(*time_text::parse_rfc3339(*expires_at), now);
                break;
        }
    }
}

// The code, the verifier and the client secret reach the forge's own token endpoint or nobody.
TEST_F(OAuthSignIn, TheTokenExchangeNeverLeavesTheAccountsHost) {
    // The host of each request the server has logged so far, authorize and token calls alike, read
    // afresh at each call.
    auto hosts_seen = [this] {
        std::vector<std::string> hosts;
        for (const auto& seen : server_.seen()) hosts.push_back(seen.host);
        return hosts;
    };

    // A token endpoint that redirects elsewhere: the form is not sent again there.
    server_.token_redirect("evil.test");
    const OAuthBeginResult begun = oauth_begin({ForgeKind::gitlab, "gitlab.test", std::nullopt, 0, kClientId});
    browse(begun.authorize_url);
    OAuthCompleteReq req = complete_req(begun);
    // With a secret set, the form holds all three values that must stay with the host: code,
    // verifier and secret.
    req.client_secret = "s3cret";
    const OAuthCompleteResult done = complete(req);
    EXPECT_FALSE(done.exchanged);
    // A 307 asks the client to repeat the same method and body at the new address, so following it
    // would hand over the form. The redirect is reported as a failed exchange instead.
    EXPECT_TRUE(done.message.value_or("").starts_with("token exchange failed: oauth token exchange returned 307"))
        << done.message.value_or("");
    EXPECT_TRUE(saved_.empty());
    // Looks for the name inside the host, which also catches a host logged with its port.
    for (const std::string& host : hosts_seen()) EXPECT_EQ(host.find("evil.test"), std::string::npos) << host;
    EXPECT_EQ(server_.token_requests().size(), 1u);

    // A host that hides another host: refused before any address is built from it, at the start
    // of a sign-in and at its completion alike.
    for (const char* host : {"gitlab.test@evil.test", "gitlab.test/x", " gitlab.test#evil.test"}) {
        SCOPED_TRACE(host);
        // Compared again near the end of the pass: refusing the host must not have caused a single
        // request, at the start or at the completion.
        const std::size_t before = server_.seen().size();
        try {
            oauth_begin({ForgeKind::gitlab, host, std::nullopt, 0, kClientId});
            ADD_FAILURE() << "a sign-in began";
        } catch (const AppError& e) {
            // The text quotes the host as it was given, so the third one keeps its leading blank.
            EXPECT_EQ(std::string(e.what()), std::string("invalid argument: invalid forge host: ") + host);
        }
        // The completion is given a real pending flow, so that the refusal can be put down to the
        // host and not to a missing flow on the port.
        const OAuthBeginResult good = oauth_begin({ForgeKind::gitlab, "gitlab.test", std::nullopt, 0, kClientId});
        OAuthCompleteReq bad = complete_req(good, ForgeKind::gitlab, host);
        bad.timeout_secs = 5;  // the floor: a completion that waited for a code would not wait long
        try {
            complete(bad);
            ADD_FAILURE() << "the completion ran";
        } catch (const AppError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("invalid argument: invalid forge host: ") + host);
        }
        EXPECT_EQ(server_.seen().size(), before);
        open_listener(good.redirect_uri);  // frees the listener
    }
}

TEST_F(OAuthSignIn, ErrorRedirectRecordsNothingAndTheCompletionTimesOut) {
    // The authorize endpoint refuses an unknown client and redirects with error=.
    const OAuthBeginResult begun = oauth_begin({ForgeKind::gitlab, "gitlab.test", std::nullopt, 0, "someone else"});
    // No scope was given, so the parameter is left out rather than sent empty.
    EXPECT_EQ(begun.authorize_url.find("scope="), std::string::npos);
    const Visit visit = browse(begun.authorize_url);
    EXPECT_EQ(visit.location, begun.redirect_uri + "?error=unauthorized_client&state=" + begun.state);
    EXPECT_EQ(visit.page, kPage);
    // The flow is still held after its one request. What it lacks is a code, so the completion
    // below waits until its time is up.
    ASSERT_TRUE(pending_oauth_flow(begun.port).has_value());
    EXPECT_EQ(pending_oauth_flow(begun.port)->code, std::nullopt);

    OAuthCompleteReq req = complete_req(begun);
    req.timeout_secs = 0;  // raised to the 5 s floor
    // Blocks for about five seconds, as the listener has been used and no code can arrive any
    // more.
    const OAuthCompleteResult done = complete(req);
    EXPECT_TRUE(done.timed_out);
    EXPECT_FALSE(done.exchanged);
    // False because no state was recorded to compare, not because a wrong one came.
    EXPECT_FALSE(done.state_ok);
    EXPECT_EQ(done.message, "OAuth callback timed out");
    EXPECT_TRUE(server_.token_requests().empty());
}

TEST_F(OAuthSignIn, ListenerReadsOnlyCodeAndStateFromTheQuery) {
    struct Case {
        const char* query;
        std::optional<std::string> code;
        std::optional<std::string> state;
    };
    // The path plays no part. Names are case-sensitive, a name without = is passed over, and the
    // last of a repeated name wins, so code=1&code=2 gives 2. Values are decoded: a%2Bb+c becomes
    // a+b c. Code and state are recorded together or not at all: with only one of them present,
    // neither is kept.
    const std::vector<Case> cases = {
        {"/elsewhere?code=abc&state=xyz", "abc", "xyz"},
        {"/callback?state=a%2Bb+c&x&code=1&code=2&error=no", "2", "a+b c"},
        {"/callback?code=only", std::nullopt, std::nullopt},
        {"/callback?state=only", std::nullopt, std::nullopt},
        {"/callback?Code=abc&state=xyz", std::nullopt, std::nullopt},
        {"/callback", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const OAuthBeginResult begun = oauth_begin({ForgeKind::gitlab, "gitlab.test", std::nullopt, 0, kClientId});
        // The page is sent even when nothing is recorded, so it does not tell the browser's user
        // whether the sign-in worked.
        EXPECT_EQ(open_listener("http://127.0.0.1:" + std::to_string(begun.port) + c.query), kPage);
        const auto flow = pending_oauth_flow(begun.port);
        ASSERT_TRUE(flow.has_value());
        // state is the value made at the start and returned_state the one the browser brought; the
        // flow keeps them apart so that they can be compared.
        EXPECT_EQ(flow->state, begun.state);
        EXPECT_EQ(flow->code, c.code);
        EXPECT_EQ(flow->returned_state, c.state);
        // One request per sign-in: the port is given up after it.
        EXPECT_TRUE(port_free(begun.port));
    }
}

TEST_F(OAuthSignIn, PortChoice) {
    // A preferred port in use falls back to one the system picks.
    test::LocalServer busy([](httplib::Server&) {});
    // busy holds its port until the end of the test, so the preferred port is taken when the
    // listener starts.
    const OAuthBeginResult moved =
        oauth_begin({ForgeKind::gitlab, "gitlab.test", std::nullopt, static_cast<std::uint16_t>(busy.port()), kClientId});
    EXPECT_NE(moved.port, busy.port());
    // The address has to name the port really bound, not the one asked for, or the browser would
    // be sent to the wrong server.
    EXPECT_EQ(moved.redirect_uri, "http://127.0.0.1:" + std::to_string(moved.port) + "/callback");

    // A free preferred port is taken.
    std::uint16_t free_port = 0;
    {
        // The end of the block destroys this server and gives its port back, which leaves the
        // number of a port that could be bound a moment ago.
        test::LocalServer gone([](httplib::Server&) {});
        free_port = static_cast<std::uint16_t>(gone.port());
    }
    const OAuthBeginResult kept = oauth_begin({ForgeKind::gitlab, "gitlab.test", std::nullopt, free_port, kClientId});
    EXPECT_EQ(kept.port, free_port);
    // Clear both listeners.
    open_listener(moved.redirect_uri);
    open_listener(kept.redirect_uri);
}

TEST_F(OAuthSignIn, UnvisitedListenerFreesItsPortAtTheDeadline) {
    // The second argument limits the listener's life, here to 300 ms, so the test need not wait
    // for the usual deadline.
    const OAuthBeginResult begun =
        oauth_begin({ForgeKind::gitlab, "gitlab.test", std::nullopt, 0, kClientId}, std::chrono::milliseconds(300));
    EXPECT_FALSE(port_free(begun.port));
    // Waits for the listener to give up; the test's own time limit ends a listener that never does.
    while (!port_free(begun.port)) std::this_thread::sleep_for(50ms);
    // Nobody answers any more, and the flow has no code.
    EXPECT_THROW(http::Client().get(begun.redirect_uri + "?code=late&state=" + begun.state), AppError);
    // The expired listener leaves its flow behind, and the late request has added nothing to it.
    EXPECT_EQ(pending_oauth_flow(begun.port)->code, std::nullopt);
}

TEST_F(OAuthSignIn, FailuresBeforeAnyListener) {
    // Gives the error's text, or a fixed marker when nothing is thrown, so a call that succeeds
    // shows up as a plain mismatch.
    auto text_of = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const AppError& e) {
            return std::string(e.what());
        }
        return std::string("<no error>");
    };
    // A client id made of a blank and a tab counts as none.
    EXPECT_EQ(text_of([] { oauth_begin({ForgeKind::gitlab, "gitlab.test", std::nullopt, 0, " \t"}); }),
              "invalid argument: client_id is required");
    EXPECT_EQ(text_of([] { oauth_begin({ForgeKind::gitlab, "bad host", std::nullopt, 0, kClientId}); }),
              "invalid argument: invalid forge host: bad host");
    EXPECT_EQ(text_of([this] {
                  // Only the port is set. No sign-in was begun on port 1, so the completion finds
                  // no flow and fails at once instead of waiting for a code.
                  OAuthCompleteReq req;
                  req.port = 1;
                  complete(req);
              }),
              "invalid argument: no pending oauth flow on port 1");
}

TEST(OAuthBeginResultRecord, WritesItsKeysInOrder) {
    // 65535 is the highest port number and is written as a plain number. The slashes, the ? and
    // the = in the addresses are written without escapes.
    EXPECT_EQ(records::to_json(OAuthBeginResult{"s", "https://x/a?b=c", "http://127.0.0.1:9/callback", 65535, "v"}),
              R"({"state":"s","authorize_url":"https://x/a?b=c","redirect_uri":"http://127.0.0.1:9/callback",)"
              R"("port":65535,"code_verifier":"v"})");
}

TEST(OAuthEndpoints, ByForgeKind) {
    struct Case {
        ForgeKind kind;
        const char* authorize;
        const char* token;
    };
    // GitHub and Bitbucket use their public hosts whatever host the account has. Gitea shares
    // GitHub's paths but on its own host, and custom is treated exactly like GitLab.
    const std::vector<Case> cases = {
        {ForgeKind::github, "https://github.com/login/oauth/authorize?", "https://github.com/login/oauth/access_token"},
        {ForgeKind::gitea, "https://code.example/login/oauth/authorize?", "https://code.example/login/oauth/access_token"},
        {ForgeKind::bitbucket, "https://bitbucket.org/site/oauth2/authorize?", "https://bitbucket.org/site/oauth2/access_token"},
        {ForgeKind::gitlab, "https://code.example/oauth/authorize?", "https://code.example/oauth/token"},
        {ForgeKind::custom, "https://code.example/oauth/authorize?", "https://code.example/oauth/token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(oauth_token_endpoint(c.kind, "code.example"), c.token);
        // The capitals of the host are lowered before the URL is built, and a scope of blanks
        // counts as none.
        const OAuthBeginResult begun = oauth_begin({c.kind, "Code.Example", std::string(" "), 0, "id"});
        // rfind with start 0 can match only at the beginning, so this is a prefix test; the
        // parameters after the question mark include values that change from run to run.
        EXPECT_EQ(begun.authorize_url.rfind(c.authorize, 0), 0u) << begun.authorize_url;
        EXPECT_EQ(begun.authorize_url.find("scope="), std::string::npos);
        EXPECT_EQ(http::Client().get(begun.redirect_uri).status, 200);  // lets the listener go
    }
}

}  // namespace
}  // namespace qm::forge
