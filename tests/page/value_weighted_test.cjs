// The page's value-weighted mode in headless chromium, as an auditor uses it.
//
//   node value_weighted_test.cjs TOOL CHROMIUM WORK_DIR EXAMPLES
//
// The guide's invoices uploaded with their id and amount columns: the plan's
// book value, n and interval are those of `ornivel mus size`; the selection
// drawn with a seed shows the top stratum (count, total, items) and the
// sampled items of `ornivel mus select -f json`; the worksheet downloaded is
// the bytes of `ornivel mus worksheet`; filled in here (an overstatement, an
// understatement, a top-stratum difference) and uploaded, the evaluation
// shown is that of `ornivel mus evaluate --worksheet`. Refusals (a duplicate
// id, a materiality that is no amount, a sheet left blank) are shown in the
// panel in the tool's words, and nothing of an earlier result stays shown.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const readline = require("node:readline");
const { chromium } = require("playwright-core");

const [tool, chromiumPath, workDir, examples] = process.argv.slice(2);

// The tool run in the examples folder, so that the population's name in its
// sheet is the file's name, as the page sends it.
function toolOutput(...args) {
  return execFileSync(tool, args, { cwd: examples }).toString();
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

// A member's number as the tool wrote it in a document's text.
function rawMember(text, name) {
  const match = new RegExp(`"${name}":(-?[0-9][0-9.eE+-]*)`).exec(text);
  assert.ok(match, `${name} in ${text.slice(0, 200)}`);
  return match[1];
}

async function tableRows(page, selector) {
  return page.$$eval(`${selector} tr`, (rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));
}

// Waits for one of the elements to be shown, or the error to have words.
async function settled(page, shownId, errorId) {
  await page.waitForFunction(
    ([shown, error]) => !document.getElementById(shown).hidden || document.getElementById(error).textContent !== "",
    [shownId, errorId],
  );
}

// Picks a population file and waits until the panel holds its text.
async function picked(page, file) {
  await page.setInputFiles("#mus-population-file", file);
  await page.waitForFunction((length) => {
    const population = window.ornivelValueWeighted.population;
    return population !== null && population.text.length === length &&
           document.getElementById("mus-amount-column").options.length > 0;
  }, fs.readFileSync(file, "utf8").length);
}

async function main() {
  fs.mkdirSync(workDir, { recursive: true });
  const population = path.join(examples, "invoices-250.csv");
  const { server, url } = await startServer();
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
  try {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    await page.goto(url);

    // The population and its columns, as the header names them.
    await picked(page, population);
    assert.deepEqual(
      await page.$$eval("#mus-amount-column option", (options) => options.map((option) => option.value)),
      ["invoice", "customer", "amount"],
    );
    assert.equal(await page.inputValue("#mus-id-column"), "invoice");
    assert.equal(await page.inputValue("#mus-amount-column"), "amount");

    // The plan.
    await page.fill("#mus-materiality", "12000");
    await page.fill("#mus-expected", "1200");
    await page.fill("#mus-confidence", "95");
    await page.selectOption("#mus-plan-method", "poisson");
    await page.click("#mus-plan");
    await settled(page, "mus-plan-result", "mus-plan-error");
    assert.equal(await page.textContent("#mus-plan-error"), "");
    assert.equal(await page.textContent("#mus-population-error"), "");
    const select = (n, ...more) =>
      toolOutput("mus", "select", "-P", "invoices-250.csv", "-i", "invoice", "-a", "amount", "-n", n, ...more);
    const bookValue = rawMember(select("1", "-m", "systematic", "-s", "0", "-f", "json"), "valueWeightedTotal");
    assert.equal(bookValue, "598231.43");
    const size = toolOutput("mus", "size", "--book-value", bookValue, "--materiality", "12000", "--expected", "1200",
                            "--confidence", "95", "--method", "poisson", "-f", "json");
    const n = rawMember(size, "sampleSize");
    assert.equal(await page.textContent("#mus-book-value"), bookValue);
    assert.equal(await page.textContent("#mus-sample-size"), n);
    assert.equal(await page.textContent("#mus-interval"), rawMember(size, "samplingInterval"));
    assert.equal(await page.inputValue("#mus-select-size"), n);

    // Without a seed one is drawn, shown in its field and drawn with.
    await page.selectOption("#mus-select-method", "cell");
    await page.click("#mus-select");
    await settled(page, "mus-selection-result", "mus-select-error");
    const drawnSeed = await page.inputValue("#mus-seed");
    assert.match(drawnSeed, /^[0-9]{1,20}$/);
    assert.ok(BigInt(drawnSeed) < BigInt(2) ** BigInt(64));
    assert.match(await page.textContent("#mus-selection-summary"), new RegExp(`, seed ${drawnSeed}[,.]`));

    // The selection with a seed: the top stratum and the sampled items.
    await page.fill("#mus-seed", "4711");
    await page.click("#mus-select");
    await settled(page, "mus-selection-result", "mus-select-error");
    assert.equal(await page.textContent("#mus-select-error"), "");
    const selectionText = select(n, "-m", "cell", "-s", "4711", "-f", "json");
    const selection = JSON.parse(selectionText);
    const top = selection.topStratum;
    assert.ok(top.count > 0 && selection.items.length > 0, "the plan has a top stratum and sampled items");
    const topTotal = /"topStratum":\{"count":\d+,"total":([0-9.]+)/.exec(selectionText)[1];
    assert.match(await page.textContent("#mus-top-summary"), new RegExp(`^${top.count} items .* total ${topTotal}:`));
    // The book values as the tool wrote them (4240.70, not 4240.7): the top
    // stratum's items, then the sampled ones.
    const bookValues = [...selectionText.matchAll(/"bookValue":([0-9.]+)/g)].map((match) => match[1]);
    assert.equal(bookValues.length, top.items.length + selection.items.length);
    assert.deepEqual(await tableRows(page, "#mus-top-items"), top.items.map((item, i) => [item.id, bookValues[i]]));
    assert.deepEqual(
      await tableRows(page, "#mus-sampled-items"),
      selection.items.map((item, i) => [item.id, bookValues[top.items.length + i], String(item.hits), item.units.join(", ")]),
    );
    assert.ok(bookValues.some((value) => value.endsWith("0")), "a book value with a trailing zero shown as written");
    assert.match(await page.textContent("#mus-selection-summary"),
                 new RegExp(`${selection.itemsDrawn} items by ${selection.unitsDrawn} units`));

    // The worksheet: the tool's bytes.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#mus-worksheet-download")]);
    const sheetPath = path.join(workDir, "mus-sheet.csv");
    await download.saveAs(sheetPath);
    const sheet = fs.readFileSync(sheetPath, "utf8");
    const toolSheet = toolOutput("mus", "worksheet", "-P", "invoices-250.csv", "-i", "invoice", "-a", "amount", "-n", n,
                                 "-m", "cell", "-s", "4711");
    assert.equal(sheet, toolSheet);

    // A sheet left blank is refused in the tool's words.
    await page.selectOption("#mus-evaluate-method", "stringer-binomial");
    await page.setInputFiles("#mus-worksheet-upload", sheetPath);
    await page.waitForFunction(() => document.getElementById("mus-evaluate-error").textContent !== "");
    assert.match(await page.textContent("#mus-evaluate-error"), /the audit value is blank/);
    assert.equal(await page.isHidden("#mus-evaluation-result"), true);

    // Filled in: every audit value its book value, but the first sampled item
    // found at 80 % of its book (an overstatement), the second at 110 % (an
    // understatement) and the top stratum's first item 250.00 short.
    const firstSampled = selection.items[0].id;
    const secondSampled = selection.items[1].id;
    const filled = sheet
      .split("\n")
      .map((line) => {
        const fields = line.split(",");
        if (fields[0] !== "top" && fields[0] !== "sample") return line;
        const cents = Math.round(Number(fields[2]) * 100);
        let audit = cents;
        if (fields[1] === firstSampled) audit = Math.round(cents * 0.8);
        if (fields[1] === secondSampled) audit = Math.round(cents * 1.1);
        if (fields[1] === top.items[0].id) audit = cents - 25000;
        fields[5] = (audit / 100).toFixed(2);
        return fields.join(",");
      })
      .join("\n");
    const filledPath = path.join(workDir, "mus-filled.csv");
    fs.writeFileSync(filledPath, filled);
    await page.setInputFiles("#mus-worksheet-upload", filledPath);
    await settled(page, "mus-evaluation-result", "mus-evaluate-error");
    assert.equal(await page.textContent("#mus-evaluate-error"), "");
    const evaluate = (format) =>
      toolOutput("mus", "evaluate", "--worksheet", filledPath, "--confidence", "95", "--materiality", "12000",
                 "--method", "stringer-binomial", "-f", format);
    const evaluationText = evaluate("json");
    const evaluation = JSON.parse(evaluationText);
    assert.equal(evaluation.overstatement.taints.length, 1);
    assert.equal(evaluation.understatement.taints.length, 1);
    assert.equal(evaluation.overstatement.topStratum, 250);
    assert.equal(await page.textContent("#mus-drawn"), String(selection.unitsDrawn));
    assert.equal(await page.textContent("#mus-sampled-book-value"), rawMember(evaluationText, "bookValue"));
    for (const direction of ["overstatement", "understatement"]) {
      const part = evaluationText.slice(evaluationText.indexOf(`"${direction}":`));
      assert.equal(await page.textContent(`#mus-${direction}-projected`), rawMember(part, "projectedMisstatement"));
      assert.equal(await page.textContent(`#mus-${direction}-upper`),
                   `${rawMember(part, "upperBound")} (a rate of ${rawMember(part, "upperBoundRate")})`);
    }
    assert.equal(await page.textContent("#mus-conclusion"), evaluation.conclusion);
    assert.equal(await page.textContent("#mus-evaluation-text"), evaluate("text"));

    // Refusals shown beside the step that made them, the results of before
    // no longer shown.
    const duplicated = path.join(workDir, "duplicate-id.csv");
    const lines = fs.readFileSync(population, "utf8").split("\n");
    lines.splice(5, 0, lines[3].replace(/,[0-9.]+$/, ",12.00"));
    fs.writeFileSync(duplicated, lines.join("\n"));
    const refusals = [
      { file: duplicated, materiality: "12000", error: "#mus-population-error",
        said: /^population: .*'INV-0003' is given twice, on line 4 and line 6/ },
      { file: population, materiality: "lots", error: "#mus-plan-error", said: /^materiality: / },
    ];
    for (const refusal of refusals) {
      await picked(page, refusal.file);
      await page.selectOption("#mus-amount-column", "amount");
      await page.fill("#mus-materiality", refusal.materiality);
      await page.click("#mus-plan");
      await page.waitForFunction((id) => document.querySelector(id).textContent !== "", refusal.error);
      assert.match(await page.textContent(refusal.error), refusal.said);
      for (const id of ["#mus-plan-result", "#mus-selection", "#mus-evaluation"]) {
        assert.equal(await page.isHidden(id), true, `${id} after ${refusal.said}`);
      }
    }
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.kill();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
