/*
 * Explains a merge conflict or proposes a merged file, each with one completion over the base,
 * ours and theirs versions. Both entry points take the same path: settle provider and model, read
 * the sides, cut each side to its prompt budget, complete, then pick string members out of the
 * JSON answer. They differ in how they treat a poor answer: the explainer shows the raw text,
 * while the resolver fails without a merged body. The merged text is only returned; nothing here
 * writes to the repository.
 */
#include "features/ai/assist/conflict_help.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/code_review.hpp"
#include "features/ai/assist/repo_source_files.hpp"
#include "git/conflicts.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kExplainSystem = "You explain merge conflicts to a busy engineer. Be precise. No em-dashes.";

// This text is a fmt format string, so the braces of the JSON shape are doubled and the single
// pairs take the three sides.
constexpr std::string_view kExplainUser =
    "Explain this merge conflict in plain English. Output JSON ONLY:\n"
    "{{\"ours\":\"<one paragraph>\",\"theirs\":\"<one paragraph>\",\"collision\":\"<one paragraph>\"}}\n\n"
    "=== BASE ===\n{}\n\n=== OURS ===\n{}\n\n=== THEIRS ===\n{}";

// Used as plain text and never formatted, so its braces stand single; doubling them would send
// doubled braces to the model.
constexpr std::string_view kResolveSystem =
    "You merge code conflicts conservatively. Output JSON ONLY:\n"
    "{\"merged\":\"<full file body>\",\"rationale\":\"...\",\"confidence\":\"high|medium|low\"}\n\n"
    "Keep behaviour from BOTH sides whenever possible. Do not invent new logic. No em-dashes.";

constexpr std::string_view kResolveUser =
    "Merge the conflict in {} ({} format).\n\n=== BASE ===\n{}\n\n=== OURS ===\n{}\n\n=== THEIRS ===\n{}";

constexpr std::string_view kNoMergedBody = "AI returned no merged body; aborting (the in-place resolver still works)";

// Counts line positions, not lines printed: 200 positions that all differ can give 400 lines.
constexpr std::size_t kPreviewPositions = 200;

// The three sides of the conflict, absent ones empty.
struct ConflictSides {
    std::string base;
    std::string ours;
    std::string theirs;
};

// Reads the stages of the conflicted file. The versions' reader also reads the working file
// whole, so a FIFO or a device standing there (or behind a link) would hold it: such a path is
// refused first. Paths the reader refuses by themselves are left to it.
ConflictSides read_sides(const std::string& repo, const std::string& file, std::string_view binary_refusal) {
    // Only this one error stops the call here, and it is recognised by its exact wording. If
    // read_repo_file words it differently, the refusal no longer happens and the reader below is
    // reached.
    if (auto probe = read_repo_file(repo, file, 0); !probe && probe.error() == "not a regular file")
        throw AppError::invalid(fmt::format("the conflicted file is not a regular file: {}", file));
    git::ConflictVersions versions = git::read_conflict_versions(repo, file);
    if (versions.binary) throw AppError::invalid(std::string(binary_refusal));
    // A stage can be missing, for instance the base when both branches added the file. It becomes
    // empty text, which from here on looks the same as an empty file.
    return {versions.base.value_or(""), versions.ours.value_or(""), versions.theirs.value_or("")};
}

// The JSON object of an answer; an empty object when the candidate is no JSON object.
nlohmann::json answer_object(std::string_view answer) {
    // Parsing does not throw. Malformed JSON gives a discarded value, which is not an object, so
    // it ends up like an array or a number: as an empty object in which every lookup finds
    // nothing.
    nlohmann::json value = nlohmann::json::parse(extract_json_candidate(answer), nullptr, false);
    return value.is_object() ? value : nlohmann::json::object();
}

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
    // A member of another type, null included, is treated like an absent one, so callers need just
    // one default for both.
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string_view conflict_format_of(std::string_view path) {
    // Lowered first so that the case of the extension does not matter: "Config.YML" gives "yaml".
    // The "text" result also decides the system prompt and the feature name in resolve_conflict.
    const std::string lower = utf8::to_lower(path);
    if (lower.ends_with(".json")) return "json";
    if (lower.ends_with(".yaml") || lower.ends_with(".yml")) return "yaml";
    if (lower.ends_with(".toml")) return "toml";
    if (lower.ends_with(".ipynb")) return "ipynb";
    return "text";
}

