/*
 * Pairs the JSON objects the staff console exchanges with plain structs, and gives every struct a
 * constexpr record_fields overload that ties keys to members. The overloads do no parsing: the
 * records code picks one by pointer type and learns which keys are required, which may be absent
 * and whether strangers are refused. Enrolment data runs from ChallengeCreateRequest through
 * ChallengeCreateResponse into PendingEnrollment, then through ChallengeExchangeRequest and
 * SessionGrant into ActiveSession; NativeAdminStatus carries the part the window may see. Only
 * shape and type are settled here, so a status word or a timestamp is plain text whose permitted
 * values no struct lists.
 */
#pragma once
// The staff console's wire records: the admin service's answers, the enrolment and the admin
// session kept in the OS credential store, and the input of a staff action.
//
// Unlike most readers, the service's answers refuse keys they do not know (`strict`): the
// console shows a view only when it understands all of it, and fails with "The native admin
// response was invalid ({}): {}" otherwise. The error body and the actor, device and session
// projections skip unknown keys; the stored session's wrapper takes its one tag and nothing else. The stored enrolment and session hold secrets (exchange secret, tokens); they live only
// in the OS credential store, never in a file.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::staff_console {

// The page of a paged list (audit events, security incidents, extension submissions);
// `next_cursor` is absent on the last page.
template <class Item>
struct NativeAdminPage {
    // Required, so a list without hits has to arrive as "items":[]. Leaving the key out is a
    // malformed page and not an empty one.
    std::vector<Item> items;
    // This is the value a list view takes as its cursor for the next page. Absent and "" are not
    // the same: validate_native_admin_cursor takes no cursor at all or 1 to 4096 bytes, so an
    // empty string is no substitute for the end of the list.
    std::optional<std::string> next_cursor;

    // Compares the members in declaration order. In a template this needs a comparable Item; with
    // an Item that has no equality the operator is deleted, and the error shows up where two pages
    // are compared, not where the page type is named.
    bool operator==(const NativeAdminPage&) const = default;
};

// Item is deduced from the pointer's type. The parameter has no name, so its value cannot be read
// and a null pointer serves as well as a real one. The item records stand further down; that works
// because this body is instantiated only once a concrete page type is used.
template <class Item>
constexpr auto record_fields(const NativeAdminPage<Item>*) {
    using namespace records;
    using R = NativeAdminPage<Item>;
    // The strictness here covers the page's own two keys: {"items":[],"total":0} is refused
    // because of "total". Whether a stranger inside an item is refused is decided by that item's
    // own record.
    return record<R>("NativeAdminPage", req("items", &R::items), opt("next_cursor", &R::next_cursor)).strict();
}

// The envelope is generic so that audit events, incidents and submissions share one set of rules.
// An item type fits once it has a record_fields overload of its own in this namespace, where
// lookup by argument type finds it.
template <class Item>
struct NativeAdminPageResponse {
    // Identifies the answer as a whole. NativeAdminAuditEvent has a request_id too, which belongs
    // to the single event, so the two must not be swapped when one is shown or quoted.
    std::string request_id;
    // The list sits one level down: {"request_id":"r1","page":{"items":[]}} reads, while
    // {"request_id":"r1","items":[]} fails, since "page" is missing and "items" is unknown at this
    // level.
    NativeAdminPage<Item> page;

    bool operator==(const NativeAdminPageResponse&) const = default;
};

template <class Item>
constexpr auto record_fields(const NativeAdminPageResponse<Item>*) {
    using namespace records;
    using R = NativeAdminPageResponse<Item>;
    // Both keys are required, so an answer without a request id is refused even when its page is
    // complete. Envelope and page are each strict by themselves; dropping the call here would not
    // loosen the page inside.
    return record<R>("NativeAdminPageResponse", req("request_id", &R::request_id), req("page", &R::page)).strict();
}

// The staff member a session acts for.
struct NativeAdminActor {
    std::string id;
    std::string display_name;
    std::string email;
    // One of several permission lists: ActiveSession, SessionGrant and
    // NativeAdminSessionProjection each have their own next to an actor. Nothing here makes the
    // lists agree, so code that decides on access has to pick its list on purpose.
    std::vector<std::string> permissions;

    bool operator==(const NativeAdminActor&) const = default;
};

// Not strict, and that holds wherever the actor is nested. A strict SessionGrant with an extra key
// inside "actor" still reads, because strictness does not pass from an outer record to an inner
// one. The skipped key is lost: no member holds it, so it is not written back with a stored
// session.
constexpr auto record_fields(const NativeAdminActor*) {
    using namespace records;
    using R = NativeAdminActor;
    return record<R>("NativeAdminActor",
                     req("id", &R::id),
                     req("display_name", &R::display_name),
                     req("email", &R::email),
                     req("permissions", &R::permissions));
}

// The enrolled device a session is bound to.
struct NativeAdminDevice {
    std::string id;
    std::string name;
    std::string platform;
    // Kept as the text received. A word the console has never met reads without error here, so
    // code that branches on it needs a case for the unknown.
    std::string status;
    // Required for the device of a session, whereas NativeAdminManagedDevice leaves the same key
    // optional. A device object that fits the managed list may therefore fail to read here.
    std::string last_used_at;

    bool operator==(const NativeAdminDevice&) const = default;
};

// Skips unknown keys just as the actor does, but the five keys it lists must all be present. An
// unknown addition is harmless, while a renamed key makes the enclosing session answer unreadable.
constexpr auto record_fields(const NativeAdminDevice*) {
    using namespace records;
    using R = NativeAdminDevice;
    return record<R>("NativeAdminDevice",
                     req("id", &R::id),
                     req("name", &R::name),
                     req("platform", &R::platform),
                     req("status", &R::status),
                     req("last_used_at", &R::last_used_at));
}

// A session as the status answer shows it, without its tokens.
struct NativeAdminSessionProjection {
    std::string id;
    // In SessionStatusResponse the actor and the device stand beside this projection with ids of
    // their own. Reading does not compare them with these two, so a mismatch between
    // session.actor_id and actor.id gets through as data.
    std::string actor_id;
    std::string device_id;
    std::vector<std::string> permissions;
    std::string issued_at;
    // A single expiry, where ActiveSession keeps one for the access token and another for the
    // refresh token. The field does not say which of the two it reflects, so it should not be
    // copied over either of them.
    std::string expires_at;
    std::string last_activity_at;

    bool operator==(const NativeAdminSessionProjection&) const = default;
};

// Used in two directions: nested in the strict SessionStatusResponse when read from the service,
// and in NativeAdminStatus when shown to the window. A key added here therefore changes both what
// the service must send and what the window gets.
constexpr auto record_fields(const NativeAdminSessionProjection*) {
    using namespace records;
    using R = NativeAdminSessionProjection;
    return record<R>("NativeAdminSessionProjection",
                     req("id", &R::id),
                     req("actor_id", &R::actor_id),
                     req("device_id", &R::device_id),
                     req("permissions", &R::permissions),
                     req("issued_at", &R::issued_at),
                     req("expires_at", &R::expires_at),
                     req("last_activity_at", &R::last_activity_at));
}

// The body of an unsuccessful answer; `request_id` is "" when the service leaves it out.
struct AdminErrorProjection {
    // The one member in these records declared with def. A body that lacks the key still yields
    // its code and message, instead of failing over a missing id and hiding the actual error.
    std::string request_id;
    std::string code;
    std::string message;
    // Starts as false so that an error built in code is not taken as worth retrying by accident.
    // When a body is read the key is required, so this default never stands in for a missing one.
    bool retryable = false;

    bool operator==(const AdminErrorProjection&) const = default;
};

constexpr auto record_fields(const AdminErrorProjection*) {
    using namespace records;
    using R = AdminErrorProjection;
    // Tolerant on purpose where most answers are strict: an extra key in an error body must not
    // replace the service's own message with a complaint about the format. The code, the message
    // and the retry flag are still needed, so a body of another shape does not pass as an error.
    return record<R>("AdminErrorProjection",
                     def("request_id", &R::request_id),
                     req("code", &R::code),
                     req("message", &R::message),
                     req("retryable", &R::retryable));
}

// The answer to starting a device enrolment.
struct ChallengeCreateResponse {
    std::string state;
    std::string challenge_id;
    // This answer is where the secret arrives: ChallengeStatusResponse does not repeat it. If it
    // is not saved with the pending enrolment at this point, later polling cannot recover it and
    // the exchange body cannot be built.
    std::string exchange_secret;
    std::string user_code;
    std::string verification_uri;
    std::string expires_at;
    std::uint64_t interval_seconds = 0;
    // The two counters are read independently. With 2 required and 1 received one approval is
    // outstanding; both are unsigned, so subtracting in the other order, 1 minus 2, wraps to
    // 4294967295 and does not give -1.
    std::uint32_t approvals_required = 0;
    std::uint32_t approvals_received = 0;

    bool operator==(const ChallengeCreateResponse&) const = default;
};

// Strict, with all nine keys required. Apart from "state" they match the first eight members of
// PendingEnrollment, which is why a key renamed here has to be thought of together with the stored
// form.
constexpr auto record_fields(const ChallengeCreateResponse*) {
    using namespace records;
    using R = ChallengeCreateResponse;
    return record<R>("ChallengeCreateResponse",
                     req("state", &R::state),
                     req("challenge_id", &R::challenge_id),
                     req("exchange_secret", &R::exchange_secret),
                     req("user_code", &R::user_code),
                     req("verification_uri", &R::verification_uri),
                     req("expires_at", &R::expires_at),
                     req("interval_seconds", &R::interval_seconds),
                     req("approvals_required", &R::approvals_required),
                     req("approvals_received", &R::approvals_received))
        .strict();
}

