// Answers "ping" with "pong"; proves that module workers load from the program's scheme.
self.onmessage = (event: MessageEvent) => {
  if (event.data === 'ping') {
    self.postMessage('pong');
  }
};

export {};
