#include "features/account/credential_store.hpp"

#include <fmt/format.h>

#include "core/config/os_store.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"

namespace qm::account {

credentials::CredentialMutex& account_credential_lock() {
    // Never destroyed: a task may still hold it at exit.
    static auto* lock = new credentials::CredentialMutex("account-credential");
    return *lock;
}

std::string stored_credential_json(const StoredAccountCredential& credential) {
    StoredAccountCredentialForm form;
    if (const auto* active = std::get_if<ActiveAccountCredential>(&credential)) form.active = *active;
    else form.pending = std::get<PendingAccountAuthorization>(credential);
    return records::to_json(form);
}

StoredAccountCredential parse_stored_credential(std::string_view text) {
    StoredAccountCredentialForm form;
    try {
        form = records::from_json<StoredAccountCredentialForm>(text);
    } catch (const std::exception&) {
        // The reader's message could quote the stored secrets: it is not passed on.
        throw AppError::other(std::string(kInvalidStoredCredentialText));
    }
    if (form.active.has_value() == form.pending.has_value()) throw AppError::other(std::string(kInvalidStoredCredentialText));
    if (form.active) return std::move(*form.active);
    return std::move(*form.pending);
}

std::optional<StoredAccountCredential> load_account_credential() {
    auto entry = credentials::os_credential_get(kAccountCredentialKey, kAccountCredentialLabel);
    if (!entry) return std::nullopt;
    return parse_stored_credential(entry->password);
}

void save_account_credential(const StoredAccountCredential& credential) {
    std::string text;
    try {
        text = stored_credential_json(credential);
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("QVX account credential encoding failed: {}", e.what()));
    }
    if (utf8::trim_white_space(text).empty()) throw AppError::invalid("integration secret is empty");
    credentials::os_credential_store(kAccountCredentialKey, kAccountCredentialLabel, text);
}

void delete_account_credential() { credentials::os_credential_erase(kAccountCredentialKey, kAccountCredentialLabel); }

void forget_account_credential() {
    std::lock_guard lock(account_credential_lock());
    delete_account_credential();
}

void forget_account_credential_if_unchanged(const StoredAccountCredential& seen) {
    std::lock_guard lock(account_credential_lock());
    auto now = load_account_credential();
    if (now && *now == seen) delete_account_credential();
}

}  // namespace qm::account
