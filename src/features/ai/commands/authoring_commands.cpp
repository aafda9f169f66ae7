#include "features/ai/commands/authoring_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/doc_comments.hpp"
#include "features/ai/authoring/authoring_files.hpp"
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

ipc::Answer ai_authoring_changed_files(ipc::Call& call) {
    auto req = ipc::Args(call).req<ai::ChangedFilesReq>("req");
    return ipc::record_answer(
        commands::blocking_job([req = std::move(req)] { return ai::list_authoring_changed_files(req); }));
}

ipc::Answer ai_authoring_file_read(ipc::Call& call) {
    auto req = ipc::Args(call).req<ai::ReadFileReq>("req");
    return ipc::record_answer(commands::blocking_job([req = std::move(req)] { return ai::read_authoring_file(req); }));
}

ipc::Answer ai_test_apply(ipc::Call& call) {
    auto req = ipc::Args(call).req<ai::TestApplyReq>("req");
    return ipc::record_answer(commands::blocking_job([req = std::move(req)] { return ai::apply_generated_test(req); }));
}

ipc::Answer ai_doc_comment_apply(ipc::Call& call) {
    auto req = ipc::Args(call).req<ai::DocApplyReq>("req");
    return ipc::record_answer(commands::blocking_job([req = std::move(req)] { return ai::apply_doc_comments(req); }));
}

}  // namespace qm::commands_ai
