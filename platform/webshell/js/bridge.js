// The pages' side of the web-view bridge: bound methods as promises, events both ways and the
// window commands, over the program's loopback HTTP server (calls and emits as POSTs, results and
// events on one Server-Sent-Events stream). No framework and no dependencies.

let transport = null;
let subscribed = false;
const listeners = new Map(); // event name -> array of {cb, once}

function dispatch(name, data) {
  const list = listeners.get(name);
  if (!list || list.length === 0) return;
  const args = Array.isArray(data) ? data : [data];
  for (const entry of [...list]) {
    if (entry.once) removeEntry(name, entry);
    try {
      entry.cb(...args);
    } catch (err) {
      // One failing listener must not keep the others from their event.
      console.error(`bridge: listener of "${name}" failed`, err);
    }
  }
}

function removeEntry(name, entry) {
  const list = listeners.get(name);
  if (!list) return;
  const at = list.indexOf(entry);
  if (at >= 0) list.splice(at, 1);
  if (list.length === 0) listeners.delete(name);
}

function currentTransport() {
  if (!transport) transport = httpTransport();
  if (!subscribed) {
    subscribed = true;
    transport.subscribe(dispatch);
  }
  return transport;
}

async function postJson(path, body) {
  const res = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    credentials: 'same-origin',
  });
  let payload = null;
  const text = await res.text();
  if (text) {
    try {
      payload = JSON.parse(text);
    } catch {
      payload = null;
    }
  }
  return { status: res.status, payload };
}

// The default transport: calls are accepted at once and their results arrive on the event
// stream, so the stream is opened before the first call is posted.
function httpTransport() {
  let nextId = 1;
  const waiting = new Map(); // call id -> {resolve, reject}
  let streamReady = null;
  let onEvent = () => {};

  function openStream() {
    if (streamReady) return streamReady;
    streamReady = new Promise((resolve) => {
      const source = new EventSource('/bridge/events');
      source.addEventListener('open', () => resolve());
      source.addEventListener('result', (e) => {
        let msg;
        try {
          msg = JSON.parse(e.data);
        } catch {
          return;
        }
        const w = waiting.get(msg.id);
        if (!w) return;
        waiting.delete(msg.id);
        if (msg.ok) w.resolve(msg.value);
        else w.reject(new Error(msg.error || 'call failed'));
      });
      source.addEventListener('event', (e) => {
        let msg;
        try {
          msg = JSON.parse(e.data);
        } catch {
          return;
        }
        onEvent(msg.name, Array.isArray(msg.data) ? msg.data : []);
      });
    });
    return streamReady;
  }

  return {
    async call(method, args) {
      await openStream();
      const id = nextId++;
      const result = new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
      let answer;
      try {
        answer = await postJson('/bridge/call', { id, method, args });
      } catch (err) {
        waiting.delete(id);
        throw new Error(`transport failure: ${err.message}`);
      }
      if (answer.status !== 202) {
        waiting.delete(id);
        throw new Error((answer.payload && answer.payload.error) || `call refused (${answer.status})`);
      }
      return result;
    },
    async emit(name, data) {
      const answer = await postJson('/bridge/emit', { name, data });
      if (answer.status !== 204 && answer.status !== 200) {
        throw new Error((answer.payload && answer.payload.error) || `emit refused (${answer.status})`);
      }
    },
    async window(cmd, args) {
      const answer = await postJson('/bridge/window', { cmd, args });
      if (answer.status !== 200) {
        throw new Error((answer.payload && answer.payload.error) || `window refused (${answer.status})`);
      }
      return answer.payload ? answer.payload.value : undefined;
    },
    subscribe(cb) {
      onEvent = cb;
      openStream();
    },
  };
}

/** Calls a bound method "package.Type.Method"; a promise of its JSON result. */
export function call(method, ...args) {
  return currentTransport().call(method, args);
}

function boundPath(path) {
  return new Proxy(function () {}, {
    get(_t, key) {
      if (typeof key !== 'string' || key === 'then') return undefined;
      return boundPath([...path, key]);
    },
    apply(_t, _this, args) {
      return call(path.join('.'), ...args);
    },
  });
}

/** bound.initialize.App.AppInit(x) is call("initialize.App.AppInit", x). */
export const bound = boundPath([]);

/** Calls cb(...data) on every event `name`; returns a function that removes this listener. */
export function on(name, cb) {
  currentTransport();
  const entry = { cb, once: false };
  if (!listeners.has(name)) listeners.set(name, []);
  listeners.get(name).push(entry);
  return () => removeEntry(name, entry);
}

/** Like on, for the first event only. */
export function once(name, cb) {
  currentTransport();
  const entry = { cb, once: true };
  if (!listeners.has(name)) listeners.set(name, []);
  listeners.get(name).push(entry);
  return () => removeEntry(name, entry);
}

/** Removes every listener of `name`. */
export function off(name) {
  listeners.delete(name);
}

/** Sends an event to the program (the answers of its waiting calls). */
export function emit(name, ...data) {
  return currentTransport().emit(name, data);
}

function windowCommand(cmd) {
  return (...args) => currentTransport().window(cmd, args);
}

/** Window commands, each returning a promise. */
export const win = {
  maximise: windowCommand('maximise'),
  unmaximise: windowCommand('unmaximise'),
  isMaximised: windowCommand('isMaximised'),
  fullscreen: windowCommand('fullscreen'),
  unfullscreen: windowCommand('unfullscreen'),
  isFullscreen: windowCommand('isFullscreen'),
  setSize: windowCommand('setSize'),
  setPosition: windowCommand('setPosition'),
  setAlwaysOnTop: windowCommand('setAlwaysOnTop'),
  minimise: windowCommand('minimise'),
  quit: windowCommand('quit'),
  openURL: windowCommand('openURL'),
};

/** Tests only: replaces the HTTP/SSE transport. */
export function setTransport(t) {
  transport = t;
  subscribed = true;
  t.subscribe(dispatch);
}
