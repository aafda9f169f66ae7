#include "features/ai/assist/pr_diff.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "git/diff.hpp"
#include "git/file_status.hpp"
#include "git/runner.hpp"

namespace qm::ai {
namespace {

// The range diff's output, or nothing when Git did not succeed. The range goes behind
// --end-of-options, so a ref such as "--output=x" names a revision (and fails) instead of
// becoming an option. It is git's own patch with its a/ and b/ names, which the redaction and
// the title fallback read, whatever diff program or path prefixes the user has set.
std::string range_diff(const std::string& repo, const std::string& base, const std::string& source) {
    git::GitOutput out;
    try {
        out = git::run_git(repo, {"diff", "--no-color", "--no-ext-diff", "--end-of-options", fmt::format("{}...{}", base, source)},
                           {.config = {{"diff.noprefix", "false"}, {"diff.mnemonicPrefix", "false"}}});
    } catch (const AppError& e) {
        throw AppError::other(e.text());
    }
    if (out.exit_code != 0) return {};
    return std::move(out.stdout);
}

// Appends `patch` within the budget; false when it had to be cut (the walk ends there).
bool append_patch(std::string& text, const std::string& patch) {
    const std::size_t room = text.size() < kPromptDiffBudget ? kPromptDiffBudget - text.size() : 0;
    if (patch.size() > room) {
        text += utf8_prefix(patch, room);
        text += kTruncationMark;
        return false;
    }
    text += patch;
    text += '\n';
    return true;
}

std::optional<std::string> file_diff(const std::string& repo, const std::string& path, bool staged) {
    try {
        return git::repo_file_diff(repo, path, staged, git::PathMatch::literal);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::string working_state_diff(const std::string& repo) {
    const git::FileStatusGroups groups = git::repo_file_statuses(repo);
    std::string text;
    for (const auto* group : {&groups.staged, &groups.unstaged}) {
        for (const git::FileEntry& entry : *group) {
            if (text.size() >= kPromptDiffBudget) return text;
            if (auto patch = file_diff(repo, entry.path, true)) {
                text += fmt::format(fmt::runtime(kStagedSectionHeader), entry.path);
                if (!append_patch(text, *patch)) return text;
            }
            auto patch = file_diff(repo, entry.path, false);
            if (patch && !patch->empty()) {
                text += fmt::format(fmt::runtime(kWorkingSectionHeader), entry.path);
                if (!append_patch(text, *patch)) return text;
            }
        }
    }
    return text;
}

}  // namespace

std::string pr_diff_text(const std::string& repo, const std::optional<std::string>& base_ref,
                         const std::optional<std::string>& source_ref) {
    std::string text;
    if (base_ref) text = range_diff(repo, *base_ref, source_ref.value_or("HEAD"));
    if (utf8::trim_white_space(text).empty()) text = working_state_diff(repo);
    if (text.size() > kPromptDiffBudget) return truncate_for_prompt(text, kPromptDiffBudget);
    return text;
}

PrChange pr_change_for(const PrInput& input, std::string_view blank_message) {
    const ProviderKind provider = resolve_feature_provider(input.provider, FrameForm::other);
    std::string model = frame_model(FrameForm::other, input.model, provider);
    std::string diff = pr_diff_text(input.repo, input.base_ref, input.source_ref);
    if (utf8::trim_white_space(diff).empty()) throw AppError::invalid(std::string(blank_message));
    return {provider, std::move(model), std::move(diff)};
}

}  // namespace qm::ai
