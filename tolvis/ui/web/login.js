// The password page: the token was exchanged, the password opens the
// workbench. Its words are its own (it runs before the session, so in the
// browser's language), the answer's text set with textContent only.
const words = {
  en: { title: 'tolvis workbench', password: 'Password', log_in: 'Log in', wrong: 'Wrong password.',
    wait: s => `Too many wrong passwords: try again in ${s} s.`, failed: 'The workbench did not answer.' },
  de: { title: 'tolvis-Werkbank', password: 'Passwort', log_in: 'Anmelden', wrong: 'Falsches Passwort.',
    wait: s => `Zu viele falsche Passwörter: in ${s} s erneut versuchen.`, failed: 'Die Werkbank antwortet nicht.' },
  fr: { title: 'Atelier tolvis', password: 'Mot de passe', log_in: 'Se connecter', wrong: 'Mot de passe incorrect.',
    wait: s => `Trop de mots de passe incorrects : réessayez dans ${s} s.`, failed: 'L’atelier ne répond pas.' },
  ja: { title: 'tolvis ワークベンチ', password: 'パスワード', log_in: 'ログイン', wrong: 'パスワードが違います。',
    wait: s => `誤ったパスワードが多すぎます。${s} 秒後にもう一度お試しください。`, failed: 'ワークベンチが応答しません。' },
};

const language = (navigator.languages ?? [navigator.language]).map(l => l.slice(0, 2)).find(l => l in words) ?? 'en';
const w = words[language];
document.documentElement.lang = language;
document.title = w.title;
document.getElementById('login-title').textContent = w.title;
document.getElementById('password-label').textContent = w.password;
document.getElementById('login-button').textContent = w.log_in;

const form = document.getElementById('login-form');
const input = document.getElementById('password');
const message = document.getElementById('login-message');
input.focus();

form.addEventListener('submit', async event => {
  event.preventDefault();
  message.textContent = '';
  form.setAttribute('aria-busy', 'true');
  try {
    const response = await fetch('/api/login', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ password: input.value }),
    });
    if (response.ok) { location.replace('/'); return; }
    const answer = await response.json().catch(() => ({}));
    message.textContent = response.status === 429 ? w.wait(answer.retry_after_s) : response.status === 401 ? w.wrong : w.failed;
  } catch {
    message.textContent = w.failed;
  } finally {
    form.setAttribute('aria-busy', 'false');
  }
  input.value = '';
  input.focus();
});
