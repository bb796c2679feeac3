// What every browser test of the workbench shares: starting and stopping
// `tolvis ui`, plain HTTP requests (Node's http module, a peer of our own),
// axe-core, screenshots, and the page's menus and editors.
// A test file is run as: node FILE.test.mjs TOLVIS SCREENSHOT_DIR CHROMIUM
// Every wait is bounded; nothing is asserted about time.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const [tolvis, screenshots, chromium] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
export const bound = 20000;  // the longest any one wait may take, in milliseconds

export function within(promise, what, ms = bound) {
  let timer;
  const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`no ${what} within ${ms} ms`)), ms); });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

export function step(text) { console.log(`ok - ${text}`); }

// Starts `tolvis ... ui --listen 127.0.0.1:0` and reads the URL it prints.
export async function startWorkbench(args) {
  const child = spawn(tolvis, [...args, 'ui', '--listen', '127.0.0.1:0', '--poll', '0.2'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stderr.on('data', d => process.stderr.write(d));
  const url = await within(new Promise((resolve, reject) => {
    child.stdout.on('data', data => {
      output += data;
      const found = output.match(/open (http:\/\/127\.0\.0\.1:(\d+)\/\?token=[0-9a-f]+)/);
      if (found) resolve(found[1]);
    });
    child.on('exit', code => reject(new Error(`tolvis ui ended (${code}) before it listened: ${output}`)));
  }), 'URL from tolvis ui');
  const port = Number(new URL(url).port);
  const exited = new Promise(resolve => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, url, port, authority: `127.0.0.1:${port}`, exited };
}

export async function stopWorkbench(workbench) {
  workbench.child.kill('SIGTERM');
  const { code } = await within(workbench.exited, 'end of tolvis ui after SIGTERM');
  assert.equal(code, 0, 'tolvis ui ends cleanly on SIGTERM');
}

// One plain HTTP request; `headers` replace the defaults (Host included).
export function request(port, { method = 'GET', path: target = '/', headers = {}, body } = {}) {
  return within(new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers, setHost: false }, res => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', chunk => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  }), `answer to ${method} ${target}`);
}

export async function checkAccessibility(page, what) {
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document));
  const problems = result.violations.map(v => `${v.id}: ${v.help} (${v.nodes.map(n => n.target.join(' ')).join(', ')})`);
  assert.deepEqual(problems, [], `axe finds no violations on ${what}`);
  step(`axe: no violations on ${what}`);
}

export async function screenshot(page, name) {
  await page.screenshot({ path: path.join(screenshots, `${name}.png`), fullPage: true });
}

export const menuTitle = page => page.$eval('#menu-title', e => e.textContent);

export async function openMenu(page, label) {
  const clicked = await page.evaluate(text => {
    const button = [...document.querySelectorAll('button.open-menu, button.crumb')].find(b => b.textContent.trim() === text);
    if (button) button.click();
    return Boolean(button);
  }, label);
  assert.ok(clicked, `a button opens the menu ${label}`);
  await page.waitForFunction(text => document.querySelector('#menu-title').textContent === text &&
    document.querySelector('#menu').getAttribute('aria-busy') === 'false', { timeout: bound }, label);
}

export const rowValue = (page, name) => page.$eval(`tr[data-name="${name}"] td.value`, cell => ({
  text: cell.querySelector('.text')?.textContent, unit: cell.querySelector('.unit')?.textContent ?? '',
}));

export async function edit(page, name, text) {
  await page.click(`tr[data-name="${name}"] td.action button`);
  const input = await page.waitForSelector(`.editor[data-name="${name}"]`, { timeout: bound });
  await input.evaluate(e => e.select());
  await input.type(text);
}

// A new page at the workbench's URL, once the page says it is ready; at a
// laptop's size unless `viewport` is null (the browser's own size).
export async function openReadyPage(browser, url, viewport = { width: 1366, height: 900 }) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  await page.goto(url, { timeout: bound });
  await page.waitForSelector('body[data-ready="true"]', { timeout: bound });
  return page;
}

// Runs `test(browser, stateFile)` in a fresh headless chromium with a fresh
// scratch folder, and closes both whatever happens.
export async function withBrowser(test) {
  const directory = mkdtempSync(path.join(tmpdir(), 'tolvis-ui-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
    timeout: bound,
  });
  try {
    await test(browser, path.join(directory, 'transmitter.json'));
  } finally {
    await browser.close();
    rmSync(directory, { recursive: true, force: true });
  }
}
