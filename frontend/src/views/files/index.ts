export { FilesTab, type FileAt } from './FilesTab';
