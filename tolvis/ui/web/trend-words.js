// The live trend view's own words in the workbench's languages.
const texts = {
  en: {
    open: 'Live trend', title: 'Live trend', window: 'Window', pause: 'Pause', resume: 'Resume', paused: 'paused',
    csv: 'Export CSV', svg: 'Export SVG', close: 'Close trend', latest: 'Latest values', variable: 'Variable',
    value: 'Value', status: 'Device status', no_status: 'no status bits set', not_read: 'not read', now: 'now',
    ago: t => `${t} ago`, waiting: 'waiting for the first reading…',
    windows: { 60: '1 min', 600: '10 min', 3600: '1 h', 28800: '8 h' },
    summary: (unit, latest, n, span, ranges) =>
      `Trend in ${unit}, ${n} readings over ${span}. Latest: ${latest}.${ranges ? ` Range lines: ${ranges}.` : ''}`,
  },
  de: {
    open: 'Live-Verlauf', title: 'Live-Verlauf', window: 'Zeitraum', pause: 'Anhalten', resume: 'Fortsetzen', paused: 'angehalten',
    csv: 'Als CSV exportieren', svg: 'Als SVG exportieren', close: 'Verlauf schließen', latest: 'Neueste Werte', variable: 'Variable',
    value: 'Wert', status: 'Gerätestatus', no_status: 'keine Statusbits gesetzt', not_read: 'nicht gelesen', now: 'jetzt',
    ago: t => `vor ${t}`, waiting: 'warte auf den ersten Wert…',
    windows: { 60: '1 min', 600: '10 min', 3600: '1 h', 28800: '8 h' },
    summary: (unit, latest, n, span, ranges) =>
      `Verlauf in ${unit}, ${n} Werte über ${span}. Neueste: ${latest}.${ranges ? ` Bereichslinien: ${ranges}.` : ''}`,
  },
  fr: {
    open: 'Tendance en direct', title: 'Tendance en direct', window: 'Durée', pause: 'Pause', resume: 'Reprendre', paused: 'en pause',
    csv: 'Exporter en CSV', svg: 'Exporter en SVG', close: 'Fermer la tendance', latest: 'Dernières valeurs', variable: 'Variable',
    value: 'Valeur', status: 'État de l’appareil', no_status: 'aucun bit d’état', not_read: 'non lu', now: 'maintenant',
    ago: t => `il y a ${t}`, waiting: 'en attente de la première lecture…',
    windows: { 60: '1 min', 600: '10 min', 3600: '1 h', 28800: '8 h' },
    summary: (unit, latest, n, span, ranges) =>
      `Tendance en ${unit}, ${n} lectures sur ${span}. Dernières : ${latest}.${ranges ? ` Lignes de plage : ${ranges}.` : ''}`,
  },
  ja: {
    open: 'ライブトレンド', title: 'ライブトレンド', window: '表示期間', pause: '一時停止', resume: '再開', paused: '一時停止中',
    csv: 'CSV で書き出し', svg: 'SVG で書き出し', close: 'トレンドを閉じる', latest: '最新の値', variable: '変数',
    value: '値', status: 'デバイス状態', no_status: '状態ビットなし', not_read: '未読', now: '現在',
    ago: t => `${t}前`, waiting: '最初の読取を待っています…',
    windows: { 60: '1分', 600: '10分', 3600: '1時間', 28800: '8時間' },
    summary: (unit, latest, n, span, ranges) =>
      `${unit} のトレンド、${span}で ${n} 回の読取。最新：${latest}。${ranges ? `範囲線：${ranges}。` : ''}`,
  },
};

export function trendWordsFor(language) {
  return texts[language] ?? texts.en;
}
