/*
 * Tests permission names, permission lists and grant scopes, throwing an Invalid error from the
 * check_ functions on bad input. The name and list checks share known, an exact lookup in the
 * header's fixed table. session_approves looks only in the list it is given and does not consult
 * that table.
 */
#include "features/staff_console/permissions.hpp"

#include <algorithm>

#include "core/error/app_error.hpp"

namespace qm::staff_console {

namespace {

bool known(std::string_view name) {
    return std::find(kNativeAdminPermissions.begin(), kNativeAdminPermissions.end(), name) !=
           kNativeAdminPermissions.end();
}

bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string check_native_admin_permission(std::string name) {
    if (!known(name)) throw AppError::invalid("The native admin permission is invalid.");
    return name;
}

// The name must be known first, so an unknown one does not pass merely by missing the four
// exclusions. A name added to the table becomes temporary unless it is also excluded here.
bool is_temporary_permission(std::string_view name) {
    return known(name) && name != "admin.commerce.refund" && name != "admin.credentials" && name != "admin.finance" &&
           name != "admin.settings";
}

void check_native_admin_permission_list(const std::vector<std::string>& permissions) {
    bool ok = !permissions.empty() && permissions.size() <= kNativeAdminPermissions.size();
    // Requiring each name to be greater than the one before covers order and uniqueness in one
    // pass: a second "admin.audit" fails because it is not greater than the first.
    for (std::size_t i = 0; ok && i < permissions.size(); ++i)
        ok = (i == 0 || permissions[i - 1] < permissions[i]) && known(permissions[i]);
    if (!ok) throw AppError::invalid("Native admin permissions must be unique, sorted, and contract-defined.");
}

std::string check_native_admin_permission_scope(std::string text, ScopePart part) {
    bool ok = false;
    if (part == ScopePart::type) {
        ok = !text.empty() && text.size() <= 80 && lower(text[0]) &&
             std::all_of(text.begin(), text.end(),
                         [](char c) { return lower(c) || digit(c) || c == '_' || c == '.' || c == '-'; });
    } else {
        // Unlike a type, an id may start with any allowed character, so "*" alone passes.
        ok = !text.empty() && text.size() <= 120 && std::all_of(text.begin(), text.end(), [](char c) {
            return lower(c) || (c >= 'A' && c <= 'Z') || digit(c) || c == '*' || c == '_' || c == '.' || c == ':' ||
                   c == '-';
        });
    }
    if (!ok) throw AppError::invalid("The native admin permission scope is invalid.");
    return text;
}

bool session_approves(const std::vector<std::string>& session_permissions, std::string_view name) {
    return std::find(session_permissions.begin(), session_permissions.end(), name) != session_permissions.end();
}

}  // namespace qm::staff_console
