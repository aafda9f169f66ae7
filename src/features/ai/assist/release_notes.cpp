/*
 * Builds one prompt from a style instruction and a bulleted list, asks the model once and returns
 * its text with the long dashes replaced. The list comes from the caller's items or, when there
 * are none, from the commit log. Both list builders produce the same "- " shape, so the prompt
 * does not depend on the source.
 */
#include "features/ai/assist/release_notes.hpp"

#include <fmt/format.h>

#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/pr_texts.hpp"
#include "git/log.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kReleaseNotesSystem =
    "You write release notes. No em-dashes. No filler. Pull facts only from the items provided.";

}  // namespace

std::string release_note_items_text(const std::vector<ReleaseNoteItem>& items) {
    std::string out;
    for (const ReleaseNoteItem& item : items) {
        // The line feed goes before each entry but the first, so the text neither starts nor ends
        // with a separator.
        if (!out.empty()) out += '\n';
        out += "- ";
        out += item.title;
        if (item.body.empty()) continue;
        out += "\n  ";
        // Indents the body so that it stays inside its bullet: "a\nb" becomes "  a\n  b" below the
        // title.
        for (char c : item.body) {
            out += c;
            if (c == '\n') out += "  ";
        }
    }
    return out;
}

std::string release_note_commits_text(const std::vector<git::CommitInfo>& commits) {
    std::string out;
    for (const git::CommitInfo& commit : commits) {
        if (!out.empty()) out += '\n';
        out += fmt::format("- {} ({})", commit.summary, commit.short_oid);
    }
    return out;
}

std::string_view release_notes_instruction(const std::optional<std::string>& style) {
    // Only a missing style counts as "user-facing". An empty string or "User-Facing" matches none
    // of the cases and gets the last line. The returned views point at literals, so they outlive
    // the style.
    const std::string_view chosen = style ? std::string_view(*style) : std::string_view("user-facing");
    if (chosen == "user-facing")
        return "Write release notes for end users. Friendly headline + bulleted highlights. No commit hashes.";
    if (chosen == "developer")
        return "Write developer-facing release notes. Group by topic. Include behavior changes and deprecations.";
    if (chosen == "marketing") return "Write a tight customer-facing announcement, 1 paragraph + 3 bullets.";
    return "Write user-facing release notes.";
}

PrReleaseNotes draft_release_notes(const std::shared_ptr<call::AppHandle>& app, const ReleaseNotesInput& input) {
    // Resolved before the log is read, so an unknown provider fails without touching the
    // repository.
    const ProviderKind kind = resolve_feature_provider(input.provider, FrameForm::other);
    const std::string model = model_as_sent(input.model, kind);
    // Notes written from nothing would be invented: a repository that cannot be read is an error
    // here, not an empty list.
    const std::string items = input.items.empty()
                                  ? release_note_commits_text(git::repo_commit_log(input.repo, kReleaseNotesLogLimit))
                                  : release_note_items_text(input.items);

    const FeaturePrompt prompt{
        .feature = "ai-pr-release-notes",
        .system = std::string(kReleaseNotesSystem),
        .user = fmt::format("{}\n\nItems:\n{}", release_notes_instruction(input.style), items),
        .max_tokens = 700,
        .temperature = 0.3F,
        .repo = input.repo,
    };
    FeatureAnswer answer = complete_feature(app, kind, model, prompt);
    // The system prompt asks for no em-dashes but cannot force it, so the answer is cleaned here
    // too. The answer is not const so that its provider and model can be moved out.
    return PrReleaseNotes{replace_long_dashes(answer.text), std::move(answer.provider), std::move(answer.model)};
}

}  // namespace qm::ai
