// The line edit's confirmation and leaving, shared by the sale screen's inline editor and the
// "修改商品信息" page: the changed fields are checked by the program in their order (quantity,
// price or amount, discount); a refused one is restored and focused and the editor stays open;
// when all pass the line-edit record is the answer. Leaving with changes asks first.
import { call } from '@bridge';
import { editorAnswer, editorChanged, editorChecks, editorRecord } from './saleScreen.js';

/** The question asked when an editor with changes is left. */
export const EDITOR_QUESTION = '商品信息已修改，是否应用？';

/**
 * Checks the editor `st`; resolves with its answer when every check passed, else null (the
 * refused field restored and `refused(field, message)` told; nothing when `isOpen()` turned false
 * meanwhile).
 */
export async function checkLineEdit(st, { isOpen, refused, invoke = call }) {
  for (const check of editorChecks(st)) {
    let r = null;
    let why = '';
    try {
      r = await invoke(check.method, editorRecord(st));
    } catch (err) {
      why = err && err.message ? err.message : String(err);
    }
    if (!isOpen()) return null;
    if (!r || Number(r.code) !== 200) {
      st.values[check.field] = st.initial[check.field];
      refused(check.field, r && r.msg ? r.msg : why);
      return null;
    }
  }
  return editorAnswer(st);
}

/**
 * What leaving the editor `st` does: "cancel" at once without changes; with changes the cashier's
 * choice from `ask` (the page dialog): "apply", "cancel", or "" to stay.
 */
export async function leaveLineEdit(st, ask) {
  if (!editorChanged(st)) return 'cancel';
  const name = await ask({ Msg: EDITOR_QUESTION, Buttons: 'Cancel|Apply', Default: 'Apply' });
  if (name === 'Apply') return 'apply';
  if (name === 'Cancel') return 'cancel';
  return '';
}