// Compares the texts position by position and does not realign after an insertion. With ours "a",
// "b" and merged "x", "a", "b" the output is "- a", "+ x", "- b", "+ a", "+ b", although only one
// line was added.
std::string conflict_diff_preview(std::string_view ours, std::string_view merged) {
    const std::vector<std::string_view> left = text_lines(ours);
    const std::vector<std::string_view> right = text_lines(merged);
    const std::size_t positions = std::max(left.size(), right.size());
    std::string out;
    for (std::size_t i = 0; i < positions; ++i) {
        // Tested before the position is printed, so texts of exactly 200 lines get no elision
        // note.
        if (i == kPreviewPositions) {
            out += "[... more lines elided ...]\n";
            break;
        }
        // Past its end the shorter text counts as empty lines. An empty line facing such a
        // position therefore prints as unchanged, and an empty side of a differing pair prints no
        // line of its own.
        const std::string_view a = i < left.size() ? left[i] : std::string_view();
        const std::string_view b = i < right.size() ? right[i] : std::string_view();
        if (a == b) {
            out += fmt::format("  {}\n", a);
            continue;
        }
        if (!a.empty()) out += fmt::format("- {}\n", a);
        if (!b.empty()) out += fmt::format("+ {}\n", b);
    }
    return out;
}

// The budget applies to each side separately, so a long base does not shorten ours or theirs.
std::string conflict_side_for_prompt(std::string_view side) { return truncate_for_prompt(side, kConflictSideBudget); }

ConflictExplainerOutput explain_conflict(const std::shared_ptr<call::AppHandle>& app,
                                         const ConflictExplainerInput& input) {
    // Settled before read_sides, so a provider that is refused fails the call before the
    // repository is read.
    const ProviderKind kind = resolve_feature_provider(input.provider, FrameForm::other);
    const std::string model = model_as_sent(input.model, kind);
    const ConflictSides sides = read_sides(input.repo, input.file, "binary file; nothing to explain in English");

    // The sides go in as arguments, so braces in the file's text are copied and not read as
    // placeholders.
    std::string user = fmt::format(fmt::runtime(kExplainUser), conflict_side_for_prompt(sides.base),
                                   conflict_side_for_prompt(sides.ours), conflict_side_for_prompt(sides.theirs));
    FeatureAnswer answer = complete_feature(app, kind, model,
                                            FeaturePrompt{.feature = "ai-conflict-explain",
                                                          .system = std::string(kExplainSystem),
                                                          .user = std::move(user),
                                                          .max_tokens = 700,
                                                          .temperature = 0.2F,
                                                          .repo = input.repo});

    const nlohmann::json object = answer_object(answer.text);
    ConflictExplainerOutput out;
    out.file = input.file;
    out.ours_summary = string_member(object, "ours").value_or("");
    out.theirs_summary = string_member(object, "theirs").value_or("");
    // Without a usable "collision" the whole answer is shown in its place, so a reply in plain
    // prose still reaches the user. The other two summaries just stay empty.
    out.collision = string_member(object, "collision").value_or(answer.text);
    out.provider = std::move(answer.provider);
    out.model = std::move(answer.model);
    return out;
}

ConflictResolverOutput resolve_conflict(const std::shared_ptr<call::AppHandle>& app,
                                        const ConflictResolverInput& input) {
    const ProviderKind kind = resolve_feature_provider(input.provider, FrameForm::other);
    const std::string model = model_as_sent(input.model, kind);
    const ConflictSides sides =
        read_sides(input.repo, input.file, "binary file; AI resolver only handles text formats");

    const std::string_view format = conflict_format_of(input.file);
    std::string system(kResolveSystem);
    // Structured formats get an extra instruction that names the format twice through {0}; for a
    // .toml file it asks for valid toml output.
    if (format != "text") system += fmt::format("\n\nThis file is {0} format. Produce valid {0} output.", format);
    std::string user = fmt::format(fmt::runtime(kResolveUser), input.file, format, conflict_side_for_prompt(sides.base),
                                   conflict_side_for_prompt(sides.ours), conflict_side_for_prompt(sides.theirs));
    // The feature name follows the format: a .json file runs as "ai-conflict-3way", a .cpp file as
    // "ai-conflict-resolve".
    FeatureAnswer answer =
        complete_feature(app, kind, model,
                         FeaturePrompt{.feature = format == "text" ? "ai-conflict-resolve" : "ai-conflict-3way",
                                       .system = std::move(system),
                                       .user = std::move(user),
                                       .max_tokens = 2000,
                                       .temperature = 0.1F,
                                       .repo = input.repo});

    const nlohmann::json object = answer_object(answer.text);
    std::string merged = string_member(object, "merged").value_or("");
    // Stops on an answer that is no JSON object and on a "merged" that is absent, not a string or
    // empty, so a returned result has a body.
    if (merged.empty()) throw AppError::other(std::string(kNoMergedBody));

    ConflictResolverOutput out;
    out.file = input.file;
    // Has to come before the move of `merged` on the next line. It compares with the full ours
    // version, not with the shortened text the model was given.
    out.diff_preview = conflict_diff_preview(sides.ours, merged);
    out.merged_text = std::move(merged);
    out.rationale = string_member(object, "rationale").value_or("");
    // Lowered but not checked against the three words asked for: "High" becomes "high", and any
    // other string passes through. "medium" is used only when the member is missing or not a
    // string.
    out.confidence = utf8::to_lower(string_member(object, "confidence").value_or("medium"));
    out.provider = std::move(answer.provider);
    out.model = std::move(answer.model);
    return out;
}

}  // namespace qm::ai
