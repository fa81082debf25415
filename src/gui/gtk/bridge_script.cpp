/*
 * Builds the script that gives the page its window.kestrix object: invoke sends a command and
 * returns a promise of its result, listen registers a handler for an event. Commands travel as
 * JSON text through the message handler, while events come back as answers to a fetch that is
 * repeated for as long as the page lives. The next fetch goes out only after the handlers of the
 * last answer have run, and so tells the backend that those events were taken.
 */
#include "gui/gtk/bridge_script.h"

#include "gui/gtk/asset_scheme.h"

#include <string>

namespace kestrix::gui {

// An answer of [["rows",{}]], a newline and the bytes AB calls the "rows" handlers with a payload
// whose packed holds those two bytes. Only the first newline cuts, so the records may contain more
// of them but the array none. An event that has no listener yet is dropped. A handler that throws
// stops neither the other handlers nor the next fetch: its error is thrown again from a timer. The
// URL lands inside a single-quoted script string, so it must hold no quote or backslash.
std::string_view bridge_script() {
    // Replies are envelopes, {"ok": ...} or {"error": "..."}, so that a rejection carries the
    // backend's text itself rather than an Error wrapped around it.
    // This window runs on POSIX desktops only; the page writes its equivalent command for their shells.
    static const std::string script = R"js(
(() => {
  'use strict';
  const EVENTS_URL = ')js" + std::string(events_url) + R"js(';
  const post = window.webkit.messageHandlers.kestrix;
  const listeners = new Map();
  const text = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

  function invoke(cmd, args) {
    let message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? null : args });
    } catch (e) {
      return Promise.reject('The arguments cannot be sent: ' + text(e));
    }
    return post.postMessage(message).then(
      (reply) => {
        const answer = JSON.parse(reply);
        if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
        return answer.ok;
      },
      (e) => { throw text(e); });
  }

  function listen(event, handler) {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload) => handler(payload);
    listeners.get(name).add(entry);
    return Promise.resolve(() => { listeners.get(name).delete(entry); });
  }

  function emit(event, payload) {
    for (const handler of Array.from(listeners.get(event) || [])) {
      try { handler(payload); } catch (e) { setTimeout(() => { throw e; }); }
    }
  }

  // The events come as answers to a request on the page's own scheme that the page makes
  // again as soon as it has taken them, so a run's events cost no script of their own. An
  // answer is bytes: a JSON array of [name, payload] pairs in UTF-8, and after a newline the
  // packed records of its last event, which the page reads from those bytes into its columns
  // (a listener copies what it keeps); only the array becomes text. A request fails as the
  // window closes; it is made again a moment later, as replies to commands wait for the page
  // to have taken the events before them.
  const decoder = new TextDecoder();
  function takeAnswer(buffer) {
    const bytes = new Uint8Array(buffer);
    const cut = bytes.indexOf(0x0a);
    const list = JSON.parse(decoder.decode(cut < 0 ? bytes : bytes.subarray(0, cut)));
    if (cut >= 0 && list.length > 0) {
      const last = list[list.length - 1][1];
      if (last && typeof last === 'object') last.packed = bytes.subarray(cut + 1);
    }
    for (const [name, payload] of list) emit(name, payload);
    // The bytes are the listeners' only while they run: what they keep, they have copied. Let
    // go of them at once rather than leaving them for the script heap's next collection.
    if (typeof buffer.transfer === 'function') buffer.transfer(0);
  }
  function fetchEvents() {
    fetch(EVENTS_URL, { cache: 'no-store' })
      .then((response) => (response.ok ? response.arrayBuffer() : Promise.reject(new Error(response.statusText))))
      .then((buffer) => {
        try { takeAnswer(buffer); } catch (e) { setTimeout(() => { throw e; }); }
        fetchEvents();
      }, () => { setTimeout(fetchEvents, 100); });
  }

  Object.defineProperty(window, 'kestrix', {
    value: Object.freeze({ invoke, listen, platform: 'posix' }), enumerable: true });
  fetchEvents();
})();
)js";
    // The view stays valid after the return because the string is static, built once on the first
    // call.
    return script;
}

}  // namespace kestrix::gui
