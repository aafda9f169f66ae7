/*
 * Reads the staff views (audit, incidents, extension submissions, catalog health) and refuses a
 * record that breaks its rules. A view checks its arguments first, then takes the session and its
 * permission, and only then sends the request. Submission pages, submission details and catalog
 * health pass a further check before they are returned. The small predicates at the top report
 * true or false, and the public validators turn a false into a single error for the whole
 * response.
 */
#include "features/staff_console/views.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "features/staff_console/field_checks.hpp"
#include "features/staff_console/permissions.hpp"
#include "features/staff_console/requests.hpp"

namespace qm::staff_console {

namespace {

bool bounded(const std::string& text, std::size_t max) { return is_native_admin_text(text, max); }
// An absent optional field is acceptable; a present one has to meet the same limit as a required
// field.
bool bounded(const std::optional<std::string>& text, std::size_t max) { return !text || bounded(*text, max); }
bool date_time(const std::string& text) { return time_text::parse_rfc3339_parts(text).has_value(); }
bool date_time(const std::optional<std::string>& text) { return !text || date_time(*text); }
// Accepts lower-case codes of 1 to 120 bytes that start with a letter: "a9_b" passes, "9a" and
// "_a" do not. The empty test has to stay ahead of the look at text[0].
bool is_code(std::string_view text) {
    return !text.empty() && text.size() <= 120 && text[0] >= 'a' && text[0] <= 'z' &&
           text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string_view::npos;
}
template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}
// Every element passes and no two share the key.
template <class T, class Key, class Pred>
bool all_unique(const std::vector<T>& items, std::size_t max, Key key, Pred ok) {
    // The limit is inclusive, and a list that is too long is refused before its elements are
    // looked at.
    if (items.size() > max) return false;
    // The set keeps views, not copies, so a key function must return a view into the element
    // itself. That is why the key lambdas spell out std::string_view: with a deduced type they
    // would return a temporary string, and the stored view would dangle.
    std::unordered_set<std::string_view> seen;
    for (const auto& item : items)
        if (!ok(item) || !seen.insert(key(item)).second) return false;
    return true;
}

constexpr std::array<std::string_view, 5> kPipelineStatuses = {"passed", "failed", "running", "dispatching",
                                                               "dispatch_failed"};
constexpr std::array<std::string_view, 8> kExtensionActions = {
    "extension.submission.approve_publish", "extension.submission.request_changes", "extension.submission.reject",
    "extension.pipeline.retry",             "extension.review_exception.grant",     "extension.review_exception.revoke",
    "extension.version.revoke",             "extension.listing.revoke"};
constexpr std::array<std::string_view, 11> kSecretKeys = {
    "access_token", "refresh_token", "device_secret",  "exchange_secret", "mfa_code",         "mfa_secret",
    "password",     "signature",     "private_key",    "recovery_codes",  "signing_material"};

// Changes only the ASCII letters, so the result does not depend on the locale and other bytes stay
// as they are: "API_Key" becomes "api_key".
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A key that names a secret: one of the eleven, or any key shaped like one, since a key missed
// here puts a submitter's secret in front of staff while one refused too many costs one view.
bool secret_key(std::string_view key) {
    const std::string k = ascii_lower(key);
    // The suffix tests catch names outside the list, whatever their case: "Client_Secret" and
    // "accessToken" both count as secret. Only endings are compared, so "token_count" does not.
    return one_of(k, kSecretKeys) || k == "api_key" || k.ends_with("secret") || k.ends_with("token") ||
           k.ends_with("password");
}

// Judges one pipeline run. Gates are unique among the required ones and again among the evidence,
// so one gate cannot show two results in the same run. A missing dispatch or completion time,
// digest or other optional field does not fail the run.
bool run_ok(const NativeAdminExtensionPipelineRun& r) {
    static constexpr std::array<std::string_view, 3> kEvidence = {"passed", "failed", "skipped"};
    const auto self = [](const std::string& s) -> std::string_view { return s; };
    return bounded(r.id, 200) && one_of(r.status, kPipelineStatuses) && bounded(r.source_path, 240) &&
           bounded(r.source_revision, 200) &&
           all_unique(r.required_gates, 100, self, [](const std::string& g) { return bounded(g, 200); }) &&
           date_time(r.dispatched_at) && date_time(r.completed_at) &&
           all_unique(r.evidence, 500, [](const auto& e) -> std::string_view { return e.gate; },
                      [](const NativeAdminExtensionPipelineEvidence& e) {
                          return one_of(e.status, kEvidence) && bounded(e.gate, 200) && bounded(e.evidence_type, 200) &&
                                 (!e.artifact_sha256 || is_native_admin_digest(*e.artifact_sha256)) &&
                                 bounded(e.summary, 2000) && date_time(e.verified_at);
                      });
}

// Goes through the detail part by part and stops at the first that fails, without saying which;
// the caller has one error for them all. List limits and unique keys are checked together with the
// elements.
bool detail_ok(const NativeAdminExtensionSubmissionDetail& d) {
    static constexpr std::array<std::string_view, 3> kDecisions = {"changes_requested", "approved", "rejected"};
    const auto self = [](const std::string& s) -> std::string_view { return s; };
    const auto by_name = [](const auto& c) -> std::string_view { return c.name; };
    const auto by_id = [](const auto& c) -> std::string_view { return c.id; };
    if (!all_unique(d.capabilities, 200, by_name, [](const NativeAdminExtensionCapabilityEntry& c) {
            // A configuration has to be a JSON object, and one secret key at any depth refuses the
            // whole detail; the key is not cut out and the rest shown.
            return bounded(c.name, 200) && c.configuration.is_object() && !configuration_has_secret_key(c.configuration);
        }))
        return false;
    if (!all_unique(d.pipeline_runs, 100, by_id, run_ok)) return false;
    // A submission without a review passes, but a review that is present must be sound in full.
    if (d.review && !(one_of(d.review->decision, kDecisions) && bounded(d.review->notes, 4000) &&
                      bounded(d.review->reviewer, 300) && date_time(d.review->reviewed_at)))
        return false;
    if (!all_unique(d.exceptions, 100, by_id, [](const NativeAdminExtensionReviewException& e) {
            return is_code(e.code) && bounded(e.id, 200) && bounded(e.justification, 4000) && bounded(e.grantor, 300) &&
                   date_time(e.expires_at) && date_time(e.revoked_at);
        }))
        return false;
    // The limit of 8 is the size of kExtensionActions. As duplicates are refused, a longer list
    // could not pass anyway; an action added to the table needs a higher limit here too.
    if (!all_unique(d.allowed_actions, 8, self, [](const std::string& a) { return one_of(a, kExtensionActions); }))
        return false;
    const auto& s = d.source;
    // The source block repeats the revision of the submission, and the two must be equal, so that
    // staff do not judge one revision while looking at the source of another.
    return date_time(d.generated_at) && is_valid_extension_submission(d.submission) &&
           s.revision == d.submission.source_revision && bounded(s.revision, 200) && bounded(s.url, 1000) &&
           bounded(s.path, 240) && bounded(s.minimum_qvx_version, 100) && bounded(s.maximum_qvx_version, 100);
}

// Arguments checked, the session holding the view's right: the view's record read and checked.
template <class T>
T read_view(const NativeAdminRequest& request, std::string_view permission, std::string_view label) {
    const ActiveSession session = require_admin_session();
    // The permission is tested on the session before the record is requested, so a view that is
    // not approved ends here with an error naming the label.
    require_session_permission(session, permission, label);
    return read_native_admin_record<T>(request, session);
}

}  // namespace

