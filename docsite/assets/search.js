// The search box of the index page: matches what is typed against the names and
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
