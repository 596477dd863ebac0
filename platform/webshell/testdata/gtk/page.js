// Test page of the gtk window: paints a known colour and reports what local storage kept.
import { call } from "/webshell/bridge.js";

const key = "zavro.test.kept";
const before = localStorage.getItem(key);
const now = before || `kept-${Date.now()}`;
localStorage.setItem(key, now);
document.body.style.background = "rgb(0, 160, 80)";
requestAnimationFrame(() => requestAnimationFrame(() => call("test.T.Report", before, now)));