// The answer to polling an enrolment.
struct ChallengeStatusResponse {
    // Text, not an enum, so a new state reads successfully. The polling code decides what each
    // word leads to, and it alone can notice one it does not know.
    std::string state;
    std::string challenge_id;
    std::string expires_at;
    std::uint64_t interval_seconds = 0;
    std::uint32_t approvals_required = 0;
    std::uint32_t approvals_received = 0;
    // The only optional key of the polling answer. It is held as an optional so that no reason and
    // an empty reason stay distinguishable.
    std::optional<std::string> reason;
    std::string request_id;

    bool operator==(const ChallengeStatusResponse&) const = default;
};

// Carries neither the secret nor the user code nor the verification address. A poll can refresh
// the expiry, the interval and the counters of a pending enrolment, but the other values must be
// kept from the first answer; building a PendingEnrollment from a poll alone would leave them
// empty.
constexpr auto record_fields(const ChallengeStatusResponse*) {
    using namespace records;
    using R = ChallengeStatusResponse;
    return record<R>("ChallengeStatusResponse",
                     req("state", &R::state),
                     req("challenge_id", &R::challenge_id),
                     req("expires_at", &R::expires_at),
                     req("interval_seconds", &R::interval_seconds),
                     req("approvals_required", &R::approvals_required),
                     req("approvals_received", &R::approvals_received),
                     opt("reason", &R::reason),
                     req("request_id", &R::request_id))
        .strict();
}

// An enrolment waiting for approvals, kept in the OS credential store (never in a file): it holds
// the exchange secret.
struct PendingEnrollment {
    std::string challenge_id;
    // Needed later as the whole body of ChallengeExchangeRequest. It is the reason this struct is
    // not handed to the window directly; NativeAdminEnrollmentView exists as the copy that leaves
    // it out.
    std::string exchange_secret;
    std::string user_code;
    std::string verification_uri;
    std::string expires_at;
    std::uint64_t interval_seconds = 0;
    std::uint32_t approvals_required = 0;
    std::uint32_t approvals_received = 0;
    // Neither this list nor the installation id comes from ChallengeCreateResponse. They are
    // values of ChallengeCreateRequest, kept so that what was asked for is still known after a
    // restart in the middle of an enrolment.
    std::vector<std::string> requested_permissions;
    std::string installation_id;

    bool operator==(const PendingEnrollment&) const = default;
};

// Not strict, unlike the service's answers: a stored record with a key this code does not know
// still reads. The reverse does not hold. All ten keys are required, so a new required member
// would make enrolments already in the credential store unreadable; such a member has to be
// optional or have a default.
constexpr auto record_fields(const PendingEnrollment*) {
    using namespace records;
    using R = PendingEnrollment;
    return record<R>("PendingEnrollment",
                     req("challenge_id", &R::challenge_id),
                     req("exchange_secret", &R::exchange_secret),
                     req("user_code", &R::user_code),
                     req("verification_uri", &R::verification_uri),
                     req("expires_at", &R::expires_at),
                     req("interval_seconds", &R::interval_seconds),
                     req("approvals_required", &R::approvals_required),
                     req("approvals_received", &R::approvals_received),
                     req("requested_permissions", &R::requested_permissions),
                     req("installation_id", &R::installation_id));
}

// The approved admin session, kept in the OS credential store only (never in a file): it holds
// the access and refresh tokens.
struct ActiveSession {
    std::string session_id;
    std::string access_token;
    std::string refresh_token;
    // The access token and the refresh token expire separately. An expired access token alone does
    // not end the session, because SessionRefreshRequest needs only the session id and the refresh
    // token.
    std::string access_expires_at;
    std::string refresh_expires_at;
    // Not part of SessionGrant, which has no such key. Whoever builds the stored session from a
    // grant must supply this value and the installation id from elsewhere, or both are stored as
    // empty strings, which read back without complaint.
    std::string issued_at;
    NativeAdminActor actor;
    NativeAdminDevice device;
    // The session's own list, separate from actor.permissions. Both are stored, so an update to
    // one leaves the other as it was unless it is written too.
    std::vector<std::string> permissions;
    std::string installation_id;

    bool operator==(const ActiveSession&) const = default;
};

// The stored session is tolerant of unknown keys for the same reason as the stored enrolment, and
// just as unforgiving of missing ones. The member order here differs from the grant's, as
// issued_at stands before the actor; positional initialisation copied from a SessionGrant would
// put values in the wrong place.
constexpr auto record_fields(const ActiveSession*) {
    using namespace records;
    using R = ActiveSession;
    return record<R>("ActiveSession",
                     req("session_id", &R::session_id),
                     req("access_token", &R::access_token),
                     req("refresh_token", &R::refresh_token),
                     req("access_expires_at", &R::access_expires_at),
                     req("refresh_expires_at", &R::refresh_expires_at),
                     req("issued_at", &R::issued_at),
                     req("actor", &R::actor),
                     req("device", &R::device),
                     req("permissions", &R::permissions),
                     req("installation_id", &R::installation_id));
}

// The console's one stored record: an enrolment waiting for approvals, or the approved session.
using StoredNativeAdminSession = std::variant<PendingEnrollment, ActiveSession>;

// Its stored form: an object whose single key is the tag, "Pending" or "Active". Any other key is
// refused, so two members, another tag or a tag in another case never read.
struct StoredNativeAdminSessionForm {
    // The two optionals stand in for the variant, whose alternatives have no tag of their own in
    // JSON. The member that is set tells which alternative the record is, and its key becomes the
    // tag.
    std::optional<PendingEnrollment> pending;
    std::optional<ActiveSession> active;
};

constexpr auto record_fields(const StoredNativeAdminSessionForm*) {
    using namespace records;
    using R = StoredNativeAdminSessionForm;
    // Omission matters when writing. With only the session set the result is {"Active":{...}};
    // without it the absent member would be written as well, giving
    // {"Pending":null,"Active":{...}} and breaking the rule of a single key. The record is named
    // after the variant and not after this helper struct.
    return record<R>("StoredNativeAdminSession", opt("Pending", &R::pending).omit_when_absent(),
                     opt("Active", &R::active).omit_when_absent())
        .strict();
}

// The body that asks for an enrolment challenge.
struct ChallengeCreateRequest {
    std::string installation_id;
    std::string device_name;
    std::string platform;
    std::string app_version;
    // Copied into PendingEnrollment as well, since neither the challenge answer nor the polling
    // answer repeats it.
    std::vector<std::string> requested_permissions;
};

// This struct is written and not read, so it needs neither strict nor equality. All its values are
// sent as they are: an empty device name goes out as "" and is not left out.
constexpr auto record_fields(const ChallengeCreateRequest*) {
    using namespace records;
    using R = ChallengeCreateRequest;
    return record<R>("ChallengeCreateRequest", req("installation_id", &R::installation_id),
                     req("device_name", &R::device_name), req("platform", &R::platform),
                     req("app_version", &R::app_version), req("requested_permissions", &R::requested_permissions));
}

// The body that trades an approved challenge for a session: it carries the exchange secret.
struct ChallengeExchangeRequest {
    // The body has no challenge id, so the secret by itself does not tell which enrolment is
    // meant; the caller has to take both from the same PendingEnrollment.
    std::string exchange_secret;
};

constexpr auto record_fields(const ChallengeExchangeRequest*) {
    using namespace records;
    using R = ChallengeExchangeRequest;
    return record<R>("ChallengeExchangeRequest", req("exchange_secret", &R::exchange_secret));
}

// The body of a session renewal: it carries the refresh token.
struct SessionRefreshRequest {
    // Both values come from one ActiveSession. Taking the id from one session and the token from
    // another would still form a well-shaped body, as nothing in the type links the two.
    std::string session_id;
    std::string refresh_token;
};

constexpr auto record_fields(const SessionRefreshRequest*) {
    using namespace records;
    using R = SessionRefreshRequest;
    return record<R>("SessionRefreshRequest", req("session_id", &R::session_id),
                     req("refresh_token", &R::refresh_token));
}

// The service's grant of a session once an enrolment is approved.
struct SessionGrant {
    std::string state;
    // Named session_id here and in ActiveSession, but plain id in NativeAdminSessionProjection.
    // Code that compares a stored session with a status answer has to match the two names by hand.
    std::string session_id;
    std::string access_token;
    std::string refresh_token;
    std::string access_expires_at;
    std::string refresh_expires_at;
    NativeAdminActor actor;
    NativeAdminDevice device;
    std::vector<std::string> permissions;

    bool operator==(const SessionGrant&) const = default;
};

// Strict at the outer level only: an unknown key beside "actor" is refused, one inside it is
// skipped. Everything except "state" has a member of the same name and type in ActiveSession, so
// turning a grant into a stored session is a plain copy plus the two values the grant lacks.
constexpr auto record_fields(const SessionGrant*) {
    using namespace records;
    using R = SessionGrant;
    return record<R>("SessionGrant",
                     req("state", &R::state),
                     req("session_id", &R::session_id),
                     req("access_token", &R::access_token),
                     req("refresh_token", &R::refresh_token),
                     req("access_expires_at", &R::access_expires_at),
                     req("refresh_expires_at", &R::refresh_expires_at),
                     req("actor", &R::actor),
                     req("device", &R::device),
                     req("permissions", &R::permissions))
        .strict();
}

// The service's view of the current session.
struct SessionStatusResponse {
    std::string state;
    // Holds no tokens, so a status answer can confirm or update what is known about a session but
    // can never replace the stored record. The tokens must be carried over from the ActiveSession
    // at hand.
    NativeAdminSessionProjection session;
    NativeAdminActor actor;
    NativeAdminDevice device;
    std::string request_id;

    bool operator==(const SessionStatusResponse&) const = default;
};

// Strict although the three nested objects are not. A new top-level key therefore fails the whole
// status check, while a new key in the session, the actor or the device goes unnoticed.
constexpr auto record_fields(const SessionStatusResponse*) {
    using namespace records;
    using R = SessionStatusResponse;
    return record<R>("SessionStatusResponse",
                     req("state", &R::state),
                     req("session", &R::session),
                     req("actor", &R::actor),
                     req("device", &R::device),
                     req("request_id", &R::request_id))
        .strict();
}

