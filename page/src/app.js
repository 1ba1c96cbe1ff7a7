// The page of ornivel serve: reads the inputs, asks this machine's server
// for the boundary and the plan, and shows them as charts and a step table.
// Every number comes from the server, which answers with the tool's own
// documents; the page computes nothing of its own.
import uPlot from "uplot";
import "./app.css";
import { populationFromBook, sheetTextFromBook, worksheetBook } from "./workbook.js";
import { startValueWeighted } from "./value_weighted.js";
import { startGuideHelp } from "./guide_help.js";

const fields = {
  populationSize: { input: "population", param: "N" },
  limitPercent: { input: "limit", param: "limit" },
  oddsPercent: { input: "odds", param: "odds" },
  sampleSize: { input: "sample-size", param: "n" },
  seed: { input: "seed", param: "seed" },
};

const byId = (id) => document.getElementById(id);

// What the page has shown last, for the downloads and for a test to read.
const shown = {
  body: null,
  planBody: null,
  boundary: null,
  plan: null,
  charts: {},
  weightsText: null, // the uploaded weights file's text
  weightsName: null, // and its name
  population: null, // the picked population file: { name, text }
  sheet: null, // the worksheet the server wrote for the population
  sheetRows: null, // its rows: { id, boundary } in the order drawn
  seed: null, // the seed of that order
  prior: null, // the prior's document, as ornivel prior -f json writes it
  computed: null, // the prior and the id column the results were computed with
  findings: [], // the worksheet's entries, 1 for marked
  evaluation: null,
  evaluationDocument: null, // the evaluation's JSON document
  attributes: null, // the fixed-size plan's documents: { size, bound }
};
window.ornivelPage = shown;

// A JSON number as the user wrote it, so the server reads exactly that text;
// anything else goes as a string, and the server says what is wrong with it.
const jsonNumberPattern = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?$/;
function jsonValue(text) {
  const trimmed = text.trim();
  return jsonNumberPattern.test(trimmed) ? trimmed : JSON.stringify(trimmed);
}

// The prior as the tool's STATEMENT text ("sample:2,120"), or null for weights.
function priorSpec() {
  const method = byId("prior-method").value;
  if (method === "weights") return null;
  const parameters = byId("prior-parameters").value.trim();
  return parameters === "" ? method : `${method}:${parameters}`;
}

// The weights of a weights file: numbers separated by white space or commas,
// # starting a comment; each goes as its text, so the server reads exactly it.
function weightsMember() {
  const words = [];
  for (const line of (shown.weightsText || "").split(/\r?\n/)) {
    for (const word of line.split("#")[0].split(/[\s,;]+/)) if (word !== "") words.push(jsonValue(word));
  }
  return `"weights":[${words.join(",")}]`;
}

function requestBodies() {
  const value = (name) => byId(fields[name].input).value;
  const statement = priorSpec();
  const prior = statement === null ? weightsMember() : statement === "uniform" ? "" : `"prior":${JSON.stringify(statement)}`;
  const names = ["populationSize", "limitPercent", "oddsPercent"]
    .map((name) => `"${name}":${jsonValue(value(name))}`)
    .join(",");
  const boundary = prior === "" ? names : `${names},${prior}`;
  const sampleSize = value("sampleSize").trim();
  const plan = sampleSize === "" ? boundary : `${boundary},"sampleSize":${jsonValue(sampleSize)}`;
  const priorBody =
    statement === null
      ? null
      : `{"populationSize":${jsonValue(value("populationSize"))},"limitPercent":${jsonValue(value("limitPercent"))},` +
        `"prior":${JSON.stringify(statement)}}`;
  return { boundary: `{${boundary}}`, plan: `{${plan}}`, prior: priorBody };
}

function clearErrors() {
  for (const name of Object.keys(fields)) {
    byId(`${fields[name].input}-error`).textContent = "";
    byId(fields[name].input).removeAttribute("aria-invalid");
  }
  byId("form-error").textContent = "";
  byId("prior-error").textContent = "";
  byId("population-file-error").textContent = "";
}

// An error of the server shown beside the field it names ("limitPercent:
// expected ..."), or under the form when it names none.
function showError(error) {
  const name = Object.keys(fields).find((field) => error.message.startsWith(`${field}:`));
  if (/^(prior|weights)[ :]/.test(error.message)) {
    byId("prior-error").textContent = error.message;
  } else if (/^(population|idColumn)[ :,]/.test(error.message)) {
    byId("population-file-error").textContent = error.message;
  } else if (name) {
    byId(`${fields[name].input}-error`).textContent = error.message;
    byId(fields[name].input).setAttribute("aria-invalid", "true");
  } else {
    byId("form-error").textContent = error.message;
  }
}

class ServerError extends Error {
  constructor(error) {
    super(error.message);
    this.error = error;
  }
}

async function post(path, body, format, jobId) {
  const url = format ? `${path}?format=${encodeURIComponent(format)}` : path;
  const headers = { "Content-Type": "application/json" };
  if (jobId) headers["X-Ornivel-Job"] = jobId;
  const response = await fetch(url, { method: "POST", headers, body });
  if (!response.ok) {
    let error = { id: "Ornivel:http", message: `the server answered ${response.status}` };
    try {
      error = (await response.json()).error;
    } catch (ignored) {
      // not one of the server's refusals; the status says enough
    }
    throw new ServerError(error);
  }
  return response;
}

