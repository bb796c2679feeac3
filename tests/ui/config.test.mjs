// The workbench's configuration in a real browser: an upload that the
// browser saves, equal to the command line's file of the same device; a
// comparison with a file of two changed values; a download of that file
// through its review, checked in the simulated device's state file; broken
// files refused in the page with nothing sent; refused while a method runs.
// Usage: node config.test.mjs TOLVIS SCREENSHOT_DIR CHROMIUM
// Every wait is bounded; nothing is asserted about time.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  bound, checkAccessibility, openReadyPage, request, screenshot, startWorkbench, step, stopWorkbench, tolvis,
  withBrowser, within,
} from './harness.mjs';

// Two uploads of the same device differ in their time stamp only.
const withoutTime = text => text.replace(/^ *"time": .*\n/m, '');
const deviceState = stateFile => JSON.parse(readFileSync(stateFile, 'utf8')).state;

// The browser saves downloads into `folder`; resolves with the next one's path.
async function downloadsInto(browser, folder) {
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  return () => within(new Promise((resolve, reject) => {
    let name = null;
    cdp.on('Browser.downloadWillBegin', event => { name = event.suggestedFilename; });
    cdp.on('Browser.downloadProgress', event => {
      if (event.state === 'completed') resolve(path.join(folder, name));
      if (event.state === 'canceled') reject(new Error('the download was canceled'));
    });
  }), 'download');
}

// Clicks a control of the configuration dialog and waits for its request's end.
async function act(page, selector) {
  await page.$eval('#config-dialog', d => { d.dataset.state = 'asked'; });
  await page.click(selector);
  await page.waitForFunction(() => {
    const dialog = document.querySelector('#config-dialog');
    return dialog.dataset.state !== 'asked' && dialog.getAttribute('aria-busy') === 'false';
  }, { timeout: bound });
  return page.$eval('#config-dialog', d => d.dataset.state);
}

const tableRows = page => page.$$eval('#config-rows tr', rows => rows.map(r => ({
  name: r.dataset.name, cells: [...r.children].map(c => c.textContent),
})));

async function choose(page, file) {
  const input = await page.$('#config-file');
  await input.uploadFile(file);
}

async function refusedFiles(page, folder, stateFile, dataset) {
  const cases = [
    { name: 'broken.json', text: '{"format": "tolvis-configuration", ', says: /broken\.json: .*JSON/ },
    {
      name: 'psi.json',
      text: JSON.stringify({ ...dataset, variables: dataset.variables.map(v => (v.name === 'upper_range_value' ? { ...v, unit: 6 } : v)) }),
      says: /psi\.json: .*upper_range_value\) "unit": 6 \(psi\), but the dataset's pressure_unit_edit is 7 \(bar\)/,
    },
  ];
  const before = deviceState(stateFile);
  for (const c of cases) {
    const file = path.join(folder, c.name);
    writeFileSync(file, c.text);
    await choose(page, file);
    for (const control of ['#config-compare', '#config-review']) {
      assert.equal(await act(page, control), 'problem', `${c.name}: ${control} refuses it`);
      assert.match(await page.$eval('#config-problem', p => p.textContent), c.says);
      assert.equal(await page.$eval('#config-send', b => b.hidden), true, 'nothing to send');
    }
  }
  const after = deviceState(stateFile);
  assert.deepEqual([after.damping_s, after.tag], [before.damping_s, before.tag], 'a refused file sends nothing');
  await screenshot(page, 'config-problem');
  step('a broken file and a unit other than the file\'s own are refused in the page; nothing sent');
}

async function whileAMethodRuns(workbench, page) {
  const cookie = (await page.cookies()).find(c => c.name === 'tolvis_session');
  const headers = { Host: workbench.authority, Cookie: `tolvis_session=${cookie.value}`, 'Content-Type': 'application/json' };
  const post = (target, body) => request(workbench.port, { method: 'POST', path: target, headers, body: JSON.stringify(body) });
  assert.equal((await post('/api/method', { name: 'automatic_4mA' })).status, 202);
  const upload = await post('/api/config/upload', {});
  assert.equal(upload.status, 409, 'refused while a method runs');
  assert.match(JSON.parse(upload.body).error, /a method is running/);
  // Its first dialog in the page, then Abort: the method ends and the device is free again.
  await page.waitForFunction(() => document.querySelector('#method-dialog').dataset.state?.startsWith('dialog'), { timeout: bound });
  await page.click('#method-abort');
  await page.waitForFunction(() => document.querySelector('#method-dialog').dataset.state?.startsWith('ended'), { timeout: bound });
  await page.click('#method-close');
  assert.equal((await post('/api/config/upload', {})).status, 200, 'answered again once the method ended');
  step('configuration requests are refused with a message while a method runs');
}