// The grant a status query asks about, named by everything the grant was made for.
struct NativeAdminActionStatusInput {
    // Corresponds to id in NativeAdminActionGrant. The other five members have the same names
    // there, so a query can be built from a grant by renaming this one.
    std::string grant_id;
    std::string action;
    std::string resource_type;
    std::string resource_id;
    // Part of what names the grant, so it has to be the version the grant was made for. A newer
    // version of the same resource, taken from a fresh list, would describe a different request.
    std::uint64_t resource_version = 0;
    std::string payload_digest;

    bool operator==(const NativeAdminActionStatusInput&) const = default;
};

// Strict and fully required although it is an input and not an answer. A misspelt key fails twice,
// as unknown and as missing, so a query never goes ahead with part of the grant's identity left
// blank.
constexpr auto record_fields(const NativeAdminActionStatusInput*) {
    using namespace records;
    using R = NativeAdminActionStatusInput;
    return record<R>("NativeAdminActionStatusInput",
                     req("grant_id", &R::grant_id),
                     req("action", &R::action),
                     req("resource_type", &R::resource_type),
                     req("resource_id", &R::resource_id),
                     req("resource_version", &R::resource_version),
                     req("payload_digest", &R::payload_digest))
        .strict();
}

// A staff action's grant; `user_code` and `verification_uri` only while it is pending, `result`
// only once it was consumed.
struct NativeAdminActionGrant {
    std::string request_id;
    std::string id;
    std::string action;
    std::string resource_type;
    std::string resource_id;
    // Unsigned 64-bit wherever this key appears in these records, so a version can pass from a
    // view into an action and on into a grant without narrowing. It starts at 0, which cannot be
    // told apart from a version of 0 that was received.
    std::uint64_t resource_version = 0;
    std::string payload_digest;
    std::string state;
    std::string reason;
    std::uint32_t approvals_required = 0;
    std::uint32_t approvals_received = 0;
    // Optional in the type without being tied to the state: a grant in an unexpected state may
    // arrive with the code or without it. Test the optional itself and do not infer its presence
    // from the state word.
    std::optional<std::string> user_code;
    std::optional<std::string> verification_uri;
    std::string expires_at;
    // Two kinds of nothing are possible in this type: no value at all, and a held JSON null. They
    // compare as different, so has_value() answers whether there is a result and is_null() only
    // what it contains.
    std::optional<nlohmann::json> result;

    bool operator==(const NativeAdminActionGrant&) const = default;
};

// Twelve keys are required and three optional. The optional ones are tied to a phase of the grant;
// making one of them required would reject every grant outside that phase, including those still
// waiting for approvals.
constexpr auto record_fields(const NativeAdminActionGrant*) {
    using namespace records;
    using R = NativeAdminActionGrant;
    return record<R>("NativeAdminActionGrant",
                     req("request_id", &R::request_id),
                     req("id", &R::id),
                     req("action", &R::action),
                     req("resource_type", &R::resource_type),
                     req("resource_id", &R::resource_id),
                     req("resource_version", &R::resource_version),
                     req("payload_digest", &R::payload_digest),
                     req("state", &R::state),
                     req("reason", &R::reason),
                     req("approvals_required", &R::approvals_required),
                     req("approvals_received", &R::approvals_received),
                     opt("user_code", &R::user_code),
                     opt("verification_uri", &R::verification_uri),
                     req("expires_at", &R::expires_at),
                     opt("result", &R::result))
        .strict();
}

struct NativeAdminPermissionRequest {
    std::string id;
    // The request says subject_user_id where NativeAdminPermissionGrant says user_id, and likewise
    // for the name and the session. Both records are strict, so an object of one kind cannot be
    // read as the other by mistake.
    std::string subject_user_id;
    std::optional<std::string> subject_name;
    std::optional<std::string> subject_session_id;
    std::string permission;
    std::string scope_type;
    std::string scope_id;
    // Separate from expires_at, which is optional. A missing expiry alone does not prove that a
    // permission is permanent; this required flag is what states it.
    bool permanent = false;
    std::string status;
    std::string reason;
    std::optional<std::string> effective_at;
    std::optional<std::string> expires_at;

    bool operator==(const NativeAdminPermissionRequest&) const = default;
};

// There is no resource_version in this record, unlike the grant below. A staff action that asks
// for a version cannot take one from here.
constexpr auto record_fields(const NativeAdminPermissionRequest*) {
    using namespace records;
    using R = NativeAdminPermissionRequest;
    return record<R>("NativeAdminPermissionRequest",
                     req("id", &R::id),
                     req("subject_user_id", &R::subject_user_id),
                     opt("subject_name", &R::subject_name),
                     opt("subject_session_id", &R::subject_session_id),
                     req("permission", &R::permission),
                     req("scope_type", &R::scope_type),
                     req("scope_id", &R::scope_id),
                     req("permanent", &R::permanent),
                     req("status", &R::status),
                     req("reason", &R::reason),
                     opt("effective_at", &R::effective_at),
                     opt("expires_at", &R::expires_at))
        .strict();
}

struct NativeAdminPermissionGrant {
    std::string id;
    std::string user_id;
    std::optional<std::string> user_name;
    // Absent when the grant names no session. Treat it as unknown or not applicable and not as an
    // empty id, since "" would be a value that can be compared and matched.
    std::optional<std::string> session_id;
    std::string permission;
    std::string scope_type;
    std::string scope_id;
    std::optional<std::string> effective_at;
    std::optional<std::string> expires_at;
    // Revocation is recorded by filling this in and not by dropping the grant from the record, so
    // a list of grants can hold revoked ones. The record has no separate active flag.
    std::optional<std::string> revoked_at;
    std::optional<std::string> revoked_by;
    std::uint64_t resource_version = 0;

    bool operator==(const NativeAdminPermissionGrant&) const = default;
};

// Each of the seven optional keys may be missing independently of the others, so revoked_at can be
// present without revoked_by. Code that shows who revoked a grant must cope with a time and no
// name.
constexpr auto record_fields(const NativeAdminPermissionGrant*) {
    using namespace records;
    using R = NativeAdminPermissionGrant;
    return record<R>("NativeAdminPermissionGrant",
                     req("id", &R::id),
                     req("user_id", &R::user_id),
                     opt("user_name", &R::user_name),
                     opt("session_id", &R::session_id),
                     req("permission", &R::permission),
                     req("scope_type", &R::scope_type),
                     req("scope_id", &R::scope_id),
                     opt("effective_at", &R::effective_at),
                     opt("expires_at", &R::expires_at),
                     opt("revoked_at", &R::revoked_at),
                     opt("revoked_by", &R::revoked_by),
                     req("resource_version", &R::resource_version))
        .strict();
}

// Has to stand before NativeAdminManagedUser, which holds it in a std::optional; that template
// needs a complete type, and a forward declaration would not do.
struct NativeAdminContainment {
    std::string id;
    std::string status;
    std::string public_reason;
    // Optional, so the record can describe a containment for which no activation time is given.
    // The status word is the field that is present in every case.
    std::optional<std::string> activated_at;

    bool operator==(const NativeAdminContainment&) const = default;
};

constexpr auto record_fields(const NativeAdminContainment*) {
    using namespace records;
    using R = NativeAdminContainment;
    return record<R>("NativeAdminContainment",
                     req("id", &R::id),
                     req("status", &R::status),
                     req("public_reason", &R::public_reason),
                     opt("activated_at", &R::activated_at))
        .strict();
}

// A different view of a device than NativeAdminDevice: it adds scopes, an active flag and a
// version, and has no platform. The two are not interchangeable, and this one is strict while the
// other is not.
struct NativeAdminManagedDevice {
    std::string id;
    std::string name;
    std::vector<std::string> scopes;
    // Stands beside revoked_at and expires_at without being computed from them when read. If they
    // seem to disagree the record keeps all three as sent; deriving one from the others would hide
    // that.
    bool active = false;
    std::optional<std::string> last_used_at;
    std::optional<std::string> expires_at;
    std::optional<std::string> revoked_at;
    std::uint64_t resource_version = 0;

    bool operator==(const NativeAdminManagedDevice&) const = default;
};

// The version is required because RevokeDevice asks for one: a device shown without it could not
// be named in that action.
constexpr auto record_fields(const NativeAdminManagedDevice*) {
    using namespace records;
    using R = NativeAdminManagedDevice;
    return record<R>("NativeAdminManagedDevice",
                     req("id", &R::id),
                     req("name", &R::name),
                     req("scopes", &R::scopes),
                     req("active", &R::active),
                     opt("last_used_at", &R::last_used_at),
                     opt("expires_at", &R::expires_at),
                     opt("revoked_at", &R::revoked_at),
                     req("resource_version", &R::resource_version))
        .strict();
}

// The other sessions an administrator can look at, as opposed to ActiveSession, which is the
// console's own. It has no token members, so an answer that contained a token under a new key
// would be refused as unknown.
struct NativeAdminManagedSession {
    std::string id;
    // A session may be listed without a device here, while the console's own session always names
    // one. Matching a session to an entry of the user's devices therefore needs a case for no
    // match.
    std::optional<std::string> device_id;
    std::vector<std::string> permissions;
    std::optional<std::string> issued_at;
    std::optional<std::string> last_activity_at;
    std::optional<std::string> access_expires_at;
    std::optional<std::string> revoked_at;
    std::uint64_t resource_version = 0;

    bool operator==(const NativeAdminManagedSession&) const = default;
};

// All four times are optional, unlike in NativeAdminSessionProjection, where issue, expiry and
// last activity are required. Sorting by any of them has to settle where the entries without a
// value go.
constexpr auto record_fields(const NativeAdminManagedSession*) {
    using namespace records;
    using R = NativeAdminManagedSession;
    return record<R>("NativeAdminManagedSession",
                     req("id", &R::id),
                     opt("device_id", &R::device_id),
                     req("permissions", &R::permissions),
                     opt("issued_at", &R::issued_at),
                     opt("last_activity_at", &R::last_activity_at),
                     opt("access_expires_at", &R::access_expires_at),
                     opt("revoked_at", &R::revoked_at),
                     req("resource_version", &R::resource_version))
        .strict();
}

