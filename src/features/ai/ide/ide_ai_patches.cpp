/*
 * Each command here settles the provider and model, gathers the code it is about, fills a prompt
 * template and hands it to run_ide_ai_patch_completion. That sends one completion and passes the
 * reply to build_ide_ai_patch_proposal, which cuts out the JSON, reads it into a payload and moves
 * each file into the proposal with its diff split into hunks. The functions share no mutable
 * state; everything travels by argument and return value, and a failure leaves as an exception.
 */
#include "features/ai/ide/ide_ai_patches.hpp"

#include <charconv>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "features/ai/ide/ide_ai_context.hpp"

namespace qm::ai {

namespace fs = std::filesystem;

namespace {

// Used only when the request has no style at all; a style that is present, even a blank one, goes
// into the prompt as it is.
constexpr std::string_view kDefaultStyle = "language default";
constexpr std::string_view kDefaultFrameworkHint = "use project conventions";

// The lines are views into the diff, so its text must outlive them. A final newline ends the last
// line and does not open an empty one: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps the
// empty line between.
std::vector<std::string_view> diff_lines(std::string_view diff) {
    std::vector<std::string_view> lines;
    while (!diff.empty()) {
        const std::size_t nl = diff.find('\n');
        std::string_view line = diff.substr(0, nl);
        // Only a '\r' that stands before a '\n' belongs to the line ending; on a last line without
        // a newline it is kept as text.
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        diff = nl == std::string_view::npos ? std::string_view{} : diff.substr(nl + 1);
    }
    return lines;
}

// The blank after the two signs is part of the test, so a line starting "@@@ " or a bare "@@"
// opens no hunk.
bool is_hunk_header(std::string_view line) { return line.size() >= 3 && line.starts_with("@@ "); }

// Runs of blanks count as one separator and blanks at either end give no empty word. The words are
// views into the text.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// The start line a "-10,6" or "+10,8" word names: digits with one optional "+", nothing else.
std::optional<std::uint32_t> start_line_of(std::string_view word) {
    // The sign is dropped unchecked, so the word must not be empty; hunk_of passes only words it
    // has seen start with '-' or '+'. For "-10,6" this leaves "10,6", and the cut at the comma
    // leaves "10".
    std::string_view number = word.substr(1);
    number = number.substr(0, number.find(','));
    // std::from_chars does not accept a leading '+', so one is taken off first.
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Both tests are needed: "10x" parses as 10 without an error but stops before the end, and a
    // number above 4294967295 reports an error. Either way the start line stays unset.
    if (ec != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

// Builds one hunk from its header and the lines below it. The text is joined again with '\n' and
// without a final newline, so the stored diff can differ from the reply in its line endings. A
// body of " a", "-b", "+c", "+d" counts 2 additions and 1 deletion.
IdeAiProposalHunk hunk_of(std::string_view header, const std::vector<std::string_view>& body) {
    IdeAiProposalHunk hunk;
    hunk.header = std::string(header);
    std::string diff(header);
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    for (std::string_view line : body) {
        diff += '\n';
        diff += line;
        if (line.starts_with('+') && !line.starts_with("+++")) ++additions;
        if (line.starts_with('-') && !line.starts_with("---")) ++deletions;
    }
    hunk.diff = std::move(diff);
    hunk.additions = additions;
    hunk.deletions = deletions;
    const std::vector<std::string_view> parts = words(header);
    // Starts after the opening "@@" and stops at the closing one, so that a word such as "-x" in
    // the text behind it is not taken for a range. "@@ -10,6 +12,8 @@ int f()" gives 10 and 12.
    for (std::size_t i = 1; i < parts.size() && parts[i] != "@@"; ++i) {
        if (parts[i].starts_with('-')) hunk.old_start_line = start_line_of(parts[i]);
        if (parts[i].starts_with('+')) hunk.new_start_line = start_line_of(parts[i]);
    }
    return hunk;
}

// Never answers zero: a file with no hunks, or with hunks that hold only context, still counts as
// one edit.
std::uint32_t edit_count(const std::vector<IdeAiProposalHunk>& hunks) {
    std::uint32_t edits = 0;
    for (const IdeAiProposalHunk& hunk : hunks) edits += hunk.additions.value_or(0) + hunk.deletions.value_or(0);
    return edits == 0 ? 1 : edits;
}

// A title with any visible text is returned untrimmed. A blank one is replaced by the action id
// with its underscores as blanks: "generate_docblocks" becomes "generate docblocks".
std::string title_or_action(std::string title, std::string_view action) {
    if (!utf8::trim_white_space(title).empty()) return title;
    std::string fallback(action);
    for (char& c : fallback)
        if (c == '_') c = ' ';
    return fallback;
}

// The selection and window of a selection request, each cut to what a prompt may carry.
struct CutSelection {
    // Holds the uncut selection and context as well; prompts must take the two members below
    // instead.
    IdeAiSelectionContext ctx;
    std::string selection;
    std::string context;
};

// Works for any request with repo_path, rel_path, range, selected_text and language, which lets
// three separate record types share it without a base class.
template <class Req>
CutSelection selection_for(const Req& req) {
    IdeAiSelectionContext ctx =
        build_ide_ai_selection_context(req.repo_path, req.rel_path, req.range, req.selected_text, req.language);
    std::string selection = truncate_chars_marked(ctx.selection, kIdeAiSelectionChars);
    std::string context = truncate_chars_marked(ctx.context, kIdeAiContextChars);
    // ctx is moved only now, after both cut texts have been made from it.
    return {std::move(ctx), std::move(selection), std::move(context)};
}

}  // namespace

std::vector<IdeAiProposalHunk> split_ide_ai_hunks(std::string_view diff) {
    std::vector<IdeAiProposalHunk> hunks;
    const std::vector<std::string_view> lines = diff_lines(diff);
    // Unset until the first hunk header, which is how the lines before it are recognised and
    // dropped.
    std::optional<std::string_view> header;
    std::vector<std::string_view> body;
    for (std::string_view line : lines) {
        if (is_hunk_header(line)) {
            // A new header closes the hunk before it, so the finished one must be stored before
            // header and body are reused.
            if (header) hunks.push_back(hunk_of(*header, body));
            header = line;
            body.clear();
        } else if (header) {
            body.push_back(line);
        }
    }
    // No header follows the last hunk, so it is closed here. A diff without any header gives an
    // empty list.
    if (header) hunks.push_back(hunk_of(*header, body));
    return hunks;
}

std::string ide_ai_change_type(std::string_view change_type) {
    const std::string word = utf8::ascii_lower(utf8::trim_white_space(change_type));
    if (word == "add" || word == "new" || word == "create") return "create";
    if (word == "delete" || word == "remove") return "delete";
    if (word == "move" || word == "rename") return "rename";
    return "modify";
}

// One bad file path fails the whole proposal, since the exception leaves the loop before anything
// is returned.
IdeAiPatchProposal build_ide_ai_patch_proposal(std::string_view repo_root, std::string_view action,
                                               const IdeAiProviderChoice& choice, const CompletionResponse& answer) {
    // Kept outside the try, so a reply without an object reports its own error and not the "not
    // valid JSON" one.
    const std::string object = ide_ai_json_object(answer.text);
    PatchPayload payload;
    try {
        payload = records::from_json<PatchPayload>(object);
    } catch (const records::ReadError& e) {
        throw AppError::invalid(fmt::format("AI patch preview was not valid JSON: {}", e.what()));
    }

    IdeAiPatchProposal proposal;
    // Taken by non-const reference because the texts are moved out of the payload.
    for (PatchFilePayload& file : payload.files) {
        IdeAiProposalFile entry;
        entry.rel_path = normalize_ide_ai_rel_path(file.rel_path);
        // Must come before file.diff is moved into the entry below; afterwards there would be no
        // dependable text to split.
        entry.hunks = split_ide_ai_hunks(file.diff);
        // A file with 3 changed lines and another without hunks add 3 and 1, 4 in all.
        proposal.total_edits += edit_count(entry.hunks);
        entry.change_type = ide_ai_change_type(file.change_type);
        entry.summary = std::move(file.summary);
        entry.diff = std::move(file.diff);
        entry.blockers = std::move(file.blockers);
        entry.warnings = std::move(file.warnings);
        proposal.files.push_back(std::move(entry));
    }
    // An empty file list is accepted only when the reply as a whole says what blocks it.
    if (proposal.files.empty() && payload.blockers.empty())
        throw AppError::invalid("AI patch preview did not include files or blockers");

    proposal.id = uuid::new_v4();
    proposal.repo_path = std::string(repo_root);
    proposal.action = std::string(action);
    proposal.title = title_or_action(std::move(payload.title), action);
    proposal.summary = std::move(payload.summary);
    proposal.total_files = static_cast<std::uint32_t>(proposal.files.size());
    proposal.blockers = std::move(payload.blockers);
    proposal.warnings = std::move(payload.warnings);
    proposal.provider = answer.provider;
    proposal.model = answer.model;
    proposal.audit_id = answer.request_id;
    proposal.provider_source = choice.provider_source;
    proposal.routed = ide_ai_routed(answer, choice);
    return proposal;
}

IdeAiPatchProposal run_ide_ai_patch_completion(const std::shared_ptr<call::AppHandle>& app, std::string prompt,
                                               const IdeAiProviderChoice& choice, std::string repo_root,
                                               const IdeAiPatchAction& action) {
    // repo_root is copied into the prompt because the proposal needs it again afterwards; the
    // prompt text is used once and moved.
    const CompletionResponse answer =
        run_ide_ai_completion(app,
                              IdeAiPrompt{std::string(kIdeAiPatchSystemPrompt), std::move(prompt), repo_root,
                                          std::string(action.feature), action.max_tokens},
                              choice);
    return build_ide_ai_patch_proposal(repo_root, action.action, choice, answer);
}

std::string read_ide_ai_diagnostic_window(const fs::path& root, std::string_view rel_path,
                                          std::optional<std::uint32_t> line) {
    const std::string rel = normalize_ide_ai_rel_path(rel_path);
    const std::optional<std::string> text = read_text_file_capped(root, rel, rel_path);
    if (!text) throw AppError::invalid(fmt::format("file '{}' is not readable UTF-8 text", rel));
    const std::uint32_t at = line.value_or(1);
    // The same line is given as start and end, so the margin is laid around that single line.
    return ide_ai_context_window(*text, at, at, kIdeAiDiagnosticMargin);
}

std::string diagnostic_prompt_json(const IdeAiDiagnosticInput& diagnostic) {
    try {
        return records::to_json(diagnostic, {.pretty = true});
    } catch (const std::exception& e) {
        // Any standard exception from the writer is turned into an AppError, the kind the commands
        // report.
        throw AppError::json(e.what());
    }
}

IdeAiPatchProposal ide_ai_generate_docblocks(const std::shared_ptr<call::AppHandle>& app, const IdeAiDocblocksReq& req) {
    // Chosen before the selection is gathered, so a missing or unknown provider fails before that
    // work is done.
    const IdeAiProviderChoice choice = choose_ide_ai_provider(req.provider, req.model);
    CutSelection s = selection_for(req);
    const auto& r = req.range;
    std::string prompt = fmt::format(
        "Generate docblocks for the selected symbol or block.\n\nFile: {}\nLanguage: {}\nStyle: {}\nRange: {}:{} to "
        "{}:{}\n\nSelection:\n{}\n\nNearby context:\n{}\n\nReturn a patch preview only. Add comments only, do not "
        "change runtime logic.",
        s.ctx.rel_path, s.ctx.language, req.style ? std::string_view(*req.style) : kDefaultStyle, r.start_line,
        r.start_column, r.end_line, r.end_column, s.selection, s.context);
    // The repository path is taken from the built context, not from the request, and moved only
    // after the prompt has been formatted.
    return run_ide_ai_patch_completion(app, std::move(prompt), choice, std::move(s.ctx.repo_path), kDocblocksAction);
}

IdeAiPatchProposal ide_ai_refactor_selection(const std::shared_ptr<call::AppHandle>& app,
                                             const IdeAiRefactorSelectionReq& req) {
    const std::string instruction(utf8::trim_white_space(req.instruction));
    // Checked first, so a blank instruction is refused without looking for a provider, which may
    // mean probing one.
    if (instruction.empty()) throw AppError::invalid("instruction is required");
    const IdeAiProviderChoice choice = choose_ide_ai_provider(req.provider, req.model);
    CutSelection s = selection_for(req);
    const auto& r = req.range;
    std::string prompt = fmt::format(
        "Refactor the selected code according to this instruction: {}\n\nFile: {}\nLanguage: {}\nRange: {}:{} to "
        "{}:{}\n\nSelection:\n{}\n\nNearby context:\n{}\n\nReturn a patch preview only. Preserve behavior unless the "
        "instruction explicitly asks otherwise.",
        instruction, s.ctx.rel_path, s.ctx.language, r.start_line, r.start_column, r.end_line, r.end_column,
        s.selection, s.context);
    return run_ide_ai_patch_completion(app, std::move(prompt), choice, std::move(s.ctx.repo_path), kRefactorAction);
}

IdeAiPatchProposal ide_ai_fix_diagnostic(const std::shared_ptr<call::AppHandle>& app, const IdeAiFixDiagnosticReq& req) {
    const IdeAiProviderChoice choice = choose_ide_ai_provider(req.provider, req.model);
    const fs::path root = canonical_git_repo_path(req.repo_path);
    std::string root_text = repo_root_text(root);
    // The request's own path wins over the one inside the diagnostic. Both are members of req, so
    // the reference stays valid without a copy.
    const std::optional<std::string>& chosen = req.rel_path ? req.rel_path : req.diagnostic.rel_path;
    if (!chosen) throw AppError::invalid("diagnostic rel_path is required");
    const std::string rel = normalize_ide_ai_rel_path(*chosen);
    // The reader normalizes the path itself and gets it as given; rel is the normalized form shown
    // in the prompt.
    const std::string window =
        truncate_chars_marked(read_ide_ai_diagnostic_window(root, *chosen, req.diagnostic.line), kIdeAiContextChars);
    std::string prompt = fmt::format(
        "Fix this IDE diagnostic with the smallest safe patch.\n\nRepo: {}\nFile: {}\nDiagnostic:\n{}\n\nFile "
        "context:\n{}\n\nReturn a patch preview only. Keep behavior unchanged except for the diagnostic fix.",
        root_text, rel, diagnostic_prompt_json(req.diagnostic), window);
    return run_ide_ai_patch_completion(app, std::move(prompt), choice, std::move(root_text), kFixDiagnosticAction);
}

// Follows the same steps as ide_ai_generate_docblocks, with a framework hint in place of the
// style; only an absent hint is replaced by the default text.
IdeAiPatchProposal ide_ai_generate_tests(const std::shared_ptr<call::AppHandle>& app,
                                         const IdeAiGenerateTestsReq& req) {
    const IdeAiProviderChoice choice = choose_ide_ai_provider(req.provider, req.model);
    CutSelection s = selection_for(req);
    const auto& r = req.range;
    std::string prompt = fmt::format(
        "Generate tests for the selected code.\n\nFile: {}\nLanguage: {}\nFramework hint: {}\nRange: {}:{} to "
        "{}:{}\n\nSelection:\n{}\n\nNearby context:\n{}\n\nReturn a patch preview that adds or updates tests. Do not "
        "modify production code unless a tiny export change is required for testing.",
        s.ctx.rel_path, s.ctx.language, req.framework_hint ? std::string_view(*req.framework_hint) : kDefaultFrameworkHint,
        r.start_line, r.start_column, r.end_line, r.end_column, s.selection, s.context);
    return run_ide_ai_patch_completion(app, std::move(prompt), choice, std::move(s.ctx.repo_path),
                                       kGenerateTestsAction);
}

}  // namespace qm::ai