void require_session_permission(const ActiveSession& session, std::string_view permission, std::string_view label) {
    if (!session_approves(session.permissions, permission))
        throw AppError::invalid(fmt::format("The native admin session is not approved for {} access.", label));
}

std::optional<std::string> validate_native_admin_cursor(std::optional<std::string> cursor) {
    // No cursor passes through unchanged, but a cursor that is present and empty is an error and
    // not a synonym for none. The size limit counts bytes.
    if (cursor && (cursor->empty() || cursor->size() > 4096 || !printable_chars(*cursor)))
        throw AppError::invalid("The native admin page cursor is invalid.");
    return cursor;
}

std::string normalize_native_admin_audit_query(std::string query) {
    // `t` is a view into `query`, so the function returns a fresh string. The limit applies after
    // trimming: 120 letters with spaces around them still pass.
    const std::string_view t = utf8::trim_white_space(query);
    const auto chars = printable_chars(t);
    if (!chars || *chars > 120) throw AppError::invalid("The native admin audit search must be 120 characters or fewer.");
    return std::string(t);
}

bool is_valid_extension_submission(const NativeAdminExtensionSubmission& s) {
    static constexpr std::array<std::string_view, 5> kStatuses = {"pending", "approved", "rejected", "withdrawn",
                                                                  "changes_requested"};
    // Shared by the list and the detail, so a submission meets the same rules in both. An attempt
    // of zero is refused, while a submission with no pipeline status yet is accepted.
    return bounded(s.id, 200) && bounded(s.extension_id, 200) && bounded(s.listing_id, 200) &&
           bounded(s.publisher_id, 200) && bounded(s.publisher, 300) && bounded(s.name, 300) &&
           bounded(s.version, 100) && bounded(s.source_revision, 200) && s.attempt != 0 &&
           one_of(s.status, kStatuses) && bounded(s.source_url, 1000) && bounded(s.source_path, 240) &&
           (!s.pipeline_status || one_of(*s.pipeline_status, kPipelineStatuses)) && date_time(s.submitted_at);
}

