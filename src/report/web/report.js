// The report page: builds the tables and charts from the data that netsim-report embedded.
// Everything is drawn at load; window.netsimReport tells a test when every chart is done.
(function () {
  'use strict';

  const data = JSON.parse(document.getElementById('report-data').textContent);
  const charts = [];
  const chartDone = [];
  window.netsimReport = { data, charts, ready: null };

  // ---------------------------------------------------------------- formatting

  const grouping = new Intl.NumberFormat('en-US');
  // Names with numbers in the order a reader expects: H2 before H10.
  const collator = new Intl.Collator('en', { numeric: true });
  const byName = (a, b) => collator.compare(a, b);
  const count = (n) => grouping.format(n);

  // Trims a fixed-point text to at most `decimals` decimals without trailing zeros.
  function fixed(value, decimals) {
    let text = value.toFixed(decimals);
    if (text.indexOf('.') >= 0) text = text.replace(/0+$/, '').replace(/\.$/, '');
    return text === '-0' ? '0' : text;
  }

  // Units of time from seconds down; a unit is chosen so that the value shows at least 1.
  const TIME_UNITS = [
    { name: 's', seconds: 1 },
    { name: 'ms', seconds: 1e-3 },
    { name: '\u00b5s', seconds: 1e-6 },
    { name: 'ns', seconds: 1e-9 },
  ];

  function unitFor(seconds) {
    const magnitude = Math.abs(seconds);
    for (const unit of TIME_UNITS) if (magnitude >= unit.seconds) return unit;
    return TIME_UNITS[TIME_UNITS.length - 1];
  }

  // A time in seconds as text, e.g. "12.764 µs".
  function time(seconds, decimals = 3) {
    if (seconds === null || seconds === undefined || !isFinite(seconds)) return '\u2013';
    if (seconds === 0) return '0 s';
    const unit = unitFor(seconds);
    return fixed(seconds / unit.seconds, decimals) + ' ' + unit.name;
  }
  const ns = (value) => value * 1e-9;  // nanoseconds of the data to seconds
  const ms = (value) => value * 1e-3;  // milliseconds of the data to seconds

  // A tooltip's value: ECharts passes nothing for a bar that has no value.
  const missing = (value) => value === null || value === undefined || Number.isNaN(value);
  const orDash = (format) => (value) => (missing(value) ? '\u2013' : format(value));

  function bits(value) {
    if (value >= 1e9) return fixed(value / 1e9, 3) + ' Gbit';
    if (value >= 1e6) return fixed(value / 1e6, 3) + ' Mbit';
    if (value >= 1e3) return fixed(value / 1e3, 3) + ' kbit';
    return count(value) + ' bit';
  }

  const escape = (text) => echarts.format.encodeHTML(String(text));

  // ---------------------------------------------------------------- colours

  // Distinct, print-safe hues; neighbours in the list differ strongly.
  const PALETTE = [
    '#1f77b4', '#ff7f0e', '#2ca02c', '#d62728', '#9467bd', '#8c564b', '#e377c2', '#17becf',
    '#bcbd22', '#393b79', '#ad494a', '#637939', '#7b4173', '#3182bd', '#e6550d', '#31a354',
    '#756bb1', '#843c39', '#0e8a7d', '#c49c00',
  ];
  // Codes below 6 are the engine's own task kinds (alarms, markers), not flows.
  const flowColour = (code) => (code < 6 ? '#9aa3ad' : PALETTE[code % PALETTE.length]);
  const taskColour = (index) => PALETTE[index % PALETTE.length];

  const REASONS = { 1: 'frame buffer full', 2: 'dropped at switch ingress (VLAN or stream filter)', 3: 'discarded by FRER sequence recovery', 4: 'sent without a link (never connected, or cut during the run)' };
  const REASON_COLOURS = { 1: '#d62728', 2: '#ff7f0e', 3: '#9467bd', 4: '#8c564b' };
  const reasonName = (reason) => REASONS[reason] || 'reason ' + reason;

  // ---------------------------------------------------------------- DOM helpers

  function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (value === undefined || value === null) continue;
      if (name === 'class') node.className = value;
      else if (name.startsWith('on')) node.addEventListener(name.slice(2), value);
      else node.setAttribute(name, value);
    }
    for (const child of children) {
      if (child === null || child === undefined) continue;
      node.append(child instanceof Node ? child : String(child));
    }
    return node;
  }

  const main = document.getElementById('report');
  const nav = document.getElementById('contents');

  function section(id, title, intro) {
    const node = el('section', { id });
    node.append(el('h2', null, title));
    if (intro) node.append(el('p', { class: 'intro' }, intro));
    main.append(node);
    nav.append(el('a', { href: '#' + id }, title));
    return node;
  }

  function note(text, kind) {
    return el('p', { class: 'note' + (kind ? ' ' + kind : '') }, text);
  }

  // columns: [{title, value(row) -> text, number?: bool}]
  function table(columns, rows, options = {}) {
    const head = el('tr', null, ...columns.map((c) => el('th', { class: c.number ? 'number' : null }, c.title)));
    const body = el('tbody');
    rows.forEach((row, index) => {
      const tr = el('tr', { class: options.rowClass ? options.rowClass(row, index) : null },
        ...columns.map((c) => el('td', { class: c.number ? 'number' : c.text ? 'text' : null }, c.value(row))));
      if (options.onRowClick) {
        tr.classList.add('clickable');
        tr.addEventListener('click', () => options.onRowClick(row, index, tr));
      }
      body.append(tr);
    });
    const node = el('table', { class: options.class }, el('thead', null, head), body);
    return rows.length > (options.scrollAfter || 15) ? el('div', { class: 'scroll' }, node) : node;
  }

  function chart(parent, height, option, name) {
    const box = el('div', { class: 'chart', style: 'height:' + Math.round(height) + 'px', 'data-chart': name });
    parent.append(box);
    const instance = echarts.init(box, null, { renderer: 'canvas' });
    chartDone.push(new Promise((resolve) => instance.on('finished', resolve)));
    instance.setOption(Object.assign({ animation: false }, option));
    charts.push(instance);
    return instance;
  }

  window.addEventListener('resize', () => charts.forEach((c) => c.resize()));

  // Room for the longest category label, in pixels.
  function labelRoom(labels, limit = 300) {
    const longest = labels.reduce((most, text) => Math.max(most, String(text).length), 0);
    return Math.min(limit, 24 + longest * 7);
  }

  // The smallest of 1, 2 or 5 times a power of ten that is at least the value.
  function roundUp(value) {
    const decade = Math.pow(10, Math.floor(Math.log10(value)));
    for (const step of [1, 2, 5, 10]) if (step * decade >= value * (1 - 1e-9)) return step * decade;
    return 10 * decade;
  }

  // Labels on every k-th bin of a time axis with round bins, k a round number too, so that
  // about ten labels show round times.
  function labelInterval(bins) {
    const every = roundUp(Math.max(1, bins / 10));
    return (index) => index % every === 0;
  }

  // A category axis that shows `visible` rows at a time and scrolls the rest.
  function rowScroller(rows, visible, axis = 'yAxisIndex') {
    if (rows <= visible) return [];
    return [
      { type: 'slider', [axis]: 0, right: 4, width: 14, startValue: 0, endValue: visible - 1, zoomLock: false,
        showDetail: false, brushSelect: false, filterMode: 'empty' },
      { type: 'inside', [axis]: 0, zoomOnMouseWheel: false, moveOnMouseWheel: true, moveOnMouseMove: false },
    ];
  }

  // One row per name down a category axis, `visible` rows at a time and the rest scrolled:
  // the layout of the bar charts per resource and port.
  function rowsChart(parent, names, visible, margins, option, name) {
    const rowHeight = 20;
    return chart(parent, visible * rowHeight + margins.top + margins.bottom, Object.assign({
      grid: { left: labelRoom(names), right: names.length > visible ? 40 : 24, top: margins.top, bottom: margins.bottom },
      yAxis: { type: 'category', data: names, inverse: true, axisLabel: { fontSize: 11, interval: 0 }, axisTick: { show: false } },
      dataZoom: rowScroller(names.length, visible),
    }, option), name);
  }

  // ---------------------------------------------------------------- summary

  const runs = data.runs || [];
  const shownRuns = data.selectedRun !== undefined ? runs.filter((r) => r.id === data.selectedRun) : runs;
  const trace = data.trace;
  const framesSent = data.ports.reduce((sum, row) => sum + row.frames, 0);
  const flows = new Set(data.ports.map((row) => row.flow));

  function scopeText() {
    if (data.selectedRun !== undefined) return 'run ' + data.selectedRun + ' of ' + runs.length;
    if (runs.length === 1) return 'the run of this database';
    return 'all ' + runs.length + ' runs';
  }

  document.title = 'netsim report \u2013 ' + (data.topologyFile.split(/[\\/]/).pop() || data.database);
  document.getElementById('subtitle').textContent =
    (data.topologyFile || 'unknown topology') + ' \u2014 ' + scopeText() + ' \u2014 results database ' + data.database;

  function summary() {
    const node = section('summary', 'Summary');
    const seeds = shownRuns.map((r) => r.seed).join(', ');
    const facts = [
      ['Topology file', data.topologyFile || '\u2013'],
      ['Results database', data.database],
      ['Simulated time', data.simulatedTime !== undefined ? time(data.simulatedTime) : 'not recorded (no run reached its end)'],
      ['Runs', runs.length + (runs.length > 1 ? ' (shown: ' + scopeText() + ')' : '')],
      ['Seeds', seeds || '\u2013'],
      ['Written', (data.started || '\u2013') + ' to ' + (data.ended || '\u2013')],
      ['Jobs in the job table', count(trace.jobsInTable)],
      ['Frames sent (every port, every hop)', count(framesSent)],
      ['Frames dropped', count(data.droppedFrames)],
      ['Flows seen at ports', count(flows.size)],
      ['Timers', count(data.timers.length) + ' with ' + count(data.timers.reduce((s, t) => s + t.latency.count, 0)) + ' latency samples'],
      ['Messages', count(data.messages.length + data.messagesLeftOut)],
    ];
    node.append(table([{ title: 'Item', value: (r) => r[0] }, { title: 'Value', value: (r) => r[1], text: true }], facts,
      { class: 'facts', scrollAfter: 100 }));

    if (runs.length) {
      node.append(el('h3', null, 'Runs'));
      node.append(table([
        { title: 'Run', value: (r) => r.id, number: true },
        { title: 'Seed', value: (r) => r.seed, number: true },
        { title: 'Started', value: (r) => r.started || '\u2013' },
        { title: 'Ended', value: (r) => r.ended || '\u2013' },
        { title: 'Colour codes', value: (r) => (r.colourCodes !== undefined ? r.colourCodes : '\u2013'), number: true },
        { title: 'Status', value: (r) => r.status },
      ], runs, { rowClass: (r) => (r.status !== 'complete' ? 'error' : null) }));
    }

    if (data.notes.length) {
      node.append(el('h3', null, 'What this report leaves out or cannot tell'));
      for (const text of data.notes) node.append(note(text, 'left-out'));
    }

    node.append(el('h3', null, 'Messages'));
    if (!data.messages.length) {
      node.append(note('The runs wrote no messages.'));
    } else {
      node.append(table([
        { title: 'Run', value: (m) => m.run, number: true },
        { title: 'Kind', value: (m) => m.kind },
        { title: 'Message', value: (m) => m.text, text: true },
      ], data.messages, { rowClass: (m) => (m.kind === 'warning' ? 'warning' : m.kind === 'error' ? 'error' : null) }));
    }
  }

  // ---------------------------------------------------------------- Gantt chart

  function gantt() {
    const node = section('gantt', 'Gantt chart of the jobs',
      'What every CPU, port, link and bus did: one row per resource, one bar per job. Drag or scroll to pan, ' +
      'scroll with Ctrl or use the slider to zoom; hover over a bar for the job\u2019s task and times.');
    if (!trace.present) {
      node.append(note(trace.absentReason, 'left-out'));
      return;
    }
    if (trace.runNote) node.append(note(trace.runNote, 'left-out'));
    const jobs = trace.jobs;
    const shown = jobs.startNs.length;
    const from = trace.windowFromNs;
    const to = trace.shownToNs;
    const cut = trace.shownToNs < trace.windowToNs;
    node.append(note(
      'Embedded: the ' + count(shown) + ' jobs that overlap ' + time(ns(from)) + ' \u2013 ' + time(ns(to)) + ', of ' +
      count(trace.jobsOfRun) + ' jobs in the run' + (trace.jobsOfRun !== trace.jobsInTable ? ' (' + count(trace.jobsInTable) + ' in the job table)' : '') +
      '. ' + (cut ? 'The window asked for (to ' + time(ns(trace.windowToNs)) + ') holds ' + count(trace.jobsInWindow) +
        ' jobs, more than the report embeds, so it ends early. ' : '') +
      (shown < trace.jobsOfRun ? 'Jobs outside the window are left out; the busy curve below covers the whole run. ' +
        'To see another window: netsim-report <database> --window FROM:TO.' : 'This is every job of the run.'),
      shown < trace.jobsOfRun ? 'left-out' : null));

    const resources = trace.resources;
    const tasks = trace.tasks;
    const flowNames = trace.flowNames;
    let colourBy = 'task';
    const colourOf = (i) => (colourBy === 'task' ? taskColour(jobs.task[i]) : flowColour(jobs.colour[i]));

    // One row per job: [row, start, end, job index]; the custom series draws the bars.
    const rows = new Array(shown);
    for (let i = 0; i < shown; ++i) rows[i] = [jobs.resource[i], jobs.startNs[i], jobs.endNs[i], i];

    const controls = el('div', { class: 'controls' });
    const colourSelect = el('select', { id: 'gantt-colour' },
      el('option', { value: 'task' }, 'task'), el('option', { value: 'flow' }, 'flow (colour code)'));
    controls.append(el('label', { for: 'gantt-colour' }, 'Colour by'), colourSelect);
    node.append(controls);

    const visibleRows = Math.min(resources.length, 36);
    const height = visibleRows * 20 + 110;
    const left = labelRoom(resources, 260);
    let unit = unitFor(ns(to - from));
    const axisName = () => 'simulated time (' + unit.name + ')';
    const instance = chart(node, height, {
      grid: { left, right: resources.length > visibleRows ? 34 : 16, top: 28, bottom: 62 },
      tooltip: {
        confine: true,
        formatter: (p) => {
          const i = p.value[3];
          const start = ns(jobs.startNs[i]);
          const end = ns(jobs.endNs[i]);
          const code = jobs.colour[i];
          return '<b>' + escape(tasks[jobs.task[i]]) + '</b><br>' + escape(resources[jobs.resource[i]]) +
            '<br>start ' + time(start, 6) + '<br>end ' + time(end, 6) + '<br>duration ' + time(end - start, 6) +
            '<br>colour code ' + code + (flowNames[code] ? ' (' + escape(flowNames[code]) + ')' : '');
        },
      },
      xAxis: {
        type: 'value', min: from, max: to, scale: true, name: axisName(), nameLocation: 'middle', nameGap: 24,
        axisLabel: { formatter: (v) => fixed(ns(v) / unit.seconds, 3), hideOverlap: true },
        splitLine: { lineStyle: { color: '#eceff2' } },
      },
      yAxis: {
        type: 'category', data: resources, inverse: true,
        axisLabel: { fontSize: 11, interval: 0 }, axisTick: { show: false },
        splitLine: { show: true, lineStyle: { color: '#f1f3f5' } },
      },
      dataZoom: [
        { type: 'slider', xAxisIndex: 0, filterMode: 'weakFilter', bottom: 8, height: 18, showDetail: false,
          labelFormatter: (v) => time(ns(v)) },
        { type: 'inside', xAxisIndex: 0, filterMode: 'weakFilter', zoomOnMouseWheel: 'ctrl', moveOnMouseWheel: false },
        ...rowScroller(resources.length, visibleRows),
      ],
      toolbox: { right: 12, top: 0, feature: { dataZoom: { yAxisIndex: 'none', title: { zoom: 'zoom to an area', back: 'zoom back' } }, restore: { title: 'reset' }, saveAsImage: { title: 'save as PNG', pixelRatio: 2 } } },
      series: [{
        type: 'custom',
        name: 'jobs',
        encode: { x: [1, 2], y: 0 },
        progressive: 20000,
        progressiveThreshold: 50000,
        renderItem: (params, api) => {
          const row = api.value(0);
          const start = api.coord([api.value(1), row]);
          const end = api.coord([api.value(2), row]);
          const bar = api.size([0, 1])[1] * 0.62;
          // A job of no length still shows as a one-pixel mark.
          const shape = echarts.graphic.clipRectByRect(
            { x: start[0], y: start[1] - bar / 2, width: Math.max(end[0] - start[0], 1), height: bar },
            { x: params.coordSys.x, y: params.coordSys.y, width: params.coordSys.width, height: params.coordSys.height });
          return shape && { type: 'rect', shape, style: { fill: colourOf(api.value(3)) } };
        },
        data: rows,
      }],
    }, 'gantt');

    // The axis unit follows the zoom, so that labels stay short at every scale.
    instance.on('datazoom', () => {
      const zoom = instance.getOption().dataZoom[0];
      const next = unitFor(ns(zoom.endValue - zoom.startValue));
      if (next !== unit) {
        unit = next;
        instance.setOption({ xAxis: { name: axisName() } });
      }
    });

    const legend = el('div', { class: 'legend' });
    node.append(legend);
    function fillLegend() {
      legend.textContent = '';
      const entries = [];
      if (colourBy === 'task') {
        const seen = new Set(jobs.task);
        for (const index of seen) entries.push([taskColour(index), tasks[index]]);
      } else {
        const seen = new Set(jobs.colour);
        for (const code of [...seen].sort((a, b) => a - b))
          entries.push([flowColour(code), code + (flowNames[code] ? ' ' + flowNames[code] : code < 6 ? ' engine task' : '')]);
      }
      entries.sort((a, b) => byName(a[1], b[1]));
      const limit = 40;
      for (const [colour, text] of entries.slice(0, limit))
        legend.append(el('span', null, el('span', { class: 'swatch', style: 'background:' + colour }), text));
      if (entries.length > limit) legend.append(el('span', null, '\u2026 and ' + (entries.length - limit) + ' more (hover over a bar)'));
    }
    fillLegend();
    colourSelect.addEventListener('change', () => {
      colourBy = colourSelect.value;
      fillLegend();
      instance.setOption({ series: [{ data: rows }] });
    });

    // The busy share of every resource over the whole run, as a heat map.
    const bins = trace.busyPercent.length ? trace.busyPercent[0].length : 0;
    if (!bins) return;
    const binNs = trace.busyBinNs;
    node.append(el('h3', null, 'Busy share per resource over the whole run'));
    node.append(el('p', { class: 'intro' },
      'Each cell is the share of its time slice (' + time(ns(binNs)) + ') in which the resource ran jobs. ' +
      'The outlined slice is the window of the Gantt chart above; click a cell for the command that embeds its jobs.'));
    const cells = [];
    let busiest = 0;
    trace.busyPercent.forEach((row, y) => row.forEach((value, x) => {
      if (value > 0) cells.push([x, y, value]);
      busiest = Math.max(busiest, value);
    }));
    // The colour scale ends at the busiest cell, so that a lightly loaded network still shows
    // where its load is.
    const scaleTop = Math.min(100, roundUp(Math.max(busiest, 0.1)));
    const binLabels = Array.from({ length: bins }, (_, i) => i);
    const spanUnit = unitFor(ns(trace.busyEndNs));
    const windowBins = [Math.floor(from / binNs), Math.min(bins - 1, Math.floor(Math.max(from, to - 1e-9) / binNs))];
    const heat = chart(node, visibleRows * 16 + 120, {
      grid: { left, right: resources.length > visibleRows ? 100 : 80, top: 12, bottom: 50 },
      tooltip: {
        confine: true,
        formatter: (p) => escape(resources[p.value[1]]) + '<br>' + time(ns(p.value[0] * binNs)) + ' \u2013 ' +
          time(ns((p.value[0] + 1) * binNs)) + '<br>busy ' + fixed(p.value[2], 1) + ' %',
      },
      xAxis: {
        type: 'category', data: binLabels, name: 'simulated time (' + spanUnit.name + ')', nameLocation: 'middle', nameGap: 26,
        axisLabel: { formatter: (v) => fixed(ns(v * binNs) / spanUnit.seconds, 6), interval: labelInterval(bins) },
        axisTick: { show: false },
      },
      yAxis: { type: 'category', data: resources, inverse: true, axisLabel: { fontSize: 11, interval: 0 }, axisTick: { show: false } },
      visualMap: {
        type: 'continuous', min: 0, max: scaleTop, calculable: false, orient: 'vertical', right: resources.length > visibleRows ? 26 : 4,
        top: 'middle', itemHeight: 120, text: [fixed(scaleTop, 1) + ' %', '0 %'], textStyle: { fontSize: 11 },
        inRange: { color: ['#deebf7', '#6baed6', '#2171b5', '#08306b'] },
      },
      dataZoom: rowScroller(resources.length, visibleRows),
      series: [
        { type: 'heatmap', name: 'busy', data: cells, progressive: 20000 },
        // The window's outline on a series of its own, drawn over the cells.
        { type: 'line', name: 'window', data: [], z: 10, silent: true,
          markArea: { silent: true, itemStyle: { color: 'rgba(230, 85, 13, 0.08)', borderColor: '#e6550d', borderWidth: 2 },
            data: [[{ xAxis: windowBins[0] }, { xAxis: windowBins[1] }]] } },
      ],
    }, 'busy');
    const command = el('p');
    node.append(command);
    heat.on('click', (p) => {
      if (!p.value) return;
      const start = ns(Math.max(0, (p.value[0] - 1) * binNs));
      const end = ns((p.value[0] + 2) * binNs);
      command.textContent = '';
      command.append('The jobs around ' + time(ns(p.value[0] * binNs)) + ' on ' + resources[p.value[1]] + ': ',
        el('span', { class: 'command' }, 'netsim-report "' + data.database + '" --window ' + start + ':' + end));
    });
  }

  // ---------------------------------------------------------------- latency and jitter

  // Milliseconds of the data shown in one unit per timer, so that a column compares.
  function durationUnit(maxMs) {
    return unitFor(ms(maxMs || 0));
  }

  function sampleCharts(grid, what, summary, colour) {
    const made = {};
    const unit = durationUnit(Math.max(Math.abs(summary.min || 0), Math.abs(summary.max || 0)));
    const inUnit = (valueMs) => ms(valueMs) / unit.seconds;
    const histogram = summary.histogram;
    // Enough decimals that neighbouring bins have different labels.
    const widthInUnit = inUnit(histogram.width || 0);
    const decimals = widthInUnit > 0 ? Math.min(9, Math.max(0, 1 - Math.floor(Math.log10(widthInUnit)))) : 3;
    const labels = histogram.counts.map((_, i) => fixed(inUnit(histogram.from + (i + 0.5) * (histogram.width || 0)), decimals));
    const histogramBox = el('div');
    histogramBox.append(el('h3', null, what + ': distribution'));
    grid.append(histogramBox);
    made.histogram = chart(histogramBox, 280, {
      grid: { left: 64, right: 16, top: 16, bottom: 52 },
      tooltip: {
        trigger: 'axis', axisPointer: { type: 'shadow' },
        formatter: (items) => {
          const i = items[0].dataIndex;
          const low = histogram.from + i * (histogram.width || 0);
          return time(ms(low), 4) + ' \u2013 ' + time(ms(low + (histogram.width || 0)), 4) + '<br>' + count(items[0].value) + ' samples';
        },
      },
      xAxis: { type: 'category', data: labels, name: what.toLowerCase() + ' (' + unit.name + ', bin centre)', nameLocation: 'middle', nameGap: 30,
        axisLabel: { hideOverlap: true } },
      yAxis: { type: 'value', name: 'samples', nameLocation: 'middle', nameGap: 46, minInterval: 1 },
      series: [{ type: 'bar', data: histogram.counts, barCategoryGap: '8%', barMaxWidth: 80, itemStyle: { color: colour } }],
    }, what + ' histogram');

    const series = summary.series;
    const samplesBox = el('div');
    samplesBox.append(el('h3', null, what + ': samples in their order' + (series.perBucket > 1 ? ' (least and greatest of every ' + count(series.perBucket) + ')' : '')));
    grid.append(samplesBox);
    const step = series.perBucket;
    const points = (values) => values.map((v, i) => [i * step + 1, inUnit(v)]);
    const lines = [{ type: 'line', name: series.perBucket > 1 ? 'least' : what, data: points(series.values), showSymbol: series.values.length < 200,
      symbolSize: 4, sampling: 'lttb', lineStyle: { width: 1 }, itemStyle: { color: colour } }];
    if (series.maxima.length)
      lines.push({ type: 'line', name: 'greatest', data: points(series.maxima), showSymbol: false, sampling: 'lttb',
        lineStyle: { width: 1 }, itemStyle: { color: '#d62728' } });
    made.samples = chart(samplesBox, 280, {
      grid: { left: 64, right: 16, top: 16, bottom: 52 },
      tooltip: { trigger: 'axis', valueFormatter: orDash((v) => fixed(v, 4) + ' ' + unit.name) },
      legend: series.maxima.length ? { top: 0, right: 10 } : undefined,
      xAxis: { type: 'value', name: 'sample number', nameLocation: 'middle', nameGap: 30, min: 1, max: Math.max(summary.count, 2), minInterval: 1 },
      yAxis: { type: 'value', scale: true, name: unit.name, nameLocation: 'middle', nameGap: 46,
        axisLabel: { formatter: (v) => fixed(v, 4) } },
      dataZoom: [{ type: 'inside', xAxisIndex: 0 }],
      series: lines,
    }, what + ' samples');
    return made;
  }

  function latency() {
    const node = section('latency', 'Latency and jitter per timer',
      'Latency: the time a frame or IPDU took between the timer\u2019s two sampling points. Jitter: the difference ' +
      'between consecutive latency samples of one run, l(i) \u2212 l(i+1), as in the jitter CSV. ' +
      'The 99th percentile is the smallest sample that 99 % of the samples do not exceed. Click a row to chart its timer.');
    const timers = data.timers;
    if (!timers.length) {
      node.append(note('No timer recorded samples in ' + scopeText() + '.'));
      return;
    }
    const stat = (summary, key) => {
      if (!summary.count) return '\u2013';
      return time(ms(summary[key]), 3);
    };
    let selected = Math.max(0, timers.findIndex((t) => t.latency.count > 0));
    const area = el('div');
    const tableNode = table([
      { title: 'Timer', value: (t) => t.name },
      { title: 'Flow', value: (t) => t.flow },
      { title: 'From \u2192 to', value: (t) => t.from + ' \u2192 ' + t.to },
      { title: 'Samples', value: (t) => count(t.latency.count), number: true },
      { title: 'Min', value: (t) => stat(t.latency, 'min'), number: true },
      { title: 'Mean', value: (t) => stat(t.latency, 'mean'), number: true },
      { title: 'P99', value: (t) => stat(t.latency, 'p99'), number: true },
      { title: 'Max', value: (t) => stat(t.latency, 'max'), number: true },
      { title: 'Jitter samples', value: (t) => count(t.jitter.count), number: true },
      { title: 'Jitter min', value: (t) => stat(t.jitter, 'min'), number: true },
      { title: 'Jitter mean', value: (t) => stat(t.jitter, 'mean'), number: true },
      { title: 'Jitter P99', value: (t) => stat(t.jitter, 'p99'), number: true },
      { title: 'Jitter max', value: (t) => stat(t.jitter, 'max'), number: true },
    ], timers, {
      rowClass: (t, i) => (i === selected ? 'selected' : null),
      onRowClick: (t, i) => select(i),
    });
    node.append(tableNode);
    const controls = el('div', { class: 'controls' });
    const picker = el('select', { id: 'timer-select' }, ...timers.map((t, i) => el('option', { value: i }, t.name)));
    controls.append(el('label', { for: 'timer-select' }, 'Timer'), picker);
    node.append(controls, area);

    function select(index) {
      selected = index;
      picker.value = String(index);
      tableNode.querySelectorAll('tbody tr').forEach((tr, i) => tr.classList.toggle('selected', i === index));
      draw();
    }
    picker.addEventListener('change', () => select(Number(picker.value)));

    function draw() {
      for (const box of area.querySelectorAll('.chart')) {
        const instance = echarts.getInstanceByDom(box);
        if (instance) {
          charts.splice(charts.indexOf(instance), 1);
          instance.dispose();
        }
      }
      area.textContent = '';
      const timer = timers[selected];
      for (const [what, summary, colour] of [['Latency', timer.latency, '#1f77b4'], ['Jitter', timer.jitter, '#2ca02c']]) {
        if (!summary.count) {
          area.append(note(timer.name + ': no ' + what.toLowerCase() + ' samples' +
            (what === 'Jitter' ? ' (a run needs two latency samples for one jitter value).' : '.')));
          continue;
        }
        const grid = el('div', { class: 'grid2' });
        area.append(grid);
        sampleCharts(grid, what, summary, colour);
      }
    }
    draw();
  }

  // ---------------------------------------------------------------- utilisation

  function utilisation() {
    const node = section('utilisation', 'Utilisation per resource',
      'The share of the simulated time each resource was busy. "Reported by the engine" is what the engine wrote ' +
      'for the resources that report it; "from the job trace" is the time covered by the resource\u2019s jobs.');
    const rows = data.utilisation.slice();
    if (!rows.length) {
      node.append(note('No utilisation in ' + scopeText() + ': the engine reported none and there is no job trace.'));
      return;
    }
    const top = (r) => Math.max(r.engine || 0, r.trace || 0);
    rows.sort((a, b) => top(b) - top(a) || byName(a.resource, b.resource));
    const visible = Math.min(rows.length, 40);
    const names = rows.map((r) => r.resource);
    const series = [];
    if (rows.some((r) => r.engine !== undefined))
      series.push({ type: 'bar', name: 'reported by the engine', data: rows.map((r) => (r.engine !== undefined ? r.engine : null)), itemStyle: { color: '#e6550d' } });
    if (rows.some((r) => r.trace !== undefined))
      series.push({ type: 'bar', name: 'from the job trace', data: rows.map((r) => (r.trace !== undefined ? r.trace : null)), itemStyle: { color: '#3182bd' } });
    rowsChart(node, names, visible, { top: 30, bottom: 50 }, {
      legend: { top: 0 },
      tooltip: { trigger: 'axis', axisPointer: { type: 'shadow' }, valueFormatter: orDash((v) => fixed(v, 3) + ' %') },
      xAxis: { type: 'value', name: 'busy (% of the simulated time)', nameLocation: 'middle', nameGap: 26, max: (v) => Math.max(1, Math.min(100, Math.ceil(v.max * 1.1))) },
      series,
    }, 'utilisation');
  }

  // ---------------------------------------------------------------- ports and flows

  function ports() {
    const node = section('ports', 'Frames and bits per port and flow',
      'What every transmitter sent, per flow: frames, and bits without the preamble and inter-frame gap. ' +
      'Bars are stacked by flow; the rate is the bits over the simulated time.');
    const rows = data.ports;
    if (!rows.length) {
      node.append(note('No port sent a frame in ' + scopeText() + '.'));
      return;
    }
    const portNames = [...new Set(rows.map((r) => r.resource))].sort(byName);
    const flowCodes = new Map();
    for (const r of rows) if (!flowCodes.has(r.flow)) flowCodes.set(r.flow, r.colour);
    const flowList = [...flowCodes.keys()].sort(byName);
    const portIndex = new Map(portNames.map((n, i) => [n, i]));
    const visible = Math.min(portNames.length, 30);
    const stacked = (metric, scale) => flowList.map((flow) => {
      const values = new Array(portNames.length).fill(null);
      for (const r of rows) if (r.flow === flow) values[portIndex.get(r.resource)] = r[metric] / scale;
      return { type: 'bar', stack: metric, name: flow, data: values, itemStyle: { color: flowColour(flowCodes.get(flow)) }, large: true };
    });
    const grid = el('div', { class: 'grid2' });
    node.append(grid);
    for (const [metric, scale, title, axis] of [['frames', 1, 'Frames per port', 'frames'], ['bits', 1e6, 'Bits per port', 'Mbit']]) {
      const box = el('div');
      box.append(el('h3', null, title));
      grid.append(box);
      rowsChart(box, portNames, visible, { top: 10, bottom: 100 }, {
        legend: { type: 'scroll', bottom: 0, textStyle: { fontSize: 11 } },
        tooltip: { trigger: 'item', formatter: (p) => escape(p.name) + '<br>' + escape(p.seriesName) + ': ' +
          (metric === 'bits' ? bits(p.value * 1e6) : count(p.value) + ' frames') },
        xAxis: { type: 'value', name: axis, nameLocation: 'middle', nameGap: 26 },
        series: stacked(metric, scale),
      }, title);
    }
    const seconds = data.simulatedTime || 0;
    node.append(table([
      { title: 'Port (transmitter)', value: (r) => r.resource },
      { title: 'Flow', value: (r) => r.flow },
      { title: 'Colour code', value: (r) => r.colour, number: true },
      { title: 'Frames', value: (r) => count(r.frames), number: true },
      { title: 'Bits', value: (r) => count(r.bits), number: true },
      { title: 'Mean rate', value: (r) => (seconds > 0 ? bits(r.bits / seconds) + '/s' : '\u2013'), number: true },
    ], rows));
  }

  // ---------------------------------------------------------------- frame buffers

  function buffers() {
    const node = section('buffers', 'Frame-buffer peaks',
      'The most each switch buffer held at once, as a share of its capacity, with the frames it dropped for lack of room and the frames that passed through it.');
    const rows = data.buffers;
    if (!rows.length) {
      node.append(note('No frame buffers in ' + scopeText() + ' (only switches have them).'));
      return;
    }
    const names = rows.map((r) => r.resource);
    const visible = Math.min(rows.length, 40);
    rowsChart(node, names, visible, { top: 10, bottom: 50 }, {
      tooltip: { trigger: 'axis', axisPointer: { type: 'shadow' }, formatter: (items) => {
        const r = rows[items[0].dataIndex];
        return escape(r.resource) + '<br>peak ' + fixed(r.peakPercent, 3) + ' % of ' + bits(r.capacityBits) +
          '<br>dropped ' + count(r.dropped) + ', passed ' + count(r.transmitted);
      } },
      xAxis: { type: 'value', name: 'peak fill (% of capacity)', nameLocation: 'middle', nameGap: 26, max: (v) => Math.max(1, Math.min(100, Math.ceil(v.max * 1.1))) },
      series: [{ type: 'bar', name: 'peak', data: rows.map((r) => ({ value: r.peakPercent, itemStyle: { color: r.dropped > 0 ? '#d62728' : '#3182bd' } })) }],
    }, 'buffers');
    node.append(table([
      { title: 'Buffer', value: (r) => r.resource },
      { title: 'Capacity', value: (r) => bits(r.capacityBits), number: true },
      { title: 'Peak', value: (r) => fixed(r.peakPercent, 3) + ' %', number: true },
      { title: 'Peak fill', value: (r) => bits(Math.round(r.capacityBits * r.peakPercent / 100)), number: true },
      { title: 'Dropped', value: (r) => count(r.dropped), number: true },
      { title: 'Passed', value: (r) => count(r.transmitted), number: true },
    ], rows, { rowClass: (r) => (r.dropped > 0 ? 'error' : null) }));
  }

  // ---------------------------------------------------------------- drops

  function drops() {
    const node = section('drops', 'Dropped frames',
      'Frames the network dropped, by reason, over the simulated time; the table gives each resource, flow and reason.');
    if (!data.droppedFrames) {
      node.append(note('No frame was dropped in ' + scopeText() + '.'));
      return;
    }
    const timeline = data.dropTimeline;
    const binNs = timeline.binNs;
    const unit = unitFor(ns(timeline.endNs));
    const labels = Array.from({ length: timeline.bins }, (_, i) => fixed(ns(i * binNs) / unit.seconds, 6));
    const series = Object.keys(timeline.counts).map((reason) => ({
      type: 'bar', stack: 'drops', name: reasonName(reason), data: timeline.counts[reason],
      itemStyle: { color: REASON_COLOURS[reason] || PALETTE[Number(reason) % PALETTE.length] }, barCategoryGap: '10%',
    }));
    chart(node, 300, {
      grid: { left: 64, right: 20, top: 34, bottom: 70 },
      legend: { top: 0 },
      tooltip: { trigger: 'axis', axisPointer: { type: 'shadow' }, formatter: (items) => {
        const i = items[0].dataIndex;
        return time(ns(i * binNs)) + ' \u2013 ' + time(ns((i + 1) * binNs)) + '<br>' +
          items.filter((it) => it.value).map((it) => escape(it.seriesName) + ': ' + count(it.value)).join('<br>');
      } },
      xAxis: { type: 'category', data: labels, name: 'simulated time (' + unit.name + ')', nameLocation: 'middle', nameGap: 28,
        axisLabel: { interval: labelInterval(timeline.bins) } },
      yAxis: { type: 'value', name: 'frames dropped', nameLocation: 'middle', nameGap: 46, minInterval: 1 },
      dataZoom: [{ type: 'inside', xAxisIndex: 0 }, { type: 'slider', xAxisIndex: 0, bottom: 6, height: 16, showDetail: false }],
      series,
    }, 'drops');
    node.append(table([
      { title: 'Resource', value: (r) => r.resource },
      { title: 'Flow', value: (r) => r.flow },
      { title: 'Reason', value: (r) => r.reason + ' ' + reasonName(r.reason) },
      { title: 'Frames', value: (r) => count(r.count), number: true },
      { title: 'First', value: (r) => time(ns(r.firstNs), 6), number: true },
      { title: 'Last', value: (r) => time(ns(r.lastNs), 6), number: true },
    ], data.drops));
  }

  // ---------------------------------------------------------------- packet counters

  function counters() {
    const node = section('counters', 'Packet counters',
      'The frames that the ports\u2019 packet counters counted, by protocol type.');
    const rows = data.counters;
    if (!rows.length) {
      node.append(note('No packet counters in ' + scopeText() + ' (the network defines none).'));
      return;
    }
    const names = [...new Set(rows.map((r) => r.resource))].sort(byName);
    const types = [...new Set(rows.map((r) => r.type))].sort(byName);
    const index = new Map(names.map((n, i) => [n, i]));
    const visible = Math.min(names.length, 30);
    rowsChart(node, names, visible, { top: 30, bottom: 50 }, {
      legend: { type: 'scroll', top: 0 },
      tooltip: { trigger: 'axis', axisPointer: { type: 'shadow' }, valueFormatter: orDash(count) },
      xAxis: { type: 'value', name: 'frames counted', nameLocation: 'middle', nameGap: 26 },
      series: types.map((type, t) => {
        const values = new Array(names.length).fill(null);
        for (const r of rows) if (r.type === type) values[index.get(r.resource)] = r.count;
        return { type: 'bar', name: type, data: values, itemStyle: { color: PALETTE[t % PALETTE.length] } };
      }),
    }, 'counters');
    node.append(table([
      { title: 'Resource', value: (r) => r.resource },
      { title: 'Type', value: (r) => r.type },
      { title: 'Count', value: (r) => count(r.count), number: true },
    ], rows));
  }

  // One section at a time, each in a task of its own, so that the page shows its summary at
  // once and stays responsive while a large trace is drawn.
  const sections = [summary, gantt, latency, utilisation, ports, buffers, drops, counters];
  const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
  window.netsimReport.ready = (async () => {
    for (const build of sections) {
      build();
      await nextTask();
    }
    await Promise.all(chartDone);
    return charts.length;
  })();
})();
