// The editor's AI answers: an explanation of the selected code, and an answer about the whole
// repository from its index by meaning. Provider and model are the configured ones unless named.
import { invoke } from '../ipc';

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

export const ideAiApi = {
  explainSelection: (req: IdeAiSelectionReq) => invoke<IdeAiAnswerResult>('ide_ai_explain_selection', { req }),
  askRepoQuestion: (repoPath: string, question: string) =>
    invoke<IdeAiAnswerResult>('ide_ai_ask_repo_question', { req: { repo_path: repoPath, question } }),
};
