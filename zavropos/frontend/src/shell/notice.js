// Notices of the pages: one at a time (a new one closes the one still shown), titled "提示",
// always plain text: texts from the program or a server are never rendered as HTML.
import { ElNotification } from 'element-plus';

/** Shows `message` as a notice; an empty text shows nothing. */
export function notice(message, { type = 'error', title = '提示', duration = 3000 } = {}) {
  const text = message === undefined || message === null ? '' : String(message);
  if (text === '') return;
  ElNotification.closeAll();
  ElNotification({ title, message: text, type, duration, dangerouslyUseHTMLString: false });
}

/** Closes every notice still shown. */
export function closeNotices() {
  ElNotification.closeAll();
}
