// Input filters by kind for the pages' fields (v-input-filter="'decimal_2'"): what a field may
// hold is cut down as the cashier types, so no page has to check the characters itself.

const CHINESE = /[\u2E80-\u2FDF\u3000-\u303F\u31C0-\u31EF\u3400-\u4DBF\u4E00-\u9FFF\uF900-\uFAFF\uFF00-\uFFEF]/gu;

function decimal(value, places, negative) {
  let s = String(value);
  let sign = '';
  if (negative && s.startsWith('-')) {
    sign = '-';
    s = s.slice(1);
  }
  s = s.replace(/[^0-9.]/g, '');
  const dot = s.indexOf('.');
  if (dot >= 0) {
    const whole = s.slice(0, dot);
    let frac = s.slice(dot + 1).replace(/\./g, '');
    if (places !== undefined) frac = frac.slice(0, places);
    s = `${whole}.${frac}`;
  }
  return sign + s;
}

/**
 * The text `value` cut down to what fields of `kind` accept. `pattern` (a RegExp matching one
 * allowed character) is used by "customize"; unknown kinds leave the text as it is.
 */
export function filterInput(kind, value, pattern) {
  const v = value === undefined || value === null ? '' : String(value);
  switch (kind) {
    case 'number':
    case 'time':
      return v.replace(/[^0-9]/g, '');
    case 'decimal':
      return decimal(v, undefined, false);
    case 'decimal_2':
    case 'decimal_2_pay':
      return decimal(v, 2, false);
    case 'decimal_3':
      return decimal(v, 3, false);
    case 'decimal_2_negative':
      return decimal(v, 2, true);
    case 'forbidChinese':
      return v.replace(CHINESE, '');
    case 'customize': {
      if (!(pattern instanceof RegExp)) return v;
      const one = new RegExp(pattern.source, pattern.flags.replace('g', ''));
      return [...v].filter((ch) => one.test(ch)).join('');
    }
    default:
      return v;
  }
}

function inputOf(el) {
  if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) return el;
  return el.querySelector('input, textarea');
}

function bindingKind(binding) {
  const v = binding.value;
  if (v && typeof v === 'object') return { kind: v.kind, pattern: v.pattern };
  return { kind: v, pattern: undefined };
}

/** The directive: works on an input, a textarea, or a component wrapping one (el-input). */
export const inputFilterDirective = {
  mounted(el, binding) {
    const input = inputOf(el);
    if (!input) return;
    let composing = false;
    const apply = () => {
      if (composing) return;
      const { kind, pattern } = bindingKind(el.__filterBinding || binding);
      const next = filterInput(kind, input.value, pattern);
      if (next !== input.value) {
        input.value = next;
        // Let v-model see the filtered text.
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
    };
    const start = () => {
      composing = true;
    };
    const endCompose = () => {
      composing = false;
      apply();
    };
    input.addEventListener('input', apply);
    input.addEventListener('compositionstart', start);
    input.addEventListener('compositionend', endCompose);
    el.__filterBinding = binding;
    el.__filterOff = () => {
      input.removeEventListener('input', apply);
      input.removeEventListener('compositionstart', start);
      input.removeEventListener('compositionend', endCompose);
    };
  },
  updated(el, binding) {
    el.__filterBinding = binding;
  },
  unmounted(el) {
    if (el.__filterOff) el.__filterOff();
  },
};
