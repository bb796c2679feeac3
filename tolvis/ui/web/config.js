// The configuration dialog: upload the device's configuration to a dataset
// file (the browser downloads it), compare the device with a file the user
// chooses, download a file to the device after a review. The server does
// the work as `tolvis upload`, `compare` and `download` do; every text from
// the device or a file goes in as text (textContent), never as markup.
import { post } from './api.js';

// A configuration takes some kilobytes: larger files are refused unread.
const fileLimit = 512 * 1024;

const texts = {
  en: {
    open: 'Configuration', title: 'Configuration', upload: 'Upload to a file', file: 'Dataset file',
    compare: 'Compare with the device', review: 'Download to the device…', close: 'Close', cancel: 'Cancel',
    item: 'Item', device: 'Device', file_side: 'File', device_now: 'Device holds', will_send: 'Will send',
    outcome: 'Outcome', holds: 'Device holds now', absent: '(not in it)', working: 'Working…',
    uploaded: (n, name) => `Uploaded ${n} values to ${name}.`,
    choose: 'Choose a dataset file first.', too_large: n => `The file is too large (${n} bytes): a configuration takes some kilobytes.`,
    same: name => `The device holds the configuration of ${name}.`,
    differ: (n, name) => `${n} value${n === 1 ? '' : 's'} differ${n === 1 ? 's' : ''} between the device and ${name}`,
    nothing: name => `The device holds the values of ${name} already: nothing to send.`,
    send_title: n => `Send these ${n} value${n === 1 ? '' : 's'}?`, send: n => `Send these ${n} value${n === 1 ? '' : 's'}`,
    other_device: (id, tag) => `The file was taken from another device (${tag}, device ID ${id}).`,
    sent_title: 'Downloaded: what the device holds now', aborted: 'The device refused the download: ',
    interrupted: 'The download was interrupted; the lock was put back.', unchanged: n => `${n} value${n === 1 ? '' : 's'} equal already.`,
    outcomes: { written: 'written', refused: 'refused by the device', failed: 'failed', differs: 'the device holds another value', not_written: 'not written', unknown: 'outcome unknown' },
  },
  de: {
    open: 'Konfiguration', title: 'Konfiguration', upload: 'In eine Datei hochladen', file: 'Datensatzdatei',
    compare: 'Mit dem Gerät vergleichen', review: 'In das Gerät laden…', close: 'Schließen', cancel: 'Abbrechen',
    item: 'Eintrag', device: 'Gerät', file_side: 'Datei', device_now: 'Gerät hat', will_send: 'Wird gesendet',
    outcome: 'Ergebnis', holds: 'Gerät hat jetzt', absent: '(nicht enthalten)', working: 'Bitte warten…',
    uploaded: (n, name) => `${n} Werte in ${name} hochgeladen.`,
    choose: 'Bitte zuerst eine Datensatzdatei wählen.', too_large: n => `Die Datei ist zu groß (${n} Bytes): eine Konfiguration hat einige Kilobytes.`,
    same: name => `Das Gerät hat die Konfiguration aus ${name}.`,
    differ: (n, name) => `${n} ${n === 1 ? 'Wert unterscheidet' : 'Werte unterscheiden'} sich zwischen dem Gerät und ${name}`,
    nothing: name => `Das Gerät hat die Werte aus ${name} bereits: nichts zu senden.`,
    send_title: n => `Diese ${n} ${n === 1 ? 'Wert' : 'Werte'} senden?`, send: n => `Diese ${n} ${n === 1 ? 'Wert' : 'Werte'} senden`,
    other_device: (id, tag) => `Die Datei stammt von einem anderen Gerät (${tag}, Geräte-ID ${id}).`,
    sent_title: 'Geladen: was das Gerät jetzt hat', aborted: 'Das Gerät hat das Laden abgelehnt: ',
    interrupted: 'Das Laden wurde unterbrochen; der Schreibschutz wurde wiederhergestellt.', unchanged: n => `${n} ${n === 1 ? 'Wert' : 'Werte'} bereits gleich.`,
    outcomes: { written: 'geschrieben', refused: 'vom Gerät abgelehnt', failed: 'fehlgeschlagen', differs: 'das Gerät hat einen anderen Wert', not_written: 'nicht geschrieben', unknown: 'Ausgang unbekannt' },
  },
  fr: {
    open: 'Configuration', title: 'Configuration', upload: 'Téléverser dans un fichier', file: 'Fichier de données',
    compare: 'Comparer avec l’appareil', review: 'Charger dans l’appareil…', close: 'Fermer', cancel: 'Annuler',
    item: 'Élément', device: 'Appareil', file_side: 'Fichier', device_now: 'Valeur actuelle', will_send: 'Sera envoyé',
    outcome: 'Résultat', holds: 'Valeur maintenant', absent: '(absent)', working: 'En cours…',
    uploaded: (n, name) => `${n} valeurs téléversées dans ${name}.`,
    choose: 'Choisissez d’abord un fichier de données.', too_large: n => `Le fichier est trop grand (${n} octets) : une configuration fait quelques kilo-octets.`,
    same: name => `L’appareil contient la configuration de ${name}.`,
    differ: (n, name) => `${n} valeur${n === 1 ? '' : 's'} diffère${n === 1 ? '' : 'nt'} entre l’appareil et ${name}`,
    nothing: name => `L’appareil contient déjà les valeurs de ${name} : rien à envoyer.`,
    send_title: n => `Envoyer ces ${n} valeur${n === 1 ? '' : 's'} ?`, send: n => `Envoyer ces ${n} valeur${n === 1 ? '' : 's'}`,
    other_device: (id, tag) => `Le fichier provient d’un autre appareil (${tag}, ID appareil ${id}).`,
    sent_title: 'Chargé : ce que l’appareil contient', aborted: 'L’appareil a refusé le chargement : ',
    interrupted: 'Le chargement a été interrompu ; le verrou a été remis.', unchanged: n => `${n} valeur${n === 1 ? '' : 's'} déjà égale${n === 1 ? '' : 's'}.`,
    outcomes: { written: 'écrit', refused: 'refusé par l’appareil', failed: 'échec', differs: 'l’appareil contient une autre valeur', not_written: 'non écrit', unknown: 'résultat inconnu' },
  },
  ja: {
    open: '設定', title: '設定', upload: 'ファイルにアップロード', file: 'データセットファイル',
    compare: 'デバイスと比較', review: 'デバイスへダウンロード…', close: '閉じる', cancel: 'キャンセル',
    item: '項目', device: 'デバイス', file_side: 'ファイル', device_now: '現在の値', will_send: '送信する値',
    outcome: '結果', holds: 'デバイスの現在の値', absent: '（なし）', working: '処理中…',
    uploaded: (n, name) => `${n} 件の値を ${name} にアップロードしました。`,
    choose: '先にデータセットファイルを選んでください。', too_large: n => `ファイルが大きすぎます（${n} バイト）：設定は数キロバイトです。`,
    same: name => `デバイスは ${name} の設定と同じです。`,
    differ: (n, name) => `デバイスと ${name} で ${n} 件の値が異なります`,
    nothing: name => `デバイスは既に ${name} の値です：送信するものはありません。`,
    send_title: n => `これら ${n} 件の値を送信しますか？`, send: n => `${n} 件の値を送信`,
    other_device: (id, tag) => `このファイルは別のデバイス（${tag}、デバイスID ${id}）のものです。`,
    sent_title: 'ダウンロード済み：デバイスの現在の値', aborted: 'デバイスがダウンロードを拒否しました：',
    interrupted: 'ダウンロードは中断されました。書込保護は元に戻しました。', unchanged: n => `${n} 件は既に同じです。`,
    outcomes: { written: '書込済み', refused: 'デバイスが拒否', failed: '失敗', differs: 'デバイスの値が異なる', not_written: '未書込', unknown: '結果不明' },
  },
};

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined && text !== null) node.textContent = text;
  if (className) node.className = className;
  return node;
}

