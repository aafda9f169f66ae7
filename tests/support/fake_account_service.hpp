/*
 * Runs an HTTPS server whose handlers act on one shared set of records while the test reads and
 * changes those records from its own thread. A request passes from the constructor's route table
 * to a handler that records it, checks its signature where one is due, and answers from scripted
 * overrides or the current state. State moves forward in order: sign-in creates the device id,
 * secret and tokens that later signed calls are checked against, and a staff session builds on
 * such a signed-in device. The mutex `m_` guards this state, and helpers ending in `_locked`
 * expect the caller to hold it.
 */
#pragma once
// A TLS stand-in for the maker's account service on 127.0.0.1, reached under its own host name
// through the HTTP client's host map (trusting the test authority, never through a proxy). It
// runs the device sign-in (the test approves, denies or expires the code, or asks the device to
// slow down), issues and renews device credentials, answers the account, revokes a device, and
// takes security events; it answers sign-up (bot check and registration) and the staff console's
// paths under "/api/v1/admin/" (enrolment with approvals the test gives, the admin session, its
// renewal and end, the console's sections, and action grants the test approves and the service
// carries out on its own records). Every signed request is checked the way the service would: the device
// id, a fresh timestamp, a nonce never seen before, the bearer token where one is due, and the
// HMAC-SHA256 signature over the canonical lines, computed here on its own. Header-only: a test
// that includes it links qm_httplib and qm_test_tls.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/http_client.hpp"
#include "core/platform/time_text.hpp"
#include "local_server.hpp"
#include "test_ca.hpp"

namespace qm::test {

// The host is the name the certificate is issued for and the left side of the host map entry, so
// the client can check the certificate by name although the connection goes to 127.0.0.1. The
// origin has to keep the same host, since the links in the answers are built from it.
inline constexpr const char* kAccountHost = "account.zorvharbor.com";
inline constexpr const char* kAccountOrigin = "https://account.zorvharbor.com";

// What arrived at the service, in order.
struct AccountServiceRequest {
    // The method as httplib reports it. Staff signatures use this text unchanged, while
    // `account_signature` puts it in upper case first.
    std::string method;
    std::string path;  // with its query, as sent
    std::string body;
    httplib::Headers headers;
    // Handlers store the request after running the check, so the stored copy carries the result.
    // It stays false on paths that are never checked, such as the start of a sign-in.
    bool signature_ok = false;  // only for signed paths
    // Gives "" both for a header that is absent and for one sent empty. The signature checks lean
    // on this: a missing nonce, for instance, fails its length test without a separate case.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// The signing contract the client accepts, as the service announces it.
inline nlohmann::json account_signing_contract() {
    // The nested braces become JSON through nlohmann's rule: a list of pairs that each begin with
    // a string is an object, and other lists are arrays. So "canonical_order" is an array of six
    // names, and "headers" is an object. The values describe what `account_signature` and
    // `verify_locked` do, so a change to the signing belongs in both places.
    return {{"algorithm", "HMAC-SHA256"},
            {"protocol", "QVX-HMAC-SHA256-V1"},
            {"clock_window_seconds", 300},
            {"headers",
             {{"device_id", "X-QVX-Device-ID"},
              {"timestamp", "X-QVX-Timestamp"},
              {"nonce", "X-QVX-Nonce"},
              {"signature", "X-QVX-Signature"}}},
            {"canonical_order", {"protocol", "method", "request_target", "timestamp", "nonce", "sha256_body"}},
            {"canonical_separator", "\n"},
            {"secret_key_encoding", "UTF-8 bytes of device_secret"},
            {"signature_encoding", "lowercase hexadecimal"},
            {"request_target",
             "Exact origin-form path plus optional query string, preserving encoding, parameter order, and "
             "duplicates."}};
}

// Writes two lower-case digits per byte, high half first, as the signing contract announces. A
// 32-byte SHA-256 digest thus becomes 64 characters, and `n` = 0 gives an empty string.
inline std::string account_hex(const unsigned char* bytes, unsigned int n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        // For the byte 0xAF, the shift gives 10 and so 'a', and the mask in the next line gives 15
        // and so 'f'.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The signature as the service computes it.
inline std::string account_signature(const std::string& secret, const std::string& method, const std::string& target,
                                     const std::string& timestamp, const std::string& nonce, const std::string& body) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The body is hashed even when it is empty, so a GET without a body still contributes a
    // 64-character digest line.
    EVP_Digest(body.data(), body.size(), md, &n, EVP_sha256(), nullptr);
    // The method is signed in upper case, so "get" and "GET" give the same signature. The cast to
    // unsigned char is needed because toupper is undefined for negative char values.
    std::string upper = method;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Six fields joined by five line breaks, with none at the end; one more or one fewer changes
    // the signature. The target goes in exactly as sent, with its query, so "/a?x=1&y=2" and
    // "/a?y=2&x=1" sign differently.
    const std::string canonical =
        "QVX-HMAC-SHA256-V1\n" + upper + "\n" + target + "\n" + timestamp + "\n" + nonce + "\n" + account_hex(md, n);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int m = 0;
    // The secret's own characters are the key, with no decoding first, as "secret_key_encoding" in
    // the contract says.
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), mac, &m);
    return account_hex(mac, m);
}

// The route handlers capture `this` and run on the server's threads, so the object must stay at
// one address while the server lives; the mutex member already rules out copying and moving it.
class FakeAccountService {
public:
    // These choose how `token` answers a poll. All but `approved` lead to a 400 with an OAuth
    // error code, and `pending` is also the state to which every accepted sign-in start returns.
    enum class Decision { pending, approved, denied, expired, slow_down };

    // The account it signs devices into; "super_admin" makes it a staff account.
    std::string account_id = "acct-1";
    // Decides whether a staff enrolment may begin: only "super_admin" gets past the first check on
    // the session challenges path, and other roles get a 403. The plain public settings here are
    // read by handlers on server threads but written without the lock, so set them before the
    // calls that depend on them.
    std::string role = "customer";
    std::string display_name = "Ada Lovelace";
    std::string email = "ada@example.test";
    std::string user_code = "WXYZ-2345";
    // How long the access tokens it issues last (a short one makes the next call renew).
    std::chrono::seconds access_lifetime{3600};
    // How long the tokens of a renewal last, when not access_lifetime.
    std::optional<std::chrono::seconds> renewed_lifetime;
    // Appended to every access token it issues (a line break, for a service that sends one).
    std::string access_token_suffix;

