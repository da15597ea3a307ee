// The style sheet and the script every site shares. The index page may hold
// tens of thousands of cards: cards off the screen are left out of layout
// and painting (content-visibility), pictures load as they scroll into view,
// and the script only reads the cards' data attributes and sets `hidden`.
#include "site/site_pages.h"

namespace tessera::site {

// The view points at a literal, so it stays valid for the whole run. --thumb-width and
// --thumb-height are not set here: the pages must supply them. The 18px added to a column is the
// card's padding and border on both sides (2 * 8 + 2 * 1), so a 160px thumbnail needs 178px.
// [hidden] needs !important because .card sets display: flex, which would otherwise keep filtered
// cards visible. The size in contain-intrinsic-size stands in for cards not yet laid out, keeping
// the scroll bar roughly right. Line numbers (.ln) cannot be selected, so a copied formula comes
// without them.
std::string_view site_css() {
  return R"css(:root {
  --bg: #15171c; --panel: #1f232b; --line: #323846; --text: #e6e8ee; --dim: #9aa3b5;
  --accent: #7cc4ff; --error: #ff7b72; --blank: #8b949e; --same: #d2a8ff; --ok: #7ee787;
  color-scheme: dark;
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--text);
  font: 14px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
a { color: var(--accent); }
[hidden] { display: none !important; }
header { position: sticky; top: 0; z-index: 1; background: rgba(21, 23, 28, 0.96);
  border-bottom: 1px solid var(--line); padding: 10px 16px; }
h1 { font-size: 20px; margin: 0 0 2px; }
.summary { margin: 0 0 8px; color: var(--dim); }
.filters { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; }
.filters input, .filters select { background: var(--panel); color: var(--text);
  border: 1px solid var(--line); border-radius: 6px; padding: 6px 8px; font: inherit; }
.filters input { flex: 1 1 260px; max-width: 420px; }
#shown { color: var(--dim); margin-left: auto; }
#cards { display: grid; gap: 12px; padding: 16px;
  grid-template-columns: repeat(auto-fill, minmax(calc(var(--thumb-width) + 18px), 1fr)); }
.card { display: flex; flex-direction: column; gap: 2px; padding: 8px; text-decoration: none;
  color: var(--text); background: var(--panel); border: 1px solid var(--line); border-radius: 8px;
  content-visibility: auto; contain-intrinsic-size: auto calc(var(--thumb-height) + 108px); }
.card:hover, .card:focus { border-color: var(--accent); outline: none; }
.card .pic { display: block; width: var(--thumb-width); height: var(--thumb-height);
  max-width: 100%; object-fit: contain; background: #000; border-radius: 4px; margin-bottom: 4px;
  image-rendering: pixelated; }
