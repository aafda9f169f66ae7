#pragma once
// The script that carries calls between the page and the native side. It runs in an isolated
// script world of the top frame only, so no other frame and no script of the page's own world
// can reach the message handler directly. The page's own code asks once per document for a
// private line ("hello"): a node that is in no document, which both worlds see and which only
// the two of them hold. Calls, answers and events are events on that node, carrying text, with
// no message of their own between processes (a port's message takes one).
namespace qm::shell {

inline constexpr const char* kBridgeWorld = "qvx";
inline constexpr const char* kBridgeHandler = "qvx";

inline constexpr const char* kBridgeScript = R"JS((() => {
  if (window !== window.top) return;
  if (location.protocol !== 'quillmoor:' || location.host !== 'localhost') return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qvx;
  if (!handler) return;
  let line = null;
  const deliver = (type, detail) => {
    try { line.dispatchEvent(new CustomEvent(type, { detail })); } catch (e) { /* page gone */ }
  };
  // Each answer and event reaches the page in a task of its own. Handed over from the native
  // side's promise directly, it would run at the first microtask checkpoint, which can fall
  // between two listeners of an event the page is still dispatching (a change event's capture
  // and bubble phase): a render there puts a form control back to its old value before the
  // control's own handler has read the new one.
  // Answers that come while others wait for their task share it: with thousands of answers in
  // flight (a status per repository), a timer each costs the page a task, a timer and their
  // garbage per answer. They are still heard one by one, in the order they came.
  let waiting = [];
  const deliverWaiting = () => {
    const now = waiting;
    waiting = [];
    for (let i = 0; i < now.length; i += 2) deliver(now[i], now[i + 1]);
  };
  const send = (type, detail) => {
    if (waiting.length === 0) setTimeout(deliverWaiting, 0);
    waiting.push(type, detail);
  };
  const failure = (e) => JSON.stringify({ ok: false, error: String(e && e.message || e) });
  const answerText = (answer) => (typeof answer === 'string' ? answer : failure('malformed answer'));
  // The first screen is drawn from these two answers, and the page asks for them first. They are
  // asked here as soon as the document exists, while the page's script still loads, and the
  // page's first call of each takes its answer. Any other call first drops them, so no answer
  // older than a call that could have changed it is ever handed out.
  const early = new Map(['load_config', 'repo_indexer_snapshot'].map((cmd) => {
    const text = JSON.stringify({ cmd, args: {} });
    const entry = { asked: handler.postMessage(text), answer: null };
    entry.asked.then((answer) => { entry.answer = answerText(answer); }, (e) => { entry.answer = failure(e); });
    return [text, entry];
  }));
  const takeEarly = (text) => {
    const entry = early.get(text);
    if (!entry) early.clear();
    else early.delete(text);
    return entry;
  };
  // A call is "<id> <text>", its answer "<id> <answer text>".
  const onInvoke = (ev) => {
    const call = ev.detail;
    if (typeof call !== 'string') return;
    const space = call.indexOf(' ');
    const id = Number(call.slice(0, space));
    if (space < 1 || !Number.isSafeInteger(id)) return;
    const text = call.slice(space + 1);
    const entry = takeEarly(text);
    // An early answer already here is handed over during the page's own call: it is the page's
    // script that runs now, so what the answer starts runs when that script's own work does,
    // and the first render need not wait for another task.
    if (entry && entry.answer !== null) {
      deliver('reply', `${id} ${entry.answer}`);
      return;
    }
    (entry ? entry.asked : handler.postMessage(text)).then(
      (answer) => send('reply', `${id} ${answerText(answer)}`),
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
