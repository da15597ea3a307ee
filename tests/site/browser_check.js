// Opens a generated site from the file system in headless Chromium and
// reports what a person would see, one "key=value" line each, for
// site_browser_test.cc to check. Talks to Chromium over the DevTools
// protocol on a pipe (--remote-debugging-pipe), so it needs nothing but
// Node.js and the browser, and opens no network port.
//
//   node browser_check.js CHROMIUM SITE_DIR SCREENSHOT.png [paint]
//
// With "paint" it only opens the index page and reports its cards, the
// time to its first paint and to its load event (for measuring large
// sites).
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

const [chromium, siteDir, screenshot, mode] = process.argv.slice(2);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tessera-chromium-'));
const args = [
  '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--hide-scrollbars',
  '--user-data-dir=' + profile, '--remote-debugging-pipe', '--window-size=1280,900',
];
// Chromium's sandbox does not start as root; users are not root.
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
args.push('about:blank');
const browser = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];

let nextId = 1, pending = new Map(), listeners = [], buffer = '';
fromBrowser.on('data', (chunk) => {
  buffer += chunk.toString('utf8');
  let end;
  while ((end = buffer.indexOf('\0')) >= 0) {
    const msg = JSON.parse(buffer.slice(0, end));
    buffer = buffer.slice(end + 1);
    if (msg.id && pending.has(msg.id)) {
      const { resolve, reject } = pending.get(msg.id);
      pending.delete(msg.id);
      if (msg.error) reject(new Error(JSON.stringify(msg.error))); else resolve(msg.result);
    } else {
      listeners = listeners.filter((l) => !l(msg));
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}
function once(method) {
  return new Promise((resolve) => listeners.push((m) => (m.method === method ? (resolve(m.params), true) : false)));
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const out = [];
const report = (k, v) => out.push(k + '=' + String(v).replace(/\n/g, ' '));

async function main() {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const page = (m, p) => send(m, p, sessionId);
  const js = async (expr) => {
    const r = await page('Runtime.evaluate', { expression: expr, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(expr + ': ' + JSON.stringify(r.exceptionDetails));
    return r.result.value;
  };
  await page('Page.enable');
  await page('Runtime.enable');
  await page('Emulation.setDeviceMetricsOverride', { width: 1280, height: 900, deviceScaleFactor: 1, mobile: false });
  const open = async (url) => {
    const loaded = once('Page.loadEventFired');
    await page('Page.navigate', { url });
    await loaded;
  };

  await open(pathToFileURL(path.join(siteDir, 'index.html')).href);
  const visible = "document.querySelectorAll('#cards > .card:not([hidden])').length";
  report('cards', await js("document.querySelectorAll('#cards > .card').length"));
  if (mode === 'paint') {
    report('first_paint_ms', Math.round(await js(
      "(performance.getEntriesByName('first-contentful-paint')[0] || {startTime: -1}).startTime")));
    report('load_ms', Math.round(await js("performance.getEntriesByType('navigation')[0].loadEventStart")));
    const shot = await page('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(screenshot, Buffer.from(shot.data, 'base64'));
    return;
  }
  report('lazy', await js("Array.from(document.images).every(i => i.loading === 'lazy')"));
  report('first_paint_ms', Math.round(await js(
    "(performance.getEntriesByName('first-contentful-paint')[0] || {startTime: -1}).startTime")));
  const set = async (id, value, event) => {
    await js(`(() => { const e = document.getElementById('${id}'); e.value = ${JSON.stringify(value)};
      e.dispatchEvent(new Event('${event}')); })()`);
    await sleep(400);
  };
  await set('search', 'julia', 'input');
  report('search_julia', await js(visible));
  report('shown_text', await js("document.getElementById('shown').textContent"));
  report('address', await js('location.hash'));
  await set('search', 'gathered', 'input');
  report('search_source', await js(visible));
  await set('search', '', 'input');
  await set('status', 'error', 'change');
  report('status_error', await js(visible));
  report('error_message', await js("document.querySelector('#cards > .card:not([hidden]) .msg').textContent"));
  await set('status', 'same', 'change');
  report('status_same', await js(visible));
  await set('status', '', 'change');
  await set('form-file', '_j_dup.frm', 'change');
  report('form_file_twin', await js(visible));
  await set('form-file', '', 'change');
  report('all_again', await js(visible));
  // Every thumbnail on the first screen loads (waited for up to a few
  // seconds: a loaded machine loads them late).
  const firstScreen = `Array.from(document.images).filter(i => {
      const r = i.getBoundingClientRect(); return r.top < innerHeight && r.bottom > 0; })
    .every(i => i.complete && i.naturalWidth > 0)`;
  for (let waited = 0; waited < 5000 && !(await js(firstScreen)); waited += 50) await sleep(50);
  report('thumbs_loaded', await js(firstScreen));
  const shot = await page('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(screenshot, Buffer.from(shot.data, 'base64'));

  const okHref = await js("document.querySelector('.card[data-status=\"ok\"]').href");
  const errorHref = await js("document.querySelector('.card[data-status=\"error\"]').href");
  const sameHref = await js("document.querySelector('.card[data-status=\"same\"]').href");
  await open(okHref);
  report('entry_picture', await js(`(() => { const i = document.querySelector('img.pic.large');
      return i && i.complete ? i.naturalWidth + 'x' + i.naturalHeight : 'none'; })()`));
  report('entry_formula_lines', await js("document.querySelectorAll('pre.formula .line').length"));
  await open(errorHref);
  report('error_page_marked_line', await js("(document.querySelector('.line.bad .ln') || {}).textContent"));
  report('error_page_mark', await js("(document.querySelector('.mark') || {}).textContent"));
  await open(sameHref);
  report('same_page_links', await js("document.querySelectorAll('ul.same a').length"));
  await open(await js("document.querySelector('ul.same a').href"));
  report('same_link_opens', await js("document.querySelector('article').dataset.status"));

  // Views: the filter, a card that shows one, and its entry page. Pictures
  // are waited for (a loaded machine loads them late), up to a few seconds.
  const loaded = async (images) => {
    for (let waited = 0; waited < 5000; waited += 50) {
      if (await js(`Array.from(${images}).every(i => i.complete)`)) break;
      await sleep(50);
    }
    return js(`Array.from(${images}).map(i => i.complete ? i.naturalWidth + 'x' +
        i.naturalHeight : 'none').join(' ')`);
  };
  await open(pathToFileURL(path.join(siteDir, 'index.html')).href);
  await set('views', 'with', 'change');
  report('views_with', await js(visible));
  const viewCard = "document.querySelector('#cards > .card:not([hidden])')";
  report('view_card_text', await js(viewCard + ".querySelector('.view').textContent"));
  report('view_card_picture', await loaded(`[${viewCard}.querySelector('img')]`));
  const viewHref = await js(viewCard + '.href');
  const cardPicture = await js(viewCard + ".querySelector('img').getAttribute('src')");
  await set('views', 'without', 'change');
  report('views_without', await js(visible));
  await set('views', '', 'change');
  await open(viewHref);
  report('view_card_is_view', await js(`Array.from(document.querySelectorAll('li.view.shown img'))
      .some(i => i.getAttribute('src') === '../' + ${JSON.stringify(cardPicture)})`));
  report('entry_views', await js("document.querySelectorAll('ul.views li.view').length"));
  await js("Array.from(document.querySelectorAll('li.view img')).forEach(i => i.scrollIntoView())");
  report('entry_view_pictures', await loaded("document.querySelectorAll('li.view img')"));
  report('entry_view_keys', await js("document.querySelector('li.view pre.keys').textContent.split('\\n')[0]"));
}

const timer = setTimeout(() => { console.log('error=timed out'); browser.kill(); process.exit(1); }, 60000);
main().then(() => {
  console.log(out.join('\n'));
  clearTimeout(timer);
  send('Browser.close').catch(() => {});
  setTimeout(() => { browser.kill(); fs.rmSync(profile, { recursive: true, force: true }); process.exit(0); }, 500);
}, (e) => {
  console.log(out.join('\n'));
  console.log('error=' + e.message);
  browser.kill();
  process.exit(1);
});
