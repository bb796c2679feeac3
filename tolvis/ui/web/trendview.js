// The live trend of the trend menu's variables: the server reads them while
// this view is open (its own event stream) and keeps the samples; the view
// draws the window chosen, one small chart per unit, with the range lines,
// and gaps where a value was not read. Exports are written by the server
// from the samples shown. Device texts go in as text, never as markup.
import { get } from './api.js';
import { trendWordsFor } from './trend-words.js';

const SVG = 'http://www.w3.org/2000/svg';
const colours = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b'];
const size = { width: 800, height: 200, left: 72, right: 12, top: 12, bottom: 28 };
const pointsDrawn = 300;  // more samples than this: lines only, no dots

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined && text !== null) node.textContent = text;
  if (className) node.className = className;
  return node;
}

function svg(tag, attributes = {}, text) {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
  if (text !== undefined) node.textContent = text;
  return node;
}

export class TrendView {
  constructor(section, opener, language) {
    this.section = section;
    this.opener = opener;
    this.words = trendWordsFor(language);
    this.number = new Intl.NumberFormat(language, { maximumSignificantDigits: 6 });
    this.windowS = 60;
    this.shape = null;      // {series, references, title}
    this.samples = [];
    this.paused = false;
    this.events = null;
    this.received = 0;      // the newest sample number the server sent
    this.loading = false;   // the window asked for: samples arriving meanwhile are in its answer or the next
    opener.textContent = this.words.open;
    opener.setAttribute('aria-expanded', 'false');
    opener.addEventListener('click', () => (this.section.hidden ? this.open() : this.close()));
    this.build();
  }

  build() {
    const w = this.words;
    const head = element('div', null, 'trend-head');
    const title = element('h2', w.title);
    title.id = 'trend-title';
    const label = element('label', `${w.window} `);
    this.select = element('select');
    this.select.id = 'trend-window';
    for (const [seconds, text] of Object.entries(w.windows)) {
      const option = element('option', text);
      option.value = seconds;
      this.select.append(option);
    }
    this.select.addEventListener('change', () => { this.windowS = Number(this.select.value); this.reload(); });
    label.append(this.select);
    this.pauseButton = element('button', w.pause);
    this.pauseButton.type = 'button';
    this.pauseButton.id = 'trend-pause';
    this.pauseButton.setAttribute('aria-pressed', 'false');
    this.pauseButton.addEventListener('click', () => this.setPaused(!this.paused));
    this.csv = this.exportLink('csv', w.csv);
    this.svgLink = this.exportLink('svg', w.svg);
    const close = element('button', w.close);
    close.type = 'button';
    close.addEventListener('click', () => this.close());
    head.append(title, label, this.pauseButton, this.csv, this.svgLink, close);
    this.charts = element('div', null, 'trend-charts');
    this.problem = element('p', '', 'problem');
    this.problem.setAttribute('role', 'status');
    const table = element('table', null, 'trend-latest');
    table.append(element('caption', w.latest));
    const headRow = element('tr');
    for (const text of [w.variable, w.value, w.status]) {
      const cell = element('th', text);
      cell.scope = 'col';
      headRow.append(cell);
    }
    table.append(element('thead'), (this.latest = element('tbody')));
    table.tHead.append(headRow);
    this.section.setAttribute('aria-labelledby', 'trend-title');
    this.section.replaceChildren(head, this.charts, table, this.problem);
  }

  exportLink(format, text) {
    const link = element('a', text, 'button');
    link.id = `trend-${format}`;
    link.download = `trend.${format}`;
    return link;
  }

  async open() {
    this.section.hidden = false;
    this.opener.setAttribute('aria-expanded', 'true');
    await this.reload();
    this.events = new EventSource('/api/trend/events');
    this.events.addEventListener('sample', event => this.arrived(JSON.parse(event.data)));
    this.events.addEventListener('problem', event => { this.problem.textContent = JSON.parse(event.data).error; });
  }

  // Nobody watches: the server stops reading.
  close() {
    this.events?.close();
    this.events = null;
    this.section.hidden = true;
    this.opener.setAttribute('aria-expanded', 'false');
    this.opener.focus();
  }

