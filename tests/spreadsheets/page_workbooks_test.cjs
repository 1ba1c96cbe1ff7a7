// The page's workbooks in headless chromium, as an auditor uses them.
//
//   node page_workbooks_test.cjs TOOL CHROMIUM WORK_DIR EXAMPLES [PYTHON PACKAGE_DIR]
//
// A population kept in a workbook (made here with exceljs, the page's own
// library, from the guide's invoices) gives N, the id column and the tool's
// order, the same sheet bytes as `ornivel worksheet -P invoices.xlsx`; the
// worksheet downloaded as .xlsx after entries until the crossing is the
// tool's book: the tool evaluates it as it evaluates the CSV download, reads
// its ids against the population book, and the page takes it back on upload,
// as it takes the tool's own book filled in elsewhere;
// a population book with a formula in its id column is refused with the cell.
// With the Python package: the page's book read by ornivel.read_worksheet
// gives the page's findings and the tool's boundary, and a book written by
// ornivel.write_worksheet is taken on upload.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const readline = require("node:readline");
const ExcelJS = require("exceljs");
const { chromium } = require("playwright-core");

const [tool, chromiumPath, workDir, examples, python, pythonPackage] = process.argv.slice(2);

function pythonOutput(script, ...args) {
  return execFileSync(python, ["-c", script, ...args], { env: { ...process.env, PYTHONPATH: pythonPackage } }).toString();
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

async function populationBook(file, formulaAt) {
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet("Invoices");
  const lines = fs.readFileSync(path.join(examples, "invoices-250.csv"), "utf8").trim().split("\n");
  lines.forEach((line, i) => {
    const [invoice, customer, amount] = line.split(",");
    sheet.addRow(i === 0 ? [invoice, customer, amount] : [invoice, customer, Number(amount)]);
  });
  if (formulaAt) sheet.getCell(formulaAt).value = { formula: 'CONCAT("INV-","0003")', result: "INV-0003" };
  await book.xlsx.writeFile(file);
}

async function main() {
  fs.mkdirSync(workDir, { recursive: true });
  const books = path.join(workDir, "books");
  fs.mkdirSync(books, { recursive: true });
  const invoices = path.join(books, "invoices-250.xlsx");
  await populationBook(invoices);
  const formula = path.join(books, "formula.xlsx");
  await populationBook(formula, "A4");
  const { server, url } = await startServer();
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
  try {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    await page.goto(url);
    await page.fill("#limit", "2.8");
    await page.fill("#odds", "5");
    await page.fill("#population", "7");
    await page.setInputFiles("#population-file", invoices);
    await page.waitForFunction(() => document.getElementById("population").value === "250" ||
                                     document.getElementById("population-file-error").textContent !== "");
    assert.equal(await page.textContent("#population-file-error"), "");
    assert.equal(await page.inputValue("#id-column"), "invoice");
    await page.fill("#seed", "4711");
    await page.click("#compute");
    await page.waitForSelector("#results[data-ready='true']", { timeout: 60000 });
    const toolSheet = execFileSync(tool, ["worksheet", "250", "2.8", "5", "-P", "invoices-250.xlsx", "-i", "invoice", "-s", "4711"],
      { cwd: books }).toString();
    assert.equal(await page.evaluate(() => window.ornivelPage.sheet), toolSheet, "the page's sheet for the book differs from the tool's");

    const findings = [...Array(40).fill(0), 1, 0, 1, 1, 0, 1, 1];
    for (const finding of findings) await page.click(finding ? "#draw-marked" : "#draw-clean");
    const crossed = /reached the boundary at draw 47 with 5 marked/;
    assert.match(await page.textContent("#worksheet-count"), crossed);
    const [csvDownload] = await Promise.all([page.waitForEvent("download"), page.click("#worksheet-download")]);
    const csvSheet = path.join(workDir, "worksheet.csv");
    await csvDownload.saveAs(csvSheet);
    const [bookDownload] = await Promise.all([page.waitForEvent("download"), page.click("#worksheet-download-xlsx")]);
    assert.equal(bookDownload.suggestedFilename(), "worksheet-250-2.8-5.xlsx");
    const bookSheet = path.join(workDir, "worksheet.xlsx");
    await bookDownload.saveAs(bookSheet);
    const evaluated = (file, ...more) => execFileSync(tool, ["evaluate", "-t", file, "-f", "json", ...more]).toString();
    assert.equal(evaluated(bookSheet), evaluated(csvSheet), "the .xlsx download evaluates otherwise than the CSV");
    assert.equal(evaluated(bookSheet, "-P", invoices, "-i", "invoice"), evaluated(csvSheet));
    // Typed columns, the frozen header, the facts as text where bits matter.
    const read = new ExcelJS.Workbook();
    await read.xlsx.readFile(bookSheet);
    const draws = read.getWorksheet("Draws");
    assert.deepEqual(draws.getRow(1).values.slice(1), ["draw", "id", "boundary", "marked", "misstatement", "note"]);
    assert.equal(typeof draws.getCell("A2").value, "number");
    assert.equal(typeof draws.getCell("B2").value, "string");
    assert.equal(draws.views[0].state, "frozen");
    const facts = {};
    read.getWorksheet("Plan").eachRow((row) => (facts[row.getCell(1).value] = row.getCell(2).value));
    assert.equal(facts.seed, "4711");
    assert.equal(facts.populationSize, 250);

    // Uploaded back: the entries are the book's.
    await page.click("#draw-clear");
    assert.match(await page.textContent("#worksheet-count"), /^0 drawn, 0 marked/);
    await page.setInputFiles("#worksheet-upload", bookSheet);
    await page.waitForFunction(() => /draw 47/.test(document.getElementById("worksheet-count").textContent));

    // The tool's own book, filled in with exceljs, is taken as well.
    await page.click("#draw-clear");
    const toolBook = path.join(workDir, "tool-worksheet.xlsx");
    execFileSync(tool, ["worksheet", "250", "2.8", "5", "-P", "invoices-250.xlsx", "-i", "invoice", "-s", "4711", "-o", toolBook],
      { cwd: books });
    const filling = new ExcelJS.Workbook();
    await filling.xlsx.readFile(toolBook);
    findings.forEach((finding, i) => (filling.getWorksheet("Draws").getCell(`D${i + 2}`).value = finding));
    await filling.xlsx.writeFile(toolBook);
    await page.setInputFiles("#worksheet-upload", toolBook);
    await page.waitForFunction(() => /draw 47/.test(document.getElementById("worksheet-count").textContent));

    if (python) {
      const read = JSON.parse(pythonOutput(
        "import json, sys, ornivel; s = ornivel.read_worksheet(sys.argv[1]); " +
          "print(json.dumps({'findings': s['findings'], 'boundary': [float(b) for b in s['boundary']], 'seed': s['seed']}))",
        bookSheet));
      assert.deepEqual(read.findings, findings);
      assert.equal(read.seed, 4711);
      const values = execFileSync(tool, ["-f", "values", "250", "2.8", "5"]).toString().trim().split(" ").map(Number);
      assert.deepEqual(read.boundary, values);
      await page.click("#draw-clear");
      const pythonBook = path.join(workDir, "python-worksheet.xlsx");
      pythonOutput(
        "import sys, ornivel; ids = ornivel.read_population(sys.argv[1], 'invoice'); " +
          "ornivel.write_worksheet(sys.argv[2], 250, 2.8, 5, population=ids, seed=4711, id_column='invoice')",
        invoices, pythonBook);
      const fromPython = new ExcelJS.Workbook();
      await fromPython.xlsx.readFile(pythonBook);
      findings.forEach((finding, i) => (fromPython.getWorksheet("Draws").getCell(`D${i + 2}`).value = finding));
      await fromPython.xlsx.writeFile(pythonBook);
      await page.setInputFiles("#worksheet-upload", pythonBook);
      await page.waitForFunction(() => /draw 47/.test(document.getElementById("worksheet-count").textContent));
      assert.equal(await page.textContent("#worksheet-error"), "");
    }

    // A formula among the ids: refused with its cell, nothing drawn.
    await page.setInputFiles("#population-file", formula);
    await page.waitForFunction(() => window.ornivelPage.population && window.ornivelPage.population.name === "formula.xlsx");
    await page.click("#compute");
    await page.waitForSelector("#population-file-error:not(:empty)");
    assert.equal(await page.textContent("#population-file-error"),
      "population: sheet 'Invoices', cell A4: a formula in the id column: the ids must be values (paste them as values)");
    assert.deepEqual(problems, []);
    console.log("the page's workbooks: population book, .xlsx download and upload, refusal");
  } finally {
    await browser.close();
    server.kill();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
