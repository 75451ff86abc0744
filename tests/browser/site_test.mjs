// The documentation site in a real browser (Debian's chromium, driven headless), opened from
// file:// as a user opens a folder:
//   walk      on the site of the example schema: search for a field, follow the first result to
//             its record page, take the screenshot, follow an owner box of the diagram; the
//             page works without JavaScript, on a narrow screen and in print; nothing is
//             requested from outside the folder
//   accessibility  axe-core's WCAG 2 A and AA rules (contrast included) on every kind of page of
//             the walk's site, in light and dark mode: no violation
//   escaping  on a site whose names and comments hold markup: it shows as text, no element
//             or script comes from it
//   limits    on a site at the format's limits: the index is usable and the search answers
//             within a second (the times seen are printed)
//   changes   on a site compared with an older version: the changes page lists the breaking
//             changes before the compatible ones and leads to each record's own changes; the
//             index marks the records added and changed; axe-core on the changes page, the
//             index and a record page with changes, in light and dark mode; the screenshots of
//             the changes page in both modes
//
//   node site_test.mjs --walk SITE --screenshot FILE --escaping SITE [--limits SITE]
//                      [--changes SITE --changes-screenshots DIR]
import { chromium } from "playwright-core";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].slice(2)] = process.argv[i + 1];

const executablePath = process.env.CHROMIUM || "/usr/bin/chromium";
// The flags keep the browser from reaching out (updates, sync, field trials): on a closed
// network those connections are refused and slow everything down.
const args = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync"];

// The bound of the limits check, in milliseconds.
const BOUND_MS = Number(process.env.SITE_TEST_BOUND_MS || 5000);

const urlOf = (site, file) => pathToFileURL(path.resolve(site, file)).href;

function check(name, ok) {
  console.log(`${ok ? "ok  " : "FAIL"} ${name}`);
  if (!ok) process.exitCode = 1;
}

async function step(name, body) {
  try {
    await body();
    check(name, true);
  } catch (error) {
    check(name, false);
    console.log(String(error.stack || error).split("\n").slice(0, 6).join("\n"));
  }
}

// Every request a page makes must stay inside the site's folder.
function watchRequests(page, site, outside) {
  const root = pathToFileURL(path.resolve(site)).href + "/";
  page.on("request", request => {
    if (!request.url().startsWith(root)) outside.push(request.url());
  });
}

