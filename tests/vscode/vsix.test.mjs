// The packaged extension (VSIX, the build folder's ddl-schema-VERSION.vsix), unpacked: the
// files VS Code reads where it reads them, every file the manifest names inside, no
// node_modules, the grammar and language configuration as committed, and a bundle that needs
// nothing but the editor's module and Node's own.
//
//   VSIX=build/release/ddl-schema-1.0.0.vsix node --test tests/vscode/vsix.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import Module from 'node:module';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const vsix = process.env.VSIX;

// The entries of a zip file: name to content, from its central directory.
function unzip(file) {
  const data = fs.readFileSync(file);
  const end = data.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.ok(end >= 0, 'no end of central directory');
  const count = data.readUInt16LE(end + 10);
  let at = data.readUInt32LE(end + 16);
  const entries = new Map();
  for (let i = 0; i < count; ++i) {
    assert.equal(data.readUInt32LE(at), 0x02014b50, 'central directory entry');
    const method = data.readUInt16LE(at + 10);
    const compressed = data.readUInt32LE(at + 20);
    const nameLength = data.readUInt16LE(at + 28);
    const extra = data.readUInt16LE(at + 30) + data.readUInt16LE(at + 32);
    const local = data.readUInt32LE(at + 42);
    const name = data.toString('utf8', at + 46, at + 46 + nameLength);
    const start = local + 30 + data.readUInt16LE(local + 26) + data.readUInt16LE(local + 28);
    const raw = data.subarray(start, start + compressed);
    entries.set(name, method === 8 ? zlib.inflateRawSync(raw) : Buffer.from(raw));
    at += 46 + nameLength + extra;
  }
  return entries;
}

test('the package holds what VS Code reads, and no node_modules', { skip: !vsix && 'VSIX not set' },
  () => {
    const entries = unzip(vsix);
    const names = [...entries.keys()];
    for (const name of ['extension.vsixmanifest', '[Content_Types].xml', 'extension/package.json',
      'extension/LICENSE.txt', 'extension/readme.md'])
      assert.ok(entries.has(name), `${name} missing from ${names.join(', ')}`);
    assert.deepEqual(names.filter((name) => !name.startsWith('extension/') &&
      !['extension.vsixmanifest', '[Content_Types].xml'].includes(name)), []);
    assert.deepEqual(names.filter((name) => /(^|\/)(node_modules|src)\//.test(name)), []);

    // Every file the manifest names is in the package.
    const manifest = JSON.parse(entries.get('extension/package.json'));
    const named = [manifest.main, ...manifest.contributes.grammars.map((g) => g.path),
      ...manifest.contributes.languages.map((l) => l.configuration)];
    for (const file of named)
      assert.ok(entries.has(path.posix.join('extension', file)), `${file} is not in the package`);
    assert.equal(manifest.contributes.languages[0].id, 'ddl');
    assert.deepEqual(manifest.contributes.languages[0].extensions, ['.ddl']);
    assert.equal(manifest.contributes.configuration.properties['ddl.server.path'].default, 'DDLTOOL');

    // The version is the package's and the file's; the grammar and configuration as committed.
    const identity = /<Identity [^>]*Version="([^"]+)"/.exec(entries.get('extension.vsixmanifest'));
    assert.equal(identity && identity[1], manifest.version);
    assert.ok(path.basename(vsix).endsWith(`-${manifest.version}.vsix`), vsix);
    for (const [inside, committed] of [
      ['extension/syntaxes/ddl.tmLanguage.json', 'editors/vscode/syntaxes/ddl.tmLanguage.json'],
      ['extension/language-configuration.json', 'editors/vscode/language-configuration.json']])
      assert.ok(entries.get(inside).equals(fs.readFileSync(path.join(root, committed))), inside);
  });

test('the bundle needs only the editor and Node', { skip: !vsix && 'VSIX not set' }, () => {
  const bundle = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'ddl-vsix-')), 'extension.js');
  fs.writeFileSync(bundle, unzip(vsix).get('extension/dist/extension.js'));
  // The editor's module as anything at all: the bundled client builds its classes on it.
  const anything = () => new Proxy(function () {}, {
    get: (target, key) => (key === 'prototype' ? {} : anything()),
    construct: () => ({}),
    apply: () => anything(),
  });
  const builtins = new Set(Module.builtinModules);
  const foreign = [];
  const load = Module._load;
  Module._load = function (request, parent, isMain) {
    if (request === 'vscode') return anything();
    if (parent && parent.filename === bundle && !builtins.has(request.replace(/^node:/, '')))
      foreign.push(request);
    return load.call(this, request, parent, isMain);
  };
  try {
    const extension = Module._load(bundle, null, false);
    assert.equal(typeof extension.activate, 'function');
    assert.equal(typeof extension.deactivate, 'function');
  } finally {
    Module._load = load;
    fs.rmSync(path.dirname(bundle), { recursive: true, force: true });
  }
  assert.deepEqual(foreign, []);
});
