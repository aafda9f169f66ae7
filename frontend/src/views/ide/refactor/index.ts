export { RefactorPanel, type RefactorMode, type RefactorRequest } from './RefactorPanel';
export { DiffLines } from './PreviewView';
