#pragma once
// The script that carries calls between the page and the native side. It runs in an isolated
// script world of the top frame only, so no other frame and no script of the page's own world
// can reach the message handler directly: the page's own code asks for a private port once per
// document ("hello"), and every call and event goes over that port.
namespace qm::shell {

inline constexpr const char* kBridgeWorld = "qvx";
inline constexpr const char* kBridgeHandler = "qvx";

inline constexpr const char* kBridgeScript = R"JS((() => {
  if (window !== window.top) return;
  if (location.protocol !== 'quillmoor:' || location.host !== 'localhost') return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qvx;
  if (!handler) return;
  let port = null;
  const send = (msg) => { try { port.postMessage(msg); } catch (e) { /* page gone */ } };
  const toBytes = (v) => {
    if (v instanceof ArrayBuffer) return Array.from(new Uint8Array(v));
    if (ArrayBuffer.isView(v)) return Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
    return null;
  };
  const onPortMessage = (ev) => {
    const m = ev.data;
    if (!m || typeof m !== 'object' || m.type !== 'invoke' || typeof m.cmd !== 'string') return;
    const bytes = toBytes(m.args);
    let text;
    try {
      text = JSON.stringify(bytes ? { cmd: m.cmd, bytes } : { cmd: m.cmd, args: m.args === undefined ? {} : m.args });
    } catch (e) {
      send({ type: 'reply', id: m.id, ok: false, error: String(e && e.message || e) });
      return;
    }
    handler.postMessage(text).then((answer) => {
      let r;
      try { r = JSON.parse(answer); } catch (e) { r = { ok: false, error: 'malformed answer' }; }
      send({ type: 'reply', id: m.id, ok: !!r.ok, value: r.ok ? r.value : undefined, error: r.ok ? undefined : r.error });
    }, (err) => {
      send({ type: 'reply', id: m.id, ok: false, error: String(err && err.message || err) });
    });
  };
  window.__qvxBridge = {
    event(name, payload) { if (port) send({ type: 'event', name, payload }); },
  };
  window.addEventListener('message', (ev) => {
    if (port || ev.source !== window || !ev.data || ev.data.__qvx !== 'hello') return;
    const channel = new MessageChannel();
    port = channel.port1;
    port.onmessage = onPortMessage;
    window.postMessage({ __qvx: 'port' }, '*', [channel.port2]);
  });
})();)JS";

}  // namespace qm::shell
