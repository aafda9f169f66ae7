/*
 * Turns an editor request into one AI completion and the reply into a result record. Both commands
 * choose a provider, collect code, fill a prompt and run the completion, then share answer_result
 * to parse the reply and carry over how the call went. The explanation gets its code from the
 * named file through build_ide_ai_selection_context, the question from the index through
 * gather_indexed_context. Errors leave as exceptions, except that a reply that cannot be parsed
 * becomes the answer itself.
 */
#include "features/ai/ide/ide_ai_answers.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/ai/ide/ide_ai_context.hpp"
#include "features/ai/ide/ide_ai_pipeline.hpp"
#include "features/ai/semantic/semantic_index.hpp"

namespace qm::ai {

namespace {

constexpr std::uint32_t kExplainMaxTokens = 700;
constexpr std::uint32_t kQuestionMaxTokens = 900;

// Any AppError of the first search leads to a build, whatever its cause. The second search runs in
// the handler, outside the try, so there is at most one build per call and its error reaches the
// caller.
std::vector<CodeCitation> search_or_build(std::string_view repo_root, std::string_view question) {
    try {
        return semantic_search(repo_root, question, kIndexedContextHits);
    } catch (const AppError&) {
        // No index yet, or one this build cannot read: build it once and ask again.
        (void)build_embeddings_index(repo_root);
        return semantic_search(repo_root, question, kIndexedContextHits);
    }
}

// Moves the provider, model and request id out of `answer`, so the caller must not read them
// afterwards. context_sources stays empty here; the question command fills it in.
IdeAiAnswerResult answer_result(std::string repo_root, std::optional<std::string> rel_path, const std::string& reply,
                                CompletionResponse& answer, const IdeAiProviderChoice& choice) {
    AnswerPayload payload = parse_ide_ai_answer(reply);
    IdeAiAnswerResult result;
    result.repo_path = std::move(repo_root);
    result.rel_path = std::move(rel_path);
    result.answer = std::move(payload.answer);
    result.citations = std::move(payload.citations);
    // ide_ai_routed is handed the whole answer, so it has to run before the next lines move the
    // provider and model out of it.
    result.routed = ide_ai_routed(answer, choice);
    result.provider = std::move(answer.provider);
    result.model = std::move(answer.model);
    result.audit_id = std::move(answer.request_id);
    result.provider_source = choice.provider_source;
    return result;
}

}  // namespace

IndexedContext gather_indexed_context(std::string_view repo_root, std::string_view question) {
    IndexedContext context;
    std::string text;
    std::size_t n = 0;
    for (CodeCitation& hit : search_or_build(repo_root, question)) {
        text += fmt::format("[{}] {}:{} score {:.3f}\n{}\n\n", ++n, hit.file, hit.line, hit.score, hit.preview);
        context.sources.push_back({std::move(hit.file), hit.line, hit.score, std::move(hit.preview)});
    }
    // Only the prompt text is cut. `sources` keeps every hit, so one whose preview fell past the
    // limit is still listed in the result.
    context.text = truncate_chars_marked(text, kIdeAiContextChars);
    return context;
}

AnswerPayload parse_ide_ai_answer(std::string_view reply) {
    const std::string trimmed(utf8::trim_white_space(reply));
    try {
        AnswerPayload payload = records::from_json<AnswerPayload>(ide_ai_json_object(reply));
        if (utf8::trim_white_space(payload.answer).empty()) payload.answer = trimmed;
        return payload;
    } catch (const std::exception&) {
        // Not the JSON asked for: the AI's text is still the user's answer.
        return {trimmed, {}};
    }
}

std::string explain_selection_prompt(const IdeAiSelectionReq& req, std::string_view rel_path, std::string_view language,
                                     std::string_view selection, std::string_view window) {
    // The range is printed as sent; it is not checked against the file when the request brought
    // its own selected text. Selection and window have separate limits, so a long selection does
    // not shorten the nearby code.
    return fmt::format(
        "File: {}\nLanguage: {}\nRange: {}:{} to {}:{}\n\nSelection:\n{}\n\nNearby context:\n{}\n\nExplain what this "
        "selection does, note inputs and outputs, and call out risks.",
        rel_path, language, req.range.start_line, req.range.start_column, req.range.end_line, req.range.end_column,
        truncate_chars_marked(selection, kIdeAiSelectionChars), truncate_chars_marked(window, kIdeAiContextChars));
}

std::string repo_question_prompt(std::string_view repo_root, std::string_view question, std::string_view context) {
    const std::string_view shown =
        utf8::trim_white_space(context).empty() ? std::string_view("No indexed hits were found.") : context;
    return fmt::format(
        "Repo: {}\nQuestion: {}\n\nIndexed context:\n{}\n\nAnswer from the indexed context. Cite rel_path and line when "
        "possible. If the context is insufficient, say what is missing.",
        repo_root, question, shown);
}

// The provider is chosen first, so an error from that choice comes before any about the path or
// the selection.
IdeAiAnswerResult ide_ai_explain_selection(const std::shared_ptr<call::AppHandle>& app, const IdeAiSelectionReq& req) {
    const IdeAiProviderChoice choice = choose_ide_ai_provider(req.provider, req.model);
    IdeAiSelectionContext ctx =
        build_ide_ai_selection_context(req.repo_path, req.rel_path, req.range, req.selected_text, req.language);
    const std::string prompt = explain_selection_prompt(req, ctx.rel_path, ctx.language, ctx.selection, ctx.context);
    CompletionResponse answer = run_ide_ai_answer_completion(app, prompt, ctx.repo_path, choice,
                                                             std::string(kExplainSelectionFeature), kExplainMaxTokens);
    const std::string reply = answer.text;
    return answer_result(std::move(ctx.repo_path), std::move(ctx.rel_path), reply, answer, choice);
}

IdeAiAnswerResult ide_ai_ask_repo_question(const std::shared_ptr<call::AppHandle>& app,
                                           const IdeAiRepoQuestionReq& req) {
    // Search, prompt, completion and result all use this one canonical text, however the request
    // spelled the path.
    std::string root = repo_root_text(canonical_git_repo_path(req.repo_path));
    const std::string question(utf8::trim_white_space(req.question));
    if (question.empty()) throw AppError::invalid("question is required");
    const IdeAiProviderChoice choice = choose_ide_ai_provider(req.provider, req.model);
    // Comes after the cheaper checks because it may build the index: a blank question or a failed
    // provider choice ends the command before that work.
    IndexedContext context = gather_indexed_context(root, question);
    CompletionResponse answer =
        run_ide_ai_answer_completion(app, repo_question_prompt(root, question, context.text), root, choice,
                                     std::string(kRepoQuestionFeature), kQuestionMaxTokens);
    const std::string reply = answer.text;
    IdeAiAnswerResult result = answer_result(std::move(root), std::nullopt, reply, answer, choice);
    result.context_sources = std::move(context.sources);
    return result;
}

}  // namespace qm::ai
