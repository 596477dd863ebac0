// The bridge calls the pages make, read from their sources: for every call of a bound method its
// file, line, full method name ("package.Type.Method") and the number of arguments it sends. The
// program's test of its bound methods compares them with its registry, so a page that calls a
// method the program does not bind, or sends it the wrong number of arguments, fails the build's
// tests instead of failing at the till.
//
// What counts as a call: `call(method, ...)` of the bridge module (each argument after the name is
// sent), `callShown(method, [args], opts)` of shell/api.js (the array's items are sent), and any
// function of the same file that only forwards to one of them (`f(method, ...rest)`), or a
// parameter whose default is `call`. The method name may be a literal, a template or a choice of
// literals, a constant, a parameter (the values passed at the function's call sites in the same
// file, templates included), or a property (every text that property holds in an object literal
// of the file or the modules it imports). A call whose method or count cannot be told is reported
// as such: the test refuses it, so that every call stays checkable.
//
// Usage: node tools/pageCalls.mjs [src folder]; prints {calls: [...], unresolved: [...]} as JSON.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parse as parseJs, parseExpression } from '@babel/parser';
import { parse as parseSfc } from '@vue/compiler-sfc';

const PLUGINS = { sourceType: 'module', plugins: [], errorRecovery: false };

function sourceFiles(dir) {
  const out = [];
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) out.push(...sourceFiles(p));
    else if (/\.(js|mjs|vue)$/.test(e.name)) out.push(p);
  }
  return out.sort();
}

// Every node below `node`, each with its parent set (`node.parent`).
function walk(node, visit, parent = null) {
  if (!node || typeof node.type !== 'string') return;
  node.parent = parent;
  visit(node);
  for (const key of Object.keys(node)) {
    if (key === 'parent' || key === 'loc' || key === 'leadingComments' || key === 'trailingComments') continue;
    const v = node[key];
    if (Array.isArray(v)) v.forEach((c) => c && typeof c.type === 'string' && walk(c, visit, node));
    else if (v && typeof v.type === 'string') walk(v, visit, node);
  }
}

const isFunction = (n) =>
  n && (n.type === 'FunctionDeclaration' || n.type === 'FunctionExpression' || n.type === 'ArrowFunctionExpression' || n.type === 'ObjectMethod');

// The name a function is called by: its own, or that of the constant or property holding it.
function functionName(fn) {
  if (fn.id) return fn.id.name;
  const p = fn.parent;
  if (p && p.type === 'VariableDeclarator' && p.id.type === 'Identifier') return p.id.name;
  if (p && (p.type === 'ObjectProperty' || p.type === 'ObjectMethod') && p.key.type === 'Identifier') return p.key.name;
  if (fn.type === 'ObjectMethod' && fn.key.type === 'Identifier') return fn.key.name;
  return null;
}

function paramName(p) {
  if (p.type === 'Identifier') return p.name;
  if (p.type === 'AssignmentPattern' && p.left.type === 'Identifier') return p.left.name;
  if (p.type === 'RestElement' && p.argument.type === 'Identifier') return p.argument.name;
  return null;
}

// One source file: its syntax trees (the script and, for a page, its template's expressions).
class Unit {
  constructor(file, text) {
    this.file = file;
    this.roots = [];
    this.imports = new Map(); // local name -> {source, imported}
    if (file.endsWith('.vue')) {
      const { descriptor } = parseSfc(text, { filename: file });
      for (const block of [descriptor.script, descriptor.scriptSetup]) {
        if (!block) continue;
        const startLine = text.slice(0, block.loc.start.offset).split('\n').length - 1;
        this.roots.push(parseJs(block.content, { ...PLUGINS, startLine: startLine + 1 }).program);
      }
      if (descriptor.template) this.templateExpressions(descriptor.template.ast);
    } else {
      this.roots.push(parseJs(text, PLUGINS).program);
    }
    this.nodes = [];
    for (const r of this.roots) walk(r, (n) => this.nodes.push(n));
    for (const n of this.nodes) {
      if (n.type !== 'ImportDeclaration') continue;
      for (const s of n.specifiers) {
        if (s.type === 'ImportSpecifier') this.imports.set(s.local.name, { source: n.source.value, imported: s.imported.name });
      }
    }
  }

  // The expressions of the template's bindings and handlers, as more roots (they call the
  // script's functions with literal arguments).
  templateExpressions(ast) {
    const visit = (node) => {
      for (const prop of node.props || []) {
        const exp = prop.exp && prop.exp.content;
        if (!exp) continue;
        try {
          const e = parseExpression(exp, PLUGINS);
          this.roots.push({ type: 'ExpressionStatement', expression: e, template: true });
        } catch {
          // A handler that is a statement list: parse it as a function body.
          try {
            this.roots.push(parseJs(`(async () => {${exp}\n})`, PLUGINS).program);
          } catch {
            // Not script at all (a v-for alias list): nothing to read.
          }
        }
      }
      for (const c of node.children || []) visit(c);
    };
    visit(ast);
  }
}