struct NativeAdminManagedUser {
    std::string id;
    std::string name;
    std::string email;
    std::string role;
    std::string status;
    bool email_verified = false;
    std::optional<std::string> last_login_at;
    // The version of the user record itself. Each device and session in the lists below has its
    // own, so RevokeDevice for a device must take the number from the device: with a user at 7 and
    // a device at 3, the right value is 3.
    std::uint64_t resource_version = 0;
    // Absent when there is no containment to report. That is different from a present containment
    // whose status says it has ended, so presence alone does not settle whether an account is
    // contained now.
    std::optional<NativeAdminContainment> containment;
    std::vector<NativeAdminManagedDevice> devices;
    std::vector<NativeAdminManagedSession> admin_sessions;

    bool operator==(const NativeAdminManagedUser&) const = default;
};

// Strictness holds at all three levels, as the containment, device and session records are strict
// too. One unknown key in one device makes the whole user unreadable, and with it the identity
// answer around it. Both lists must be present, if only as [].
constexpr auto record_fields(const NativeAdminManagedUser*) {
    using namespace records;
    using R = NativeAdminManagedUser;
    return record<R>("NativeAdminManagedUser",
                     req("id", &R::id),
                     req("name", &R::name),
                     req("email", &R::email),
                     req("role", &R::role),
                     req("status", &R::status),
                     req("email_verified", &R::email_verified),
                     opt("last_login_at", &R::last_login_at),
                     req("resource_version", &R::resource_version),
                     opt("containment", &R::containment),
                     req("devices", &R::devices),
                     req("admin_sessions", &R::admin_sessions))
        .strict();
}

struct NativeAdminIdentity {
    std::string request_id;
    std::string generated_at;
    // The three lists are flat: permission requests and grants refer to users by id and are not
    // nested in them. Reading does not check that such an id occurs in this list, so a lookup can
    // come up empty.
    std::vector<NativeAdminManagedUser> users;
    std::vector<NativeAdminPermissionRequest> permission_requests;
    std::vector<NativeAdminPermissionGrant> permission_grants;

    bool operator==(const NativeAdminIdentity&) const = default;
};

// All five keys are required, so an answer that leaves out one list is refused as a whole and not
// shown with a gap. That keeps a missing list from being taken for "there are no grants".
constexpr auto record_fields(const NativeAdminIdentity*) {
    using namespace records;
    using R = NativeAdminIdentity;
    return record<R>("NativeAdminIdentity",
                     req("request_id", &R::request_id),
                     req("generated_at", &R::generated_at),
                     req("users", &R::users),
                     req("permission_requests", &R::permission_requests),
                     req("permission_grants", &R::permission_grants))
        .strict();
}

// The counts are read from the service and not derived from the lists in NativeAdminFirewall. A
// count larger than the matching list is thus not an error of reading.
struct NativeAdminFirewallStats {
    std::uint64_t active_bans = 0;
    std::uint64_t monitored_offenders = 0;
    std::uint64_t events_24h = 0;
    std::uint64_t enabled_rules = 0;
    std::uint64_t allowlist_entries = 0;

    bool operator==(const NativeAdminFirewallStats&) const = default;
};

constexpr auto record_fields(const NativeAdminFirewallStats*) {
    using namespace records;
    using R = NativeAdminFirewallStats;
    return record<R>("NativeAdminFirewallStats",
                     req("active_bans", &R::active_bans),
                     req("monitored_offenders", &R::monitored_offenders),
                     req("events_24h", &R::events_24h),
                     req("enabled_rules", &R::enabled_rules),
                     req("allowlist_entries", &R::allowlist_entries))
        .strict();
}

struct NativeAdminFirewallRule {
    std::string id;
    std::string name;
    std::string action;
    std::vector<std::string> methods;
    // Signed, so priorities below zero are possible and sort before 0 when compared as numbers.
    // Converting to an unsigned type would turn -1 into the largest value and reverse that order.
    std::int64_t priority = 0;
    bool enabled = false;
    std::optional<std::string> expires_at;
    std::uint64_t hit_count = 0;
    std::optional<std::string> last_matched_at;

    bool operator==(const NativeAdminFirewallRule&) const = default;
};

// The expiry and the last match are the optional keys. The hit count is required and may be 0, so
// a rule that never matched is seen by its count and need not be guessed from a missing time.
constexpr auto record_fields(const NativeAdminFirewallRule*) {
    using namespace records;
    using R = NativeAdminFirewallRule;
    return record<R>("NativeAdminFirewallRule",
                     req("id", &R::id),
                     req("name", &R::name),
                     req("action", &R::action),
                     req("methods", &R::methods),
                     req("priority", &R::priority),
                     req("enabled", &R::enabled),
                     opt("expires_at", &R::expires_at),
                     req("hit_count", &R::hit_count),
                     opt("last_matched_at", &R::last_matched_at))
        .strict();
}

struct NativeAdminFirewallOffender {
    std::string id;
    std::string ip_address;
    std::int64_t threat_score = 0;
    // Blocked and permanent are two independent flags, and the expiry is a third value that may be
    // absent. The record accepts every combination, so code that words a block for display should
    // read both flags before it looks at the expiry.
    bool blocked = false;
    bool permanent = false;
    std::optional<std::string> block_reason;
    std::optional<std::string> expires_at;
    std::optional<std::string> last_seen_at;

    bool operator==(const NativeAdminFirewallOffender&) const = default;
};

// The address is kept as text and not parsed, so two spellings of one IPv6 address compare as
// different offenders. The same holds for the address in an event.
constexpr auto record_fields(const NativeAdminFirewallOffender*) {
    using namespace records;
    using R = NativeAdminFirewallOffender;
    return record<R>("NativeAdminFirewallOffender",
                     req("id", &R::id),
                     req("ip_address", &R::ip_address),
                     req("threat_score", &R::threat_score),
                     req("blocked", &R::blocked),
                     req("permanent", &R::permanent),
                     opt("block_reason", &R::block_reason),
                     opt("expires_at", &R::expires_at),
                     opt("last_seen_at", &R::last_seen_at))
        .strict();
}

struct NativeAdminFirewallEvent {
    std::string id;
    std::string type;
    // The label is sent along with the type, so the window can show a type that has no name of its
    // own in the console. Decisions belong on the type, as the label is text for people.
    std::string type_label;
    std::string ip_address;
    std::string path;
    std::string method;
    // Both numbers are signed, which leaves room for an adjustment downwards. Neither is checked
    // against the other on reading.
    std::int64_t points_added = 0;
    std::int64_t score_after = 0;
    std::optional<std::string> created_at;

    bool operator==(const NativeAdminFirewallEvent&) const = default;
};

// Only the time is optional. An event without one is still a full event, so ordering by time needs
// a rule for it and must not read the absent value.
constexpr auto record_fields(const NativeAdminFirewallEvent*) {
    using namespace records;
    using R = NativeAdminFirewallEvent;
    return record<R>("NativeAdminFirewallEvent",
                     req("id", &R::id),
                     req("type", &R::type),
                     req("type_label", &R::type_label),
                     req("ip_address", &R::ip_address),
                     req("path", &R::path),
                     req("method", &R::method),
                     req("points_added", &R::points_added),
                     req("score_after", &R::score_after),
                     opt("created_at", &R::created_at))
        .strict();
}

// The range is required while the label is not, so a list of entries needs the range as a fallback
// for what it shows.
struct NativeAdminFirewallAllowlist {
    std::string id;
    std::string ip_range;
    std::optional<std::string> label;
    std::optional<std::string> expires_at;

    bool operator==(const NativeAdminFirewallAllowlist&) const = default;
};

constexpr auto record_fields(const NativeAdminFirewallAllowlist*) {
    using namespace records;
    using R = NativeAdminFirewallAllowlist;
    return record<R>("NativeAdminFirewallAllowlist",
                     req("id", &R::id),
                     req("ip_range", &R::ip_range),
                     opt("label", &R::label),
                     opt("expires_at", &R::expires_at))
        .strict();
}

// `events` comes before `allowlist`, also in the array form.
struct NativeAdminFirewall {
    // Since each member from here on is required, a firewall view cannot be half filled: when
    // offenders cannot be read, the rules are not shown either.
    std::string request_id;
    std::string generated_at;
    NativeAdminFirewallStats stats;
    std::vector<NativeAdminFirewallRule> rules;
    std::vector<NativeAdminFirewallOffender> offenders;
    std::vector<NativeAdminFirewallEvent> events;
    std::vector<NativeAdminFirewallAllowlist> allowlist;

    bool operator==(const NativeAdminFirewall&) const = default;
};

// The order of the entries is more than style: it also fixes the positions of the array form.
// Moving a line, or adding one in the middle, would shift each later value into another member
// there, even though reading by key would still work.
constexpr auto record_fields(const NativeAdminFirewall*) {
    using namespace records;
    using R = NativeAdminFirewall;
    return record<R>("NativeAdminFirewall",
                     req("request_id", &R::request_id),
                     req("generated_at", &R::generated_at),
                     req("stats", &R::stats),
                     req("rules", &R::rules),
                     req("offenders", &R::offenders),
                     req("events", &R::events),
                     req("allowlist", &R::allowlist))
        .strict();
}

struct NativeAdminAuditEvent {
    std::string event_id;
    std::string occurred_at;
    // Absent for an event without a known actor. The same goes for the device and the session,
    // each by itself, so the presence of one says nothing about the other two.
    std::optional<std::string> actor_id;
    std::optional<std::string> device_id;
    std::optional<std::string> admin_session_id;
    std::optional<std::string> permission;
    std::string action;
    std::optional<std::string> resource_type;
    std::optional<std::string> resource_id;
    std::optional<std::string> reason;
    std::string request_id;
    // A digest of the key and not the key itself. It can show that two events share a key, by
    // comparing the text, but cannot be used to send a request again.
    std::optional<std::string> idempotency_key_digest;
    std::optional<std::string> before_digest;
    std::optional<std::string> after_digest;
    std::string result;

