#pragma once
// Authoring aids: unit tests proposed for a repository file, doc comments for a snippet, and
// better names for an identifier, which only propose; and the file side: the changed files to
// pick from, one file read, a generated test written, a doc-commented file written back.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `req`: TestGenReq. The TestGenResult.
call::Answer ai_test_generate(call::Call& call);
// `req`: DocCommentReq. The DocCommentResult.
call::Answer ai_doc_comment_generate(call::Call& call);
// `req`: RenameReq. The RenameResult.
call::Answer ai_rename_suggest(call::Call& call);
// `req`: ChangedFilesReq. The AuthoringChangedFile list (staged first).
call::Answer ai_authoring_changed_files(call::Call& call);
// `req`: ReadFileReq. The AuthoringFileContent, cut to its limit.
call::Answer ai_authoring_file_read(call::Call& call);
// `req`: TestApplyReq. The AuthoringWriteResult of the test file written.
call::Answer ai_test_apply(call::Call& call);
// `req`: DocApplyReq. The AuthoringWriteResult of the file written back, with its backup.
call::Answer ai_doc_comment_apply(call::Call& call);

}  // namespace qm::ai::commands