async function walk(context, site, screenshot) {
  const page = await context.newPage();
  const outside = [];
  watchRequests(page, site, outside);
  await page.setViewportSize({ width: 1200, height: 900 });

  await step("walk: the index opens from file:// and shows the search box", async () => {
    await page.goto(urlOf(site, "index.html"));
    await page.locator("#search").waitFor({ state: "visible", timeout: 5000 });
    assert.equal(await page.locator("table.records tbody tr").count(), 12);
  });
  await step("walk: the index shows the schema's own description", async () => {
    assert.match(await page.locator("main > .description").textContent(), /A lending library/);
  });
  await step("walk: the index draws the whole schema, owners above members, keys on the arrows",
             async () => {
    const svg = page.locator("svg.overview");
    assert.equal(await svg.locator("rect").count(), 12);
    const keys = await svg.locator("text.key").allTextContents();
    assert.ok(keys.includes("shelf_mark") && keys.includes("due_on"), keys.join(" "));
    // Every box shows its whole name inside the drawing, which fits the page.
    const box = await svg.boundingBox();
    assert.ok(box.width <= 1200, `${box.width} pixels wide`);
    const boxOf = name => svg.locator("a").filter({ has: page.locator("text", { hasText: new RegExp(`^${name}$`) }) });
    const branch = await boxOf("branch").boundingBox();
    const copy = await boxOf("copy").boundingBox();
    assert.ok(branch.y + branch.height <= copy.y, "branch stands above copy, its member");
    await boxOf("copy").click();
    await page.waitForURL(/records\/\d+\/\d+\.html$/);
    assert.equal(await page.locator("h1").textContent(), "Record copy");
    await page.goto(urlOf(site, "index.html"));
  });
  await step("walk: every word must match, in names or descriptions, and the address keeps them",
             async () => {
    // Table: what is typed, the first result, and an entry that must not be there.
    const cases = [["member name", "member.name", "member.email"],
                   ["Title ISBN", "title.isbn", "title.heading"],
                   ["many authors", "authorship", "author"]];
    for (const [query, first, absent] of cases) {
      await page.fill("#q", query);
      await page.locator("#results li a").first().waitFor({ timeout: 5000 });
      const names = await page.locator("#results li a").allTextContents();
      assert.equal(names[0], first, query);
      assert.ok(!names.includes(absent), `${query}: ${names.join(", ")}`);
      assert.equal(new URL(page.url()).searchParams.get("q"), query);
    }
    await page.fill("#q", "member nothing-like-this");
    await page.waitForFunction(() => document.getElementById("search-status").textContent === "No match.");
  });
  await step("walk: a search shared as a link opens with its results", async () => {
    await page.goto(urlOf(site, "index.html") + "?q=" + encodeURIComponent("copy barcode"));
    const first = page.locator("#results li a").first();
    await first.waitFor({ timeout: 5000 });
    assert.equal(await first.textContent(), "copy.barcode");
    assert.equal(await page.inputValue("#q"), "copy barcode");
  });
  await step("walk: the keyboard alone searches and opens a result", async () => {
    await page.goto(urlOf(site, "index.html"));
    await page.locator("#q").focus();
    await page.keyboard.type("fine");
    await page.locator("#results li a").first().waitFor({ timeout: 5000 });
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "fine");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "fine");
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => document.activeElement.id), "q");
    await page.keyboard.press("Enter");
    await page.waitForURL(/records\/\d+\/\d+\.html$/);
    assert.equal(await page.locator("h1").textContent(), "Record fine");
    await page.goto(urlOf(site, "index.html"));
  });
  await step("walk: searching a field lists it first and its link leads to its row", async () => {
    await page.fill("#q", "isbn");
    const first = page.locator("#results li a").first();
    await first.waitFor({ timeout: 5000 });
    assert.equal(await first.textContent(), "title.isbn");
    assert.match(await page.locator("#search-status").textContent(), /match/);
    await first.click();
    await page.waitForURL(/records\/\d+\/\d+\.html#f0$/);
    assert.equal(await page.locator("h1").textContent(), "Record title");
    assert.equal(await page.locator("tr:target td code").first().textContent(), "isbn");
  });
  await step("walk: a field's name leads to its line of the source page", async () => {
    const link = page.locator("tr:target td a").first();
    await link.click();
    await page.waitForURL(/source\.html#L\d+$/);
    assert.match(await page.locator("pre.source span:target").textContent(), /key char isbn\[13\];/);
    await page.goBack();
    await page.waitForURL(/records\/\d+\/\d+\.html#f0$/);
  });
  await step("walk: the record page shows its description, layout, owners and members",
             async () => {
    assert.match(await page.locator(".description").textContent(), /A title is the work/);
    assert.equal(await page.locator("table.layout tfoot td.n").textContent(), "139");
    assert.equal(await page.locator("svg.neighbourhood rect.owner").count(), 1);
    assert.equal(await page.locator("svg.neighbourhood rect.member").count(), 2);
    assert.equal(await page.locator("#owners + ul li").count(), 1);
    assert.equal(await page.locator("#members + ul li").count(), 2);
  });
  await step("walk: screenshot of the record page", async () => {
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: screenshot, fullPage: false });
  });
  await step("walk: an owner box of the diagram leads to the owner's page", async () => {
    const box = page.locator("svg.neighbourhood a:has(rect.owner)").first();
    const owner = (await box.locator("text").textContent()).trim();
    await box.click();
    await page.waitForURL(/records\/\d+\/\d+\.html$/);
    assert.equal(await page.locator("h1").textContent(), "Record " + owner);
    assert.ok(await page.locator("svg.neighbourhood rect.member").count() > 0);
  });
  await step("walk: the connections page links every connection's owner and member", async () => {
    await page.goto(urlOf(site, "connections.html"));
    assert.equal(await page.locator("table.connections tbody tr").count(), 12);
  });
  await step("walk: on a narrow screen nothing is wider than the screen", async () => {
    await page.setViewportSize({ width: 360, height: 740 });
    for (const file of ["index.html", "records/0/4.html", "connections.html", "source.html"]) {
      await page.goto(urlOf(site, file));
      const wide = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(wide <= 360, `${file}: ${wide} pixels wide`);
    }
  });
  await step("walk: dark mode follows the system's choice on every kind of page", async () => {
    await page.setViewportSize({ width: 1200, height: 900 });
    for (const [scheme, paper] of [["dark", "rgb(20, 25, 30)"], ["light", "rgb(255, 255, 255)"]]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const file of ["index.html", "records/0/4.html", "source.html"]) {
        await page.goto(urlOf(site, file));
        const colours = await page.evaluate(() => {
          const style = getComputedStyle(document.body);
          return { paper: style.backgroundColor, ink: style.color };
        });
        assert.equal(colours.paper, paper, `${scheme} ${file}`);
        assert.notEqual(colours.ink, colours.paper);
      }
    }
  });
  await step("walk: print leaves out the navigation and the search", async () => {
    await page.emulateMedia({ media: "print" });
    await page.goto(urlOf(site, "index.html"));
    assert.equal(await page.locator("header.site").isVisible(), false);
    assert.equal(await page.locator("#search").isVisible(), false);
    assert.equal(await page.locator("table.records").isVisible(), true);
    await page.emulateMedia({ media: "screen" });
  });
  await step("walk: the index and a record page print within the page, dark ink on white", async () => {
    // The printable width of an A4 page with 15 mm margins, at 96 pixels an inch; in dark mode
    // too, as a reader who prints from a dark screen does.
    await page.setViewportSize({ width: 680, height: 960 });
    for (const scheme of ["dark", "light"]) {
      await page.emulateMedia({ media: "print", colorScheme: scheme });
      for (const file of ["index.html", "records/0/4.html", "overview.html"]) {
        await page.goto(urlOf(site, file));
        const seen = await page.evaluate(() => {
          const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
          const luminance = (colour) => {
            const [r, g, b] = colour.match(/[\d.]+/g).map(Number);
            return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
          };
          const width = document.documentElement.clientWidth;
          const wide = [...document.querySelectorAll("main *")]
            .filter((e) => shown(e) && e.getBoundingClientRect().right > width + 0.5)
            .map((e) => `${e.tagName.toLowerCase()}.${e.getAttribute("class")} ${Math.round(e.getBoundingClientRect().right)}`);
          const dark = [...document.querySelectorAll("body, body *")]
            .filter((e) => shown(e))
            .map((e) => getComputedStyle(e).backgroundColor)
            .filter((c) => !/^rgba\(.*, 0\)$/.test(c) && luminance(c) < 0.5);
          const body = getComputedStyle(document.body);
          return {
            width,
            scrollWidth: document.documentElement.scrollWidth,
            wide: wide.slice(0, 5),
            dark: [...new Set(dark)],
            ink: luminance(body.color),
            hidden: ["header.site", "#search", "nav.parts", "nav"].every((q) =>
              [...document.querySelectorAll(q)].every((e) => !shown(e))),
            diagrams: [...document.querySelectorAll("figure.diagram svg")].map((e) =>
              Math.round(e.getBoundingClientRect().width)),
          };
        });
        const where = `${scheme} ${file}`;
        assert.ok(seen.hidden, `${where}: a navigation or the search is printed`);
        assert.ok(seen.scrollWidth <= seen.width, `${where}: ${seen.scrollWidth} pixels wide for ${seen.width}`);
        assert.deepEqual(seen.wide, [], `${where}: wider than the page`);
        assert.deepEqual(seen.dark, [], `${where}: a dark background`);
        assert.ok(seen.ink < 0.3, `${where}: the ink is light (${seen.ink})`);
        assert.ok(seen.diagrams.length > 0 && seen.diagrams.every((w) => w > 0 && w <= seen.width),
                  `${where}: diagrams ${seen.diagrams} for ${seen.width} pixels`);
      }
    }
    await page.emulateMedia({ media: "screen", colorScheme: "light" });
    await page.setViewportSize({ width: 1200, height: 900 });
  });
  await page.close();

  check("walk: nothing requested from outside the folder" +
        (outside.length ? ": " + outside.join(" ") : ""), outside.length === 0);
}

