// tolvis ui in a real browser (Debian's chromium through puppeteer-core),
// with axe-core on each page, and the access rules checked by a peer of our
// own: plain HTTP requests from Node's http module.
// Usage: node workbench.test.mjs TOLVIS SCREENSHOT_DIR CHROMIUM
// Every wait is bounded; nothing is asserted about time.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import {
  bound, checkAccessibility, edit, openMenu, openReadyPage, request, rowValue, screenshot, startWorkbench, step,
  stopWorkbench, tolvis, withBrowser, within,
} from './harness.mjs';

const methodState = page => page.$eval('#method-dialog', d => ({ open: d.open, state: d.dataset.state, step: Number(d.dataset.step) }));

// A method from the menu: its selection answered, asked again, then aborted.
async function runMethod(page) {
  await page.click('tr.method button[aria-label="Run:  4 mA VALUE AUTOM."]');
  await page.waitForFunction(() => document.querySelector('#method-dialog').dataset.state === 'dialog-select', { timeout: bound });
  const first = await methodState(page);
  assert.ok(first.open);
  assert.match(await page.$eval('#method-prompt', p => p.textContent), /Current applied process value/);
  assert.deepEqual(await page.$$eval('#method-choice option', o => o.map(x => x.textContent)), ['Set as 4 mA value', 'Read new value']);
  await checkAccessibility(page, 'a method dialog');
  await screenshot(page, 'method-select');
  await page.select('#method-choice', '1');
  await page.click('#method-ok');
  await page.waitForFunction(step => Number(document.querySelector('#method-dialog').dataset.step) > step, { timeout: bound }, first.step);
  await page.keyboard.press('Escape');  // Abort by the keyboard
  await page.waitForFunction(() => document.querySelector('#method-dialog').dataset.state?.startsWith('ended'), { timeout: bound });
  assert.equal((await methodState(page)).state, 'ended-aborted');
  await page.click('#method-close');
  step('a method from the menu: selection answered, asked again, aborted by Escape');
}

async function accessRules(workbench, page) {
  const { port, authority, url } = workbench;
  const plain = await request(port, { path: '/api/device', headers: { Host: authority } });
  assert.equal(plain.status, 403, 'a request without the token or cookie is refused');
  const reused = await request(port, { path: new URL(url).pathname + new URL(url).search, headers: { Host: authority } });
  assert.equal(reused.status, 403, 'the token opens the workbench once');
  const cookie = (await page.cookies()).find(c => c.name === 'tolvis_session');
  assert.ok(cookie && cookie.httpOnly && cookie.sameSite === 'Strict', 'the session cookie is HttpOnly and SameSite=Strict');
  const withCookie = { Cookie: `tolvis_session=${cookie.value}` };
  const allowed = await request(port, { path: '/api/device', headers: { Host: authority, ...withCookie } });
  assert.equal(allowed.status, 200, 'the cookie with the right Host is let in');
  assert.match(allowed.headers['content-security-policy'], /script-src 'self'/);
  const rebound = await request(port, { path: '/api/device', headers: { Host: `evil.example:${port}`, ...withCookie } });
  assert.equal(rebound.status, 403, 'another Host (DNS rebinding) is refused');
  const edits = JSON.stringify({ edits: [{ name: 'pressure_damping', text: '3' }] });
  const json = { 'Content-Type': 'application/json', Host: authority, ...withCookie };
  const foreign = await request(port, { method: 'POST', path: '/api/review', headers: { ...json, Origin: 'http://evil.example' }, body: edits });
  assert.equal(foreign.status, 403, 'a request from another site is refused');
  const own = await request(port, { method: 'POST', path: '/api/review', headers: { ...json, Origin: `http://${authority}` }, body: edits });
  assert.equal(own.status, 200, 'a request from the workbench itself is answered');
  const form = await request(port, { method: 'POST', path: '/api/review', headers: { ...json, 'Content-Type': 'text/plain' }, body: edits });
  assert.equal(form.status, 415, 'a change that is not JSON is refused');
  step('access: token once, cookie, Host and Origin checked by plain HTTP requests');
}

