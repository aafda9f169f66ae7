#pragma once
// Importing an outside dependency scanner's report.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// `path` (absolute); the report's findings as a list, audited.
call::Answer sca_parse_report(call::Call& call);

}  // namespace qm::advanced::commands
