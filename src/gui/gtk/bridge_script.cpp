#include "gui/gtk/bridge_script.h"

namespace kestrix::gui {

std::string_view bridge_script() {
    // Replies are envelopes, {"ok": ...} or {"error": "..."}, so that a rejection carries the
    // backend's text itself rather than an Error wrapped around it.
    // This window runs on POSIX desktops only; the page writes its equivalent command for their shells.
    static constexpr std::string_view script = R"js(
(() => {
  'use strict';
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

  // The events come as answers to a question that the page asks again as soon as it has
  // them, so a run's events cost no script of their own. The window sends them as the text of
  // a rejection, which reaches the page as it is (a value would first be made in the window's
  // own script heap): a JSON array, and after a newline the packed records of its last event,
  // which are taken as a slice of the answer rather than parsed into a copy. A question left
  // unanswered as the window closes, or any other rejection, ends the loop.
  const events = window.webkit.messageHandlers.kestrix_events;
  function fetchEvents() {
    events.postMessage('').then(() => {}, (e) => {
      const reply = e && typeof e.message === 'string' ? e.message : '';
      if (!reply.startsWith('[')) return;
      const cut = reply.indexOf('\n');
      const list = JSON.parse(cut < 0 ? reply : reply.slice(0, cut));
      if (cut >= 0 && list.length > 0) {
        const last = list[list.length - 1][1];
        if (last && typeof last === 'object') last.packed = reply.slice(cut + 1);
      }
      for (const [name, payload] of list) emit(name, payload);
      fetchEvents();
    });
  }

  Object.defineProperty(window, 'kestrix', {
    value: Object.freeze({ invoke, listen, platform: 'posix' }), enumerable: true });
  fetchEvents();
})();
)js";
    return script;
}

}  // namespace kestrix::gui