function describeInputs() {
  const limit = Number(byId("limit").value);
  const odds = Number(byId("odds").value);
  const n = Number(byId("population").value);
  const c = Math.floor((n * limit) / 100);
  byId("limit-words").textContent = Number.isFinite(c)
    ? `split count c = floor(N × limit / 100) = ${c}: K ≤ ${c} marked items is tolerable, K > ${c} the excess range`
    : "the split count c = floor(N × limit / 100) divides tolerable from excess";
  byId("odds-words").textContent =
    Number.isFinite(odds) && odds > 0
      ? `the excess range is accepted once the evidence is ${+(100 / odds).toPrecision(6)} times the prior odds`
      : "the excess range is accepted once its posterior odds reach the prior odds ÷ (odds / 100)";
}

function chartWidth(element) {
  return Math.max(320, Math.min(element.clientWidth || 800, 1000));
}

function drawBoundary(document_) {
  const n = document_.populationSize;
  const sizes = new Float64Array(n);
  const marked = new Float64Array(n);
  for (let i = 0; i < n; i += 1) {
    sizes[i] = i + 1;
    marked[i] = document_.boundary[i];
  }
  const element = byId("boundary-chart");
  if (shown.charts.boundary) shown.charts.boundary.destroy();
  shown.charts.boundary = new uPlot(
    {
      width: chartWidth(element),
      height: 320,
      scales: { x: { time: false }, y: { range: (u, min, max) => [0, Math.max(1, max)] } },
      axes: [{ label: "sample size" }, { label: "marked count" }],
      series: [
        { label: "sample size" },
        {
          label: "marked",
          stroke: "#1f5fa8",
          width: 2,
          paths: uPlot.paths.stepped({ align: 1 }),
          points: { show: false },
        },
      ],
      cursor: { drag: { x: true, y: false } },
    },
    [sizes, marked],
    element,
  );
  showRange("boundary", plannedSizes());
  byId("boundary-summary").textContent =
    `N = ${n}, limit ${document_.limitPercent} %, split count c = ${document_.splitCount}, ` +
    `odds ${document_.oddsPercent} %, ${document_.prior} prior; the last value is c + 1 = ${document_.splitCount + 1}.`;
}

// The charts open on the planned range (the sample sizes up to n, the K
// around c); a button shows the whole range and back.
function plannedSizes() {
  const n = shown.boundary.populationSize;
  const typed = Number(byId("sample-size").value.trim());
  const planned = Number.isInteger(typed) && typed >= 1 && typed <= n ? typed : n;
  return [1, Math.min(n, Math.max(10, Math.ceil((planned * 11) / 10)))];
}

function plannedKs(document_) {
  const ks = document_.points.map((p) => p.markedCount);
  const last = Math.max(...ks);
  return [Math.min(...ks), Math.min(last, Math.max(10, 4 * (document_.splitCount + 1)))];
}

const chartRanges = {};
function showRange(name, planned) {
  const chart = shown.charts[name];
  const data = chart.data[0];
  const whole = [data[0], data[data.length - 1]];
  chartRanges[name] = { planned, whole };
  const button = byId(`${name}-range`);
  const isWhole = planned[1] >= whole[1] && planned[0] <= whole[0];
  button.hidden = isWhole;
  button.dataset.showing = "planned";
  button.textContent = "Show the whole range";
  chart.setScale("x", { min: planned[0], max: planned[1] });
}

function toggleRange(name) {
  const button = byId(`${name}-range`);
  const { planned, whole } = chartRanges[name];
  const toWhole = button.dataset.showing === "planned";
  const [min, max] = toWhole ? whole : planned;
  shown.charts[name].setScale("x", { min, max });
  button.dataset.showing = toWhole ? "whole" : "planned";
  button.textContent = toWhole ? "Show the planned range" : "Show the whole range";
}

// Runs of sample sizes over which the marked count holds.
const maxTableRows = 1000;
function fillStepTable(boundary) {
  const body = byId("step-table").querySelector("tbody");
  body.replaceChildren();
  let runs = 0;
  for (let first = 0; first < boundary.length; ) {
    let last = first;
    while (last + 1 < boundary.length && boundary[last + 1] === boundary[first]) last += 1;
    runs += 1;
    if (runs <= maxTableRows) {
      const row = body.insertRow();
      row.insertCell().textContent = first === last ? `${first + 1}` : `${first + 1} to ${last + 1}`;
      row.insertCell().textContent = `${boundary[first]}`;
      const note = row.insertCell();
      note.className = "note";
      if (boundary[first] > first + 1) note.textContent = "not reachable yet";
    }
    first = last + 1;
  }
  byId("step-table-note").textContent =
    runs > maxTableRows ? `the first ${maxTableRows} of ${runs} runs; the downloads hold every value` : "";
}

// A dashed line between K = c and K = c + 1, where the excess range begins.
function markSplitCount(u, splitCount) {
  const x = Math.round(u.valToPos(splitCount + 0.5, "x", true));
  const { ctx } = u;
  ctx.save();
  ctx.strokeStyle = "#7a4fa0";
  ctx.setLineDash([6, 4]);
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.moveTo(x, u.bbox.top);
  ctx.lineTo(x, u.bbox.top + u.bbox.height);
  ctx.stroke();
  ctx.restore();
}