// axe-core on every kind of page, in light and dark mode: no violation of the WCAG 2 A and AA
// rules it checks, colour contrast among them.
const AXE = path.resolve(path.dirname(new URL(import.meta.url).pathname), "node_modules/axe-core/axe.min.js");

async function accessibility(context, site) {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1200, height: 900 });
  const kinds = [["index", "index.html"], ["record", "records/0/4.html"], ["source", "source.html"],
                 ["overview", "overview.html"], ["connections", "connections.html"],
                 ["search results", "index.html?q=" + encodeURIComponent("member name")]];
  for (const scheme of ["light", "dark"]) {
    await step(`accessibility: axe-core finds no violation on any kind of page, ${scheme} mode`,
               async () => {
      await page.emulateMedia({ colorScheme: scheme });
      const found = [];
      for (const [kind, file] of kinds) {
        await page.goto(urlOf(site, file.split("?")[0]) + (file.includes("?") ? "?" + file.split("?")[1] : ""));
        if (kind === "search results") await page.locator("#results li").first().waitFor({ timeout: 5000 });
        await page.addScriptTag({ path: AXE });
        const result = await page.evaluate(() => window.axe.run(document, {
          runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] } }));
        for (const violation of result.violations)
          found.push(`${kind}: ${violation.id} (${violation.nodes.length}): ` +
                     violation.nodes.slice(0, 2).map(node => node.target.join(" ")).join("; "));
        assert.ok(result.passes.length > 10, `${kind}: only ${result.passes.length} rules passed`);
      }
      assert.deepEqual(found, [], found.join("\n"));
    });
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.close();
}

