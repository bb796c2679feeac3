// The live trend in a real browser: the trend menu's variables drawn as
// they are read, the range lines, Pause, the window, and the exports the
// server writes (a real download, then parsed), axe-core on the view.
// Usage: node trend.test.mjs TOLVIS SCREENSHOT_DIR CHROMIUM
// Every wait is bounded; nothing is asserted about time.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  bound, checkAccessibility, openReadyPage, screenshot, startWorkbench, step, stopWorkbench, tolvis, withBrowser,
  within,
} from './harness.mjs';

const variables = ['measured_parameter', 'sensor_pressure', 'output_current'];
const view = page => page.$eval('#trend-view', v => ({
  hidden: v.hidden, samples: Number(v.dataset.samples ?? 0), received: Number(v.dataset.received ?? 0),
  points: Object.fromEntries([...v.querySelectorAll('g.series')].map(g => [g.dataset.variable, Number(g.dataset.points)])),
}));

async function openTrend(page, atLeast) {
  await page.click('#trend-open');
  await page.waitForFunction((names, n) => {
    const groups = names.map(name => document.querySelector(`#trend-view g.series[data-variable="${name}"]`));
    return groups.every(g => g && Number(g.dataset.points) >= n);
  }, { timeout: bound }, variables, atLeast);
}

// Clicks an export link and waits for the browser's download to finish.
async function download(page, selector, folder) {
  const client = await page.createCDPSession();
  await client.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  const done = new Promise((resolve, reject) => client.on('Browser.downloadProgress', e => {
    if (e.state === 'completed') resolve();
    if (e.state === 'canceled') reject(new Error('download canceled'));
  }));
  const name = await page.$eval(selector, a => a.download);
  await page.click(selector);
  await within(done, `download of ${name}`);
  await client.detach();
  return readFileSync(path.join(folder, name), 'utf8');
}

