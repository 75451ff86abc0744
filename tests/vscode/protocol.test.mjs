// DDLTOOL lsp driven as the VS Code extension drives it: through vscode-languageserver-protocol's
// connection (the library the extension's client sits on), opened with the initialize
// parameters VS Code sends (vscode-initialize.json, written from the client capabilities that
// VS Code 1.82 and its client library 9 announce). Every feature the extension relies on is
// asked for once and its answer checked; the semantic tokens of every source the grammar test
// reads are held against the grammar's scopes, so the editor's two colourings agree.
//
//   DDLTOOL=build/debug/DDLTOOL node --test tests/vscode/protocol.test.mjs
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import test from 'node:test';

import {
  COMMENT, COMMENT_DELIMITER, CONSTANT, KEYWORD, NAME, RECORD, TYPE, bundledSources,
  goldenSources, innermostScopes, root,
} from './support.mjs';

const require = createRequire(import.meta.url);
const rpc = require('vscode-languageserver-protocol/node');

const ddltool = process.env.DDLTOOL;
const skip = !ddltool && 'DDLTOOL not set';
const initializeParams = JSON.parse(
  fs.readFileSync(path.join(root, 'tests/vscode/vscode-initialize.json'), 'utf8'));

const URI = 'file:///work/shop.ddl';
const SHOP = [
  'prefix shop;', //                          0
  '/* A customer places orders. */', //       1
  'struct customer', //                       2
  '    {', //                                 3
  '    key long id;', //                      4
  '    char name[30]; /* as printed */', //   5
  '    connect order key number;', //         6
  '    };', //                                7
  '', //                                      8
  'struct order', //                          9
  '    {', //                                 10
  '    key int number;', //                   11
  '    double total;', //                     12
  '    connect nowhere;', //                  13
  '    };', //                                14
  '',
].join('\n');

// A server on a protocol connection, with the diagnostics it publishes kept by document. The
// test context `t` ends it when the test ends, passed or failed: a test that fails halfway
// leaves no server whose open pipes would keep Node running until the run's time limit.
function startServer(t) {
  const child = spawn(ddltool, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let ended = null;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    ended = { code, signal };
    resolve(ended);
  }));
  const connection = rpc.createProtocolConnection(
    new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  const published = new Map();
  const waiting = [];
  const wake = () => { for (const waiter of waiting.splice(0)) waiter(); };
  connection.onNotification(rpc.PublishDiagnosticsNotification.type, (params) => {
    published.set(params.uri, params.diagnostics);
    wake();
  });
  child.on('exit', wake);
  connection.listen();
  // The diagnostics of `uri` once `ready` holds for them; a server that ends first fails the
  // wait rather than leaving it pending.
  async function diagnostics(uri, ready = () => true) {
    while (!published.has(uri) || !ready(published.get(uri))) {
      if (ended) throw new Error(`the server ended (${JSON.stringify(ended)}) before the diagnostics of ${uri}`);
      await new Promise((resolve) => waiting.push(resolve));
    }
    return published.get(uri);
  }
  async function stop() {
    assert.equal(await connection.sendRequest(rpc.ShutdownRequest.type), null);
    await connection.sendNotification(rpc.ExitNotification.type);
    return exited;
  }
  t.after(async () => {
    connection.dispose();
    if (!ended) {
      child.kill();
      await exited;
    }
  });
  return { connection, diagnostics, stop };
}

async function initialized(server) {
  const result = await server.connection.sendRequest(rpc.InitializeRequest.type, initializeParams);
  await server.connection.sendNotification(rpc.InitializedNotification.type, {});
  return result;
}

async function open(server, uri, text) {
  await server.connection.sendNotification(rpc.DidOpenTextDocumentNotification.type,
    { textDocument: { uri, languageId: 'ddl', version: 1, text } });
}

const position = (line, character) => ({ line, character });
const at = (line, character) => ({ textDocument: { uri: URI }, position: position(line, character) });
const doc = { textDocument: { uri: URI } };
const wholeShop = { start: position(0, 0), end: position(15, 0) };

