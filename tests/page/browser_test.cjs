// The page of ornivel serve in headless chromium, as a person uses it.
//
//   node browser_test.cjs TOOL CHROMIUM WORK_DIR
//
// Fills the form for the guide's example (250 2.8 5), waits for the chart,
// checks the staircase the chart holds against the tool's values, downloads
// the CSV and compares it with the tool's bytes, reopens the plan from its
// address, shows a refusal beside its field, and keeps a screenshot. Then a
// population file gives N and, with a seed drawn or given, the order of the
// ids, the tool's order for that seed; the worksheet: findings entered until
// the crossing, kept across a reload, evaluated as the tool evaluates them,
// downloaded and uploaded again; the report printed to PDF and its pages
// looked at (pdftoppm), and downloaded as .docx (the tool's, opened by
// LibreOffice); a stated prior with its summary and plot following
// the prior as it is typed; and an N = 10^6 computation cancelled.
//
// The screenshots it keeps in WORK_DIR are the guide's (examples/).
"use strict";

const assert = require("node:assert/strict");
const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const readline = require("node:readline");
const { chromium } = require("playwright-core");

const [tool, chromiumPath, workDir, pdftoppm, examples] = process.argv.slice(2);

function toolOutput(...args) {
  return execFileSync(tool, args);
}

// The time the reports are computed at, for the server and the tool alike.
const reportEpoch = "1800000000";

function startServer() {
  const server = spawn(tool, ["serve", "--port", "0"], {
    stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, SOURCE_DATE_EPOCH: reportEpoch },
  });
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

// The prior's plot on the page: its weights against K.
async function priorSeries(page) {
  return page.evaluate(() => {
    const chart = window.ornivelPage.charts.prior;
    return chart ? { k: Array.from(chart.data[0]), weights: Array.from(chart.data[1]) } : null;
  });
}

function toolPriorWeights(...args) {
  return JSON.parse(toolOutput("prior", "-f", "json", ...args).toString()).weights;
}

function onPath(program) {
  return (process.env.PATH || "").split(":").some((folder) => {
    try {
      fs.accessSync(path.join(folder || ".", program), fs.constants.X_OK);
      return true;
    } catch (missing) {
      return false;
    }
  });
}

// The page's .docx against ornivel report -o report.docx for the same sheet,
// population, fields and terms at the same time: the document's text
// (word/document.xml) alike, and the bytes too (pandoc dates the parts by
// SOURCE_DATE_EPOCH); LibreOffice opens it with the paper's sections.
function checkDocx(docx, paperDir, paperFields) {
  const toolDocx = path.join(paperDir, "tool-report.docx");
  execFileSync(tool, ["report", "--worksheet", "worksheet-250-2.8-5.csv", "-P", "invoices-250.csv",
    ...paperFields.flatMap(([, option, value]) => [option, value]), "--confidence", "90", "--expected", "1", "-o", toolDocx],
  { cwd: paperDir, env: { ...process.env, SOURCE_DATE_EPOCH: reportEpoch } });
  const documentXml = (file) => execFileSync("unzip", ["-p", file, "word/document.xml"]).toString();
  const text = documentXml(docx);
  assert.match(text, /FY2026 year-end audit/);
  assert.equal(text, documentXml(toolDocx), "the page's .docx holds another document than the tool's");
  assert.ok(fs.readFileSync(docx).equals(fs.readFileSync(toolDocx)), "the page's .docx is not the tool's bytes");
  const office = path.join(workDir, "office");
  fs.rmSync(office, { recursive: true, force: true });
  execFileSync("soffice", [`-env:UserInstallation=file://${path.join(workDir, "office-profile")}`, "--headless",
    "--convert-to", "pdf", "--outdir", office, docx], { stdio: ["ignore", "pipe", "pipe"], timeout: 300000 });
  const pdfText = execFileSync("pdftotext", [path.join(office, "report.pdf"), "-"]).toString();
  const sections = ["Conclusion", "The plan and its risks", "Selection", "Findings", "Evaluation", "Method", "Appendix"];
  assert.deepEqual(pdfText.split("\n").map((line) => line.trim()).filter((line) => sections.includes(line)), sections);
  assert.match(pdfText, /A\. Auditor/);
  console.log(`page: the .docx download is the tool's bytes and opens in LibreOffice with its ${sections.length} sections`);
}