async function english(browser, stateFile) {
  const workbench = await startWorkbench(['--device', `sim:${stateFile}`]);
  try {
    const page = await browser.newPage();
    const errors = [];
    const cspReport = new Promise(resolve => page.on('console', m => { if (/Content Security Policy/.test(m.text())) resolve(); }));
    page.on('pageerror', e => errors.push(e.message));
    page.on('console', m => {
      if (m.type() === 'error' && !/favicon/.test(m.location()?.url ?? '')) errors.push(`${m.text()} (${m.location()?.url})`);
    });
    await page.setViewport({ width: 1366, height: 900 });
    await page.goto(workbench.url, { timeout: bound });
    await page.waitForSelector('body[data-ready="true"]', { timeout: bound });
    assert.equal(new URL(page.url()).search, '', 'the token leaves the address bar');
    await page.waitForFunction(() => document.querySelector('#live-value').textContent !== '', { timeout: bound });
    assert.equal(await page.$eval('#live-unit', e => e.textContent), 'bar');
    const measured = await rowValue(page, 'measured_parameter');
    assert.match(measured.text, /^\d/, 'the measured value is shown');
    assert.equal(measured.unit, 'bar');
    assert.equal(await page.$eval('#tag', e => e.textContent), 'PT-101');
    assert.equal(await page.$eval('#status-light', e => e.dataset.severity), 'ok');
    step(`root menu: measured_parameter = ${measured.text} ${measured.unit}, status light ok`);
    // No inline script runs, whatever a device text might smuggle in.
    const inline = await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'window.inlineRan = true';
      document.body.append(script);
      return window.inlineRan === true;
    });
    assert.equal(inline, false, 'the Content-Security-Policy stops inline script');
    await within(cspReport, 'the report of the refused script');
    // The refusal above is the one error expected.
    errors.splice(0, errors.length, ...errors.filter(e => !/Content Security Policy/.test(e)));
    await checkAccessibility(page, 'the root menu');
    await screenshot(page, 'root-menu');
    await accessRules(workbench, page);

    await openMenu(page, 'MATRIX PARAMETERS');
    await openMenu(page, 'CALIBRATION');
    assert.deepEqual(await rowValue(page, 'pressure_damping'), { text: '0.4', unit: 's' });
    step('two menu levels down: MATRIX PARAMETERS, CALIBRATION');
    await edit(page, 'pressure_damping', '1.5');
    await checkAccessibility(page, 'a menu with an edit open');
    await screenshot(page, 'calibration-editing');
    await runMethod(page);
    await openMenu(page, 'Online');
    await openMenu(page, 'DEVICE DATA');
    await edit(page, 'tag', 'PT-202');
    await page.waitForFunction(() => document.querySelector('#pending-count').textContent.startsWith('2 '), { timeout: bound });
    await page.click('#review-button');
    await page.waitForSelector('#review[open]', { timeout: bound });
    const review = await page.$$eval('#review-items tr', rows => rows.map(r => [...r.children].map(c => c.textContent)));
    assert.deepEqual(review.map(r => r[2]), ['1.5 s', 'PT-202'], 'the review shows what will be sent');
    assert.deepEqual(review.map(r => r[1]), ['0.4 s', 'PT-101'], 'and what the device holds now');
    assert.equal(await page.$eval('#send-button', b => b.textContent), 'Send these 2 values');
    await checkAccessibility(page, 'the review');
    await screenshot(page, 'review');
    await page.click('#send-button');
    await page.waitForFunction(() => document.querySelector('#review-title').textContent.startsWith('Sent'), { timeout: bound });
    const sent = await page.$$eval('#review-items tr', rows => rows.map(r => [...r.children].map(c => c.textContent)));
    assert.deepEqual(sent.map(r => r[2]), ['1.5 s', 'PT-202'], 'the device holds what was sent');
    assert.ok(sent.every(r => r[1].startsWith('sent')), `each value sent: ${JSON.stringify(sent)}`);
    await screenshot(page, 'sent');
    await page.click('#close-review');
    await page.waitForFunction(() => document.querySelector('tr[data-name="tag"] .text')?.textContent === 'PT-202' &&
      document.querySelector('#tag').textContent === 'PT-202', { timeout: bound });
    const { state } = JSON.parse(readFileSync(stateFile, 'utf8'));
    assert.equal(state.tag.trimEnd(), 'PT-202', 'the state file holds the new tag');
    assert.equal(state.damping_s, 1.5, 'the state file holds the new damping');
    step('edited the damping and the tag through the review; the simulated device holds them');

    // Another program sets the pressure beyond the sensor; the light follows,
    // and the menu stays where it was (no layout jump as the status grows).
    const menuTop = () => page.$eval('#menu', e => Math.round(e.getBoundingClientRect().top + window.scrollY));
    const topBefore = await menuTop();
    const other = spawnSync(tolvis, ['--device', `sim:${stateFile}`, '--sim', 'pressure=50 bar', 'read', 'measured_parameter'], { encoding: 'utf8', timeout: bound });
    assert.equal(other.status, 3, `the other program sees PV out of limits: ${other.stdout}${other.stderr}`);
    await page.waitForSelector('#status-light[data-severity="error"]', { timeout: bound });
    // The pressure climbs through the damping: the device may first report
    // only its diagnostic code, and the overpressure bit a poll later.
    await page.waitForFunction(() => /SENSOR OVERPRESSURE/.test(document.querySelector('#status-summary').textContent),
      { timeout: bound });
    assert.equal(await menuTop(), topBefore, 'the menu does not move when the status texts arrive');
    step('the status light turned to error under --sim pressure=50 bar; the menu stayed in place');
    // The pressure climbs towards 50 bar through the damping: the trend draws it.
    await page.waitForFunction(() => Number(document.querySelector('#trend').dataset.points) >= 3, { timeout: bound });
    assert.match(await page.$eval('#trend', e => e.getAttribute('aria-label')), /^MEASURED VALUE: trend of the last \d+ readings/);
    step('the live trend draws the measured value');
    await checkAccessibility(page, 'the page with status errors');
    await screenshot(page, 'status-error');
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    await checkAccessibility(page, 'the dark page');
    await screenshot(page, 'dark');
    await page.emulateMediaFeatures([]);
    await page.setViewport({ width: 820, height: 1180 });
    await checkAccessibility(page, 'the tablet page');
    await screenshot(page, 'tablet');
    assert.deepEqual(errors, [], 'the page logs no errors');

    const report = await browser.newPage();
    const reportErrors = [];
    report.on('console', m => { if (m.type() === 'error') reportErrors.push(m.text()); });
    assert.equal(await page.$eval('#report-link', a => a.getAttribute('href')), '/report');
    const answer = await report.goto(`http://${workbench.authority}/report`, { timeout: bound });
    assert.equal(answer.status(), 200);
    assert.match(await report.title(), /PT-202/, 'the report shows the device as it is now');
    assert.deepEqual(reportErrors, [], 'the report style is allowed, nothing else');
    await checkAccessibility(report, 'the parameter report');
    await screenshot(report, 'report');
    step('the report link opens the parameter report');
    await report.close();
    await page.close();
  } finally {
    await stopWorkbench(workbench);
  }
}

