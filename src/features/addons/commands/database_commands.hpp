#pragma once
// The database workbench's profile and password commands: every one names the add-on and the
// command of it on whose behalf the workbench acts. No reply carries a password.
#include "core/call/wrapper.hpp"

namespace qm::addons::commands {

// `addonId`, `commandId`: the add-on's profiles, by name.
call::Answer addon_database_profile_list(call::Call& call);
// `addonId`, `commandId`, `input` (a profile: name, driver, host, port, database, username,
// sqlitePath, tls): the saved profile.
call::Answer addon_database_profile_save(call::Call& call);
// `addonId`, `commandId`, `profileName`: null.
call::Answer addon_database_profile_delete(call::Call& call);
// `addonId`, `commandId`, `profileName`, `password`: null.
call::Answer addon_database_password_set(call::Call& call);
// `addonId`, `commandId`, `profileName`: null.
call::Answer addon_database_password_remove(call::Call& call);

// `addonId`, `commandId`, `repositoryPath` (optional), `run` ({profileName, sql, mode, rowLimit}):
// the bounded read-only result.
call::Answer addon_database_query(call::Call& call);
// `addonId`, `commandId`, `repositoryPath` (optional), `request` ({run, destinationPath}): the rows
// and bytes of the CSV file written.
call::Answer addon_database_export(call::Call& call);
// `addonId`, `commandId`, `arguments`, `repositoryPath` (optional), `profileName`: the profile's
// schema and the add-on command's analysis of it.
call::Answer addon_database_inspect(call::Call& call);

}  // namespace qm::addons::commands
