'use strict';
// The review page: groups the table's images by the machine's category,
// shows each as a spectrogram (time left to right, high frequency at the
// top), lets the category be corrected and exports the corrected table in
// the form roost writes. Only the cards near the viewport are in the DOM.
// Table text only ever reaches the page through textContent.
window.roostReview = (() => {
  const t0 = performance.now();
  const CARD_H = 168, HEAD_H = 40, OVERSCAN = 800;
  const PX = 2;  // screen pixels per time step and per frequency bin

  const data = JSON.parse(document.getElementById('roost-data').textContent);
  // Where each column sits in a row, by its name in the table's header; the
  // image URL follows the columns.
  const column = (name) => {
    const k = data.columns.indexOf(name);
    if (k < 0) throw new Error('the page data has no column ' + name);
    return k;
  };
  const C = { folder: column('Folder'), name: column('Filename'), cat: column('Category'),
    lt: column('LT'), st: column('ST'), pLt: column('p_LT'), pSt: column('p_ST'),
    layout: column('Layout'), problem: column('Problem'), model: column('Model'),
    bat: column('Bat'), pBat: column('p_Bat'), url: data.columns.length };
  const HEADER = data.columns;
  const CHOICES = data.choices;
  const NOT_READ = data.notRead;
  const POSSIBLE = data.possible;
  const rows = data.rows;
  const raw = data.raw || {};
  const current = rows.map((r) => r[C.cat]);
  const groupOf = rows.map((r) => (r[C.problem] !== '' ? NOT_READ : r[C.cat]));
  const groupNames = [...new Set(groupOf)].sort(byCodePoints);
  const groupRank = new Map(groupNames.map((g, k) => [g, k]));
  const groupTotal = new Map();
  for (const g of groupOf) groupTotal.set(g, (groupTotal.get(g) || 0) + 1);
  const probs = {};
  for (const c of [C.pLt, C.pSt, C.pBat]) {
    probs[c] = Float64Array.from(rows, (r) => (r[c] === '' ? NaN : Number(r[c])));
  }

  const state = { group: null, possible: false, changed: false, sortCol: -1, sortDir: -1 };
  const list = document.getElementById('list');
  let items = [];             // {head: group} or {row: index}, in view order
  let tops = new Float64Array(0);
  let viewCount = new Map();  // group -> rows in the current view
  const shown = new Map();    // item index -> element in the DOM
  let lastBlob = null, lastUrl = null, exported = true;
  const timings = {};
  // Survey hooks (summary.js, audit.js): extra filters on the view, and
  // listeners told of every category a person chooses.
  const hooks = { keep: [], chose: [] };

  // The order of roost's summary: by bytes, which is code point order.
  function byCodePoints(a, b) {
    const x = [...a], y = [...b];
    for (let i = 0; i < x.length && i < y.length; i++) {
      const d = x[i].codePointAt(0) - y[i].codePointAt(0);
      if (d !== 0) return d;
    }
    return x.length - y.length;
  }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function displayPath(r) {
    return r[C.folder] === '' ? r[C.name] : r[C.folder] + data.sep + r[C.name];
  }

  function hasPossible(r) {
    return r[C.lt] === POSSIBLE || r[C.st] === POSSIBLE || r[C.bat] === POSSIBLE;
  }

  function corrected(i) { return current[i] !== rows[i][C.cat]; }

  // ---- the view: filter, sort, positions ----

  function keeps(i) {
    if (state.group !== null && groupOf[i] !== state.group) return false;
    if (state.possible && !hasPossible(rows[i])) return false;
    if (state.changed && !corrected(i)) return false;
    for (const k of hooks.keep) if (!k(i)) return false;
    return true;
  }

  function compare(a, b) {
    const g = groupRank.get(groupOf[a]) - groupRank.get(groupOf[b]);
    if (g !== 0 || state.sortCol < 0) return g || a - b;
    const p = probs[state.sortCol], x = p[a], y = p[b];
    if (Number.isNaN(x) || Number.isNaN(y)) {
      return (Number.isNaN(x) - Number.isNaN(y)) || a - b;  // unknowns last
    }
    return (x - y) * state.sortDir || a - b;
  }

  function buildView() {
    const keep = [];
    for (let i = 0; i < rows.length; i++) if (keeps(i)) keep.push(i);
    keep.sort(compare);
    items = [];
    viewCount = new Map();
    const y = [];
    let top = 0, last = null;
    for (const i of keep) {
      if (groupOf[i] !== last) {
        last = groupOf[i];
        items.push({ head: last });
        y.push(top);
        top += HEAD_H;
      }
      viewCount.set(last, (viewCount.get(last) || 0) + 1);
      items.push({ row: i });
      y.push(top);
      top += CARD_H;
    }
    tops = Float64Array.from(y);
    list.style.height = top + 'px';
    for (const e of shown.values()) e.remove();
    shown.clear();
    list.replaceChildren();
    if (keep.length === 0) list.append(el('p', 'empty', rows.length ? 'no image matches the filters' : 'no images in this table'));
    render();
  }

  // The last item whose top is at or above y.
  function itemAt(y) {
    let lo = 0, hi = tops.length - 1, k = 0;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (tops[mid] <= y) { k = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return k;
  }

  function listTop() { return list.getBoundingClientRect().top + window.scrollY; }

  function render() {
    const base = window.scrollY - listTop();
    const from = base - OVERSCAN, to = base + window.innerHeight + OVERSCAN;
    const want = new Set();
    for (let k = itemAt(from); k < items.length && tops[k] < to; k++) want.add(k);
    for (const [k, e] of shown) {
      if (!want.has(k) && !e.contains(document.activeElement)) { e.remove(); shown.delete(k); }
    }
    for (const k of want) {
      if (shown.has(k)) continue;
      const e = items[k].head !== undefined ? makeHead(items[k].head) : makeCard(items[k].row);
      e.style.top = tops[k] + 'px';
      e.dataset.item = k;
      list.append(e);
      shown.set(k, e);
    }
  }

  let pending = false;
  function renderSoon() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; render(); });
  }

  // ---- group headings and cards ----

  function headText(g) {
    const total = groupTotal.get(g) || 0, inView = viewCount.get(g) || 0;
    let fixed = 0;
    for (let i = 0; i < rows.length; i++) if (groupOf[i] === g && corrected(i)) fixed++;
    let text = (g === '' ? '(no category)' : g) + ': ' + total;
    if (inView !== total) text += ' (' + inView + ' shown)';
    if (fixed) text += ', ' + fixed + ' corrected';
    return text;
  }

  function makeHead(g) {
    const h = el('h2', 'group', headText(g));
    h.dataset.group = g;
    return h;
  }

  function fillCategory(box, i) {
    const r = rows[i];
    box.replaceChildren();
    if (r[C.problem] !== '') {
      box.textContent = NOT_READ;
      return;
    }
    box.append(document.createTextNode(current[i] === '' ? '(no category)' : current[i]));
    if (corrected(i)) box.append(el('span', 'was', ' (machine: ' + r[C.cat] + ')'));
  }

  function fillChoices(box, i) {
    for (const b of box.children) b.setAttribute('aria-pressed', String(b.dataset.choice === current[i]));
  }

  function makeCard(i) {
    const r = rows[i];
    const card = el('div', 'card');
    card.tabIndex = 0;
    card.dataset.row = i;
    if (corrected(i)) card.classList.add('changed');
    const info = el('div', 'info');
    const path = el('div', 'path', displayPath(r));
    path.title = displayPath(r);
    const cat = el('div', 'cat');
    fillCategory(cat, i);
    const verdicts = el('div', 'verdicts');
    for (const [v, p] of [[C.lt, C.pLt], [C.st, C.pSt], [C.bat, C.pBat]]) {
      const name = HEADER[v];
      verdicts.append(el('span', '', name), el('span', r[v], r[v] || '-'), el('span', '', r[p] || '-'));
    }
    info.append(path, cat, verdicts);
    info.append(el('div', 'meta', 'layout ' + (r[C.layout] || '-') + ', model ' + r[C.model]));
    if (r[C.problem] !== '') {
      const problem = el('div', 'problem', r[C.problem]);
      problem.title = r[C.problem];
      info.append(problem);
    }
    const choices = el('div', 'choices');
    CHOICES.forEach((c, k) => {
      const b = el('button', c === r[C.cat] ? 'machine' : '', (k + 1) + ' ' + c);
      b.type = 'button';
      b.dataset.choice = c;
      b.disabled = r[C.problem] !== '';
      b.tabIndex = -1;
      choices.append(b);
    });
    fillChoices(choices, i);
    info.append(choices);
    card.append(info, makePicture(card, r));
    return card;
  }

  function makePicture(card, r) {
    const picture = el('div', 'picture');
    const img = new Image();
    img.alt = '';
    img.hidden = true;
    img.decoding = 'async';
    const waiting = el('div', 'loading');
    img.addEventListener('load', () => {
      waiting.replaceWith(spectrogram(img, r[C.layout]));
      card.dataset.image = 'loaded';
    });
    img.addEventListener('error', () => {
      waiting.replaceWith(el('div', 'missing', 'image missing or unreadable: ' + displayPath(r)));
      card.dataset.image = 'missing';
    });
    picture.append(img, waiting);
    img.src = r[C.url];
    return picture;
  }

  // Draws the bitmap as the network sees it: time step s in column s, bin j
  // in row j (bin 0, the highest frequency, at the top). "w64" stores step s
  // in bitmap row s + 1 counted from the bottom and bin j in column j, so the
  // picture turns a quarter clockwise: (x, y) -> (H - 1 - y, x). "h64"
  // stores step s in column s + 1 and bin j in the row 63 - j from the
  // bottom, which is row j from the top: only column 0 drops off. The unused
  // bottom row (and column 63 or 0) falls outside the canvas.
  function spectrogram(img, layout) {
    const w = img.naturalWidth, h = img.naturalHeight;
    let cw = w, ch = h, m = [1, 0, 0, 1, 0, 0];
    if (layout === 'w64' && w === 64 && h >= 2) {
      cw = h - 1; ch = 63; m = [0, 1, -1, 0, h - 1, 0];
    } else if (layout === 'h64' && h === 64 && w >= 2) {
      cw = w - 1; ch = 63; m = [1, 0, 0, 1, -1, 0];
    }
    const canvas = el('canvas');
    canvas.width = cw;
    canvas.height = ch;
    const ctx = canvas.getContext('2d');
    ctx.imageSmoothingEnabled = false;
    ctx.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    ctx.drawImage(img, 0, 0);
    const scale = ch === 63 ? PX : 126 / ch;
    canvas.style.width = cw * scale + 'px';
    canvas.title = ch === 63 ? cw + ' time steps, 63 bins; high frequencies at the top' : w + 'x' + h;
    return canvas;
  }

  // ---- corrections ----

  function setCategory(i, c) {
    if (rows[i][C.problem] === '') for (const f of hooks.chose) f(i, c);  // survey hook
    if (rows[i][C.problem] !== '' || current[i] === c) return;
    current[i] = c;
    exported = false;
    for (const e of shown.values()) {
      if (e.dataset.row === String(i)) {
        e.classList.toggle('changed', corrected(i));
        fillCategory(e.querySelector('.cat'), i);
        fillChoices(e.querySelector('.choices'), i);
      } else if (e.dataset.group === groupOf[i]) {
        e.textContent = headText(groupOf[i]);
      }
    }
    showTotals();
  }

  function correctedCount() {
    let n = 0;
    for (let i = 0; i < rows.length; i++) if (corrected(i)) n++;
    return n;
  }

  function showTotals() {
    const n = correctedCount();
    document.getElementById('totals').textContent =
      rows.length + (rows.length === 1 ? ' image' : ' images') + ', ' + n + ' corrected';
  }

  // ---- export: the corrected table exactly as roost writes it ----

  const WHITE_SPACE = new Set([0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200a,
    0x2028, 0x2029, 0x202f, 0x205f, 0x3000]);

  function needsQuotes(s) {
    if (s === '') return false;
    if (s === '\\.') return true;
    if (/[,"\r\n]/.test(s)) return true;
    return WHITE_SPACE.has(s.codePointAt(0));
  }

  function csvField(s) { return needsQuotes(s) ? '"' + s.replaceAll('"', '""') + '"' : s; }

  // A field that is not valid UTF-8 goes out as its original bytes. Its
  // text (with U+FFFD) needs quotes exactly when the bytes do.
  function rawField(bytes64, text) {
    const b = Uint8Array.from(atob(bytes64), (c) => c.charCodeAt(0));
    if (!needsQuotes(text)) return b;
    const out = [0x22];
    for (const x of b) { if (x === 0x22) out.push(0x22); out.push(x); }
    out.push(0x22);
    return Uint8Array.from(out);
  }

  function exportParts() {
    const parts = [];
    let text = '\ufeff' + HEADER.join(',') + '\n';
    for (let i = 0; i < rows.length; i++) {
      const r = rows[i], rawRow = raw[i];
      for (let c = 0; c < HEADER.length; c++) {
        if (c > 0) text += ',';
        const value = c === C.cat ? current[i] : r[c];
        const bytes = rawRow && rawRow[c] !== undefined && value === r[c] ? rawRow[c] : null;
        if (bytes === null) { text += csvField(value); continue; }
        parts.push(text, rawField(bytes, value));
        text = '';
      }
      text += '\n';
    }
    parts.push(text);
    return parts;
  }

  function exportName() {
    const dot = data.table.lastIndexOf('.');
    return (dot > 0 ? data.table.slice(0, dot) : data.table || 'roost_results') + '_corrected.csv';
  }

  function exportTable() {
    lastBlob = new Blob(exportParts(), { type: 'text/csv' });
    if (lastUrl) URL.revokeObjectURL(lastUrl);
    lastUrl = URL.createObjectURL(lastBlob);
    const a = document.getElementById('download');
    a.href = lastUrl;
    a.download = exportName();
    a.hidden = false;
    a.textContent = 'download ' + exportName() + ' again';
    a.click();
    exported = true;
  }

  // ---- controls ----

  function makeGroupButtons() {
    const nav = document.getElementById('groups');
    const add = (g, label) => {
      const b = el('button', '', label);
      b.type = 'button';
      if (g !== null) b.dataset.group = g;
      b.setAttribute('aria-pressed', String(state.group === g));
      b.addEventListener('click', () => {
        state.group = state.group === g ? null : g;
        for (const x of nav.children) {
          x.setAttribute('aria-pressed', String((x.dataset.group ?? null) === state.group));
        }
        buildView();
      });
      nav.append(b);
    };
    add(null, 'All ' + rows.length);
    for (const g of groupNames) add(g, (g === '' ? '(no category)' : g) + ' ' + groupTotal.get(g));
  }

  function focusItem(k) {
    const y = listTop() + tops[k];
    const bar = document.getElementById('bar').offsetHeight;
    if (y < window.scrollY + bar || y + CARD_H > window.scrollY + window.innerHeight) {
      window.scrollTo(0, y - bar - 8);
    }
    render();
    const e = shown.get(k);
    if (e) e.focus({ preventScroll: true });
  }

  function focusFirstInView() {
    const y = window.scrollY - listTop() + document.getElementById('bar').offsetHeight;
    for (let k = itemAt(y); k < items.length; k++) {
      if (items[k].row !== undefined) { focusItem(k); return; }
    }
  }

  function move(card, step) {
    for (let k = Number(card.dataset.item) + step; k >= 0 && k < items.length; k += step) {
      if (items[k].row !== undefined) { focusItem(k); return; }
    }
  }

  function onKey(e) {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const card = document.activeElement && document.activeElement.closest &&
      document.activeElement.closest('.card');
    if (!card) {
      if (e.key === 'j') focusFirstInView();
      return;
    }
    const i = Number(card.dataset.row);
    if (e.key >= '1' && e.key <= '5') setCategory(i, CHOICES[Number(e.key) - 1]);
    else if (e.key === '0') setCategory(i, rows[i][C.cat]);
    else if (e.key === 'j' || e.key === 'ArrowDown') move(card, 1);
    else if (e.key === 'k' || e.key === 'ArrowUp') move(card, -1);
    else return;
    e.preventDefault();
  }

  function wire() {
    document.title = 'roost review: ' + data.table;
    document.getElementById('title').textContent = 'roost review: ' + data.table;
    makeGroupButtons();
    showTotals();
    const check = (id, key) => document.getElementById(id).addEventListener('change', (e) => {
      state[key] = e.target.checked;
      buildView();
    });
    check('possible', 'possible');
    check('changed', 'changed');
    document.getElementById('sort').addEventListener('change', (e) => {
      const [name, dir] = e.target.value ? e.target.value.split(':') : [null, -1];
      state.sortCol = name === null ? -1 : column(name);
      state.sortDir = Number(dir);
      buildView();
    });
    document.getElementById('export').addEventListener('click', exportTable);
    list.addEventListener('click', (e) => {
      const b = e.target.closest('button[data-choice]');
      if (!b) return;
      const card = b.closest('.card');
      setCategory(Number(card.dataset.row), b.dataset.choice);
      card.focus({ preventScroll: true });
    });
    document.addEventListener('keydown', onKey);
    window.addEventListener('scroll', renderSoon, { passive: true });
    window.addEventListener('resize', renderSoon);
    window.addEventListener('beforeunload', (e) => { if (!exported) e.preventDefault(); });
  }

  wire();
  buildView();
  void document.body.offsetHeight;  // lay out now, so the timing includes it
  timings.script = performance.now() - t0;
  timings.firstRender = performance.now();

  // Survey hook: the card of row i brought into view and focused.
  function focusRow(i) {
    for (let k = 0; k < items.length; k++) if (items[k].row === i) { focusItem(k); return true; }
    return false;
  }

  return { rows, columns: C, current, state, shown, timings, setCategory, exportParts, exportName,
    render, buildView, lastBlob: () => lastBlob,
    hooks, focusRow, csvField, byCodePoints, NOT_READ, CHOICES, C, sep: data.sep, raw,
    survey: data.survey || null, table: data.table };
})();
