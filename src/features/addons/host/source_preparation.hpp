#pragma once
// The input a command declares that the host gathers for it before its component runs: the
// files of the selected repository (workspace source), the paths changed in it (changed source)
// and what the add-on stored last time (state source); and, after a successful run, the state
// the result hands back. Each gate asks and audits under the registry lock; the reads of the
// repository run outside it, so one long read never stalls the other add-on operations.
// Input the caller already supplied under the source's argument (a value that is not empty and,
// for text, not blank) is passed on and nothing is read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/addons/host/host.hpp"
#include "features/addons/invocation_records.hpp"

namespace qm::addons {

struct WorkspacePreparation {
    std::vector<NamedValue> arguments;
    // The selected repository and its label, when the repository was read.
    std::optional<std::filesystem::path> repository;
    std::optional<std::string> repository_label;
    // "QVX left out ... from this read." when matching files were binary or too large.
    std::optional<std::string> note;
};

// The arguments with the workspace text under the source's argument, preceded by
// "qvx.skipped-files" when the read left files out. AppError Invalid "Open a repository in
// Quillmoor before running this analysis, or paste source into the fallback field." without a
// selected repository; the gate's refusal and the read's failure are thrown.
WorkspacePreparation prepare_workspace_source(ExtensionHost& host, const AddonRegistryEntry& entry,
                                              std::string_view command_id, std::vector<NamedValue> arguments,
                                              const std::optional<std::string>& repository);

// The arguments with the changed paths (one a line) under the source's argument. AppError Invalid
// "Open a repository in Quillmoor before selecting impacted tests, or paste a changed file list
// into the fallback field." without a selected repository.
std::vector<NamedValue> prepare_changed_source(ExtensionHost& host, const AddonRegistryEntry& entry,
                                               std::string_view command_id, std::vector<NamedValue> arguments,
                                               const std::optional<std::string>& repository);

// The arguments with the stored state under the source's argument, once the add-on may keep
// state ("evidence.write").
std::vector<NamedValue> prepare_state_source(ExtensionHost& host, const AddonRegistryEntry& entry,
                                             std::string_view command_id, std::vector<NamedValue> arguments);

// Stores the text the result holds under the state source's argument and audits the write; a
// result without such a text stores nothing.
void persist_state_source(ExtensionHost& host, const AddonRegistryEntry& entry, std::string_view command_id,
                          const CommandResult& result);

}  // namespace qm::addons
