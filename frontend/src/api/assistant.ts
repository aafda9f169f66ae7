// The repository assistant: questions answered from the repository's own lines (or by an AI
// provider the user picks) with citation chips, the chat history kept to its newest turns, its
// index by meaning (built by Refresh index, searched without any AI provider), and the Git
// tutor's reading of a command line.
import { invoke } from '../ipc';

export interface CodeCitation {
  repo: string;
  file: string;
  line: number;
  preview: string;
  score: number;
}

export interface SemanticIndexStatus {
  repo: string;
  rows: number;
  dim: number;
  version: number;
  built_at: number;
}

export interface CodeQaTurn {
  question: string;
  answer: string;
  citations: CodeCitation[];
  used_provider: string | null;
  mode: 'local' | 'ai';
  generated_at: number;
}

export interface TutorCitation {
  id: string;
  topic: string;
  headline: string;
  plain_english: string;
}

export interface CommandExplanation {
  command: string;
  plain_english: string;
  safe_to_run: boolean;
}

export interface TutorAnswer extends CommandExplanation {
  destructive: boolean;
  mode_hint: string;
  citations: TutorCitation[];
  generated_at: number;
}

export const noIndexError = 'no embeddings cache for this repo';

export const assistantApi = {
  ask: (repo: string, question: string) => invoke<CodeQaTurn>('ai_qna_with_citations', { repo, question }),
  askAi: (repo: string, question: string, provider: string, model?: string | null) =>
    invoke<CodeQaTurn>('ai_qna_with_citations_ai', model ? { repo, question, provider, model } : { repo, question, provider }),
  clampHistory: (turns: CodeQaTurn[]) => invoke<{ turns: CodeQaTurn[] }>('ai_qna_clamp_history', { history: { turns } }),
  tutorExplain: (command: string) => invoke<CommandExplanation>('ai_tutor_explain', { command }),
  tutorWithCitations: (command: string) => invoke<TutorAnswer>('ai_tutor_with_citations', { command }),
  semanticRefresh: (repo: string) => invoke<SemanticIndexStatus>('ai_semantic_refresh', { req: { repo } }),
  semanticSearch: (repo: string, query: string, topK?: number) =>
    invoke<CodeCitation[]>('ai_semantic_search', { req: topK === undefined ? { repo, query } : { repo, query, top_k: topK } }),
};
