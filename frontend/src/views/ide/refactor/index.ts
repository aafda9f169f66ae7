export { RefactorPanel, type RefactorMode, type RefactorRequest } from './RefactorPanel';