    bool operator==(const NativeAdminAuditEvent&) const = default;
};

// Five keys are required: the event id, the time, the action, the request id and the result. The
// other ten may be absent, so an event with no resource or no digests still reads. Adding to the
// required ones would make a whole audit page fail over a single older event that lacks the key.
constexpr auto record_fields(const NativeAdminAuditEvent*) {
    using namespace records;
    using R = NativeAdminAuditEvent;
    return record<R>("NativeAdminAuditEvent",
                     req("event_id", &R::event_id),
                     req("occurred_at", &R::occurred_at),
                     opt("actor_id", &R::actor_id),
                     opt("device_id", &R::device_id),
                     opt("admin_session_id", &R::admin_session_id),
                     opt("permission", &R::permission),
                     req("action", &R::action),
                     opt("resource_type", &R::resource_type),
                     opt("resource_id", &R::resource_id),
                     opt("reason", &R::reason),
                     req("request_id", &R::request_id),
                     opt("idempotency_key_digest", &R::idempotency_key_digest),
                     opt("before_digest", &R::before_digest),
                     opt("after_digest", &R::after_digest),
                     req("result", &R::result))
        .strict();
}

// One record stands for a repeated occurrence: it has a count and a first and last time and not
// one entry for each. Adding up records therefore gives the number of incidents, and adding up
// occurrence_count the number of occurrences.
struct NativeAdminSecurityIncident {
    std::string id;
    std::string event;
    std::string severity;
    std::string endpoint_family;
    std::string reason_code;
    std::string status;
    // Kept apart from status, as the handling of an incident and the containment around it are two
    // separate words. Filtering on one does not filter on the other.
    std::string containment_state;
    std::uint64_t occurrence_count = 0;
    std::string first_observed_at;
    std::string last_observed_at;
    std::uint64_t resource_version = 0;

    bool operator==(const NativeAdminSecurityIncident&) const = default;
};

// All eleven keys are required; there is no optional one. The id and the version are the pair that
// TransitionIncident needs.
constexpr auto record_fields(const NativeAdminSecurityIncident*) {
    using namespace records;
    using R = NativeAdminSecurityIncident;
    return record<R>("NativeAdminSecurityIncident",
                     req("id", &R::id),
                     req("event", &R::event),
                     req("severity", &R::severity),
                     req("endpoint_family", &R::endpoint_family),
                     req("reason_code", &R::reason_code),
                     req("status", &R::status),
                     req("containment_state", &R::containment_state),
                     req("occurrence_count", &R::occurrence_count),
                     req("first_observed_at", &R::first_observed_at),
                     req("last_observed_at", &R::last_observed_at),
                     req("resource_version", &R::resource_version))
        .strict();
}

struct NativeAdminExtensionSubmission {
    std::string id;
    std::string extension_id;
    std::string listing_id;
    std::string publisher_id;
    std::string publisher;
    std::string name;
    std::string version;
    std::uint64_t attempt = 0;
    std::string status;
    // Optional here, as is the path, while NativeAdminExtensionSource requires both. A submission
    // can thus appear in the list without a source address, but its detail cannot be read without
    // one.
    std::optional<std::string> source_url;
    std::optional<std::string> source_path;
    std::string source_revision;
    // The pipeline's word is absent when there is none to report, while status, the submission's
    // own word, is required. Falling back from one to the other would mix two vocabularies.
    std::optional<std::string> pipeline_status;
    std::string submitted_at;
    // Three versions for three different things: the submission, its listing and its version. All
    // share one type, so the compiler does not notice a mix-up. With 4, 9 and 2 in that order,
    // RetryExtensionPipeline needs the 4 and RevokeExtensionListing the 9.
    std::uint64_t resource_version = 0;
    std::uint64_t listing_resource_version = 0;
    std::uint64_t version_resource_version = 0;

    bool operator==(const NativeAdminExtensionSubmission&) const = default;
};

// Shared by the list and the detail, where it is nested as "submission". A change to the keys here
// affects both answers at once, and is_valid_extension_submission takes this same struct for the
// checks on values that reading does not make.
constexpr auto record_fields(const NativeAdminExtensionSubmission*) {
    using namespace records;
    using R = NativeAdminExtensionSubmission;
    return record<R>("NativeAdminExtensionSubmission",
                     req("id", &R::id),
                     req("extension_id", &R::extension_id),
                     req("listing_id", &R::listing_id),
                     req("publisher_id", &R::publisher_id),
                     req("publisher", &R::publisher),
                     req("name", &R::name),
                     req("version", &R::version),
                     req("attempt", &R::attempt),
                     req("status", &R::status),
                     opt("source_url", &R::source_url),
                     opt("source_path", &R::source_path),
                     req("source_revision", &R::source_revision),
                     opt("pipeline_status", &R::pipeline_status),
                     req("submitted_at", &R::submitted_at),
                     req("resource_version", &R::resource_version),
                     req("listing_resource_version", &R::listing_resource_version),
                     req("version_resource_version", &R::version_resource_version))
        .strict();
}

struct NativeAdminExtensionSource {
    std::string url;
    std::string path;
    std::string revision;
    // The lower bound is required and the upper one optional. Both are text, so comparing them as
    // strings misorders versions: "10.0" sorts before "9.0".
    std::string minimum_qvx_version;
    std::optional<std::string> maximum_qvx_version;

    bool operator==(const NativeAdminExtensionSource&) const = default;
};

// The key names are shorter than in the submission: url, path and revision instead of source_url,
// source_path and source_revision. Each record refuses the other's names.
constexpr auto record_fields(const NativeAdminExtensionSource*) {
    using namespace records;
    using R = NativeAdminExtensionSource;
    return record<R>("NativeAdminExtensionSource",
                     req("url", &R::url),
                     req("path", &R::path),
                     req("revision", &R::revision),
                     req("minimum_qvx_version", &R::minimum_qvx_version),
                     opt("maximum_qvx_version", &R::maximum_qvx_version))
        .strict();
}

// `configuration` is any JSON value, held with its object members in key order.
struct NativeAdminExtensionCapabilityEntry {
    std::string name;
    // Strictness stops at this key. Whatever the value holds inside is accepted on reading, which
    // is why configuration_has_secret_key exists as a separate search through it. Equality follows
    // the JSON library, where the numbers 1 and 1.0 compare as equal.
    nlohmann::json configuration;

    bool operator==(const NativeAdminExtensionCapabilityEntry&) const = default;
};

constexpr auto record_fields(const NativeAdminExtensionCapabilityEntry*) {
    using namespace records;
    using R = NativeAdminExtensionCapabilityEntry;
    return record<R>("NativeAdminExtensionCapabilityEntry",
                     req("name", &R::name),
                     req("configuration", &R::configuration))
        .strict();
}

struct NativeAdminExtensionPipelineEvidence {
    std::string gate;
    std::string status;
    std::string evidence_type;
    // Optional and kept as text; its length and digits are not examined when it is read. The
    // comparison is exact, so upper-case and lower-case hex of the same hash differ.
    std::optional<std::string> artifact_sha256;
    std::optional<std::string> summary;
    std::string verified_at;

    bool operator==(const NativeAdminExtensionPipelineEvidence&) const = default;
};

// The gate is a name that can be matched against required_gates of the run around it. The match is
// left to the code that uses the run, since a record only knows its own keys.
constexpr auto record_fields(const NativeAdminExtensionPipelineEvidence*) {
    using namespace records;
    using R = NativeAdminExtensionPipelineEvidence;
    return record<R>("NativeAdminExtensionPipelineEvidence",
                     req("gate", &R::gate),
                     req("status", &R::status),
                     req("evidence_type", &R::evidence_type),
                     opt("artifact_sha256", &R::artifact_sha256),
                     opt("summary", &R::summary),
                     req("verified_at", &R::verified_at))
        .strict();
}

struct NativeAdminExtensionPipelineRun {
    std::string id;
    std::string status;
    std::string source_path;
    std::string source_revision;
    // What was asked for, where evidence below is what has come in. With three required gates and
    // evidence for two, the run reads normally and one gate is open; counting alone is not enough,
    // because the evidence list may name one gate more than once.
    std::vector<std::string> required_gates;
    std::optional<std::string> dispatched_at;
    std::optional<std::string> completed_at;
    std::uint64_t resource_version = 0;
    std::vector<NativeAdminExtensionPipelineEvidence> evidence;

    bool operator==(const NativeAdminExtensionPipelineRun&) const = default;
};

// Both times are optional because a run can exist before it is dispatched and long before it
// completes. The two lists are required even when empty, so a fresh run has to bring
// "evidence":[].
constexpr auto record_fields(const NativeAdminExtensionPipelineRun*) {
    using namespace records;
    using R = NativeAdminExtensionPipelineRun;
    return record<R>("NativeAdminExtensionPipelineRun",
                     req("id", &R::id),
                     req("status", &R::status),
                     req("source_path", &R::source_path),
                     req("source_revision", &R::source_revision),
                     req("required_gates", &R::required_gates),
                     opt("dispatched_at", &R::dispatched_at),
                     opt("completed_at", &R::completed_at),
                     req("resource_version", &R::resource_version),
                     req("evidence", &R::evidence))
        .strict();
}

struct NativeAdminExtensionReview {
    std::string decision;
    std::string notes;
    // The reviewer may be unknown while the decision, the notes and the time are required. Notes
    // may be an empty string, which is a present value.
    std::optional<std::string> reviewer;
    std::string reviewed_at;

    bool operator==(const NativeAdminExtensionReview&) const = default;
};

constexpr auto record_fields(const NativeAdminExtensionReview*) {
    using namespace records;
    using R = NativeAdminExtensionReview;
    return record<R>("NativeAdminExtensionReview",
                     req("decision", &R::decision),
                     req("notes", &R::notes),
                     opt("reviewer", &R::reviewer),
                     req("reviewed_at", &R::reviewed_at))
        .strict();
}