async function english(browser, stateFile) {
  const workbench = await startWorkbench(['--device', `sim:${stateFile}`]);
  const folder = mkdtempSync(path.join(tmpdir(), 'tolvis-trend-'));
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(e.message));
    page.on('console', m => { if (m.type() === 'error' && !/favicon/.test(m.location()?.url ?? '')) errors.push(m.text()); });
    await page.setViewport({ width: 1366, height: 900 });
    await page.goto(workbench.url, { timeout: bound });
    await page.waitForSelector('body[data-ready="true"]', { timeout: bound });
    assert.equal((await view(page)).hidden, true, 'the trend is closed at first');
    assert.equal(await page.$eval('#trend-open', b => b.textContent), 'Live trend');

    await openTrend(page, 3);
    assert.equal(await page.$eval('#trend-open', b => b.getAttribute('aria-expanded')), 'true');
    // Another program raises the pressure: the lines climb to it.
    const other = spawnSync(tolvis, ['--device', `sim:${stateFile}`, '--sim', 'pressure=2 bar', 'read', 'sensor_pressure'],
      { encoding: 'utf8', timeout: bound });
    assert.equal(other.status, 0, `${other.stdout}${other.stderr}`);
    await page.waitForFunction(() => document.querySelector('tr[data-variable="sensor_pressure"] td')?.textContent === '2 bar',
      { timeout: bound });
    await page.waitForFunction(() => document.querySelector('tr[data-variable="measured_parameter"] td')?.textContent === '2 bar',
      { timeout: bound });
    const units = await page.$$eval('#trend-view svg.trend-chart', s => s.map(x => x.dataset.unit));
    assert.deepEqual(units, ['bar', 'mA'], 'one chart per unit');
    const references = await page.$$eval('#trend-view g.reference', g => g.map(x => ({ label: x.dataset.label, text: x.textContent })));
    assert.equal(references.length, 2, 'the lower and upper range values as lines');
    for (const r of references) assert.match(r.text, new RegExp(`^${r.label} -?\\d[\\d.,]* bar$`), 'a range line is labelled with its value');
    assert.equal(await page.$$eval('svg.trend-chart[data-unit="bar"] g.reference line', l => l.length), 2, 'on the pressure chart');
    const latest = await page.$$eval('#trend-view table.trend-latest tbody tr', rows => rows.map(r => [...r.children].map(c => c.textContent)));
    assert.equal(latest.length, 3);
    for (const [, value, status] of latest) {
      assert.match(value, /^-?\d[\d.,]* (bar|mA)$/, 'the latest value as text');
      assert.ok(status.length > 0, 'with the device status beside it');
    }
    assert.match(await page.$eval('svg.trend-chart[data-unit="bar"]', s => s.getAttribute('aria-label')),
      /^Trend in bar, \d+ readings over 1 min\. Latest: .*bar.*Range lines: /);
    step(`points for ${variables.join(', ')}; range lines ${references.map(r => r.text).join(' and ')}`);
    await checkAccessibility(page, 'the live trend');
    await screenshot(page, 'trend');
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    await checkAccessibility(page, 'the dark live trend');
    await screenshot(page, 'trend-dark');
    await page.emulateMediaFeatures([]);

    // Paused: a later sample from the server adds no point.
    await page.click('#trend-pause');
    assert.equal(await page.$eval('#trend-pause', b => b.getAttribute('aria-pressed')), 'true');
    const paused = await view(page);
    await page.waitForFunction(n => Number(document.querySelector('#trend-view').dataset.received) > n + 1,
      { timeout: bound }, paused.received);
    const later = await view(page);
    assert.equal(later.samples, paused.samples, 'no new points while paused');
    assert.deepEqual(later.points, paused.points);
    step(`paused at ${paused.samples} samples; the server sent up to ${later.received}, none drawn`);

    // The exports are of the samples shown, written by the server.
    const csv = await download(page, '#trend-csv', folder);
    const lines = csv.trimEnd().split('\n');
    assert.equal(lines[0], 'time_s,measured_parameter [bar],sensor_pressure [bar],output_current [mA]');
    assert.equal(lines.length - 1, paused.samples, 'one CSV row per sample shown');
    assert.ok(lines.slice(1).every(l => /^\d+\.\d{3}(,-?\d[\d.e+-]*){3}$/.test(l)), `rows of numbers: ${lines.slice(1, 3)}`);
    const svgText = await download(page, '#trend-svg', folder);
    const drawn = await page.evaluate(text => {
      const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
      if (doc.querySelector('parsererror')) return null;
      return {
        series: Object.fromEntries([...doc.querySelectorAll('g.series')].map(g => [g.getAttribute('data-variable'),
          { lines: g.querySelectorAll('polyline').length, points: g.querySelectorAll('circle').length }])),
        references: doc.querySelectorAll('g.reference').length,
      };
    }, svgText);
    assert.ok(drawn, 'the SVG parses');
    for (const name of variables) {
      assert.ok(drawn.series[name]?.lines >= 1, `the SVG draws ${name}`);
      assert.equal(drawn.series[name].points, paused.points[name], `the SVG has the points shown of ${name}`);
    }
    assert.equal(drawn.references, 2);
    step(`exports downloaded: CSV of ${lines.length - 1} rows, SVG with the three lines and the range lines`);

    await page.click('#trend-pause');
    await page.waitForFunction(n => Number(document.querySelector('#trend-view').dataset.samples) > n, { timeout: bound }, paused.samples);
    await page.select('#trend-window', '600');
    await page.waitForFunction(() => document.querySelector('#trend-csv').href.includes('window=600') &&
      document.querySelector('svg.trend-chart').getAttribute('aria-label').includes('10 min'), { timeout: bound });
    step('resumed; the window set to 10 minutes');

    await page.click('#trend-view .trend-head button:last-child');
    assert.equal((await view(page)).hidden, true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'trend-open', 'the focus goes back to the opener');
    assert.deepEqual(errors, [], 'the page logs no errors');
    await page.close();
  } finally {
    rmSync(folder, { recursive: true, force: true });
    await stopWorkbench(workbench);
  }
}

// German: the numbers of the view in the language's format.
async function german(browser, stateFile) {
  const workbench = await startWorkbench(['--lang', 'de', '--device', `sim:${stateFile}`]);
  try {
    const page = await openReadyPage(browser, workbench.url, null);
    await openTrend(page, 1);
    const current = await page.$eval('tr[data-variable="output_current"] td', c => c.textContent);
    assert.match(current, /^\d+,\d+ mA$/, `a decimal comma in German: ${current}`);
    assert.equal(await page.$eval('#trend-pause', b => b.textContent), 'Anhalten');
    await checkAccessibility(page, 'the German live trend');
    await screenshot(page, 'trend-de');
    step(`German: ${current}`);
    await page.close();
  } finally {
    await stopWorkbench(workbench);
  }
}

await withBrowser(async (browser, stateFile) => {
  await english(browser, stateFile);
  await german(browser, stateFile);
  console.log('all trend checks passed');
});
