// The extension: starts the schema toolset's language server (`DDLTOOL lsp`) for .ddl sources
// through the protocol client, starts it again when its path setting changes, and says
// plainly when the program cannot be found or does not start, instead of failing silently;
// and lists a record's references when its lens is clicked.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

const SECTION = 'ddl';
const PATH_SETTING = 'server.path';
const DEFAULT_PROGRAM = 'DDLTOOL';

function isExecutableFile(file) {
  try {
    if (!fs.statSync(file).isFile()) return false;
    fs.accessSync(file, fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// The executable a setting names, as an absolute path, or null. A name without a directory
// is looked up on PATH (with Windows' extensions there); a path is taken as it is, '~' being
// the home folder and a relative path being relative to `base` (the workspace's folder).
function findProgram(program, environment = process.env, base = process.cwd()) {
  if (!program.includes('/') && !program.includes(path.sep)) {
    const extensions =
      process.platform === 'win32' ? (environment.PATHEXT || '.EXE').split(';') : [''];
    for (const folder of (environment.PATH || '').split(path.delimiter)) {
      if (!folder) continue;
      for (const extension of extensions) {
        const file = path.join(folder, program + extension);
        if (isExecutableFile(file)) return file;
      }
    }
    return null;
  }
  const expanded = program === '~' || program.startsWith('~/')
    ? path.join(os.homedir(), program.slice(1))
    : program;
  const file = path.resolve(base, expanded);
  return isExecutableFile(file) ? file : null;
}

// The program the setting names, or the default for an empty or missing setting.
function configuredProgram() {
  const value = vscode.workspace.getConfiguration(SECTION).get(PATH_SETTING);
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : DEFAULT_PROGRAM;
}

function workspaceFolder() {
  const folders = vscode.workspace.workspaceFolders;
  return folders && folders.length > 0 ? folders[0].uri.fsPath : process.cwd();
}

let client = null;

// The command of the server's reference lenses, with the document's URI and the record name's
// position as the protocol gives them: the editor asks the server for the references there
// and lists them under the lens.
const SHOW_REFERENCES = 'ddl.showReferences';
async function showReferences(uri, position) {
  const document = vscode.Uri.parse(uri);
  const at = new vscode.Position(position.line, position.character);
  const locations =
    await vscode.commands.executeCommand('vscode.executeReferenceProvider', document, at);
  await vscode.commands.executeCommand('editor.action.showReferences', document, at,
    locations || []);
}

// Starts the server the setting names; null, with the reason shown, when it cannot.
async function startClient() {
  const program = configuredProgram();
  const file = findProgram(program, process.env, workspaceFolder());
  if (!file) {
    const where = program.includes('/') || program.includes(path.sep) ? '' : ' on PATH';
    void vscode.window.showErrorMessage(
      `DDL: the language server program "${program}" was not found${where}. Install the ` +
      `schema toolset, or set "${SECTION}.${PATH_SETTING}" to DDLTOOL's path.`);
    return null;
  }
  const started = new LanguageClient(
    'ddl',
    'DDL language server',
    { command: file, args: ['lsp'] },
    { documentSelector: [{ language: 'ddl' }] });
  try {
    await started.start();
  } catch (error) {
    void vscode.window.showErrorMessage(
      `DDL: the language server "${file} lsp" did not start: ${error && error.message}`);
    return null;
  }
  return started;
}

async function stopClient() {
  const running = client;
  client = null;
  if (running) await running.stop();
}

async function activate(context) {
  context.subscriptions.push(vscode.commands.registerCommand(SHOW_REFERENCES, showReferences));
  client = await startClient();
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(async (event) => {
    if (!event.affectsConfiguration(`${SECTION}.${PATH_SETTING}`)) return;
    await stopClient();
    client = await startClient();
  }));
}

function deactivate() {
  return stopClient();
}

module.exports = { activate, deactivate, findProgram };
