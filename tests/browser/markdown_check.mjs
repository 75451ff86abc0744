// The Markdown sites as a Markdown parser reads them (markdown-it, with the tables of
// GitHub-flavoured Markdown and raw HTML allowed, as code hosts allow it): every page parses
// into the headings, tables, links and images it should have, every link and image lands on
// a file of the site, no name or comment turned into markup, and every record's name reads
// the same in the index's table, on its own page and in the connections.
//
//   node markdown_check.mjs SITE...
//
// Exits 1 with the failures listed, 0 when every site passes.
import fs from "node:fs";
import path from "node:path";
import MarkdownIt from "markdown-it";

const md = new MarkdownIt({ html: true, linkify: false });
const failures = [];
const fail = (where, what) => failures.push(`${where}: ${what}`);

const MARK = "<!-- Written by DDLTOOL doc. -->";
const RECORD_LIST_HEAD = ["#", "Record", "Size", "Fields", "Owners", "Members", "Description"];
const LAYOUT_HEAD = ["#", "Field", "Type", "Dimension", "Offset", "Size", "Key", "Line", "Description"];
const CONNECTION_HEAD = ["#", "Owner", "Member", "Key field"];

function filesBelow(root) {
  const found = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else found.push(path.relative(root, full));
    }
  };
  walk(root);
  return found.sort();
}

// The page as the parser sees it: headings, tables (head and rows of cells, each cell its
// text and its links), links, images and raw HTML.
function read(source) {
  const tokens = md.parse(source, {});
  const page = { headings: [], tables: [], links: [], images: [], html: [], paragraphs: [] };
  let table = null, row = null, cell = null, heading = null;
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    switch (t.type) {
      case "heading_open": heading = { level: Number(t.tag.slice(1)), text: "" }; break;
      case "heading_close": page.headings.push(heading); heading = null; break;
      case "table_open": table = { head: [], rows: [] }; break;
      case "table_close": page.tables.push(table); table = null; break;
      case "tr_open": row = []; break;
      case "tr_close":
        if (table.head.length === 0) table.head = row.map((c) => c.text);
        else table.rows.push(row);
        row = null;
        break;
      case "th_open": case "td_open": cell = { text: "", links: [] }; break;
      case "th_close": case "td_close": row.push(cell); cell = null; break;
      case "html_block": page.html.push(t.content.trim()); break;
      case "inline": {
        let text = "";
        for (const c of t.children) {
          if (c.type === "text" || c.type === "code_inline") text += c.content;
          else if (c.type === "softbreak") text += "\n";
          else if (c.type === "link_open") {
            page.links.push(c.attrGet("href"));
            if (cell) cell.links.push(c.attrGet("href"));
          } else if (c.type === "image") {
            page.images.push({ src: c.attrGet("src"), alt: c.content });
            text += c.content;
          } else if (c.type === "html_inline") page.html.push(c.content);
        }
        if (heading) heading.text += text;
        else if (cell) cell.text += text;
        else if (tokens[i - 1] && tokens[i - 1].type === "paragraph_open") page.paragraphs.push(text);
        break;
      }
    }
  }
  return page;
}

