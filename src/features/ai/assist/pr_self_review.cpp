/*
 * Has a model review a pull request's diff and turns its loosely formatted reply into findings and
 * passed checks. pr_self_review obtains the diff, sweeps it for suspicious text, joins the hints
 * and the diff into one prompt, and hands the reply to read_self_review_answer. That reader first
 * cuts out the likely JSON, then takes over whatever has the expected type. A malformed reply
 * therefore gives empty lists, while failures to get the diff or the completion reach the caller
 * as exceptions.
 */
#include "features/ai/assist/pr_self_review.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/platform/text_case.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/assist/pr_diff.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kFence = "```";
constexpr std::string_view kJsonFence = "```json";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::ranges::any_of(parts, [&](std::string_view part) { return contains(text, part); });
}

// Works on the raw line, case-sensitively, and looks for plain text, not syntax. "-  if (p !=
// nullptr) {" counts because "nullptr" contains "null"; "-    if x is None:" counts through the
// second pair.
bool removes_null_check(std::string_view line) {
    return line.starts_with('-') &&
           ((contains(line, "if (") && contains(line, "null")) || (contains(line, "if ") && contains(line, "None")));
}

bool removes_test(std::string_view line) {
    return line.starts_with('-') && contains_any(line, {"test_", ".test.", "describe(", "it("});
}

// "sk-" is how the secret API keys of a widely used hosted AI service begin.
bool adds_secret(std::string_view line) {
    // The lower-cased copy is a temporary that lives until the whole expression ends, so the view
    // passed to contains_any stays valid.
    return line.starts_with('+') && contains_any(utf8::to_lower(line), {"sk-", "aws_secret", "api_key ="});
}

// The text between the fence mark ending at `open_end` and the next one, trimmed; none when no
// mark closes it.
std::optional<std::string> fenced(std::string_view text, std::size_t open_end) {
    // The search starts after the opening mark; starting at 0 would find that mark again.
    const std::size_t close = text.find(kFence, open_end);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(trim_text(text.substr(open_end, close - open_end)));
}

}  // namespace

std::vector<std::string> self_review_sweep(std::string_view diff) {
    const std::vector<std::string_view> lines = commit_text_lines(diff);
    const std::string lower = utf8::to_lower(diff);
    std::vector<std::string> hints;
    auto add_if = [&](bool tripped, std::string_view hint) {
        if (tripped) hints.emplace_back(hint);
    };
    add_if(std::ranges::any_of(lines, removes_null_check), kHintRemovedNullCheck);
    add_if(std::ranges::any_of(lines, removes_test), kHintRemovedTest);
    add_if(contains_any(lower, {"+console.log", "+println!", "+dbg!"}), kHintDebugPrint);
    add_if(contains_any(lower, {"+todo", "+fixme"}), kHintTodo);
    add_if(std::ranges::any_of(lines, adds_secret), kHintSecret);
    return hints;
}

std::string extract_json_object(std::string_view answer) {
    const std::string_view t = trim_text(answer);
    // The longer mark is tested first because it also begins with the plain one; the other way
    // round, the word "json" would stay in the result and spoil the parse. An unclosed fence falls
    // through to the brace search.
    if (t.starts_with(kJsonFence))
        if (auto inner = fenced(t, kJsonFence.size())) return *inner;
    if (t.starts_with(kFence))
        if (auto inner = fenced(t, kFence.size())) return *inner;
    const std::size_t first = t.find('{');
    const std::size_t last = t.rfind('}');
    // A missing brace leaves its side of the text uncut, so an answer without braces comes back
    // whole and is left to the parser to reject. From 'Result: {"passed":[]} done' the part
    // '{"passed":[]}' remains.
    const std::size_t start = first == std::string_view::npos ? 0 : first;
    const std::size_t end = last == std::string_view::npos ? t.size() : last + 1;
    // A "}" before the first "{" leaves nothing that could be an object.
    if (end < start) return {};
    return std::string(t.substr(start, end - start));
}

std::vector<ReviewFinding> read_self_review_findings(const nlohmann::json& elements) {
    std::vector<ReviewFinding> findings;
    if (!elements.is_array()) return findings;
    for (const nlohmann::json& element : elements) {
        // These defaults stand for each key that is absent or not a string, and for an element
        // that is no object at all. A JSON null as "file" thus leaves the file unset. The severity
        // is not checked against the three known words: "Critical" becomes "critical".
        ReviewFinding finding{"medium", std::nullopt, ""};
        if (element.is_object()) {
            if (auto it = element.find("severity"); it != element.end() && it->is_string())
                finding.severity = utf8::to_lower(it->get_ref<const std::string&>());
            if (auto it = element.find("file"); it != element.end() && it->is_string())
                finding.file = it->get<std::string>();
            if (auto it = element.find("note"); it != element.end() && it->is_string())
                finding.note = it->get<std::string>();
        }
        findings.push_back(std::move(finding));
    }
    return findings;
}

PrSelfReview read_self_review_answer(std::string_view answer) {
    PrSelfReview out;
    // With exceptions switched off, a syntax error yields a discarded value, which is not an
    // object, so the next line returns the empty result.
    const nlohmann::json value = nlohmann::json::parse(extract_json_object(answer), nullptr, false);
    if (!value.is_object()) return out;
    if (auto it = value.find("findings"); it != value.end() && it->is_array())
        out.findings = read_self_review_findings(*it);
    // Unlike findings, entries of the wrong type are skipped here: ["tests kept", 3] gives one
    // passed check.
    if (auto it = value.find("passed"); it != value.end() && it->is_array())
        for (const nlohmann::json& check : *it)
            if (check.is_string()) out.passed_checks.push_back(check.get<std::string>());
    return out;
}

// The sweep's hints go into the prompt only, so a hint the model ignores does not appear in the
// result. An unreadable answer is not an error here: the caller gets empty lists with the provider
// and model filled in.
PrSelfReview pr_self_review(const std::shared_ptr<call::AppHandle>& app, const PrInput& input) {
    PrChange change = pr_change_for(input, "no diff to self-review");
    const std::vector<std::string> hints = self_review_sweep(change.diff);
    const std::string hints_text = hints.empty() ? std::string("none") : fmt::format("{}", fmt::join(hints, ", "));

    FeaturePrompt prompt;
    prompt.feature = "ai-pr-self-review";
    prompt.system = std::string(kSelfReviewSystem);
    prompt.user = std::string(kSelfReviewUserPrefix) + hints_text + std::string(kSelfReviewDiffLead) + change.diff;
    prompt.max_tokens = 900;
    prompt.temperature = 0.2F;
    prompt.repo = input.repo;
    const FeatureAnswer answer = complete_feature(app, change.provider, change.model, prompt);

    // The reader leaves provider and model empty; they are taken from the answer, not from the
    // request.
    PrSelfReview out = read_self_review_answer(answer.text);
    out.provider = answer.provider;
    out.model = answer.model;
    return out;
}

}  // namespace qm::ai
