#pragma once
// Authoring aids: unit tests proposed for a repository file, doc comments for a snippet, and
// better names for an identifier. They only propose; nothing is written.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `req`: TestGenReq. The TestGenResult.
ipc::Answer ai_test_generate(ipc::Call& call);
// `req`: DocCommentReq. The DocCommentResult.
ipc::Answer ai_doc_comment_generate(ipc::Call& call);
// `req`: RenameReq. The RenameResult.
ipc::Answer ai_rename_suggest(ipc::Call& call);

}  // namespace qm::commands_ai