void validate_native_admin_extension_page(const SubmissionPage& page) {
    const auto& cursor = page.page.next_cursor;
    // An absent cursor stands in as length 1, which lets one range test cover each case: absent
    // gives 1 and passes, an empty cursor gives 0 and fails, and text that printable_chars rejects
    // gives no count and fails.
    const auto cursor_chars = cursor ? printable_chars(*cursor) : std::optional<std::size_t>(1);
    // A page holds at most 50 submissions with distinct ids; one bad item refuses the page as a
    // whole.
    const bool ok = cursor_chars && *cursor_chars >= 1 && *cursor_chars <= 4096 &&
                    all_unique(page.page.items, 50, [](const auto& s) -> std::string_view { return s.id; },
                               is_valid_extension_submission);
    if (!ok) throw AppError::other("The native admin extension response is invalid.");
}

// Walks objects and arrays recursively and looks only at keys. {"steps":[{"password":"x"}]} is
// true through the array, while {"note":"password"} is false because values are not compared.
// Scalars have no keys and end the descent.
bool configuration_has_secret_key(const nlohmann::json& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (secret_key(it.key()) || configuration_has_secret_key(it.value())) return true;
    } else if (value.is_array()) {
        for (const auto& element : value)
            if (configuration_has_secret_key(element)) return true;
    }
    return false;
}

void validate_native_admin_extension_detail(const NativeAdminExtensionSubmissionDetail& detail) {
    if (!detail_ok(detail)) throw AppError::other("The native admin extension detail response is invalid.");
}

// Tells whether a snapshot is well formed. A false signature_valid does not fail it here; the
// catalog health check weighs that separately.
bool is_valid_catalog_snapshot(const NativeAdminCatalogSnapshot& s) {
    return s.sequence != 0 && date_time(s.published_at) && bounded(s.signing_key_id, 200) &&
           is_native_admin_digest(s.payload_sha256);
}

void validate_native_admin_catalog_health(const NativeAdminCatalogHealth& h) {
    // A snapshot that is absent, malformed or without a valid signature is not sound. That makes
    // the catalog unhealthy but does not by itself refuse the response.
    const auto sound = [](const std::optional<NativeAdminCatalogSnapshot>& s) {
        return s && is_valid_catalog_snapshot(*s) && s->signature_valid;
    };
    // Health is worked out again from the parts, and the reported status must agree in both
    // directions. With two sound snapshots but audiences_in_sync false, `healthy` is false, so
    // "degraded" is accepted and "operational" refused.
    const bool healthy = sound(h.public_snapshot) && sound(h.private_snapshot) && h.audiences_in_sync;
    const bool ok = date_time(h.generated_at) && (h.status == "operational" || h.status == "degraded") &&
                    (h.status == "operational") == healthy;
    if (!ok) throw AppError::other("The native admin catalog response is invalid.");
}

AuditPage native_admin_audit_search(std::string query, std::optional<std::string> cursor) {
    // The search text and the cursor are both checked before a session is asked for, so bad input
    // is reported even when no session exists.
    std::string q = normalize_native_admin_audit_query(std::move(query));
    cursor = validate_native_admin_cursor(std::move(cursor));
    // The request members go by position: kind, identifier, search text, cursor. A search of
    // nothing but white space has been trimmed to empty by now and is sent as no search at all.
    const NativeAdminRequest request{RequestKind::audit_events, {},
                                     q.empty() ? std::nullopt : std::optional<std::string>(std::move(q)),
                                     std::move(cursor)};
    return read_view<AuditPage>(request, "admin.audit", "audit");
}

IncidentPage native_admin_security_incidents(std::optional<std::string> cursor) {
    // The cursor is checked while the request is being built, so a bad one throws before the
    // session is read.
    const NativeAdminRequest request{RequestKind::security_incidents, {}, {},
                                     validate_native_admin_cursor(std::move(cursor))};
    return read_view<IncidentPage>(request, "admin.security", "security incident");
}

SubmissionPage native_admin_extension_submissions(std::optional<std::string> cursor) {
    const NativeAdminRequest request{RequestKind::extension_submissions, {}, {},
                                     validate_native_admin_cursor(std::move(cursor))};
    auto page = read_view<SubmissionPage>(request, "admin.extensions", "extension submission");
    // The general read does not know the rules for submissions, such as unique ids, so the page is
    // checked again before the caller gets it.
    validate_native_admin_extension_page(page);
    return page;
}

NativeAdminExtensionSubmissionDetail native_admin_extension_submission(std::string submission_id) {
    // The identifier is validated inside the initializer, so no session is read and nothing is
    // sent for one that is refused.
    const NativeAdminRequest request{RequestKind::extension_submission,
                                     require_native_admin_decimal_id(std::move(submission_id),
                                                                     "extension submission identifier"),
                                     {}, {}};
    auto detail = read_view<NativeAdminExtensionSubmissionDetail>(request, "admin.extensions", "extension submission");
    validate_native_admin_extension_detail(detail);
    return detail;
}

NativeAdminCatalogHealth native_admin_catalog_health() {
    auto health = read_view<NativeAdminCatalogHealth>({RequestKind::catalog_health, {}, {}, {}}, "admin.catalog",
                                                      "catalog publication");
    // A status that contradicts its own snapshots is thrown as an error here, so the caller does
    // not receive a health record at odds with itself.
    validate_native_admin_catalog_health(health);
    return health;
}

}  // namespace qm::staff_console
