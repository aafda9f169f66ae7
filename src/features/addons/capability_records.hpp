/*
 * Defines the closed set of add-on capabilities and ties each one to the text used for it in
 * records.
 */
#pragma once
// The capabilities an add-on can ask for, approve or need for one of its commands, each written
// and read as its dotted name, compared exactly.
#include <cstdint>

#include "core/records/fields.hpp"

namespace qm::addons {

// Some members, such as WorkspaceWrite and AiRequest, are refused by
// unsupported_capability_message; having them here lets such a request be read and then turned
// down with a sentence that names it.
enum class CapabilityId : std::uint8_t {
    WorkspaceRead,
    WorkspaceWrite,
    GitRead,
    GitWrite,
    TaskRun,
    NetworkDomain,
    DatabaseConnect,
    SecretUse,
    AiRequest,
    EvidenceWrite,
};

// The pointer parameter has no name and is never read: its type alone selects this overload. A new
// enumerator needs its own row here, or it has no spelling to be written or read with.
constexpr auto keyword_spellings(const CapabilityId*) {
    return records::keyword<CapabilityId>("CapabilityId", {
                                                              {CapabilityId::WorkspaceRead, "workspace.read"},
                                                              {CapabilityId::WorkspaceWrite, "workspace.write"},
                                                              {CapabilityId::GitRead, "git.read"},
                                                              {CapabilityId::GitWrite, "git.write"},
                                                              {CapabilityId::TaskRun, "task.run"},
                                                              {CapabilityId::NetworkDomain, "network.domain"},
                                                              {CapabilityId::DatabaseConnect, "database.connect"},
                                                              {CapabilityId::SecretUse, "secret.use"},
                                                              {CapabilityId::AiRequest, "ai.request"},
                                                              {CapabilityId::EvidenceWrite, "evidence.write"},
                                                          });
}

}  // namespace qm::addons