    // The variables that send the program's requests here go into `into` (a window test's own,
    // whose HOME the program uses), or into one of the service's own.
    explicit FakeAccountService(TempEnv* into = nullptr) {
        if (into) {
            // The caller keeps ownership of this environment. The service stores a bare pointer,
            // so the environment has to outlive every use of `env()`.
            env_ = into;
        } else {
            // The service's own environment lives in `own_`, and `env_` points into it, so `env()`
            // works the same way in both cases.
            own_.emplace();
            env_ = &own_->env;
        }
        // Both spellings of the proxy variables are dealt with because programs differ in which
        // one they read. A proxy left over from the developer's shell could otherwise stand
        // between the client and the local server.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "all_proxy"})
            env_->set(name, std::nullopt);
        env_->set("no_proxy", "127.0.0.1,localhost");
        env_->set("NO_PROXY", "127.0.0.1,localhost");
        // The authority's certificate has to be on disk before the variable naming its path is set
        // below, so that a reader of the variable finds the file.
        ca_.write_pem(dir_.path() / "ca.pem");
        ServerCert cert = ca_.issue({kAccountHost});
        // httplib matches a route's pattern against the whole path, so "/api/v1/account" does not
        // also take the paths below it, and each of those needs its own entry here. The entries
        // overlap little on purpose: a new path that fits two patterns would go to the one
        // registered first.
        server_ = std::make_unique<LocalServer>(
            [this](httplib::Server& s) {
                s.Post("/api/v1/account/device-authorizations",
                       [this](const httplib::Request& q, httplib::Response& r) { start(q, r); });
                s.Post(R"(/api/v1/account/device-authorizations/([^/]+)/token)",
                       [this](const httplib::Request& q, httplib::Response& r) { token(q, r); });
                s.Post("/api/v1/account/device-credentials/refresh",
                       [this](const httplib::Request& q, httplib::Response& r) { refresh(q, r); });
                s.Get("/api/v1/account", [this](const httplib::Request& q, httplib::Response& r) { account(q, r); });
                s.Delete("/api/v1/account/device-credentials",
                         [this](const httplib::Request& q, httplib::Response& r) { revoke(q, r); });
                s.Post("/api/v1/security-events",
                       [this](const httplib::Request& q, httplib::Response& r) { event(q, r); });
                s.Post("/api/v1/account/extensions/reports",
                       [this](const httplib::Request& q, httplib::Response& r) { this->view(q, r); });
                s.Get(R"(/api/v1/account/handoffs/(.+))",
                      [this](const httplib::Request& q, httplib::Response& r) { this->view(q, r); });
                // The loop variable hides the method of the same name inside the handlers, hence
                // `this->view` rather than `view`.
                for (const char* view : {"/api/v1/account/center", "/api/v1/account/developer", "/api/v1/account/extensions"})
                    s.Get(view, [this](const httplib::Request& q, httplib::Response& r) { this->view(q, r); });
                s.Get("/api/v1/account/security",
                      [this](const httplib::Request& q, httplib::Response& r) { this->view(q, r); });
                s.Delete(R"(/api/v1/account/devices/(.+))",
                         [this](const httplib::Request& q, httplib::Response& r) { this->view(q, r); });
                for (const char* view : {"/api/v1/account/profile", "/api/v1/account/privacy"}) {
                    s.Get(view, [this](const httplib::Request& q, httplib::Response& r) { this->view(q, r); });
                    s.Patch(view, [this](const httplib::Request& q, httplib::Response& r) { this->view(q, r); });
                }
                s.Get("/api/v1/account/bot-check",
                      [this](const httplib::Request& q, httplib::Response& r) { anonymous(q, r); });
                s.Post("/api/v1/account/registrations",
                       [this](const httplib::Request& q, httplib::Response& r) { anonymous(q, r); });
                // One handler takes the whole staff area for three methods and sorts out the paths
                // itself. An unknown staff path is therefore signature-checked and answered in the
                // staff error shape, rather than with httplib's own 404.
                s.Post(R"(/api/v1/admin/.*)", [this](const httplib::Request& q, httplib::Response& r) { admin(q, r); });
                s.Get(R"(/api/v1/admin/.*)", [this](const httplib::Request& q, httplib::Response& r) { admin(q, r); });
                s.Delete(R"(/api/v1/admin/.*)", [this](const httplib::Request& q, httplib::Response& r) { admin(q, r); });
                // The optional group lets the same handler serve "/api/v1/extensions/catalog" and
                // "/api/v1/account/extensions/catalog". The answers are looked up by full path, so
                // the two are still scripted separately.
                s.Get(R"(/api/v1/(account/)?extensions/(catalog|catalog/public|packages/.+))",
                      [this](const httplib::Request& q, httplib::Response& r) { resource(q, r); });
            },
            std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
        env().set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
        env().set(http::kTestHostMapVar, std::string(kAccountHost) + "=127.0.0.1:" + std::to_string(server_->port()));
    }
    // Lets a renewal held by `hold_refresh` go on before the members are torn down. Otherwise its
    // handler could sit in its wait for up to 30 seconds while the server is being stopped.
    ~FakeAccountService() { release(); }

    int port() const { return server_->port(); }
    std::filesystem::path ca_pem() const { return dir_.path() / "ca.pem"; }
    TempEnv& env() { return *env_; }

    // What the next token polls are answered with.
    void decide(Decision d, std::optional<std::uint64_t> interval = std::nullopt) {
        // Call this after the sign-in has started: `start` sets the decision back to pending, so
        // one made earlier is lost. The interval matters only for `slow_down`, and leaving it out
        // clears an earlier one.
        std::lock_guard lock(m_);
        decision_ = d;
        slow_interval_ = interval;
    }
    // The answer of GET /api/v1/account is this instead of the account (status, body and, when
    // not empty, a Location header).
    void account_answer(int status, std::string body, std::string location = {}) {
        // In `account` this override is looked at before the result of the signature check, so it
        // goes out even for a request that failed the check. It stays in force for later requests
        // too; calling again replaces it.
        std::lock_guard lock(m_);
        account_override_ = {status, std::move(body)};
        account_location_ = std::move(location);
    }
    // The answer of a view path (profile, privacy) is this instead of the view.
    void view_answer(const std::string& path, int status, std::string body) {
        // Applies to the path whatever the method, and is used only once the signature has passed.
        // An overridden PATCH changes nothing in the service's records, since the handler returns
        // before it reads the body.
        std::lock_guard lock(m_);
        view_override_[path] = {status, std::move(body)};
    }
    // The envelope the service wraps every view in.
    static std::string envelope(const nlohmann::json& data) {
        // Yields {"data": ..., "meta": {"contract": "qvx-account-center", "version": 1}} as text.
        return nlohmann::json{{"data", data}, {"meta", {{"contract", "qvx-account-center"}, {"version", 1}}}}.dump();
    }
    // Takes the lock and then calls the `_locked` twin. Code that already holds `m_`, a handler
    // for example, must call `profile_locked` directly, because std::mutex cannot be locked twice
    // by one thread.
    nlohmann::json profile() const {
        std::lock_guard lock(m_);
        return profile_locked();
    }
    // The account's other desktop device, which this one may revoke.
    static constexpr const char* kOtherDevice = "5d1c7a3e-2b4f-4c6d-8e9a-0f1b2c3d4e5f";

    // The service's privacy state: whether it takes telemetry at all.
    bool telemetry_intake = true;

    // How a resource path (catalogs, packages) is answered.
    struct Resource {
        // Sent as it stands, with no check that it suits the body, so a test can pair an error
        // status with any text.
        int status = 200;
        std::string body;
        bool chunked = false;                     // no Content-Length
        std::optional<std::uint64_t> declared;    // a Content-Length of its own (the body then cut short)
        // A rate in bytes; `serve` splits it into small pieces with a pause before each, so a
        // download lasts long enough to be watched or cancelled.
        std::size_t bytes_per_second = 0;         // 0: at once
    };
    void resource_answer(const std::string& path, Resource answer) {
        // The answer is put behind a shared pointer so that replacing it does not disturb a
        // transfer under way, which keeps the old one alive until it ends. Both `resource` and
        // `anonymous` look in this map, so sign-up paths are scripted here as well.
        std::lock_guard lock(m_);
        resources_[path] = std::make_shared<Resource>(std::move(answer));
    }
    // Whether sign-up asks for the bot challenge, with this site key.
    bool bot_check_enabled = false;
    // Sent along with the flag even when the bot check is off.
    std::string bot_site_key = "0x4AAAAAAAtest";

    // The staff console's side. Approvals the enrolment needs, and one given by a staff member.
    std::uint32_t approvals_required = 2;
    void approve_enrollment() {
        // With the default of two, the first call leaves the challenge pending and the second
        // approves it. Approvals count only after the enrolment was posted, because a new
        // challenge sets the count back to 0. The comparison uses the current value of
        // `approvals_required`, so changing that field also affects a challenge in progress.
        std::lock_guard lock(m_);
        if (++approvals_received_ >= approvals_required) challenge_state_ = "approved";
    }
    // The enrolment decided otherwise ("denied", "expired", ...), with a reason or none.
    void decide_enrollment(const std::string& state, std::optional<std::string> reason = std::nullopt) {
        // The text goes out unchanged in the next status poll, and the reason is added only when
        // given. Of all states, only "approved" lets the secret be exchanged for a session.
        std::lock_guard lock(m_);
        challenge_state_ = state;
        challenge_reason_ = std::move(reason);
    }
    // The admin token now in use is answered as expired from here on (a renewal issues another).
    void expire_admin_token() {
        // Remembers the token in use at this moment, so call it before the renewal it should bring
        // about. After "admin-access-1" is marked, the renewal issues "admin-access-2", which is
        // not affected.
        std::lock_guard lock(m_);
        expired_admin_tokens_.insert(admin_access_);
    }
    // The admin session was revoked by the service.
    void revoke_admin_session() {
        // Staff requests past the signature check get "session_revoked" from now on, renewals
        // included, until a new challenge is exchanged. Posting and polling challenges still work,
        // and so do paths with a scripted answer.
        std::lock_guard lock(m_);
        admin_revoked_ = true;
    }
    // Whether answers echo the request's X-QVX-Request-ID.
    std::atomic<bool> echo_request_id{true};
    // The answer of a staff path ("METHOD /path") is this instead.
    void admin_answer(const std::string& method_path, Resource answer) {
        // The key joins method and path without the query, as in "GET /api/v1/admin/audit-events",
        // so one entry answers every page of a listing.
        std::lock_guard lock(m_);
        admin_overrides_[method_path] = std::make_shared<Resource>(std::move(answer));
    }
    // The challenge answer's fields are patched with this before it goes out.
    void patch_challenge(nlohmann::json patch) {
        // Used as a JSON merge patch on the answer that creates the challenge, not on later status
        // polls. A null value in the patch removes the field, which is how a test sends an
        // incomplete answer.
        std::lock_guard lock(m_);
        challenge_patch_ = std::move(patch);
    }
    // The grant answers' fields are patched with this before they go out.
    void patch_grant(nlohmann::json patch) {
        // Affects the staff session grants, both the first one and those of renewals. The patch
        // changes just what is sent: the service goes on checking the token it issued, even if the
        // answer showed another.
        std::lock_guard lock(m_);
        grant_patch_ = std::move(patch);
    }
    // Action grants: created pending with a user code and link; the test approves them here (one
    // call per approval) and then has the service carry the action out on its own records.
    static constexpr const char* kActionUserCode = "ACTN-5519";
    // Copied into each grant when it is created, so a later change applies to new grants only.
    std::uint32_t action_approvals_required = 1;
    void approve_action_grant(const std::string& id) {
        // An unknown id makes `at` throw std::out_of_range, which points at the test at once
        // instead of creating an empty grant. With two approvals required, the first call leaves
        // the grant "pending" at 1 of 2 and the second makes it "approved".
        std::lock_guard lock(m_);
        auto& g = action_grants_.at(id);
        g["approvals_received"] = g["approvals_received"].get<std::uint32_t>() + 1;
        if (g["approvals_received"] >= g["approvals_required"]) {
            g["state"] = "approved";
            // The code and link have no further use once the approvals are complete, so they go
            // out as null from here on, though their keys stay in the answer.
            g["user_code"] = nullptr;
            g["verification_uri"] = nullptr;
        }
    }
    // An approved grant is carried out: its action applied here, the grant consumed.
    void consume_action_grant(const std::string& id) {
        // A grant that is not yet approved, or is already consumed, is left alone without an
        // error, so an action is applied at most once per grant.
        std::lock_guard lock(m_);
        auto& g = action_grants_.at(id);
        if (g["state"] != "approved") return;
        // Copies, not references, because the fields of `g` are changed below. Two actions have an
        // effect on the records; any other is merely marked as consumed.
        const std::string action = g["action"], resource = g["resource_id"];
        if (action == "security.device.revoke_one") managed_device_status_[resource] = "revoked";
        // The new status comes from the payload the client posted, which the grant itself holds
        // only as a digest; that is why the request bodies are kept in a map of their own.
        if (action == "identity.user.status.update")
            managed_user_status_[resource] = action_grant_bodies_.at(id)["payload"]["status"].get<std::string>();
        g["state"] = "consumed";
        g["result"] = {{"outcome", "applied"}, {"resource_id", resource}};
    }
    // The grant moves to "denied", "expired" or "revoked".
    void decide_action_grant(const std::string& id, const std::string& state) {
        // The state is set whatever the grant's state was before; the caller chooses the text, and
        // it goes out as given.
        std::lock_guard lock(m_);
        auto& g = action_grants_.at(id);
        g["state"] = state;
        g["user_code"] = nullptr;
        g["verification_uri"] = nullptr;
    }
    // Action grant answers are patched with this before they go out.
    void patch_action_grant(nlohmann::json patch) {
        std::lock_guard lock(m_);
        action_grant_patch_ = std::move(patch);
    }
    // The grant ids in the order they were created, and the body each was asked with.
    std::vector<std::string> action_grant_ids() const {
        std::lock_guard lock(m_);
        return action_grant_order_;
    }
    nlohmann::json action_grant_body(const std::string& id) const {
        std::lock_guard lock(m_);
        return action_grant_bodies_.at(id);
    }
    // A managed device's status as the service keeps it ("active" until an action revokes it).
    std::string managed_device_status(const std::string& id) const {
        std::lock_guard lock(m_);
        // Only devices changed by an action have an entry, so every other id reads as "active",
        // including ids the service has never shown.
        auto it = managed_device_status_.find(id);
        return it == managed_device_status_.end() ? "active" : it->second;
    }
    // A managed user's status as the service keeps it (the identity view's until an action changes it).
    std::string managed_user_status(const std::string& id) {
        std::lock_guard lock(m_);
        // A status set by an action wins over the one in the identity view. The view is consulted
        // only without such an entry, and an id found in neither gives "".
        if (auto it = managed_user_status_.find(id); it != managed_user_status_.end()) return it->second;
        for (const auto& u : admin_views_locked()["/api/v1/admin/identity"]["users"])
            if (u["id"] == id) return u["status"];
        return "";
    }
    // The console's read-only sections, by path, without their request_id (added per answer). A
    // test changes one with patch_admin_view (a JSON merge patch) or replaces it whole.
    void patch_admin_view(const std::string& path, const nlohmann::json& patch) {
        // Building the sections on first use happens inside this call, so a patch made before any
        // request lands on the full default and not on an empty map. A null in the patch removes a
        // key, and arrays are replaced whole, not merged by element.
        std::lock_guard lock(m_);
        admin_views_locked()[path].merge_patch(patch);
    }
    void set_admin_view(const std::string& path, nlohmann::json view) {
        // The view is stored as given. The request id is added to a copy when it is sent, so it
        // need not be part of the view.
        std::lock_guard lock(m_);
        admin_views_locked()[path] = std::move(view);
    }
    // The one device in the default identity view, belonging to user "42". An action that revokes
    // this id shows up in that view.
    static constexpr const char* kManagedDeviceId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    std::string admin_access_token() const {
        std::lock_guard lock(m_);
        return admin_access_;
    }
    std::string exchange_secret() const {
        std::lock_guard lock(m_);
        return exchange_secret_;
    }
    // True from the exchange of an approved challenge until the session is ended by the client or
    // revoked. An expired admin token does not change it, since the session can still be renewed.
    bool admin_session_open() const {
        std::lock_guard lock(m_);
        return !admin_session_id_.empty() && !admin_revoked_;
    }
    static constexpr const char* kStaffUserCode = "ADMN-4827";

    // Called with each view request as it arrives, before it is answered.
    std::function<void(const AccountServiceRequest&)> on_view;

    // Security events are answered with this status, after this delay.
    void events_answer(int status) { event_status_ = status; }
    // The value is atomic because `event` reads it without the lock, so the delay can be changed
    // while other requests are being answered.
    void events_delay(std::chrono::milliseconds d) { event_delay_ms_ = d.count(); }
    // The renewal answer waits until release() (so that callers pile up behind it).
    void hold_refresh() {
        // Affects renewals that arrive from now on. A held one goes on after 30 seconds even
        // without `release`, so a forgotten call slows a test but does not hang it.
        std::lock_guard lock(m_);
        holding_ = true;
    }
    // How many renewals have arrived, answered or held.
    int refresh_arrivals() const {
        // Counted before the wait, so a test can poll this until the expected callers are held and
        // only then call `release`.
        std::lock_guard lock(m_);
        return refresh_arrivals_;
    }
    // The flag changes under the lock so that a handler about to wait cannot miss it, and the
    // waiting handlers are woken after the lock is free. Calling it with nothing held does no
    // harm, which the destructor relies on.
    void release() {
        {
            std::lock_guard lock(m_);
            holding_ = false;
        }
        released_.notify_all();
    }

    // Returns a copy, so the test can go through it while new requests arrive.
    std::vector<AccountServiceRequest> requests() const {
        std::lock_guard lock(m_);
        return seen_;
    }
    // Compares with the target as it was sent, so a request with a query is found only when `path`
    // carries the same query: "/a" does not find "/a?x=1".
    std::vector<AccountServiceRequest> requests_to(const std::string& path) const {
        std::vector<AccountServiceRequest> out;
        for (auto& r : requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    // The device ids whose credential was revoked.
    std::set<std::string> revoked() const {
        // Holds devices that revoked themselves and the other desktop device revoked through the
        // security view. Ids are never taken out again, so a revoked device id stays refused even
        // if it is granted anew.
        std::lock_guard lock(m_);
        return revoked_;
    }
    std::string device_secret() const {
        std::lock_guard lock(m_);
        return device_secret_;
    }
    std::string access_token() const {
        std::lock_guard lock(m_);
        return access_token_;
    }

    // A grant for `device_id` as the service issues it (a new secret when `with_secret`).
    nlohmann::json issue_grant(const std::string& device_id, bool with_secret) {
        // This has the same effect as a finished sign-in: the device and its tokens become the
        // ones the service accepts from now on, replacing those of an earlier grant. The secret is
        // set only when `with_secret` is true, and signed requests fail without one.
        std::lock_guard lock(m_);
        return grant_locked(device_id, with_secret);
    }

private:
    static std::string at(std::chrono::seconds from_now) {
        // Counts from the service's present clock, so a negative span gives a time in the past,
        // useful for a token that is already expired when issued.
        return time_text::utc_seconds_text(time_text::unix_now() + from_now.count());
    }

    nlohmann::json grant_locked(const std::string& device_id, bool with_secret) {
        // One counter numbers both tokens, so the first grant gives "access-1" and "refresh-1" and
        // the next "access-2" and "refresh-2". Only the newest pair is stored, and the older
        // access token fails the bearer check from that moment.
        ++issued_;
        device_id_ = device_id;
        access_token_ = "access-" + std::to_string(issued_) + access_token_suffix;
        refresh_token_ = "refresh-" + std::to_string(issued_);
        // A renewal leaves the stored secret as it is, so the client must go on signing with the
        // one from its sign-in.
        if (with_secret) device_secret_ = "secret-for-" + device_id;
        // The expiry times are only announced: the handlers here do not compare them with the
        // clock. A short lifetime therefore works through the client, which sees the time in the
        // answer and renews.
        nlohmann::json g = {{"access_token", access_token_},
                            {"refresh_token", refresh_token_},
                            {"account_id", account_id},
                            {"device_id", device_id},
                            {"device_name", "QVX desktop"},
                            {"access_expires_at", at(with_secret ? access_lifetime
                                                                 : renewed_lifetime.value_or(access_lifetime))},
                            {"refresh_expires_at", at(std::chrono::hours(24 * 30))},
                            {"device_expires_at", at(std::chrono::hours(24 * 90))},
                            {"scopes", {"account:read", "account:write"}},
                            {"signing", account_signing_contract()}};
        // The secret goes out once, with the grant that creates it; the answer to a renewal has no
        // such field at all.
        if (with_secret) g["device_secret"] = device_secret_;
        return g;
    }

    // Sends the status and the compact text of `body`. Every answer built here from a JSON value
    // passes through it, apart from the enveloped views, which are already text.
    static void json_answer(httplib::Response& r, int status, const nlohmann::json& body) {
        r.status = status;
        r.set_content(body.dump(), "application/json");
    }
    // The error shape of the account paths: a single "error" code, as in {"error": "slow_down"}.
    // The staff paths use the richer `admin_error`.
    static void oauth_error(httplib::Response& r, int status, const std::string& code) {
        json_answer(r, status, {{"error", code}});
    }

    // Keeps `q.target` and not `q.path`, because the signature covers the target as sent, with its
    // query and encoding. Handlers choose their answers by `q.path`, which has no query.
    AccountServiceRequest record(const httplib::Request& q) {
        AccountServiceRequest seen{q.method, q.target, q.body, q.headers, false};
        return seen;
    }
    void keep(AccountServiceRequest seen) {
        std::lock_guard lock(m_);
        seen_.push_back(std::move(seen));
    }

    // The checks of a signed request; true when it passes. Takes m_.
    bool verify_locked(AccountServiceRequest& seen, bool bearer) {
        // The caller must hold `m_`: the check reads the current device and secret and also writes
        // to `nonces_`. It marks `seen` as passed, so handlers store the request after this call
        // and not before.
        const std::string device = seen.header("X-QVX-Device-ID");
        const std::string ts = seen.header("X-QVX-Timestamp");
        const std::string nonce = seen.header("X-QVX-Nonce");
        const std::string sig = seen.header("X-QVX-Signature");
        // Before any sign-in the stored device id and secret are empty, and every signed request
        // is refused here. Only the device of the latest grant is accepted.
        if (device.empty() || device != device_id_ || device_secret_.empty() || revoked_.count(device)) return false;
        long long t = 0;
        try {
            // stoll throws on empty or non-numeric text, and on a number too large for its type;
            // each of these counts as a failed check instead of ending the handler with an
            // exception.
            t = std::stoll(ts);
        } catch (...) {
            return false;
        }
        // A difference of exactly 300 seconds in either direction still passes, matching
        // "clock_window_seconds" in the signing contract.
        if (std::llabs(time_text::unix_now() - t) > 300) return false;
        // `insert` reports false when the nonce was seen before, so one step both tests and
        // records it. The nonce is used up here even if the bearer or signature check below then
        // fails, so a repeated attempt needs a new one.
        if (nonce.size() != 43 || !nonces_.insert(nonce).second) return false;
        if (bearer && seen.header("Authorization") != "Bearer " + access_token_) return false;
        // A renewal is authorised by its signature and refresh token alone, so one that also
        // carries an Authorization header is refused rather than having the header ignored.
        if (!bearer && seen.headers.count("Authorization")) return false;
        // Computed from the secret the service holds and the request as it arrived, so a body or
        // target altered after signing fails here.
        if (sig != account_signature(device_secret_, seen.method, seen.path, ts, nonce, seen.body)) return false;
        seen.signature_ok = true;
        return true;
    }

    void start(const httplib::Request& q, httplib::Response& r) {
        auto seen = record(q);
        std::lock_guard lock(m_);
        seen_.push_back(seen);
        // With exceptions turned off, unreadable text gives a discarded value, for which
        // `is_object` is false. Bad JSON and JSON of the wrong shape thus end in the same 400.
        auto body = nlohmann::json::parse(q.body, nullptr, false);
        if (!body.is_object() || !body.contains("device_public_id")) return oauth_error(r, 400, "invalid_request");
        // Remembered because the later poll does not say which device is meant; an approved
        // `token` issues its grant for this id.
        public_id_ = body["device_public_id"].get<std::string>();
        // The last digit is the running count modulo 10, which keeps the id at UUID length. The
        // first sign-in ends in 1 and the tenth in 0, and the eleventh has the id of the first
        // again.
        authorization_id_ = "0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b1" + std::to_string(++authorizations_ % 10);
        // Each new sign-in starts undecided, so an approval given to an earlier one does not carry
        // over.
        decision_ = Decision::pending;
        json_answer(r, 201,
                    {{"authorization_id", authorization_id_},
                     {"device_code", std::string(48, 'd') + std::to_string(authorizations_)},
                     {"user_code", user_code},
                     {"verification_uri", std::string(kAccountOrigin) + "/account/security-devices?user_code=" + user_code},
                     {"expires_at", at(std::chrono::minutes(10))},
                     {"interval_seconds", 5}});
    }

    void token(const httplib::Request& q, httplib::Response& r) {
        auto seen = record(q);
        std::lock_guard lock(m_);
        seen_.push_back(seen);
        // `matches[1]` is the id captured from the path. Only the latest authorization is kept, so
        // a poll for one that a newer sign-in replaced gets a 404.
        if (q.matches[1] != authorization_id_) return oauth_error(r, 404, "not_found");
        switch (decision_) {
            case Decision::pending: return oauth_error(r, 400, "authorization_pending");
            case Decision::denied: return oauth_error(r, 400, "access_denied");
            case Decision::expired: return oauth_error(r, 400, "expired_token");
            case Decision::slow_down: {
                nlohmann::json b = {{"error", "slow_down"}};
                // Without an interval the field is left out, and the client has to choose its own
                // longer pause.
                if (slow_interval_) b["interval_seconds"] = *slow_interval_;
                return json_answer(r, 400, b);
            }
            case Decision::approved:
                // The next poll with the same code is therefore answered "expired_token", and a
                // second credential needs a new sign-in. The change comes before the answer, but
                // both happen under one lock, so two polls at once cannot both succeed.
                decision_ = Decision::expired;  // a device code is good for one credential
                return json_answer(r, 200, grant_locked(public_id_, true));
        }
    }

    void refresh(const httplib::Request& q, httplib::Response& r) {
        auto seen = record(q);
        {
            std::unique_lock lock(m_);
            // Counted as soon as the request arrives, so `refresh_arrivals` includes requests
            // still held and those refused afterwards.
            ++refresh_arrivals_;
            // The wait gives up `m_` while it lasts, so other handlers and the test's own calls
            // keep working. The check below it runs after the wait, against the state at that
            // time.
            released_.wait_for(lock, std::chrono::seconds(30), [this] { return !holding_; });
            const bool ok = verify_locked(seen, false);
            seen_.push_back(seen);
            if (!ok) return oauth_error(r, 401, "invalid_device");
            auto body = nlohmann::json::parse(q.body, nullptr, false);
            // Each renewal replaces the refresh token. When two callers are held with "refresh-1",
            // the first to go on receives "refresh-2" and the second fails here with
            // "invalid_refresh", so a client that renews twice at once is found out.
            if (!body.is_object() || body.value("refresh_token", "") != refresh_token_)
                return oauth_error(r, 401, "invalid_refresh");
            // Issued for the stored device id with no new secret, so the client keeps the device
            // it signed in with and only its tokens change.
            json_answer(r, 200, grant_locked(device_id_, false));
        }
    }

    void account(const httplib::Request& q, httplib::Response& r) {
        auto seen = record(q);
        std::lock_guard lock(m_);
        const bool ok = verify_locked(seen, true);
        seen_.push_back(seen);
        // The request has been checked and stored by now, so a test can still see whether the
        // signature was right although the scripted answer goes out either way.
        if (account_override_) {
            if (!account_location_.empty()) r.set_header("Location", account_location_);
            r.status = account_override_->first;
            r.set_content(account_override_->second, "application/json");
            return;
        }
        // A device known to be revoked gets its own code, which tells the client that signing in
        // again is needed. Every other failed check, from a stale timestamp to a wrong bearer
        // token, reads as "invalid_device".
        if (!ok) return oauth_error(r, 401, revoked_.count(seen.header("X-QVX-Device-ID")) ? "device_revoked" : "invalid_device");
        json_answer(r, 200,
                    {{"contract_version", 1},
                     {"account",
                      {{"id", account_id},
                       {"display_name", display_name},
                       {"email", email},
                       {"status", "active"},
                       {"email_verified", true}}},
                     {"security", {{"mfa_enabled", true}}},
                     {"capabilities", {{"developer_status", nullptr}, {"can_open_admin", false}}}});
    }

    void revoke(const httplib::Request& q, httplib::Response& r) {
        auto seen = record(q);
        std::lock_guard lock(m_);
        const bool ok = verify_locked(seen, true);
        seen_.push_back(seen);
        if (!ok) return oauth_error(r, 401, "invalid_device");
        // The signature check above has already shown that the caller is this device. From the
        // next request on, its id fails the check and the credential is dead.
        revoked_.insert(device_id_);
        r.status = 204;
    }

    // The timestamps come in different spellings on purpose for a reader: one with Z, one with an
    // offset of +01:00, and a null. A client that parses the profile meets all three.
    nlohmann::json profile_locked() const {
        return {{"display_name", display_name}, {"email", email},       {"status", "active"},
                {"role", role},                 {"email_verified", true}, {"email_verified_at", "2026-01-02T03:04:05Z"},
                {"last_login_at", nullptr},     {"created_at", "2025-06-01T10:00:00Z"},
                {"updated_at", "2026-12-01T10:00:00+01:00"}};
    }
    // Telemetry is effective only when both the account and the service allow it: with the
    // account's switch on and `telemetry_intake` false, "effective_enabled" is false while
    // "account_enabled" stays true.
    nlohmann::json privacy_locked() const {
        // The two links differ in form, since the terms link spells out port 443, which is the
        // default for https and so names the same origin.
        return {{"policy_url", std::string(kAccountOrigin) + "/privacy"},
                {"terms_url", std::string(kAccountOrigin) + ":443/terms"},
                {"telemetry",
                 {{"account_enabled", account_telemetry_},
                  {"server_intake_enabled", telemetry_intake},
                  {"effective_enabled", account_telemetry_ && telemetry_intake},
                  {"identity_linkage", "none"},
                  {"desktop_opt_out_supported", true}}}};
    }

    // Lists the signed-in device and one other. The other's status follows `revoked_`, so revoking
    // it shows in the very next answer.
    nlohmann::json security_locked() const {
        auto device = [](const std::string& id, const std::string& name, bool current, const std::string& status,
                         const nlohmann::json& revoked_at) {
            return nlohmann::json{{"id", id},         {"name", name},
                                  {"status", status}, {"current", current},
                                  {"expires_at", "2027-03-01T00:00:00Z"}, {"last_used_at", "2026-12-20T08:00:00Z"},
                                  {"revoked_at", revoked_at}};
        };
        const bool gone = revoked_.count(kOtherDevice) > 0;
        // Built from the current device id, so the entry marked as current and "current_device_id"
        // agree, whichever device signed in last.
        return {{"mfa", {{"enabled", true}}},
                {"email", {{"verified", true}, {"verified_at", "2026-01-02T03:04:05Z"}}},
                {"current_device_id", device_id_},
                {"desktop_devices",
                 {device(device_id_, "QVX desktop", true, "active", nullptr),
                  device(kOtherDevice, "Old laptop", false, gone ? "revoked" : "active",
                         gone ? nlohmann::json("2026-12-28T00:00:00Z") : nlohmann::json(nullptr))}},
                {"trusted_browsers",
                 {{{"id", "b-1"},
                   {"name", "Browser on this desk"},
                   {"status", "active"},
                   {"expires_at", "2027-01-01T00:00:00Z"},
                   {"last_used_at", nullptr},
                   {"revoked_at", nullptr}}}}};
    }

    void view(const httplib::Request& q, httplib::Response& r) {
        auto seen = record(q);
        std::lock_guard lock(m_);
        const bool ok = verify_locked(seen, true);
        seen_.push_back(seen);
        // Runs on a server thread while `m_` is held, and before a failed check is answered. The
        // callback must not call methods of this class that take the lock, such as `requests` or
        // `decide`, or the thread would wait for itself.
        if (on_view) on_view(seen);
        if (!ok) return oauth_error(r, 401, revoked_.count(seen.header("X-QVX-Device-ID")) ? "device_revoked" : "invalid_device");
        // Looked up after the signature check, unlike the account override, so a wrongly signed
        // request gets its 401 even when an answer is scripted.
        if (auto it = view_override_.find(q.path); it != view_override_.end()) {
            r.status = it->second.first;
            r.set_content(it->second.second, "application/json");
            return;
        }
        // This answer is written out by hand without the "meta" part of the envelope, and it comes
        // with 201 instead of 200.
        if (q.path == "/api/v1/account/extensions/reports") {
            r.status = 201;
            r.set_content(R"({"data":{"reportId":"rep-1","submittedAt":"2026-12-28T02:00:00+00:00"}})",
                          "application/json");
            return;
        }
        if (q.path == "/api/v1/account/center") {
            r.status = 200;
            r.set_content(envelope({{"id", account_id},
                                    {"display_name", display_name},
                                    {"email", email},
                                    {"status", "active"},
                                    {"role", role},
                                    {"email_verified", true},
                                    {"can_open_admin", role == "super_admin"},
                                    {"sections",
                                     {{"profile", "/api/v1/account/profile"},
                                      {"security", "/api/v1/account/security"},
                                      {"developer", "/api/v1/account/developer"},
                                      {"privacy", "/api/v1/account/privacy"},
                                      {"extensions", "/api/v1/account/extensions"}}}}),
                          "application/json");
            return;
        }
        if (q.path == "/api/v1/account/developer") {
            r.status = 200;
            r.set_content(envelope({{"application", nullptr},
                                    {"api_access",
                                     {{"eligible", false},
                                      {"scope", "developer:read"},
                                      {"active_token_count", 0},
                                      {"active_device_count", 1}}}}),
                          "application/json");
            return;
        }
        if (q.path == "/api/v1/account/extensions") {
            r.status = 200;
            r.set_content(envelope({{"program",
                                     {{"intake_enabled", true},
                                      {"runtime_ready", false},
                                      {"submissions_open", false},
                                      {"submission_reason", "Submissions open once the runtime ships."}}},
                                    {"interests", nlohmann::json::array()}}),
                          "application/json");
            return;
        }
        if (q.path.starts_with("/api/v1/account/handoffs/")) {
            // The rest of the path is the action's name. "security" leads to
            // "/account/security-devices", while for instance "privacy" leads to
            // "/account/privacy".
            const std::string action = q.path.substr(std::string("/api/v1/account/handoffs/").size());
            const std::string path = action == "security" ? "/account/security-devices" : "/account/" + action;
            r.status = 200;
            r.set_content(envelope({{"action", action},
                                    {"url", std::string(kAccountOrigin) + path},
                                    {"path", path},
                                    {"open_in", "external_browser"},
                                    {"requires_authentication", true},
                                    {"requires_mfa", true},
                                    {"requires_trusted_browser", true},
                                    {"refresh_sections", {action}}}),
                          "application/json");
            return;
        }
        if (q.path.starts_with("/api/v1/account/devices/") || q.path == "/api/v1/account/security") {
            // A DELETE and a plain GET share the branch because both end by sending the security
            // view, so the client sees the outcome of its revocation without asking again.
            if (q.method == "DELETE") {
                const std::string id = q.path.substr(std::string("/api/v1/account/devices/").size());
                // Just the one other device can be revoked here. The caller's own id gets a 404
                // and has to go through the device credentials path instead.
                if (id != kOtherDevice) return oauth_error(r, 404, "not_found");
                revoked_.insert(id);
            }
            r.status = 200;
            r.set_content(envelope(security_locked()), "application/json");
            return;
        }
        // The other view paths have returned by now, so what remains is the profile or else
        // privacy. A new view needs its own branch above this line, or it would be answered as
        // privacy.
        const bool profile = q.path == "/api/v1/account/profile";
        if (q.method == "PATCH") {
            auto body = nlohmann::json::parse(q.body, nullptr, false);
            // A PATCH has to carry the one field its view knows, with the right type: a string for
            // the profile's name, a boolean for privacy's telemetry switch. Anything else gets a
            // 422 and leaves the records as they were. An accepted change falls through to the
            // answer below, so the client receives the updated view.
            if (profile && body.is_object() && body.contains("display_name") && body["display_name"].is_string())
                display_name = body["display_name"].get<std::string>();
            else if (!profile && body.is_object() && body.contains("telemetry_enabled") &&
                     body["telemetry_enabled"].is_boolean())
                account_telemetry_ = body["telemetry_enabled"].get<bool>();
            else
                return oauth_error(r, 422, "invalid_request");
        }
        r.status = 200;
        r.set_content(envelope(profile ? profile_locked() : privacy_locked()), "application/json");
    }

    void resource(const httplib::Request& q, httplib::Response& r) {
        auto seen = record(q);
        std::shared_ptr<Resource> answer;
        {
            std::lock_guard lock(m_);
            // The public catalog is the one path here that needs no signature, so it can be read
            // before any sign-in. The bearer token and signature are checked for all the others.
            const bool signed_path = q.path != "/api/v1/extensions/catalog/public";
            const bool ok = !signed_path || verify_locked(seen, true);
            seen_.push_back(seen);
            if (!ok)
                return oauth_error(r, 401,
                                   revoked_.count(seen.header("X-QVX-Device-ID")) ? "device_revoked" : "invalid_device");
            auto it = resources_.find(q.path);
            // Nothing is served by default: a test has to script each catalog or package path with
            // `resource_answer`, or the client gets a 404.
            if (it == resources_.end()) return oauth_error(r, 404, "not_found");
            // Takes shared ownership and then lets go of the lock. The body is sent outside it, so
            // a slow download does not block the other handlers.
            answer = it->second;
        }
        serve(answer, r);
    }

    // The two anonymous paths of sign-up: a scripted answer when there is one, else the bot check
    // as set, and a registration accepted for the posted address.
    void anonymous(const httplib::Request& q, httplib::Response& r) {
        auto seen = record(q);
        std::shared_ptr<Resource> answer;
        {
            std::lock_guard lock(m_);
            seen_.push_back(seen);
            // A scripted answer covers the path whatever the method, and is copied out so that it
            // too is served without the lock.
            if (auto it = resources_.find(q.path); it != resources_.end()) answer = it->second;
        }
        if (answer) return serve(answer, r);
        // Of the two paths registered for this handler, the bot check is the GET and the
        // registration the POST, so the method alone tells them apart.
        if (q.method == "GET") return json_answer(r, 200, {{"enabled", bot_check_enabled}, {"site_key", bot_site_key}});
        auto body = nlohmann::json::parse(q.body, nullptr, false);
        if (!body.is_object() || !body.contains("email") || !body["email"].is_string())
            return json_answer(r, 422, {{"errors", {{"email", {"The email field is required."}}}}});
        // A fixed address stands for one already registered, so a test can bring about this
        // refusal without registering anything first.
        if (body["email"] == "taken@example.test")
            return json_answer(r, 422, {{"errors", {{"email", {"The email has already been taken."}}}}});
        json_answer(r, 201,
                    {{"status", "email_verification_required"},
                     {"email", body["email"]},
                     {"message", "Check your e-mail to verify the address, then sign in."},
                     {"account_url", std::string(kAccountOrigin) + "/account"},
                     {"terms_url", std::string(kAccountOrigin) + "/terms"},
                     {"privacy_url", std::string(kAccountOrigin) + "/privacy"}});
    }

    // A scripted answer: its status, and its body whole, chunked, paced or cut short.
    static void serve(std::shared_ptr<Resource> answer, httplib::Response& r) {
        r.status = answer->status;
        // Pieces of at most 64 KiB, paced when the answer is throttled; past the body's end a
        // chunked answer ends, one with a longer announced length closes the connection.
        auto provider = [answer](std::size_t offset, httplib::DataSink& sink) {
            // Reached once every byte has gone. A chunked answer is finished properly with `done`;
            // for the other kind httplib asks again only when more was announced than exists, and
            // returning false then breaks the transfer off. With 100 bytes of body and 200
            // declared, the client gets 100 and then a closed connection.
            if (offset >= answer->body.size()) {
                if (!answer->chunked) return false;
                sink.done();
                return true;
            }
            // `offset` is how much httplib has sent so far, so each call goes on where the last
            // one ended. A body of 150000 bytes goes out as 65536, 65536 and 18928.
            std::size_t n = std::min<std::size_t>(answer->body.size() - offset, 64 * 1024);
            if (answer->bytes_per_second) {
                // A sixteenth of the rate per piece, with a pause of 62 ms before it. At 160000
                // bytes per second the pieces have 10000 bytes, and a body of 100000 needs ten of
                // them, at least 620 ms. The lower limit of 1 keeps rates below 16 moving, since a
                // piece of 0 bytes would never get on.
                n = std::min(n, std::max<std::size_t>(1, answer->bytes_per_second / 16));
                std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 16));
            }
            // The result is passed back, so httplib stops asking for more once the client has gone
            // away.
            return sink.write(answer->body.data() + offset, n);
        };
        // Three ways out: chunked without a length, plain empty content when there is nothing to
        // send and no length is declared, and otherwise a provider with a fixed length. An empty
        // body with a declared length takes the last one, so the client waits for bytes and then
        // loses the connection.
        if (answer->chunked) {
            r.set_chunked_content_provider("application/octet-stream", provider);
        } else if (answer->body.empty() && !answer->declared) {
            r.set_content("", "application/octet-stream");
        } else {
            // The announced length is the declared one when set, else the true size. The lambda
            // drops the length argument, because `provider` works out the size of its pieces by
            // itself.
            r.set_content_provider(answer->declared.value_or(answer->body.size()), "application/octet-stream",
                                   [provider](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                       return provider(offset, sink);
                                   });
        }
    }


    // The nine lines of a staff request: the six of every signed request, then the request id and
    // installation id in lower case and the admin token (an empty line without one). Takes m_.
    bool verify_admin_locked(AccountServiceRequest& seen) {
        // Follows the same order of checks as `verify_locked` and shares its device, secret,
        // bearer token and nonces. Staff calls therefore need a normal device sign-in first, and a
        // nonce used on an account path is refused here as well.
        const std::string device = seen.header("X-QVX-Device-ID");
        const std::string ts = seen.header("X-QVX-Timestamp");
        const std::string nonce = seen.header("X-QVX-Nonce");
        if (device.empty() || device != device_id_ || device_secret_.empty() || revoked_.count(device)) return false;
        long long t = 0;
        try {
            t = std::stoll(ts);
        } catch (...) {
            return false;
        }
        if (std::llabs(time_text::unix_now() - t) > 300) return false;
        if (nonce.size() != 43 || !nonces_.insert(nonce).second) return false;
        if (seen.header("Authorization") != "Bearer " + access_token_) return false;
        // The two ids are signed in lower case, so a client may send them in capitals as long as
        // it lowers them before signing.
        auto lower = [](std::string v) {
            for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return v;
        };
        const std::string request_id = seen.header("X-QVX-Request-ID");
        const std::string installation = seen.header("X-QVX-Installation-ID");
        // Both headers are required outright. Without this test, a request lacking them could
        // still pass by signing two empty lines.
        if (request_id.empty() || installation.empty()) return false;
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(seen.body.data(), seen.body.size(), md, &n, EVP_sha256(), nullptr);
        // Nine fields with eight line breaks between them. Before a staff session exists the last
        // field is empty and the text ends in a line break, which must be signed too. The method
        // goes in as it arrived, without the change to upper case made in `account_signature`.
        const std::string canonical = "QVX-HMAC-SHA256-V1\n" + seen.method + "\n" + seen.path + "\n" + ts + "\n" +
                                      nonce + "\n" + account_hex(md, n) + "\n" + lower(request_id) + "\n" +
                                      lower(installation) + "\n" + seen.header("X-QVX-Admin-Token");
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int m = 0;
        HMAC(EVP_sha256(), device_secret_.data(), static_cast<int>(device_secret_.size()),
             reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), mac, &m);
        if (seen.header("X-QVX-Signature") != account_hex(mac, m)) return false;
        seen.signature_ok = true;
        return true;
    }

