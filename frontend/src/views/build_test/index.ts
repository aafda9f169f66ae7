export { BuildTestTab } from './BuildTestTab';
export { default as AcrossReposSection } from './AcrossReposSection';
