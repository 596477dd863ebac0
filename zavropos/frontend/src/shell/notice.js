// Notices of the pages: one at a time (a new one closes the one still shown), titled "提示",
// always plain text: texts from the program or a server are never rendered as HTML.
// A "<br>" in a text is its line break (the program's refusals carry one); the lines stay text.
import { ElNotification } from 'element-plus';
import { h } from 'vue';

function body(text) {
  const lines = text.split(/<br\s*\/?>/i);
  return lines.length === 1 ? text : h('div', lines.map((line) => h('div', { class: 'notice-line' }, line)));
}

/** Shows `message` as a notice; an empty text shows nothing. */
export function notice(message, { type = 'error', title = '提示', duration = 3000 } = {}) {
  const text = message === undefined || message === null ? '' : String(message);
  if (text === '') return;
  ElNotification.closeAll();
  ElNotification({ title, message: body(text), type, duration, dangerouslyUseHTMLString: false });
}

/** Closes every notice still shown. */
export function closeNotices() {
  ElNotification.closeAll();
}
