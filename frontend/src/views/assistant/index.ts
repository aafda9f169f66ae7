export { AssistantTab } from './AssistantTab';
