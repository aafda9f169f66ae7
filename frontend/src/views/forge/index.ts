export { ForgeProjectTab } from './ForgeProjectTab';
export { PipelinesTab } from './PipelinesTab';
export { ReleasesTab } from './ReleasesTab';
