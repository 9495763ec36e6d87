// SPDX-License-Identifier: MIT
// The page's files as shipped: comments and indentation out, nothing else
// changed. `node minify.mjs IN OUT` writes IN (.js, .html, .webmanifest)
// minified to OUT.
//
// JavaScript is read as tokens (names, numbers, strings, template literals,
// regular-expression literals, punctuators) and written back with only the
// separators they need. A line break between two tokens is kept unless it
// can never matter: after a punctuator that cannot end a statement, or
// before a closing one. Then no semicolon is inserted, no `return` or `++`
// reads differently. The result is read again and must give the same
// tokens, or nothing is written.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { extname } from 'node:path';
import { fileURLToPath } from 'node:url';

const Punctuators = ['>>>=', '...', '===', '!==', '**=', '<<=', '>>=', '>>>', '&&=', '||=', '??=', '=>', '==', '!=', '<=',
  '>=', '&&', '||', '??', '?.', '++', '--', '+=', '-=', '*=', '/=', '%=', '&=', '|=', '^=', '**', '<<', '>>', '{', '}', '(',
  ')', '[', ']', ';', ',', '<', '>', '+', '-', '*', '/', '%', '&', '|', '^', '!', '~', '?', ':', '=', '.', '@'];
// After these a `/` starts a regular expression, not a division.
const BeforeExpression = new Set(['return', 'typeof', 'instanceof', 'in', 'of', 'new', 'delete', 'void', 'throw', 'case',
  'do', 'else', 'yield', 'await']);
const NameStart = /[A-Za-z_$#\u0080-\uffff]/;
const NamePart = /[\w$\u0080-\uffff]/;
const Space = /[ \t\f\v\u00a0\ufeff]/;
const LineBreak = /[\n\r\u2028\u2029]/;
const NumberAt = /(?:0[xXoObB][\da-fA-F_]+|(?:\d[\d_]*\.?[\d_]*|\.\d[\d_]*)(?:[eE][+-]?\d[\d_]*)?)n?/y;

// The tokens of `text`: { type, text, lineBefore }, type one of name, number,
// string, template (a literal's piece up to and with its `${`, `}`, or the
// closing backquote), regexp, punctuator. Throws on what it does not know.
export function tokens(text) {
  const list = [];
  const braces = [];  // for each open `{` or `${`: whether it is a template's
  let at = 0, lineBefore = false;
  const fail = (why) => {
    const line = text.slice(0, at).split('\n').length;
    throw new Error(`line ${line}: ${why}`);
  };
  const push = (type, end) => {
    list.push({ type, text: text.slice(at, end), lineBefore });
    at = end;
    lineBefore = false;
  };
  // A template literal's piece from `at` (its backquote or closing brace).
  const template = () => {
    let i = at + 1;
    for (;;) {
      if (i >= text.length) fail('unterminated template literal');
      const c = text[i];
      if (c === '\\') i += 2;
      else if (c === '`') return push('template', i + 1);
      else if (c === '$' && text[i + 1] === '{') {
        braces.push(true);
        return push('template', i + 2);
      } else ++i;
    }
  };
  const regexpAllowed = () => {
    const last = list[list.length - 1];
    if (!last) return true;
    if (last.type === 'template') return last.text.endsWith('${');
    if (last.type === 'name') return BeforeExpression.has(last.text);
    if (last.type === 'punctuator') return ![')', ']', '++', '--'].includes(last.text);
    return false;
  };
  while (at < text.length) {
    const c = text[at];
    if (Space.test(c)) {
      ++at;
    } else if (LineBreak.test(c)) {
      ++at;
      lineBefore = true;
    } else if (c === '/' && text[at + 1] === '/') {
      while (at < text.length && !LineBreak.test(text[at])) ++at;
    } else if (c === '/' && text[at + 1] === '*') {
      const end = text.indexOf('*/', at + 2);
      if (end < 0) fail('unterminated comment');
      // A comment with a line break in it is a line break.
      if (LineBreak.test(text.slice(at, end))) lineBefore = true;
      at = end + 2;
    } else if ((c === '<' && text.startsWith('<!--', at)) || (c === '-' && text.startsWith('-->', at))) {
      fail('an HTML-like comment');
    } else if (c === '"' || c === "'") {
      let i = at + 1;
      while (text[i] !== c) {
        if (i >= text.length || LineBreak.test(text[i])) fail('unterminated string');
        i += text[i] === '\\' ? 2 : 1;
      }
      push('string', i + 1);
    } else if (c === '`') {
      template();
    } else if (c === '}' && braces.length && braces[braces.length - 1]) {
      braces.pop();
      template();
    } else if (c === '/' && regexpAllowed()) {
      let i = at + 1, inClass = false;
      for (;; ++i) {
        if (i >= text.length || LineBreak.test(text[i])) fail('unterminated regular expression');
        if (text[i] === '\\') ++i;
        else if (text[i] === '[') inClass = true;
        else if (text[i] === ']') inClass = false;
        else if (text[i] === '/' && !inClass) break;
      }
      ++i;
      while (i < text.length && NamePart.test(text[i])) ++i;
      push('regexp', i);
    } else if (/\d/.test(c) || (c === '.' && /\d/.test(text[at + 1] || ''))) {
      NumberAt.lastIndex = at;
      NumberAt.exec(text);
      if (NamePart.test(text[NumberAt.lastIndex] || '')) fail('a number run into a name');
      push('number', NumberAt.lastIndex);
    } else if (NameStart.test(c)) {
      let i = at + 1;
      while (i < text.length && NamePart.test(text[i])) ++i;
      if (text[i] === '\\') fail('an escape in a name');
      push('name', i);
    } else {
      // `?.` before a digit is a `?` and a number.
      let p = Punctuators.find((p) => text.startsWith(p, at));
      if (p === '?.' && /\d/.test(text[at + 2] || '')) p = '?';
      if (!p) fail(`unexpected ${JSON.stringify(c)}`);
      if (p === '{') braces.push(false);
      else if (p === '}') braces.pop();
      push('punctuator', at + p.length);
    }
  }
  return list;
}

// Whether a line break between `a` and `b` can never matter.
function breakIdle(a, b) {
  if (a.type === 'punctuator' && !['}', ')', ']', '++', '--'].includes(a.text)) return true;
  return b.type === 'punctuator' && ['}', ')', ']', ';', ','].includes(b.text);
}

// Whether `a` written right before `b` would read as other tokens.
function runTogether(a, b) {
  const end = a.text[a.text.length - 1], start = b.text[0];
  if (NamePart.test(end) && (NamePart.test(start) || start === '#')) return true;
  if (a.type === 'number' && start === '.') return true;
  if (end === '/' && (start === '/' || start === '*')) return true;
  if ((end === '<' && start === '!') || (end === '-' && start === '>')) return true;
  if (a.type === 'punctuator' && b.type === 'punctuator') {
    const joined = a.text + b.text;
    return Punctuators.some((p) => p.length > a.text.length && joined.startsWith(p));
  }
  return false;
}

export function minifyJs(text) {
  const list = tokens(text);
  // The licence line stays at the top.
  let out = /^\/\/ SPDX-License-Identifier: [^\n]*\n/.exec(text)?.[0] ?? '';
  list.forEach((token, i) => {
    const last = list[i - 1];
    if (last) {
      if (token.lineBefore && !breakIdle(last, token)) out += '\n';
      else if (runTogether(last, token)) out += ' ';
    }
    out += token.text;
  });
  const again = tokens(out);
  if (again.length !== list.length || again.some((t, i) => t.type !== list[i].type || t.text !== list[i].text)) {
    throw new Error('the minified text reads as other tokens');
  }
  return out + '\n';
}

// A style sheet's comments out and its white space down to what separates;
// its strings as they are.
function minifyCss(text) {
  const pieces = [];  // white space and comments taken down, strings between
  let plain = '';
  const tidy = (part) => part.replace(/ {2,}/g, ' ').replace(/ ?([{};,]) ?/g, '$1').replace(/: /g, ':').replace(/;}/g, '}');
  for (let at = 0; at < text.length;) {
    const c = text[at];
    if (c === '"' || c === "'") {
      const end = text.indexOf(c, at + 1);
      if (end < 0) throw new Error('unterminated string in a style sheet');
      pieces.push(tidy(plain), text.slice(at, end + 1));
      plain = '';
      at = end + 1;
    } else if (text.startsWith('/*', at)) {
      const end = text.indexOf('*/', at + 2);
      if (end < 0) throw new Error('unterminated comment in a style sheet');
      at = end + 2;
      plain += ' ';
    } else if (/\s/.test(c)) {
      while (at < text.length && /\s/.test(text[at])) ++at;
      plain += ' ';
    } else {
      plain += c;
      ++at;
    }
  }
  pieces.push(tidy(plain));
  return pieces.join('').trim();
}

