#pragma once
// The commands through which the front end works with a repository's language servers, and the
// built-in symbol index that answers without one. The five that start a server or send to one
// require project trust; the rest only read. Each runs its whole body as one blocking-pool job
// with the repository root resolved first; a job that ends abnormally fails with AppError Other
// "<command> join error: {}".
#include "core/call/wrapper.hpp"

namespace qm::ide {

// `repoPath`, `language`: LanguageServerStatus of the server started (or already running).
call::Answer ide_lsp_start(call::Call& call);
// `repoPath`, `language`, `method`, optional `params`: LanguageServerStatus after sending.
call::Answer ide_lsp_notify(call::Call& call);
// `repoPath`, `language`, `method`, optional `params`, optional `timeoutMs`: IdeLspResponse.
call::Answer ide_lsp_request(call::Call& call);
// `repoPath`, `language`, `relPath`, optional `timeoutMs`: IdeLspResponse of
// textDocument/documentSymbol for the file.
call::Answer ide_lsp_document_symbols(call::Call& call);
// `repoPath`, `language`, `item` (an object), optional `timeoutMs`: IdeLspResponse of
// completionItem/resolve.
call::Answer ide_lsp_completion_item_resolve(call::Call& call);
// `repoPath`, optional `language`, optional `relPath`: the cached LanguageServerDiagnostics.
call::Answer ide_lsp_list_diagnostics(call::Call& call);
// `repoPath`: the six LanguageServerStatus records.
call::Answer ide_lsp_list_statuses(call::Call& call);

// `repoPath`, `relPath`, optional `maxSymbols`: IdeDocumentSymbols.
call::Answer ide_document_symbols(call::Call& call);
// `repoPath`, `relPath`, `line`, `column`: IdeHoverInfo.
call::Answer ide_hover_info(call::Call& call);
// `repoPath`, `relPath`, `line`, `column`: IdeDefinitionLookup.
call::Answer ide_definition_lookup(call::Call& call);

}  // namespace qm::ide
