export { IdeTab } from './IdeTab';