// A page: its comments out but the licence's, its style sheet minified, and
// the white space that runs over lines down to a line break (outside <pre>
// and <textarea>, where it shows), which renders the same.
export function minifyHtml(text) {
  const parts = text.split(/(<pre\b[\s\S]*?<\/pre>|<textarea\b[\s\S]*?<\/textarea>|<style\b[^>]*>[\s\S]*?<\/style>|<script\b[^>]*>[\s\S]*?<\/script>)/);
  return parts.map((part, i) => {
    if (i % 2 === 0) {
      return part.replace(/<!--(?! SPDX-License-Identifier)[\s\S]*?-->/g, '').replace(/[ \t]*\n\s*/g, '\n');
    }
    const style = /^(<style\b[^>]*>)([\s\S]*)(<\/style>)$/.exec(part);
    if (style) return style[1] + minifyCss(style[2]) + style[3];
    const script = /^(<script\b[^>]*>)([\s\S]*)(<\/script>)$/.exec(part);
    if (script && script[2].trim()) return script[1] + minifyJs(script[2]).trim() + script[3];
    return part;
  }).join('');
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const [input, output] = process.argv.slice(2);
  if (!input || !output) {
    console.error('usage: node minify.mjs IN OUT');
    process.exit(2);
  }
  try {
    const text = readFileSync(input, 'utf8');
    const kind = extname(input);
    const out = kind === '.html' ? minifyHtml(text)
      : kind === '.js' || kind === '.mjs' ? minifyJs(text)
      : kind === '.webmanifest' || kind === '.json' ? JSON.stringify(JSON.parse(text)) + '\n'
      : null;
    if (out === null) throw new Error('only .js, .html and JSON are minified');
    writeFileSync(output + '.tmp', out);
    renameSync(output + '.tmp', output);
  } catch (error) {
    console.error(`minify: ${input}: ${error.message}`);
    process.exit(1);
  }
}
