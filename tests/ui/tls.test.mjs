// The workbench beyond loopback in a real browser: HTTPS with a certificate
// made here by the openssl command, the password page after the token, the
// wrong password refused, the right one opens the workbench and its
// measured value. 127.0.0.2 takes the path of a listener on the plant
// network (only 127.0.0.1, [::1] and localhost count as this computer
// only). The browser is told to accept the certificate made here.
// Usage: node tls.test.mjs TOLVIS SCREENSHOT_DIR CHROMIUM
// Every wait is bounded; nothing is asserted about time.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { bound, checkAccessibility, chromium, rowValue, screenshot, step, stopWorkbench, tolvis, within } from './harness.mjs';

const host = '127.0.0.2';
const password = 'plant floor 7';

function openssl(args, input) {
  const run = spawnSync('openssl', args, { input, timeout: bound });
  assert.equal(run.status, 0, `openssl ${args[0]}: ${run.stderr}`);
  return run.stdout;
}

function makeFiles(folder) {
  const cert = path.join(folder, 'cert.pem'), key = path.join(folder, 'key.pem'), hash = path.join(folder, 'password');
  openssl(['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2',
    '-subj', `/CN=${host}`, '-addext', `subjectAltName=IP:${host}`, '-keyout', key, '-out', cert]);
  chmodSync(key, 0o600);
  writeFileSync(hash, openssl(['passwd', '-6', '-stdin'], password), { mode: 0o600 });
  return ['--tls-cert', cert, '--tls-key', key, '--password-file', hash];
}

async function start(folder) {
  const args = ['--device', `sim:${path.join(folder, 'transmitter.json')}`, 'ui', '--listen', `${host}:0`, '--poll', '0.2',
    ...makeFiles(folder)];
  const child = spawn(tolvis, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stderr.on('data', d => process.stderr.write(d));
  const url = await within(new Promise((resolve, reject) => {
    child.stdout.on('data', data => {
      output += data;
      const found = output.match(/open (https:\/\/127\.0\.0\.2:\d+\/\?token=[0-9a-f]+)/);
      if (found) resolve(found[1]);
    });
    child.on('exit', code => reject(new Error(`tolvis ui ended (${code}) before it listened: ${output}`)));
  }), 'URL from tolvis ui');
  const exited = new Promise(resolve => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, url, exited };
}

async function logIn(page, workbench) {
  await page.goto(workbench.url, { timeout: bound });
  await page.waitForSelector('#password', { timeout: bound });
  assert.equal(new URL(page.url()).pathname, '/login', 'the token leads to the password page');
  assert.equal(await page.$eval('label[for="password"]', l => l.textContent), 'Password');
  await checkAccessibility(page, 'the password page');
  await screenshot(page, 'login');
  await page.type('#password', 'not the password');
  await page.click('#login-button');
  await page.waitForFunction(() => document.querySelector('#login-message').textContent !== '', { timeout: bound });
  assert.equal(await page.$eval('#login-message', m => m.textContent), 'Wrong password.');
  assert.equal(await page.$eval('#password', i => i.value), '', 'the wrong password is cleared');
  await checkAccessibility(page, 'the password page with its refusal');
  await screenshot(page, 'login-wrong-password');
  step('the password page: labelled, axe-clean, a wrong password refused');
  await page.type('#password', password);
  await Promise.all([page.waitForNavigation({ timeout: bound }), page.keyboard.press('Enter')]);
}

async function main() {
  const folder = mkdtempSync(path.join(tmpdir(), 'tolvis-ui-tls-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--ignore-certificate-errors', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
    timeout: bound,
  });
  let workbench;
  try {
    workbench = await start(folder);
    const page = await browser.newPage();
    await page.setViewport({ width: 1366, height: 900 });
    await logIn(page, workbench);
    await page.waitForSelector('body[data-ready="true"]', { timeout: bound });
    assert.equal(new URL(page.url()).pathname, '/');
    const session = (await page.cookies()).find(c => c.name === 'tolvis_session');
    assert.ok(session, 'a session cookie after the password');
    assert.deepEqual([session.secure, session.httpOnly, session.sameSite], [true, true, 'Strict']);
    await page.waitForFunction(() => document.querySelector('#live-value').textContent !== '', { timeout: bound });
    const measured = await rowValue(page, 'measured_parameter');
    assert.match(measured.text, /^\d/, 'the measured value is shown');
    assert.equal(measured.unit, 'bar');
    await screenshot(page, 'tls-root-menu');
    step(`over HTTPS after the password: measured_parameter = ${measured.text} ${measured.unit}, Secure session cookie`);
  } finally {
    await browser.close();
    if (workbench) await stopWorkbench(workbench);
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
