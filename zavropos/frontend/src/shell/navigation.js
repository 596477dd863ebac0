// Leaving a page the way it was reached.

/** Goes back when the router has a previous entry, else to `fallback`. */
export function goBack(router, fallback) {
  const state = router.options.history.state;
  if (state && state.back) router.back();
  else router.push(fallback);
}
