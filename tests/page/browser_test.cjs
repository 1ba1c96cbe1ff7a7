// The page of ornivel serve in headless chromium, as a person uses it.
//
//   node browser_test.cjs TOOL CHROMIUM WORK_DIR
//
// Fills the form for the README's example (250 2.8 5), waits for the chart,
// checks the staircase the chart holds against the tool's values, downloads
// the CSV and compares it with the tool's bytes, reopens the plan from its
// address, shows a refusal beside its field, and keeps a screenshot.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const readline = require("node:readline");
const { chromium } = require("playwright-core");

const [tool, chromiumPath, workDir] = process.argv.slice(2);

function toolOutput(...args) {
  return execFileSync(tool, args);
}

function startServer() {
  const server = spawn(tool, ["serve", "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: server.stdout });
    lines.once("line", (line) => {
      const match = /^ornivel serve: (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (match) resolve({ server, url: match[1] });
      else reject(new Error(`unexpected first line: ${line}`));
    });
    server.once("exit", (code) => reject(new Error(`ornivel serve ended with ${code}`)));
  });
}

// The boundary the page's chart draws: its x and y series.
async function chartSeries(page) {
  return page.evaluate(() => {
    const data = window.ornivelPage.charts.boundary.data;
    return { sizes: Array.from(data[0]), marked: Array.from(data[1]) };
  });
}

async function checkStaircase(page, n, limit, odds) {
  const { sizes, marked } = await chartSeries(page);
  const values = toolOutput("-f", "values", `${n}`, `${limit}`, `${odds}`).toString().trim().split(" ").map(Number);
  assert.deepEqual(sizes, Array.from({ length: n }, (_, i) => i + 1));
  assert.deepEqual(marked, values);
  for (let i = 1; i < marked.length; i += 1) assert.ok(marked[i] >= marked[i - 1], `the staircase falls at ${i + 1}`);
}

async function main() {
  fs.mkdirSync(workDir, { recursive: true });
  const { server, url } = await startServer();
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
  try {
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 1100 } });
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(`console: ${message.text()}`);
    });

    // The README's example, typed into the form.
    await page.goto(url);
    await page.fill("#population", "250");
    await page.fill("#limit", "2.8");
    await page.fill("#odds", "5");
    await page.fill("#sample-size", "100");
    assert.match(await page.textContent("#odds-words"), /accepted once the evidence is 20 times the prior odds/);
    await page.click("#compute");
    await page.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    await checkStaircase(page, 250, 2.8, 5);
    const firstRows = await page.$$eval("#step-table tbody tr", (rows) =>
      rows.slice(0, 3).map((row) => Array.from(row.cells, (cell) => cell.textContent)));
    assert.deepEqual(firstRows, [["1", "1", ""], ["2 to 7", "2", ""], ["8 to 18", "3", ""]]);
    const planPoints = await page.evaluate(() => window.ornivelPage.plan.points.length);
    // The tool's default values of K.
    const toolPoints = toolOutput("plan", "-f", "csv", "-n", "100", "250", "2.8", "5")
      .toString().trim().split("\n").length - 1;
    assert.equal(planPoints, toolPoints);
    assert.equal(new URL(page.url()).search, "?N=250&limit=2.8&odds=5&n=100");

    // The CSV download holds the tool's bytes.
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.click("[data-download='boundary'][data-format='csv']"),
    ]);
    const saved = path.join(workDir, "boundary.csv");
    await download.saveAs(saved);
    assert.equal(download.suggestedFilename(), "boundary-250-2.8-5.csv");
    assert.ok(fs.readFileSync(saved).equals(toolOutput("-f", "csv", "250", "2.8", "5")), "the CSV differs from the tool's");
    const [planDownload] = await Promise.all([
      page.waitForEvent("download"),
      page.click("[data-download='plan'][data-format='csv']"),
    ]);
    const savedPlan = path.join(workDir, "plan.csv");
    await planDownload.saveAs(savedPlan);
    assert.ok(fs.readFileSync(savedPlan).equals(toolOutput("plan", "-f", "csv", "-n", "100", "250", "2.8", "5")),
      "the plan's CSV differs from the tool's");
    await page.screenshot({ path: path.join(workDir, "page-250-2.8-5.png"), fullPage: true });

    // A link reopens the same plan.
    const reopened = await context.newPage();
    await reopened.goto(`${url}?N=10&limit=20&odds=50`);
    await reopened.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    await checkStaircase(reopened, 10, 20, 50);
    assert.equal(await reopened.inputValue("#odds"), "50");

    assert.deepEqual(problems, []);

    // A refusal, in the tool's words, beside the field it names.
    await page.fill("#limit", "200");
    await page.click("#compute");
    await page.waitForSelector("#limit-error:not(:empty)");
    assert.match(await page.textContent("#limit-error"),
      /^limitPercent: expected a percentage whose split count .* lies from -1 to N = 250; got 200, which gives split count 500/);
    assert.equal(await page.getAttribute("#limit", "aria-invalid"), "true");
    assert.equal(await page.textContent("#population-error"), "");
    console.log("page: every check passed");
  } finally {
    await browser.close();
    server.kill();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