// The ids of a worksheet's rows, in the order drawn.
const sheetIds = (sheet) => sheet.split("\n").filter((line) => /^\d+,/.test(line)).map((line) => line.split(",")[1]);

// The pages of a PDF as grey images: for each, the share of pixels that are
// not white. Also keeps the first page as a PNG to look at (the guide's).
function pdfPages(pdf) {
  const folder = path.join(workDir, "pdf-pages");
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder);
  execFileSync(pdftoppm, ["-r", "30", "-gray", pdf, path.join(folder, "page")]);
  execFileSync(pdftoppm, ["-r", "72", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, path.join(workDir, "report-250-2.8-5")]);
  return fs
    .readdirSync(folder)
    .sort()
    .map((name) => {
      const image = fs.readFileSync(path.join(folder, name));
      // P5, width, height, maximum, then one byte a pixel
      const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(image.subarray(0, 40).toString("latin1"));
      const pixels = image.subarray(header[0].length);
      let inked = 0;
      for (const value of pixels) if (value < 200) inked += 1;
      return { width: Number(header[1]), height: Number(header[2]), inked: inked / pixels.length };
    });
}

async function main() {
  fs.mkdirSync(workDir, { recursive: true });
  const { server, url } = await startServer();
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
  try {
    // A device scale of 0.8 keeps the guide's screenshot small.
    const context = await browser.newContext({
      acceptDownloads: true,
      viewport: { width: 1200, height: 1100 },
      deviceScaleFactor: 0.8,
    });
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("console", (message) => {
      // A failed request is judged by its answer, below.
      const failedRequest = /^Failed to load resource: the server responded with a status of /.test(message.text());
      if (message.type() === "error" && !failedRequest) problems.push(`console: ${message.text()}`);
    });
    page.on("response", (response) => {
      // Refusals (400) and the cancelled computation (409) are answers the
      // page shows; a computation's progress is 404 before it starts and once
      // it has ended.
      const status = response.status();
      const progress = status === 404 && /\/api\/jobs\/[\w-]+$/.test(new URL(response.url()).pathname);
      if (status >= 400 && status !== 400 && status !== 409 && !progress) {
        problems.push(`answer ${status} to ${response.request().method()} ${response.url()}`);
      }
    });

    // The guide's example, typed into the form. The uniform prior's plot
    // shows before anything is computed.
    await page.goto(url);
    await page.waitForFunction(() => window.ornivelPage.charts.prior !== undefined);
    assert.deepEqual((await priorSeries(page)).weights, toolPriorWeights("250", "2.8", "uniform"));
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

    // A population file gives N; without a seed one is drawn and shown, and
    // the order is the tool's for that seed.
    const invoices = path.join(examples, "invoices-250.csv");
    await page.fill("#population", "7");
    await page.setInputFiles("#population-file", invoices);
    await page.waitForFunction(() => document.getElementById("population").value === "250");
    assert.ok(await page.$eval("#population", (input) => input.readOnly), "N can be typed over the file's count");
    assert.equal(await page.inputValue("#id-column"), "invoice");
    assert.equal(await page.inputValue("#seed"), "");
    await page.click("#compute");
    await page.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    const drawnSeed = await page.inputValue("#seed");
    assert.match(drawnSeed, /^\d+$/);
    assert.match(await page.textContent("#seed-hint"), new RegExp(`drawn for this order: ${drawnSeed}\\.`));
    assert.equal(new URL(page.url()).searchParams.get("seed"), drawnSeed);
    assert.equal(new URL(page.url()).searchParams.get("id"), "invoice");
    const toolSheet = (seed) =>
      execFileSync(tool, ["worksheet", "250", "2.8", "5", "-P", "invoices-250.csv", "-i", "invoice", "-s", seed, "-n", "100"],
        { cwd: examples }).toString();
    assert.equal(await page.evaluate(() => window.ornivelPage.sheet), toolSheet(drawnSeed));
    // A seed of one's own, and the same seed again: the same order.
    await page.fill("#seed", "4711");
    await page.click("#compute");
    await page.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    const ids4711 = sheetIds(toolSheet("4711"));
    const shownIds = async () => page.$$eval("#draw-order tbody td.id", (cells) => cells.map((cell) => cell.textContent));
    assert.deepEqual(await shownIds(), ids4711.slice(0, 20));
    assert.equal(await page.textContent("#worksheet-next"), `Draw 1: item ${ids4711[0]}; the boundary there is 1 marked items.`);
    await page.click("#compute");
    await page.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    assert.equal(await page.inputValue("#seed"), "4711");
    assert.doesNotMatch(await page.textContent("#seed-hint"), /drawn for this order/);
    assert.deepEqual(await shownIds(), ids4711.slice(0, 20));
    // Refusals beside their fields: a seed that is not one, a file with an id twice.
    await page.fill("#seed", "47x1");
    await page.click("#compute");
    await page.waitForSelector("#seed-error:not(:empty)");
    assert.match(await page.textContent("#seed-error"), /^seed: expected a whole number from 0 to 18446744073709551615/);
    // The message at the button too, and the results of before marked as such.
    assert.match(await page.textContent("#status"), /^Not computed: seed: expected a whole number/);
    assert.ok(await page.$eval("#results", (results) => results.classList.contains("stale")), "stale results not marked");
    assert.ok(await page.isVisible("#stale-note"));
    await page.fill("#seed", "4711");
    const twice = path.join(workDir, "twice.txt");
    fs.writeFileSync(twice, "A-1\nB-2\n\nA-1\n");
    await page.fill("#id-column", "");
    await page.fill("#sample-size", "");
    await page.setInputFiles("#population-file", twice);
    await page.waitForFunction(() => document.getElementById("population").value === "3");
    await page.click("#compute");
    await page.waitForSelector("#population-file-error:not(:empty)");
    // The tool's words after its "--population: 'FILE': ".
    assert.equal(await page.textContent("#population-file-error"),
      "population: the id 'A-1' is given twice, on line 1 and line 4; every item needs an id of its own");
    // A semicolon-separated file without a column named: its header is no id.
    const semicolons = path.join(workDir, "semicolons.csv");
    fs.writeFileSync(semicolons, "invoice_id;amount\nA-1;5\nB-2;7\n");
    await page.setInputFiles("#population-file", semicolons);
    await page.waitForFunction(() => document.getElementById("population").value === "3");
    await page.click("#compute");
    await page.waitForSelector("#population-file-error:not(:empty)");
    assert.equal(await page.textContent("#population-file-error"),
      "population: line 1 holds semicolons: for a CSV file, name the column of the ids (--id-column)");
    await page.setInputFiles("#population-file", invoices);
    await page.waitForFunction(() => document.getElementById("population").value === "250");
    await page.fill("#sample-size", "100");
    await page.click("#compute");
    await page.waitForSelector("#results[data-ready='true']", { timeout: 60000 });

    // The charts open on the planned range, the whole range a click away.
    const xRange = (name) => page.evaluate((chart) => {
      const scale = window.ornivelPage.charts[chart].scales.x;
      return [scale.min, scale.max];
    }, name);
    assert.ok(!(await page.isVisible("#stale-note")), "fresh results marked stale");
    assert.deepEqual(await xRange("boundary"), [1, 110]);
    await page.click("#boundary-range");
    assert.deepEqual(await xRange("boundary"), [1, 250]);
    await page.click("#boundary-range");
    assert.deepEqual(await xRange("boundary"), [1, 110]);
    assert.deepEqual(await xRange("plan"), [0, 32]);
    await page.click("#plan-range");
    assert.deepEqual(await xRange("plan"), [0, 250]);
    // The worksheet honours the planned n: after n draws it offers no next draw.
    const planned = await context.newPage();
    await planned.goto(`${url}?N=10&limit=20&odds=50&n=3`);
    await planned.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    for (let i = 0; i < 3; i += 1) await planned.click("#draw-clean");
    assert.ok(await planned.isDisabled("#draw-clean"), "a draw is offered after the plan's n");
    assert.match(await planned.textContent("#worksheet-count"),
      /^The plan's sample of n = 3 draws is complete: 0 marked, the boundary not reached, so the excess range is not accepted\./);
    assert.equal(await planned.textContent("#worksheet-next"), "");
    await planned.close();

    // A link reopens the same plan.
    const reopened = await context.newPage();
    await reopened.goto(`${url}?N=10&limit=20&odds=50`);
    await reopened.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    await checkStaircase(reopened, 10, 20, 50);
    assert.equal(await reopened.inputValue("#odds"), "50");
    // An uploaded weights file: its numbers are the plot.
    await reopened.selectOption("#prior-method", "weights");
    await reopened.setInputFiles("#prior-file", path.join(examples, "prior-10.txt"));
    await reopened.waitForFunction(() => window.ornivelPage.charts.prior && window.ornivelPage.charts.prior.data[1][4] === 0.5);
    assert.deepEqual((await priorSeries(reopened)).weights, [1, 1, 1, 1, 0.5, 0.5, 0.25, 0.25, 0.1, 0.1, 0.1]);
    // The boundary with those weights, and a report that names the file and plots it.
    await reopened.click("#compute");
    await reopened.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    const weightsValues = toolOutput("-w", path.join(examples, "prior-10.txt"), "-f", "values", "10", "20", "50");
    assert.deepEqual((await chartSeries(reopened)).marked, weightsValues.toString().trim().split(" ").map(Number));
    const [weightsReport] = await Promise.all([reopened.waitForEvent("download"), reopened.click("#report")]);
    const weightsReportPath = path.join(workDir, "report-weights.html");
    await weightsReport.saveAs(weightsReportPath);
    const weightsReportPage = await context.newPage();
    await weightsReportPage.goto(`file://${weightsReportPath}`);
    assert.match(await weightsReportPage.textContent("#plan"), /prior weights from 'worksheet-10-20-50\.csv'/);
    assert.match(await weightsReportPage.textContent("#appendix"), /ornivel -f values --weights weights\.csv 10 20 50/);
    assert.equal((await weightsReportPage.textContent("#boundary-sha256")).trim(),
      require("node:crypto").createHash("sha256").update(weightsValues).digest("hex"));
    await weightsReportPage.close();

    // The worksheet: 40 items not marked, then marked ones until the count
    // reaches the boundary (5 at draw 47).
    const findings = [...Array(40).fill(0), 1, 0, 1, 1, 0, 1, 1];
    for (const finding of findings) await page.click(finding ? "#draw-marked" : "#draw-clean");
    const crossed = /reached the boundary at draw 47 with 5 marked/;
    assert.match(await page.textContent("#worksheet-count"), crossed);
    assert.ok(await page.isDisabled("#draw-marked"), "entries go on after the crossing");
    await page.screenshot({ path: path.join(workDir, "page-250-2.8-5.png"), fullPage: true });
    await page.reload();
    await page.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    assert.match(await page.textContent("#worksheet-count"), crossed);
    // The address keeps the seed and the column, not the file: the page says to pick it again.
    assert.equal(await page.inputValue("#seed"), "4711");
    assert.match(await page.textContent("#draw-order-note"), /Pick the population file again to see the ids: the seed 4711/);
    await page.setInputFiles("#population-file", invoices);
    await page.click("#compute");
    await page.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    assert.match(await page.textContent("#worksheet-count"), crossed);
    assert.equal(await page.textContent("#draw-order tbody tr:first-child td.id"), ids4711[0]);
    await page.click("#evaluate");
    await page.waitForSelector("#evaluation:not(:empty)");
    const evaluation = await page.textContent("#evaluation");
    assert.equal(evaluation, toolOutput("evaluate", "-F", findings.join(","), "250", "2.8", "5").toString());
    const [sheetDownload] = await Promise.all([page.waitForEvent("download"), page.click("#worksheet-download")]);
    const sheet = path.join(workDir, "worksheet.csv");
    await sheetDownload.saveAs(sheet);
    assert.equal(toolOutput("evaluate", "-t", sheet).toString(), evaluation);
    assert.equal(await page.textContent("#evaluation-conclusion"),
      JSON.parse(toolOutput("evaluate", "-F", findings.join(","), "250", "2.8", "5", "-f", "json")).conclusion);
    // The evaluation in the fixed-size panel's terms: its confidence and
    // expected rate give the conclusion and the risks, as the tool's options.
    await page.fill("#attribute-confidence", "90");
    await page.fill("#attribute-expected", "1");
    await page.click("#evaluate");
    await page.waitForSelector("#evaluation-risks li");
    const terms = ["--confidence", "90", "--expected", "1", "-F", findings.join(","), "250", "2.8", "5"];
    assert.equal(await page.textContent("#evaluation"), toolOutput("evaluate", ...terms).toString());
    const termsDocument = JSON.parse(toolOutput("evaluate", ...terms, "-f", "json"));
    assert.equal(await page.textContent("#evaluation-conclusion"), termsDocument.conclusion);
    const riskLines = await page.$$eval("#evaluation-risks li", (items) => items.map((li) => li.textContent));
    assert.equal(riskLines.length, 2);
    assert.match(riskLines[0], new RegExp(`^Risk of incorrect rejection at the expected rate 1 % \\(K = 3\\): ` +
      `${termsDocument.riskOfIncorrectRejection.risk.toPrecision(6)}, the probability of a crossing within n = 47 draws$`));
    assert.match(riskLines[1], /^Risk of incorrect acceptance at K = 8: /);
    // The fixed-size plan beside the boundary: the published 93 items
    // allowing 1 deviation (95 %, 5 %, 1 %), and 102 allowing 2 from
    // N = 1,200 (90 %, 5 %, 1.5 %), each with its upper limit and conclusion.
    for (const [confidence, tolerable, expected, population, n, allowed, limit] of [
      ["95", "5", "1", "", "93", "1", /^4\.9994 %$/],
      ["90", "5", "1.5", "1200", "102", "2", /^K = 59, a rate of 4\.91667 %$/],
    ]) {
      await page.fill("#attribute-confidence", confidence);
      await page.fill("#attribute-tolerable", tolerable);
      await page.fill("#attribute-expected", expected);
      await page.fill("#attribute-population", population);
      await page.evaluate(() => (document.getElementById("attribute-conclusion").textContent = ""));
      await page.click("#attribute-compute");
      await page.waitForSelector("#attribute-conclusion:not(:empty)");
      assert.equal(await page.textContent("#attribute-sample-size"), n);
      assert.equal(await page.textContent("#attribute-allowed"), allowed);
      assert.match(await page.textContent("#attribute-upper-limit"), limit);
      const bound = ["attributes", "bound", "--confidence", confidence, "--drawn", n, "--deviations", allowed,
        "--tolerable", tolerable, ...(population ? ["--population", population] : []), "-f", "json"];
      assert.equal(await page.textContent("#attribute-conclusion"), JSON.parse(toolOutput(...bound)).conclusion);
    }
    // A refusal in the server's words, beside the panel.
    await page.fill("#attribute-tolerable", "150");
    await page.click("#attribute-compute");
    await page.waitForSelector("#attribute-error:not(:empty)");
    assert.match(await page.textContent("#attribute-error"), /^tolerablePercent: /);
    await page.fill("#attribute-tolerable", "2.8");
    await page.fill("#attribute-confidence", "95");
    await page.fill("#attribute-expected", "");
    await page.click("#draw-clear");
    assert.match(await page.textContent("#worksheet-count"), /^0 drawn, 0 marked/);
    await page.setInputFiles("#worksheet-upload", sheet);
    await page.waitForFunction(() => /draw 47/.test(document.getElementById("worksheet-count").textContent));
    // An edited sheet is refused beside the upload in the tool's words, and
    // the entries shown stay those of the sheet read before.
    const sheetLines = fs.readFileSync(sheet, "utf8").split("\n");
    const firstRow = sheetLines.indexOf("draw,id,boundary,marked") + 1;
    const swappedIds = sheetLines.slice();
    [swappedIds[firstRow], swappedIds[firstRow + 1]] = [
      sheetLines[firstRow].replace(/^1,[^,]*,/, `1,${ids4711[1]},`),
      sheetLines[firstRow + 1].replace(/^2,[^,]*,/, `2,${ids4711[0]},`),
    ];
    const edits = [
      ["row-twice", [...sheetLines.slice(0, firstRow + 10), sheetLines[firstRow + 9], ...sheetLines.slice(firstRow + 10)], false],
      ["row-deleted", [...sheetLines.slice(0, firstRow + 5), ...sheetLines.slice(firstRow + 6)], false],
      ["boundary-edited", [...sheetLines.slice(0, firstRow), sheetLines[firstRow].replace(/,1,0$/, ",2,0"), ...sheetLines.slice(firstRow + 1)], false],
      ["limit-edited", sheetLines.map((line) => line.replace("# limitPercent = 2.8", "# limitPercent = 4")), false],
      ["odds-twice", [sheetLines[0], "# oddsPercent = 99", ...sheetLines.slice(1)], false],
      ["ids-swapped", swappedIds, true],
    ];
    for (const [name, lines, withPopulation] of edits) {
      const file = path.join(workDir, `${name}.csv`);
      fs.writeFileSync(file, lines.join("\n"));
      await page.evaluate(() => (document.getElementById("worksheet-error").textContent = ""));
      await page.setInputFiles("#worksheet-upload", file);
      await page.waitForSelector("#worksheet-error:not(:empty)");
      const message = await page.textContent("#worksheet-error");
      let toolMessage = "";
      try {
        execFileSync(tool, ["evaluate", "-t", file, ...(withPopulation ? ["-P", invoices] : [])], { stdio: ["ignore", "pipe", "pipe"] });
      } catch (refusal) {
        toolMessage = refusal.stderr.toString();
      }
      assert.ok(toolMessage !== "" && toolMessage.includes(message.replace(/^worksheet: /, "")),
        `${name}: the page says ${message}, the tool ${toolMessage}`);
      assert.match(await page.textContent("#worksheet-count"), crossed, `${name} replaced the entries`);
    }
    // A sheet the tool takes, but for another plan than the page's.
    const otherPlan = path.join(workDir, "other-plan.csv");
    fs.writeFileSync(otherPlan, execFileSync(tool, ["worksheet", "250", "2.8", "10", "-P", "invoices-250.csv", "-i", "invoice", "-s", "4711"], { cwd: examples }));
    await page.evaluate(() => (document.getElementById("worksheet-error").textContent = ""));
    await page.setInputFiles("#worksheet-upload", otherPlan);
    await page.waitForSelector("#worksheet-error:not(:empty)");
    assert.equal(await page.textContent("#worksheet-error"),
      "worksheet: 'other-plan.csv' records the plan N = 250, LIMIT 2.8, ODDS 10, uniform prior, not the one computed here (N = 250, LIMIT 2.8, ODDS 5, uniform prior)");
    assert.match(await page.textContent("#worksheet-count"), crossed);

    // The report: the server's working paper of the filled sheet, with the
    // form's fields and the panel's confidence and expected rate; the same
    // bytes as ornivel report for the sheet, the population file, the fields
    // and those terms. It describes what was computed, not a prior chosen
    // since.
    const paperFields = [["#paper-engagement", "--engagement", "FY2026 year-end audit"],
      ["#paper-account", "--account", "Approval of purchase invoices"],
      ["#paper-preparer", "--preparer", "A. Auditor"], ["#paper-prepared-on", "--prepared-on", "2027-01-04"]];
    for (const [selector, , value] of paperFields) await page.fill(selector, value);
    await page.fill("#attribute-confidence", "90");
    await page.fill("#attribute-expected", "1");
    await page.selectOption("#prior-method", "sample");
    await page.fill("#prior-parameters", "2,120");
    const [reportDownload] = await Promise.all([page.waitForEvent("download"), page.click("#report")]);
    const report = path.join(workDir, "report.html");
    await reportDownload.saveAs(report);
    // The same paper as .docx, where the machine has the converters.
    const docxNeeds = [["pandoc", "pandoc"], ["rsvg-convert", "librsvg2-bin"], ["soffice", "libreoffice-writer-nogui"],
      ["pdftotext", "poppler-utils"], ["unzip", "unzip"]].filter(([program]) => !onPath(program));
    const docx = path.join(workDir, "report.docx");
    if (docxNeeds.length === 0) {
      const [docxDownload] = await Promise.all([page.waitForEvent("download"), page.click("#report-docx")]);
      assert.equal(docxDownload.suggestedFilename(), "report-250-2.8-5.docx");
      await docxDownload.saveAs(docx);
    } else {
      console.log(`page: the .docx download not tried: needs ${docxNeeds.map(([program, pkg]) => `${program} (Debian: ${pkg})`).join(", ")}`);
    }
    await page.selectOption("#prior-method", "uniform");
    await page.fill("#prior-parameters", "");
    await page.fill("#attribute-confidence", "95");
    await page.fill("#attribute-expected", "");
    const paperDir = path.join(workDir, "paper");
    fs.mkdirSync(paperDir, { recursive: true });
    fs.copyFileSync(invoices, path.join(paperDir, "invoices-250.csv"));
    fs.copyFileSync(sheet, path.join(paperDir, "worksheet-250-2.8-5.csv"));
    const toolReport = execFileSync(tool, ["report", "--worksheet", "worksheet-250-2.8-5.csv", "-P", "invoices-250.csv",
      ...paperFields.flatMap(([, option, value]) => [option, value]), "--confidence", "90", "--expected", "1", "-o", "-"],
    { cwd: paperDir, env: { ...process.env, SOURCE_DATE_EPOCH: reportEpoch } });
    assert.ok(fs.readFileSync(report).equals(toolReport), "the page's report is not the tool's");
    if (docxNeeds.length === 0) checkDocx(docx, paperDir, paperFields);
    const reportPage = await context.newPage();
    await reportPage.goto(`file://${report}`);
    for (const chart of ["#plan img", "#findings img"]) {
      assert.ok(await reportPage.$eval(chart, (img) => img.complete && img.naturalWidth > 0), `${chart}: the chart is not shown`);
    }
    assert.equal(await reportPage.textContent("#seed"), "4711");
    assert.match(await reportPage.textContent("#plan"), /prioruniform/);
    assert.match(await reportPage.textContent("#risk-rejection"), /expected rate of 1\u00a0% \(K = ⌈N × 1\u00a0%⌉ = 3\)/);
    assert.match(await reportPage.textContent("#sampling-risk"), /^Sampling risk: 10\u00a0% \(1 − 90\u00a0% confidence\)/);
    assert.match(await reportPage.textContent("#appendix"),
      /ornivel worksheet 250 2\.8 5 -P invoices-250\.csv -i invoice -s 4711 -n 100/);
    assert.deepEqual(await reportPage.$$eval("#findings table.marked tbody tr", (rows) => rows.map((row) => Number(row.cells[0].textContent))),
      findings.flatMap((marked, i) => (marked && i < 47 ? [i + 1] : [])));
    // Printed as the browser's print dialog prints it: A4 with the report's own margins.
    const pdfPath = path.join(workDir, "report.pdf");
    const pdf = await reportPage.pdf({ path: pdfPath, preferCSSPageSize: true });
    assert.equal(pdf.subarray(0, 5).toString(), "%PDF-");
    const pages = pdfPages(pdfPath);
    console.log(`page: the report prints on ${pages.length} A4 pages; ink on each: ` +
      pages.map((p) => `${(p.inked * 100).toFixed(1)} %`).join(", "));
    assert.ok(pages.length >= 2 && pages.length <= 6, `the report prints on ${pages.length} pages`);
    for (const [i, p] of pages.entries()) {
      assert.ok(Math.abs(p.width / p.height - 210 / 297) < 0.01, `page ${i + 1} is not A4`);
      assert.ok(p.inked > 0.005, `page ${i + 1} of the PDF is blank`);
    }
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
    assert.deepEqual((await priorSeries(page)).weights, toolPriorWeights("250", "2.8", "sample:2,120"));
    // The plot follows the prior as it is typed, before Compute.
    await page.fill("#prior-parameters", "5,120");
    const weights5 = toolPriorWeights("250", "2.8", "sample:5,120");
    await page.waitForFunction((expected) => {
      const chart = window.ornivelPage.charts.prior;
      return chart && chart.data[1][3] === expected;
    }, weights5[3]);
    assert.deepEqual((await priorSeries(page)).weights, weights5);
    await page.selectOption("#prior-method", "beta-binomial");
    await page.fill("#prior-parameters", "2,30");
    await page.waitForFunction(() => /beta-binomial\(2, 30\)/.test(document.getElementById("prior-summary").textContent));
    assert.deepEqual((await priorSeries(page)).weights, toolPriorWeights("250", "2.8", "beta-binomial:2,30"));
    await page.selectOption("#prior-method", "sample");
    await page.fill("#prior-parameters", "2");
    await page.click("#compute");
    await page.waitForSelector("#prior-error:not(:empty)");
    assert.match(await page.textContent("#prior-error"), /^prior sample: expected k, n\[, f\] after 'sample:'/);

    // N = 10^6 shows its progress and stops when cancelled.
    await page.click("#population-clear");
    assert.ok(!(await page.$eval("#population", (input) => input.readOnly)));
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