test('the capabilities the extension relies on', { skip }, async (t) => {
  const server = startServer(t);
  const { capabilities, serverInfo } = await initialized(server);
  assert.equal(serverInfo.name, 'DDLTOOL');
  // VS Code offers only UTF-16 positions.
  assert.equal(capabilities.positionEncoding, 'utf-16');
  assert.deepEqual(capabilities.textDocumentSync, { openClose: true, change: rpc.TextDocumentSyncKind.Incremental });
  for (const provider of ['hoverProvider', 'definitionProvider', 'referencesProvider',
    'documentSymbolProvider', 'workspaceSymbolProvider', 'documentFormattingProvider',
    'foldingRangeProvider'])
    assert.equal(capabilities[provider], true, provider);
  assert.deepEqual(capabilities.renameProvider, { prepareProvider: true });
  assert.ok(capabilities.completionProvider);
  assert.deepEqual(capabilities.codeActionProvider.codeActionKinds, ['quickfix']);
  assert.ok(capabilities.inlayHintProvider);
  // Lenses come as ranges, their titles filled in as the editor resolves those on screen.
  assert.deepEqual(capabilities.codeLensProvider, { resolveProvider: true });
  assert.equal(capabilities.semanticTokensProvider.full, true);
  assert.deepEqual(capabilities.semanticTokensProvider.legend.tokenTypes,
    ['keyword', 'type', 'struct', 'property', 'number', 'comment', 'namespace']);
  // Every token type the server uses is one VS Code knows.
  const known = initializeParams.capabilities.textDocument.semanticTokens.tokenTypes;
  for (const type of capabilities.semanticTokensProvider.legend.tokenTypes)
    assert.ok(known.includes(type), type);
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});

const FORMATTING = { ...doc, options: { tabSize: 4, insertSpaces: true } };

// [what, method, params, check of the result]
const REQUESTS = [
  ['hover on a record', 'textDocument/hover', at(2, 8), (result) => {
    assert.equal(result.contents.kind, 'markdown');
    assert.match(result.contents.value, /\*\*struct customer\*\*: 34 bytes/);
    assert.match(result.contents.value, /A customer places orders\./);
  }],
  ['definition of a connection\'s member', 'textDocument/definition', at(6, 13), (result) => {
    const [location] = [].concat(result);
    assert.equal(location.uri, URI);
    assert.equal(location.range.start.line, 9);
  }],
  ['references of a record', 'textDocument/references',
    { ...at(9, 8), context: { includeDeclaration: true } }, (result) => {
      assert.deepEqual(result.map((l) => l.range.start).sort((a, b) => a.line - b.line),
        [position(6, 12), position(9, 7)]);
    }],
  ['document symbols, as a tree', 'textDocument/documentSymbol', doc, (result) => {
    const records = result.filter((s) => s.kind === rpc.SymbolKind.Struct).map((s) => s.name);
    assert.deepEqual(records, ['customer', 'order']);
    const customer = result.find((s) => s.name === 'customer');
    assert.ok(customer.children.some((s) => s.name === 'name'), JSON.stringify(customer));
  }],
  ['workspace symbols', 'workspace/symbol', { query: 'ord' }, (result) => {
    assert.ok(result.some((s) => s.name === 'order' && s.location.uri === URI), JSON.stringify(result));
  }],
  ['completion of a type', 'textDocument/completion', at(12, 4), (result) => {
    const items = Array.isArray(result) ? result : result.items;
    const labels = items.map((item) => item.label);
    for (const word of ['double', 'unsigned', 'connect']) assert.ok(labels.includes(word), labels.join());
  }],
  ['folding', 'textDocument/foldingRange', doc, (result) => {
    assert.ok(result.some((r) => r.startLine === 2 && r.endLine === 7), JSON.stringify(result));
  }],
  ['prepare rename', 'textDocument/prepareRename', at(9, 8), (result) => {
    assert.deepEqual(result.start ?? result.range.start, position(9, 7));
  }],
  ['rename a record', 'textDocument/rename', { ...at(9, 8), newName: 'purchase' }, (result) => {
    const edits = result.changes ? result.changes[URI]
      : result.documentChanges.flatMap((change) => change.edits);
    assert.equal(edits.length, 2);
    assert.ok(edits.every((edit) => edit.newText === 'purchase'));
  }],
  ['inlay hints of the lines shown', 'textDocument/inlayHint',
    { ...doc, range: { start: position(0, 0), end: position(8, 0) } }, (result) => {
      assert.deepEqual(result.map((h) => [h.position.line, h.position.character, h.label]),
        [[2, 15, '34 bytes'], [4, 16, '@0 +4'], [5, 18, '@4 +30']]);
    }],
  ['code lenses above the records, to resolve', 'textDocument/codeLens', doc, (result) => {
    assert.deepEqual(result.map((l) => [l.range.start.line, l.command]),
      [[2, undefined], [2, undefined], [9, undefined], [9, undefined]]);
  }],
  ['a quick fix for the missing record', 'textDocument/codeAction',
    { ...doc, range: { start: position(13, 4), end: position(13, 20) }, context: { diagnostics: [] } },
    (result) => {
      assert.ok(result.some((a) => a.kind === 'quickfix' && a.title === 'Create struct nowhere'),
        JSON.stringify(result));
    }],
];