function drawPlan(document_) {
  const points = document_.points;
  const k = Float64Array.from(points, (p) => p.markedCount);
  const probability = Float64Array.from(points, (p) => Number(p.crossProbability));
  const draws = Float64Array.from(points, (p) => Number(p.averageDraws));
  const element = byId("plan-chart");
  if (shown.charts.plan) shown.charts.plan.destroy();
  shown.charts.plan = new uPlot(
    {
      width: chartWidth(element),
      height: 300,
      scales: { x: { time: false }, p: { range: [0, 1] }, d: {} },
      axes: [
        { label: "true number K of marked items" },
        { scale: "p", label: "probability of crossing" },
        { scale: "d", side: 1, label: "average draws", grid: { show: false } },
      ],
      series: [
        { label: "K" },
        { label: "probability of crossing", scale: "p", stroke: "#b4441b", width: 2 },
        { label: "average draws", scale: "d", stroke: "#2b7a3d", width: 2 },
      ],
      hooks: { draw: [(u) => markSplitCount(u, document_.splitCount)] },
    },
    [k, probability, draws],
    element,
  );
  showRange("plan", plannedKs(document_));
  byId("plan-summary").textContent =
    `Sampling ends after n = ${document_.sampleSize} draws at the latest; ${points.length} values of K, ` +
    `the dashed line lies between K = c = ${document_.splitCount} (tolerable) and K = c + 1 (excess).`;
}

// The prior's weights against K, with the split count marked. The weights
// are the tool's for a stated prior, and the file's numbers as written for
// an uploaded one.
function drawPrior(weights, splitCount) {
  const element = byId("prior-chart");
  if (shown.charts.prior) shown.charts.prior.destroy();
  delete shown.charts.prior;
  if (!weights || weights.length === 0) return;
  const k = Float64Array.from(weights, (_, i) => i);
  const w = Float64Array.from(weights, Number);
  const few = w.length <= 60;
  shown.charts.prior = new uPlot(
    {
      width: Math.max(240, element.clientWidth || 288),
      height: 170,
      legend: { show: false },
      scales: { x: { time: false }, y: { range: (u, min, max) => [0, max > 0 ? max * 1.05 : 1] } },
      axes: [
        { label: "K", size: 36, labelSize: 18 },
        { label: "weight", size: 52, labelSize: 18 },
      ],
      series: [
        {},
        {
          label: "weight",
          stroke: "#1f5fa8",
          fill: "rgba(31, 95, 168, 0.25)",
          width: 1.5,
          points: { show: few, size: 4 },
        },
      ],
      hooks: Number.isFinite(splitCount) ? { draw: [(u) => markSplitCount(u, splitCount)] } : {},
    },
    [k, w],
    element,
  );
}

function uploadedWeights() {
  const numbers = [];
  for (const line of (shown.weightsText || "").split(/\r?\n/)) {
    for (const word of line.split("#")[0].split(/[\s,;]+/)) if (word !== "") numbers.push(Number(word));
  }
  return numbers;
}

// The prior's summary (ornivel prior's steps) and its plot, for the inputs
// as they stand. Throws the server's refusal.
let priorRequests = 0;
async function showPrior() {
  const request = (priorRequests += 1);
  const prior = requestBodies().prior;
  const summary = byId("prior-summary");
  if (prior === null) {
    summary.hidden = true;
    summary.textContent = "";
    shown.prior = null;
    const n = Number(byId("population").value);
    const c = Math.floor((n * Number(byId("limit").value)) / 100);
    drawPrior(shown.weightsText === null ? null : uploadedWeights(), c);
    return;
  }
  const [steps, document_] = await Promise.all([
    post("/api/prior", prior, "steps").then((response) => response.text()),
    post("/api/prior", prior).then((response) => response.json()),
  ]);
  if (request !== priorRequests) return; // a later change has asked again
  summary.hidden = false;
  summary.textContent = steps;
  shown.prior = document_;
  drawPrior(document_.weights, document_.splitCount);
}

// While the inputs change: the prior follows, its refusals shown beside it.
let priorTimer = null;
function priorChanged() {
  clearTimeout(priorTimer);
  priorTimer = setTimeout(async () => {
    byId("prior-error").textContent = "";
    try {
      await showPrior();
    } catch (failure) {
      const message = (failure.error || failure).message;
      if (/^(prior|weights)[ :]/.test(message)) byId("prior-error").textContent = message;
      byId("prior-summary").textContent = "";
      drawPrior(null);
    }
  }, 300);
}

function keepInAddress() {
  const params = new URLSearchParams();
  for (const name of Object.keys(fields)) {
    const value = byId(fields[name].input).value.trim();
    if (value !== "") params.set(fields[name].param, value);
  }
  const statement = priorSpec();
  if (statement !== null && statement !== "uniform") params.set("prior", statement);
  const idColumn = byId("id-column").value;
  if (idColumn !== "") params.set("id", idColumn);
  history.replaceState(null, "", `?${params}`);
}

// The population file: its items are counted as ornivel worksheet reads
// them (lines that are not blank, after the header when a column is named),
// so that N is their count; the server reads the ids themselves and refuses
// a file it cannot take, in the tool's words.
const blankLine = /^[ \t]*$/;
function populationLines(text) {
  return text
    .replace(/^\uFEFF/, "")
    .split("\n")
    .map((line) => line.replace(/\r$/, ""))
    .filter((line) => !blankLine.test(line));
}