  setPaused(paused) {
    this.paused = paused;
    this.pauseButton.textContent = paused ? this.words.resume : this.words.pause;
    this.pauseButton.setAttribute('aria-pressed', String(paused));
    this.section.dataset.paused = String(paused);
    if (!paused) this.reload();
  }

  async reload() {
    this.loading = true;
    try {
      const answer = await get(`/api/trend?window=${this.windowS}`);
      this.shape = answer;
      this.samples = answer.samples;
      this.problem.textContent = '';
      this.draw();
    } catch (error) {
      this.problem.textContent = String(error.message ?? error);
    } finally {
      this.loading = false;
    }
  }

  arrived(sample) {
    this.received = Math.max(this.received, sample.number);
    this.section.dataset.received = String(this.received);
    this.problem.textContent = sample.problems?.join('; ') ?? '';
    if (this.paused || this.loading || !this.shape) return;
    const last = this.samples.at(-1)?.number ?? 0;
    if (sample.number <= last) return;
    // A sample missed (the stream fell behind): the server's window again.
    if (last > 0 && sample.number > last + 1) { this.reload(); return; }
    this.samples.push(sample);
    const oldest = sample.time - this.windowS;
    while (this.samples.length && this.samples[0].time < oldest) this.samples.shift();
    // A unit learnt from the first reading of a variable: the server's series again.
    if (this.shape.series.some((s, i) => !s.unit && sample.values[i] !== null)) { this.reload(); return; }
    this.draw();
  }

  text(value, unit) {
    return value === null || value === undefined ? this.words.not_read : `${this.number.format(value)} ${unit}`.trim();
  }

  span(seconds) {
    return seconds >= 3600 ? `${this.number.format(seconds / 3600)} h`
      : seconds >= 60 ? `${this.number.format(seconds / 60)} min` : `${this.number.format(seconds)} s`;
  }

  draw() {
    const { series, references } = this.shape;
    const units = [...new Set(series.map(s => s.unit))];
    this.charts.replaceChildren(...units.map(unit => this.chart(unit, series, references.filter(r => r.unit === unit))));
    this.showLatest();
    const until = this.samples.at(-1)?.number ?? 0;
    for (const [link, format] of [[this.csv, 'csv'], [this.svgLink, 'svg']])
      link.href = `/api/trend/export?format=${format}&window=${this.windowS}&until=${until}`;
    this.section.dataset.samples = String(this.samples.length);
  }

  // One chart: the unit's series and range lines over the window, the newest on the right.
  chart(unit, series, references) {
    const newest = this.samples.at(-1)?.time ?? 0;
    const x = t => size.left + (1 - (newest - t) / this.windowS) * (size.width - size.left - size.right);
    const indices = series.map((s, i) => (s.unit === unit ? i : -1)).filter(i => i >= 0);
    const values = [...references.map(r => r.value)];
    for (const sample of this.samples) for (const i of indices) if (sample.values[i] !== null) values.push(sample.values[i]);
    let low = Math.min(...values), high = Math.max(...values);
    if (!Number.isFinite(low)) { low = 0; high = 1; }
    const pad = (high - low) * 0.08 || Math.max(Math.abs(low) * 0.1, 1);
    low -= pad; high += pad;
    const y = v => size.top + (high - v) / (high - low) * (size.height - size.top - size.bottom);
    const picture = svg('svg', { viewBox: `0 0 ${size.width} ${size.height}`, role: 'img', class: 'trend-chart' });
    picture.dataset.unit = unit;
    this.axes(picture, low, high, y, unit);
    for (const reference of references) {
      const group = svg('g', { class: 'reference' });
      group.dataset.label = reference.label;
      group.append(svg('line', { x1: size.left, x2: size.width - size.right, y1: y(reference.value), y2: y(reference.value) }),
        svg('text', { x: size.width - size.right - 4, y: y(reference.value) - 4, 'text-anchor': 'end' },
          `${reference.label} ${this.text(reference.value, reference.unit)}`));
      picture.append(group);
    }
    for (const i of indices) picture.append(this.line(series[i], i, x, y));
    const latest = indices.map(i => `${series[i].label} ${this.text(this.samples.at(-1)?.values[i], unit)}`).join(', ');
    const ranges = references.map(r => `${r.label} ${this.text(r.value, r.unit)}`).join(', ');
    picture.setAttribute('aria-label', this.words.summary(unit || '–', latest || this.words.waiting,
      this.samples.length, this.span(this.windowS), ranges));
    return picture;
  }