struct NativeAdminExtensionReviewException {
    std::string id;
    std::string code;
    std::string justification;
    // Absent when no grantor is given. The code and the justification are required, so an
    // exception always states its grounds even when it does not state by whom.
    std::optional<std::string> grantor;
    std::optional<std::string> expires_at;
    std::optional<std::string> revoked_at;
    std::uint64_t resource_version = 0;

    bool operator==(const NativeAdminExtensionReviewException&) const = default;
};

// The id and the version feed RevokeExtensionReviewException, whose key for the id is
// exception_id. Revoked exceptions stay readable through revoked_at, so the length of a list of
// these is not the number in force.
constexpr auto record_fields(const NativeAdminExtensionReviewException*) {
    using namespace records;
    using R = NativeAdminExtensionReviewException;
    return record<R>("NativeAdminExtensionReviewException",
                     req("id", &R::id),
                     req("code", &R::code),
                     req("justification", &R::justification),
                     opt("grantor", &R::grantor),
                     opt("expires_at", &R::expires_at),
                     opt("revoked_at", &R::revoked_at),
                     req("resource_version", &R::resource_version))
        .strict();
}

struct NativeAdminExtensionSubmissionDetail {
    std::string request_id;
    std::string generated_at;
    NativeAdminExtensionSubmission submission;
    NativeAdminExtensionSource source;
    std::vector<NativeAdminExtensionCapabilityEntry> capabilities;
    std::vector<NativeAdminExtensionPipelineRun> pipeline_runs;
    // A single optional and not a list: the answer carries at most one review. Absent means that
    // there is none to show, and the detail is still complete.
    std::optional<NativeAdminExtensionReview> review;
    std::vector<NativeAdminExtensionReviewException> exceptions;
    // Plain strings sent by the service. Nothing here ties them to the "kind" tags of
    // NativeAdminActionInput, so an entry the console does not know reads without error and has to
    // be handled where the buttons are chosen.
    std::vector<std::string> allowed_actions;

    bool operator==(const NativeAdminExtensionSubmissionDetail&) const = default;
};

// Joins six nested record types, all strict, so one stranger at any depth outside a capability's
// configuration fails the whole detail. After reading, validate_native_admin_extension_detail
// takes the finished struct for the checks that types cannot express.
constexpr auto record_fields(const NativeAdminExtensionSubmissionDetail*) {
    using namespace records;
    using R = NativeAdminExtensionSubmissionDetail;
    return record<R>("NativeAdminExtensionSubmissionDetail",
                     req("request_id", &R::request_id),
                     req("generated_at", &R::generated_at),
                     req("submission", &R::submission),
                     req("source", &R::source),
                     req("capabilities", &R::capabilities),
                     req("pipeline_runs", &R::pipeline_runs),
                     opt("review", &R::review),
                     req("exceptions", &R::exceptions),
                     req("allowed_actions", &R::allowed_actions))
        .strict();
}

struct NativeAdminCatalogSnapshot {
    std::uint64_t sequence = 0;
    std::optional<std::string> published_at;
    std::string signing_key_id;
    std::string payload_sha256;
    // The service's verdict, taken over as a flag. Reading a snapshot verifies no signature, and
    // the payload the hash belongs to is not part of this record. It starts as false, so a
    // snapshot built in code does not claim validity by default.
    bool signature_valid = false;
    std::uint64_t resource_version = 0;

    bool operator==(const NativeAdminCatalogSnapshot&) const = default;
};

// Only the publication time may be missing. The sequence number and the resource version are
// separate counters, and one cannot stand in for the other.
constexpr auto record_fields(const NativeAdminCatalogSnapshot*) {
    using namespace records;
    using R = NativeAdminCatalogSnapshot;
    return record<R>("NativeAdminCatalogSnapshot",
                     req("sequence", &R::sequence),
                     opt("published_at", &R::published_at),
                     req("signing_key_id", &R::signing_key_id),
                     req("payload_sha256", &R::payload_sha256),
                     req("signature_valid", &R::signature_valid),
                     req("resource_version", &R::resource_version))
        .strict();
}

struct NativeAdminCatalogHealth {
    std::string request_id;
    std::string generated_at;
    std::string status;
    // Read as sent and not worked out from the two snapshots below, either of which may be absent.
    // A false default means that a health record built by hand does not report agreement it has
    // not seen.
    bool audiences_in_sync = false;
    std::uint64_t active_revocations = 0;
    std::optional<NativeAdminCatalogSnapshot> public_snapshot;  // key "public"
    std::optional<NativeAdminCatalogSnapshot> private_snapshot;  // key "private"

    bool operator==(const NativeAdminCatalogHealth&) const = default;
};

constexpr auto record_fields(const NativeAdminCatalogHealth*) {
    using namespace records;
    using R = NativeAdminCatalogHealth;
    // The last two keys differ from their member names because public and private are reserved
    // words in C++ and cannot name members. Since each maps explicitly to its snapshot, swapping
    // the two member pointers would compile and show one catalog under the other's name.
    return record<R>("NativeAdminCatalogHealth",
                     req("request_id", &R::request_id),
                     req("generated_at", &R::generated_at),
                     req("status", &R::status),
                     req("audiences_in_sync", &R::audiences_in_sync),
                     req("active_revocations", &R::active_revocations),
                     opt("public", &R::public_snapshot),
                     opt("private", &R::private_snapshot))
        .strict();
}

// An amount in minor units of its currency; may be negative.
struct NativeAdminMoney {
    // An integer, so no rounding takes place. How many minor units make one unit depends on the
    // currency: -1250 is -12.50 in USD but -1250 in JPY, which has no smaller unit. Dividing by
    // 100 regardless would be wrong for the second.
    std::int64_t amount_minor = 0;
    std::string currency;

    bool operator==(const NativeAdminMoney&) const = default;
};

constexpr auto record_fields(const NativeAdminMoney*) {
    using namespace records;
    using R = NativeAdminMoney;
    return record<R>("NativeAdminMoney",
                     req("amount_minor", &R::amount_minor),
                     req("currency", &R::currency))
        .strict();
}

struct NativeAdminCommerceGroup {
    std::string status;
    std::uint64_t count = 0;
    // One amount means one currency for the group. Totals over several groups are meaningful only
    // among those whose currency text is equal.
    NativeAdminMoney amount;

    bool operator==(const NativeAdminCommerceGroup&) const = default;
};

constexpr auto record_fields(const NativeAdminCommerceGroup*) {
    using namespace records;
    using R = NativeAdminCommerceGroup;
    return record<R>("NativeAdminCommerceGroup",
                     req("status", &R::status),
                     req("count", &R::count),
                     req("amount", &R::amount))
        .strict();
}

// Orders and refunds use the same group type, so nothing but the list an entry stands in tells
// which it is. Keep that context when groups are passed on or merged.
struct NativeAdminCommerceAttention {
    std::string request_id;
    std::string generated_at;
    std::string status;
    std::vector<NativeAdminCommerceGroup> orders;
    std::vector<NativeAdminCommerceGroup> refunds;

    bool operator==(const NativeAdminCommerceAttention&) const = default;
};

// The overall status is separate from the status of each group. It is sent and not summed up from
// them, and both lists are required even when there is nothing to report.
constexpr auto record_fields(const NativeAdminCommerceAttention*) {
    using namespace records;
    using R = NativeAdminCommerceAttention;
    return record<R>("NativeAdminCommerceAttention",
                     req("request_id", &R::request_id),
                     req("generated_at", &R::generated_at),
                     req("status", &R::status),
                     req("orders", &R::orders),
                     req("refunds", &R::refunds))
        .strict();
}

struct NativeAdminCapability {
    std::string id;
    std::string label;
    // Absent when the capability names no permission. Whether it can be used is stated by the
    // required flag below; do not derive that from the absence of this value.
    std::optional<std::string> permission;
    bool available = false;

    bool operator==(const NativeAdminCapability&) const = default;
};

// Not to be confused with NativeAdminExtensionCapabilityEntry, which describes what an extension
// declares. This one is about the console's own functions, and an unknown key in one entry fails
// the whole list.
constexpr auto record_fields(const NativeAdminCapability*) {
    using namespace records;
    using R = NativeAdminCapability;
    return record<R>("NativeAdminCapability",
                     req("id", &R::id),
                     req("label", &R::label),
                     opt("permission", &R::permission),
                     req("available", &R::available))
        .strict();
}

struct NativeAdminCapabilitiesResponse {
    std::string request_id;
    std::vector<NativeAdminCapability> capabilities;

    bool operator==(const NativeAdminCapabilitiesResponse&) const = default;
};

constexpr auto record_fields(const NativeAdminCapabilitiesResponse*) {
    using namespace records;
    using R = NativeAdminCapabilitiesResponse;
    return record<R>("NativeAdminCapabilitiesResponse",
                     req("request_id", &R::request_id),
                     req("capabilities", &R::capabilities))
        .strict();
}

struct NativeAdminHealthCheck {
    std::string id;
    std::string label;
    // The state of this one check. NativeAdminSystemHealth has a status of its own above the list,
    // and no code here derives the one from the other.
    std::string status;
    std::string detail;

    bool operator==(const NativeAdminHealthCheck&) const = default;
};

constexpr auto record_fields(const NativeAdminHealthCheck*) {
    using namespace records;
    using R = NativeAdminHealthCheck;
    return record<R>("NativeAdminHealthCheck",
                     req("id", &R::id),
                     req("label", &R::label),
                     req("status", &R::status),
                     req("detail", &R::detail))
        .strict();
}

struct NativeAdminSystemHealth {
    std::string request_id;
    std::string generated_at;
    std::string status;
    std::vector<NativeAdminHealthCheck> checks;

    bool operator==(const NativeAdminSystemHealth&) const = default;
};

