export { NotesTab } from './NotesTab';