    // The error shape of the staff paths. Among the errors sent here, only "session_expired" is
    // marked as retryable, since a renewal can cure it.
    static void admin_error(httplib::Response& r, int status, const std::string& code, const std::string& message,
                            bool retryable) {
        json_answer(r, status, {{"code", code}, {"message", message}, {"retryable", retryable}});
    }

    // With echoing switched off, a fixed id goes out that differs from what the client sent, so a
    // test can see how the client treats an answer that does not belong to its request.
    std::string echoed(const AccountServiceRequest& seen) const {
        return echo_request_id ? seen.header("X-QVX-Request-ID") : std::string("0f0f0f0f-0000-4000-8000-000000000000");
    }

    // Issues numbered tokens such as "admin-access-1" and "admin-refresh-1", and a renewal
    // replaces both. The session id is read and not changed, so the exchange must set it before
    // calling this, and a renewal keeps it.
    nlohmann::json admin_grant_locked() {
        ++admin_issued_;
        admin_access_ = "admin-access-" + std::to_string(admin_issued_);
        admin_refresh_ = "admin-refresh-" + std::to_string(admin_issued_);
        nlohmann::json g = {{"state", "approved"},
                            {"session_id", admin_session_id_},
                            {"access_token", admin_access_},
                            {"refresh_token", admin_refresh_},
                            {"access_expires_at", at(std::chrono::minutes(15))},
                            {"refresh_expires_at", at(std::chrono::hours(8))},
                            {"actor", staff_actor()},
                            {"device", staff_device()},
                            {"permissions", staff_permissions()}};
        // The patch comes last, so it can override or remove any field, but the tokens stored
        // above stay the ones the service accepts.
        g.merge_patch(grant_patch_);
        return g;
    }
    static nlohmann::json staff_permissions() {
        return {"admin.audit", "admin.catalog", "admin.commerce.read", "admin.extensions", "admin.identity",
                "admin.security"};
    }
    nlohmann::json staff_actor() const {
        return {{"id", "staff-7"}, {"display_name", display_name}, {"email", email}, {"permissions", staff_permissions()}};
    }
    nlohmann::json staff_device() const {
        return {{"id", "adm-dev-1"},
                {"name", admin_device_name_},
                {"platform", "linux"},
                {"status", "active"},
                {"last_used_at", "2026-12-28T01:00:00Z"}};
    }

