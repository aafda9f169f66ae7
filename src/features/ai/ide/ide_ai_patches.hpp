#pragma once
// The editor's four patch commands (docblocks, a refactor of the selection, the fix of one
// diagnostic, tests for the selection): each gathers the code it is about, asks the AI for a
// unified diff per file and answers the proposal for the window to show. Nothing here writes a
// file or keeps the proposal.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/completion_result.hpp"
#include "features/ai/ide/ide_ai_patch_records.hpp"
#include "features/ai/ide/ide_ai_pipeline.hpp"
#include "features/ai/ide/ide_ai_request_records.hpp"

namespace qm::ai {

inline constexpr std::string_view kIdeAiPatchSystemPrompt =
    "You are the Quillmoor IDE patch assistant. Return strict JSON only with keys title, summary, files, blockers, "
    "and warnings. files is an array of objects with rel_path, change_type, summary, diff, blockers, and warnings. "
    "diff must be a unified diff for that file. Never write files and never claim changes were applied. Use an "
    "empty files array only when blockers explain why no patch is possible. No markdown fences. No em dashes.";

// One command of the family: its feature id (the routing's name for it), action id and limit.
struct IdeAiPatchAction {
    std::string_view feature;
    std::string_view action;
    std::uint32_t max_tokens = 0;
};

inline constexpr IdeAiPatchAction kDocblocksAction{"ide-ai-generate-docblocks", "generate_docblocks", 1600};
inline constexpr IdeAiPatchAction kRefactorAction{"ide-ai-refactor-selection", "refactor_selection", 2000};
inline constexpr IdeAiPatchAction kFixDiagnosticAction{"ide-ai-fix-diagnostic", "fix_diagnostic", 1800};
inline constexpr IdeAiPatchAction kGenerateTestsAction{"ide-ai-generate-tests", "generate_tests", 1800};

// The hunks of one file's diff: each "@@ " line and the lines up to the next, the start lines its
// "-" and "+" words name (none when unreadable), the added and deleted lines counted. Lines
// before the first hunk (file headers, prose) are passed over; "\r\n" reads as "\n".
std::vector<IdeAiProposalHunk> split_ide_ai_hunks(std::string_view diff);

// "create", "delete", "rename" or "modify" for the AI's change type (synonyms, case and blanks
// around ignored; anything unknown is a modification).
std::string ide_ai_change_type(std::string_view change_type);

// The proposal of one reply. Throws AppError Invalid: "AI response did not contain a JSON
// object", "AI patch preview was not valid JSON: {}", the relative-path rule's texts for a file,
// "AI patch preview did not include files or blockers".
IdeAiPatchProposal build_ide_ai_patch_proposal(std::string_view repo_root, std::string_view action,
                                               const IdeAiProviderChoice& choice, const CompletionResponse& answer);

// The patch-mode completion of a filled template, read into its proposal. Blocking.
IdeAiPatchProposal run_ide_ai_patch_completion(const std::shared_ptr<call::AppHandle>& app, std::string prompt,
                                               const IdeAiProviderChoice& choice, std::string repo_root,
                                               const IdeAiPatchAction& action);

// The numbered lines 18 around the diagnostic's line (line 1 when it has none) of the file.
// Throws the relative-path rule's texts, and Invalid "file '{}' is not readable UTF-8 text".
std::string read_ide_ai_diagnostic_window(const std::filesystem::path& root, std::string_view rel_path,
                                          std::optional<std::uint32_t> line);

// The diagnostic as indented JSON, every key present (absent ones null), in the record's order.
std::string diagnostic_prompt_json(const IdeAiDiagnosticInput& diagnostic);

// The commands' bodies, in their order of checks. Blocking: run them on the blocking pool.
IdeAiPatchProposal ide_ai_generate_docblocks(const std::shared_ptr<call::AppHandle>& app, const IdeAiDocblocksReq& req);
IdeAiPatchProposal ide_ai_refactor_selection(const std::shared_ptr<call::AppHandle>& app,
                                             const IdeAiRefactorSelectionReq& req);
IdeAiPatchProposal ide_ai_fix_diagnostic(const std::shared_ptr<call::AppHandle>& app, const IdeAiFixDiagnosticReq& req);
IdeAiPatchProposal ide_ai_generate_tests(const std::shared_ptr<call::AppHandle>& app,
                                         const IdeAiGenerateTestsReq& req);

}  // namespace qm::ai
