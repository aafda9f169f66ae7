// The account client's rules that need no service: the request signature (byte for byte against
// values computed apart from this code), the nonce, the signing contract, the UUID and
// identifier checks, URLs, the stored credential's JSON, the grant and renewal rules, and how a
// poll answer and a verification address are judged.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "core/config/app_config.hpp"
#include "core/platform/time_text.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "fake_account_service.hpp"
#include "temp_env.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/device_authorization.hpp"
#include "features/account/endpoint.hpp"
#include "features/account/session.hpp"
#include "features/account/signed_request.hpp"

namespace qm::account {
namespace {

// Exercises the account client's rules by calling them directly; only the installation identity
// test writes a file, in a temporary environment. The rules follow the sign-in path: a
// verification address is checked, poll answers are sorted into outcomes, a grant is validated and
// becomes an active credential, that credential is stored as JSON, and later grants renew it.
// Signatures stand apart and are compared with fixed values. Several tests take a valid object
// from good_grant or contract and break one rule at a time, reading the thrown text through
// error_of, which returns "no error" if nothing is thrown.
const std::string kNonce(43, 'N');
const std::string kSecret = "device-secret-\xc3\xa9";

using test::error_of;

// A negative s gives a moment already past. Expiries are built relative to the clock because a
// fixed date would change its meaning as time goes on.
std::string in_seconds(std::int64_t s) { return time_text::utc_seconds_text(time_text::unix_now() + s); }

// Method names come in mixed case, an empty body is signed too, and the 100-byte key is longer
// than the 64-byte block of SHA-256, so HMAC hashes it first.
TEST(AccountSignature, MatchesTheCanonicalLinesByteForByte) {
    // Expected values computed with another HMAC-SHA256 implementation over the canonical text.
    EXPECT_EQ(sign_account_request(kSecret, "get", "/api/v1/admin/audit-events?q=a+b&cursor=x&q=c", "1700000000",
                                   kNonce, ""),
              "a593c4f1c44ca563351fdc8b78a7a1306f5b1a54d63dc3772352a22411d550f3");
    EXPECT_EQ(sign_account_request(kSecret, "POST", "/api/v1/security-events", "1700000000", kNonce, R"({"a":1})"),
              "9297fa51a765c3bac0fc45eeecbeef5bb4e369e9309d6c8403b5693b6f641635");
    // A key longer than a block, an extension method.
    EXPECT_EQ(sign_account_request(std::string(100, 'k'), "purge", "/x", "1700000000", kNonce, ""),
              "1c34ce485a9094beb6c76aef14b8654230f7f74baab202a524bcf75551da9f98");
    // Staff lines: both identifiers lower-cased, then the admin token or an empty line.
    const StaffRequestContext staff{"0B6F2A5E-8C1D-4E7A-9F3B-2D4C6E8A0B1C", "AAAAAAAA-8C1D-4E7A-9F3B-2D4C6E8A0B1C"};
    EXPECT_EQ(sign_account_request(kSecret, "GET", "/api/v1/admin/users", "1700000000", kNonce, "", staff),
              "a1b1b3367671d4f2c103492d31e7277c77d4a8bbf4959cb96eb23f5f14eaca9a");
    EXPECT_EQ(sign_account_request(kSecret, "GET", "/api/v1/admin/users", "1700000000", kNonce, "", staff,
                                   std::string("adm-tok")),
              "293ee38c0648b220c9e6ad56cd0b33d71c11320ecd4a3a215da8ac0af2aed28d");
    // And the test service's own computation agrees.
    EXPECT_EQ(sign_account_request(kSecret, "delete", "/p?x=%20", "1", kNonce, "b"),
              test::account_signature(kSecret, "delete", "/p?x=%20", "1", kNonce, "b"));
}

TEST(AccountSignature, EveryPartButTheMethodsCaseChangesIt) {
    const std::string base = sign_account_request(kSecret, "POST", "/a?b=1", "100", kNonce, "{}");
    EXPECT_EQ(sign_account_request(kSecret, "post", "/a?b=1", "100", kNonce, "{}"), base);
    // Each entry differs from the base in one of six inputs: secret, method, target, time, nonce
    // or body. The last changes only a space inside the JSON, which matters because the body's
    // bytes are signed, not its meaning.
    const std::string changed[] = {
        sign_account_request(kSecret + "x", "POST", "/a?b=1", "100", kNonce, "{}"),
        sign_account_request(kSecret, "PUT", "/a?b=1", "100", kNonce, "{}"),
        sign_account_request(kSecret, "POST", "/a?b=2", "100", kNonce, "{}"),
        sign_account_request(kSecret, "POST", "/a?b=1", "101", kNonce, "{}"),
        sign_account_request(kSecret, "POST", "/a?b=1", "100", kNonce + "x", "{}"),
        sign_account_request(kSecret, "POST", "/a?b=1", "100", kNonce, "{ }"),
    };
    for (const auto& s : changed) EXPECT_NE(s, base);
    EXPECT_EQ(base.size(), 64u);
    EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// 32 bytes take 43 base64 characters once the padding is dropped (256 / 6 rounded up). The
// alphabet uses - and _ in place of + and /, so a nonce needs no escaping in a URL.
TEST(AccountSignature, NoncesAreFreshUrlSafeAndUnpadded) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string n = new_account_nonce();
        EXPECT_EQ(n.size(), 43u);
        EXPECT_EQ(n.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << n;
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 50u);
}

// Builds the contract from the fake service's JSON through the record reader, so these tests and
// the fake's answers share one contract.
AccountDeviceSigning contract() {
    return records::from_json<AccountDeviceSigning>(test::account_signing_contract().dump());
}

TEST(AccountSigningContract, OnlyTheExactContractIsAccepted) {
    EXPECT_NO_THROW(check_signing_contract(contract()));
    // Comparison is exact, down to the letter case of a header name, one trailing space and the
    // order and number of the canonical lines. Changing the clock window to 299 is enough to be
    // refused.
    const std::function<void(AccountDeviceSigning&)> changes[] = {
        [](auto& s) { s.clock_window_seconds = 299; },
        [](auto& s) { s.headers.nonce = "x-qvx-nonce"; },
        [](auto& s) { std::swap(s.canonical_order[0], s.canonical_order[1]); },
        [](auto& s) { s.canonical_order.pop_back(); },
        [](auto& s) { s.algorithm = "hmac-sha256"; },
        [](auto& s) { s.canonical_separator = "\r\n"; },
        [](auto& s) { s.request_target += " "; },
    };
    for (const auto& change : changes) {
        AccountDeviceSigning s = contract();
        change(s);
        EXPECT_EQ(error_of([&] { check_signing_contract(s); }),
                  "The QVX account service returned an unsupported device-signing contract.");
    }
}

TEST(AccountEndpoint, UrlsIdentifiersAndUuids) {
    EXPECT_EQ(join_account_url("https://a.test", "/api/v1/account?x=a%20b"), "https://a.test/api/v1/account?x=a%20b");
    // Joining is plain concatenation: no slash is added, so the path must bring its own.
    EXPECT_EQ(join_account_url("https://a.test", "api"), "https://a.testapi");
    EXPECT_EQ(account_api_origin().substr(0, 8), "https://");

    const std::string id = "0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b1c";
    EXPECT_EQ(require_canonical_uuid(id, "QVX installation"), id);
    // Canonical means lower-case with hyphens and nothing around it. Capitals, braces, missing
    // hyphens and a leading space are refused rather than normalised.
    for (std::string bad : {std::string("0B6F2A5E-8C1D-4E7A-9F3B-2D4C6E8A0B1C"), "{" + id + "}",
                            std::string("0b6f2a5e8c1d4e7a9f3b2d4c6e8a0b1c"), " " + id, std::string("not a uuid")})
        EXPECT_EQ(error_of([&] { require_canonical_uuid(bad, "QVX installation"); }),
                  "invalid argument: The QVX installation ID is invalid.")
            << bad;

    // The longest accepted identifier has 64 + 64 = 128 characters; 129 is refused, as are an
    // empty text, outer white space and control characters, including DEL and the two-byte U+0085.
    // The b after \x85 stands in its own literal because it would otherwise be read as part of the
    // hex escape.
    struct {
        std::string text;
        bool clean;
    } ids[] = {{"", false},
               {std::string(129, 'a'), false},
               {" a", false},
               {"a\t", false},
               {"a\xc2\x85" "b", false},
               {"a\x7f", false},
               {std::string(64, 'a') + std::string(64, '7'), true},
               {"acct-1", true}};
    for (const auto& c : ids) EXPECT_EQ(is_clean_identifier(c.text), c.clean) << c.text;

    PendingAccountAuthorization p;
    // An expiry that cannot be read counts as already past.
    p.expires_at = "not a date";
    EXPECT_TRUE(is_expired_now(p));
    // Two seconds leave room for the clock to tick between writing the text and checking it.
    p.expires_at = in_seconds(2);
    EXPECT_FALSE(is_expired_now(p));
    p.expires_at = in_seconds(-1);
    EXPECT_TRUE(is_expired_now(p));
}

TEST(AccountEndpoint, TheInstallationIdentityMustBeCanonical) {
    test::TempEnv env;
    // Writes a whole default configuration with only the installation ID replaced. The identity is
    // not remembered between calls, since a bad ID written after a good one is noticed at once.
    auto with_id = [&](const std::string& id) {
        state::AppConfig config = state::default_app_config();
        config.telemetry_installation_id = id;
        test::write_file(env.program_config_dir() / "config.toml", state::config_file_text(config));
    };
    const std::string id = "5f0c8b4e-9a51-4c36-8d1e-2f7a6b3c9d10";
    with_id(id);
    EXPECT_EQ(installation_identity(), id);
    for (const std::string& bad : {std::string("5F0C8B4E-9A51-4C36-8D1E-2F7A6B3C9D10"), "{" + id + "}", " " + id}) {
        with_id(bad);
        EXPECT_EQ(error_of([] { installation_identity(); }), "invalid argument: The QVX installation ID is invalid.") << bad;
    }
}

TEST(StoredCredentialJson, RoundTripsInOrderAndRefusesAnythingElse) {
    ActiveAccountCredential a{"at", "rt", "dev", "QVX desktop", "sec", "2030-01-01T00:00:00Z", "2030-02-01T00:00:00Z",
                              "2030-03-01T00:00:00Z", {"account:read"}, "acct"};
    const std::string text = stored_credential_json(a);
    EXPECT_EQ(text,
              R"({"Active":{"access_token":"at","refresh_token":"rt","device_id":"dev","device_name":"QVX desktop",)"
              R"("device_secret":"sec","access_expires_at":"2030-01-01T00:00:00Z","refresh_expires_at":"2030-02-01T00:00:00Z",)"
              R"("device_expires_at":"2030-03-01T00:00:00Z","scopes":["account:read"],"account_id":"acct"}})");
    // The outer key tells which kind is stored. If the wrong kind came back, std::get would throw
    // and the test would fail.
    EXPECT_EQ(std::get<ActiveAccountCredential>(parse_stored_credential(text)), a);

    PendingAccountAuthorization p{"id", "code", "pub", "https://x/account/security-devices?user_code=A", "A", "t", 5};
    EXPECT_EQ(std::get<PendingAccountAuthorization>(parse_stored_credential(stored_credential_json(p))), p);

    // Complete as a pending record, so the rows using it are refused for the second key or for the
    // trailing text, not for a missing member.
    const std::string pending_json = R"({"authorization_id":"i","device_code":"c","device_public_id":"p",)"
                                     R"("verification_uri":"v","user_code":"u","expires_at":"e","poll_interval_seconds":5})";
    // The opening {"Active": is 10 characters long, and dropping the final brace as well leaves
    // size - 11, so substr yields the inner object alone. It is placed beside Pending to build a
    // text with both kinds, which must be refused.
    for (std::string bad : {std::string("{}"), std::string(R"({"Active":{}})"), std::string("not json"),
                            R"({"Pending":)" + pending_json + R"(,"Active":)" + text.substr(10, text.size() - 11) + "}",
                            R"({"Pending":)" + pending_json + "} trailing"})
        EXPECT_EQ(error_of([&] { parse_stored_credential(bad); }), "The stored QVX account credential is invalid.") << bad;
}

// A grant that passes validation for device "dev". It carries no device_secret, as a renewal may,
// so a test for a first sign-in must add one.
DeviceCredentialGrant good_grant() {
    DeviceCredentialGrant g;
    g.access_token = "at";
    g.refresh_token = "rt";
    g.account_id = "acct";
    g.device_id = "dev";
    g.device_name = "QVX desktop";
    g.access_expires_at = in_seconds(3600);
    // Computed before the device expiry, so if a second ticks over between the two lines the
    // device expires later rather than earlier, and the grant still passes.
    g.refresh_expires_at = in_seconds(7200);
    g.device_expires_at = in_seconds(7200);  // equal to the refresh expiry is fine
    g.scopes = {"account:read", "developer:read"};
    g.signing = contract();
    return g;
}

TEST(CredentialGrant, EachRuleHasItsOwnText) {
    EXPECT_NO_THROW(validate_device_credential_grant(good_grant(), "dev"));
    const std::string incomplete = "The QVX account service returned an incomplete device credential.";
    // Access must expire before refresh, and refresh no later than the device: access moved to the
    // refresh time of 7200 is refused, as is a refresh of 9000 against a device at 7200. For
    // scopes, account:write alone is refused, and so is an added admin:all. The token with a NUL
    // is built with its length, 4, because a C string would end at the NUL and leave a valid "rt".
    const struct {
        std::function<void(DeviceCredentialGrant&)> change;
        std::string text;
    } cases[] = {
        {[](auto& g) { g.signing.protocol = "v2"; }, "The QVX account service returned an unsupported device-signing contract."},
        {[](auto& g) { g.device_id = "other"; }, incomplete},
        {[](auto& g) { g.access_token.clear(); }, incomplete},
        // A token no header can carry would be stored and then fail every request.
        {[](auto& g) { g.access_token = "at\r\nX-Injected: 1"; }, incomplete},
        {[](auto& g) { g.access_token = "at\n"; }, incomplete},
        {[](auto& g) { g.refresh_token = "rt\r"; }, incomplete},
        {[](auto& g) { g.refresh_token = std::string("rt\0x", 4); }, incomplete},
        {[](auto& g) { g.account_id = " acct"; }, incomplete},
        {[](auto& g) { g.scopes = {"account:write"}; }, incomplete},
        {[](auto& g) { g.scopes.push_back("admin:all"); }, incomplete},
        {[](auto& g) { g.access_expires_at = "soon"; }, "The QVX account service returned an invalid access expiry."},
        {[](auto& g) { g.refresh_expires_at = "later"; }, "The QVX account service returned an invalid refresh expiry."},
        {[](auto& g) { g.device_expires_at = ""; }, "The QVX account service returned an invalid device expiry."},
        {[](auto& g) { g.access_expires_at = g.refresh_expires_at; },
         "The QVX account service returned inconsistent credential expiries."},
        {[](auto& g) { g.refresh_expires_at = in_seconds(9000); },
         "The QVX account service returned inconsistent credential expiries."},
    };
    for (const auto& c : cases) {
        DeviceCredentialGrant g = good_grant();
        c.change(g);
        EXPECT_EQ(error_of([&] { validate_device_credential_grant(g, "dev"); }), c.text);
    }

    // A renewal keeps the secret; it may repeat it but not change it, nor change the account.
    ActiveAccountCredential stored{"old", "old-rt", "dev", "QVX desktop", "sec", "", "", "", {}, "acct"};
    DeviceCredentialGrant g = good_grant();
    // The renewal brings no secret, so the stored one is carried over, while the access token
    // comes from the grant.
    EXPECT_EQ(apply_refreshed_grant(g, stored).device_secret, "sec");
    EXPECT_EQ(apply_refreshed_grant(g, stored).access_token, "at");
    g.device_secret = "sec";
    EXPECT_NO_THROW(apply_refreshed_grant(g, stored));
    g.device_secret = "new";
    EXPECT_EQ(error_of([&] { apply_refreshed_grant(g, stored); }),
              "The QVX account service attempted an unsupported device-secret rotation.");
    // Cleared so that the next failure can only come from the changed account.
    g.device_secret.reset();
    g.account_id = "acct-2";
    EXPECT_EQ(error_of([&] { apply_refreshed_grant(g, stored); }),
              "The QVX account service returned credentials for a different account.");

    // The first credential of a sign-in must carry its secret.
    PendingAccountAuthorization pending;
    pending.device_public_id = "dev";
    EXPECT_EQ(error_of([&] { active_credential_from_grant(good_grant(), pending); }),
              "The QVX account service omitted the one-time device credential.");
    DeviceCredentialGrant first = good_grant();
    first.device_secret = "one-time";
    EXPECT_EQ(active_credential_from_grant(first, pending).device_secret, "one-time");
}

TEST(CredentialRenewal, DueWithinAMinuteOrWithoutTheScope) {
    ActiveAccountCredential c;
    c.account_id = "acct";
    c.scopes = {"account:read"};
    // With no scope asked, 59 seconds left means renew and 61 does not. An hour left is still not
    // enough when the credential lacks the requested scope or has no account ID, and an unreadable
    // expiry is treated as due.
    const struct {
        std::string access_expires_at;
        Scope scope;
        std::string account_id;
        bool due;
    } cases[] = {
        {in_seconds(59), std::nullopt, "acct", true},  {in_seconds(61), std::nullopt, "acct", false},
        {"unreadable", std::nullopt, "acct", true},    {in_seconds(3600), "account:write", "acct", true},
        {in_seconds(3600), "account:read", "acct", false}, {in_seconds(3600), std::nullopt, "", true},
    };
    // One credential is reused for all rows, so both fields are set every time; a value left from
    // the previous row would otherwise decide the result.
    for (const auto& k : cases) {
        c.access_expires_at = k.access_expires_at;
        c.account_id = k.account_id;
        EXPECT_EQ(credential_needs_refresh(c, k.scope), k.due) << k.access_expires_at;
    }
}

TEST(AuthorizationPoll, AnswersAreClassified) {
    auto body = [](std::string error, std::optional<std::string> description = std::nullopt,
                   std::optional<std::uint64_t> interval = std::nullopt) {
        return std::optional<AuthorizationError>(AuthorizationError{std::move(error), std::move(description), interval});
    };
    EXPECT_TRUE(std::holds_alternative<PollPending>(classify_authorization_poll(400, body("authorization_pending"))));
    EXPECT_EQ(std::get<PollSlowDown>(classify_authorization_poll(400, body("slow_down", {}, 9))).interval_seconds, 9u);
    // rate_limited is treated like slow_down, and without an interval the field stays empty
    // instead of becoming zero.
    EXPECT_FALSE(std::get<PollSlowDown>(classify_authorization_poll(400, body("rate_limited"))).interval_seconds);
    // Status 429 alone is enough to slow down, even with no error body.
    EXPECT_TRUE(std::holds_alternative<PollSlowDown>(classify_authorization_poll(429, std::nullopt)));
    EXPECT_TRUE(std::holds_alternative<PollDenied>(classify_authorization_poll(400, body("access_denied"))));
    EXPECT_TRUE(std::holds_alternative<PollExpired>(classify_authorization_poll(400, body("expired_token"))));
    // For an unknown code the service's description is shown; without one the code itself goes
    // into a fixed sentence.
    EXPECT_EQ(std::get<PollFailed>(classify_authorization_poll(400, body("weird", "Try later"))).message, "Try later");
    EXPECT_EQ(std::get<PollFailed>(classify_authorization_poll(400, body("weird"))).message,
              "QVX account authorization was rejected (weird).");
    EXPECT_EQ(std::get<PollFailed>(classify_authorization_poll(500, std::nullopt)).message,
              "QVX account service returned HTTP 500.");
    // Long descriptions are cut: 300 characters become 240.
    EXPECT_EQ(std::get<PollFailed>(classify_authorization_poll(400, body("weird", std::string(300, 'x')))).message,
              std::string(240, 'x'));
}

TEST(AuthorizationPoll, TokenPathNeedsACanonicalId) {
    EXPECT_EQ(authorization_token_path("0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b1c"),
              "/api/v1/account/device-authorizations/0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b1c/token");
    // Capitals and braces still form a recognisable UUID, so the text says non-canonical;
    // "../../admin" is none at all and gets another text. Only the canonical form may enter the
    // path.
    EXPECT_EQ(error_of([] { authorization_token_path("0B6F2A5E-8C1D-4E7A-9F3B-2D4C6E8A0B1C"); }),
              "The QVX account service returned a non-canonical authorization ID.");
    EXPECT_EQ(error_of([] { authorization_token_path("{0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b1c}"); }),
              "The QVX account service returned a non-canonical authorization ID.");
    EXPECT_EQ(error_of([] { authorization_token_path("../../admin"); }),
              "The QVX account service returned an invalid authorization ID.");
}

TEST(VerificationAddress, OnlyTheOriginsOwnPageWithThisCode) {
    const std::string origin = "https://account.test";
    const std::string unsafe = "The QVX account service returned an unsafe verification URL.";
    // Scheme, host, port and path must be the origin's security-devices page, with user_code as
    // the sole query parameter. The explicit port 443 equals the https default, and the code is
    // compared after percent-decoding, so %2D matches the hyphen, yet its letter case counts. In
    // the path, a trailing slash or a capital S is enough to be refused.
    const struct {
        std::string uri;
        std::string error;  // empty: accepted
    } cases[] = {
        {"https://account.test/account/security-devices?user_code=ABCD-EFGH", ""},
        {"https://account.test:443/account/security-devices?user_code=ABCD-EFGH", ""},
        {"https://account.test/account/security-devices?user_code=ABCD%2DEFGH", ""},
        {"https://other.test/account/security-devices?user_code=ABCD-EFGH", unsafe},
        {"https://account.test:8443/account/security-devices?user_code=ABCD-EFGH", unsafe},
        {"http://account.test/account/security-devices?user_code=ABCD-EFGH", unsafe},
        {"https://account.test/account/security-devices?user_code=ABCD-EFGH#x", unsafe},
        {"https://me@account.test/account/security-devices?user_code=ABCD-EFGH", unsafe},
        {"https://account.test/account/security-devices/?user_code=ABCD-EFGH", unsafe},
        {"https://account.test/account/Security-devices?user_code=ABCD-EFGH", unsafe},
        {"https://account.test/account/security-devices?user_code=ABCD-EFGH&next=x", unsafe},
        {"https://account.test/account/security-devices?user_code=abcd-efgh", unsafe},
        {"https://account.test/account/security-devices", unsafe},
        {"not a url", "The QVX account service returned an invalid verification URL."},
    };
    for (const auto& c : cases) {
        std::string got = error_of([&] { check_verification_uri(c.uri, origin, "ABCD-EFGH"); });
        EXPECT_EQ(got, c.error.empty() ? "no error" : c.error) << c.uri;
    }
}

}  // namespace
}  // namespace qm::account
