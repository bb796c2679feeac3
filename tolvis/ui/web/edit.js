// The control that edits one value: a selection for an enumeration, a
// number with its limits and unit, a text with its length. The value is
// entered as the device shows it (the language's decimal mark); the server
// checks it in the review.
let editors = 0;

function hint(text) {
  const node = document.createElement('span');
  node.className = 'hint';
  node.id = `hint-${++editors}`;
  node.textContent = text;
  return node;
}

function selection(entry, pending) {
  const select = document.createElement('select');
  for (const option of entry.edit.options) {
    const node = document.createElement('option');
    node.value = String(option.value);
    node.textContent = option.text;
    select.append(node);
  }
  select.value = pending ?? String(entry.value ?? '');
  return { control: select, original: String(entry.value ?? ''), note: null };
}

function field(entry, words, pending) {
  const input = document.createElement('input');
  input.type = 'text';
  input.autocomplete = 'off';
  input.spellcheck = false;
  const original = entry.read ? entry.text : '';
  input.value = pending ?? original;
  let note = null;
  if (entry.edit.kind === 'number') {
    input.inputMode = 'decimal';
    const min = entry.edit.min?.text, max = entry.edit.max?.text;
    const limits = min !== undefined && max !== undefined ? words.limits(min, max) : '';
    note = [limits, entry.unit].filter(Boolean).join(' ');
  } else if (entry.edit.max_length) {
    input.maxLength = entry.edit.max_length;
    note = words.length(entry.edit.max_length);
  }
  return { control: input, original, note };
}

export function editorFor(entry, words, pending, changed) {
  const made = entry.edit.kind === 'select' ? selection(entry, pending) : field(entry, words, pending);
  const { control, original, note } = made;
  control.setAttribute('aria-label', `${words.editing}: ${entry.label}`);
  control.className = 'editor';
  control.dataset.name = entry.name;
  const node = document.createElement('span');
  node.className = 'editing';
  node.append(control);
  if (note) {
    const help = hint(note);
    control.setAttribute('aria-describedby', help.id);
    node.append(' ', help);
  }
  const report = () => changed(control.value === original ? null : control.value);
  control.addEventListener('change', report);
  control.addEventListener('input', report);
  return { node, focus: () => control.focus() };
}