function button(id, text, className) {
  const node = element('button', text, className);
  node.type = 'button';
  node.id = id;
  return node;
}

export class ConfigDialog {
  // `changed` is called after a download: the page reads what it shows again.
  constructor(language, opener, changed) {
    this.words = texts[language] ?? texts.en;
    this.changed = changed;
    this.reviewId = null;
    this.lastDownload = null;
    const w = this.words;
    const dialog = element('dialog');
    dialog.id = 'config-dialog';
    dialog.setAttribute('aria-labelledby', 'config-title');
    const title = element('h2', w.title);
    title.id = 'config-title';
    const chooser = element('input');
    chooser.type = 'file';
    chooser.id = 'config-file';
    chooser.accept = '.json,application/json';
    const label = element('label', w.file);
    label.htmlFor = 'config-file';
    const actions = element('div', null, 'config-actions');
    this.upload = button('config-upload', w.upload);
    this.compare = button('config-compare', w.compare);
    this.review = button('config-review', w.review);
    const choose = element('div', null, 'config-file');
    choose.append(label, chooser);
    actions.append(this.upload, choose, this.compare, this.review);
    this.note = element('p', null, 'config-note');
    this.note.id = 'config-note';
    this.note.setAttribute('role', 'status');
    this.problem = element('p', null, 'problem');
    this.problem.id = 'config-problem';
    this.problem.setAttribute('role', 'alert');
    this.resultTitle = element('h3');
    this.resultTitle.id = 'config-result-title';
    this.table = element('table', null, 'review config');
    this.table.id = 'config-table';
    this.table.setAttribute('aria-labelledby', 'config-result-title');
    this.table.hidden = true;
    this.head = element('tr');
    this.rows = element('tbody');
    this.rows.id = 'config-rows';
    const thead = element('thead');
    thead.append(this.head);
    this.table.append(thead, this.rows);
    this.send = button('config-send', '', 'primary');
    this.send.hidden = true;
    this.close = button('config-close', w.close);
    const buttons = element('div', null, 'buttons');
    buttons.append(this.send, this.close);
    dialog.append(title, actions, this.note, this.problem, this.resultTitle, this.table, buttons);
    document.body.append(dialog);
    this.dialog = dialog;
    this.chooser = chooser;

    opener.textContent = w.open;
    opener.addEventListener('click', () => { this.clear(); dialog.showModal(); });
    this.upload.addEventListener('click', () => this.work(() => this.uploadFile()));
    this.compare.addEventListener('click', () => this.work(() => this.compareFile()));
    this.review.addEventListener('click', () => this.work(() => this.reviewFile()));
    this.send.addEventListener('click', () => this.work(() => this.sendReviewed()));
    this.close.addEventListener('click', () => dialog.close());
    chooser.addEventListener('change', () => this.clear());
  }

