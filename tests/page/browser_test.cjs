// The page of ornivel serve in headless chromium, as a person uses it.
//
//   node browser_test.cjs TOOL CHROMIUM WORK_DIR
//
// Fills the form for the README's example (250 2.8 5), waits for the chart,
// checks the staircase the chart holds against the tool's values, downloads
// the CSV and compares it with the tool's bytes, reopens the plan from its
// address, shows a refusal beside its field, and keeps a screenshot. Then the
// worksheet: findings entered until the crossing, kept across a reload,
// evaluated as the tool evaluates them, downloaded and uploaded again; a
// stated prior with its summary; and an N = 10^6 computation cancelled.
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
      // Refusals (400) and the cancelled computation (409) are answers the page shows.
      const refused = /^Failed to load resource: the server responded with a status of (400|409) /.test(message.text());
      if (message.type() === "error" && !refused) problems.push(`console: ${message.text()}`);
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

    // The worksheet: 40 items not marked, then marked ones until the count
    // reaches the boundary (5 at draw 47).
    const findings = [...Array(40).fill(0), 1, 0, 1, 1, 0, 1, 1];
    for (const finding of findings) await page.click(finding ? "#draw-marked" : "#draw-clean");
    const crossed = /reached the boundary at draw 47 with 5 marked/;
    assert.match(await page.textContent("#worksheet-count"), crossed);
    assert.ok(await page.isDisabled("#draw-marked"), "entries go on after the crossing");
    await page.reload();
    await page.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    assert.match(await page.textContent("#worksheet-count"), crossed);
    await page.click("#evaluate");
    await page.waitForSelector("#evaluation:not(:empty)");
    const evaluation = await page.textContent("#evaluation");
    assert.equal(evaluation, toolOutput("evaluate", "-F", findings.join(","), "250", "2.8", "5").toString());
    const [sheetDownload] = await Promise.all([page.waitForEvent("download"), page.click("#worksheet-download")]);
    const sheet = path.join(workDir, "worksheet.csv");
    await sheetDownload.saveAs(sheet);
    assert.equal(toolOutput("evaluate", "-t", sheet).toString(), evaluation);
    await page.click("#draw-clear");
    assert.match(await page.textContent("#worksheet-count"), /^0 drawn, 0 marked/);
    await page.setInputFiles("#worksheet-upload", sheet);
    await page.waitForFunction(() => /draw 47/.test(document.getElementById("worksheet-count").textContent));

    // The report: one file with the SHA-256 of the tool's values, printed to PDF.
    const [reportDownload] = await Promise.all([page.waitForEvent("download"), page.click("#report")]);
    const report = path.join(workDir, "report.html");
    await reportDownload.saveAs(report);
    const reportPage = await context.newPage();
    await reportPage.goto(`file://${report}`);
    const values250 = toolOutput("-f", "values", "250", "2.8", "5");
    assert.equal((await reportPage.textContent("#sha256")).trim(),
      require("node:crypto").createHash("sha256").update(values250).digest("hex"));
    assert.equal(await reportPage.textContent("#evaluation pre"), evaluation);
    assert.ok(await reportPage.$eval("#boundary img", (img) => img.complete && img.naturalWidth > 0), "the chart is not shown");
    const pdf = await reportPage.pdf({ path: path.join(workDir, "report.pdf"), format: "A4" });
    assert.equal(pdf.subarray(0, 5).toString(), "%PDF-");
    await reportPage.screenshot({ path: path.join(workDir, "report-250-2.8-5.png") });
    await reportPage.close();

    assert.deepEqual(problems, []);

    // A refusal, in the tool's words, beside the field it names.
    await page.fill("#limit", "200");
    await page.click("#compute");
    await page.waitForSelector("#limit-error:not(:empty)");
    assert.match(await page.textContent("#limit-error"),
      /^limitPercent: expected a percentage whose split count .* lies from -1 to N = 250; got 200, which gives split count 500/);
    assert.equal(await page.getAttribute("#limit", "aria-invalid"), "true");
    assert.equal(await page.textContent("#population-error"), "");
    await page.fill("#limit", "2.8");

    // A stated prior: its summary is the tool's, and so is the boundary.
    await page.selectOption("#prior-method", "sample");
    await page.fill("#prior-parameters", "2,120");
    await page.fill("#sample-size", "");
    await page.click("#compute");
    await page.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    assert.equal(await page.textContent("#prior-summary"), toolOutput("prior", "250", "2.8", "sample:2,120").toString());
    const withPrior = toolOutput("-p", "sample:2,120", "-f", "values", "250", "2.8", "5").toString().trim().split(" ").map(Number);
    assert.deepEqual((await chartSeries(page)).marked, withPrior);
    assert.equal(new URL(page.url()).searchParams.get("prior"), "sample:2,120");
    await page.fill("#prior-parameters", "2");
    await page.click("#compute");
    await page.waitForSelector("#prior-error:not(:empty)");
    assert.match(await page.textContent("#prior-error"), /^prior sample: expected k, n\[, f\] after 'sample:'/);

    // N = 10^6 shows its progress and stops when cancelled.
    await page.selectOption("#prior-method", "uniform");
    await page.fill("#prior-parameters", "");
    await page.fill("#population", "1000000");
    await page.fill("#limit", "5");
    await page.click("#compute");
    await page.waitForFunction(() => /Computing the boundary… \d+ %/.test(document.getElementById("status").textContent),
      null, { timeout: 120000 });
    const cancelledAt = Date.now();
    await page.click("#cancel");
    await page.waitForFunction(() => document.getElementById("status").textContent === "Cancelled.", null, { timeout: 30000 });
    console.log(`page: N = 10^6 cancelled, the page answered after ${Date.now() - cancelledAt} ms`);
    assert.equal(await page.textContent("#form-error"), "");
    assert.deepEqual(problems, []);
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