// The list of checks is required but may be empty, so an overall status can arrive with nothing
// behind it. Code that explains the status by its checks has to allow for that.
constexpr auto record_fields(const NativeAdminSystemHealth*) {
    using namespace records;
    using R = NativeAdminSystemHealth;
    return record<R>("NativeAdminSystemHealth",
                     req("request_id", &R::request_id),
                     req("generated_at", &R::generated_at),
                     req("status", &R::status),
                     req("checks", &R::checks))
        .strict();
}

// ---- the input of a staff action ------------------------------------------------------------
// Tagged by "kind" beside the action's own keys; every variant refuses a key that is not its own,
// so a key meant for another action is never silently dropped.

struct UpdateUserStatus {
    // The first of the action inputs. Such a struct holds the fields without its "kind": the tag
    // is handled by tagged_variants, and a member for it would store the same fact twice.
    std::string user_id;
    std::uint64_t resource_version = 0;
    std::string status;
    // Every action in this group has a required reason. Reading settles only that the key is there
    // and holds text; "" has the right type as well.
    std::string reason;

    bool operator==(const UpdateUserStatus&) const = default;
};

// The new status is text, so a misspelt word fits the shape and is not caught by this record. The
// id, the version, the status and the reason must all be given; none falls back to the member's
// initial value when it is missing.
constexpr auto record_fields(const UpdateUserStatus*) {
    using namespace records;
    using R = UpdateUserStatus;
    return record<R>("UpdateUserStatus",
                     req("user_id", &R::user_id),
                     req("resource_version", &R::resource_version),
                     req("status", &R::status),
                     req("reason", &R::reason))
        .strict();
}

struct RevokeDevice {
    std::string device_id;
    // The version goes with the device named above and not with the user who owns it. Both numbers
    // appear in the same NativeAdminManagedUser, which makes them easy to confuse.
    std::uint64_t resource_version = 0;
    std::string reason;

    bool operator==(const RevokeDevice&) const = default;
};

constexpr auto record_fields(const RevokeDevice*) {
    using namespace records;
    using R = RevokeDevice;
    return record<R>("RevokeDevice",
                     req("device_id", &R::device_id),
                     req("resource_version", &R::resource_version),
                     req("reason", &R::reason))
        .strict();
}

struct RevokeAdminSession {
    // Here the id names the session to end, which is an entry of admin_sessions. It need not be
    // the console's own session, whose ActiveSession uses the same member name.
    std::string session_id;
    std::uint64_t resource_version = 0;
    std::string reason;

    bool operator==(const RevokeAdminSession&) const = default;
};

constexpr auto record_fields(const RevokeAdminSession*) {
    using namespace records;
    using R = RevokeAdminSession;
    return record<R>("RevokeAdminSession",
                     req("session_id", &R::session_id),
                     req("resource_version", &R::resource_version),
                     req("reason", &R::reason))
        .strict();
}

struct TransitionIncident {
    std::string incident_id;
    std::uint64_t resource_version = 0;
    std::string transition;
    // Required beside the reason, and a separate value: an action with only one of the two is
    // refused. Neither is copied into the other.
    std::string note;
    std::string reason;

    bool operator==(const TransitionIncident&) const = default;
};

constexpr auto record_fields(const TransitionIncident*) {
    using namespace records;
    using R = TransitionIncident;
    return record<R>("TransitionIncident",
                     req("incident_id", &R::incident_id),
                     req("resource_version", &R::resource_version),
                     req("transition", &R::transition),
                     req("note", &R::note),
                     req("reason", &R::reason))
        .strict();
}

struct ContainAccount {
    std::string user_id;
    std::uint64_t resource_version = 0;
    std::string public_reason;
    // Optional, while the public text and the reason are required. The two texts have different
    // readers by their names and are kept as separate keys, so a mix-up would put an internal
    // remark under the public key without any type error.
    std::optional<std::string> internal_note;
    std::string reason;

    bool operator==(const ContainAccount&) const = default;
};

constexpr auto record_fields(const ContainAccount*) {
    using namespace records;
    using R = ContainAccount;
    return record<R>("ContainAccount",
                     req("user_id", &R::user_id),
                     req("resource_version", &R::resource_version),
                     req("public_reason", &R::public_reason),
                     opt("internal_note", &R::internal_note),
                     req("reason", &R::reason))
        .strict();
}

// Has the same members as ContainAccount but must remain a type of its own. The variant tells its
// alternatives apart by type; with one shared type std::get by type would not compile, and
// containing and restoring an account could only be told apart by index.
struct RestoreAccount {
    std::string user_id;
    std::uint64_t resource_version = 0;
    std::string public_reason;
    std::optional<std::string> internal_note;
    std::string reason;

    bool operator==(const RestoreAccount&) const = default;
};

constexpr auto record_fields(const RestoreAccount*) {
    using namespace records;
    using R = RestoreAccount;
    return record<R>("RestoreAccount",
                     req("user_id", &R::user_id),
                     req("resource_version", &R::resource_version),
                     req("public_reason", &R::public_reason),
                     opt("internal_note", &R::internal_note),
                     req("reason", &R::reason))
        .strict();
}

struct GrantTemporaryPermission {
    std::string session_id;
    std::uint64_t resource_version = 0;
    std::string permission;
    std::string scope_type;
    std::string scope_id;
    // Required and a count of minutes: 90 is an hour and a half. The 32-bit type rules out
    // negative and fractional values but sets no useful upper limit, and 0 is a value like any
    // other to this record.
    std::uint32_t duration_minutes = 0;
    std::string reason;

    bool operator==(const GrantTemporaryPermission&) const = default;
};

// Lacks both "permanent" and a user id, so a request for a lasting permission cannot be made under
// this tag: either key would be refused as unknown instead of being ignored.
constexpr auto record_fields(const GrantTemporaryPermission*) {
    using namespace records;
    using R = GrantTemporaryPermission;
    return record<R>("GrantTemporaryPermission",
                     req("session_id", &R::session_id),
                     req("resource_version", &R::resource_version),
                     req("permission", &R::permission),
                     req("scope_type", &R::scope_type),
                     req("scope_id", &R::scope_id),
                     req("duration_minutes", &R::duration_minutes),
                     req("reason", &R::reason))
        .strict();
}

struct GrantFinancialOrPermanentPermission {
    std::string user_id;
    std::uint64_t resource_version = 0;
    std::optional<std::string> native_admin_session_id;
    std::string permission;
    std::string scope_type;
    std::string scope_id;
    // Optional here but required in GrantTemporaryPermission. The record does not tie it to the
    // flag below, so "permanent" as true together with a duration of 60 has a valid shape; which
    // combinations make sense is a question for the code that receives the input.
    std::optional<std::uint32_t> duration_minutes;
    bool permanent = false;
    std::string reason;

    bool operator==(const GrantFinancialOrPermanentPermission&) const = default;
};

// The flag must be stated in every input. If it were optional, leaving it out would quietly mean
// false, and the sender's intention could not be told from an omission.
constexpr auto record_fields(const GrantFinancialOrPermanentPermission*) {
    using namespace records;
    using R = GrantFinancialOrPermanentPermission;
    return record<R>("GrantFinancialOrPermanentPermission",
                     req("user_id", &R::user_id),
                     req("resource_version", &R::resource_version),
                     opt("native_admin_session_id", &R::native_admin_session_id),
                     req("permission", &R::permission),
                     req("scope_type", &R::scope_type),
                     req("scope_id", &R::scope_id),
                     opt("duration_minutes", &R::duration_minutes),
                     req("permanent", &R::permanent),
                     req("reason", &R::reason))
        .strict();
}

struct RevokePermission {
    // NativeAdminActionStatusInput uses this key as well, for the grant of a staff action. Reading
    // cannot tell one id from another, so the action's type is what gives the id its meaning.
    std::string grant_id;
    std::uint64_t resource_version = 0;
    std::string reason;

    bool operator==(const RevokePermission&) const = default;
};

constexpr auto record_fields(const RevokePermission*) {
    using namespace records;
    using R = RevokePermission;
    return record<R>("RevokePermission",
                     req("grant_id", &R::grant_id),
                     req("resource_version", &R::resource_version),
                     req("reason", &R::reason))
        .strict();
}

// Names no resource and therefore no version either. Code that handles all actions alike cannot
// assume that every variant has a resource_version member.
struct RunAlertDrill {
    std::string note;
    std::string reason;

    bool operator==(const RunAlertDrill&) const = default;
};

constexpr auto record_fields(const RunAlertDrill*) {
    using namespace records;
    using R = RunAlertDrill;
    return record<R>("RunAlertDrill",
                     req("note", &R::note),
                     req("reason", &R::reason))
        .strict();
}

struct RetryExtensionPipeline {
    std::string submission_id;
    std::uint64_t resource_version = 0;
    // Goes into the log of the action; the retry takes no other text, so a "notes" key copied from
    // one of the decisions below is refused.
    std::string reason;

    bool operator==(const RetryExtensionPipeline&) const = default;
};

constexpr auto record_fields(const RetryExtensionPipeline*) {
    using namespace records;
    using R = RetryExtensionPipeline;
    return record<R>("RetryExtensionPipeline",
                     req("submission_id", &R::submission_id),
                     req("resource_version", &R::resource_version),
                     req("reason", &R::reason))
        .strict();
}

// Shares its four members with RejectExtensionSubmission and ApprovePublishExtension. Only the tag
// separates three very different outcomes, so a wrong "kind" is not caught by a missing or unknown
// key.
struct RequestExtensionChanges {
    std::string submission_id;
    std::uint64_t resource_version = 0;
    std::string notes;
    std::string reason;

    bool operator==(const RequestExtensionChanges&) const = default;
};

constexpr auto record_fields(const RequestExtensionChanges*) {
    using namespace records;
    using R = RequestExtensionChanges;
    return record<R>("RequestExtensionChanges",
                     req("submission_id", &R::submission_id),
                     req("resource_version", &R::resource_version),
                     req("notes", &R::notes),
                     req("reason", &R::reason))
        .strict();
}

