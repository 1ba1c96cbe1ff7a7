// The fields' help on the page of ornivel serve, in headless chromium.
//
//   node help_test.cjs TOOL CHROMIUM SITE WORK_DIR
//
// With the built guide SITE served (--docs SITE): every input of the page is
// tied (aria-describedby) to an explanation of its own and, through it, to
// a link into the guide; every link into the guide resolves on the running
// server to a page of the guide that holds the link's #anchor; a help link
// is reached with the keyboard and opens its section in a new tab.
// Where the guide is looked for without --docs: beside a tool installed in
// PREFIX/bin (PREFIX/share/doc/ornivel/html) and beside the tool of a build
// folder (docs/html). Without any guide, the page says so and how to build
// it, and a help link shows that note instead of a bare refusal.
"use strict";

const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const readline = require("node:readline");
const { chromium } = require("playwright-core");

const [tool, chromiumPath, site, workDir] = process.argv.slice(2);

const servers = [];

function startServer(program, ...args) {
  const server = spawn(program, ["serve", "--port", "0", ...args], { stdio: ["ignore", "pipe", "inherit"] });
  servers.push(server);
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: server.stdout });
    lines.once("line", (line) => {
      const match = /^ornivel serve: (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (match) resolve(match[1]);
      else reject(new Error(`unexpected first line: ${line}`));
    });
    server.once("exit", (code) => reject(new Error(`${program} serve ended with ${code}`)));
  });
}

// The ids a page of the guide holds, as its HTML writes them.
function idsOf(html) {
  return new Set(Array.from(html.matchAll(/\sid="([^"]+)"/g), (match) => match[1]));
}

// The inputs of the page and what each is described by: the described
// elements that are missing, the text of those that are help, and the
// guide links among them.
async function describedInputs(page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll("input, select, textarea"), (input) => {
      const ids = (input.getAttribute("aria-describedby") || "").split(/\s+/).filter((id) => id !== "");
      const described = ids.map((id) => document.getElementById(id));
      return {
        input: input.id,
        missing: ids.filter((id, i) => described[i] === null),
        help: described.filter((element) => element && element.classList.contains("help"))
          .map((element) => element.textContent.trim()),
        links: described.filter((element) => element)
          .flatMap((element) => Array.from(element.querySelectorAll("a.guide"), (link) => link.getAttribute("href"))),
      };
    }));
}

async function checkHelpTied(page) {
  const inputs = await describedInputs(page);
  assert.ok(inputs.length >= 30, `only ${inputs.length} inputs on the page`);
  const faults = [];
  for (const { input, missing, help, links } of inputs) {
    if (missing.length > 0) faults.push(`${input}: described by missing elements ${missing.join(", ")}`);
    if (!help.some((text) => text.length >= 30)) faults.push(`${input}: no explanation of its own`);
    if (!links.some((href) => href.startsWith("/docs/"))) faults.push(`${input}: no link into the guide`);
  }
  assert.deepEqual(faults, []);
  console.log(`help: each of the ${inputs.length} inputs is described by its explanation and a link into the guide`);
}

// Every link of the page into the guide, fetched from the running server:
// an HTML page of the guide that holds the link's anchor.
async function checkLinksResolve(page, url) {
  const hrefs = await page.evaluate(() =>
    Array.from(new Set(Array.from(document.querySelectorAll("a[href]"), (link) => link.getAttribute("href")))));
  const guideLinks = hrefs.filter((href) => href.startsWith("/docs/"));
  assert.ok(guideLinks.length >= 10, `only ${guideLinks.length} links into the guide`);
  const pages = new Map();
  const faults = [];
  for (const href of guideLinks) {
    const [where, anchor] = href.split("#");
    if (!pages.has(where)) {
      const answer = await fetch(new URL(where, url), { redirect: "follow" });
      const type = answer.headers.get("content-type") || "";
      pages.set(where, answer.ok && type.startsWith("text/html") ? idsOf(await answer.text()) : `${answer.status} ${type}`);
    }
    const ids = pages.get(where);
    if (typeof ids === "string") faults.push(`${href}: ${where} answered ${ids}`);
    else if (anchor !== undefined && !ids.has(anchor)) faults.push(`${href}: ${where} has no id "${anchor}"`);
  }
  assert.deepEqual(faults, []);
  console.log(`help: the ${guideLinks.length} links into the guide resolve to ${pages.size} pages, each anchor on its page`);
}

