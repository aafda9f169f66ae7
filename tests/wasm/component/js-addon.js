// The JavaScript add-on: `invoke` answers the request's arguments as its values and "js:" with
// the command id as its message. Made a component of the script engine by jco componentize.
export const lifecycle = {
  activate(context) { return { status: 'healthy', message: undefined }; },
  deactivate() {},
  health() { return { status: 'healthy', message: undefined }; },
};
export const commands = {
  invoke(request) { return { values: request.arguments, message: 'js:' + request.commandId }; },
};
export const uiContributions = {
  handleEvent(event) { return { contributionId: event.contributionId, values: event.values, message: undefined }; },
};
