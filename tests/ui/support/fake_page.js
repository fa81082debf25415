// Just enough of a browser page to run the page's script under Node: the real
// index.html is parsed into a small element tree, the page's modules run in a fresh
// context with a scripted bridge, and timers and animation frames run when a test says so.
// The modules are linked as a browser links them (node --experimental-vm-modules), so a
// name one module imports and another does not export fails here as it would in the window.

import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const UI = path.join(import.meta.dirname, '..', '..', '..', 'ui');
const VOID = new Set(['meta', 'link', 'img', 'input', 'col', 'br', 'path']);
const ENTITIES = { '&lt;': '<', '&gt;': '>', '&amp;': '&', '&quot;': '"' };

class ClassList {
  constructor(el) {
    this.el = el;
  }
  get names() {
    return (this.el.getAttribute('class') || '').split(/\s+/).filter(Boolean);
  }
  set names(list) {
    this.el.setAttribute('class', list.join(' '));
  }
  contains(name) {
    return this.names.includes(name);
  }
  add(name) {
    if (!this.contains(name)) this.names = [...this.names, name];
  }
  remove(name) {
    this.names = this.names.filter((n) => n !== name);
  }
  toggle(name, force) {
    const on = force === undefined ? !this.contains(name) : force;
    if (on) this.add(name);
    else this.remove(name);
    return on;
  }
}

class Node {
  constructor(doc) {
    this.ownerDocument = doc;
    this.parentNode = null;
    this.childNodes = [];
  }
  get firstChild() {
    return this.childNodes[0] || null;
  }
  get children() {
    return this.childNodes.filter((c) => c instanceof Element);
  }
  appendChild(node) {
    if (node instanceof Fragment) {
      for (const child of [...node.childNodes]) this.appendChild(child);
      return node;
    }
    if (node.parentNode) node.parentNode.removeChild(node);
    node.parentNode = this;
    this.childNodes.push(node);
    return node;
  }
  removeChild(node) {
    this.childNodes = this.childNodes.filter((c) => c !== node);
    node.parentNode = null;
    return node;
  }
  replaceChildren(...nodes) {
    for (const child of [...this.childNodes]) this.removeChild(child);
    for (const node of nodes) this.appendChild(node);
  }
  get textContent() {
    return this.childNodes.map((c) => c.textContent).join('');
  }
  set textContent(text) {
    this.replaceChildren();
    if (text !== '') this.appendChild(new Text(this.ownerDocument, String(text)));
  }
  contains(node) {
    for (let n = node; n; n = n.parentNode) if (n === this) return true;
    return false;
  }
}

class Text extends Node {
  constructor(doc, text) {
    super(doc);
    this.text = text;
  }
  get textContent() {
    return this.text;
  }
}

class Fragment extends Node {}

const BOOLEAN_PROPS = ['hidden', 'disabled', 'checked', 'readOnly'];

class Element extends Node {
  constructor(doc, tag) {
    super(doc);
    this.tagName = tag.toUpperCase();
    this.attributes = new Map();
    this.listeners = {};
    this.style = {};
    this.dataset = {};
    this.classList = new ClassList(this);
    this.value = '';
    this.scrollTop = 0;
    this.scrollLeft = 0;
    this.clientHeight = 0;
    this.colSpan = 1;
    this.tabIndex = 0;
    for (const prop of BOOLEAN_PROPS) this[prop] = false;
  }
  setAttribute(name, value) {
    this.attributes.set(name, String(value));
    if (name === 'id') this.ownerDocument.ids.set(String(value), this);
  }
  getAttribute(name) {
    return this.attributes.has(name) ? this.attributes.get(name) : null;
  }
  hasAttribute(name) {
    return this.attributes.has(name);
  }
  removeAttribute(name) {
    this.attributes.delete(name);
  }
  get id() {
    return this.getAttribute('id') || '';
  }
  set id(value) {
    this.setAttribute('id', value);
  }
  get className() {
    return this.getAttribute('class') || '';
  }
  set className(value) {
    this.setAttribute('class', value);
  }
  get title() {
    return this.getAttribute('title') || '';
  }
  set title(value) {
    this.setAttribute('title', value);
  }
  get inert() {
    return this.hasAttribute('inert');
  }
  matches(selector) {
    if (selector.startsWith('.')) return this.classList.contains(selector.slice(1));
    return this.tagName === selector.toUpperCase();
  }
  querySelector(selector) {
    return this.querySelectorAll(selector)[0] || null;
  }
  querySelectorAll(selector) {
    const found = [];
    const walk = (el) => {
      for (const child of el.children) {
        if (child.matches(selector)) found.push(child);
        walk(child);
      }
    };
    walk(this);
    return found;
  }
  closest(selector) {
    for (let n = this; n instanceof Element; n = n.parentNode) if (n.matches(selector)) return n;
    return null;
  }
  addEventListener(type, handler) {
    (this.listeners[type] = this.listeners[type] || []).push(handler);
  }
  focus() {
    this.ownerDocument.activeElement = this;
  }
  blur() {
    if (this.ownerDocument.activeElement === this) this.ownerDocument.activeElement = this.ownerDocument.body;
  }
  setSelectionRange() {}
  // Inert and disabled elements take no input, as in a browser.
  takesInput() {
    for (let n = this; n instanceof Element; n = n.parentNode) if (n.inert) return false;
    return !this.disabled;
  }
}