// The names of a CSV header's fields (quoted ones unquoted).
function headerFields(line) {
  const fields = [];
  const pattern = /("(?:[^"]|"")*"|[^,]*)(,|$)/g;
  for (let match; (match = pattern.exec(line)) !== null; ) {
    const field = match[1];
    fields.push(/^"(?:[^"]|"")*"$/.test(field) ? field.slice(1, -1).replace(/""/g, '"') : field);
    if (match[2] === "") break;
  }
  return fields;
}

function countPopulation() {
  const population = shown.population;
  const input = byId("population");
  const hint = byId("population-hint");
  if (!population) {
    input.readOnly = false;
    hint.textContent = "items in the population, a whole number from 1 up";
    return;
  }
  const lines = populationLines(population.text);
  const count = Math.max(0, lines.length - (byId("id-column").value === "" ? 0 : 1));
  input.value = `${count}`;
  input.readOnly = true;
  hint.textContent = `the count of the items in ${population.name}`;
  describeInputs();
}

async function populationPicked() {
  const file = byId("population-file").files[0];
  byId("population-file-error").textContent = "";
  if (!file) return;
  // A workbook's first sheet becomes the CSV text the server reads.
  let text;
  let problems = {};
  if (/\.xlsx$/i.test(file.name)) {
    try {
      ({ text, problems } = await populationFromBook(await file.arrayBuffer()));
    } catch (failure) {
      byId("population-file-error").textContent = failure.message;
      return;
    }
  } else {
    text = await file.text();
  }
  shown.population = { name: file.name, text, problems };
  const first = populationLines(text)[0] || "";
  const columns = first.includes(",") ? headerFields(first) : [];
  const list = byId("id-columns");
  list.replaceChildren(
    ...columns.map((name) => {
      const option = document.createElement("option");
      option.value = name;
      return option;
    }),
  );
  const idColumn = byId("id-column");
  if (columns.length > 0 && !columns.includes(idColumn.value)) {
    idColumn.value = columns.find((name) => /^id$/i.test(name)) || columns.find((name) => /id/i.test(name)) || columns[0];
  }
  byId("population-clear").hidden = false;
  countPopulation();
  priorChanged();
}

function populationCleared() {
  shown.population = null;
  shown.sheet = null;
  shown.sheetRows = null;
  byId("population-file").value = "";
  byId("id-columns").replaceChildren();
  byId("population-clear").hidden = true;
  byId("population-file-error").textContent = "";
  countPopulation();
  if (shown.boundary) showWorksheet();
}

// The sheet's rows: the id (CSV-quoted when it must be) and the boundary of
// each draw, "draw,id,boundary," with the marked column blank.
function rowsOfSheet(sheet) {
  const rows = [];
  for (const line of sheet.split("\n")) {
    if (line === "" || line.startsWith("#") || line.startsWith("draw,")) continue;
    const last = line.lastIndexOf(",", line.length - 2);
    const field = line.slice(line.indexOf(",") + 1, last);
    rows.push({
      id: field.startsWith('"') ? field.slice(1, -1).replace(/""/g, '"') : field,
      boundary: Number(line.slice(last + 1, -1)),
    });
  }
  return rows;
}

// The planned n the sheet records, when one was given.
function sampleSizeMember() {
  const planned = shown.planBody ? /"sampleSize":([^,}]+)/.exec(shown.planBody) : null;
  return planned ? `,"sampleSize":${planned[1]}` : "";
}

// The worksheet for the picked population: the server draws the order with
// the seed given, or draws a seed and records it in the sheet.
async function drawOrder(job) {
  const population = shown.population;
  const idColumn = byId("id-column").value;
  const bookProblem = population.problems && population.problems[idColumn];
  if (bookProblem) throw new ServerError({ id: "Ornivel:invalidPopulation", message: `population: ${bookProblem}` });
  const seedInput = byId("seed");
  const seed = seedInput.value.trim();
  const body =
    `${shown.body.slice(0, -1)},"population":${JSON.stringify(population.text)}` +
    `,"populationName":${JSON.stringify(population.name)}` +
    (idColumn === "" ? "" : `,"idColumn":${JSON.stringify(idColumn)}`) +
    (seed === "" ? "" : `,"seed":${JSON.stringify(seed)}`) +
    sampleSizeMember() +
    "}";
  const sheet = await (await post("/api/worksheet", body, undefined, job)).text();
  const recorded = /^# seed = (\d+)$/m.exec(sheet)[1];
  shown.sheet = sheet;
  shown.sheetRows = rowsOfSheet(sheet);
  shown.seed = recorded;
  const hint = byId("seed-hint");
  if (!hint.dataset.given) hint.dataset.given = hint.textContent;
  if (seed === "") {
    seedInput.value = recorded;
    hint.textContent =
      `drawn for this order: ${recorded}. Record it: the address and the report keep it, ` +
      "and the same seed with the same file gives the same order.";
  } else {
    hint.textContent = hint.dataset.given;
  }
  keepInAddress();
}

// Results that no longer match the inputs (a refused Compute) are marked,
// not left on screen as if current.
function markStale(stale) {
  byId("results").classList.toggle("stale", stale);
  byId("stale-note").hidden = !stale;
}

