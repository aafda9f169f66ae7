#pragma once
// What the editor's four patch commands read out of the AI's reply (a title, a summary, one entry
// per file with its unified diff, the AI's blockers and warnings) and the proposal they answer the
// window: the same, each path checked, each diff split into hunks with their counts. A proposal
// is shown, never applied by these commands.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ide/refactor_records.hpp"

namespace qm::ai {

// One file of the reply; every field but `rel_path` may be left out (null is refused).
struct PatchFilePayload {
    std::string rel_path;
    std::string change_type = "modify";
    std::string summary;
    std::string diff;
    std::vector<std::string> blockers;
    std::vector<std::string> warnings;

    bool operator==(const PatchFilePayload&) const = default;
};

constexpr auto record_fields(const PatchFilePayload*) {
    using namespace records;
    using R = PatchFilePayload;
    return record<R>("PatchFilePayload", req("rel_path", &R::rel_path), def("change_type", &R::change_type),
                     def("summary", &R::summary), def("diff", &R::diff), def("blockers", &R::blockers),
                     def("warnings", &R::warnings))
        .settings_rules();
}

// The reply as the patch-mode system prompt asks for it.
struct PatchPayload {
    std::string title;
    std::string summary;
    std::vector<PatchFilePayload> files;
    std::vector<std::string> blockers;
    std::vector<std::string> warnings;

    bool operator==(const PatchPayload&) const = default;
};

constexpr auto record_fields(const PatchPayload*) {
    using namespace records;
    using R = PatchPayload;
    return record<R>("PatchPayload", def("title", &R::title), def("summary", &R::summary), def("files", &R::files),
                     def("blockers", &R::blockers), def("warnings", &R::warnings))
        .settings_rules();
}

// One hunk of a proposed diff: the refactor preview's hunk, its counts always set here.
using IdeAiProposalHunk = ide::IdeRefactorPreviewHunk;

struct IdeAiProposalFile {
    std::string rel_path;     // normalised
    std::string change_type;  // "create", "delete", "rename" or "modify"
    std::string summary;
    std::string diff;  // as the AI wrote it, line ends and all
    std::vector<IdeAiProposalHunk> hunks;
    std::vector<std::string> blockers;
    std::vector<std::string> warnings;

    bool operator==(const IdeAiProposalFile&) const = default;
};

constexpr auto record_fields(const IdeAiProposalFile*) {
    using namespace records;
    using R = IdeAiProposalFile;
    return record<R>("IdeAiProposalFile", req("rel_path", &R::rel_path), req("change_type", &R::change_type),
                     req("summary", &R::summary), req("diff", &R::diff), req("hunks", &R::hunks),
                     req("blockers", &R::blockers), req("warnings", &R::warnings));
}

struct IdeAiPatchProposal {
    std::string id;  // a fresh version-4 UUID per call, kept nowhere
    std::string repo_path;
    std::string action;
    std::string title;
    std::string summary;
    std::vector<IdeAiProposalFile> files;
    std::uint32_t total_files = 0;
    std::uint32_t total_edits = 0;
    std::vector<std::string> blockers;
    std::vector<std::string> warnings;
    std::string provider;
    std::string model;
    std::string audit_id;
    std::string provider_source;
    bool routed = false;

    bool operator==(const IdeAiPatchProposal&) const = default;
};

constexpr auto record_fields(const IdeAiPatchProposal*) {
    using namespace records;
    using R = IdeAiPatchProposal;
    return record<R>("IdeAiPatchProposal", req("id", &R::id), req("repo_path", &R::repo_path),
                     req("action", &R::action), req("title", &R::title), req("summary", &R::summary),
                     req("files", &R::files), req("total_files", &R::total_files),
                     req("total_edits", &R::total_edits), req("blockers", &R::blockers),
                     req("warnings", &R::warnings), req("provider", &R::provider), req("model", &R::model),
                     req("audit_id", &R::audit_id), req("provider_source", &R::provider_source),
                     req("routed", &R::routed));
}

}  // namespace qm::ai
