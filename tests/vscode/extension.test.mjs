// The extension's code (editors/vscode/src/extension.js) against small stand-ins of the
// editor's module and of the protocol client: what activation starts, how the path setting
// is read and followed, and that a program that cannot be found or started is reported to
// the user rather than ignored. The client's real wiring to the server is the protocol
// test's (protocol.test.mjs).
//
//   node --test tests/vscode/extension.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import Module, { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const extensionPath = path.join(root, 'editors/vscode/src/extension.js');

// What the stand-ins saw, and what they are to do, for the test being run.
let editor;

function standInEditor({ settings = {}, folder = null, startFails = null } = {}) {
  const seen = { errors: [], clients: [], listeners: [], commands: new Map(), executed: [] };
  class Position {
    constructor(line, character) { Object.assign(this, { line, character }); }
  }
  const vscode = {
    Position,
    Uri: { parse: (text) => ({ parsed: text }) },
    commands: {
      registerCommand: (name, run) => {
        seen.commands.set(name, run);
        return { dispose() {} };
      },
      executeCommand: async (name, ...args) => {
        seen.executed.push([name, ...args]);
        return name === 'vscode.executeReferenceProvider' ? [{ found: 'a location' }] : undefined;
      },
    },
    workspace: {
      getConfiguration: (section) => ({ get: (key) => settings[`${section}.${key}`] }),
      workspaceFolders: folder ? [{ uri: { fsPath: folder } }] : undefined,
      onDidChangeConfiguration: (listener) => {
        seen.listeners.push(listener);
        return { dispose() {} };
      },
    },
    window: { showErrorMessage: async (message) => { seen.errors.push(message); } },
  };
  class LanguageClient {
    constructor(id, name, server, options) {
      Object.assign(this, { id, name, server, options, started: false, stopped: false });
      seen.clients.push(this);
    }
    async start() {
      if (startFails) throw new Error(startFails);
      this.started = true;
    }
    async stop() { this.stopped = true; }
  }
  return { settings, seen, modules: { vscode, 'vscode-languageclient/node': { LanguageClient } } };
}

const load = Module._load;
Module._load = function (request, parent, isMain) {
  if (editor && Object.hasOwn(editor.modules, request)) return editor.modules[request];
  return load.call(this, request, parent, isMain);
};

// A fresh copy of the extension, loaded against a fresh stand-in.
function freshExtension(options) {
  editor = standInEditor(options);
  delete require.cache[extensionPath];
  return require(extensionPath);
}

const context = () => ({ subscriptions: [] });

// PATH set to `value` while the test runs.
function pathDuring(t, value) {
  const saved = process.env.PATH;
  process.env.PATH = value;
  t.after(() => { process.env.PATH = saved; });
}

// A folder with an executable DDLTOOL, a file that is not executable, and nothing else.
const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'ddl-extension-'));
const program = path.join(bin, 'DDLTOOL');
fs.writeFileSync(program, '#!/bin/sh\n', { mode: 0o755 });
const notExecutable = path.join(bin, 'plain');
fs.writeFileSync(notExecutable, '', { mode: 0o644 });
test.after(() => fs.rmSync(bin, { recursive: true, force: true }));

test('the program a setting names', () => {
  const { findProgram } = freshExtension();
  const environment = { PATH: ['/nonexistent', bin].join(path.delimiter) };
  const cases = [
    // [setting, base folder, found]
    ['DDLTOOL', '/', program],
    ['plain', '/', null], // on PATH but not executable
    ['MISSING', '/', null],
    [program, '/', program],
    [path.join(bin, 'MISSING'), '/', null],
    [bin, '/', null], // a folder
    [`./${path.basename(program)}`, bin, program], // relative to the workspace's folder
    ['../DDLTOOL', path.join(bin, 'sub'), program],
  ];
  for (const [setting, base, expected] of cases)
    assert.equal(findProgram(setting, environment, base), expected, `${setting} from ${base}`);
  assert.equal(findProgram('DDLTOOL', {}, '/'), null, 'no PATH at all');
  const home = os.homedir();
  if (program.startsWith(`${home}/`))
    assert.equal(findProgram(`~/${path.relative(home, program)}`, environment, '/'), program);
});

