#pragma once
// Authoring aids: unit tests proposed for a repository file, doc comments for a snippet, and
// better names for an identifier, which only propose; and the file side: the changed files to
// pick from, one file read, a generated test written, a doc-commented file written back.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `req`: TestGenReq. The TestGenResult.
ipc::Answer ai_test_generate(ipc::Call& call);
// `req`: DocCommentReq. The DocCommentResult.
ipc::Answer ai_doc_comment_generate(ipc::Call& call);
// `req`: RenameReq. The RenameResult.
ipc::Answer ai_rename_suggest(ipc::Call& call);
// `req`: ChangedFilesReq. The AuthoringChangedFile list (staged first).
ipc::Answer ai_authoring_changed_files(ipc::Call& call);
// `req`: ReadFileReq. The AuthoringFileContent, cut to its limit.
ipc::Answer ai_authoring_file_read(ipc::Call& call);
// `req`: TestApplyReq. The AuthoringWriteResult of the test file written.
ipc::Answer ai_test_apply(ipc::Call& call);
// `req`: DocApplyReq. The AuthoringWriteResult of the file written back, with its backup.
ipc::Answer ai_doc_comment_apply(ipc::Call& call);

}  // namespace qm::commands_ai
