#pragma once
// Mirror flavors and forge migrations: keeping the flavors and answering their reviewed plans.
#include "core/call/wrapper.hpp"

namespace qm::backup::commands {

// No arguments: array of MirrorFlavor.
call::Answer mirror_flavor_list(call::Call& call);
// `flavor`: MirrorFlavor; the whole list after the change.
call::Answer mirror_flavor_upsert(call::Call& call);
// `id`: text; the whole list after the change.
call::Answer mirror_flavor_remove(call::Call& call);
// `id`: text; MirrorFlavorPlan.
call::Answer mirror_flavor_plan(call::Call& call);
// `req`: ForgeMigrationRequest; ForgeMigrationPlan (the migration's flavor is stored).
call::Answer forge_migration_plan(call::Call& call);

}  // namespace qm::backup::commands