async function escaping(context, site) {
  const page = await context.newPage();
  const outside = [];
  watchRequests(page, site, outside);
  const alerts = [];
  page.on("dialog", dialog => { alerts.push(dialog.message()); dialog.dismiss(); });
  await step("escaping: markup in names and comments shows as text", async () => {
    await page.goto(urlOf(site, "index.html"));
    await page.locator("#search").waitFor({ state: "visible", timeout: 5000 });
    await page.fill("#q", "onerror");
    await page.locator("#results li").first().waitFor({ timeout: 5000 });
    const snippets = await page.locator("#results .snippet").allTextContents();
    assert.ok(snippets.some(s => s.includes("<img")), snippets.join(" | "));
    // What each page must show as text, and nowhere an element made from it.
    const shown = {
      "index.html": ["a<b>", "x&y", "Tries to end the script: </script><script>alert(1)</script>"],
      "records/0/0.html": ["</script><script>alert(1)</script>", "an ampersand & a quote \".",
                         "q\"uote", "it's", "<img src=x onerror=alert(2)>"],
      "records/0/1.html": ["not UTF-8 (caf\ufffd)", "a bell (\ufffd)", "UTF-8 (caf\u00e9, \u20ac)",
                         "--> <!-- ]]>"],
      "connections.html": ["a<b>", "x&y"],
    };
    for (const [file, texts] of Object.entries(shown)) {
      await page.goto(urlOf(site, file));
      assert.equal(await page.locator("img, main script, main style").count(), 0, file);
      const text = await page.locator("main").textContent();
      for (const expected of texts) assert.ok(text.includes(expected), `${file}: ${expected}`);
    }
    assert.deepEqual(alerts, []);
  });
  check("escaping: nothing requested from outside the folder", outside.length === 0);
  await page.close();
}