    void admin(const httplib::Request& q, httplib::Response& r) {
        auto seen = record(q);
        std::shared_ptr<Resource> scripted;
        {
            std::lock_guard lock(m_);
            // A request that fails the check is stored all the same, with `signature_ok` false,
            // and is refused before any scripted answer is considered.
            const bool ok = verify_admin_locked(seen);
            seen_.push_back(seen);
            if (!ok) return admin_error(r, 401, "invalid_signature", "The request signature is invalid.", false);
            // A scripted answer bypasses the session rules below, so it works without an
            // enrolment, though the request must still be signed properly.
            if (auto it = admin_overrides_.find(q.method + " " + q.path); it != admin_overrides_.end())
                scripted = it->second;
        }
        if (scripted) return serve(scripted, r);
        // Locked a second time, since the first lock was released to serve scripted answers
        // outside it. The state is read afresh from here on, because another request may have come
        // in between.
        std::lock_guard lock(m_);
        const std::string challenges = "/api/v1/admin/session-challenges";
        const std::string token = seen.header("X-QVX-Admin-Token");
        if (q.method == "POST" && q.path == challenges) {
            if (role != "super_admin")
                return admin_error(r, 403, "not_eligible", "This account may not enrol staff devices.", false);
            auto body = nlohmann::json::parse(q.body, nullptr, false);
            if (!body.is_object()) return admin_error(r, 422, "invalid_request", "The request is invalid.", false);
            admin_device_name_ = body.value("device_name", "");
            // Adds a number from 10 to 99 so that the id always ends in two digits: the first
            // challenge ends in 11, the second in 12. The exchange secret ends in the plain count,
            // so it differs for each challenge.
            challenge_id_ = "7c9e6679-7425-40de-944b-e07fc1f90a" + std::to_string(10 + (++challenges_ % 90));
            exchange_secret_ = "xs-" + std::string(40, 'k') + std::to_string(challenges_);
            // Everything left from an earlier enrolment is cleared, so approvals or a refusal
            // given before this request do not count for the new challenge.
            approvals_received_ = 0;
            challenge_state_ = "pending";
            challenge_reason_.reset();
            nlohmann::json c = {{"state", "pending"},
                                {"challenge_id", challenge_id_},
                                {"exchange_secret", exchange_secret_},
                                {"user_code", kStaffUserCode},
                                {"verification_uri",
                                 std::string(kAccountOrigin) + "/account/admin-devices?user_code=" + kStaffUserCode},
                                {"expires_at", at(std::chrono::minutes(10))},
                                {"interval_seconds", 5},
                                {"approvals_required", approvals_required},
                                {"approvals_received", 0}};
            // Applied to the answer alone. The id and secret stored above stay valid, even if the
            // patch hides or alters them for the client.
            c.merge_patch(challenge_patch_);
            return json_answer(r, 201, c);
        }
        // Polling and exchanging come before the session checks further down, because no admin
        // session exists yet at this stage.
        if (q.path.starts_with(challenges + "/")) {
            const std::string rest = q.path.substr(challenges.size() + 1);
            const bool exchanging = rest.ends_with("/exchange");
            // "/exchange" has 9 characters, so "abc/exchange" leaves the id "abc". Without that
            // ending the whole rest is the id, and the request is a status poll.
            const std::string id = exchanging ? rest.substr(0, rest.size() - 9) : rest;
            if (id != challenge_id_) return admin_error(r, 404, "not_found", "No such challenge.", false);
            if (!exchanging) {
                nlohmann::json st = {{"state", challenge_state_},
                                     {"challenge_id", challenge_id_},
                                     {"expires_at", at(std::chrono::minutes(9))},
                                     {"interval_seconds", 5},
                                     {"approvals_required", approvals_required},
                                     {"approvals_received", approvals_received_},
                                     {"request_id", echoed(seen)}};
                if (challenge_reason_) st["reason"] = *challenge_reason_;
                return json_answer(r, 200, st);
            }
            auto body = nlohmann::json::parse(q.body, nullptr, false);
            // The approval and the secret are both needed, and a refusal does not say which one
            // was missing or wrong.
            if (challenge_state_ != "approved" || !body.is_object() || body.value("exchange_secret", "") != exchange_secret_)
                return admin_error(r, 409, "challenge_not_approved", "The challenge is not approved.", false);
            // The approval is used up by this change: a second exchange with the same secret gets
            // the 409 above.
            challenge_state_ = "exchanged";
            // Read before the grant below raises the counter, so the first session ends in 10.
            // Since renewals raise the counter too, a session opened after one exchange and one
            // renewal ends in 12.
            admin_session_id_ = "3f2504e0-4f89-41d3-9a0c-0305e82c33" + std::to_string(10 + admin_issued_ % 90);
            // Opens the way again after an earlier session was ended or revoked; without it the
            // new session would be refused straight away.
            admin_revoked_ = false;
            return json_answer(r, 200, admin_grant_locked());
        }
        // The session's own paths need its admin token.
        if (admin_session_id_.empty() || admin_revoked_)
            return admin_error(r, 401, "session_revoked", "The admin session was revoked.", false);
        // Handled before the admin token is looked at, so a client whose access token has expired
        // can still renew. The session must be open, though, and a revoked one is refused above.
        if (q.path == "/api/v1/admin/sessions/refresh") {
            // Counted before the body is checked, so refused renewals are included in
            // `admin_refreshes`.
            ++admin_refreshes_;
            auto body = nlohmann::json::parse(q.body, nullptr, false);
            // The session id and the newest refresh token must both match. As each renewal
            // replaces the token, using the same one twice fails the second time.
            if (!body.is_object() || body.value("session_id", "") != admin_session_id_ ||
                body.value("refresh_token", "") != admin_refresh_)
                return admin_error(r, 401, "invalid_admin_token", "The refresh token is invalid.", false);
            return json_answer(r, 200, admin_grant_locked());
        }
        // A token that expired stays answered as expired after its renewal, so a reader still
        // holding it takes over the renewed session rather than losing it.
        if (expired_admin_tokens_.count(token))
            return admin_error(r, 401, "session_expired", "The admin session expired.", true);
        // Reached by a token that was replaced without having been marked as expired, or by a
        // missing one. This error is not retryable, in contrast to the one above.
        if (token != admin_access_)
            return admin_error(r, 401, "invalid_admin_token", "The admin token is invalid.", false);
        if (q.path == "/api/v1/admin/me")
            return json_answer(r, 200,
                               {{"state", "approved"},
                                {"session",
                                 {{"id", admin_session_id_},
                                  {"actor_id", "staff-7"},
                                  {"device_id", "adm-dev-1"},
                                  {"permissions", staff_permissions()},
                                  {"issued_at", "2026-12-28T01:00:00+00:00"},
                                  {"expires_at", at(std::chrono::hours(8))},
                                  {"last_activity_at", "2026-12-28T01:30:00Z"}}},
                                {"actor", staff_actor()},
                                {"device", staff_device()},
                                {"request_id", echoed(seen)}});
        if (q.method == "DELETE" && q.path == "/api/v1/admin/sessions/current") {
            // Only marks the session as revoked. The ids and tokens stay in place, but the session
            // check above refuses them until another challenge is exchanged.
            admin_revoked_ = true;
            r.status = 204;
            return;
        }
        const std::string grants = "/api/v1/admin/action-grants";
        if (q.method == "POST" && q.path == grants) {
            auto body = nlohmann::json::parse(q.body, nullptr, false);
            if (!body.is_object() || !body.contains("payload") || !body["payload"].is_object())
                return admin_error(r, 422, "invalid_request", "The request is invalid.", false);
            // Starting at 100 keeps the suffix at three digits for the first 900 grants, so the id
            // keeps its UUID length: the first ends in "000000000100", the second in
            // "000000000101".
            const std::string n = std::to_string(100 + action_grant_order_.size());
            const std::string id = "5d7c1b2a-9e8f-4a6b-8c1d-000000000" + n;
            // nlohmann::json writes compact text with its keys sorted, so the digest does not
            // depend on the order or spacing the client used: {"b":1,"a":2} is hashed as
            // {"a":2,"b":1}.
            const std::string payload = body["payload"].dump();
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned int len = 0;
            EVP_Digest(payload.data(), payload.size(), md, &len, EVP_sha256(), nullptr);
            nlohmann::json g = {{"id", id},
                                {"action", body.value("action", "")},
                                {"resource_type", body.value("resource_type", "")},
                                {"resource_id", body.value("resource_id", "")},
                                {"resource_version", body.value("resource_version", 0ULL)},
                                {"payload_digest", account_hex(md, len)},
                                {"state", "pending"},
                                {"reason", body.value("reason", "")},
                                {"approvals_required", action_approvals_required},
                                {"approvals_received", 0},
                                {"user_code", kActionUserCode},
                                {"verification_uri",
                                 std::string(kAccountOrigin) + "/account/admin-actions?user_code=" + kActionUserCode},
                                {"expires_at", at(std::chrono::minutes(10))},
                                {"result", nullptr}};
            // The grant, its full request body and its place in the order are stored before the
            // answer goes out, so a test that has seen the answer can find all three. The stored
            // grant has no request id and no patch, as both are added per answer.
            action_grants_[id] = g;
            action_grant_bodies_[id] = body;
            action_grant_order_.push_back(id);
            return json_answer(r, 201, action_grant_answer(g, seen));
        }
        if (q.method == "GET" && q.path.starts_with(grants + "/")) {
            // Taken from the path after the slash. The client polls here to learn of approvals,
            // refusals and the result of the action, which the test brings about in between.
            auto it = action_grants_.find(q.path.substr(grants.size() + 1));
            if (it == action_grants_.end()) return admin_error(r, 404, "not_found", "No such action grant.", false);
            return json_answer(r, 200, action_grant_answer(it->second, seen));
        }
        if (q.method == "GET") {
            auto& views = admin_views_locked();
            std::string key = q.path;
            // Only the audit listing is split into pages by cursor, so its later pages have keys
            // like "/api/v1/admin/audit-events?cursor=page-2". A cursor without such a key ends in
            // the 404 below. Other query parameters do not influence which view is chosen.
            if (q.path == "/api/v1/admin/audit-events" && q.has_param("cursor")) key += "?cursor=" + q.get_param_value("cursor");
            if (auto it = views.find(key); it != views.end()) {
                // A copy, because the changes that follow belong to this answer only. Filtering
                // the stored view itself would lose events for later requests.
                nlohmann::json v = it->second;
                if (q.path == "/api/v1/admin/identity") apply_managed_devices_locked(v);
                // Keeps the events whose action contains the text, with upper and lower case told
                // apart. Only the current page is filtered and its cursor stays: "identity" on the
                // first page leaves ev-1, and "next_cursor" still names "page-2".
                if (q.path == "/api/v1/admin/audit-events" && q.has_param("q")) {
                    const std::string needle = q.get_param_value("q");
                    nlohmann::json kept = nlohmann::json::array();
                    for (auto& e : v["page"]["items"])
                        if (e["action"].get<std::string>().find(needle) != std::string::npos) kept.push_back(e);
                    v["page"]["items"] = kept;
                }
                v["request_id"] = echoed(seen);
                return json_answer(r, 200, v);
            }
        }
        admin_error(r, 404, "not_found", "No such admin path.", false);
    }

