#pragma once
// The fleet source of one add-on command, prepared for its invocation: the gate asked and the
// outcome audited under the registry lock, the read of every saved repository itself outside it,
// so one long fleet read never stalls the other add-on operations.
#include <string_view>
#include <vector>

#include "features/addons/host/host.hpp"
#include "features/addons/invocation_records.hpp"
#include "features/addons/sources/result_locations.hpp"

namespace qm::addons {

struct FleetPreparation {
    std::vector<NamedValue> arguments;
    // Every saved repository that is a folder now, in the settings' order (for the result
    // locations); empty when the command declares no fleet source.
    std::vector<ScopedRepository> repositories;
};

// The arguments with the fleet argument replaced by the fleet text. A command the add-on does
// not declare, or one without a fleet source, leaves the arguments as they are. The gate's
// refusal and the read's failure (AppError Invalid with its sentence) are thrown.
FleetPreparation prepare_fleet_source(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                      std::vector<NamedValue> arguments);

}  // namespace qm::addons