// The times are the browser's own: from the start of the navigation to the list being there
// (the page parsed) and to the search being ready (its index read), and from typing to the
// answer shown.
async function limits(context, site) {
  const page = await context.newPage();
  await step("limits: the index loads and the search answers (goal 1 s, checked against a bound of 5 s)", async () => {
    await page.goto(urlOf(site, "index.html"));
    await page.locator("#search").waitFor({ state: "visible", timeout: 60000 });
    const times = await page.evaluate(() => {
      const navigation = performance.getEntriesByType("navigation")[0];
      return { parsed: navigation.domInteractive, ready: navigation.domContentLoadedEventEnd };
    });
    const rows = await page.locator("table.records tbody tr").count();
    const parts = await page.locator("nav.parts li").count();
    const searched = await page.evaluate(word => {
      const input = document.getElementById("q");
      const begin = performance.now();
      input.value = word;
      input.dispatchEvent(new Event("input"));
      return { answered: performance.now() - begin,
               status: document.getElementById("search-status").textContent,
               results: document.querySelectorAll("#results li").length };
    }, options["limits-word"] || "1");
    console.log(`     index: ${rows} rows in the first of ${parts} parts; list shown after ` +
                `${Math.round(times.parsed)} ms, search ready after ${Math.round(times.ready)} ms; ` +
                `the first search answered in ${Math.round(searched.answered)} ms ` +
                `(${searched.status})`);
    // The goal is a second each; the check fails past a generous bound, so that a loaded CI
    // machine does not fail it on noise, and says plainly whether the goal was met.
    const slowest = Math.max(times.parsed, times.ready, searched.answered);
    console.log(`     goal of 1000 ms: ${slowest < 1000 ? "met" : "MISSED"} (slowest ${Math.round(slowest)} ms)`);
    assert.ok(slowest < BOUND_MS, `slowest step ${slowest} ms, bound ${BOUND_MS} ms`);
    assert.ok(searched.results > 0);
  });
  await step("limits: the overview is a map of legible drawings, each linking its neighbours",
             async () => {
    // The tree is one connected group: one entry for all its drawings.
    const entry = page.locator("ol.drawings li");
    assert.equal(await entry.count(), 1);
    assert.match(await entry.textContent(), /^Drawings 1\u2013\d{4}: a connected group of 65535 records/);
    await entry.locator("a").click();
    await page.waitForURL(/overview\.html$/);
    await page.locator("a[rel=next]").click();
    await page.waitForURL(/overview-2\.html$/);
    const boxes = await page.locator("svg.overview rect").count();
    assert.ok(boxes > 1 && boxes <= 24, `${boxes} boxes`);
    const size = await page.locator("svg.overview").boundingBox();
    assert.ok(size.height < 2000, `${size.height} pixels tall`);
    await page.locator("a", { hasText: /^drawing \d+$/ }).first().click();
    await page.waitForURL(/overview(-\d+)?\.html$/);
    assert.ok(await page.locator("svg.overview rect").count() > 0);
  });
  await page.close();
}

// axe-core's WCAG 2 A and AA rules and best practices on each page: the violations found.
async function axeViolations(page, site, kinds) {
  const found = [];
  for (const [kind, file] of kinds) {
    await page.goto(urlOf(site, file));
    await page.addScriptTag({ path: AXE });
    const result = await page.evaluate(() => window.axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] } }));
    for (const violation of result.violations)
      found.push(`${kind}: ${violation.id} (${violation.nodes.length}): ` +
                 violation.nodes.slice(0, 2).map(node => node.target.join(" ")).join("; "));
    assert.ok(result.passes.length > 10, `${kind}: only ${result.passes.length} rules passed`);
  }
  return found;
}

