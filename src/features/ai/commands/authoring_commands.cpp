#include "features/ai/commands/authoring_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/doc_comments.hpp"
#include "features/ai/authoring/authoring_files.hpp"
#include "features/ai/assist/rename_suggestions.hpp"
#include "features/ai/assist/test_generation.hpp"

namespace qm::ai::commands {

call::Answer ai_test_generate(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::TestGenReq>("req");
    req.repo = args.repo_in("req", req.repo);
    args.path_in("req", req.file_rel);
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return ai::generate_tests(app, req); }));
}

call::Answer ai_doc_comment_generate(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::DocCommentReq>("req");
    if (req.repo) req.repo = args.repo_in("req", *req.repo);
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return ai::generate_doc_comments(app, req); }));
}

call::Answer ai_rename_suggest(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::RenameReq>("req");
    if (req.repo) req.repo = args.repo_in("req", *req.repo);
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return ai::suggest_renames(app, req); }));
}

call::Answer ai_authoring_changed_files(call::Call& call) {
    auto req = call::Args(call).req<ai::ChangedFilesReq>("req");
    return call::record_answer(
        call::blocking_job([req = std::move(req)] { return ai::list_authoring_changed_files(req); }));
}

call::Answer ai_authoring_file_read(call::Call& call) {
    auto req = call::Args(call).req<ai::ReadFileReq>("req");
    return call::record_answer(call::blocking_job([req = std::move(req)] { return ai::read_authoring_file(req); }));
}

call::Answer ai_test_apply(call::Call& call) {
    auto req = call::Args(call).req<ai::TestApplyReq>("req");
    return call::record_answer(call::blocking_job([req = std::move(req)] { return ai::apply_generated_test(req); }));
}

call::Answer ai_doc_comment_apply(call::Call& call) {
    auto req = call::Args(call).req<ai::DocApplyReq>("req");
    return call::record_answer(call::blocking_job([req = std::move(req)] { return ai::apply_doc_comments(req); }));
}

}  // namespace qm::ai::commands
