#pragma once
// The commands through which the front end works with a repository's language servers, and the
// built-in symbol index that answers without one. The five that start a server or send to one
// require project trust; the rest only read. Each runs its whole body as one blocking-pool job
// with the repository root resolved first; a job that ends abnormally fails with AppError Other
// "<command> join error: {}".
#include "core/call/wrapper.hpp"

namespace qm::ide {

// `repoPath`, `language`: LanguageServerStatus of the server started (or already running).
ipc::Answer ide_lsp_start(ipc::Call& call);
// `repoPath`, `language`, `method`, optional `params`: LanguageServerStatus after sending.
ipc::Answer ide_lsp_notify(ipc::Call& call);
// `repoPath`, `language`, `method`, optional `params`, optional `timeoutMs`: IdeLspResponse.
ipc::Answer ide_lsp_request(ipc::Call& call);
// `repoPath`, `language`, `relPath`, optional `timeoutMs`: IdeLspResponse of
// textDocument/documentSymbol for the file.
ipc::Answer ide_lsp_document_symbols(ipc::Call& call);
// `repoPath`, `language`, `item` (an object), optional `timeoutMs`: IdeLspResponse of
// completionItem/resolve.
ipc::Answer ide_lsp_completion_item_resolve(ipc::Call& call);
// `repoPath`, optional `language`, optional `relPath`: the cached LanguageServerDiagnostics.
ipc::Answer ide_lsp_list_diagnostics(ipc::Call& call);
// `repoPath`: the six LanguageServerStatus records.
ipc::Answer ide_lsp_list_statuses(ipc::Call& call);

// `repoPath`, `relPath`, optional `maxSymbols`: IdeDocumentSymbols.
ipc::Answer ide_document_symbols(ipc::Call& call);
// `repoPath`, `relPath`, `line`, `column`: IdeHoverInfo.
ipc::Answer ide_hover_info(ipc::Call& call);
// `repoPath`, `relPath`, `line`, `column`: IdeDefinitionLookup.
ipc::Answer ide_definition_lookup(ipc::Call& call);

}  // namespace qm::ide
