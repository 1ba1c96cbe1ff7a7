// The guide's search box, as ornivel serve shows the guide, in headless
// chromium.
//
//   node guide_search_test.cjs TOOL CHROMIUM SITE
//
// The site's policy allows only its own scripts, worker and requests: the
// search must still load its index in its worker and answer. A word typed
// into the box lists the pages that hold it, and a result leads to its
// page; the browser reports no violation of the policy and no script error.
"use strict";

const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const readline = require("node:readline");
const { chromium } = require("playwright-core");

const [tool, chromiumPath, site] = process.argv.slice(2);

function startServer() {
  const server = spawn(tool, ["serve", "--port", "0", "--docs", site], { stdio: ["ignore", "pipe", "inherit"] });
  const address = new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: server.stdout });
    lines.once("line", (line) => {
      const match = /^ornivel serve: (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (match) resolve(match[1]);
      else reject(new Error(`unexpected first line: ${line}`));
    });
    server.once("exit", (code) => reject(new Error(`ornivel serve ended with ${code}`)));
  });
  return { server, address };
}

// The searches: a word and a page that must be among its results.
const SEARCHES = [
  { word: "materiality", page: "/docs/guide/planning/monetary-unit.html" },
  { word: "stringer", page: "/docs/guide/evaluating/monetary-unit.html" },
  { word: "testthat", page: "/docs/guide/r.html" },
];

async function main() {
  const { server, address } = startServer();
  const base = await address;
  const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
  const problems = [];
  try {
    const page = await browser.newPage();
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(`console: ${message.text()}`);
    });
    page.on("pageerror", (error) => problems.push(`script: ${error.message}`));
    for (const { word, page: expected } of SEARCHES) {
      await page.goto(new URL("docs/index.html", base).href);
      await page.click(".md-search__input");
      await page.fill(".md-search__input", word);
      // The worker answers once it has read the index: wait for a result.
      await page.waitForSelector(".md-search-result__item a", { state: "attached", timeout: 30000 });
      const found = await page.$$eval(".md-search-result__item a", (links) =>
        links.map((link) => new URL(link.href).pathname));
      assert.ok(found.includes(expected), `search ${word}: ${expected} is not among ${found.join(", ")}`);
    }
    // A result leads to its page.
    await page.goto(new URL("docs/index.html", base).href);
    await page.click(".md-search__input");
    await page.fill(".md-search__input", SEARCHES[0].word);
    await page.waitForSelector(".md-search-result__item a", { state: "attached" });
    await Promise.all([page.waitForNavigation(), page.click(`.md-search-result__item a[href*="planning/monetary-unit.html"]`)]);
    assert.equal(new URL(page.url()).pathname, SEARCHES[0].page);
    assert.deepEqual(problems, []);
  } catch (error) {
    console.error(problems.join("\n"));
    throw error;
  } finally {
    await browser.close();
    server.kill("SIGINT");
  }
  console.log(`guide search: ${SEARCHES.length} searches answered under the site's policy`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