class Reader {
  constructor(srcDir) {
    this.srcDir = resolve(srcDir);
    this.units = new Map();
    for (const f of sourceFiles(this.srcDir)) this.units.set(f, new Unit(f, readFileSync(f, 'utf8')));
  }

  rel(file) {
    return relative(this.srcDir, file);
  }

  // The unit a relative or "@/" import of `unit` names, or null.
  imported(unit, source) {
    let base = null;
    if (source.startsWith('@/')) base = join(this.srcDir, source.slice(2));
    else if (source.startsWith('.')) base = resolve(dirname(unit.file), source);
    if (!base) return null;
    for (const f of [base, `${base}.js`, `${base}.vue`]) if (this.units.has(f)) return this.units.get(f);
    return null;
  }

  // "call" or "callShown" when `callee` (in `unit`) reaches the bridge that way, else null.
  calleeKind(unit, callee, wrappers) {
    if (callee.type !== 'Identifier') return null;
    const name = callee.name;
    if (wrappers.has(name)) return wrappers.get(name);
    const imp = unit.imports.get(name);
    if (imp && imp.imported === 'call' && imp.source === '@bridge') return 'call';
    if (imp && imp.imported === 'callShown' && /(^|\/)(shell\/)?api\.js$/.test(imp.source)) return 'callShown';
    // A parameter whose default is the bridge's call (an injectable transport).
    for (let n = callee.parent; n; n = n.parent) {
      if (!isFunction(n)) continue;
      for (const p of n.params) {
        if (p.type === 'AssignmentPattern' && p.left.type === 'Identifier' && p.left.name === name) {
          return p.right.type === 'Identifier' && unit.imports.get(p.right.name)?.imported === 'call' ? 'call' : null;
        }
        const pattern = p.type === 'AssignmentPattern' ? p.left : p;
        if (pattern.type === 'ObjectPattern') {
          for (const q of pattern.properties) {
            if (q.type === 'ObjectProperty' && q.value.type === 'AssignmentPattern' && q.value.left.name === name) {
              return q.value.right.type === 'Identifier' && unit.imports.get(q.value.right.name)?.imported === 'call' ? 'call' : null;
            }
          }
        }
      }
    }
    return null;
  }

  // Functions of the unit that only forward their first parameter and the rest to a call:
  // `async function invoke(method, ...args) { ... call(method, ...args) ... }`.
  wrappersOf(unit) {
    const wrappers = new Map();
    for (const n of unit.nodes) {
      if (n.type !== 'CallExpression') continue;
      const kind = this.calleeKind(unit, n.callee, wrappers);
      if (kind !== 'call' || n.arguments.length !== 2) continue;
      const [m, rest] = n.arguments;
      if (m.type !== 'Identifier' || rest.type !== 'SpreadElement' || rest.argument.type !== 'Identifier') continue;
      let fn = n.parent;
      while (fn && !isFunction(fn)) fn = fn.parent;
      if (!fn || fn.params.length !== 2) continue;
      const [p0, p1] = fn.params;
      if (paramName(p0) === m.name && p1.type === 'RestElement' && paramName(p1) === rest.argument.name) {
        const name = functionName(fn);
        if (name) {
          wrappers.set(name, 'call');
          n.forwarding = true;
        }
      }
    }
    return wrappers;
  }

  // The texts an expression can have, or null when they cannot be told.
  texts(unit, e, depth = 0) {
    if (!e || depth > 8) return null;
    switch (e.type) {
      case 'StringLiteral':
        return [e.value];
      case 'TemplateLiteral': {
        let acc = [''];
        for (let i = 0; i < e.quasis.length; i++) {
          acc = acc.map((a) => a + e.quasis[i].value.cooked);
          if (i < e.expressions.length) {
            const parts = this.texts(unit, e.expressions[i], depth + 1);
            if (!parts) return null;
            acc = acc.flatMap((a) => parts.map((p) => a + p));
          }
        }
        return acc;
      }
      case 'ConditionalExpression':
      case 'LogicalExpression': {
        const a = this.texts(unit, e.type === 'ConditionalExpression' ? e.consequent : e.left, depth + 1);
        const b = this.texts(unit, e.type === 'ConditionalExpression' ? e.alternate : e.right, depth + 1);
        return a && b ? [...new Set([...a, ...b])] : null;
      }
      case 'Identifier':
        return this.identifierTexts(unit, e, depth);
      case 'MemberExpression':
      case 'OptionalMemberExpression':
        if (!e.computed && e.property.type === 'Identifier') return this.propertyTexts(unit, e.property.name);
        return null;
      default:
        return null;
    }
  }

  identifierTexts(unit, id, depth) {
    const name = id.name;
    for (let n = id.parent; n; n = n.parent) {
      if (isFunction(n)) {
        const i = n.params.findIndex((p) => paramName(p) === name);
        if (i >= 0) return this.parameterTexts(unit, n, i, depth);
      }
      const body = n.type === 'Program' || n.type === 'BlockStatement' ? n.body : null;
      if (!body) continue;
      for (const s of body) {
        if (s.type !== 'VariableDeclaration') continue;
        const d = s.declarations.find((x) => x.id.type === 'Identifier' && x.id.name === name);
        if (d) return d.init ? this.texts(unit, d.init, depth + 1) : null;
      }
    }
    // A constant of the script seen from the template.
    for (const r of unit.roots) {
      if (r.type !== 'Program') continue;
      for (const s of r.body) {
        if (s.type !== 'VariableDeclaration') continue;
        const d = s.declarations.find((x) => x.id.type === 'Identifier' && x.id.name === name);
        if (d && d.init) return this.texts(unit, d.init, depth + 1);
      }
    }
    return null;
  }