struct RejectExtensionSubmission {
    std::string submission_id;
    std::uint64_t resource_version = 0;
    // Separate from the reason, and required here, whereas NativeAdminExtensionReview shows only
    // notes and a decision. Sending the one text under both keys is possible, but leaving one out
    // is not.
    std::string notes;
    std::string reason;

    bool operator==(const RejectExtensionSubmission&) const = default;
};

constexpr auto record_fields(const RejectExtensionSubmission*) {
    using namespace records;
    using R = RejectExtensionSubmission;
    return record<R>("RejectExtensionSubmission",
                     req("submission_id", &R::submission_id),
                     req("resource_version", &R::resource_version),
                     req("notes", &R::notes),
                     req("reason", &R::reason))
        .strict();
}

// The resource_version is the submission's own. The submission record also holds the versions of
// its listing and of its version, and this action has no key for either of them.
struct ApprovePublishExtension {
    std::string submission_id;
    std::uint64_t resource_version = 0;
    std::string notes;
    std::string reason;

    bool operator==(const ApprovePublishExtension&) const = default;
};

constexpr auto record_fields(const ApprovePublishExtension*) {
    using namespace records;
    using R = ApprovePublishExtension;
    return record<R>("ApprovePublishExtension",
                     req("submission_id", &R::submission_id),
                     req("resource_version", &R::resource_version),
                     req("notes", &R::notes),
                     req("reason", &R::reason))
        .strict();
}

struct GrantExtensionReviewException {
    std::string submission_id;
    std::uint64_t resource_version = 0;
    std::string code;
    std::string justification;
    // Optional: an exception can be asked for without an end. The code and the justification
    // reappear under the same names in NativeAdminExtensionReviewException, while the reason
    // belongs to the action and has no key there.
    std::optional<std::string> expires_at;
    std::string reason;

    bool operator==(const GrantExtensionReviewException&) const = default;
};

constexpr auto record_fields(const GrantExtensionReviewException*) {
    using namespace records;
    using R = GrantExtensionReviewException;
    return record<R>("GrantExtensionReviewException",
                     req("submission_id", &R::submission_id),
                     req("resource_version", &R::resource_version),
                     req("code", &R::code),
                     req("justification", &R::justification),
                     opt("expires_at", &R::expires_at),
                     req("reason", &R::reason))
        .strict();
}

struct RevokeExtensionReviewException {
    // Names the exception itself and not the submission it was granted for, so the version must be
    // the exception's as well. Granting one goes the other way round and takes the submission's id
    // and version.
    std::string exception_id;
    std::uint64_t resource_version = 0;
    std::string reason;

    bool operator==(const RevokeExtensionReviewException&) const = default;
};

constexpr auto record_fields(const RevokeExtensionReviewException*) {
    using namespace records;
    using R = RevokeExtensionReviewException;
    return record<R>("RevokeExtensionReviewException",
                     req("exception_id", &R::exception_id),
                     req("resource_version", &R::resource_version),
                     req("reason", &R::reason))
        .strict();
}

// Reaches a single version, where RevokeExtensionListing below names the whole listing. The id
// keys differ, so mixing them up is caught: the tag "revoke_extension_listing" with a "version_id"
// fails because that key is unknown and "listing_id" is missing.
struct RevokeExtensionVersion {
    std::string version_id;
    std::uint64_t resource_version = 0;
    std::string reason_code;
    std::string reason;

    bool operator==(const RevokeExtensionVersion&) const = default;
};

constexpr auto record_fields(const RevokeExtensionVersion*) {
    using namespace records;
    using R = RevokeExtensionVersion;
    return record<R>("RevokeExtensionVersion",
                     req("version_id", &R::version_id),
                     req("resource_version", &R::resource_version),
                     req("reason_code", &R::reason_code),
                     req("reason", &R::reason))
        .strict();
}

struct RevokeExtensionListing {
    std::string listing_id;
    std::uint64_t resource_version = 0;
    // A code beside the free text of the reason. Both are plain strings to this record, so a
    // sentence in place of the code would read without error.
    std::string reason_code;
    std::string reason;

    bool operator==(const RevokeExtensionListing&) const = default;
};

constexpr auto record_fields(const RevokeExtensionListing*) {
    using namespace records;
    using R = RevokeExtensionListing;
    return record<R>("RevokeExtensionListing",
                     req("listing_id", &R::listing_id),
                     req("resource_version", &R::resource_version),
                     req("reason_code", &R::reason_code),
                     req("reason", &R::reason))
        .strict();
}

// The reason is the only input. There is no sequence or version to send, so the request cannot say
// which state of the catalog the staff member had in view.
struct PublishCatalog {
    std::string reason;

    bool operator==(const PublishCatalog&) const = default;
};

constexpr auto record_fields(const PublishCatalog*) {
    using namespace records;
    using R = PublishCatalog;
    return record<R>("PublishCatalog",
                     req("reason", &R::reason))
        .strict();
}

using NativeAdminActionInput = std::variant<UpdateUserStatus, RevokeDevice, RevokeAdminSession,
                                            TransitionIncident, ContainAccount, RestoreAccount,
                                            GrantTemporaryPermission, GrantFinancialOrPermanentPermission,
                                            RevokePermission, RunAlertDrill, RetryExtensionPipeline,
                                            RequestExtensionChanges, RejectExtensionSubmission,
                                            ApprovePublishExtension, GrantExtensionReviewException,
                                            RevokeExtensionReviewException, RevokeExtensionVersion,
                                            RevokeExtensionListing, PublishCatalog>;

// Found by the variant's type, as record_fields is for a struct. NativeAdminActionInput is an
// alias of std::variant, so lookup reaches this namespace through the alternatives, which are
// declared in it.
constexpr auto tagged_variants(const NativeAdminActionInput*) {
    // For {"kind":"revoke_device","device_id":"d1","resource_version":3,"reason":"lost"} the tag
    // leads to RevokeDevice, which reads the other three keys. Each second string repeats the name
    // that the alternative gives in its own record_fields, and the nineteen pairs follow the order
    // of the variant. A new action needs its struct, its place in the variant and a pair here; a
    // renamed record must be renamed in its pair too.
    return records::tagged<NativeAdminActionInput>("NativeAdminActionInput", "kind", {
        {"update_user_status", "UpdateUserStatus"},
        {"revoke_device", "RevokeDevice"},
        {"revoke_admin_session", "RevokeAdminSession"},
        {"transition_incident", "TransitionIncident"},
        {"contain_account", "ContainAccount"},
        {"restore_account", "RestoreAccount"},
        {"grant_temporary_permission", "GrantTemporaryPermission"},
        {"grant_financial_or_permanent_permission", "GrantFinancialOrPermanentPermission"},
        {"revoke_permission", "RevokePermission"},
        {"run_alert_drill", "RunAlertDrill"},
        {"retry_extension_pipeline", "RetryExtensionPipeline"},
        {"request_extension_changes", "RequestExtensionChanges"},
        {"reject_extension_submission", "RejectExtensionSubmission"},
        {"approve_publish_extension", "ApprovePublishExtension"},
        {"grant_extension_review_exception", "GrantExtensionReviewException"},
        {"revoke_extension_review_exception", "RevokeExtensionReviewException"},
        {"revoke_extension_version", "RevokeExtensionVersion"},
        {"revoke_extension_listing", "RevokeExtensionListing"},
        {"publish_catalog", "PublishCatalog"},
    });
}

// What the window sees of a pending enrolment: never its exchange secret.
struct NativeAdminEnrollmentView {
    // A copy of seven members of PendingEnrollment. Besides the secret, the requested permissions
    // and the installation id are left behind as well. Being a separate type, it cannot pass the
    // secret on by accident: there is no member that could take it.
    std::string challenge_id;
    std::string user_code;
    std::string verification_uri;
    std::string expires_at;
    std::uint64_t interval_seconds = 0;
    std::uint32_t approvals_required = 0;
    std::uint32_t approvals_received = 0;

    bool operator==(const NativeAdminEnrollmentView&) const = default;
};

// Add a member of the stored enrolment here only when the window may see it, since everything
// listed is written out. This record is produced by the console itself, so it has no call to
// strict.
constexpr auto record_fields(const NativeAdminEnrollmentView*) {
    using namespace records;
    using R = NativeAdminEnrollmentView;
    return record<R>("NativeAdminEnrollmentView", req("challenge_id", &R::challenge_id),
                     req("user_code", &R::user_code), req("verification_uri", &R::verification_uri),
                     req("expires_at", &R::expires_at), req("interval_seconds", &R::interval_seconds),
                     req("approvals_required", &R::approvals_required),
                     req("approvals_received", &R::approvals_received));
}

// The answer of the five session commands: every key written, an absent value as null. Never
// holds a token or the exchange secret.
struct NativeAdminStatus {
    std::string state;
    // During an enrolment this part applies, and with an approved session the next three do. They
    // are independent optionals, so the type does not exclude a mixture; the command that builds
    // the answer decides which to fill.
    std::optional<NativeAdminEnrollmentView> enrollment;
    std::optional<NativeAdminSessionProjection> session;
    std::optional<NativeAdminActor> actor;
    std::optional<NativeAdminDevice> device;
    std::optional<std::string> request_id;
    // Optional like everything except the state, so the state is the one member the window can
    // rely on without testing for a value first.
    std::optional<std::string> reason;

    bool operator==(const NativeAdminStatus&) const = default;
};

constexpr auto record_fields(const NativeAdminStatus*) {
    using namespace records;
    using R = NativeAdminStatus;
    // None of the optional keys asks to be omitted when absent, in contrast to the stored
    // session's wrapper. An answer with nothing but a state is thus written with seven keys, six
    // of them null, and the window finds the same keys in every state. Adding omission to one
    // would turn its null into a missing key.
    return record<R>("NativeAdminStatus", req("state", &R::state), opt("enrollment", &R::enrollment),
                     opt("session", &R::session), opt("actor", &R::actor), opt("device", &R::device),
                     opt("request_id", &R::request_id), opt("reason", &R::reason));
}

}  // namespace qm::staff_console
