#include "features/ai/pr/pr_description.hpp"

#include <array>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/assist/pr_changed_files.hpp"
#include "features/ai/assist/pr_diff.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kEmDash = "\u2014";
constexpr std::string_view kEnDash = "\u2013";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
    }
    out.append(text, at);
    text = std::move(out);
}

std::string_view drop_leading(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    return text;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The text under the first line that is exactly "## Summary": its first non-empty line without
// leading "-", trimmed; none when nothing follows or that leaves nothing.
std::optional<std::string> summary_line(const std::vector<std::string_view>& lines) {
    std::size_t i = 0;
    while (i < lines.size() && trim_text(lines[i]) != "## Summary") ++i;
    for (++i; i < lines.size(); ++i) {
        const std::string_view line = trim_text(lines[i]);
        if (line.empty()) continue;
        const std::string_view text = trim_text(drop_leading(line, '-'));
        if (text.empty()) return std::nullopt;
        return std::string(text);
    }
    return std::nullopt;
}

}  // namespace

std::string replace_long_dashes(std::string_view text) {
    std::string out(text);
    replace_all(out, kEmDash, " - ");
    replace_all(out, kEnDash, "-");
    return out;
}

bool is_ui_file(std::string_view path) {
    static constexpr std::array<std::string_view, 8> kEndings = {".tsx",    ".jsx",  ".vue",  ".svelte",
                                                                 ".html",   ".css",  ".scss", ".xaml"};
    static constexpr std::array<std::string_view, 3> kFolders = {"/components/", "/views/", "/pages/"};
    const std::string lower = utf8::to_lower(path);
    for (std::string_view ending : kEndings)
        if (lower.ends_with(ending)) return true;
    for (std::string_view folder : kFolders)
        if (contains(lower, folder)) return true;
    return false;
}

std::optional<std::string> bullet_text(std::string_view trimmed_line) {
    if (trimmed_line.empty() || (trimmed_line.front() != '-' && trimmed_line.front() != '*')) return std::nullopt;
    const std::string_view text = trim_text(drop_leading(drop_leading(trimmed_line, '-'), '*'));
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::vector<std::string> section_bullets(std::string_view markdown, std::string_view word,
                                         std::string_view other_word) {
    const std::string first = utf8::to_lower(word);
    const std::string second = utf8::to_lower(other_word);
    std::vector<std::string> bullets;
    bool inside = false;
    for (std::string_view raw : commit_text_lines(markdown)) {
        const std::string_view line = trim_text(raw);
        if (line.starts_with('#')) {
            const std::string heading = utf8::to_lower(line);
            inside = contains(heading, first) || contains(heading, second);
        } else if (inside) {
            if (auto bullet = bullet_text(line)) bullets.push_back(std::move(*bullet));
        }
    }
    return bullets;
}

std::optional<std::string> pr_summary_section(std::string_view markdown) {
    const std::vector<std::string_view> lines = commit_text_lines(markdown);
    for (std::string_view raw : lines) {
        const std::string_view line = trim_text(raw);
        if (line.starts_with("# ")) return std::string(trim_text(line.substr(2)));
        if (line.starts_with("## Summary")) {
            if (auto summary = summary_line(lines)) return summary;
        }
    }
    return std::nullopt;
}

std::string fallback_commit_subject(std::string_view diff) {
    for (std::string_view line : commit_text_lines(diff))
        if (line.size() > 5 && line.starts_with("+++ b/")) return "Update " + std::string(trim_text(line.substr(6)));
    return "Update repository";
}

PrDescriptionDraft generate_pr_description(const std::shared_ptr<ipc::AppHandle>& app, const std::string& repo,
                                           const std::optional<std::string>& base,
                                           const std::optional<std::string>& head, const std::string& provider,
                                           const std::optional<std::string>& model,
                                           std::optional<std::size_t> hint_limit) {
    PrInput input;
    input.repo = repo;
    input.base_ref = base;
    input.source_ref = head;
    input.provider = provider;
    input.model = model;
    PrChange change = pr_change_for(input, "no diff to describe");
    std::vector<std::string> files;
    try {
        files = pr_changed_files(repo, base, head);
    } catch (const AppError&) {
        // Only the screenshot hints depend on the list.
    }
    PrDescriptionDraft out;
    for (std::string& file : files) {
        if (hint_limit && out.screenshot_hints.size() >= *hint_limit) break;
        if (is_ui_file(file)) out.screenshot_hints.push_back(std::move(file));
    }

    FeaturePrompt prompt;
    prompt.feature = "ai-pr-description";
    prompt.system = std::string(kPrDescriptionSystem);
    prompt.user = std::string(kPrDescriptionUserPrefix) + change.diff;
    prompt.max_tokens = 900;
    prompt.temperature = 0.2F;
    prompt.repo = repo;
    const FeatureAnswer answer = complete_feature(app, change.provider, change.model, prompt);
    out.body = replace_long_dashes(answer.text);
    out.test_plan = section_bullets(out.body, "Test plan", "Test Plan");
    out.title = pr_summary_section(out.body).value_or(fallback_commit_subject(change.diff));
    out.provider = answer.provider;
    out.model = answer.model;
    return out;
}

}  // namespace qm::ai
