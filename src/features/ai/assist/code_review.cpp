/*
 * Builds review prompts for a diff or a single file and turns the model's reply into findings and
 * a summary. review_diff and review_file follow the same path: settle provider and model, obtain
 * the text, look up the style guide if asked, call complete_feature once, then parse. Input errors
 * are thrown before that call, so a blank diff or an unreadable file costs no completion. After
 * it, a reply of the wrong shape is kept as the summary instead of failing. The only shared data
 * are constant tables and prompt texts.
 */
#include "features/ai/assist/code_review.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/pr_diff.hpp"
#include "features/ai/assist/pr_self_review.hpp"
#include "features/ai/assist/repo_source_files.hpp"
#include "features/ai/assist/review_comments.hpp"
#include "features/ai/model_selection.hpp"

namespace qm::ai {
namespace {

// parse_review_answer looks up "comments" and "summary" by these exact names, so a key renamed
// here has to be renamed there as well.
constexpr std::string_view kAnswerInstructions =
    "\n\nRespond with strict JSON only:\n"
    "{\"comments\":[{\"severity\":\"high|medium|low|info\",\"file\":\"path or null\",\"line\":<int or null>,"
    "\"message\":\"...\",\"suggestion\":\"...\"}],\"summary\":\"...\"}\n\nNo em-dashes anywhere.";

constexpr std::string_view kStyleGuideHeading = "\n\nProject STYLE.md (ground truth):\n";

constexpr std::string_view kDiffUserPrompt =
    "Review the following diff and respond with the JSON schema described in the system message.\n\nDiff:\n";

// The extra paragraph comes after the JSON. When it holds no braces, the span from the first "{"
// to the last "}" leaves it out, and it reaches the report only if the whole answer has to serve
// as the summary.
constexpr std::string_view kFileUserPrompt =
    "Review this file. Respond with the JSON schema from the system message. After the JSON, append a "
    "one-paragraph markdown summary on a single line of plain text.\n\nFile: ";

struct Persona {
    std::string_view pass;
    std::string_view sentence;
    std::string_view feature;
};

// One entry ties a pass to both its system sentence and its feature name, so a pass added here is
// picked up by review_system_prompt and review_diff_feature together.
constexpr Persona kPersonas[] = {
    {"security",
     "You are a security-focused reviewer. Look for SQL/command injection, broken auth, weak crypto, hard-coded "
     "secrets, deserialization issues, missing input validation, path traversal, IDOR.",
     "ai-review-security"},
    {"performance",
     "You are a performance-focused reviewer. Look for O(n^2), N+1 queries, sync IO in hot paths, unnecessary "
     "allocations, missing pagination, no caching of expensive calls.",
     "ai-review-perf"},
    {"a11y",
     "You are an accessibility reviewer for web UI. Look for missing alt text, missing aria labels, color-contrast "
     "risks, keyboard traps, missing focus styles, missing semantic HTML.",
     "ai-review-a11y"},
};

constexpr Persona kGeneralPersona{
    "review",
    "You are a careful senior reviewer. Comment on bugs, missing edge cases, unsafe patterns, dead code, and "
    "unclear naming. Be specific.",
    "ai-review-diff"};

// The match is exact, so "Security" gets the general persona, as does "review", which is not in
// the table. The reference points at static data and stays valid after the call.
const Persona& persona_of(std::string_view pass) {
    for (const Persona& p : kPersonas)
        if (p.pass == pass) return p;
    return kGeneralPersona;
}

constexpr float kReviewTemperature = 0.2F;
// An answer that stops at this cap may lack its closing braces; it then fails to parse and is
// returned whole as the summary.
constexpr std::uint32_t kReviewMaxTokens = 1500;

// The end of the longest prefix of at most `limit` bytes that does not stop inside a character.
// `bytes` may hold a few bytes past the limit (a bounded read), so the character the limit falls
// in may be incomplete: it is left out whole.
std::size_t character_boundary(std::string_view bytes, std::size_t limit) {
    if (bytes.size() <= limit) return bytes.size();
    std::size_t end = limit;
    // `bytes[end]` is the first byte left out; while it is a continuation byte (10xxxxxx) the cut
    // would split a character. For "abcé" in five bytes and a limit of 4, byte 4 is the second
    // half of "é", so `end` steps back to 3 and "abc" remains. Three steps suffice because a UTF-8
    // character has at most three continuation bytes.
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80; ++back) --end;
    return end;
}

// A bounded read's text: whole when it fit, else cut at the limit on a character boundary; none
// when what was read is not UTF-8.
std::optional<std::string> bounded_text(const RepoFileBytes& read, std::size_t limit) {
    std::string_view text = read.bytes;
    // The cut comes before the validity check: a character split by the bounded read would
    // otherwise make a good file count as not UTF-8.
    if (read.truncated) text = text.substr(0, character_boundary(text, limit));
    if (!utf8::is_valid(text)) return std::nullopt;
    return std::string(text);
}

ProviderKind review_provider(const std::string& provider) {
    return resolve_feature_provider(provider, FrameForm::other);
}

// Shared by both reviews, so they differ in feature name and texts but not in token cap or
// temperature.
FeaturePrompt review_prompt(std::string_view feature, std::string system, std::string user, const std::string& repo) {
    return FeaturePrompt{.feature = std::string(feature),
                         .system = std::move(system),
                         .user = std::move(user),
                         .max_tokens = kReviewMaxTokens,
                         .temperature = kReviewTemperature,
                         .repo = repo};
}

}  // namespace

