#include "features/ai/commands/ide_ai_commands.hpp"

#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/ide/ide_ai_answers.hpp"
#include "features/ai/ide/ide_ai_patches.hpp"

namespace qm::ai::commands {

namespace {

// A request read from "req", its body run on the blocking pool, its record answered.
template <class Req, class Body>
call::Answer blocking_req(call::Call& call, Body body) {
    auto req = call::Args(call).req<Req>("req");
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req), body] { return body(app, req); }));
}

}  // namespace

call::Answer ide_ai_explain_selection(call::Call& call) {
    return blocking_req<ai::IdeAiSelectionReq>(call, &ai::ide_ai_explain_selection);
}

call::Answer ide_ai_ask_repo_question(call::Call& call) {
    return blocking_req<ai::IdeAiRepoQuestionReq>(call, &ai::ide_ai_ask_repo_question);
}

call::Answer ide_ai_generate_docblocks(call::Call& call) {
    return blocking_req<ai::IdeAiDocblocksReq>(call, &ai::ide_ai_generate_docblocks);
}

call::Answer ide_ai_refactor_selection(call::Call& call) {
    return blocking_req<ai::IdeAiRefactorSelectionReq>(call, &ai::ide_ai_refactor_selection);
}

call::Answer ide_ai_fix_diagnostic(call::Call& call) {
    return blocking_req<ai::IdeAiFixDiagnosticReq>(call, &ai::ide_ai_fix_diagnostic);
}

call::Answer ide_ai_generate_tests(call::Call& call) {
    return blocking_req<ai::IdeAiGenerateTestsReq>(call, &ai::ide_ai_generate_tests);
}

}  // namespace qm::ai::commands
