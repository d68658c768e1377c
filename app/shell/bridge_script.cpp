#include "app/shell/bridge_script.h"

namespace tavro::shell {

// The page world cannot see the handler; the two worlds share only the DOM,
// so calls and answers travel as JSON text in CustomEvents on the document.
const char* const kPageScript = R"JS((function () {
  'use strict';
  if (window.__TAVRO_IPC__) return;
  const pending = new Map();
  const callbacks = new Map();
  let nextCall = 1;
  let nextCallback = 1;
  let droppedPaths = [];
  const text = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

  document.addEventListener('tavro:ipc-response', (event) => {
    let msg;
    try { msg = JSON.parse(event.detail); } catch (_) { return; }
    const call = pending.get(msg.id);
    if (!call) return;
    pending.delete(msg.id);
    let envelope;
    try { envelope = JSON.parse(msg.reply); } catch (_) { envelope = { ok: false, error: 'malformed answer' }; }
    if (envelope && envelope.ok === true) call.resolve(envelope.value);
    else call.reject(envelope && typeof envelope.error === 'string' ? envelope.error : 'malformed answer');
  });

  const ipc = {
    invoke(cmd, args = {}) {
      return new Promise((resolve, reject) => {
        let argsText;
        try { argsText = JSON.stringify(args); } catch (e) { reject(text(e)); return; }
        const id = nextCall++;
        pending.set(id, { resolve, reject });
        const message = '{"cmd":' + JSON.stringify(String(cmd)) + ',"args":' + (argsText === undefined ? '{}' : argsText) + '}';
        document.dispatchEvent(new CustomEvent('tavro:ipc-request', { detail: JSON.stringify({ id, message }) }));
      });
    },
    addCallback(fn, once = false) {
      const id = nextCallback++;
      callbacks.set(id, { fn, once: Boolean(once) });
      return id;
    },
    dropCallback(id) { callbacks.delete(id); },
    // The shell names the paths of a drag's files as its data arrives.
    noteDroppedPaths(paths) { droppedPaths = Array.isArray(paths) ? paths.filter((p) => typeof p === 'string') : []; },
    runCallback(id, payload) {
      const entry = callbacks.get(id);
      if (!entry) return;
      if (entry.once) callbacks.delete(id);
      entry.fn(payload);
    },
  };
  Object.defineProperty(window, '__TAVRO_IPC__', { value: ipc, writable: false, configurable: false });

  // A dropped file carries its path, as the page would otherwise never see it.
  window.addEventListener('drop', (event) => {
    const files = event.dataTransfer ? event.dataTransfer.files : null;
    if (!files) return;
    const baseName = (p) => p.replace(/\/+$/, '').split('/').pop();
    for (const file of files) {
      const path = droppedPaths.find((p) => baseName(p) === file.name);
      if (path && !('path' in file)) Object.defineProperty(file, 'path', { value: path });
    }
  }, true);

  // Title bars: a press drags the window, a double click toggles maximize.
  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element) || !target.hasAttribute('data-tavro-drag-region')) return;
    event.preventDefault();
    const cmd = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    ipc.invoke(cmd, { label: 'main' }).catch(() => {});
  });
})();)JS";

const char* const kWorldScript = R"JS((function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.tavro;
  if (!handler) return;
  document.addEventListener('tavro:ipc-request', (event) => {
    let request;
    try { request = JSON.parse(event.detail); } catch (_) { return; }
    const respond = (reply) => document.dispatchEvent(
      new CustomEvent('tavro:ipc-response', { detail: JSON.stringify({ id: request.id, reply }) }));
    Promise.resolve()
      .then(() => handler.postMessage(String(request.message)))
      .then(
        (reply) => respond(typeof reply === 'string' ? reply : JSON.stringify({ ok: false, error: 'malformed answer' })),
        (e) => respond(JSON.stringify({ ok: false, error: e && typeof e.message === 'string' ? e.message : String(e) })));
  });
})();)JS";

const char* const kDroppedPathsBody =
    "const ipc = window.__TAVRO_IPC__; if (ipc) ipc.noteDroppedPaths(JSON.parse(paths));";

const char* const kRunCallbackBody =
    "const ipc = window.__TAVRO_IPC__; if (ipc) ipc.runCallback(id, JSON.parse(payload));";

}  // namespace tavro::shell