std::string review_model(ProviderKind kind, const std::optional<std::string>& requested) {
    if (requested) {
        std::string_view trimmed = utf8::trim_white_space(*requested);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    // Only AppError is absorbed here; any other exception leaves the function.
    try {
        std::string chosen = model_for_provider(kind);
        std::string_view trimmed = utf8::trim_white_space(chosen);
        if (!trimmed.empty()) return std::string(trimmed);
    } catch (const AppError&) {
        // The picker's file could not be read: the provider's own default serves.
    }
    return std::string(provider_default_model(kind));
}

std::optional<std::string> find_style_guide(const std::string& repo) {
    for (std::string_view candidate : kStyleGuideFiles) {
        auto read = read_repo_file(repo, candidate, kStyleGuideBudget);
        if (!read) continue;
        // A candidate that was read but is not UTF-8 does not end the search; the next name is
        // tried.
        if (auto text = bounded_text(*read, kStyleGuideBudget)) return text;
    }
    return std::nullopt;
}

std::string review_system_prompt(std::string_view pass, const std::optional<std::string>& style_guide) {
    std::string out(persona_of(pass).sentence);
    out += kAnswerInstructions;
    // Tests presence, not content: an empty guide file still adds the heading, with nothing below
    // it.
    if (style_guide) {
        out += kStyleGuideHeading;
        out += *style_guide;
    }
    return out;
}

// The view points into the persona table, so it outlives the `pass` argument.
std::string_view review_diff_feature(std::string_view pass) { return persona_of(pass).feature; }

// The same reading as the self-review's: one rule for every JSON answer of the reviews.
std::string extract_json_candidate(std::string_view answer) { return extract_json_object(answer); }

ReviewAnswer parse_review_answer(std::string_view answer) {
    // With exceptions switched off, a parse failure yields a discarded value, which is not an
    // object and so takes the same way out as a bare array or number. "Looks fine" comes back as
    // the summary, with no comments.
    nlohmann::json value = nlohmann::json::parse(extract_json_candidate(answer), nullptr, false);
    ReviewAnswer out;
    if (!value.is_object()) {
        out.summary = std::string(answer);
        return out;
    }
    // Each key is judged alone: {"comments":"none","summary":"ok"} gives no comments but keeps
    // "ok", while an object with good comments and no summary string keeps them and takes the full
    // answer as its summary.
    if (auto comments = value.find("comments"); comments != value.end() && comments->is_array())
        out.comments = review_comments_from_json(*comments);
    if (auto summary = value.find("summary"); summary != value.end() && summary->is_string())
        out.summary = summary->get<std::string>();
    else
        out.summary = std::string(answer);
    return out;
}

std::string review_file_report(std::string_view file, std::string_view summary,
                               const std::vector<AiReviewFinding>& findings) {
    std::string lines;
    for (const AiReviewFinding& f : findings) {
        // Breaks go between findings, not after the last one. Without findings, the "### Findings"
        // heading stands with nothing under it.
        if (!lines.empty()) lines += '\n';
        lines += fmt::format("- **{}** {}", f.severity, f.message);
        if (f.suggestion) lines += fmt::format("\n  Suggestion: {}", *f.suggestion);
    }
    return fmt::format("## Review of `{}`\n\n{}\n\n### Findings\n{}", file, summary, lines);
}

AiReviewDiffResult review_diff(const std::shared_ptr<call::AppHandle>& app, const ReviewDiffInput& input) {
    const ProviderKind kind = review_provider(input.provider);
    const std::string model = review_model(kind, input.model);
    const std::string diff = pr_diff_text(input.repo, input.base_ref, input.source_ref);
    if (utf8::trim_white_space(diff).empty()) throw AppError::invalid("no diff to review");
    const std::optional<std::string> guide =
        input.use_style_guide ? find_style_guide(input.repo) : std::optional<std::string>();
    // "review" has no entry of its own in the table and so selects the general persona.
    const std::string pass = input.pass.value_or("review");

    std::string user(kDiffUserPrompt);
    user += diff;
    FeatureAnswer answer =
        complete_feature(app, kind, model,
                         review_prompt(review_diff_feature(pass), review_system_prompt(pass, guide), user, input.repo));
    ReviewAnswer parsed = parse_review_answer(answer.text);
    return AiReviewDiffResult{std::move(parsed.comments), std::move(parsed.summary), std::move(answer.provider),
                              std::move(answer.model)};
}

AiReviewFileResult review_file(const std::shared_ptr<call::AppHandle>& app, const ReviewFileInput& input) {
    const ProviderKind kind = review_provider(input.provider);
    const std::string model = review_model(kind, input.model);

    auto read = read_repo_file(input.repo, input.file, kReviewedFileBudget);
    if (!read) {
        // A refusal of the path itself is reported as such; only a path inside the repository
        // that names nothing is "not found".
        const std::string& reason = read.error();
        // These strings are compared with the reasons read_repo_file reports. If the wording
        // changes there, a refused path falls through to the checks below and is reported as Other
        // instead of Invalid.
        if (reason == "path must be relative to the repository" || reason == "path leaves the repository" ||
            reason == "not a regular file")
            throw AppError::invalid(fmt::format("cannot review {}: {}", input.file, reason));
        std::error_code ec;
        // The error_code overload does not throw; when the path cannot be examined it returns
        // false, and the result is "file not found" too.
        if (!std::filesystem::exists(std::filesystem::path(input.repo) / input.file, ec))
            throw AppError::other(fmt::format("file not found: {}", input.file));
        throw AppError::other(fmt::format("cannot read {}: {}", input.file, reason));
    }
    std::optional<std::string> text = bounded_text(*read, kReviewedFileBudget);
    if (!text) throw AppError::other(fmt::format("cannot read {}: the file is not valid UTF-8 text", input.file));
    // Added after the cut and the UTF-8 check, so the text sent can exceed kReviewedFileBudget by
    // the length of the mark.
    if (read->truncated) *text += kTruncationMark;

    const std::optional<std::string> guide =
        input.use_style_guide ? find_style_guide(input.repo) : std::optional<std::string>();
    std::string user(kFileUserPrompt);
    user += input.file;
    user += "\n\n";
    user += *text;
    FeatureAnswer answer = complete_feature(
        app, kind, model, review_prompt("ai-review-file", review_system_prompt("review", guide), user, input.repo));
    ReviewAnswer parsed = parse_review_answer(answer.text);
    // The report must be built while `parsed` is intact, because the return below moves its
    // comments into the result.
    std::string markdown = review_file_report(input.file, parsed.summary, parsed.comments);
    return AiReviewFileResult{input.file, std::move(markdown), std::move(parsed.comments), std::move(answer.provider),
                              std::move(answer.model)};
}

}  // namespace qm::ai