test('activation starts DDLTOOL lsp from PATH for ddl documents', async (t) => {
  pathDuring(t, bin);
  const extension = freshExtension();
  await extension.activate(context());
  assert.deepEqual(editor.seen.errors, []);
  assert.equal(editor.seen.clients.length, 1);
  const [client] = editor.seen.clients;
  assert.deepEqual(client.server, { command: program, args: ['lsp'] });
  assert.deepEqual(client.options.documentSelector, [{ language: 'ddl' }]);
  assert.equal(client.started, true);
  await extension.deactivate();
  assert.equal(client.stopped, true);
});

test('a set path is followed, and a change of it starts the server again', async (t) => {
  pathDuring(t, '');
  const second = path.join(bin, 'second');
  fs.copyFileSync(program, second);
  fs.chmodSync(second, 0o755);
  const extension = freshExtension({ settings: { 'ddl.server.path': `  ${program} ` } });
  const subscriptions = context();
  await extension.activate(subscriptions);
  assert.equal(editor.seen.clients[0].server.command, program);
  assert.equal(subscriptions.subscriptions.length, 2,
    'the command and the listener are disposed with the extension');

  const [listener] = editor.seen.listeners;
  await listener({ affectsConfiguration: (name) => name === 'editor.fontSize' });
  assert.equal(editor.seen.clients.length, 1, 'another setting changes nothing');

  editor.settings['ddl.server.path'] = second;
  await listener({ affectsConfiguration: (name) => name === 'ddl.server.path' });
  assert.equal(editor.seen.clients.length, 2);
  assert.equal(editor.seen.clients[0].stopped, true);
  assert.equal(editor.seen.clients[1].server.command, second);
  assert.equal(editor.seen.clients[1].started, true);
  assert.deepEqual(editor.seen.errors, []);
});

test('a program that is missing or does not start is reported', async (t) => {
  pathDuring(t, '/nonexistent');
  const cases = [
    // [settings, what the one message holds]
    [{}, ['"DDLTOOL" was not found on PATH', 'ddl.server.path']],
    [{ 'ddl.server.path': '' }, ['"DDLTOOL" was not found on PATH']],
    [{ 'ddl.server.path': notExecutable }, [`"${notExecutable}" was not found.`]],
  ];
  for (const [settings, expected] of cases) {
    const extension = freshExtension({ settings });
    await extension.activate(context());
    assert.equal(editor.seen.clients.length, 0, JSON.stringify(settings));
    assert.equal(editor.seen.errors.length, 1, JSON.stringify(settings));
    for (const part of expected) assert.ok(editor.seen.errors[0].includes(part), editor.seen.errors[0]);
    await extension.deactivate();
  }

  const extension = freshExtension({ settings: { 'ddl.server.path': program }, startFails: 'spawn EACCES' });
  await extension.activate(context());
  assert.equal(editor.seen.errors.length, 1);
  assert.match(editor.seen.errors[0], /"[^"]*DDLTOOL lsp" did not start: spawn EACCES/);
  await extension.deactivate();
  assert.equal(editor.seen.clients[0].stopped, false, 'a client that never started is not stopped');
});

test('a reference lens lists the references the server finds', async (t) => {
  pathDuring(t, bin);
  const extension = freshExtension();
  await extension.activate(context());
  const show = editor.seen.commands.get('ddl.showReferences');
  assert.equal(typeof show, 'function');
  await show('file:///work/shop.ddl', { line: 9, character: 7 });
  const uri = { parsed: 'file:///work/shop.ddl' };
  const position = { line: 9, character: 7 };
  assert.deepEqual(JSON.parse(JSON.stringify(editor.seen.executed)), [
    ['vscode.executeReferenceProvider', uri, position],
    ['editor.action.showReferences', uri, position, [{ found: 'a location' }]],
  ]);
  assert.ok(editor.seen.executed[0][2] instanceof editor.modules.vscode.Position);
  await extension.deactivate();
});