  clear() {
    this.reviewId = null;
    this.note.textContent = '';
    this.problem.textContent = '';
    this.resultTitle.textContent = '';
    this.resultTitle.hidden = true;
    this.table.hidden = true;
    this.send.hidden = true;
    this.close.textContent = this.words.close;
    this.dialog.dataset.state = 'ready';
  }

  // One request at a time; its failure shown in the dialog.
  async work(task) {
    const controls = [this.upload, this.compare, this.review, this.send];
    controls.forEach(c => { c.disabled = true; });
    this.dialog.setAttribute('aria-busy', 'true');
    this.problem.textContent = '';
    this.note.textContent = this.words.working;
    try {
      await task();
    } catch (error) {
      this.clear();
      this.problem.textContent = String(error.message ?? error);
      this.dialog.dataset.state = 'problem';
    } finally {
      controls.forEach(c => { c.disabled = false; });
      this.dialog.setAttribute('aria-busy', 'false');
    }
  }

  showTable(title, columns, rows) {
    this.resultTitle.textContent = title;
    this.resultTitle.hidden = !title;
    this.head.replaceChildren(...columns.map(text => { const th = element('th', text); th.scope = 'col'; return th; }));
    this.rows.replaceChildren(...rows.map(({ name, cells, className }) => {
      const row = element('tr', null, className);
      row.dataset.name = name;
      cells.forEach((text, i) => {
        const cell = element(i === 0 ? 'th' : 'td', text);
        if (i === 0) cell.scope = 'row';
        row.append(cell);
      });
      return row;
    }));
    this.table.hidden = rows.length === 0;
  }

