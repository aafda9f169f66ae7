#pragma once
// Mirror flavors and forge migrations: keeping the flavors and answering their reviewed plans.
#include "core/call/wrapper.hpp"

namespace qm::commands_backup {

// No arguments: array of MirrorFlavor.
ipc::Answer mirror_flavor_list(ipc::Call& call);
// `flavor`: MirrorFlavor; the whole list after the change.
ipc::Answer mirror_flavor_upsert(ipc::Call& call);
// `id`: text; the whole list after the change.
ipc::Answer mirror_flavor_remove(ipc::Call& call);
// `id`: text; MirrorFlavorPlan.
ipc::Answer mirror_flavor_plan(ipc::Call& call);
// `req`: ForgeMigrationRequest; ForgeMigrationPlan (the migration's flavor is stored).
ipc::Answer forge_migration_plan(ipc::Call& call);

}  // namespace qm::commands_backup