    // What the service's carried-out actions changed: revoked devices, users' new statuses, each
    // record's version one higher.
    void apply_managed_devices_locked(nlohmann::json& identity) const {
        // Works on the copy made for one answer, which keeps the step repeatable: user "42" goes
        // from version 5 to 6 in each answer, not higher with every read. A user whose view
        // already shows the new status is left alone and keeps its version.
        for (auto& u : identity["users"])
            if (auto it = managed_user_status_.find(u["id"]); it != managed_user_status_.end() && u["status"] != it->second) {
                u["status"] = it->second;
                u["resource_version"] = u["resource_version"].get<std::uint64_t>() + 1;
            }
        for (auto& u : identity["users"])
            for (auto& d : u["devices"])
                if (auto it = managed_device_status_.find(d["id"]); it != managed_device_status_.end() && it->second == "revoked") {
                    d["active"] = false;
                    d["revoked_at"] = "2026-12-28T05:00:00Z";
                    // The default device has version 3 and so reads as 4 after its revocation. The
                    // user's own version is not raised by a change to one of its devices.
                    d["resource_version"] = d["resource_version"].get<std::uint64_t>() + 1;
                }
    }

    // Built on first use: one of each, in the service's shapes.
    std::map<std::string, nlohmann::json>& admin_views_locked() {
        // A map that has entries is returned as it is, which keeps the changes made by tests. It
        // returns a reference, so callers must go on holding `m_` for as long as they use it.
        if (!admin_views_.empty()) return admin_views_;
        const std::string now = "2026-12-28T04:00:00Z";
        auto cap = [](const char* id, const char* label, const char* permission) {
            return nlohmann::json{{"id", id}, {"label", label},
                                  {"permission", permission ? nlohmann::json(permission) : nlohmann::json(nullptr)},
                                  {"available", true}};
        };
        admin_views_["/api/v1/admin/capabilities"] = {
            {"capabilities",
             {cap("overview", "Overview", nullptr), cap("system_health", "System health", "admin.audit"),
              cap("identity", "Identity and access", "admin.identity"), cap("audit", "Audit", "admin.audit"),
              cap("security", "Security", "admin.security"), cap("extensions", "Extensions", "admin.extensions"),
              cap("commerce", "Commerce", "admin.commerce.read"),
              cap("catalog", "Catalog publication", "admin.catalog")}}};
        admin_views_["/api/v1/admin/system-health"] = {
            {"generated_at", now}, {"status", "operational"},
            {"checks", {{{"id", "db"}, {"label", "Database"}, {"status", "ok"}, {"detail", "12 ms"}},
                        {{"id", "queue"}, {"label", "Job queue"}, {"status", "degraded"}, {"detail", "<b>slow</b>"}}}}};
        admin_views_["/api/v1/admin/identity"] = {
            {"generated_at", now},
            {"users",
             {{{"id", "42"}, {"name", "Rowan Vale"}, {"email", "rowan@example.test"}, {"role", "customer"},
               {"status", "active"}, {"email_verified", true}, {"last_login_at", now}, {"resource_version", 5},
               {"containment", nullptr},
               {"devices",
                {{{"id", kManagedDeviceId}, {"name", "rowan-laptop"}, {"scopes", {"sync"}}, {"active", true},
                  {"last_used_at", now}, {"expires_at", nullptr}, {"revoked_at", nullptr}, {"resource_version", 3}}}},
               {"admin_sessions", nlohmann::json::array()}}}},
            {"permission_requests", nlohmann::json::array()},
            {"permission_grants", nlohmann::json::array()}};
        auto audit = [&](const char* id, const char* action) {
            return nlohmann::json{{"event_id", id}, {"occurred_at", now}, {"actor_id", "staff-7"}, {"device_id", nullptr},
                                  {"admin_session_id", nullptr}, {"permission", "admin.identity"}, {"action", action},
                                  {"resource_type", "user"}, {"resource_id", "42"}, {"reason", "review"},
                                  {"request_id", "1b4e28ba-2fa1-41d2-883f-0016d3cca427"},
                                  {"idempotency_key_digest", nullptr}, {"before_digest", nullptr},
                                  {"after_digest", nullptr}, {"result", "succeeded"}};
        };
        admin_views_["/api/v1/admin/audit-events"] = {
            {"page", {{"items", {audit("ev-1", "identity.user.status.update"), audit("ev-2", "security.device.revoke_one")}},
                      {"next_cursor", "page-2"}}}};
        // The second page sits under its own key with the cursor in it. A null "next_cursor" ends
        // the listing, so a reader following the cursors sees ev-1, ev-2 and ev-3.
        admin_views_["/api/v1/admin/audit-events?cursor=page-2"] = {
            {"page", {{"items", {audit("ev-3", "catalog.publish")}}, {"next_cursor", nullptr}}}};
        admin_views_["/api/v1/admin/security-incidents"] = {
            {"page",
             {{"items",
               {{{"id", "8a1f0c2e-3b4d-4e5f-9a6b-7c8d9e0f1a2b"}, {"event", "credential_stuffing"}, {"severity", "high"},
                 {"endpoint_family", "login"}, {"reason_code", "burst"}, {"status", "open"},
                 {"containment_state", "none"}, {"occurrence_count", 17}, {"first_observed_at", now},
                 {"last_observed_at", now}, {"resource_version", 2}}}},
              {"next_cursor", nullptr}}}};
        admin_views_["/api/v1/admin/firewall"] = {
            {"generated_at", now},
            {"stats", {{"active_bans", 1}, {"monitored_offenders", 2}, {"events_24h", 30}, {"enabled_rules", 4},
                       {"allowlist_entries", 0}}},
            {"rules", nlohmann::json::array()}, {"offenders", nlohmann::json::array()},
            {"events", nlohmann::json::array()}, {"allowlist", nlohmann::json::array()}};
        // Shared by the listing and the detail page below, so the two start out in agreement. A
        // patch to one of those views does not reach the other.
        const nlohmann::json submission = {
            {"id", "12"}, {"extension_id", "ext-3"}, {"listing_id", "7"}, {"publisher_id", "pub-1"},
            {"publisher", "Harbor Tools"}, {"name", "Lint Lantern"}, {"version", "1.4.0"}, {"attempt", 1},
            {"status", "pending"}, {"source_url", "https://code.example.test/lantern"}, {"source_path", "/"},
            {"source_revision", "9c1e2f"}, {"pipeline_status", "passed"}, {"submitted_at", now},
            {"resource_version", 4}, {"listing_resource_version", 2}, {"version_resource_version", 1}};
        admin_views_["/api/v1/admin/extension-submissions"] = {
            {"page", {{"items", {submission}}, {"next_cursor", nullptr}}}};
        // The detail path is an ordinary view key, so only submission "12" has a detail page, and
        // any other id gets a 404.
        admin_views_["/api/v1/admin/extension-submissions/12"] = {
            {"generated_at", now},
            {"submission", submission},
            {"source", {{"url", "https://code.example.test/lantern"}, {"path", "/"}, {"revision", "9c1e2f"},
                        {"minimum_qvx_version", "3.0.0"}, {"maximum_qvx_version", nullptr}}},
            {"capabilities", {{{"name", "network"}, {"configuration", {{"hosts", {"api.example.test"}}, {"max_tokens", 4}}}}}},
            {"pipeline_runs",
             {{{"id", "run-1"}, {"status", "passed"}, {"source_path", "/"}, {"source_revision", "9c1e2f"},
               {"required_gates", {"build", "scan"}}, {"dispatched_at", now}, {"completed_at", now},
               {"resource_version", 1},
               {"evidence", {{{"gate", "build"}, {"status", "passed"}, {"evidence_type", "log"},
                              {"artifact_sha256", std::string(64, 'c')}, {"summary", "built"}, {"verified_at", now}}}}}}},
            {"review", nullptr},
            {"exceptions", nlohmann::json::array()},
            {"allowed_actions", {"extension.submission.approve_publish", "extension.submission.reject"}}};
        const nlohmann::json snapshot = {{"sequence", 9}, {"published_at", now}, {"signing_key_id", "key-2026"},
                                         {"payload_sha256", std::string(64, 'd')}, {"signature_valid", true},
                                         {"resource_version", 3}};
        admin_views_["/api/v1/admin/catalog/health"] = {
            {"generated_at", now}, {"status", "operational"}, {"audiences_in_sync", true}, {"active_revocations", 0},
            {"public", snapshot}, {"private", snapshot}};
        admin_views_["/api/v1/admin/orders/attention"] = {
            {"generated_at", now}, {"status", "attention"},
            {"orders", {{{"status", "payment_failed"}, {"count", 2}, {"amount", {{"amount_minor", 1998}, {"currency", "EUR"}}}}}},
            {"refunds", nlohmann::json::array()}};
        return admin_views_;
    }

