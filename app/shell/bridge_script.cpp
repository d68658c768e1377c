/*
 * Carries a page's call to the native handler and its answer back as text, using scripts for two
 * separate JavaScript worlds. In the page world `invoke` numbers the call and registers its
 * listeners before it dispatches the request. The bridge world posts the message after the id to
 * the handler and sends the reply to the event named after that id. An error there is turned into
 * an `ok: false` envelope, so `invoke` rejects with its text. A large answer sends its parts first
 * and the closing `#parts` event last. Two short bodies hand dropped paths and callback payloads
 * to the page's `__TAVRO_IPC__` object.
 */
#include "app/shell/bridge_script.h"

namespace tavro::shell {

// The page world cannot see the handler; the two worlds share only the DOM,
// so calls and answers travel as text in CustomEvents on the document. A
// request is "ID MESSAGE"; the answer comes back on the event named after
// its id, carrying the envelope's text as it left the native side, which
// the page's own reader parses once.
const char* const kPageScript = R"JS((function () {
  'use strict';
  if (window.__TAVRO_IPC__) return;
  const callbacks = new Map();
  let nextCall = 1;
  let nextCallback = 1;
  let droppedPaths = [];
  const text = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

  // The page registers the reader of its answers, which gets an answer's text
  // as the parts it came in (see the script world): only the page knows the
  // forms a diff may come in. Without one an answer is plain JSON.
  let readAnswer = null;
  const readPlain = (parts) => JSON.parse(parts.length === 1 ? parts[0] : parts.join(''));

  const ipc = {
    invoke(cmd, args = {}) {
      return new Promise((resolve, reject) => {
        let argsText;
        try { argsText = JSON.stringify(args); } catch (e) { reject(text(e)); return; }
        const id = nextCall++;
        const parts = [];
        const onPart = (event) => parts.push(event.detail);
        document.addEventListener('tavro:ipc-part:' + id, onPart);
        document.addEventListener('tavro:ipc-response:' + id, (event) => {
          document.removeEventListener('tavro:ipc-part:' + id, onPart);
          let envelope;
          try { envelope = (readAnswer || readPlain)(event.detail === '#parts' ? parts : [event.detail]); } catch (_) { envelope = null; }
          if (envelope && envelope.ok === true) resolve(envelope.value);
          else reject(envelope && typeof envelope.error === 'string' ? envelope.error : 'malformed answer');
        }, { once: true });
        const message = '{"cmd":' + JSON.stringify(String(cmd)) + ',"args":' + (argsText === undefined ? '{}' : argsText) + '}';
        document.dispatchEvent(new CustomEvent('tavro:ipc-request', { detail: id + ' ' + message }));
      });
    },
    addCallback(fn, once = false) {
      const id = nextCallback++;
      callbacks.set(id, { fn, once: Boolean(once) });
      return id;
    },
    dropCallback(id) { callbacks.delete(id); },
    setAnswerReader(read) { readAnswer = typeof read === 'function' ? read : null; },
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
  // Files and paths come in the drag's order; each path goes to one file, so
  // folders of one name in different places keep their own paths.
  window.addEventListener('drop', (event) => {
    const files = event.dataTransfer ? event.dataTransfer.files : null;
    if (!files) return;
    const baseName = (p) => p.replace(/\/+$/, '').split('/').pop();
    const unused = droppedPaths.slice();
    for (const file of files) {
      const at = unused.findIndex((p) => baseName(p) === file.name);
      if (at < 0) continue;
      const [path] = unused.splice(at, 1);
      if (!('path' in file)) Object.defineProperty(file, 'path', { value: path });
    }
  }, true);

  // Title bars: a press drags the window, a double click toggles maximize.
  // The pointer's own press names what was pressed: the press that closes
  // an overlay over a title bar (the palette's dim) lets the overlay go
  // before its mouse event, which then lands on the bar. So a press counts
  // only when the pointer went down on the bar, and a double click only
  // when the press before it did too.
  const onBar = (event) => event.button === 0 && event.target instanceof Element && event.target.hasAttribute('data-tavro-drag-region');
  let pressOnBar = false;
  let pressBeforeOnBar = false;
  window.addEventListener('pointerdown', (event) => {
    pressBeforeOnBar = pressOnBar;
    pressOnBar = onBar(event);
  }, true);
  document.addEventListener('mousedown', (event) => {
    if (!onBar(event) || !pressOnBar) return;
    event.preventDefault();
    const cmd = event.detail === 2 && pressBeforeOnBar ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    ipc.invoke(cmd, { label: 'main' }).catch(() => {});
  });
})();)JS";

