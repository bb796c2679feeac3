// The workbench page: the device's header with live values and status, the
// menus with values, edits reviewed before anything is sent. Every text from
// the device goes in as text (textContent), never as markup.
import { get, post } from './api.js';
import { wordsFor } from './i18n.js';
import { editorFor } from './edit.js';
import { Trend } from './trend.js';
import { TrendView } from './trendview.js';
import { MethodDialog } from './method.js';
import { ConfigDialog } from './config.js';

const $ = id => document.getElementById(id);
let words = wordsFor('en');
let device = null;
const path = [];            // the menus opened, root first: {name, label}
const shown = new Map();    // variable name -> {row, entry, readAt}
const edits = new Map();    // variable name -> {text, label}
let reviewId = null;
let methods = null;
const trend = new Trend(document.getElementById('trend'), document.getElementById('trend-line'));

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined && text !== null) node.textContent = text;
  if (className) node.className = className;
  return node;
}

function showProblem(error) {
  $('problem').textContent = error ? String(error.message ?? error) : '';
}

function setStaticWords() {
  document.documentElement.lang = device.language;
  $('title-word').textContent = words.device;
  $('report-link').textContent = words.report;
  $('status').setAttribute('aria-label', words.status_word);
  $('path-nav').setAttribute('aria-label', words.path);
  $('refresh-menu').textContent = words.refresh;
  $('col-item').textContent = words.item;
  $('col-value').textContent = words.value;
  $('col-age').textContent = words.age;
  $('col-action').textContent = words.action;
  $('review-button').textContent = words.review;
  $('discard-button').textContent = words.discard;
  $('review-col-item').textContent = words.item;
  $('review-col-from').textContent = words.from;
  $('review-col-to').textContent = words.to;
  $('review-col-note').textContent = words.note;
  $('close-review').textContent = words.cancel;
}

function showIdentity() {
  const identity = device.identity;
  $('tag').textContent = identity.tag ?? '';
  document.title = `${identity.tag ?? ''} – tolvis`;
  const list = $('identity');
  list.replaceChildren();
  for (const key of ['maker', 'model', 'revision', 'device_id', 'link']) {
    const group = element('div');
    group.append(element('dt', words[key]), element('dd', identity[key] ?? words.not_read));
    list.append(group);
  }
}

function showStatus(status) {
  const light = $('status-light');
  light.dataset.severity = status.severity;
  let summary = status.summary ?? '';
  if (status.lock_released) summary += ` · ${words.lock_released}`;
  $('status-summary').textContent = `${words.status_word}: ${summary}`;
  const list = $('status-conditions');
  list.replaceChildren(...(status.conditions ?? []).map(c => element('li', c.text, `condition ${c.severity}`)));
}

function flash(node) {
  node.classList.remove('changed');
  void node.offsetWidth;  // restarts the animation
  node.classList.add('changed');
}

function showLive(live) {
  if (live.error) { showProblem(live.error); return; }
  const value = live.value;
  $('live-label').textContent = value.label;
  const output = $('live-value');
  const text = value.read ? value.text : words.not_read;
  if (output.textContent !== text) { if (output.textContent) flash(output); output.textContent = text; }
  $('live-unit').textContent = value.unit ?? '';
  if (value.read && typeof value.value === 'number') trend.add(value.value, value.text, value.label, words);
  showStatus(live.status);
  if (shown.has(value.name)) updateValue(value);
}

function ageText(entry, readAt) {
  if (!entry.read) return words.not_read;
  const age = entry.age_s + (performance.now() - readAt) / 1000;
  return `${Math.max(0, Math.round(age))} ${words.seconds}`;
}

function valueCell(entry) {
  const cell = element('td', null, 'value');
  const value = element('span', entry.read ? entry.text : words.not_read, entry.read ? 'text' : 'text not-read');
  cell.append(value);
  if (entry.read && entry.unit) cell.append(' ', element('span', entry.unit, 'unit'));
  if (!entry.read && entry.problem) cell.append(element('span', entry.problem, 'why'));
  if (entry.read && entry.device_status_text?.length)
    cell.append(element('span', `${words.status_word}: ${entry.device_status_text.join(', ')}`, 'value-status'));
  return cell;
}

