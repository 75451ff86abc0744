// The TextMate grammar the extension ships, read by VS Code's own engine (vscode-textmate over
// the Oniguruma expressions of vscode-oniguruma): the scopes at chosen places, the scanner's
// corner cases (a byte before '*', a lone '/', a comment left open, the end marker), and over
// every bundled example and every source of the golden tests, that each byte the compiler
// reads as part of a token lies in a known scope.
//
//   node --test tests/vscode/grammar.test.mjs
import assert from 'node:assert/strict';
import test from 'node:test';

import {
  COMMENT, COMMENT_DELIMITER, CONSTANT, IGNORED, KEYWORD, NAME, PUNCTUATION, RECORD, STRAY,
  TOKEN_SCOPES, TYPE, bundledSources, goldenSources, innermostScopes, isTokenByte,
} from './support.mjs';

// [source, text to find (its first match), characters into it, innermost scope there]
const PLACES = [
  // Keywords and types, each word whole.
  ['prefix shop;', 'prefix', 0, KEYWORD],
  ['prefix shop;', 'shop', 0, NAME],
  ['prefix shop;', ';', 0, PUNCTUATION[';']],
  ['struct a { key long id; };', 'key', 2, KEYWORD],
  ['struct a { key long id; };', 'long', 3, TYPE],
  ['struct a { unsigned char c[2]; };', 'unsigned', 0, TYPE],
  ['struct a { unsigned char c[2]; };', 'char', 0, TYPE],
  ['struct a { double d; };', 'double', 5, TYPE],
  ['struct a { double d; };', '{', 0, PUNCTUATION['{']],
  ['struct a { double d; };', '}', 0, PUNCTUATION['}']],
  // Record names after struct and connect, on the same line, the next, or past a comment.
  ['struct customer\n    {\n    };', 'customer', 0, RECORD],
  ['struct customer\n    {\n    };', 'struct', 5, KEYWORD],
  ['struct\n\n   customer { };', 'customer', 7, RECORD],
  ['struct a { connect order; };', 'connect', 0, KEYWORD],
  ['struct a { connect order; };', 'order', 4, RECORD],
  ['struct a { connect order key number; };', 'number', 0, NAME],
  ['struct /* the buyer */ customer { };', 'customer', 0, RECORD],
  ['struct /* the buyer */ customer { };', 'buyer', 0, COMMENT],
  ['struct a { connect /* lines */\n order; };', 'order', 0, RECORD],
  ['struct a { connect /* lines */\n order; };', 'lines', 0, COMMENT],
  // A struct with no name ends the name's rule at the next token.
  ['struct { int x; };', '{', 0, PUNCTUATION['{']],
  ['struct { int x; };', 'int', 0, TYPE],
  // Constants: a whole word of digits.
  ['struct a { char name[20]; };', '20', 1, CONSTANT],
  ['struct a { char name[20]; };', '[', 0, PUNCTUATION['[']],
  ['struct a { char name[20]; };', ']', 0, PUNCTUATION[']']],
  ['struct a { char name[20]; };', 'name', 0, NAME],
  ['struct a { short v20; };', 'v20', 1, NAME],
  ['struct a { short 20v; };', '20v', 0, NAME],
  // Comments, their delimiters, over lines, and inside a statement.
  ['/* Someone who\n   orders. */ prefix p;', 'orders', 0, COMMENT],
  ['/* Someone who\n   orders. */ prefix p;', '/*', 1, COMMENT_DELIMITER],
  ['/* Someone who\n   orders. */ prefix p;', '*/', 0, COMMENT_DELIMITER],
  ['/* Someone who\n   orders. */ prefix p;', 'prefix', 0, KEYWORD],
  ['struct a { char /* wide */ name[20]; };', 'wide', 0, COMMENT],
  ['struct a { char /* wide */ name[20]; };', 'name', 0, NAME],
  ['struct a { char /* wide */ name[20]; };', 'char', 0, TYPE],
  ['/* no nesting /* here */ int', 'int', 0, TYPE],
  // Case matters, as the compiler reads keywords.
  ['Struct wrong;', 'Struct', 0, NAME],
  ['struct a { Int x; };', 'Int', 0, NAME],
  // Names hold any printable byte but the punctuation and '/'.
  ['struct a { int a-b.c:d; };', '-b.c:', 0, NAME],
  ['struct a { int intx; };', 'intx', 0, NAME],
  ['struct a { int x_int; };', 'int;', 0, NAME],
  // A word ends before a byte followed by '*': that byte is a token of its own that no
  // statement accepts, and the '*' begins the next word.
  ['int ab*c;', 'a', 0, NAME],
  ['int ab*c;', 'b', 0, STRAY],
  ['int ab*c;', '*c', 0, NAME],
  ['int ab*c;', '*c', 1, NAME],
  ['int 12*3;', '1', 0, CONSTANT],
  ['int 12*3;', '2', 0, STRAY],
  ['structs*', 'struct', 0, KEYWORD],
  ['structs*', 's*', 0, STRAY],
  ['int x / y;', '/', 0, STRAY],
  ['int x** y;', '**', 0, STRAY],
  ['int x** y;', '**', 1, NAME],
  // A comment left open runs to the end; nothing after the end marker is read.
  ['struct a /* open\nint b;\n', 'int', 0, COMMENT],
  ['prefix p;\x1a struct a { };', 'struct', 0, IGNORED],
  ['prefix p; /* open \x1a */ int', 'int', 0, IGNORED],
];

test('scopes at chosen places', async () => {
  for (const [source, text, at, expected] of PLACES) {
    const index = source.indexOf(text);
    assert.ok(index >= 0, `${JSON.stringify(text)} not in ${JSON.stringify(source)}`);
    const scopes = await innermostScopes(source);
    assert.equal(scopes[index + at], expected,
      `${JSON.stringify(source)} at ${JSON.stringify(text)} + ${at}`);
  }
});

test('every byte of a token lies in a known scope', async () => {
  const sources = [...bundledSources(), ...goldenSources()];
  assert.ok(sources.filter((s) => s.name.startsWith('examples/')).length >= 2);
  assert.ok(sources.filter((s) => s.name.includes('.golden:')).length >= 10);
  let checked = 0;
  for (const { name, text } of sources) {
    const scopes = await innermostScopes(text);
    for (let i = 0; i < text.length; ++i) {
      if (!isTokenByte(text.charCodeAt(i))) continue;
      ++checked;
      assert.ok(TOKEN_SCOPES.has(scopes[i]),
        `${name}: ${JSON.stringify(text.slice(Math.max(0, i - 20), i))}` +
        ` >${text[i]}< has scope ${scopes[i]}`);
    }
    // The examples compile: no byte of theirs is a stray.
    if (name.startsWith('examples/'))
      assert.ok(!scopes.includes(STRAY), `${name}: a stray byte`);
  }
  assert.ok(checked > 4000, `only ${checked} bytes checked`);
});

test('the blanks between tokens have no token scope', async () => {
  const source = 'prefix p;\n\tstruct  a\n  {  int x ; } ;\n';
  const scopes = await innermostScopes(source);
  for (let i = 0; i < source.length; ++i) {
    if (source[i] === '\n') continue;
    assert.equal(TOKEN_SCOPES.has(scopes[i]), isTokenByte(source.charCodeAt(i)),
      `${JSON.stringify(source.slice(0, i))} >${source[i]}< has scope ${scopes[i]}`);
  }
});