class Document {
  constructor() {
    this.ids = new Map();
    this.listeners = {};
    this.readyState = 'complete';
    this.body = new Element(this, 'body');
    this.activeElement = this.body;
  }
  getElementById(id) {
    const el = this.ids.get(id);
    return el && this.body.contains(el) ? el : null;
  }
  createElement(tag) {
    return new Element(this, tag);
  }
  createElementNS(_ns, tag) {
    return new Element(this, tag);
  }
  createTextNode(text) {
    return new Text(this, String(text));
  }
  createDocumentFragment() {
    return new Fragment(this);
  }
  addEventListener(type, handler) {
    (this.listeners[type] = this.listeners[type] || []).push(handler);
  }
}

function decode(text) {
  return text.replace(/&(lt|gt|amp|quot);/g, (e) => ENTITIES[e]);
}

// A tokenizer for our own, well-formed index.html; it is no general HTML parser.
function parseInto(doc, html) {
  const body = html.slice(html.indexOf('<body>') + 6, html.indexOf('</body>'));
  const tokens = body.matchAll(/<!--[\s\S]*?-->|<\/([a-z0-9]+)\s*>|<([a-z0-9]+)((?:\s+[^\s=>]+(?:="[^"]*")?)*)\s*\/?>|([^<]+)/gi);
  let current = doc.body;
  for (const [whole, closing, tag, attrs, text] of tokens) {
    if (whole.startsWith('<!--')) continue;
    if (closing) {
      current = current.parentNode;
      continue;
    }
    if (text !== undefined) {
      if (text.trim() !== '') current.appendChild(new Text(doc, decode(text)));
      continue;
    }
    const el = doc.createElement(tag);
    for (const [, name, value] of (attrs || '').matchAll(/([^\s=>]+)(?:="([^"]*)")?/g)) {
      const v = value === undefined ? '' : decode(value);
      if (name === 'hidden' || name === 'disabled' || name === 'checked') el[name] = true;
      if (name === 'value') el.value = v;
      if (name === 'readonly') el.readOnly = true;
      el.setAttribute(name, v);
    }
    current.appendChild(el);
    if (!VOID.has(tag.toLowerCase()) && !whole.endsWith('/>')) current = el;
  }
}

// A bridge whose commands are answered by the test: each invoke is recorded and
// waits until the test settles it (or answers at once from `answers`).
function scriptedBridge(answers) {
  const calls = [];
  const listeners = {};
  return {
    calls,
    listeners,
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const call = { cmd, args, resolve, reject };
        calls.push(call);
        if (cmd in answers) {
          const answer = answers[cmd];
          Promise.resolve(typeof answer === 'function' ? answer(args) : answer).then(resolve, reject);
        }
      });
    },
    listen(event, handler) {
      (listeners[event] = listeners[event] || []).push(handler);
    },
    emit(event, payload) {
      for (const handler of listeners[event] || []) handler(payload);
    },
    last(cmd) {
      return calls.filter((c) => c.cmd === cmd).at(-1);
    },
    count(cmd) {
      return calls.filter((c) => c.cmd === cmd).length;
    },
  };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

// The entry module named by the page's own script tag, and every module it imports, once
// per page: each page starts from fresh module state, as a newly loaded window does.
function entryScript(html) {
  const tag = /<script type="module" src="([^"]+)"><\/script>/.exec(html);
  if (!tag) throw new Error('index.html loads no module script');
  return tag[1];
}