  async uploadFile() {
    this.clear();
    const answer = await post('/api/config/upload', {});
    if (this.lastDownload) URL.revokeObjectURL(this.lastDownload);
    this.lastDownload = URL.createObjectURL(new Blob([answer.text], { type: 'application/json' }));
    const link = element('a');
    link.href = this.lastDownload;
    link.download = answer.file_name;
    link.hidden = true;
    this.dialog.append(link);
    link.click();
    link.remove();
    this.note.textContent = this.words.uploaded(answer.values, answer.file_name);
    this.dialog.dataset.state = 'uploaded';
  }

  async chosenFile() {
    const file = this.chooser.files[0];
    if (!file) throw new Error(this.words.choose);
    if (file.size > fileLimit) throw new Error(this.words.too_large(file.size));
    return { name: file.name, text: await file.text() };
  }

  fileNote(file) {
    return file.other_device ? this.words.other_device(file.device_id, file.tag) : '';
  }

  async compareFile() {
    const chosen = await this.chosenFile();
    this.clear();
    const answer = await post('/api/config/compare', chosen);
    const w = this.words;
    const differences = answer.differences;
    this.note.textContent = [differences.length === 0 ? w.same(answer.file.name) : '', this.fileNote(answer.file)]
      .filter(Boolean).join(' ');
    this.showTable(differences.length ? w.differ(differences.length, answer.file.name) : '', [w.item, w.device, w.file_side],
      differences.map(d => ({ name: d.name, cells: [d.label, d.device ?? w.absent, d.file ?? w.absent] })));
    this.dialog.dataset.state = 'compared';
  }

  async reviewFile() {
    const chosen = await this.chosenFile();
    this.clear();
    const answer = await post('/api/config/review', chosen);
    const w = this.words;
    const items = answer.items;
    this.reviewId = answer.review;
    this.note.textContent = [items.length === 0 ? w.nothing(answer.file.name) : '', this.fileNote(answer.file)]
      .filter(Boolean).join(' ');
    this.showTable(items.length ? w.send_title(items.length) : '', [w.item, w.device_now, w.will_send],
      items.map(i => ({ name: i.name, cells: [i.label, i.from, i.to] })));
    this.send.hidden = this.reviewId === null;
    this.send.textContent = w.send(items.length);
    this.close.textContent = w.cancel;
    this.dialog.dataset.state = this.reviewId === null ? 'nothing-to-send' : 'review';
    if (this.reviewId !== null) this.send.focus();
  }

  async sendReviewed() {
    const review = this.reviewId;
    this.reviewId = null;
    this.send.hidden = true;
    let answer;
    try {
      answer = await post('/api/config/download', { review });
    } finally {
      this.changed();
    }
    const w = this.words;
    this.clear();
    const problems = [answer.aborted ? w.aborted + answer.aborted : '', ...answer.failures,
      answer.interrupted ? w.interrupted : ''];
    this.problem.textContent = problems.filter(Boolean).join(' ');
    this.note.textContent = answer.unchanged ? w.unchanged(answer.unchanged) : '';
    this.showTable(answer.items.length ? w.sent_title : '', [w.item, w.outcome, w.holds],
      answer.items.map(i => ({
        name: i.name,
        cells: [i.label, [w.outcomes[i.outcome] ?? i.outcome, i.message].filter(Boolean).join(' – '), i.holds ?? ''],
        className: `outcome-${i.outcome}`,
      })));
    this.dialog.dataset.state = answer.ok ? 'sent' : 'sent-with-problems';
  }
}