// From the odds' field, Tab reaches its help link; Enter opens its section
// in a new tab and leaves the page as it was.
async function checkKeyboard(context, page) {
  const href = await page.getAttribute("#odds-help a.guide", "href");
  await page.focus("#odds");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.closest("#odds-help") !== null), true,
    "Tab from the odds did not reach its help link");
  const [opened] = await Promise.all([context.waitForEvent("page"), page.keyboard.press("Enter")]);
  await opened.waitForLoadState("domcontentloaded");
  const [where, anchor] = href.split("#");
  assert.equal(new URL(opened.url()).pathname, where);
  assert.equal(await opened.evaluate((id) => document.getElementById(id) !== null, anchor), true);
  await opened.close();
  assert.equal(await page.inputValue("#odds"), "5");
  console.log(`help: Tab reaches the odds' help link and Enter opens ${href} in a new tab`);
}

// A copy of the tool at PREFIX/bin/ornivel, with the guide at where (below
// PREFIX) when it is given.
function toolIn(prefix, where) {
  fs.rmSync(prefix, { recursive: true, force: true });
  fs.mkdirSync(path.join(prefix, "bin"), { recursive: true });
  const program = path.join(prefix, "bin", "ornivel");
  fs.copyFileSync(tool, program);
  fs.chmodSync(program, 0o755);
  if (where) {
    fs.mkdirSync(path.dirname(path.join(prefix, where)), { recursive: true });
    fs.symlinkSync(path.resolve(site), path.join(prefix, where));
  }
  return program;
}

async function main() {
  fs.mkdirSync(workDir, { recursive: true });
  const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    const url = await startServer(tool, "--docs", site);
    await page.goto(url);
    await page.waitForSelector("body.with-guide", { state: "attached" });
    assert.equal(await page.isHidden("#guide-missing"), true);
    await checkHelpTied(page);
    await checkLinksResolve(page, url);
    await checkKeyboard(context, page);

    // Found without --docs: installed, and in a build folder.
    for (const where of ["share/doc/ornivel/html", "docs/html"]) {
      const found = await startServer(toolIn(path.join(workDir, where.split("/")[0]), where));
      const answer = await fetch(new URL("/docs/guide/page.html", found));
      assert.equal(answer.status, 200, `a tool with the guide at ../${where} does not show it`);
      await answer.text();
    }
    console.log("help: without --docs the guide is found at ../share/doc/ornivel/html and at ../docs/html");

    // No guide: the page says so, and a help link shows that note.
    const bare = await startServer(toolIn(path.join(workDir, "bare")));
    await page.goto(bare);
    await page.waitForSelector("#guide-missing", { state: "visible" });
    const note = await page.textContent("#guide-missing");
    assert.match(note, /not installed with this tool/);
    assert.match(note, /--target ornivel_docs/);
    assert.match(note, /--docs DIR/);
    const before = context.pages().length;
    await page.click("#limit-help a.guide");
    assert.equal(await page.evaluate(() => document.activeElement.id), "guide-missing");
    assert.equal(context.pages().length, before, "a help link without a guide opened a page");
    console.log("help: without a guide the page says how to build it, and a help link shows that note");
  } finally {
    await browser.close();
    for (const server of servers) server.kill();
  }
}

main().catch((error) => {
  console.error(error);
  for (const server of servers) server.kill();
  process.exit(1);
});