async function compute() {
  clearErrors();
  delete byId("results").dataset.ready;
  markStale(false);
  keepInAddress();
  describeInputs();
  const bodies = requestBodies();
  const status = byId("status");
  const button = byId("compute");
  button.disabled = true;
  status.textContent = "Computing the boundary…";
  const started = performance.now();
  let watch = { stop() {} };
  try {
    // The server issues the id its progress and cancel are asked under.
    const job = (await (await fetch("/api/jobs", { method: "POST" })).json()).job;
    clearTimeout(priorTimer);
    await showPrior();
    watch = watchJob(job);
    const boundary = await (await post("/api/boundary", bodies.boundary, undefined, job)).json();
    shown.body = bodies.boundary;
    shown.boundary = boundary;
    shown.computed = {
      prior: bodies.prior,
      statement: priorSpec(),
      idColumn: byId("id-column").value,
      weightsName: shown.weightsName,
    };
    byId("results").hidden = false;
    drawBoundary(boundary);
    fillStepTable(boundary.boundary);
    status.textContent = "Computing the plan…";
    const plan = await (await post("/api/plan", bodies.plan, undefined, job)).json();
    shown.planBody = bodies.plan;
    shown.plan = plan;
    drawPlan(plan);
    shown.sheet = null;
    shown.sheetRows = null;
    shown.seed = byId("seed").value.trim() || null;
    if (shown.population) {
      status.textContent = "Drawing the order…";
      await drawOrder(job);
    }
    status.textContent = `Done in ${((performance.now() - started) / 1000).toFixed(1)} s.`;
    byId("results").dataset.ready = "true";
    loadWorksheet();
  } catch (failure) {
    status.textContent = "";
    const error =
      failure instanceof ServerError ? failure.error : { message: `the server could not be reached: ${failure.message}` };
    if (failure instanceof ServerError && failure.error.id === "Ornivel:interrupted") {
      status.textContent = "Cancelled.";
    } else {
      // Beside the field it names, and at the button.
      showError(error);
      status.textContent = `Not computed: ${error.message}`;
    }
    if (shown.boundary) markStale(true);
  } finally {
    watch.stop();
    button.disabled = false;
  }
}

// Shows the progress of the computation under job, and offers to cancel it.
function watchJob(job) {
  const cancel = byId("cancel");
  const progress = byId("progress");
  const status = byId("status");
  cancel.hidden = false;
  cancel.disabled = false;
  cancel.onclick = () => {
    cancel.disabled = true;
    status.textContent = "Cancelling…";
    fetch(`/api/jobs/${job}`, { method: "DELETE" }).catch(() => {});
  };
  const timer = setInterval(async () => {
    try {
      const response = await fetch(`/api/jobs/${job}`);
      if (!response.ok) return;
      const state = await response.json();
      progress.hidden = false;
      progress.value = state.fractionDone;
      if (state.state === "running" && !cancel.disabled) {
        status.textContent = `${status.textContent.replace(/ \d+ %$/, "")} ${Math.floor(state.fractionDone * 100)} %`;
      }
    } catch (ignored) {
      // the next poll tries again
    }
  }, 250);
  return {
    stop() {
      clearInterval(timer);
      cancel.hidden = true;
      progress.hidden = true;
      progress.value = 0;
    },
  };
}

// The worksheet: one entry per draw, kept in this browser under the plan.
// Entries belong to an order, so the seed is part of the key.
const worksheetKey = () => `ornivel-worksheet:${shown.body}${shown.seed ? `|seed=${shown.seed}` : ""}`;

function loadWorksheet() {
  let findings = [];
  try {
    findings = JSON.parse(localStorage.getItem(worksheetKey()) || "[]");
  } catch (ignored) {
    findings = [];
  }
  shown.findings = Array.isArray(findings) ? findings.filter((f) => f === 0 || f === 1) : [];
  byId("evaluation").textContent = "";
  showWorksheet();
}

function crossingOf(findings) {
  const boundary = shown.boundary.boundary;
  let marked = 0;
  for (let i = 0; i < findings.length && i < boundary.length; i += 1) {
    marked += findings[i];
    if (marked >= boundary[i]) return { draw: i + 1, marked };
  }
  return null;
}

function showWorksheet() {
  if (!shown.boundary) return;
  localStorage.setItem(worksheetKey(), JSON.stringify(shown.findings));
  const boundary = shown.boundary.boundary;
  const findings = shown.findings;
  const marked = findings.reduce((sum, f) => sum + f, 0);
  const crossing = crossingOf(findings);
  // The plan's sample: after n draws without a crossing, sampling ends.
  const planned = shown.plan ? Math.min(shown.plan.sampleSize, boundary.length) : boundary.length;
  const complete = crossing === null && findings.length >= planned;
  const done = crossing !== null || complete;
  byId("draw-marked").disabled = done;
  byId("draw-clean").disabled = done;
  byId("draw-undo").disabled = findings.length === 0;
  const next = findings.length + 1;
  const rows = shown.sheetRows;
  const item = rows && rows[next - 1] ? `item ${rows[next - 1].id}; ` : "";
  byId("worksheet-next").textContent = done
    ? ""
    : `Draw ${next}: ${item}the boundary there is ${boundary[next - 1]} marked items.`;
  showDrawOrder(done ? null : next, planned);
  byId("worksheet-count").textContent = crossing
    ? `Stop: the count of marked items reached the boundary at draw ${crossing.draw} with ${crossing.marked} marked; the excess range is accepted.`
    : complete
      ? `The plan's sample of n = ${planned} draws is complete: ${marked} marked, the boundary not reached, so the excess range is not accepted. Evaluate says what the sample tells of K.`
      : `${findings.length} drawn, ${marked} marked.`;
}