async function configuration(browser, stateFile) {
  const folder = path.dirname(stateFile);
  const cliFile = path.join(folder, 'cli.json');
  const cli = spawnSync(tolvis, ['--device', `sim:${stateFile}`, 'upload', '-o', cliFile], { encoding: 'utf8', timeout: bound });
  assert.equal(cli.status, 0, cli.stderr);
  const cliText = readFileSync(cliFile, 'utf8');
  const workbench = await startWorkbench(['--device', `sim:${stateFile}`]);
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(e.message));
    await page.setViewport({ width: 1366, height: 900 });
    await page.goto(workbench.url, { timeout: bound });
    await page.waitForSelector('body[data-ready="true"]', { timeout: bound });
    const nextDownload = await downloadsInto(browser, folder);

    await page.click('#config-open');
    await page.waitForSelector('#config-dialog[open]', { timeout: bound });
    await checkAccessibility(page, 'the configuration dialog');
    const saved = nextDownload();
    assert.equal(await act(page, '#config-upload'), 'uploaded');
    const savedFile = await saved;
    assert.equal(path.basename(savedFile), 'PT-101-123456.json');
    assert.equal(withoutTime(readFileSync(savedFile, 'utf8')), withoutTime(cliText), 'the page\'s upload is the command line\'s file');
    assert.notEqual(withoutTime(cliText), cliText, 'only the time stamp is left out');
    assert.match(await page.$eval('#config-note', p => p.textContent), /Uploaded 34 values to PT-101-123456\.json/);
    step('upload: the browser saves the file that tolvis upload -o writes');

    const dataset = JSON.parse(cliText);
    const changed = { ...dataset, variables: dataset.variables.map(v => (
      v.name === 'pressure_damping' ? { ...v, value: 3.5 } : v.name === 'tag' ? { ...v, value: 'NEWTAG' } : v)) };
    const changedFile = path.join(folder, 'changed.json');
    writeFileSync(changedFile, JSON.stringify(changed, null, 2));
    await choose(page, changedFile);
    assert.equal(await act(page, '#config-compare'), 'compared');
    assert.deepEqual(await tableRows(page), [
      { name: 'tag', cells: ['SET TAG NUMBER', 'PT-101', 'NEWTAG'] },
      { name: 'pressure_damping', cells: ['SET OUTPUT DAMP.', '0.4 s', '3.5 s'] },
    ]);
    assert.match(await page.$eval('#config-result-title', h => h.textContent), /^2 values differ between the device and changed\.json/);
    await checkAccessibility(page, 'the comparison table');
    await screenshot(page, 'config-compare');
    step('compare: exactly the two changed values, device beside file');

    await refusedFiles(page, folder, stateFile, dataset);

    await choose(page, changedFile);
    assert.equal(await act(page, '#config-review'), 'review');
    assert.deepEqual(await tableRows(page), [
      { name: 'tag', cells: ['SET TAG NUMBER', 'PT-101', 'NEWTAG'] },
      { name: 'pressure_damping', cells: ['SET OUTPUT DAMP.', '0.4 s', '3.5 s'] },
    ]);
    assert.equal(await page.$eval('#config-send', b => b.textContent), 'Send these 2 values');
    assert.equal(deviceState(stateFile).damping_s, 0.4, 'a review sends nothing');
    await checkAccessibility(page, 'the download review');
    await screenshot(page, 'config-review');
    assert.equal(await act(page, '#config-send'), 'sent');
    const sent = await tableRows(page);
    assert.deepEqual(sent.map(r => r.cells[2]), ['NEWTAG', '3.5 s'], 'the device holds what the file says');
    assert.ok(sent.every(r => r.cells[1].startsWith('written')), JSON.stringify(sent));
    await screenshot(page, 'config-sent');
    const state = deviceState(stateFile);
    assert.equal(state.damping_s, 3.5, 'the state file holds the file\'s damping');
    assert.equal(state.tag.trimEnd(), 'NEWTAG', 'the state file holds the file\'s tag');
    await page.waitForFunction(() => document.querySelector('#tag').textContent === 'NEWTAG', { timeout: bound });
    step('download: reviewed, sent with the download hooks, the simulated device holds the values');

    await page.click('#config-close');
    await whileAMethodRuns(workbench, page);
    assert.deepEqual(errors, [], 'no script errors');
  } finally {
    await stopWorkbench(workbench);
  }
}

// In German: the page's words and the decimal comma in the comparison.
async function german(browser, stateFile) {
  const workbench = await startWorkbench(['--lang', 'de', '--device', `sim:${stateFile}`]);
  try {
    const page = await openReadyPage(browser, workbench.url);
    assert.equal(await page.$eval('#config-open', b => b.textContent), 'Konfiguration');
    await page.click('#config-open');
    await page.waitForSelector('#config-dialog[open]', { timeout: bound });
    await choose(page, path.join(path.dirname(stateFile), 'cli.json'));
    assert.equal(await act(page, '#config-compare'), 'compared');
    assert.deepEqual((await tableRows(page)).map(r => r.cells.slice(1)), [['NEWTAG', 'PT-101'], ['3,5 s', '0,4 s']]);
    assert.equal(await page.$eval('#config-result-title', h => h.textContent), '2 Werte unterscheiden sich zwischen dem Gerät und cli.json');
    await checkAccessibility(page, 'the German comparison');
    await screenshot(page, 'config-compare-de');
    step('German: the comparison with a decimal comma');
  } finally {
    await stopWorkbench(workbench);
  }
}

await withBrowser(async (browser, stateFile) => {
  await configuration(browser, stateFile);
  await german(browser, stateFile);
  console.log('all configuration checks passed');
});
