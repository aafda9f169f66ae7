#pragma once
// The database profiles of an add-on, kept in its "database-profiles" state store, and each
// PostgreSQL or MySQL profile's password, kept only in the OS vault. Every operation acts on
// behalf of one of the add-on's commands, which must declare a database source; the gates are
// asked under the registry lock, the store and the vault are read and written outside it.
//
// A stored password belongs to the connection it was given for: saving a profile of that name
// with another driver, host, port or user, or as an SQLite profile, erases it, and only after the
// new store was written, so that a refused or failed save loses no password.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/addons/host/host.hpp"
#include "features/addons/workbench_records.hpp"

namespace qm::addons {

std::vector<addons::DatabaseProfileSummary> host_database_profile_list(ExtensionHost& host, std::string_view addon_id,
                                                                           std::string_view command_id);
addons::DatabaseProfileSummary host_database_profile_save(ExtensionHost& host, std::string_view addon_id,
                                                              std::string_view command_id,
                                                              addons::DatabaseProfileInput input);
void host_database_profile_delete(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                  std::string_view profile_name);
void host_database_password_set(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                std::string_view profile_name, std::string_view password);
void host_database_password_remove(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                   std::string_view profile_name);

// The profile of that name; AppError Invalid "Database profile was not found.".
addons::DatabaseProfileInput find_database_profile(ExtensionHost& host, std::string_view addon_id,
                                                       std::string_view profile_name);

// The stored password of a server profile, none for an SQLite one. Throws AppError Invalid "Store
// the database password in the operating-system vault before connecting." when none is stored,
// and the vault's own failures.
std::optional<std::string> database_password_entry(std::string_view addon_id,
                                                   const addons::DatabaseProfileInput& profile);

}  // namespace qm::addons
