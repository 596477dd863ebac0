// The shell's own page: greets through the bound App and counts how often this till opened it
// (kept in local storage, which lasts across restarts).
import { bound, win } from "/webshell/bridge.js";

const key = "zavro.shellpage.opened";
const opened = Number(localStorage.getItem(key) || "0") + 1;
localStorage.setItem(key, String(opened));
document.getElementById("opened").textContent = `opened ${opened} times`;

bound.main.App.Greet("ZavroPOS")
  .then((text) => {
    document.getElementById("greeting").textContent = text;
  })
  .catch((err) => {
    document.getElementById("greeting").textContent = String(err.message || err);
  });
win.maximise().catch(() => {});
