// The live value's recent readings as a line in the header: a fixed-size
// picture (nothing moves around it), the numbers scaled to its height.
const kept = 60;

export class Trend {
  constructor(svg, line) {
    this.svg = svg;
    this.line = line;
    this.values = [];
    this.texts = [];
  }

  add(value, text, label, words) {
    this.values.push(value);
    this.texts.push(text);
    if (this.values.length > kept) { this.values.shift(); this.texts.shift(); }
    const low = Math.min(...this.values), high = Math.max(...this.values);
    const span = high - low || 1;
    const step = 120 / (kept - 1);
    const first = kept - this.values.length;  // the newest reading on the right
    const points = this.values.map((v, i) => `${((first + i) * step).toFixed(1)},${(26 - ((v - low) / span) * 24).toFixed(1)}`);
    this.line.setAttribute('points', points.join(' '));
    const shown = values => this.texts[this.values.indexOf(values)];
    this.svg.setAttribute('aria-label', words.trend(label, this.values.length, shown(low), shown(high)));
    this.svg.dataset.points = String(this.values.length);
  }
}
