// The repository's assistant: questions about its code answered from the code itself (or by an
// AI provider the user picks), the code searched by meaning, and git command lines explained.
import { AskSection } from './AskSection';
import { GitTutor } from './GitTutor';
import { SearchByMeaning } from './SearchByMeaning';
import './assistant.css';

export function AssistantTab({ repoPath, onOpenFile }: { repoPath: string; onOpenFile: (file: string, line: number) => void }) {
  return (
    <div className="as-tab">
      <AskSection repoPath={repoPath} onOpen={onOpenFile} />
      <SearchByMeaning repoPath={repoPath} onOpen={onOpenFile} />
      <GitTutor />
    </div>
  );
}
