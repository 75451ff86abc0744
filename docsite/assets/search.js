// The search box of the index page: finds the records and fields whose names and
// descriptions (in search-index.js, window.SCHEMA_SEARCH) hold every word typed, and lists the
// first of them, best first: a name equal to what was typed, then names that begin with it,
// then names that hold every word, then the rest. What was typed is kept in the page's address
// (?q=), so that a search can be shared as a link. From the box, the down arrow goes to the
// results and the arrows move among them; Escape goes back to the box. Nothing is fetched; the
// page works from file://.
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
    // A field is found by its record's name too ("title isbn", "title.isbn").
    lists.lowerFieldPaths = lists.lowerFieldNames.map(function (name, i) {
      return lists.lowerRecordNames[lists.fieldRecords[i]] + "." + name;
    });
    lists.lowerFieldTexts = split(data.fieldTexts.toLowerCase(), total);
    return lists;
  }

  // 0 for a name equal to what was typed, 1 for one that begins with it, 2 for one that holds
  // every word, 3 for an entry whose name or description holds each word, -1 for no match.
  // `exact` is a second name that may equal what was typed (a field's own name).
  function rank(name, exact, text, query, words) {
    if (name === query || exact === query) return 0;
    if (name.lastIndexOf(query, 0) === 0 || exact.lastIndexOf(query, 0) === 0) return 1;
    var inName = true;
    for (var i = 0; i < words.length; i++) {
      if (name.indexOf(words[i]) >= 0) continue;
      inName = false;
      if (text.indexOf(words[i]) < 0) return -1;
    }
    return inName ? 2 : 3;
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

  // The address of the page with what was typed in it, so that the search can be shared.
  function keepInAddress(query) {
    try {
      var url = new URL(window.location.href);
      if (query) url.searchParams.set("q", query); else url.searchParams.delete("q");
      window.history.replaceState(null, "", url.href);
    } catch (error) {
      // A browser that keeps file:// addresses as they are: the search works all the same.
    }
  }

  function search() {
    var query = input.value.trim().toLowerCase().replace(/\s+/g, " ");
    var words = query.split(" ");
    results.textContent = "";
    keepInAddress(input.value.trim());
    if (!query) {
      status.textContent = "";
      return;
    }
    prepare();
    var ranked = [[], [], [], []];
    var total = 0;
    var i, r;
    for (i = 0; i < lists.lowerRecordNames.length; i++) {
      r = rank(lists.lowerRecordNames[i], "", lists.lowerRecordTexts[i], query, words);
      if (r < 0) continue;
      total++;
      if (ranked[r].length < LIMIT) ranked[r].push(recordEntry(i));
    }
    for (i = 0; i < lists.lowerFieldNames.length; i++) {
      r = rank(lists.lowerFieldPaths[i], lists.lowerFieldNames[i], lists.lowerFieldTexts[i], query,
               words);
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

  // The arrows move between the box and the results, Escape goes back to the box.
  function links() {
    return Array.prototype.slice.call(results.querySelectorAll("a"));
  }
  input.addEventListener("keydown", function (event) {
    if (event.key !== "ArrowDown") return;
    var all = links();
    if (all.length === 0) return;
    event.preventDefault();
    all[0].focus();
  });
  results.addEventListener("keydown", function (event) {
    var all = links();
    var at = all.indexOf(document.activeElement);
    if (at < 0) return;
    if (event.key === "ArrowDown" && at + 1 < all.length) {
      all[at + 1].focus();
    } else if (event.key === "ArrowUp") {
      (at > 0 ? all[at - 1] : input).focus();
    } else if (event.key === "Escape") {
      input.focus();
    } else {
      return;
    }
    event.preventDefault();
  });

  form.hidden = false;
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    var first = results.querySelector("a");
    if (first) window.location.href = first.href;
  });
  input.addEventListener("input", search);
  var shared = new URLSearchParams(window.location.search).get("q");
  if (shared) input.value = shared;
  if (input.value) search();
})();
