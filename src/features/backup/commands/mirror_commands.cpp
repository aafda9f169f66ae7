/*
 * Answers the calls on mirror flavors and forge migrations. The handlers take their arguments off
 * the call first, then run one feature function inside blocking_job and turn what it returns into
 * a record answer. They keep no state of their own: the flavors live in the store behind the
 * feature functions.
 */
#include "features/backup/commands/mirror_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/backup/forge_migration.hpp"
#include "features/backup/mirror_flavors.hpp"

namespace qm::backup::commands {

call::Answer mirror_flavor_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return backup::list_mirror_flavors(); }));
}

call::Answer mirror_flavor_upsert(call::Call& call) {
    const call::Args args(call);
    auto flavor = args.req<backup::MirrorFlavor>("flavor");
    // The path goes through abs_path_in before the lambda copies the flavor, so the job is not
    // built until this call has returned.
    args.abs_path_in("flavor", flavor.repo_path);
    return call::record_answer(call::blocking_job([flavor] { return backup::upsert_mirror_flavor(flavor); }));
}

call::Answer mirror_flavor_remove(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    // An id that matches nothing is no error here; the list comes back unchanged.
    return call::record_answer(call::blocking_job([id] { return backup::remove_mirror_flavor(id); }));
}

call::Answer mirror_flavor_plan(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    // Unlike removal, an unknown id fails inside the job with "no mirror flavor ...".
    return call::record_answer(call::blocking_job([id] { return backup::mirror_flavor_plan_of(id); }));
}

call::Answer forge_migration_plan(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<backup::ForgeMigrationRequest>("req");
    // Only repo_path is a local path. The two URLs stay as sent, and a blank target_url is refused
    // later, inside the job.
    args.abs_path_in("req", req.repo_path);
    return call::record_answer(call::blocking_job([req] { return backup::forge_migration_plan_now(req); }));
}

}  // namespace qm::backup::commands
