export { ConflictsTab } from './ConflictsTab';
export { RebaseTab } from './RebaseTab';
