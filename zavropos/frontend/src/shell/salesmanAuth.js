// The supervisor's authorisation page: the right asked for and the answer to the "Grant" call.

/** The right number of the route's query ("3"); 0 when it is no whole number. */
export function grantRight(q) {
  const n = Number(q);
  return Number.isInteger(n) && n >= 0 ? n : 0;
}

/** The answer that names the supervisor who passed the program's password check. */
export function grantAnswer(operId) {
  return { Code: 200, Msg: '', Data: { DialogResult: 'OK', OperId: String(operId) } };
}
