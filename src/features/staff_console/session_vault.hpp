#pragma once
// The console's one stored record, a pending enrolment or the approved session, kept as compact
// JSON in the OS credential store and nowhere else. Loads, saves and deletes take no lock: a
// caller that decides from what it loaded holds native_admin_session_lock() across the change.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/credential_lock.hpp"
#include "features/staff_console/wire_records.hpp"

namespace qm::staff_console {

inline constexpr std::string_view kNativeAdminSessionKey = "qvx-admin://session/quillmoorapp/native-admin-session-v1";
inline constexpr std::string_view kNativeAdminSessionLabel = "quillmoor-native-admin";
inline constexpr std::string_view kInvalidVaultRecordText = "The native admin vault record is invalid.";

// Orders every change of the stored record that follows a decision made from its content, in
// this process and in every other on this HOME.
credentials::CredentialMutex& native_admin_session_lock();

// {"Pending":{...}} or {"Active":{...}}, compact, members in their declared order.
std::string stored_native_admin_session_json(const StoredNativeAdminSession& session);
// Throws AppError Other kInvalidVaultRecordText for anything but one of the two forms (white
// space around the object is fine).
StoredNativeAdminSession parse_stored_native_admin_session(std::string_view text);

// Nothing when nothing is stored. Throws the keyring's AppError or kInvalidVaultRecordText (the
// entry is then left as it is).
std::optional<StoredNativeAdminSession> load_native_admin_session();
void save_native_admin_session(const StoredNativeAdminSession& session);
void delete_native_admin_session();
// delete_native_admin_session() under the lock: what the account calls once its own credential
// is gone. Never call it holding the lock.
void clear_native_admin_session();

}  // namespace qm::staff_console
