// A method's dialogs as the server sends them (events "method"): a message
// to acknowledge, a selection, an entry, a timed wait; Abort at every step
// (Escape too). Prompts are device texts: set as text only.
import { post } from './api.js';

const $ = id => document.getElementById(id);

export class MethodDialog {
  constructor(words, showProblem, ended) {
    this.words = words;
    this.showProblem = showProblem;
    this.ended = ended;
    this.step = null;
    this.kind = null;
    this.label = '';
    const dialog = $('method-dialog');
    $('method-ok').textContent = words.ok;
    $('method-cancel').textContent = words.cancel;
    $('method-abort').textContent = words.abort;
    $('method-close').textContent = words.close;
    $('method-ok').addEventListener('click', () => this.answerOk());
    $('method-cancel').addEventListener('click', () => this.answer({ kind: 'cancelled' }));
    $('method-abort').addEventListener('click', () => this.answer({ kind: 'aborted' }));
    $('method-close').addEventListener('click', () => dialog.close());
    dialog.addEventListener('cancel', event => {
      if (this.step !== null) { event.preventDefault(); this.answer({ kind: 'aborted' }); }
    });
  }

  async start(name, label) {
    this.label = label;
    try {
      await post('/api/method', { name });
    } catch (error) {
      this.showProblem(error);
    }
  }

  buttons(shown) {
    for (const id of ['method-ok', 'method-cancel', 'method-abort', 'method-close']) $(id).hidden = !shown.includes(id);
  }

  show(event) {
    const dialog = $('method-dialog');
    const controls = $('method-controls');
    $('method-title').textContent = this.label || event.name;
    if (event.state === 'ended') {
      this.step = null;
      const outcome = event.outcome ?? {};
      const text = [this.words.ends[outcome.end] ?? outcome.end, outcome.reason, outcome.abort_path_failure];
      $('method-prompt').textContent = `${this.words.method_ended}: ${text.filter(Boolean).join(' – ')}`;
      dialog.dataset.state = `ended-${outcome.end}`;
      controls.replaceChildren();
      this.buttons(['method-close']);
      if (!dialog.open) dialog.showModal();
      $('method-close').focus();
      this.ended();
      return;
    }
    const shown = event.dialog;
    this.step = event.step;
    this.kind = shown.kind;
    dialog.dataset.state = `dialog-${shown.kind}`;
    dialog.dataset.step = String(event.step);
    $('method-prompt').textContent = shown.prompt;
    controls.replaceChildren();
    let focus = $('method-ok');
    if (shown.kind === 'select') {
      const select = document.createElement('select');
      select.id = 'method-choice';
      select.setAttribute('aria-labelledby', 'method-prompt');
      shown.options.forEach((text, i) => {
        const option = document.createElement('option');
        option.value = String(i);
        option.textContent = text;
        select.append(option);
      });
      controls.append(select);
      focus = select;
    } else if (shown.kind === 'entry') {
      const input = document.createElement('input');
      input.id = 'method-entry';
      input.type = 'text';
      // The present value is shown with its unit; the entry takes the number alone.
      input.placeholder = shown.value ?? '';
      input.setAttribute('aria-labelledby', 'method-prompt');
      input.addEventListener('keydown', e => { if (e.key === 'Enter') this.answerOk(); });
      controls.append(input);
      focus = input;
    } else if (shown.kind === 'delay') {
      controls.append(Object.assign(document.createElement('p'), { textContent: this.words.waiting(shown.seconds) }));
      focus = $('method-abort');
    }
    this.buttons(shown.kind === 'delay' ? ['method-abort']
      : shown.kind === 'entry' ? ['method-ok', 'method-cancel', 'method-abort'] : ['method-ok', 'method-abort']);
    if (!dialog.open) dialog.showModal();
    focus.focus();
  }

  answerOk() {
    if (this.kind === 'select') return this.answer({ kind: 'chosen', option: Number($('method-choice').value) });
    if (this.kind === 'entry') return this.answer({ kind: 'entered', text: $('method-entry').value });
    return this.answer({ kind: 'ok' });
  }

  async answer(answer) {
    if (this.step === null) return;
    const step = this.step;
    this.step = null;
    try {
      await post('/api/method/answer', { step, answer });
    } catch (error) {
      this.showProblem(error);
    }
  }
}
