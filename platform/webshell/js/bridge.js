// The pages' side of the web-view layer: the program's bound methods as promise-returning
// functions, the program's events (on, once, off, emit) and the window commands. No framework,
// no dependencies. Same origin as the program's loopback server, whose HttpOnly cookie carries
// the token; calls are accepted at once and their results arrive on one event stream.

const listeners = new Map(); // event name -> Set of {cb, once}
let transport = null;

function dispatch(name, data) {
  const set = listeners.get(name);
  if (!set) return;
  for (const entry of [...set]) {
    if (entry.once) set.delete(entry);
    try {
      entry.cb(...(Array.isArray(data) ? data : [data]));
    } catch (err) {
      console.error(`listener of "${name}" failed`, err);
    }
  }
  if (set.size === 0) listeners.delete(name);
}

function newPageId() {
  if (globalThis.crypto && typeof globalThis.crypto.randomUUID === "function") {
    return globalThis.crypto.randomUUID();
  }
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

async function postJson(path, body) {
  let res;
  try {
    res = await fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
      credentials: "same-origin",
    });
  } catch (err) {
    throw new Error(`transport failure: ${err && err.message ? err.message : err}`);
  }
  let answer = null;
  const text = await res.text();
  if (text) {
    try {
      answer = JSON.parse(text);
    } catch {
      answer = null;
    }
  }
  if (!res.ok) {
    const why = answer && answer.error ? answer.error : text || `HTTP ${res.status}`;
    throw new Error(why);
  }
  return { status: res.status, answer };
}

// The transport over the program's server: POSTs for calls, events and window commands, one
// EventSource for results and events. A result that has not come when the stream fails for good
// rejects its call.
function httpTransport() {
  const page = newPageId();
  const pending = new Map(); // call id -> {resolve, reject}
  let nextId = 1;
  let onEvent = () => {};
  let source = null;

  function failPending(why) {
    for (const [, p] of pending) p.reject(new Error(why));
    pending.clear();
  }

  function open() {
    source = new EventSource(`/bridge/events?page=${encodeURIComponent(page)}`);
    source.addEventListener("result", (e) => {
      let msg;
      try {
        msg = JSON.parse(e.data);
      } catch {
        return;
      }
      const p = pending.get(msg.id);
      if (!p) return;
      pending.delete(msg.id);
      if (msg.ok) p.resolve(msg.value);
      else p.reject(new Error(msg.error || "the call failed"));
    });
    source.addEventListener("event", (e) => {
      let msg;
      try {
        msg = JSON.parse(e.data);
      } catch {
        return;
      }
      onEvent(msg.name, Array.isArray(msg.data) ? msg.data : []);
    });
    source.addEventListener("error", () => {
      // The browser reconnects by itself unless the stream was refused or closed for good.
      if (source.readyState === EventSource.CLOSED) {
        failPending("transport failure: the event stream closed");
      }
    });
  }

  return {
    async call(method, args) {
      const id = nextId++;
      const result = new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
      try {
        await postJson("/bridge/call", { id, method, args, page });
      } catch (err) {
        pending.delete(id);
        throw err;
      }
      return result;
    },
    async emit(name, data) {
      await postJson("/bridge/emit", { name, data, page });
    },
    async window(cmd, args) {
      const { answer } = await postJson("/bridge/window", { cmd, args });
      return answer ? answer.value : undefined;
    },
    subscribe(cb) {
      onEvent = cb;
      if (!source) open();
    },
  };
}

function current() {
  if (!transport) {
    transport = httpTransport();
    transport.subscribe(dispatch);
  }
  return transport;
}

// Tests only: replaces the transport, an object with call(method, args), emit(name, data),
// window(cmd, args) (each returning a Promise) and subscribe(onEvent(name, dataArray)).
export function setTransport(t) {
  transport = t;
  if (t) t.subscribe(dispatch);
}

// Calls the bound method "package.Type.Method" with the arguments; a Promise of its result.
export function call(method, ...args) {
  return current().call(method, args);
}

// bound.initialize.App.AppInit(x) is call("initialize.App.AppInit", x).
function level(path) {
  return new Proxy(
    {},
    {
      get(_, key) {
        if (typeof key !== "string" || key === "then") return undefined;
        const next = [...path, key];
        if (next.length === 3) return (...args) => call(next.join("."), ...args);
        return level(next);
      },
    },
  );
}
export const bound = level([]);

// cb(...data) on every event `name`; returns a function that removes this listener.
export function on(name, cb) {
  current();
  const entry = { cb, once: false };
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name).add(entry);
  return () => {
    const set = listeners.get(name);
    if (!set) return;
    set.delete(entry);
    if (set.size === 0) listeners.delete(name);
  };
}

// cb(...data) on the next event `name` only; returns a function that removes it.
export function once(name, cb) {
  current();
  const entry = { cb, once: true };
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name).add(entry);
  return () => {
    const set = listeners.get(name);
    if (set) set.delete(entry);
  };
}

// Removes every listener of `name`.
export function off(name) {
  listeners.delete(name);
}

// Sends the event `name` with the data to the program (the answer of a waiting call).
export function emit(name, ...data) {
  return current().emit(name, data);
}

const command = (cmd) => (...args) => current().window(cmd, args);

// The window commands.
export const win = {
  maximise: command("maximise"),
  unmaximise: command("unmaximise"),
  isMaximised: command("isMaximised"),
  fullscreen: command("fullscreen"),
  unfullscreen: command("unfullscreen"),
  isFullscreen: command("isFullscreen"),
  setSize: command("setSize"),
  setPosition: command("setPosition"),
  setAlwaysOnTop: command("setAlwaysOnTop"),
  minimise: command("minimise"),
  quit: command("quit"),
  openURL: command("openURL"),
};