function updateValue(entry) {
  const known = shown.get(entry.name);
  if (!known) return;
  const merged = { ...known.entry, ...entry, label: known.entry.label, read_only: known.entry.read_only,
                   edit: known.entry.edit };
  const before = known.entry.read ? known.entry.text : null;
  const cell = valueCell(merged);
  known.row.children[1].replaceWith(cell);
  known.entry = merged;
  known.readAt = performance.now();
  known.row.children[2].textContent = ageText(merged, known.readAt);
  if (before !== null && merged.read && merged.text !== before) flash(cell);
}

function variableRow(entry) {
  const row = element('tr', null, 'variable');
  row.dataset.name = entry.name;
  const head = element('th', entry.label);
  head.scope = 'row';
  const action = element('td', null, 'action');
  if (!entry.read_only && entry.edit) {
    const button = element('button', words.edit);
    button.type = 'button';
    button.setAttribute('aria-label', `${words.edit}: ${entry.label}`);
    button.addEventListener('click', () => startEdit(entry.name));
    action.append(button);
  } else if (entry.read_only) {
    action.append(element('span', words.read_only, 'muted'));
  }
  const readAt = performance.now();
  row.append(head, valueCell(entry), element('td', ageText(entry, readAt), 'age'), action);
  shown.set(entry.name, { row, entry, readAt });
  return row;
}

function otherRow(entry) {
  const row = element('tr', null, entry.kind);
  const head = element('th');
  head.scope = 'row';
  const action = element('td', null, 'action');
  if (entry.kind === 'menu') {
    const button = element('button', entry.label, 'open-menu');
    button.type = 'button';
    button.addEventListener('click', () => openMenu({ name: entry.name, label: entry.label }, true));
    head.append(button);
  } else {
    head.textContent = entry.label;
    if (entry.kind === 'method') {
      const button = element('button', words.run);
      button.type = 'button';
      button.setAttribute('aria-label', `${words.run}: ${entry.label}`);
      button.addEventListener('click', () => methods.start(entry.name, entry.label));
      action.append(button);
    }
  }
  row.append(head, element('td'), element('td'), action);
  return row;
}

function startEdit(name) {
  const known = shown.get(name);
  if (!known) return;
  const cell = known.row.children[1];
  const editor = editorFor(known.entry, words, edits.get(name)?.text, text => {
    if (text === null) edits.delete(name); else edits.set(name, { text, label: known.entry.label });
    showPending();
  });
  cell.replaceChildren(editor.node);
  editor.focus();
}

function showPending() {
  const count = edits.size;
  $('pending').hidden = count === 0;
  $('pending-count').textContent = words.pending(count);
}

function showPath() {
  const list = $('path');
  list.replaceChildren(...path.map((menu, i) => {
    const item = element('li');
    if (i === path.length - 1) {
      item.append(element('span', menu.label));
      item.lastChild.setAttribute('aria-current', 'page');
    } else {
      const button = element('button', menu.label, 'crumb');
      button.type = 'button';
      button.addEventListener('click', () => { path.length = i; openMenu(menu, true); });
      item.append(button);
    }
    return item;
  }));
}

function showMenu(menu) {
  shown.clear();
  $('menu-title').textContent = menu.label || menu.name;
  $('entries').replaceChildren(...menu.entries.map(e => (e.kind === 'variable' ? variableRow(e) : otherRow(e))));
}

let menuRequests = 0;  // only the menu asked for last is shown

async function openMenu(menu, push) {
  showProblem(null);
  const request = ++menuRequests;
  $('menu').setAttribute('aria-busy', 'true');
  try {
    const answer = await get(`/api/menu?name=${encodeURIComponent(menu.name)}`);
    if (request !== menuRequests) return;
    if (push) path.push({ name: answer.name, label: answer.label || answer.name });
    showPath();
    showMenu(answer);
    $('menu-title').focus?.();
  } catch (error) {
    if (request === menuRequests) showProblem(error);
  } finally {
    if (request === menuRequests) $('menu').setAttribute('aria-busy', 'false');
  }
}

