export { BranchesTab } from './BranchesTab';
export { StashesTab } from './StashesTab';
export { TagsTab } from './TagsTab';
