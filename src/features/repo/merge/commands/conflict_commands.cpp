/*
 * Carries conflict calls from the front end to the git layer: arguments are read on the calling
 * task, then copied into one pool job that does the repository work. The two reading commands wrap
 * the job's result as a record, while the two resolving ones answer with an empty value.
 */
#include "features/repo/merge/commands/conflict_commands.hpp"

#include <array>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "git/conflicts.hpp"

namespace qm::repo::commands {

call::Answer conflict_files(call::Call& call) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(call::blocking_job([path] { return git::list_conflict_files(path); }));
}

call::Answer conflict_versions(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    return call::record_answer(call::blocking_job([path, file] { return git::read_conflict_versions(path, file); }));
}

call::Answer conflict_resolve_with(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto source = args.req<std::string>("source");
    // The job yields no value, so there is nothing to wrap: the empty answer is given only after
    // blocking_job has returned.
    call::blocking_job([path, file, source] { git::resolve_conflict_with_source(path, file, source); });
    return {};
}

call::Answer conflict_resolve_with_content(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto content = args.content("content");
    call::blocking_job([path, file, content] { git::resolve_conflict_with_content(path, file, content); });
    return {};
}

}  // namespace qm::repo::commands