  axes(picture, low, high, y, unit) {
    const group = svg('g', { class: 'axes' });
    for (const v of [low, (low + high) / 2, high])
      group.append(svg('text', { x: size.left - 6, y: y(v) + 4, 'text-anchor': 'end' }, this.number.format(Number(v.toPrecision(3)))));
    group.append(svg('text', { x: 4, y: size.top + 10 }, unit),
      svg('line', { x1: size.left, x2: size.left, y1: size.top, y2: size.height - size.bottom }),
      svg('line', { x1: size.left, x2: size.width - size.right, y1: size.height - size.bottom, y2: size.height - size.bottom }),
      svg('text', { x: size.left, y: size.height - 8 }, this.words.ago(this.span(this.windowS))),
      svg('text', { x: size.width - size.right, y: size.height - 8, 'text-anchor': 'end' }, this.words.now));
    picture.append(group);
  }

  // A variable's line, broken where a value was not read; the gap marked.
  line(series, i, x, y) {
    const colour = colours[i % colours.length];
    // Earlier series are drawn wider: a line on top of another leaves it visible.
    const later = this.shape.series.length - 1 - i;
    const group = svg('g', { class: 'series', stroke: colour, fill: colour, 'stroke-width': 2 + 2.5 * later });
    group.dataset.variable = series.name;
    let points = [], count = 0, gapFrom = null;
    const flush = () => { if (points.length) group.append(svg('polyline', { points: points.join(' '), fill: 'none' })); points = []; };
    this.samples.forEach((sample, k) => {
      const value = sample.values[i];
      if (value === null) {
        flush();
        if (gapFrom === null) gapFrom = k;
        return;
      }
      if (gapFrom !== null) { group.append(this.gap(gapFrom, k, x)); gapFrom = null; }
      points.push(`${x(sample.time).toFixed(1)},${y(value).toFixed(1)}`);
      count += 1;
    });
    flush();
    if (gapFrom !== null) group.append(this.gap(gapFrom, this.samples.length, x));
    if (this.samples.length <= pointsDrawn)
      for (const sample of this.samples) {
        if (sample.values[i] === null) continue;
        const dot = svg('circle', { cx: x(sample.time).toFixed(1), cy: y(sample.values[i]).toFixed(1), r: 2.5 });
        dot.append(svg('title', {}, `${series.label}: ${this.text(sample.values[i], series.unit)}`));
        group.append(dot);
      }
    group.dataset.points = String(count);
    return group;
  }

  // The time the variable was not read: from the last reading before to the next.
  gap(from, to, x) {
    const start = x(this.samples[Math.max(from - 1, 0)].time);
    const end = x(this.samples[Math.min(to, this.samples.length - 1)].time);
    return svg('rect', { class: 'gap', x: start, y: size.top, width: Math.max(end - start, 2), height: size.height - size.top - size.bottom });
  }

  showLatest() {
    const sample = this.samples.at(-1);
    this.latest.replaceChildren(...this.shape.series.map((series, i) => {
      const row = element('tr');
      row.dataset.variable = series.name;
      const head = element('th');
      head.scope = 'row';
      const swatch = svg('svg', { class: 'swatch', viewBox: '0 0 24 6', 'aria-hidden': 'true' });
      swatch.append(svg('line', { x1: 0, y1: 3, x2: 24, y2: 3, stroke: colours[i % colours.length], 'stroke-width': 6 }));
      head.append(swatch, series.label);
      const value = sample?.values[i];
      const status = sample?.device_status_text?.[i] ?? [];
      const statusText = value === null || value === undefined ? '' : status.length ? status.join(', ') : this.words.no_status;
      row.append(head, element('td', this.text(value, series.unit), value === null ? 'not-read' : ''), element('td', statusText));
      return row;
    }));
  }
}
