// The editor's AI answers: an explanation of the selected code, and an answer about the whole
// repository from its index by meaning; and its AI patch proposals (docblocks, a refactor, a
// diagnostic's fix, tests), shown as per-file diffs and never applied by these commands.
// Provider and model are the configured ones unless named.
import { invoke } from '../ipc';
import type { IdeDiagnostic } from './ide';

export interface IdeAiTextRange {
  start_line: number;
  start_column: number;
  end_line: number;
  end_column: number;
}

export interface IdeAiCitation {
  rel_path: string;
  line: number | null;
  label: string | null;
}

export interface IdeAiContextSource {
  rel_path: string;
  line: number;
  score: number;
  preview: string;
}

export interface IdeAiAnswerResult {
  repo_path: string;
  rel_path?: string;
  answer: string;
  citations: IdeAiCitation[];
  context_sources: IdeAiContextSource[];
  provider: string;
  model: string;
  audit_id: string;
  provider_source: 'request' | 'settings_default' | 'settings_round_robin';
  routed: boolean;
}

export interface IdeAiSelectionReq {
  repo_path: string;
  rel_path: string;
  range: IdeAiTextRange;
  selected_text?: string | null;
  provider?: string | null;
  model?: string | null;
}

export interface IdeAiProposalHunk {
  header: string | null;
  diff: string | null;
  old_start_line: number | null;
  new_start_line: number | null;
  additions: number | null;
  deletions: number | null;
}

export interface IdeAiProposalFile {
  rel_path: string;
  change_type: 'create' | 'delete' | 'rename' | 'modify';
  summary: string;
  diff: string;
  hunks: IdeAiProposalHunk[];
  blockers: string[];
  warnings: string[];
}

export interface IdeAiPatchProposal {
  id: string;
  repo_path: string;
  action: 'generate_docblocks' | 'refactor_selection' | 'fix_diagnostic' | 'generate_tests';
  title: string;
  summary: string;
  files: IdeAiProposalFile[];
  total_files: number;
  total_edits: number;
  blockers: string[];
  warnings: string[];
  provider: string;
  model: string;
  audit_id: string;
  provider_source: IdeAiAnswerResult['provider_source'];
  routed: boolean;
}

export const ideAiApi = {
  explainSelection: (req: IdeAiSelectionReq) => invoke<IdeAiAnswerResult>('ide_ai_explain_selection', { req }),
  askRepoQuestion: (repoPath: string, question: string) =>
    invoke<IdeAiAnswerResult>('ide_ai_ask_repo_question', { req: { repo_path: repoPath, question } }),
  generateDocblocks: (req: IdeAiSelectionReq & { style?: string | null }) => invoke<IdeAiPatchProposal>('ide_ai_generate_docblocks', { req }),
  refactorSelection: (req: IdeAiSelectionReq & { instruction: string }) => invoke<IdeAiPatchProposal>('ide_ai_refactor_selection', { req }),
  generateTests: (req: IdeAiSelectionReq & { framework_hint?: string | null }) => invoke<IdeAiPatchProposal>('ide_ai_generate_tests', { req }),
  fixDiagnostic: (repoPath: string, diagnostic: IdeDiagnostic) =>
    invoke<IdeAiPatchProposal>('ide_ai_fix_diagnostic', { req: { repo_path: repoPath, diagnostic } }),
};