// The draw order around the entries: the draws made (the last 200 of them)
// and, until the crossing, the next 20, with the ids when a population file
// was picked.
function showDrawOrder(next, planned) {
  const boundary = shown.boundary.boundary;
  const rows = shown.sheetRows;
  const findings = shown.findings;
  const table = byId("draw-order");
  table.classList.toggle("with-ids", rows !== null);
  const body = table.querySelector("tbody");
  body.replaceChildren();
  const first = Math.max(0, findings.length - 200);
  const end = Math.min(planned, Math.max(findings.length, Math.min(boundary.length, findings.length + (next === null ? 0 : 20))));
  for (let i = first; i < end; i += 1) {
    const row = body.insertRow();
    if (i + 1 === next) row.className = "next";
    row.insertCell().textContent = `${i + 1}`;
    const id = row.insertCell();
    id.className = "id";
    id.textContent = rows && rows[i] ? rows[i].id : "";
    row.insertCell().textContent = `${boundary[i]}`;
    row.insertCell().textContent = i < findings.length ? `${findings[i]}` : "";
  }
  const nextRow = body.querySelector("tr.next");
  const box = byId("draw-order-box");
  if (nextRow) box.scrollTop = Math.max(0, nextRow.offsetTop - box.clientHeight / 2);
  const shownDraws = end > first ? `draws ${first + 1} to ${end} of ${boundary.length}` : "";
  let note = end - first < boundary.length ? `${shownDraws}; the download holds every draw. ` : "";
  if (!rows && shown.seed && !shown.population) {
    note += `Pick the population file again to see the ids: the seed ${shown.seed} draws them in the same order.`;
  } else if (!rows && shown.population) {
    note += `Compute to draw the order of ${shown.population.name}.`;
  } else if (!rows) {
    note += "Pick a population file to draw the items in a recorded random order.";
  } else {
    note += `The order of ${shown.population.name} drawn with the seed ${shown.seed}.`;
  }
  byId("draw-order-note").textContent = note;
}

function record(finding) {
  if (finding === null) shown.findings.pop();
  else shown.findings.push(finding);
  showWorksheet();
}

// The sheet the server writes for this plan with the entries filled in.
function filledSheet(sheet) {
  let draw = 0;
  return sheet
    .split("\n")
    .map((line) => {
      if (line === "" || line.startsWith("#") || line.startsWith("draw,") || draw >= shown.findings.length) return line;
      draw += 1;
      return `${line}${shown.findings[draw - 1]}`;
    })
    .join("\n");
}

