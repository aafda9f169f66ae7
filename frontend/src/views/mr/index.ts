export { MergeRequestsTab } from './MergeRequestsTab';
