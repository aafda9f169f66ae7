#pragma once
// The script that carries calls between the page and the native side. It runs in an isolated
// script world of the top frame only, so no other frame and no script of the page's own world
// can reach the message handler directly. The page's own code asks once per document for a
// private line ("hello"): a node that is in no document, which both worlds see and which only
// the two of them hold. Calls, answers and events are events on that node, carrying text; they
// reach the other world's listener at once, with no message of their own between processes.
namespace qm::shell {

inline constexpr const char* kBridgeWorld = "qvx";
inline constexpr const char* kBridgeHandler = "qvx";

inline constexpr const char* kBridgeScript = R"JS((() => {
  if (window !== window.top) return;
  if (location.protocol !== 'quillmoor:' || location.host !== 'localhost') return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qvx;
  if (!handler) return;
  let line = null;
  // Each answer and event reaches the page in a task of its own. Handed over from the native
  // side's promise directly, it would run at the first microtask checkpoint, which can fall
  // between two listeners of an event the page is still dispatching (a change event's capture
  // and bubble phase): a render there puts a form control back to its old value before the
  // control's own handler has read the new one.
  const send = (type, detail) => setTimeout(() => {
    try { line.dispatchEvent(new CustomEvent(type, { detail })); } catch (e) { /* page gone */ }
  }, 0);
  const failure = (e) => JSON.stringify({ ok: false, error: String(e && e.message || e) });
  // The first screen is drawn from these two answers, and the page asks for them first. They are
  // asked here as soon as the document exists, while the page's script still loads, and the
  // page's first call of each takes its answer. Any other call first drops them, so no answer
  // older than a call that could have changed it is ever handed out.
  const early = new Map(['load_config', 'repo_indexer_snapshot'].map((cmd) => {
    const text = JSON.stringify({ cmd, args: {} });
    const asked = handler.postMessage(text);
    asked.catch(() => {});
    return [text, asked];
  }));
  const ask = (text) => {
    const asked = early.get(text);
    if (!asked) {
      early.clear();
      return handler.postMessage(text);
    }
    early.delete(text);
    return asked;
  };
  // A call is "<id> <text>", its answer "<id> <answer text>".
  const onInvoke = (ev) => {
    const call = ev.detail;
    if (typeof call !== 'string') return;
    const space = call.indexOf(' ');
    const id = Number(call.slice(0, space));
    if (space < 1 || !Number.isSafeInteger(id)) return;
    ask(call.slice(space + 1)).then(
      (answer) => send('reply', `${id} ${typeof answer === 'string' ? answer : failure('malformed answer')}`),
      (e) => send('reply', `${id} ${failure(e)}`));
  };
  window.__qvxBridge = {
    event(name, payload) { if (line) send('event', JSON.stringify({ name, payload })); },
  };
  window.addEventListener('qvx-hello', () => {
    if (line) return;
    line = document.createElement('span');
    line.addEventListener('invoke', onInvoke);
    window.dispatchEvent(new MouseEvent('qvx-line', { relatedTarget: line }));
  });
})();)JS";

}  // namespace qm::shell
