/*
 * Reads the absolute `path` from the call and hands answer_job a closure with its own copy, which
 * imports the report there.
 */
#include "features/advanced/scan_import/commands/scan_import_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "features/advanced/scan_import/sca_import.hpp"

namespace qm::advanced::commands {

call::Answer sca_parse_report(call::Call& call) {
    auto path = call::Args(call).abs_path("path");
    return qm::call::answer_job([path] { return import_sca_report(path); });
}

}  // namespace qm::advanced::commands