function saveAs(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

const fileStem = () => `${shown.boundary.populationSize}-${shown.boundary.limitPercent}-${shown.boundary.oddsPercent}`;
// The evaluation's request: the plan, the findings, and the auditor's terms
// of the fixed-size plan's panel (its confidence, and its expected rate for
// the risks) when they are given.
const evaluateBody = () => `${shown.body.slice(0, -1)},"findings":[${shown.findings.join(",")}]${auditorTerms()}}`;

function auditorTerms() {
  const confidence = byId("attribute-confidence").value.trim();
  const expected = byId("attribute-expected").value.trim();
  return (
    (confidence === "" ? "" : `,"confidencePercent":${jsonValue(confidence)}`) +
    (expected === "" ? "" : `,"expectedPercent":${jsonValue(expected)}`)
  );
}

// The fixed-size attribute plan: its sample size and allowed deviations
// (/api/attributes/size), then the upper deviation limit of its sample with
// the deviations found, the allowed ones unless given, and the conclusion
// (/api/attributes/bound). The numbers are the tool's documents' own.
async function planAttributes() {
  const value = (id) => byId(id).value.trim();
  const member = (name, text) => (text === "" ? "" : `,"${name}":${jsonValue(text)}`);
  const common = `"confidencePercent":${jsonValue(value("attribute-confidence"))}` +
    member("populationSize", value("attribute-population")) + member("method", value("attribute-method"));
  byId("attribute-error").textContent = "";
  byId("attribute-conclusion").textContent = "";
  byId("attribute-result").hidden = true;
  try {
    const tolerable = member("tolerablePercent", value("attribute-tolerable"));
    const size = await (await post("/api/attributes/size",
      `{${common}${tolerable}${member("expectedPercent", value("attribute-expected"))}}`, "json")).json();
    const found = value("attribute-found") === "" ? String(size.allowedDeviations) : value("attribute-found");
    const bound = await (await post("/api/attributes/bound",
      `{${common}${tolerable},"drawn":${size.sampleSize},"deviations":${jsonValue(found)}}`, "json")).json();
    shown.attributes = { size, bound };
    byId("attribute-sample-size").textContent = String(size.sampleSize);
    byId("attribute-allowed").textContent = String(size.allowedDeviations);
    const rate = `${Number((100 * bound.upperBoundRate).toPrecision(6))} %`;
    byId("attribute-upper-limit").textContent =
      bound.upperBoundK === undefined || bound.upperBoundK === null ? rate : `K = ${bound.upperBoundK}, a rate of ${rate}`;
    byId("attribute-result").hidden = false;
    byId("attribute-conclusion").textContent = bound.conclusion || "";
  } catch (failure) {
    byId("attribute-error").textContent = (failure.error || failure).message;
  }
}

async function downloadWorksheet() {
  byId("worksheet-error").textContent = "";
  try {
    const sheet = shown.sheet || (await (await post("/api/worksheet", `${shown.body.slice(0, -1)}${sampleSizeMember()}}`)).text());
    saveAs(new Blob([filledSheet(sheet)], { type: "text/csv" }), `worksheet-${fileStem()}.csv`);
  } catch (failure) {
    byId("worksheet-error").textContent = (failure.error || failure).message;
  }
}

async function downloadWorksheetBook() {
  byId("worksheet-error").textContent = "";
  try {
    const sheet = shown.sheet || (await (await post("/api/worksheet", `${shown.body.slice(0, -1)}${sampleSizeMember()}}`)).text());
    const bytes = await worksheetBook(filledSheet(sheet));
    saveAs(new Blob([bytes], { type: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" }), `worksheet-${fileStem()}.xlsx`);
  } catch (failure) {
    byId("worksheet-error").textContent = (failure.error || failure).message;
  }
}

// An uploaded sheet, read by the tool's own reader on the server: every
// refusal is the tool's. A sheet for another plan, seed or population is
// refused too, and a refused sheet changes nothing of the entries shown.
async function uploadWorksheet(file) {
  const error = byId("worksheet-error");
  error.textContent = "";
  try {
    const text = /\.xlsx$/i.test(file.name) ? await sheetTextFromBook(await file.arrayBuffer()) : await file.text();
    const read = await (await post("/api/worksheet/read", JSON.stringify({ worksheet: text }))).json();
    const b = shown.boundary;
    const planText = (p) =>
      `N = ${p.populationSize}, LIMIT ${p.limitPercent}, ODDS ${p.oddsPercent}, ${p.prior === "uniform" ? "uniform prior" : "prior weights"}${p.priorSpec ? ` (${p.priorSpec})` : ""}`;
    const weighted = b.prior !== "uniform";
    const samePrior = (read.prior === "weights") === weighted && (read.priorSpec || null) === (b.priorSpec || null);
    if (read.populationSize !== b.populationSize || read.limitPercent !== b.limitPercent || read.oddsPercent !== b.oddsPercent || !samePrior) {
      throw new Error(`worksheet: '${file.name}' records the plan ${planText(read)}, not the one computed here (${planText(b)})`);
    }
    if (read.seed !== null && shown.seed && read.seed !== shown.seed) {
      throw new Error(`worksheet: the sheet's order was drawn with the seed ${read.seed}, not ${shown.seed}`);
    }
    const rows = shown.sheetRows;
    if (rows && read.ids === null) throw new Error("worksheet: the sheet has no id column: it was written without a population");
    if (rows && read.ids) {
      const differs = read.ids.findIndex((id, i) => i >= rows.length || id !== rows[i].id);
      if (differs >= 0) {
        const field = (id) => (/[,;"\r\n]|^ | $/.test(id) ? `"${id.replace(/"/g, '""')}"` : id);
        throw new Error(
          `worksheet: draw ${differs + 1} holds the id ${field(read.ids[differs])}, but the population's order gives ` +
            `${differs < rows.length ? field(rows[differs].id) : "no item"}: the rows were moved or edited, or belong to another population or seed`,
        );
      }
    }
    shown.findings = read.findings;
    showWorksheet();
  } catch (failure) {
    error.textContent = (failure.error || failure).message;
  }
}

async function evaluate() {
  byId("worksheet-error").textContent = "";
  byId("evaluation-conclusion").textContent = "";
  byId("evaluation-risks").textContent = "";
  try {
    shown.evaluation = evaluateBody();
    const [steps, document_] = await Promise.all([
      post("/api/evaluate", shown.evaluation, "steps").then((response) => response.text()),
      post("/api/evaluate", shown.evaluation, "json").then((response) => response.json()),
    ]);
    byId("evaluation").textContent = steps;
    shown.evaluationDocument = document_;
    // The conclusion and the risks in the document's own words and numbers.
    byId("evaluation-conclusion").textContent = document_.conclusion;
    const risks = byId("evaluation-risks");
    const within = `within n = ${document_.riskSampleSize} draws`;
    const item = (text) => {
      const line = document.createElement("li");
      line.textContent = text;
      risks.appendChild(line);
    };
    if (document_.riskOfIncorrectRejection) {
      const r = document_.riskOfIncorrectRejection;
      item(`Risk of incorrect rejection at the expected rate ${document_.expectedPercent} % (K = ${r.markedCount}): ` +
        `${r.risk.toPrecision(6)}, the probability of a crossing ${within}`);
    }
    for (const r of document_.riskOfIncorrectAcceptance || []) {
      item(`Risk of incorrect acceptance at K = ${r.markedCount}: ${r.risk.toPrecision(6)}, the probability of no crossing ${within}`);
    }
  } catch (failure) {
    byId("worksheet-error").textContent = (failure.error || failure).message;
  }
}

async function download(which, format) {
  const body = which === "boundary" ? shown.body : which === "plan" ? shown.planBody : evaluateBody();
  const inputs = shown.boundary;
  if (!body || !inputs) return;
  try {
    const response = await post(`/api/${which}`, body, format);
    const blob = await response.blob();
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = `${which}-${inputs.populationSize}-${inputs.limitPercent}-${inputs.oddsPercent}.${format}`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  } catch (failure) {
    showError(failure.error || { message: failure.message });
  }
}

// The working paper's fields of the form, by the names /api/report reads.
const paperFields = {
  engagement: "paper-engagement",
  entity: "paper-entity",
  period: "paper-period",
  account: "paper-account",
  preparer: "paper-preparer",
  preparedOn: "paper-prepared-on",
  reviewer: "paper-reviewer",
  reviewedOn: "paper-reviewed-on",
};

// The report is the server's working paper of the filled worksheet, the
// same bytes as ornivel report --worksheet for that sheet, the population
// file and the fields: its HTML, or (format "docx") the editable .docx of
// ornivel report -o report.docx.
async function reportBlob(format) {
  const sheet = shown.sheet || (await (await post("/api/worksheet", `${shown.body.slice(0, -1)}${sampleSizeMember()}}`)).text());
  const body = { worksheet: filledSheet(sheet), worksheetName: `worksheet-${fileStem()}.csv` };
  if (shown.sheetRows) {
    body.population = shown.population.text;
    body.populationName = shown.population.name;
  }
  for (const [name, input] of Object.entries(paperFields)) {
    const value = byId(input).value.trim();
    if (value !== "") body[name] = value;
  }
  // The evaluation's terms, from the fixed-size plan's panel as the
  // evaluation takes them: the paper's conclusion at its confidence, its
  // risks at its expected rate (the decimals as typed).
  for (const [name, input] of [["confidencePercent", "attribute-confidence"], ["expectedPercent", "attribute-expected"]]) {
    const value = byId(input).value.trim();
    if (value !== "") body[name] = value;
  }
  return (await post("/api/report", JSON.stringify(body), format)).blob();
}

async function downloadReport(format) {
  byId("worksheet-error").textContent = "";
  try {
    saveAs(await reportBlob(format), `report-${fileStem()}.${format || "html"}`);
  } catch (failure) {
    byId("worksheet-error").textContent = (failure.error || failure).message;
  }
}

function start() {
  const params = new URLSearchParams(location.search);
  for (const name of Object.keys(fields)) {
    const value = params.get(fields[name].param);
    if (value !== null) byId(fields[name].input).value = value;
  }
  const idColumn = params.get("id");
  if (idColumn !== null) byId("id-column").value = idColumn;
  const statement = params.get("prior");
  if (statement !== null) {
    const colon = statement.indexOf(":");
    byId("prior-method").value = colon < 0 ? statement : statement.slice(0, colon);
    byId("prior-parameters").value = colon < 0 ? "" : statement.slice(colon + 1);
  }
  describeInputs();
  const priorChosen = () => {
    const weights = byId("prior-method").value === "weights";
    byId("prior-file").hidden = !weights;
    byId("prior-parameters").hidden = weights;
  };
  byId("prior-method").addEventListener("change", () => {
    priorChosen();
    priorChanged();
  });
  priorChosen();
  byId("prior-file").addEventListener("change", async () => {
    const file = byId("prior-file").files[0];
    shown.weightsText = file ? await file.text() : null;
    shown.weightsName = file ? file.name : null;
    priorChanged();
  });
  for (const id of ["prior-parameters", "population", "limit"]) byId(id).addEventListener("input", priorChanged);
  byId("population-file").addEventListener("change", populationPicked);
  byId("population-clear").addEventListener("click", populationCleared);
  byId("id-column").addEventListener("input", () => {
    countPopulation();
    if (shown.population) priorChanged();
  });
  byId("draw-marked").addEventListener("click", () => record(1));
  byId("draw-clean").addEventListener("click", () => record(0));
  byId("draw-undo").addEventListener("click", () => record(null));
  byId("draw-clear").addEventListener("click", () => {
    shown.findings = [];
    showWorksheet();
  });
  byId("worksheet-download").addEventListener("click", downloadWorksheet);
  byId("worksheet-download-xlsx").addEventListener("click", downloadWorksheetBook);
  byId("boundary-range").addEventListener("click", () => toggleRange("boundary"));
  byId("plan-range").addEventListener("click", () => toggleRange("plan"));
  byId("worksheet-upload").addEventListener("change", () => {
    const input = byId("worksheet-upload");
    const file = input.files[0];
    // The same file may be picked again after it is edited.
    if (file) uploadWorksheet(file).finally(() => (input.value = ""));
  });
  byId("evaluate").addEventListener("click", evaluate);
  // The fixed-size plan starts from the boundary's population and tolerable rate.
  byId("attribute-tolerable").value = byId("limit").value;
  byId("attribute-population").value = byId("population").value;
  byId("attribute-inputs").addEventListener("submit", (event) => {
    event.preventDefault();
    planAttributes();
  });
  byId("report").addEventListener("click", () => downloadReport());
  byId("report-docx").addEventListener("click", () => downloadReport("docx"));
  byId("inputs").addEventListener("submit", (event) => {
    event.preventDefault();
    compute();
  });
  for (const name of Object.keys(fields)) {
    byId(fields[name].input).addEventListener("input", describeInputs);
  }
  for (const button of document.querySelectorAll("[data-download]")) {
    button.addEventListener("click", () => download(button.dataset.download, button.dataset.format));
  }
  fetch("/api/version")
    .then((response) => response.json())
    .then((version) => {
      byId("version").textContent = `ornivel ${version.version} (${version.build})`;
    })
    .catch(() => {});
  if (params.has("N")) compute();
  else priorChanged();
}

start();
startValueWeighted();
startGuideHelp();
