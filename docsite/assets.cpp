// The two files that every site holds unchanged: the stylesheet (with the rules for narrow
// screens and for print) and the search code, which reads search-index.js and needs nothing
// else, so that it works from a folder opened as file://.
#include "docsite/pages.h"

namespace docsite {

// The stylesheet every page links to. Custom properties at :root hold the palette, so a colour is
// changed in one place. A table row that is the target of the URL's fragment takes the --self
// band. Screens up to 40em wide hide the first and seventh columns of table.records. Print hides
// the site header, the search box, the parts navigation and noscript text, and turns sticky table
// heads static so they do not float over printed rows. It also lets scrolling boxes show their
// full width and keeps rows and figures from splitting across pages.
const std::string_view kStyleSheet =
    R"css(/* Schema documentation: one stylesheet for every page. */
:root {
  --ink: #1d232a;
  --muted: #5b6672;
  --line: #d5dbe1;
  --band: #f3f5f7;
  --accent: #0b5cad;
  --self: #fff4d6;
}
* { box-sizing: border-box; }
body {
  margin: 0;
  color: var(--ink);
  background: #fff;
  font: 16px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
}
a { color: var(--accent); }
code, .prefix { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; font-size: 0.92em; }
header.site {
  display: flex;
  flex-wrap: wrap;
  gap: 0.5em 1.5em;
  align-items: baseline;
  padding: 0.6em 1.5em;
  border-bottom: 1px solid var(--line);
  background: var(--band);
}
header.site .home { color: var(--ink); text-decoration: none; }
header.site nav a { margin-right: 1em; }
main { max-width: 80em; padding: 0 1.5em 3em; }
h1 { font-size: 1.7em; margin: 0.8em 0 0.3em; overflow-wrap: anywhere; }
h1 .kind { color: var(--muted); font-weight: normal; }
h2 { font-size: 1.25em; margin: 1.6em 0 0.5em; }
.facts, .note, .none, figcaption { color: var(--muted); }
.description p, td.text { white-space: pre-line; }
.description { max-width: 50em; }
ul.counts { display: flex; flex-wrap: wrap; gap: 0.3em 2em; list-style: none; padding: 0; }
ul.counts b { font-size: 1.3em; }
ul.links li { margin: 0.2em 0; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 0.3em 0.6em; border-bottom: 1px solid var(--line); }
thead th { background: var(--band); position: sticky; top: 0; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
tfoot th, tfoot td { font-weight: bold; border-top: 2px solid var(--ink); }
tr:target { background: var(--self); }
nav.parts ol { display: flex; flex-wrap: wrap; gap: 0.2em 1.2em; padding: 0; list-style: none; font-size: 0.9em; }
#search { margin: 1.2em 0; max-width: 50em; }
#search label { display: block; font-weight: bold; margin-bottom: 0.3em; }
#search input { width: 100%; font: inherit; padding: 0.4em 0.6em; border: 1px solid var(--muted); border-radius: 4px; }
#search-status { color: var(--muted); margin: 0.4em 0; }
#results { padding-left: 1.5em; }
#results li { margin: 0.25em 0; }
#results .what { color: var(--muted); margin-left: 0.5em; }
#results .snippet { display: block; color: var(--muted); font-size: 0.9em; }
figure.diagram { margin: 0; overflow-x: auto; }
svg.neighbourhood { max-width: 100%; height: auto; }
svg.neighbourhood text { font: 12px ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; text-anchor: middle; fill: var(--ink); }
svg.neighbourhood rect { fill: #fff; stroke: var(--accent); stroke-width: 1.5; }
svg.neighbourhood rect.self { fill: var(--self); stroke: var(--ink); stroke-width: 2; }
svg.neighbourhood rect.more { stroke-dasharray: 4 3; }
svg.neighbourhood a:hover rect, svg.neighbourhood a:focus rect { fill: #e3effb; }
svg.neighbourhood line.edge { stroke: var(--muted); stroke-width: 1.5; }
svg.neighbourhood line.more { stroke-dasharray: 4 3; }
svg.neighbourhood marker path { fill: var(--muted); }

@media (max-width: 40em) {
  body { font-size: 15px; }
  header.site, main { padding-left: 0.8em; padding-right: 0.8em; }
  th, td { padding: 0.25em 0.35em; }
  table.records td:nth-child(1), table.records th:nth-child(1),
  table.records td:nth-child(7), table.records th:nth-child(7) { display: none; }
}

@media print {
  body { font-size: 10.5pt; }
  header.site, #search, nav.parts, noscript { display: none; }
  main { max-width: none; padding: 0; }
  a { color: inherit; text-decoration: none; }
  thead th { position: static; }
  tr, figure { break-inside: avoid; }
  h2 { break-after: avoid; }
  .scroll, figure.diagram { overflow: visible; }
}
)css";

// The search code is kept as one raw string and copied out unchanged. It reads
// window.SCHEMA_SEARCH, whose lists are joined by the U+001E separator. fieldCounts gives each
// record's number of fields, in record order. split returns an empty array for a zero count
// because splitting an empty string yields one empty item. A record's page is records/floor(n /
// recordsPerFolder)/n.html, so with 100 per folder record 250 is records/2/250.html. Each of the
// four ranks keeps at most 50 entries, and their concatenation is cut to 50, while the total
// counts every match. Enter follows the first listed link, and the form is unhidden only once the
// data and elements are present.
const std::string_view kSearchScript =
    R"js(// The search box of the index page: matches what is typed against the names and
// descriptions in search-index.js (window.SCHEMA_SEARCH) and lists the first matches, names
// that equal the words first, then names that begin with them, then names that hold them,
// then descriptions. Nothing is fetched; the page works from file://.
(function () {
  "use strict";
  var LIMIT = 50;
  var data = window.SCHEMA_SEARCH;
  var form = document.getElementById("search");
  var input = document.getElementById("q");
  var status = document.getElementById("search-status");
  var results = document.getElementById("results");
  if (!data || !form || !input || !status || !results) return;

  // The lists of search-index.js as arrays, and their lower-case copies, made at the first
  // search rather than while the page loads.
  var lists = null;
  function split(text, count) {
    return count === 0 ? [] : text.split("\u001e");
  }
  function prepare() {
    if (lists) return lists;
    var counts = data.fieldCounts === "" ? [] : data.fieldCounts.split(",").map(Number);
    var total = counts.reduce(function (sum, n) { return sum + n; }, 0);
    lists = {
      recordNames: split(data.recordNames, counts.length),
      recordTexts: split(data.recordTexts, counts.length),
      fieldNames: split(data.fieldNames, total),
      fieldTypes: split(data.fieldTypes, total),
      fieldTexts: split(data.fieldTexts, total),
      fieldRecords: [],
      fieldPositions: []
    };
    counts.forEach(function (n, record) {
      for (var i = 0; i < n; i++) {
        lists.fieldRecords.push(record);
        lists.fieldPositions.push(i);
      }
    });
    lists.lowerRecordNames = split(data.recordNames.toLowerCase(), counts.length);
    lists.lowerRecordTexts = split(data.recordTexts.toLowerCase(), counts.length);
    lists.lowerFieldNames = split(data.fieldNames.toLowerCase(), total);
    lists.lowerFieldTexts = split(data.fieldTexts.toLowerCase(), total);
    return lists;
  }

  // 0 for a name equal to the words, 1 for one that begins with them, 2 for one that holds
  // them, 3 for a description that holds them, -1 for no match.
  function rank(name, text, words) {
    if (name === words) return 0;
    if (name.lastIndexOf(words, 0) === 0) return 1;
    if (name.indexOf(words) >= 0) return 2;
    if (text.indexOf(words) >= 0) return 3;
    return -1;
  }

  function recordHref(number) {
    return "records/" + Math.floor(number / data.recordsPerFolder) + "/" + number + ".html";
  }

  function recordEntry(number) {
    return {name: lists.recordNames[number], what: "record",
            description: lists.recordTexts[number], href: recordHref(number)};
  }

  function fieldEntry(i) {
    var number = lists.fieldRecords[i];
    var record = lists.recordNames[number];
    return {name: record + "." + lists.fieldNames[i],
            what: lists.fieldTypes[i] + " field of " + record, description: lists.fieldTexts[i],
            href: recordHref(number) + "#f" + lists.fieldPositions[i]};
  }

  function firstLine(text) {
    var lines = text.split("\n");
    for (var i = 0; i < lines.length; i++) {
      var line = lines[i].trim();
      if (line) return line.length > 160 ? line.slice(0, 160) + "\u2026" : line;
    }
    return "";
  }

  function show(entry) {
    var item = document.createElement("li");
    var link = document.createElement("a");
    link.href = entry.href;
    link.textContent = entry.name;
    item.appendChild(link);
    var what = document.createElement("span");
    what.className = "what";
    what.textContent = entry.what;
    item.appendChild(what);
    var line = firstLine(entry.description);
    if (line) {
      var snippet = document.createElement("span");
      snippet.className = "snippet";
      snippet.textContent = line;
      item.appendChild(snippet);
    }
    results.appendChild(item);
  }

  function search() {
    var words = input.value.trim().toLowerCase();
    results.textContent = "";
    if (!words) {
      status.textContent = "";
      return;
    }
    prepare();
    var ranked = [[], [], [], []];
    var total = 0;
    var i, r;
    for (i = 0; i < lists.lowerRecordNames.length; i++) {
      r = rank(lists.lowerRecordNames[i], lists.lowerRecordTexts[i], words);
      if (r < 0) continue;
      total++;
      if (ranked[r].length < LIMIT) ranked[r].push(recordEntry(i));
    }
    for (i = 0; i < lists.lowerFieldNames.length; i++) {
      r = rank(lists.lowerFieldNames[i], lists.lowerFieldTexts[i], words);
      if (r < 0) continue;
      total++;
      if (ranked[r].length < LIMIT) ranked[r].push(fieldEntry(i));
    }
    var shown = ranked[0].concat(ranked[1], ranked[2], ranked[3]).slice(0, LIMIT);
    shown.forEach(show);
    status.textContent = total === 0 ? "No match." :
        total === 1 ? "1 match." :
        total > shown.length ? total + " matches; the first " + shown.length + " are shown." :
        total + " matches.";
  }

  form.hidden = false;
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    var first = results.querySelector("a");
    if (first) window.location.href = first.href;
  });
  input.addEventListener("input", search);
  if (input.value) search();
})();
)js";

}  // namespace docsite
