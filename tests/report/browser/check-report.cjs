// Opens reports in headless Chromium and checks that they work: every chart has drawn
// something on its canvas, the page logged no error and raised no exception, and the page
// answered in time. Saves a screenshot of each page.
//
//   node check-report.cjs --out <directory> <report.html> [<report.html> ...]
//
// CHROMIUM names the browser (default /usr/bin/chromium). Exit status 0 when every report
// passes; the failures are printed.
'use strict';
const path = require('path');
const fs = require('fs');
const { chromium } = require('playwright-core');

function parseArguments(argv) {
  const options = { out: '.', reports: [] };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--out') options.out = argv[++i];
    else options.reports.push(argv[i]);
  }
  if (!options.reports.length) throw new Error('no report given');
  return options;
}

// Pixels of a chart's canvases that differ from the page background.
function drawnPixels() {
  const results = [];
  for (const box of document.querySelectorAll('[data-chart]')) {
    let drawn = 0;
    for (const canvas of box.querySelectorAll('canvas')) {
      const context = canvas.getContext('2d');
      const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
      for (let i = 0; i < data.length; i += 4) {
        const opaque = data[i + 3] > 0;
        const white = data[i] > 250 && data[i + 1] > 250 && data[i + 2] > 250;
        if (opaque && !white) ++drawn;
      }
    }
    results.push({ name: box.getAttribute('data-chart'), drawn, width: box.clientWidth, height: box.clientHeight });
  }
  return results;
}

// What a reader does: hover over the first item of every chart, zoom the Gantt chart in,
// colour it by flow, pick another timer. Their handlers must run without an error.
async function exercise(page, failures) {
  await page.evaluate(() => {
    for (const chart of window.netsimReport.charts) {
      // The first item of the first series that has a value and stands on a row in view: a
      // bar without a value has no tip, nor has one on a row scrolled out of view.
      const option = chart.getOption();
      const series = option.series[0];
      const rowField = series.encode && series.encode.y !== undefined ? [].concat(series.encode.y)[0] : undefined;
      const rows = (option.dataZoom || []).find((zoom) => [].concat(zoom.yAxisIndex ?? []).length && zoom.endValue !== undefined);
      const inView = (item) => rowField === undefined || !rows || (item[rowField] >= rows.startValue && item[rowField] <= rows.endValue);
      const dataIndex = Math.max(0, series.data.findIndex((item) => item !== null && item !== undefined && inView(item)));
      chart.dispatchAction({ type: 'showTip', seriesIndex: 0, dataIndex });
    }
  });
  const tips = await page.$$eval('[data-chart]', (boxes) => boxes.map((box) => [box.getAttribute('data-chart'), box.innerText.trim()]));
  for (const [name, text] of tips) if (!text) failures.push('chart "' + name + '" showed no tooltip');
  await page.evaluate(() => {
    const gantt = document.querySelector('[data-chart="gantt"]');
    if (!gantt) return;
    const chart = echarts.getInstanceByDom(gantt);
    const trace = window.netsimReport.data.trace;
    chart.dispatchAction({ type: 'dataZoom', dataZoomIndex: 0, startValue: trace.windowFromNs, endValue: trace.windowFromNs + 2000 });
  });
  if (await page.$('#gantt-colour')) await page.selectOption('#gantt-colour', 'flow');
  if (await page.$('#timer-select')) {
    const timers = await page.$$eval('#timer-select option', (options) => options.length);
    await page.selectOption('#timer-select', String(timers - 1));
  }
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
}

async function check(browser, report, out) {
  const failures = [];
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 }, deviceScaleFactor: 1 });
  page.on('pageerror', (error) => failures.push('page error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') failures.push('console ' + message.type() + ': ' + message.text());
  });
  // Nothing may be fetched: the report carries everything it needs.
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:') || url.startsWith('data:')) return route.continue();
    failures.push('fetched ' + url);
    return route.abort();
  });
  // The longest stretch the page's script kept the browser busy, as a measure of freezing.
  await page.addInitScript(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
  const started = Date.now();
  await page.goto('file://' + path.resolve(report), { waitUntil: 'load', timeout: 60000 });
  const charts = await page.evaluate(async () => {
    if (!window.netsimReport || !window.netsimReport.ready) throw new Error('the report script did not run');
    return window.netsimReport.ready;
  });
  const loaded = Date.now() - started;
  const drawn = await page.evaluate(drawnPixels);
  if (!drawn.length) failures.push('no chart on the page');
  if (drawn.length !== charts) failures.push(drawn.length + ' chart boxes but ' + charts + ' charts');
  for (const chart of drawn)
    if (chart.drawn < 200) failures.push('chart "' + chart.name + '" has not drawn (' + chart.drawn + ' pixels)');
  // A page that still answers quickly has not frozen.
  const probe = Date.now();
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  const answer = Date.now() - probe;
  if (answer > 2000) failures.push('the page took ' + answer + ' ms to draw a frame after loading');

  const longest = Math.round(await page.evaluate(() => window.longestTask));

  try {
    await exercise(page, failures);
  } catch (error) {
    failures.push('using the page: ' + error.message.split('\n')[0]);
  }
  const name = path.basename(report, '.html');
  fs.mkdirSync(out, { recursive: true });
  await page.screenshot({ path: path.join(out, name + '.png'), fullPage: true });
  await page.close();
  console.log(report + ': ' + drawn.length + ' charts (' + drawn.map((c) => c.name + ' ' + c.drawn).join(', ') + '), loaded in ' + loaded + ' ms, longest task ' + longest + ' ms');
  return failures.map((f) => report + ': ' + f);
}

(async () => {
  const options = parseArguments(process.argv.slice(2));
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  let failures = [];
  try {
    for (const report of options.reports) failures = failures.concat(await check(browser, report, options.out));
  } finally {
    await browser.close();
  }
  for (const failure of failures) console.error('FAILED ' + failure);
  process.exit(failures.length ? 1 : 0);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
