/*
 * Turns the session variant into JSON text and back, and keeps that text under one key and label
 * in the OS credential store. A form with two optional members stands between the variant and the
 * JSON, and exactly one of them is set in a valid record. Loading, saving and deleting leave
 * locking to the caller, while clearing takes the lock itself.
 */
#include "features/staff_console/session_vault.hpp"

#include <fmt/format.h>

#include "core/config/os_store.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"

namespace qm::staff_console {

credentials::CredentialMutex& native_admin_session_lock() {
    // Never destroyed: a task may still hold it at exit.
    static auto* lock = new credentials::CredentialMutex("native-admin-session");
    return *lock;
}

std::string stored_native_admin_session_json(const StoredNativeAdminSession& session) {
    StoredNativeAdminSessionForm form;
    if (const auto* pending = std::get_if<PendingEnrollment>(&session)) form.pending = *pending;
    else form.active = std::get<ActiveSession>(session);
    return records::to_json(form);
}

StoredNativeAdminSession parse_stored_native_admin_session(std::string_view text) {
    StoredNativeAdminSessionForm form;
    try {
        form = records::from_json<StoredNativeAdminSessionForm>(text);
    } catch (const std::exception&) {
        // The reader's message could quote the stored secrets: it is not passed on.
        throw AppError::other(std::string(kInvalidVaultRecordText));
    }
    // Equal answers mean both members or neither: an empty object is refused, and so is one that
    // carries Pending and Active together.
    if (form.pending.has_value() == form.active.has_value()) throw AppError::other(std::string(kInvalidVaultRecordText));
    if (form.pending) return std::move(*form.pending);
    return std::move(*form.active);
}

std::optional<StoredNativeAdminSession> load_native_admin_session() {
    auto entry = credentials::os_credential_get(kNativeAdminSessionKey, kNativeAdminSessionLabel);
    // A missing entry is an ordinary state and gives nothing, whereas an entry that does not parse
    // throws below.
    if (!entry) return std::nullopt;
    return parse_stored_native_admin_session(entry->password);
}

void save_native_admin_session(const StoredNativeAdminSession& session) {
    std::string text;
    // The text is complete before the store is touched, so an encoding failure leaves the existing
    // entry alone. Errors of the store itself pass on without this prefix.
    try {
        text = stored_native_admin_session_json(session);
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("Native admin vault encoding failed: {}", e.what()));
    }
    credentials::os_credential_store(kNativeAdminSessionKey, kNativeAdminSessionLabel, text);
}

void delete_native_admin_session() {
    credentials::os_credential_erase(kNativeAdminSessionKey, kNativeAdminSessionLabel);
}

void clear_native_admin_session() {
    std::lock_guard lock(native_admin_session_lock());
    delete_native_admin_session();
}

}  // namespace qm::staff_console
