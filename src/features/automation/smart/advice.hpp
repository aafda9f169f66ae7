#pragma once
// Advice and tidying the repository view offers: a stash labelled with the branch's ticket key,
// a pull-request preview against a base, merge or rebase strategy, the next version, and
// conflicts whose two sides agree up to white space. All read the repository through `git`;
// only the stash and a settled conflict change it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/ai/assist_feature_records.hpp"
#include "features/automation/smart/result_records.hpp"

namespace qm::automation::smart {

// ---- ticket stash ----
TicketStashSuggestion detect_ticket_label(const std::string& repo);
TicketStashResult ticket_stash_apply(const std::string& repo, const std::optional<std::string>& label_override);

// ---- pull-request preview ----
// Throws Invalid for a base that begins with "-".
ai::PrDescriptionDraft pr_update_preview(const std::string& repo, const std::optional<std::string>& base);

// ---- strategy ----
StrategyAdvice merge_strategy_advise(const std::string& repo, const std::string& base, const std::string& head);
StrategyAdvice rebase_strategy_advise(const std::string& repo, const std::string& base, const std::string& head);

// ---- version bump ----
std::optional<std::string> read_version_from_file(const std::filesystem::path& path);
std::string bump_semver(std::string_view current, std::string_view bump);
VersionBumpAdvice version_bump_advise(const std::string& repo, const std::optional<std::string>& base_ref);

// ---- conflicts ----
struct ClassifiedConflict {
    std::optional<std::string> settled;
    std::string kind;  // "no-conflict", "identical", "whitespace", "complex"
};
// Settles the conflict blocks of a file's text when each one's sides agree up to white space.
// The settled text keeps each line's own ending (CRLF, LF, or none on a last line).
ClassifiedConflict classify_conflict_text(std::string_view text);
std::vector<AutoConflictEntry> conflict_auto_scan(const std::string& repo);
AutoConflictApplyResult conflict_auto_apply(const std::string& repo, const std::string& path);

}  // namespace qm::automation::smart