.card .name { font-weight: 600; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.card .file, .card .src, .card .view { color: var(--dim); font-size: 12px; overflow: hidden;
  text-overflow: ellipsis; white-space: nowrap; }
.card .view b { color: var(--text); font-weight: 500; }
.card .view:not(.defaults) { display: flex; gap: 4px; }
.card .view .set { overflow: hidden; text-overflow: ellipsis; }
.card .view .n { flex: none; }
.view.defaults { font-style: italic; }
.card i, .meta i { font-style: normal; font-size: 11px; padding: 0 4px; border-radius: 3px;
  background: var(--line); color: var(--text); }
.st { align-self: flex-start; font-size: 11px; text-transform: uppercase; letter-spacing: 0.05em;
  padding: 1px 6px; border-radius: 3px; background: var(--line); color: var(--ok); }
.error .st, .st.error { color: var(--error); }
.blank .st, .st.blank { color: var(--blank); }
.same .st, .st.same { color: var(--same); }
.msg { color: var(--error); background: #2a1518 !important; padding: 8px; font-size: 12px;
  overflow: hidden; border: 1px solid #5c2b2e; }
.entry { padding: 12px 24px 40px; max-width: 1100px; }
.entry h1 { font-size: 24px; margin-top: 8px; }
.entry h2 { font-size: 16px; margin: 20px 0 6px; color: var(--dim); }
.meta { color: var(--dim); margin: 0 0 12px; }
figure { margin: 0; }
.pic.large { display: block; max-width: 100%; height: auto; background: #000; border-radius: 6px; }
div.pic.large { min-height: 120px; }
figcaption { color: var(--dim); margin-top: 4px; }
.errors { margin: 0; padding-left: 18px; }
pre.formula { background: var(--panel); border: 1px solid var(--line); border-radius: 6px;
  padding: 10px 12px; overflow-x: auto; font: 13px/1.45 ui-monospace, "DejaVu Sans Mono", monospace;
  tab-size: 8; }
.line { display: block; }
.line.bad { background: #3a1d20; }
.ln { display: inline-block; width: 4.5em; color: var(--dim); user-select: none; }
.mark { display: block; color: var(--error); }
p.mark { font-family: ui-monospace, monospace; }
.same li, .sources li { margin: 2px 0; }
.views-summary { margin: 0 0 8px; color: var(--dim); }
ul.views { list-style: none; padding: 0; display: grid; gap: 14px;
  grid-template-columns: repeat(auto-fill, minmax(320px, 1fr)); }
li.view { background: var(--panel); border: 1px solid var(--line); border-radius: 8px;
  padding: 8px; min-width: 0; }
li.view.shown { border-color: var(--accent); }
li.view .pic { display: block; max-width: 100%; height: auto; background: #000;
  border-radius: 4px; image-rendering: pixelated; }
li.view div.pic { min-height: 60px; }
li.view .about { margin-top: 4px; }
li.view .file { color: var(--dim); }
.note { color: var(--dim); font-size: 12px; margin: 4px 0 0; }
pre.keys { margin: 6px 0 0; max-height: 12em; overflow: auto; background: var(--bg);
  white-space: pre-wrap; overflow-wrap: anywhere;
  border: 1px solid var(--line); border-radius: 4px; padding: 6px;
  font: 11px/1.35 ui-monospace, "DejaVu Sans Mono", monospace; user-select: all; }
table.without { border-collapse: collapse; font-size: 13px; }
table.without th, table.without td { text-align: left; padding: 3px 10px 3px 0;
  border-bottom: 1px solid var(--line); vertical-align: top; }
)css";
}

// The script looks up its elements as soon as it runs, so it must run after the cards and filters
// are parsed, and the ids and data attributes must match the page's. Names and sources are
// lower-cased once; typing "Foo bar" then shows cards containing both "foo" and "bar", in either
// order. Above 3000 cards, filtering waits for a 150 ms pause in typing. Encoding the values keeps
// "&" and "=" out of them, so splitting the address on those is sound; a malformed escape reads as
// empty. Without a restored filter apply() does not run at load, so #shown keeps the page's own
// text.
std::string_view site_js() {
  return R"js(// Search and filters of the index page: every word typed must occur in a
// card's name or sources; the form file, the status and whether it has
// views must match. The state is kept in the address
// (#q=...&file=...&status=...&views=...).
(function () {
  'use strict';
  var cards = Array.prototype.slice.call(document.querySelectorAll('#cards > .card'));
  var text = cards.map(function (c) {
    return (c.getAttribute('data-name') + ' ' + c.getAttribute('data-sources')).toLowerCase();
  });
  var search = document.getElementById('search');
  var file = document.getElementById('form-file');
  var status = document.getElementById('status');
  var views = document.getElementById('views');
  var shown = document.getElementById('shown');

  function apply() {
    var words = search.value.toLowerCase().split(/\s+/).filter(Boolean);
    var f = file.value, s = status.value, vw = views.value, n = 0;
    for (var i = 0; i < cards.length; i++) {
      var c = cards[i], show = true;
      if (f && c.getAttribute('data-form-file') !== f) show = false;
      else if (s && c.getAttribute('data-status') !== s) show = false;
      else if (vw && (c.getAttribute('data-views') !== '0') !== (vw === 'with')) show = false;
      else for (var w = 0; w < words.length; w++) {
        if (text[i].indexOf(words[w]) < 0) { show = false; break; }
      }
      if (c.hidden === show) c.hidden = !show;
      if (show) n++;
    }
    shown.textContent = n + ' of ' + cards.length + ' shown';
    var state = [];
    if (search.value) state.push('q=' + encodeURIComponent(search.value));
    if (f) state.push('file=' + encodeURIComponent(f));
    if (s) state.push('status=' + encodeURIComponent(s));
    if (vw) state.push('views=' + encodeURIComponent(vw));
    if (history.replaceState) history.replaceState(null, '', state.length ? '#' + state.join('&') : location.pathname);
  }

  var timer = 0;
  search.addEventListener('input', function () {
    clearTimeout(timer);
    timer = setTimeout(apply, cards.length > 3000 ? 150 : 0);
  });
  file.addEventListener('change', apply);
  status.addEventListener('change', apply);
  views.addEventListener('change', apply);

  var restored = false;
  location.hash.replace(/^#/, '').split('&').forEach(function (part) {
    var kv = part.split('='), v;
    try { v = decodeURIComponent(kv[1] || ''); } catch (e) { v = ''; }
    if (kv[0] === 'q') { search.value = v; restored = true; }
    if (kv[0] === 'file') { file.value = v; restored = true; }
    if (kv[0] === 'status') { status.value = v; restored = true; }
    if (kv[0] === 'views') { views.value = v; restored = true; }
  });
  if (restored) apply();
})();
)js";
}

}  // namespace tessera::site