  // A parameter's texts: its default and what every call of the function in the file passes.
  parameterTexts(unit, fn, index, depth) {
    const p = fn.params[index];
    if (p.type === 'RestElement') return null;
    const out = new Set();
    if (p.type === 'AssignmentPattern') {
      const d = this.texts(unit, p.right, depth + 1);
      if (!d) return null;
      d.forEach((t) => out.add(t));
    }
    const name = functionName(fn);
    if (!name) return null;
    let sites = 0;
    for (const n of unit.nodes.concat(this.templateNodes(unit))) {
      if (n.type !== 'CallExpression' || n.callee.type !== 'Identifier' || n.callee.name !== name) continue;
      sites++;
      const a = n.arguments[index];
      if (!a) {
        if (p.type !== 'AssignmentPattern') return null;
        continue;
      }
      if (a.type === 'SpreadElement') return null;
      const t = this.texts(unit, a, depth + 1);
      if (!t) return null;
      t.forEach((x) => out.add(x));
    }
    return sites || out.size ? [...out] : null;
  }

  templateNodes(unit) {
    if (!unit.templateNodeList) {
      unit.templateNodeList = [];
      for (const r of unit.roots) if (r.template) walk(r.expression, (n) => unit.templateNodeList.push(n), r);
    }
    return unit.templateNodeList;
  }

  // Every text the property `prop` holds in an object literal of the unit and of the modules it
  // imports (a table of methods).
  propertyTexts(unit, prop) {
    const out = new Set();
    const seen = new Set();
    const visit = (u) => {
      if (!u || seen.has(u)) return;
      seen.add(u);
      for (const n of u.nodes) {
        if (n.type === 'ObjectProperty' && !n.computed && n.key.type === 'Identifier' && n.key.name === prop) {
          const t = this.texts(u, n.value);
          if (t) t.forEach((x) => out.add(x));
        }
      }
      for (const { source } of u.imports.values()) visit(this.imported(u, source));
    };
    visit(unit);
    return out.size ? [...out] : null;
  }

  // The number of arguments a call sends, or null when it cannot be told.
  argumentCount(kind, call) {
    const rest = call.arguments.slice(1);
    if (kind === 'call') return rest.some((a) => a.type === 'SpreadElement') ? null : rest.length;
    if (rest.length === 0) return 0;
    const list = rest[0];
    if (list.type !== 'ArrayExpression') return null;
    return list.elements.some((a) => !a || a.type === 'SpreadElement') ? null : list.elements.length;
  }

  read() {
    const calls = [];
    const unresolved = [];
    for (const unit of this.units.values()) {
      if (/(^|\/)shell\/api\.js$/.test(this.rel(unit.file))) continue; // callShown itself
      const wrappers = this.wrappersOf(unit);
      for (const n of unit.nodes.concat(this.templateNodes(unit))) {
        if (n.type !== 'CallExpression' || n.forwarding) continue;
        const kind = this.calleeKind(unit, n.callee, wrappers);
        if (!kind) continue;
        const file = this.rel(unit.file);
        const line = n.loc ? n.loc.start.line : 0;
        const methods = this.texts(unit, n.arguments[0]);
        const args = this.argumentCount(kind, n);
        if (!methods || args === null) {
          unresolved.push({ file, line, why: !methods ? 'the method cannot be told' : 'the argument count cannot be told' });
          continue;
        }
        for (const method of methods) calls.push({ file, line, method, args });
      }
      // The bridge's call handed on as a value, or its bound-object form, escapes the reading.
      for (const n of unit.nodes) {
        if (n.type !== 'Identifier' || !n.parent) continue;
        const imp = unit.imports.get(n.name);
        if (!imp || imp.source !== '@bridge' || (imp.imported !== 'call' && imp.imported !== 'bound')) continue;
        const p = n.parent;
        if (p.type === 'ImportSpecifier') continue;
        if (p.type === 'CallExpression' && p.callee === n && imp.imported === 'call') continue;
        if (p.type === 'AssignmentPattern' && p.right === n && imp.imported === 'call') continue;
        unresolved.push({ file: this.rel(unit.file), line: n.loc ? n.loc.start.line : 0, why: `the bridge's ${imp.imported} is used as a value` });
      }
    }
    return { calls, unresolved };
  }
}

/** The bridge calls of the sources under `srcDir`: {calls: [{file, line, method, args}], unresolved}. */
export function pageCalls(srcDir) {
  return new Reader(srcDir).read();
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const here = dirname(fileURLToPath(import.meta.url));
  const src = process.argv[2] || join(here, '..', 'src');
  process.stdout.write(`${JSON.stringify(pageCalls(src), null, 1)}\n`);
}