async function refreshMenu() {
  const current = path[path.length - 1];
  try {
    const answer = await post('/api/refresh', { name: current.name });
    for (const entry of answer.entries) if (entry.kind === 'variable') updateValue(entry);
  } catch (error) {
    showProblem(error);
  }
}

function reviewRow(cells, className) {
  const row = element('tr', null, className);
  cells.forEach((text, i) => {
    const cell = element(i === 0 ? 'th' : 'td', text);
    if (i === 0) cell.scope = 'row';
    row.append(cell);
  });
  return row;
}

async function review() {
  showProblem(null);
  const list = [...edits].map(([name, edit]) => ({ name, text: edit.text }));
  try {
    const answer = await post('/api/review', { edits: list });
    reviewId = answer.review;
    $('review-title').textContent = words.review_title;
    $('review-col-from').textContent = words.from;
    $('review-col-to').textContent = words.to;
    $('review-items').replaceChildren(...answer.items.map(item => reviewRow([
      item.label ?? item.name,
      item.from ? `${item.from} ${item.unit ?? ''}`.trim() : words.not_read,
      item.problem ? item.text : `${item.to} ${item.unit ?? ''}`.trim(),
      item.problem ?? words.command(item.command),
    ], item.problem ? 'problem' : '')));
    $('review-note').textContent = answer.ok ? '' : words.nothing_sent;
    $('send-button').hidden = !answer.ok;
    $('send-button').textContent = words.send(answer.items.length);
    $('close-review').textContent = words.cancel;
    $('review').showModal();
  } catch (error) {
    showProblem(error);
  }
}

async function send() {
  $('send-button').disabled = true;
  try {
    const answer = await post('/api/send', { review: reviewId });
    reviewId = null;
    edits.clear();
    showPending();
    $('review-title').textContent = words.sent_title;
    $('review-col-from').textContent = words.note;
    $('review-col-to').textContent = words.from;
    $('review-items').replaceChildren(...answer.items.map(item => reviewRow([
      item.label ?? item.name,
      [words[item.outcome] ?? item.outcome, item.message, item.changed_by_device ? words.changed_by_device : '']
        .filter(Boolean).join(' – '),
      `${item.holds} ${item.unit ?? ''}`.trim(),
      item.read_back.map(r => `${r.name} = ${r.text} ${r.unit}`.trim()).join('; '),
    ], `outcome-${item.outcome}`)));
    $('review-note').textContent = '';
    $('send-button').hidden = true;
    $('close-review').textContent = words.close;
    await openMenu(path[path.length - 1], false);
    device = { ...device, ...(await get('/api/device')) };
    showIdentity();
  } catch (error) {
    $('review').close();
    showProblem(error);
  } finally {
    $('send-button').disabled = false;
  }
}

function listen() {
  const events = new EventSource('/api/events');
  events.addEventListener('live', event => showLive(JSON.parse(event.data)));
  events.addEventListener('method', event => methods.show(JSON.parse(event.data)));
}

function tickAges() {
  for (const known of shown.values()) known.row.children[2].textContent = ageText(known.entry, known.readAt);
}

async function start() {
  try {
    device = await get('/api/device');
  } catch (error) {
    showProblem(error);
    return;
  }
  words = wordsFor(device.language);
  setStaticWords();
  new TrendView($('trend-view'), $('trend-open'), device.language);
  methods = new MethodDialog(words, showProblem, () => openMenu(path[path.length - 1], false));
  new ConfigDialog(device.language, $('config-open'), async () => {
    await openMenu(path[path.length - 1], false);
    try {
      device = { ...device, ...(await get('/api/device')) };
      showIdentity();
      showStatus(device.status);
    } catch (error) {
      showProblem(error);
    }
  });
  showIdentity();
  showStatus(device.status);
  $('refresh-menu').addEventListener('click', refreshMenu);
  $('review-button').addEventListener('click', review);
  $('discard-button').addEventListener('click', () => { edits.clear(); showPending(); openMenu(path[path.length - 1], false); });
  $('send-button').addEventListener('click', send);
  $('close-review').addEventListener('click', () => $('review').close());
  await openMenu({ name: device.root_menu }, true);
  listen();
  setInterval(tickAges, 1000);
  document.body.dataset.ready = 'true';
}

start();