async function german(browser, stateFile) {
  const workbench = await startWorkbench(['--lang', 'de', '--device', `sim:${stateFile}`]);
  try {
    const page = await openReadyPage(browser, workbench.url);
    assert.equal(await page.$eval('html', e => e.lang), 'de');
    const menus = await page.$$eval('button.open-menu', b => b.map(x => x.textContent));
    await openMenu(page, menus[0]);
    const calibration = await page.$$eval('button.open-menu', b => b.map(x => x.textContent));
    await openMenu(page, calibration[0]);
    assert.deepEqual(await rowValue(page, 'pressure_damping'), { text: '1,5', unit: 's' }, 'a decimal comma in German');
    await edit(page, 'pressure_damping', '2,5');
    await page.click('#review-button');
    await page.waitForSelector('#review[open]', { timeout: bound });
    const review = await page.$$eval('#review-items tr', rows => rows.map(r => [...r.children].map(c => c.textContent)));
    assert.deepEqual(review.map(r => r[2]), ['2,5 s']);
    await checkAccessibility(page, 'the German review');
    await screenshot(page, 'review-de');
    await page.click('#send-button');
    await page.waitForFunction(() => document.querySelector('#send-button').hidden, { timeout: bound });
    const { state } = JSON.parse(readFileSync(stateFile, 'utf8'));
    assert.equal(state.damping_s, 2.5, 'the device holds 2.5 typed as 2,5');
    step('German: decimal comma shown and typed');
    await page.close();
  } finally {
    await stopWorkbench(workbench);
  }
}

// French and Japanese: the page's words, and the number format (a comma in French only).
async function otherLanguages(browser, stateFile) {
  const cases = [
    { lang: 'fr', refresh: 'Relire', damping: '2,5' },
    { lang: 'ja', refresh: '再読込', damping: '2.5' },
  ];
  for (const c of cases) {
    const workbench = await startWorkbench(['--lang', c.lang, '--device', `sim:${stateFile}`]);
    try {
      const page = await openReadyPage(browser, workbench.url, null);
      assert.equal(await page.$eval('html', e => e.lang), c.lang);
      assert.equal(await page.$eval('#refresh-menu', e => e.textContent), c.refresh);
      const menus = await page.$$eval('button.open-menu', b => b.map(x => x.textContent));
      await openMenu(page, menus[0]);
      const below = await page.$$eval('button.open-menu', b => b.map(x => x.textContent));
      await openMenu(page, below[0]);
      assert.equal((await rowValue(page, 'pressure_damping')).text, c.damping, `the damping in ${c.lang}`);
      await checkAccessibility(page, `the ${c.lang} page`);
      await screenshot(page, `calibration-${c.lang}`);
      await page.close();
    } finally {
      await stopWorkbench(workbench);
    }
  }
  step('French and Japanese: words and number format');
}

await withBrowser(async (browser, stateFile) => {
  await english(browser, stateFile);
  await german(browser, stateFile);
  await otherLanguages(browser, stateFile);
  console.log('all browser checks passed');
});