async function changes(context, site, screenshots) {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1100, height: 900 });
  await step("changes: the breaking changes come first, then the compatible ones", async () => {
    await page.goto(urlOf(site, "index.html"));
    await page.locator("header.site nav a", { hasText: "Changes" }).click();
    await page.waitForURL(/changes\.html$/);
    assert.equal(await page.locator("h1").textContent(), "Changes");
    const headings = await page.locator("main h2").allTextContents();
    assert.deepEqual(headings, ["Breaking changes", "Compatible changes"]);
    const verdicts = await page.locator("table.changes .verdict").evaluateAll(
      spans => spans.map(span => span.classList.contains("breaking")));
    assert.ok(verdicts.length > 10, `${verdicts.length} changes`);
    assert.equal(verdicts.indexOf(false), verdicts.lastIndexOf(true) + 1, "breaking first");
    const tally = await page.locator("p.facts").textContent();
    const breaking = verdicts.filter(Boolean).length;
    assert.equal(tally, `${verdicts.length} changes since changes-old.ddl: ${breaking} breaking, ` +
                        `${verdicts.length - breaking} compatible`);
  });
  await step("changes: a removed record is named without a link, a kept one leads to its changes",
             async () => {
    const removed = page.locator("table.changes tr", { hasText: "warehouse" }).first();
    assert.equal(await removed.locator("td").first().locator("a").count(), 0);
    await page.locator("table.changes td a", { hasText: /^invoice$/ }).first().click();
    await page.waitForURL(/records\/\d+\/\d+\.html#changes$/);
    assert.equal(await page.locator("h1").textContent(), "Record invoice");
    const own = await page.locator("#changes + ul.changes li").allTextContents();
    assert.ok(own.some(text => /field total: type long -> double/.test(text)), own.join("\n"));
    assert.ok(own.every(text => !/warehouse/.test(text)), own.join("\n"));
  });
  await step("changes: the index marks the records added and changed, and only those", async () => {
    await page.goto(urlOf(site, "index.html"));
    const marks = await page.locator("table.records tbody tr").evaluateAll(rows => rows.map(row => {
      const mark = row.querySelector("a.mark");
      return [row.cells[1].querySelector("a").textContent, mark ? mark.textContent : ""];
    }));
    const marked = Object.fromEntries(marks);
    assert.equal(marked.depot, "added");
    assert.equal(marked.zone, "added");
    assert.equal(marked.invoice, "changed");
    assert.equal(marked.customer, "changed");
  });
  for (const scheme of ["light", "dark"]) {
    await step(`changes: axe-core finds no violation on the changes page, the index and a record ` +
               `page, ${scheme} mode`, async () => {
      await page.emulateMedia({ colorScheme: scheme });
      const found = await axeViolations(page, site, [["changes", "changes.html"], ["index", "index.html"],
                                                     ["record", "records/0/2.html"]]);
      assert.deepEqual(found, [], found.join("\n"));
    });
    await step(`changes: screenshot of the changes page, ${scheme} mode`, async () => {
      await page.goto(urlOf(site, "changes.html"));
      await page.screenshot({ path: path.join(screenshots, `doc-changes-${scheme}.png`), fullPage: false });
    });
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.close();
}

async function withoutScripts(site) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "doc-site-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true, args, javaScriptEnabled: false });
  try {
    const page = await context.newPage();
    await step("no script: the record list and the record pages work, the search stays hidden",
               async () => {
      await page.goto(urlOf(site, "index.html"));
      assert.equal(await page.locator("#search").isVisible(), false);
      assert.equal(await page.locator("table.records tbody tr").count(), 12);
      await page.locator("table.records a", { hasText: /^copy$/ }).first().click();
      await page.waitForURL(/records\/\d+\/\d+\.html$/);
      assert.equal(await page.locator("h1").textContent(), "Record copy");
    });
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "doc-site-profile-"));
  const context = await chromium.launchPersistentContext(profile, { executablePath, headless: true, args });
  try {
    if (options.walk) await walk(context, options.walk, options.screenshot);
    if (options.walk) await accessibility(context, options.walk);
    if (options.escaping) await escaping(context, options.escaping);
    if (options.limits) await limits(context, options.limits);
    if (options.changes) await changes(context, options.changes, options["changes-screenshots"]);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  if (options.walk) await withoutScripts(options.walk);
}

const timer = setTimeout(() => { console.log("FAIL the browser test ran past its time"); process.exit(1); },
                         Number(process.env.SITE_TEST_TIMEOUT_MS || 240000));
main().then(() => clearTimeout(timer), error => { console.log(error); process.exit(1); });