// A request `7 {"cmd":"x","args":{}}` is cut at its first space into id 7 and the message; later
// spaces belong to the JSON. A detail with no space, or whose id is no whole number, is dropped
// without an answer. The reply `#parts abc 3` leads to the asks `#part abc 0` to `#part abc 2`.
// `Promise.all` returns them in that order whichever arrives first. Event dispatch is synchronous,
// so the page has stored every part before `respond` sends the closing event. An envelope begins
// with `{` and so is not mistaken for a `#parts` header.
const char* const kWorldScript = R"JS((function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.tavro;
  if (!handler) return;
  document.addEventListener('tavro:ipc-request', (event) => {
    const detail = String(event.detail);
    const space = detail.indexOf(' ');
    const id = Number(detail.slice(0, space));
    if (space < 1 || !Number.isSafeInteger(id)) return;
    const message = detail.slice(space + 1);
    const respond = (reply) => document.dispatchEvent(new CustomEvent('tavro:ipc-response:' + id, { detail: reply }));
    const failure = (error) => JSON.stringify({ ok: false, error });
    // Posted at once (a throw still rejects): a call made while the page is
    // about to draw leaves before the drawing, not after it.
    new Promise((resolve) => resolve(handler.postMessage(message)))
      .then((reply) => (typeof reply === 'string' && reply.startsWith('#parts ') ? handParts(id, reply) : reply))
      .then(
        (reply) => respond(typeof reply === 'string' ? reply : failure('malformed answer')),
        (e) => respond(failure(e && typeof e.message === 'string' ? e.message : String(e))));
  });
  // A large answer comes as "#parts TOKEN COUNT": its parts are asked for
  // together, since several in flight cross between the processes far faster
  // than one; a part that cannot be had rejects the call with why. The parts
  // go to the page in order, one event each, and the answer then reads
  // "#parts": joined here, they would be a second copy of the answer.
  const handParts = (id, header) => {
    const [, token, count] = header.split(' ');
    const asks = [];
    for (let i = 0; i < Number(count); i++) asks.push(handler.postMessage('#part ' + token + ' ' + i));
    return Promise.all(asks).then((parts) => {
      // A part's text may hold anything, so a lost one comes as [why].
      const lost = parts.find((p) => typeof p !== 'string');
      if (lost !== undefined) throw new Error(Array.isArray(lost) && typeof lost[0] === 'string' ? lost[0] : 'malformed answer');
      for (const part of parts) document.dispatchEvent(new CustomEvent('tavro:ipc-part:' + id, { detail: part }));
      return '#parts';
    });
  };
})();)JS";

// `paths` is parsed here, so it must be valid JSON text. Each run replaces the list of the drag
// before, and the page's drop listener reads that list, so this has to run before the drop event.
// With `["/a/x","/b/x"]` and two files named `x`, the first file takes `/a/x` and the second
// `/b/x`, because a matched path is removed from the working copy.
const char* const kDroppedPathsBody =
    "const ipc = window.__TAVRO_IPC__; if (ipc) ipc.noteDroppedPaths(JSON.parse(paths));";

// `id` must be the number that `addCallback` returned: the map compares without conversion, so the
// string "7" would not find callback 7. An id already dropped is ignored, which lets an event
// arrive after its listener has gone. A `once` entry is deleted before its function runs, so a
// nested call with the same id does nothing. The payload must be JSON text; each run parses a
// fresh value.
const char* const kRunCallbackBody =
    "const ipc = window.__TAVRO_IPC__; if (ipc) ipc.runCallback(id, JSON.parse(payload));";

}  // namespace tavro::shell
