#include "features/ai/commands/authoring_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/doc_comments.hpp"
#include "features/ai/assist/rename_suggestions.hpp"
#include "features/ai/assist/test_generation.hpp"

namespace qm::commands_ai {

ipc::Answer ai_test_generate(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::TestGenReq>("req");
    req.repo = args.repo_in("req", req.repo);
    args.path_in("req", req.file_rel);
    return ipc::record_answer(
        commands::blocking_job([app = call.app, req = std::move(req)] { return ai::generate_tests(app, req); }));
}

ipc::Answer ai_doc_comment_generate(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::DocCommentReq>("req");
    if (req.repo) req.repo = args.repo_in("req", *req.repo);
    return ipc::record_answer(
        commands::blocking_job([app = call.app, req = std::move(req)] { return ai::generate_doc_comments(app, req); }));
}

ipc::Answer ai_rename_suggest(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::RenameReq>("req");
    if (req.repo) req.repo = args.repo_in("req", *req.repo);
    return ipc::record_answer(
        commands::blocking_job([app = call.app, req = std::move(req)] { return ai::suggest_renames(app, req); }));
}

}  // namespace qm::commands_ai