function sameList(a, b) {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

function checkSite(root) {
  const files = filesBelow(root);
  const written = new Set(files);
  const pages = new Map();
  for (const file of files.filter((f) => f.endsWith(".md")))
    pages.set(file, read(fs.readFileSync(path.join(root, file), "utf8")));
  const where = (file) => `${path.basename(root)}/${file}`;

  // Every link and image lands on a written file; nothing but the index's mark is raw HTML.
  for (const [file, page] of pages) {
    for (const target of [...page.links, ...page.images.map((i) => i.src)]) {
      if (/^[a-z]+:/i.test(target) || target.includes("#")) {
        fail(where(file), `links outside the site's files: ${target}`);
        continue;
      }
      const resolved = path.posix.normalize(path.posix.join(path.posix.dirname(file), target));
      if (!written.has(resolved)) fail(where(file), `links ${target}, which is not written`);
    }
    for (const image of page.images)
      if (!image.src.endsWith(".svg")) fail(where(file), `an image that is not a drawing: ${image.src}`);
    const allowed = file === "index.md" ? [MARK] : [];
    if (!sameList(page.html, allowed)) fail(where(file), `raw HTML: ${JSON.stringify(page.html)}`);
  }

  const index = pages.get("index.md");
  if (!index) return fail(root, "no index.md");
  if (index.headings[0]?.level !== 1 || !index.headings[0].text.startsWith("Schema "))
    fail(where("index.md"), "does not open with the schema's heading");
  const counts = index.paragraphs.find((p) => / records? · /.test(p)) ?? "";
  const records = Number(/^(\d+) records?/.exec(counts)?.[1] ?? NaN);
  const connections = Number(/(\d+) connections?$/.exec(counts)?.[1] ?? NaN);
  if (Number.isNaN(records) || Number.isNaN(connections))
    return fail(where("index.md"), `no counts: ${counts}`);

  // The record list, part by part: a row per record, its name linking its page.
  const names = new Map();
  const listParts = [...pages.keys()].filter((f) => f === "index.md" || /^list-\d+\.md$/.test(f));
  for (const file of listParts) {
    const tables = pages.get(file).tables;
    if (records === 0) {
      if (tables.length !== 0) fail(where(file), "a table of no records");
      continue;
    }
    if (tables.length !== 1 || !sameList(tables[0].head, RECORD_LIST_HEAD)) {
      fail(where(file), `not one record table: ${JSON.stringify(tables.map((t) => t.head))}`);
      continue;
    }
    for (const row of tables[0].rows) {
      const number = Number(row[0].text);
      if (row.length !== RECORD_LIST_HEAD.length) fail(where(file), `row ${number} has ${row.length} cells`);
      const expected = `records/${Math.floor(number / 1000)}/${number}.md`;
      if (row[1].links[0] !== expected) fail(where(file), `row ${number} links ${row[1].links[0]}`);
      names.set(expected, row[1].text);
    }
  }
  if (names.size !== records) fail(root, `the record list has ${names.size} rows for ${records} records`);
  const drawings = files.filter((f) => /^overview(-\d+)?\.svg$/.test(f)).length;
  if (drawings === 1 && index.images.length !== 1) fail(where("index.md"), "the overview is not shown");
  if (records === 0 && drawings !== 0) fail(root, "drawings of no records");

  // Each record's page: its name as on the list, its neighbourhood drawing, its layout.
  for (const [file, name] of names) {
    const page = pages.get(file);
    if (!page) {
      fail(where(file), "not written");
      continue;
    }
    if (page.headings[0]?.text !== `Record ${name}`)
      fail(where(file), `heading ${JSON.stringify(page.headings[0]?.text)} for ${JSON.stringify(name)}`);
    const svg = file.replace(/\.md$/, ".svg");
    if (!page.images.some((i) => path.posix.join(path.posix.dirname(file), i.src) === svg))
      fail(where(file), "its neighbourhood is not shown");
    const fields = page.tables.filter((t) => sameList(t.head, LAYOUT_HEAD));
    const fieldless = page.paragraphs.some((p) => p.startsWith("The record has no fields"));
    if (fields.length + (fieldless ? 1 : 0) !== 1) fail(where(file), "no layout");
    for (const t of fields)
      for (const row of t.rows)
        if (row.length !== LAYOUT_HEAD.length) fail(where(file), `a layout row of ${row.length} cells`);
  }

  // The connections, part by part: owner and member by the names the list gives them.
  let rows = 0;
  for (const file of [...pages.keys()].filter((f) => /^connections(-\d+)?\.md$/.test(f))) {
    for (const t of pages.get(file).tables) {
      if (!sameList(t.head, CONNECTION_HEAD)) fail(where(file), `a table ${JSON.stringify(t.head)}`);
      for (const row of t.rows) {
        rows++;
        for (const c of [row[1], row[2]])
          if (names.get(c.links[0]) !== c.text) fail(where(file), `names ${c.links[0]} ${JSON.stringify(c.text)}`);
      }
    }
  }
  if (rows !== connections) fail(root, `${rows} connection rows for ${connections} connections`);
  return { pages: pages.size, records, drawings };
}

for (const root of process.argv.slice(2)) {
  const before = failures.length;
  const seen = checkSite(root);
  if (failures.length === before && seen)
    console.log(`${path.basename(root)}: ${seen.pages} pages, ${seen.records} records, ${seen.drawings} drawings: as they should be`);
}
if (failures.length > 0) {
  for (const f of failures) console.error(f);
  process.exit(1);
}
