// What the VS Code tests share: the shipped TextMate grammar loaded into the editor's own
// engine (vscode-textmate over vscode-oniguruma), the scopes it gives, and the sources the
// tests read (the bundled examples, the editors' and sites' sources, and the golden tests').
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const grammarPath = path.join(root, 'editors/vscode/syntaxes/ddl.tmLanguage.json');

export const KEYWORD = 'keyword.other.ddl';
export const TYPE = 'storage.type.ddl';
export const RECORD = 'entity.name.type.record.ddl';
export const NAME = 'variable.other.ddl';
export const CONSTANT = 'constant.numeric.integer.ddl';
export const COMMENT = 'comment.block.ddl';
export const COMMENT_DELIMITER = 'punctuation.definition.comment.ddl';
export const STRAY = 'invalid.illegal.stray.ddl';
export const IGNORED = 'comment.block.ignored.ddl';
export const PUNCTUATION = {
  '{': 'punctuation.section.block.begin.ddl',
  '}': 'punctuation.section.block.end.ddl',
  '[': 'punctuation.section.brackets.begin.ddl',
  ']': 'punctuation.section.brackets.end.ddl',
  ';': 'punctuation.terminator.statement.ddl',
};
// Every scope a byte of a token may have as its innermost one.
export const TOKEN_SCOPES = new Set([KEYWORD, TYPE, RECORD, NAME, CONSTANT, COMMENT, COMMENT_DELIMITER,
  STRAY, IGNORED, ...Object.values(PUNCTUATION)]);

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => (scopeName === 'source.ddl'
      ? textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath)
      : null),
  });
  return registry.loadGrammar('source.ddl');
}
const grammarLoaded = loadGrammar();

// The innermost scope of every character of `text`, line by line as the editor reads it.
export async function innermostScopes(text) {
  const grammar = await grammarLoaded;
  const scopes = new Array(text.length).fill(null);
  let state = textmate.INITIAL;
  let offset = 0;
  for (const line of text.split('\n')) {
    const result = grammar.tokenizeLine(line, state);
    for (const token of result.tokens) {
      for (let i = token.startIndex; i < Math.min(token.endIndex, line.length); ++i)
        scopes[offset + i] = token.scopes[token.scopes.length - 1];
    }
    state = result.ruleStack;
    offset += line.length + 1;
  }
  return scopes;
}

// The sources of the golden tests: each "--- file NAME.ddl" section, up to the next section.
export function goldenSources() {
  const sources = [];
  const folder = path.join(root, 'tests/golden');
  for (const entry of fs.readdirSync(folder, { recursive: true })) {
    if (!entry.endsWith('.golden')) continue;
    const lines = fs.readFileSync(path.join(folder, entry), 'utf8').split('\n');
    let current = null;
    for (const line of lines) {
      if (line.startsWith('--- ')) {
        current = null;
        const match = /^--- file (\S+\.ddl)( noeol)?$/.exec(line);
        if (match) {
          current = { name: `${entry}:${match[1]}`, lines: [] };
          sources.push(current);
        }
      } else if (current) {
        current.lines.push(line);
      }
    }
  }
  return sources.map(({ name, lines }) => ({ name, text: lines.join('\n') }));
}

export function bundledSources() {
  const files = [];
  for (const folder of ['examples', 'tests/editors', 'tests/doc/sites']) {
    for (const entry of fs.readdirSync(path.join(root, folder)).sort()) {
      if (entry.endsWith('.ddl')) {
        const file = path.join(folder, entry);
        files.push({ name: file, text: fs.readFileSync(path.join(root, file), 'latin1') });
      }
    }
  }
  return files;
}

// Every printable byte but the blank belongs to a token, up to the end marker.
export function isTokenByte(code) {
  return code > 0x20 && code < 0x7f;
}