async function loadModules(entry, context) {
  const modules = new Map();
  const load = (file) => {
    if (!modules.has(file)) {
      const source = fs.readFileSync(path.join(UI, file), 'utf8');
      modules.set(file, new vm.SourceTextModule(source, { context, identifier: file }));
    }
    return modules.get(file);
  };
  const root = load(entry);
  await root.link((specifier) => {
    if (!specifier.startsWith('./')) throw new Error(`the page imports ${specifier}, which no browser page can`);
    return load(specifier.slice(2));
  });
  await root.evaluate();
  return Object.assign({}, ...[...modules.values()].map((m) => m.namespace));
}

async function openPage({ answers = { version: '2026-12-08' }, connected = true, clipboard, listHeight = 400, platform } = {}) {
  const doc = new Document();
  const html = fs.readFileSync(path.join(UI, 'index.html'), 'utf8');
  parseInto(doc, html);
  doc.getElementById('table-scroll').clientHeight = listHeight;

  let timers = [];
  const frames = [];
  const windowListeners = {};
  const bridge = scriptedBridge(answers);
  // The window names its platform on the bridge; a bridge that names none is the Windows one.
  if (platform !== undefined) bridge.platform = platform;
  const context = {
    document: doc,
    navigator: clipboard ? { clipboard } : {},
    setTimeout: (fn, ms) => {
      const timer = { fn, ms };
      timers.push(timer);
      return timer;
    },
    clearTimeout: (timer) => {
      timers = timers.filter((t) => t !== timer);
    },
    requestAnimationFrame: (fn) => frames.push(fn),
    console,
    Promise,
  };
  context.window = context;
  context.addEventListener = (type, fn) => (windowListeners[type] = windowListeners[type] || []).push(fn);
  if (connected) context.kestrix = bridge;
  vm.createContext(context);
  const page = await loadModules(entryScript(html), context);

  const $ = (id) => {
    const el = doc.getElementById(id);
    if (!el) throw new Error(`no element #${id}`);
    return el;
  };
  const event = (type, target, init = {}) => ({
    type,
    target,
    defaultPrevented: false,
    preventDefault() {
      this.defaultPrevented = true;
    },
    ...init,
  });
  // Events reach the target and bubble up to the document, unless the target takes no input.
  const fire = (el, type, init) => {
    if ((type === 'click' || type === 'keydown') && !el.takesInput()) return false;
    const ev = event(type, el, init);
    for (let n = el; n instanceof Element; n = n.parentNode) for (const h of n.listeners[type] || []) h(ev);
    for (const h of doc.listeners[type] || []) h(ev);
    return true;
  };

  return {
    doc,
    bridge,
    $,
    state: () => page.state,
    // Calls the page's own functions, as its event handlers do: run(({ sortBy }) => sortBy('size')).
    run: (action) => action(page),
    click: (id) => fire(typeof id === 'string' ? $(id) : id, 'click'),
    key: (id, key, init = {}) => fire(typeof id === 'string' ? $(id) : id, 'keydown', { key, ...init }),
    input: (id, value) => {
      $(id).value = value;
      fire($(id), 'input');
    },
    // Runs the pending timers whose delay has passed, as the page's clock would.
    advance: (ms) => {
      const due = timers.filter((t) => t.ms <= ms);
      timers = timers.filter((t) => t.ms > ms).map((t) => ({ ...t, ms: t.ms - ms }));
      for (const t of due) t.fn();
    },
    pendingTimers: () => timers.length,
    frame: () => {
      for (const fn of frames.splice(0)) fn();
    },
    pendingFrames: () => frames.length,
    resize: () => (windowListeners.resize || []).forEach((fn) => fn(event('resize', null))),
    settle,
    status: () => ({
      kind: ($('status-icon').getAttribute('class') || '').replace(/.*fc-status-/, ''),
      text: $('status-text').textContent,
    }),
    bodyRows: () => $('rows').children,
  };
}

export { openPage, settle };