    nlohmann::json action_grant_answer(nlohmann::json g, const AccountServiceRequest& seen) const {
        // `g` is a copy, so the stored grant keeps its true state. The request id goes in before
        // the patch, which lets a test change or remove that field as well.
        g["request_id"] = echoed(seen);
        g.merge_patch(action_grant_patch_);
        return g;
    }

    void event(const httplib::Request& q, httplib::Response& r) {
        auto seen = record(q);
        bool ok = false;
        {
            // The lock covers only the check and the record. The delay below runs without it, so a
            // slow event does not hold up the other handlers.
            std::lock_guard lock(m_);
            ok = verify_locked(seen, true);
            seen_.push_back(seen);
        }
        // The request is already stored when the delay begins, so a test can see the event arrive
        // while the client is still waiting. The delay applies to refused requests too.
        if (auto d = event_delay_ms_.load(); d > 0) std::this_thread::sleep_for(std::chrono::milliseconds(d));
        if (!ok) return oauth_error(r, 401, "invalid_device");
        r.status = event_status_.load();
    }

    // Filled only when the caller passes no environment. As the first member it is destroyed last,
    // after the server and the other members.
    std::optional<NoProxy> own_;
    // Points to the caller's environment or into `own_`, and is set before anything else in the
    // constructor, so it is never null afterwards.
    TempEnv* env_ = nullptr;
    TempDir dir_{"qm-account-service"};
    TestCa ca_;
    // Mutable so that the const readers can lock it. It guards the state that handlers and tests
    // share, except for the atomics.
    mutable std::mutex m_;
    std::condition_variable released_;
    bool holding_ = false;
    Decision decision_ = Decision::pending;
    std::optional<std::uint64_t> slow_interval_;
    std::optional<std::pair<int, std::string>> account_override_;
    std::string account_location_;
    std::string public_id_, authorization_id_, device_id_, device_secret_, access_token_, refresh_token_;
    int authorizations_ = 0;
    int issued_ = 0;
    // Grows for as long as the service lives and is shared by account and staff requests, so a
    // nonce is good for one request across both.
    std::set<std::string> nonces_;
    std::set<std::string> revoked_;
    // Keyed by path alone, without method or query.
    std::map<std::string, std::pair<int, std::string>> view_override_;
    std::map<std::string, std::shared_ptr<Resource>> resources_;
    bool account_telemetry_ = true;
    // This and the delay are atomics because `event` reads them after it has let go of the lock.
    std::atomic<int> event_status_{202};
    std::atomic<long> event_delay_ms_{0};
    std::vector<AccountServiceRequest> seen_;
    // The staff console's state.
    std::string challenge_id_, exchange_secret_, challenge_state_ = "pending", admin_device_name_;
    std::optional<std::string> challenge_reason_;
    // Kept apart from the challenge's state, so a test that decides the state directly does not
    // alter the count a poll reports.
    std::uint32_t approvals_received_ = 0;
    int challenges_ = 0, admin_issued_ = 0;
    std::string admin_session_id_, admin_access_, admin_refresh_;
    bool admin_revoked_ = false;
    // Tokens are added and never removed, which is what keeps an old token answered as expired
    // after the renewal.
    std::set<std::string> expired_admin_tokens_;
    std::map<std::string, std::shared_ptr<Resource>> admin_overrides_;
    // Empty objects, not default-constructed values: a merge patch that is not an object replaces
    // its whole target, so a null here would turn every unpatched answer into null. The same goes
    // for the action grant patch below.
    nlohmann::json challenge_patch_ = nlohmann::json::object(), grant_patch_ = nlohmann::json::object();
    nlohmann::json action_grant_patch_ = nlohmann::json::object();
    std::map<std::string, nlohmann::json> action_grants_, action_grant_bodies_;
    // The maps above sort by id, so the order of creation is kept here. Its length also gives the
    // next grant its number.
    std::vector<std::string> action_grant_order_;
    std::map<std::string, std::string> managed_device_status_;
    std::map<std::string, nlohmann::json> admin_views_;
    std::map<std::string, std::string> managed_user_status_;

public:
    int admin_refreshes() const {
        std::lock_guard lock(m_);
        return admin_refreshes_;
    }

private:
    int admin_refreshes_ = 0;
    int refresh_arrivals_ = 0;
    // Declared last so that it is destroyed first: the handlers reach the other members through
    // `this`, and those must still exist while the server shuts down.
    std::unique_ptr<LocalServer> server_;
};

}  // namespace qm::test
