#pragma once
// The database workbench's profile and password commands: every one names the add-on and the
// command of it on whose behalf the workbench acts. No reply carries a password.
#include "core/call/wrapper.hpp"

namespace qm::commands_addons {

// `addonId`, `commandId`: the add-on's profiles, by name.
ipc::Answer addon_database_profile_list(ipc::Call& call);
// `addonId`, `commandId`, `input` (a profile: name, driver, host, port, database, username,
// sqlitePath, tls): the saved profile.
ipc::Answer addon_database_profile_save(ipc::Call& call);
// `addonId`, `commandId`, `profileName`: null.
ipc::Answer addon_database_profile_delete(ipc::Call& call);
// `addonId`, `commandId`, `profileName`, `password`: null.
ipc::Answer addon_database_password_set(ipc::Call& call);
// `addonId`, `commandId`, `profileName`: null.
ipc::Answer addon_database_password_remove(ipc::Call& call);

// `addonId`, `commandId`, `repositoryPath` (optional), `run` ({profileName, sql, mode, rowLimit}):
// the bounded read-only result.
ipc::Answer addon_database_query(ipc::Call& call);
// `addonId`, `commandId`, `repositoryPath` (optional), `request` ({run, destinationPath}): the rows
// and bytes of the CSV file written.
ipc::Answer addon_database_export(ipc::Call& call);
// `addonId`, `commandId`, `arguments`, `repositoryPath` (optional), `profileName`: the profile's
// schema and the add-on command's analysis of it.
ipc::Answer addon_database_inspect(ipc::Call& call);

}  // namespace qm::commands_addons