test('every feature the extension relies on, on an open document', { skip }, async (t) => {
  const server = startServer(t);
  await initialized(server);
  await open(server, URI, SHOP);
  const published = await server.diagnostics(URI);
  assert.ok(published.some((d) => d.range.start.line === 13 && /nowhere/.test(d.message)),
    JSON.stringify(published));

  // Formatting a text with an error is refused, and the refusal names the error's line.
  await assert.rejects(server.connection.sendRequest('textDocument/formatting', FORMATTING),
    (error) => error.code === -32803 && /line 14/.test(error.message));

  for (const [what, method, params, check] of REQUESTS) {
    const result = await server.connection.sendRequest(method, params);
    assert.ok(result !== null && result !== undefined, `${what}: no result`);
    try {
      check(result);
    } catch (error) {
      error.message = `${what}: ${error.message}`;
      throw error;
    }
  }

  // Each lens resolved, as VS Code resolves those on screen, gets its title; a reference
  // lens counts what the references request at its position finds.
  const lenses = await Promise.all(
    (await server.connection.sendRequest(rpc.CodeLensRequest.type, doc))
      .map((lens) => server.connection.sendRequest(rpc.CodeLensResolveRequest.type, lens)));
  assert.deepEqual(lenses.map((l) => [l.range.start.line, l.command.title]), [
    [2, '34 bytes, 0 owners, 1 member'], [2, '0 references'],
    [9, '10 bytes, 1 owner, 1 member'], [9, '1 reference']]);
  for (const lens of lenses.filter((l) => l.command.command === 'ddl.showReferences')) {
    const [uri, at] = lens.command.arguments;
    const found = await server.connection.sendRequest(rpc.ReferencesRequest.type,
      { textDocument: { uri }, position: at, context: { includeDeclaration: false } });
    assert.equal(`${found.length} reference${found.length === 1 ? '' : 's'}`, lens.command.title);
  }

  // An edit as VS Code sends it, a range replaced: the connection to the missing record
  // becomes a field, so the diagnostic goes and the record grows by four bytes.
  await server.connection.sendNotification(rpc.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: URI, version: 2 },
    contentChanges: [{ range: { start: position(13, 4), end: position(13, 20) }, text: 'long extra;' }],
  });
  await server.diagnostics(URI, (diagnostics) => !diagnostics.some((d) => /nowhere/.test(d.message)));
  const hover = await server.connection.sendRequest(rpc.HoverRequest.type, at(9, 8));
  assert.match(hover.contents.value, /\*\*struct order\*\*: 14 bytes/);
  // Without the error the text is formatted: one edit, the text laid out with the new field.
  const edits = await server.connection.sendRequest('textDocument/formatting', FORMATTING);
  assert.equal(edits.length, 1, JSON.stringify(edits));
  assert.match(edits[0].newText, /^prefix shop;\n\n[^]*\n    long extra;\n    \};\n$/);

  await server.connection.sendNotification(rpc.DidCloseTextDocumentNotification.type, doc);
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});

// The grammar's innermost scope that each semantic token type must have under it.
const SCOPE_OF_TYPE = {
  keyword: [KEYWORD],
  type: [TYPE],
  struct: [RECORD],
  property: [NAME],
  number: [CONSTANT],
  comment: [COMMENT, COMMENT_DELIMITER],
  namespace: [NAME],
};

test('the semantic tokens and the grammar colour every source alike', { skip }, async (t) => {
  const server = startServer(t);
  const { capabilities } = await initialized(server);
  const legend = capabilities.semanticTokensProvider.legend.tokenTypes;
  const sources = [...bundledSources(), ...goldenSources()];
  let compared = 0;
  for (const [n, { name, text }] of sources.entries()) {
    const uri = `file:///work/source${n}.ddl`;
    await open(server, uri, text);
    const { data } = await server.connection.sendRequest(rpc.SemanticTokensRequest.type,
      { textDocument: { uri } });
    const scopes = await innermostScopes(text);
    const lineStarts = [0];
    for (let i = 0; i < text.length; ++i) if (text[i] === '\n') lineStarts.push(i + 1);
    let line = 0;
    let character = 0;
    for (let i = 0; i < data.length; i += 5) {
      line += data[i];
      character = data[i] === 0 ? character + data[i + 1] : data[i + 1];
      const type = legend[data[i + 3]];
      const start = lineStarts[line] + character;
      for (let c = start; c < start + data[i + 2]; ++c) {
        if (text.charCodeAt(c) <= 0x20) continue; // a comment's blanks
        assert.ok(SCOPE_OF_TYPE[type].includes(scopes[c]),
          `${name} ${line + 1}:${character + 1}: a ${type} token, but the grammar's scope at ` +
          `${JSON.stringify(text.slice(start, c + 1))} is ${scopes[c]}`);
      }
      ++compared;
    }
    await server.connection.sendNotification(rpc.DidCloseTextDocumentNotification.type,
      { textDocument: { uri } });
  }
  assert.ok(compared > 500, `only ${compared} tokens compared`);
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});
