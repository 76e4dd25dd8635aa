'use strict';
// The review page: groups the table's images by the machine's category and
// shows each as the network sees it (after roost's per-bin median removal,
// time left to right, high frequency at the top) with kHz and ms axes and a
// strip of marks where each output found its evidence. A person confirms or
// corrects each category; the work is saved in the browser under the
// table's path and exported as roost's table plus "Reviewed" and "Note".
// Only the cards near the viewport are in the DOM. Table text only ever
// reaches the page through textContent.
//
// Hooks for other panels of the page (see the end of this file):
// roostReview.addFilter(name, keep), addPanel(element), onChange(listener).
window.roostReview = (() => {
  const t0 = performance.now();
  const MODES = {
    list: { cardH: 200, headH: 40, px: 2, pxBin: 2 },
    grid: { cardH: 104, headH: 34, px: 1, pxBin: 1, tileW: 252 },
  };
  const OVERSCAN = 1000;
  const STORE_PREFIX = 'roost-review:';

  const data = JSON.parse(document.getElementById('roost-data').textContent);
  // Where each column sits in a row, by its name in the table's header; the
  // image URL and what roost-review found out about the image follow the
  // columns.
  const column = (name) => {
    const k = data.columns.indexOf(name);
    if (k < 0) throw new Error('the page data has no column ' + name);
    return k;
  };
  const after = data.columns.length;
  const C = { folder: column('Folder'), name: column('Filename'), cat: column('Category'),
    lt: column('LT'), st: column('ST'), pLt: column('p_LT'), pSt: column('p_ST'),
    layout: column('Layout'), problem: column('Problem'), model: column('Model'),
    bat: column('Bat'), pBat: column('p_Bat'), url: after, clean: after + 1,
    missing: after + 2, steps: after + 3, floor: after + 4, gain: after + 5,
    smoothFloor: after + 6, smoothGain: after + 7, marks: after + 8, matches: after + 9,
    reviewed: after + 10, person: after + 11, note: after + 12 };
  const HEADER = data.columns;
  const CHOICES = data.choices;
  const NOT_READ = data.notRead;
  const POSSIBLE = data.possible;
  const REVIEW_HEADER = data.reviewColumns;  // after the twelve in the export
  // Review states: unreviewed, confirmed (the machine's category kept),
  // corrected (another category chosen). The state follows from whether a
  // person decided and from the category decided.
  const STATES = ['unreviewed', data.confirmed, data.corrected];
  const EXPORTED_STATE = ['', data.confirmed, data.corrected];
  // The verdict column of each model output, by the output's name.
  const VERDICT_OF = { [HEADER[C.lt]]: C.lt, [HEADER[C.st]]: C.st, [HEADER[C.bat]]: C.bat };
  const rows = data.rows;
  const raw = data.raw || {};
  const outputs = data.outputs || [];
  const n = rows.length;
  const current = rows.map((r) => r[C.cat]);
  const decided = new Uint8Array(n);  // 1 when a person chose current[i]
  const notes = new Array(n).fill('');
  const groupOf = rows.map((r) => (r[C.problem] !== '' ? NOT_READ : r[C.cat]));
  const groupNames = [...new Set(groupOf)].sort(byCodePoints);
  const groupRank = new Map(groupNames.map((g, k) => [g, k]));
  const groupTotal = new Map();
  for (const g of groupOf) groupTotal.set(g, (groupTotal.get(g) || 0) + 1);
  const probs = {};
  for (const c of [C.pLt, C.pSt, C.pBat]) {
    probs[c] = Float64Array.from(rows, (r) => (r[c] === '' ? NaN : Number(r[c])));
  }
  const idOf = (i) => rows[i][C.folder] + '\u0000' + rows[i][C.name];
  const indexOfId = new Map();
  for (let i = 0; i < n; i++) indexOfId.set(idOf(i), i);

  const state = { group: null, possible: false, review: -1, sortCol: -1, sortDir: -1,
    mode: 'list', raw: false, contrast: 1, smooth: true };
  const hooks = { filters: new Map(), changes: [] };
  const list = document.getElementById('list');
  let items = [];             // {head: group} or {row: index}, in view order
  let tops = new Float64Array(0), lefts = new Float64Array(0);
  let viewCount = new Map();  // group -> rows in the current view
  const shown = new Map();    // item index -> element in the DOM
  // Per group (and '*' for all): count of each review state.
  const stateCount = new Map();
  let lastBlob = null, lastUrl = null, exported = true, zoomed = -1, builtColumns = 1;
  const timings = {};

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

  function reviewOf(i) {
    if (!decided[i]) return 0;
    return current[i] === rows[i][C.cat] ? 1 : 2;
  }

  function corrected(i) { return reviewOf(i) === 2; }

  function countState(i, delta) {
    const s = reviewOf(i);
    for (const g of ['*', groupOf[i]]) {
      if (!stateCount.has(g)) stateCount.set(g, [0, 0, 0]);
      stateCount.get(g)[s] += delta;
    }
  }
  // A reviewed table's own decisions and notes; the browser's saved work,
  // restored after, goes over them.
  for (let i = 0; i < n; i++) {
    const r = rows[i];
    if (r.length <= C.note) continue;
    if (r[C.reviewed] !== '' && r[C.problem] === '') {
      decided[i] = 1;
      current[i] = r[C.person];
    }
    notes[i] = r[C.note];
  }
  for (let i = 0; i < n; i++) countState(i, 1);

  // ---- the view: filter, sort, positions ----

  function keeps(i) {
    if (state.group !== null && groupOf[i] !== state.group) return false;
    if (state.possible && !hasPossible(rows[i])) return false;
    if (state.review >= 0 && reviewOf(i) !== state.review) return false;
    for (const keep of hooks.filters.values()) if (!keep(i)) return false;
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

  function columns() {
    const m = MODES[state.mode];
    if (!m.tileW) return 1;
    return Math.max(1, Math.floor((list.clientWidth - 16) / m.tileW));
  }

  function buildView() {
    const keep = [];
    for (let i = 0; i < n; i++) if (keeps(i)) keep.push(i);
    keep.sort(compare);
    const m = MODES[state.mode], cols = columns();
    builtColumns = cols;
    items = [];
    viewCount = new Map();
    const y = [], x = [];
    let top = 0, last = null, col = 0;
    for (const i of keep) {
      if (groupOf[i] !== last) {
        if (col > 0) top += m.cardH;
        col = 0;
        last = groupOf[i];
        items.push({ head: last });
        y.push(top);
        x.push(0);
        top += m.headH;
      }
      viewCount.set(last, (viewCount.get(last) || 0) + 1);
      items.push({ row: i });
      y.push(top);
      x.push(m.tileW ? 8 + col * m.tileW : 8);
      if (++col === cols) { col = 0; top += m.cardH; }
    }
    if (col > 0) top += m.cardH;
    tops = Float64Array.from(y);
    lefts = Float64Array.from(x);
    list.style.height = top + 'px';
    list.dataset.mode = state.mode;
    for (const e of shown.values()) e.remove();
    shown.clear();
    list.replaceChildren();
    if (keep.length === 0) list.append(el('p', 'empty', n ? 'no image matches the filters' : 'no images in this table'));
    render();
  }

  // The last item whose top is at or above y.
  function itemAt(y) {
    let lo = 0, hi = tops.length - 1, k = 0;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (tops[mid] <= y) { k = mid; lo = mid + 1; } else hi = mid - 1;
    }
    while (k > 0 && tops[k - 1] === tops[k]) k--;  // the first of a line of tiles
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
      if (items[k].row !== undefined) e.style.left = lefts[k] + 'px';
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

  function stateText(counts, skipZero) {
    const parts = [];
    STATES.forEach((s, k) => { if (!skipZero || counts[k]) parts.push(counts[k] + ' ' + s); });
    return parts.join(', ');
  }

  function headText(g) {
    const total = groupTotal.get(g) || 0, inView = viewCount.get(g) || 0;
    const counts = stateCount.get(g) || [total, 0, 0];
    let text = (g === '' ? '(no category)' : g) + ': ' + total;
    if (inView !== total) text += ' (' + inView + ' shown)';
    const done = stateText([0, counts[1], counts[2]], true);
    if (done) text += ', ' + done;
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
    const s = reviewOf(i);
    if (s) box.append(el('span', 'state s' + s, STATES[s]));
  }

  function fillChoices(box, i) {
    for (const b of box.children) {
      b.setAttribute('aria-pressed', String(decided[i] === 1 && b.dataset.choice === current[i]));
    }
  }

  function markCard(card, i) {
    card.classList.toggle('changed', corrected(i));
    card.classList.toggle('confirmed', reviewOf(i) === 1);
    const cat = card.querySelector('.cat');
    if (cat) fillCategory(cat, i);
    const choices = card.querySelector('.choices');
    if (choices) fillChoices(choices, i);
    const note = card.querySelector('.note');
    if (note && note !== document.activeElement) note.value = notes[i];
  }

  function makeChoices(i) {
    const r = rows[i];
    const choices = el('div', 'choices');
    const add = (c, label) => {
      const b = el('button', c === r[C.cat] ? 'machine' : '', label);
      b.type = 'button';
      b.dataset.choice = c;
      b.disabled = r[C.problem] !== '';
      b.tabIndex = -1;
      choices.append(b);
    };
    CHOICES.forEach((c, k) => add(c, (k + 1) + ' ' + c));
    if (!CHOICES.includes(r[C.cat]) && r[C.problem] === '') add(r[C.cat], 'c ' + r[C.cat]);
    fillChoices(choices, i);
    return choices;
  }

  function verdicts(r) {
    const box = el('div', 'verdicts');
    for (const [v, p] of [[C.lt, C.pLt], [C.st, C.pSt], [C.bat, C.pBat]]) {
      const name = HEADER[v];
      box.append(el('span', '', name), el('span', r[v], r[v] || '-'), el('span', '', r[p] || '-'));
    }
    return box;
  }

  function makeCard(i) {
    const r = rows[i];
    const grid = state.mode === 'grid';
    const card = el('div', grid ? 'card tile' : 'card');
    card.tabIndex = 0;
    card.dataset.row = i;
    const info = el('div', 'info');
    const path = el('div', 'path', displayPath(r));
    path.title = displayPath(r);
    const cat = el('div', 'cat');
    info.append(path, cat);
    if (!grid) {
      info.append(verdicts(r));
      info.append(el('div', 'meta', 'layout ' + (r[C.layout] || '-') + ', model ' + r[C.model]));
      if (r[C.problem] !== '') {
        const problem = el('div', 'problem', r[C.problem]);
        problem.title = r[C.problem];
        info.append(problem);
      } else if (r[C.matches] === 0 && r[C.clean] !== '') {
        info.append(el('div', 'problem', 'other probabilities with model ' + data.model));
      }
      const note = el('input', 'note');
      note.type = 'text';
      note.placeholder = 'note';
      note.value = notes[i];
      note.disabled = r[C.problem] !== '';
      info.append(note, makeChoices(i));
    }
    card.append(info, makePicture(card, i, MODES[state.mode]));
    markCard(card, i);
    return card;
  }

  // ---- pictures: cleaned or raw, axes, evidence marks ----

  // The documented contrast mapping: for a cleaned value v the screen shows
  // grey 255 - min(255, max(0, G x (v - floor))), G being the image's
  // automatic gain times the contrast control. On x = v / 255, contrast(c)
  // gives c x + (1 - c) / 2, which is c (x - floor / 255) for
  // c = 1 / (1 - 2 floor / 255), clamped at 0; brightness(G / c) scales and
  // clamps at 1; invert(1) turns louder into darker. The smoothed view
  // blurs first (a Gaussian of 0.8 bin, close to roost-review's 3 x 3 mean)
  // and takes the floor and gain chosen on the smoothed values.
  function filterFor(i, pxBin) {
    const r = rows[i];
    const floor = state.smooth ? r[C.smoothFloor] : r[C.floor];
    const g = (state.smooth ? r[C.smoothGain] : r[C.gain]) * state.contrast;
    const c = 1 / (1 - 2 * floor / 255);
    const blur = state.smooth ? 'blur(' + Number((pxBin * 0.8).toPrecision(3)) + 'px) ' : '';
    return blur + 'contrast(' + Number(c.toPrecision(6)) + ') brightness(' +
      Number((g / c).toPrecision(6)) + ') invert(1)';
  }

  function tickStep(pxPerMs) {
    for (const ms of [5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000]) {
      if (ms * pxPerMs >= 56) return ms;
    }
    return 10000;
  }

  // Frequency labels beside the image: bin j shows (63 - j) x 2 kHz; with
  // markH, the outputs' names beside their rows of marks under the time axis.
  function freqAxis(pxBin, markH) {
    const axis = el('div', 'faxis');
    axis.style.height = 63 * pxBin + 'px';
    for (const khz of pxBin >= 2 ? [20, 40, 60, 80, 100, 120] : [20, 60, 100]) {
      const tick = el('span', '', String(khz));
      tick.style.top = (63 - khz / 2 + 0.5) * pxBin + 'px';
      axis.append(tick);
    }
    const unit = el('span', 'unit', 'kHz');
    unit.style.top = 63 * pxBin + 2 + 'px';
    axis.append(unit);
    if (markH) {
      outputs.forEach((name, k) => {
        const label = el('span', 'label', name);
        label.style.top = 63 * pxBin + 15 + k * (markH + 1) + 1 + 'px';
        label.style.height = markH + 'px';
        axis.append(label);
      });
    }
    return axis;
  }

  // Time labels under the image: step s covers [s, s + 1) ms.
  function timeAxis(steps, px) {
    const axis = el('div', 'taxis');
    axis.style.width = steps * px + 'px';
    const every = tickStep(px);
    for (let ms = 0; ms <= steps; ms += every) {
      const tick = el('span', '', String(ms));
      tick.style.left = ms * px + 'px';
      axis.append(tick);
    }
    const unit = el('span', 'unit', 'ms');
    unit.style.left = steps * px + 'px';
    axis.append(unit);
    return axis;
  }

  // One row of marks per output: each mark covers the time steps of a
  // position whose hidden units won their maximum there, shaded by its
  // share of the output's logit (the strongest of the output darkest).
  // Outputs whose verdict is "No" are drawn faint.
  function evidenceStrip(i, px) {
    const r = rows[i], marks = r[C.marks] || [];
    const strip = el('div', 'evidence');
    strip.style.width = Math.max(1, r[C.steps]) * px + 'px';
    outputs.forEach((name, k) => {
      const line = el('div', 'marks o' + k);
      line.dataset.output = name;
      const v = VERDICT_OF[name];
      if (v !== undefined && r[v] === 'No') line.classList.add('faint');
      const ms = marks[k] || [];
      const top = ms.length ? ms[0][1] : 1;
      for (const [position, contribution] of ms) {
        const m = el('i');
        m.style.left = position * data.span * px + 'px';
        m.style.width = data.span * px + 'px';
        m.style.opacity = String(Math.max(0.3, contribution / top));
        m.dataset.step = position * data.span;
        m.title = name + ': ' + position * data.span + '-' + (position + 1) * data.span + ' ms, +' + contribution;
        line.append(m);
      }
      strip.append(line);
    });
    return strip;
  }

  function missingBox(card, i, text) {
    const box = el('div', 'missing', 'image missing or unreadable: ' + displayPath(rows[i]));
    if (text) box.title = text;
    card.dataset.image = 'missing';
    return box;
  }

  function makePicture(card, i, m) {
    const r = rows[i];
    const picture = el('div', 'picture');
    if (r[C.problem] !== '') {
      card.dataset.image = 'missing';
      picture.append(missingBox(card, i, r[C.problem]));
      return picture;
    }
    if (r[C.clean] === '' && !state.raw) {
      picture.append(missingBox(card, i, r[C.missing]));
      return picture;
    }
    const steps = r[C.steps];
    const frame = el('div', 'frame');
    const scroller = el('div', 'scroller');
    const canvasBox = el('div', 'image');
    canvasBox.style.width = steps * m.px + 'px';
    canvasBox.style.height = 63 * m.pxBin + 'px';
    scroller.append(canvasBox);
    if (state.mode !== 'grid') scroller.append(timeAxis(steps, m.px));
    scroller.append(evidenceStrip(i, m.px));
    if (state.mode !== 'grid') frame.append(freqAxis(m.pxBin, 6));
    frame.append(scroller);
    picture.append(frame);
    loadImage(card, canvasBox, i, m, state.raw);
    // A long image opens on its strongest evidence for the machine's category.
    const best = strongestStep(i);
    if (best > 0) requestAnimationFrame(() => {
      scroller.scrollLeft = Math.max(0, best * m.px - scroller.clientWidth / 3);
    });
    return picture;
  }

  function strongestStep(i) {
    const r = rows[i], marks = r[C.marks] || [];
    let best = -1, weight = 0;
    outputs.forEach((name, k) => {
      const v = VERDICT_OF[name];
      if (v === undefined || r[v] === 'No' || !marks[k] || !marks[k].length) return;
      if (marks[k][0][1] > weight) { weight = marks[k][0][1]; best = marks[k][0][0] * data.span; }
    });
    return best;
  }

  function loadImage(card, box, i, m, rawImage) {
    const r = rows[i];
    const img = new Image();
    img.alt = '';
    img.decoding = 'async';
    img.addEventListener('load', () => {
      if (rawImage) {
        box.replaceChildren(spectrogram(img, r[C.layout], m));
        box.dataset.view = 'raw';
      } else {
        img.className = 'cleaned';
        img.style.width = r[C.steps] * m.px + 'px';
        img.style.height = 63 * m.pxBin + 'px';
        img.style.filter = filterFor(i, m.pxBin);
        box.replaceChildren(img);
        box.dataset.view = 'cleaned';
      }
      card.dataset.image = 'loaded';
    });
    img.addEventListener('error', () => {
      box.replaceWith(missingBox(card, i, r[C.missing]));
    });
    img.src = rawImage ? r[C.url] : r[C.clean];
  }

  // Draws the raw bitmap in the cleaned image's geometry: time step s in
  // column s, bin j in row j (bin 0, the highest frequency, at the top).
  // "w64" stores step s in bitmap row s + 1 counted from the bottom and bin j
  // in column j, so the picture turns a quarter clockwise: (x, y) -> (H - 1 -
  // y, x). "h64" stores step s in column s + 1 and bin j in the row 63 - j
  // from the bottom, which is row j from the top: only column 0 drops off.
  // The unused bottom row (and column 63 or 0) falls outside the canvas.
  function spectrogram(img, layout, m) {
    const w = img.naturalWidth, h = img.naturalHeight;
    let cw = w, ch = h, t = [1, 0, 0, 1, 0, 0];
    if (layout === 'w64' && w === 64 && h >= 2) {
      cw = h - 1; ch = 63; t = [0, 1, -1, 0, h - 1, 0];
    } else if (layout === 'h64' && h === 64 && w >= 2) {
      cw = w - 1; ch = 63; t = [1, 0, 0, 1, -1, 0];
    }
    const canvas = el('canvas');
    canvas.width = cw;
    canvas.height = ch;
    const ctx = canvas.getContext('2d');
    ctx.imageSmoothingEnabled = false;
    ctx.setTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
    ctx.drawImage(img, 0, 0);
    canvas.style.width = cw * m.px + 'px';
    canvas.style.height = 63 * m.pxBin + 'px';
    canvas.title = ch === 63 ? cw + ' time steps, 63 bins; high frequencies at the top' : w + 'x' + h;
    return canvas;
  }

  // ---- the large view of one image ----

  const zoom = document.getElementById('zoom');

  function openZoom(i) {
    zoomed = i;
    const r = rows[i];
    const body = zoom.querySelector('.zbody');
    body.replaceChildren();
    const pxBin = 4;
    const steps = Math.max(1, r[C.steps]);
    const room = Math.max(300, window.innerWidth - 140);
    const px = Math.max(2, Math.min(8, Math.floor(room / steps)));
    const m = { px, pxBin };
    const card = el('div', 'zcard');
    card.dataset.row = i;
    const head = el('div', 'zhead');
    head.append(el('span', 'path', displayPath(r)), el('span', 'cat'));
    head.append(verdicts(r));
    const choices = makeChoices(i);
    const picture = el('div', 'picture');
    if (r[C.problem] !== '' || (r[C.clean] === '' && !state.raw)) {
      picture.append(missingBox(card, i, r[C.problem] || r[C.missing]));
    } else {
      const frame = el('div', 'frame');
      const scroller = el('div', 'scroller');
      const box = el('div', 'image');
      box.style.width = steps * px + 'px';
      box.style.height = 63 * pxBin + 'px';
      scroller.append(box, timeAxis(steps, px), evidenceStrip(i, px));
      frame.append(freqAxis(pxBin, 10), scroller);
      picture.append(frame);
      loadImage(card, box, i, m, state.raw);
      const best = strongestStep(i);
      if (best > 0) requestAnimationFrame(() => {
        scroller.scrollLeft = Math.max(0, best * px - scroller.clientWidth / 3);
      });
    }
    const note = el('input', 'note');
    note.type = 'text';
    note.placeholder = 'note';
    note.value = notes[i];
    card.append(head, picture, choices, note);
    body.append(card);
    markCard(card, i);
    zoom.hidden = false;
    zoom.focus({ preventScroll: true });
  }

  function closeZoom() {
    if (zoomed < 0) return;
    const i = zoomed;
    zoomed = -1;
    zoom.hidden = true;
    zoom.querySelector('.zbody').replaceChildren();
    for (const [k, e] of shown) {
      if (items[k].row === i) { e.focus({ preventScroll: true }); break; }
    }
  }

  // ---- review ----

  function refresh(i) {
    for (const e of shown.values()) {
      if (e.dataset.row === String(i)) markCard(e, i);
      else if (e.dataset.group === groupOf[i]) e.textContent = headText(groupOf[i]);
    }
    if (zoomed === i) markCard(zoom.querySelector('.zcard'), i);
    showTotals();
  }

  // A person decides: category c for image i (the machine's own counts as
  // confirmed), or with c null takes back their decision.
  function decide(i, c) {
    if (rows[i][C.problem] !== '') return;
    const was = [decided[i], current[i]];
    const next = c === null ? [0, rows[i][C.cat]] : [1, c];
    if (was[0] === next[0] && was[1] === next[1]) return;
    countState(i, -1);
    decided[i] = next[0];
    current[i] = next[1];
    countState(i, 1);
    changed(i);
  }

  function setNote(i, text) {
    if (notes[i] === text) return;
    notes[i] = text;
    changed(i);
  }

  function changed(i) {
    exported = false;
    refresh(i);
    saveSoon();
    for (const f of hooks.changes) f(i);
  }

  function setCategory(i, c) { decide(i, c); }

  function showTotals() {
    const counts = stateCount.get('*') || [0, 0, 0];
    document.getElementById('totals').textContent =
      n + (n === 1 ? ' image: ' : ' images: ') + stateText(counts, false);
  }

  // ---- saved work: localStorage under the table's path ----

  const storeKey = STORE_PREFIX + data.key;
  let saveTimer = 0;

  function savedState() {
    const saved = {};
    for (let i = 0; i < n; i++) {
      if (decided[i] || notes[i] !== '') saved[idOf(i)] = [decided[i], current[i], notes[i]];
    }
    return { table: data.table, fingerprint: data.fingerprint, saved: new Date().toISOString(), rows: saved };
  }

  function save() {
    clearTimeout(saveTimer);
    saveTimer = 0;
    try {
      localStorage.setItem(storeKey, JSON.stringify(savedState()));
      setStatus('saved', 'work saved in this browser ' + new Date().toLocaleTimeString());
    } catch (e) {
      setStatus('warn', 'this browser would not save the work (' + e.name + '): export it to keep it');
    }
  }

  function saveSoon() {
    if (!saveTimer) saveTimer = setTimeout(save, 250);
  }

  function applySaved(id, entry) {
    const i = indexOfId.get(id);
    if (i === undefined || rows[i][C.problem] !== '') return false;
    const [d, c, note] = entry;
    countState(i, -1);
    decided[i] = d ? 1 : 0;
    current[i] = d ? c : rows[i][C.cat];
    notes[i] = note || '';
    countState(i, 1);
    return true;
  }

  function restore() {
    let saved = null;
    try { saved = JSON.parse(localStorage.getItem(storeKey) || 'null'); } catch (e) { saved = null; }
    if (!saved || !saved.rows) return;
    let found = 0, lost = 0;
    for (const [id, entry] of Object.entries(saved.rows)) {
      if (applySaved(id, entry)) found++; else lost++;
    }
    const when = saved.saved ? new Date(saved.saved).toLocaleString() : 'earlier';
    if (saved.fingerprint !== data.fingerprint) {
      warn('The table has changed since this work was saved (' + when + '): ' + found +
        ' reviewed images restored by Folder and Filename' +
        (lost ? ', ' + lost + ' no longer in the table' : '') + '. Check them before exporting.');
    }
    setStatus('saved', 'restored ' + found + ' reviewed images saved ' + when);
  }

  function setStatus(kind, text) {
    const s = document.getElementById('status');
    s.textContent = text;
    s.dataset.kind = kind;
  }

  function warn(text) {
    const box = document.getElementById('warnings');
    box.append(el('p', 'warning', text));
  }

  // ---- export: roost's twelve columns as roost writes them, then Reviewed and Note ----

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
    let text = '\ufeff' + HEADER.concat(REVIEW_HEADER).join(',') + '\n';
    for (let i = 0; i < n; i++) {
      const r = rows[i], rawRow = raw[i];
      for (let c = 0; c < HEADER.length; c++) {
        if (c > 0) text += ',';
        const value = c === C.cat ? current[i] : r[c];
        const bytes = rawRow && rawRow[c] !== undefined && value === r[c] ? rawRow[c] : null;
        if (bytes === null) { text += csvField(value); continue; }
        parts.push(text, rawField(bytes, value));
        text = '';
      }
      text += ',' + EXPORTED_STATE[reviewOf(i)] + ',' + csvField(notes[i]) + '\n';
    }
    parts.push(text);
    return parts;
  }

  function exportName() {
    const dot = data.table.lastIndexOf('.');
    return (dot > 0 ? data.table.slice(0, dot) : data.table || 'roost_results') + '_reviewed.csv';
  }

  function tableFolder() {
    const at = data.key.lastIndexOf(data.sep);
    return at >= 0 ? data.key.slice(0, at + 1) : '';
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
    setStatus('saved', 'exported ' + exportName() + ': move it from your downloads into ' +
      tableFolder() + ' (beside ' + data.table + ')');
  }

  // ---- import: an export of this page, or a table corrected elsewhere ----

  // RFC 4180 records: quoted fields may hold commas, quotes and line ends.
  function parseCsv(text) {
    if (text.startsWith('\ufeff')) text = text.slice(1);
    const records = [];
    let record = [], field = '', quoted = false, k = 0;
    while (k < text.length) {
      const ch = text[k];
      if (quoted) {
        if (ch === '"') {
          if (text[k + 1] === '"') { field += '"'; k += 2; continue; }
          quoted = false; k++; continue;
        }
        field += ch; k++; continue;
      }
      if (ch === '"') { quoted = true; k++; continue; }
      if (ch === ',') { record.push(field); field = ''; k++; continue; }
      if (ch === '\r' || ch === '\n') {
        record.push(field); records.push(record); record = []; field = '';
        k += ch === '\r' && text[k + 1] === '\n' ? 2 : 1;
        continue;
      }
      field += ch; k++;
    }
    if (field !== '' || record.length) { record.push(field); records.push(record); }
    return records.filter((rec) => rec.some((f) => f !== ''));
  }

  // Without a "Reviewed" column every line whose Category differs from the
  // machine's counts as corrected; the others stay as they are.
  function importText(text, name) {
    const records = parseCsv(text);
    if (!records.length) throw new Error(name + ': empty');
    const head = records[0];
    const at = (col) => head.indexOf(col);
    const folder = at('Folder'), file = at('Filename'), cat = at('Category');
    const reviewed = at(REVIEW_HEADER[0]), note = at(REVIEW_HEADER[1]);
    if (folder < 0 || file < 0 || cat < 0) throw new Error(name + ': no Folder, Filename and Category columns');
    let applied = 0, unknown = 0;
    for (const rec of records.slice(1)) {
      const i = indexOfId.get((rec[folder] || '') + '\u0000' + (rec[file] || ''));
      if (i === undefined) { unknown++; continue; }
      if (rows[i][C.problem] !== '') continue;
      const c = rec[cat] || '';
      const d = reviewed >= 0 ? (rec[reviewed] || '') !== '' : c !== rows[i][C.cat];
      if (!d && !(note >= 0 && rec[note])) continue;
      applySaved(idOf(i), [d ? 1 : 0, c, note >= 0 ? rec[note] || '' : notes[i]]);
      applied++;
    }
    exported = false;
    buildView();
    showTotals();
    save();
    setStatus('saved', 'imported ' + applied + ' reviewed images from ' + name +
      (unknown ? '; ' + unknown + ' lines name images not in this table' : ''));
    return { applied, unknown };
  }

  async function importFile(f) {
    try {
      return importText(await f.text(), f.name);
    } catch (e) {
      setStatus('warn', 'import failed: ' + e.message);
      return { error: e.message };
    }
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
    add(null, 'All ' + n);
    for (const g of groupNames) add(g, (g === '' ? '(no category)' : g) + ' ' + groupTotal.get(g));
  }

  function focusItem(k) {
    const y = listTop() + tops[k];
    const bar = document.getElementById('bar').offsetHeight;
    const h = MODES[state.mode].cardH;
    if (y < window.scrollY + bar || y + h > window.scrollY + window.innerHeight) {
      window.scrollTo(0, y - bar - 8);
    }
    render();
    const e = shown.get(k);
    if (e) e.focus({ preventScroll: true });
    if (zoomed >= 0 && items[k].row !== undefined) openZoom(items[k].row);
  }

  function focusFirstInView() {
    const y = window.scrollY - listTop() + document.getElementById('bar').offsetHeight;
    for (let k = itemAt(y); k < items.length; k++) {
      if (items[k].row !== undefined) { focusItem(k); return; }
    }
  }

  function itemOfRow(i) {
    for (let k = 0; k < items.length; k++) if (items[k].row === i) return k;
    return -1;
  }

  function move(i, step) {
    const from = itemOfRow(i);
    if (from < 0) return;
    for (let k = from + step; k >= 0 && k < items.length; k += step) {
      if (items[k].row !== undefined) { focusItem(k); return; }
    }
  }

  function setMode(mode) {
    state.mode = mode;
    document.getElementById('grid').checked = mode === 'grid';
    buildView();
  }

  function setRaw(on) {
    state.raw = on;
    document.getElementById('raw').checked = on;
    buildView();
    if (zoomed >= 0) openZoom(zoomed);
  }

  function setSmooth(on) {
    state.smooth = on;
    document.getElementById('smooth').checked = on;
    for (const img of document.querySelectorAll('img.cleaned')) {
      const holder = img.closest('[data-row]');
      if (holder) img.style.filter = filterFor(Number(holder.dataset.row), pxBinOf(img));
    }
  }

  function pxBinOf(img) { return parseFloat(img.style.height) / 63; }

  function setContrast(value) {
    state.contrast = value;
    const input = document.getElementById('contrast');
    input.value = String(Math.round(Math.log2(value) * 4));
    document.getElementById('contrast-value').textContent = '\u00d7' + Number(value.toPrecision(3));
    for (const img of document.querySelectorAll('img.cleaned')) {
      const card = img.closest('[data-row]');
      if (card) img.style.filter = filterFor(Number(card.dataset.row), pxBinOf(img));
    }
  }

  function onKey(e) {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.target && e.target.matches && e.target.matches('input, select, textarea')) {
      if (e.key === 'Escape') e.target.blur();
      return;
    }
    if (e.key === 'r') { setRaw(!state.raw); e.preventDefault(); return; }
    if (e.key === 's') { setSmooth(!state.smooth); e.preventDefault(); return; }
    if (e.key === 'g') { setMode(state.mode === 'grid' ? 'list' : 'grid'); e.preventDefault(); return; }
    if (e.key === '+' || e.key === '=') { setContrast(Math.min(16, state.contrast * Math.SQRT2)); return; }
    if (e.key === '-') { setContrast(Math.max(1 / 16, state.contrast / Math.SQRT2)); return; }
    let i = zoomed;
    if (i < 0) {
      const card = document.activeElement && document.activeElement.closest &&
        document.activeElement.closest('.card');
      if (!card) {
        if (e.key === 'j') focusFirstInView();
        return;
      }
      i = Number(card.dataset.row);
    }
    if (e.key >= '1' && e.key <= '5') { decide(i, CHOICES[Number(e.key) - 1]); move(i, 1); }
    else if (e.key === 'c' || e.key === ' ') { decide(i, rows[i][C.cat]); move(i, 1); }
    else if (e.key === '0') decide(i, null);
    else if (e.key === 'j' || e.key === 'ArrowDown') move(i, 1);
    else if (e.key === 'k' || e.key === 'ArrowUp') move(i, -1);
    else if (e.key === 'Enter' || e.key === 'v') { if (zoomed < 0) openZoom(i); else closeZoom(); }
    else if (e.key === 'Escape') closeZoom();
    else return;
    e.preventDefault();
  }

  function onClick(e) {
    const b = e.target.closest('button[data-choice]');
    const holder = e.target.closest('[data-row]');
    if (!holder) return;
    const i = Number(holder.dataset.row);
    if (b) {
      decide(i, b.dataset.choice);
      if (holder.classList.contains('card')) holder.focus({ preventScroll: true });
      return;
    }
    if (e.target.closest('.picture') && holder.classList.contains('card')) openZoom(i);
  }

  function wire() {
    document.title = 'roost review: ' + data.table;
    document.getElementById('title').textContent = 'roost review: ' + data.table;
    makeGroupButtons();
    const check = (id, f) => document.getElementById(id).addEventListener('change', (e) => f(e.target.checked));
    check('possible', (on) => { state.possible = on; buildView(); });
    check('grid', (on) => setMode(on ? 'grid' : 'list'));
    check('raw', (on) => setRaw(on));
    check('smooth', (on) => setSmooth(on));
    document.getElementById('reviewed').addEventListener('change', (e) => {
      state.review = e.target.value === '' ? -1 : Number(e.target.value);
      buildView();
    });
    document.getElementById('sort').addEventListener('change', (e) => {
      const [name, dir] = e.target.value ? e.target.value.split(':') : [null, -1];
      state.sortCol = name === null ? -1 : column(name);
      state.sortDir = Number(dir);
      buildView();
    });
    document.getElementById('contrast').addEventListener('input', (e) => {
      setContrast(Math.pow(2, Number(e.target.value) / 4));
    });
    document.getElementById('export').addEventListener('click', exportTable);
    document.getElementById('where').textContent = 'Export saves ' + exportName() +
      '; put it in ' + tableFolder() + ', beside the table.';
    const picker = document.getElementById('import-file');
    document.getElementById('import').addEventListener('click', () => picker.click());
    picker.addEventListener('change', () => { if (picker.files[0]) importFile(picker.files[0]); picker.value = ''; });
    for (const target of [list, zoom]) target.addEventListener('click', onClick);
    const noteChanged = (e) => {
      if (!e.target.classList.contains('note')) return;
      const holder = e.target.closest('[data-row]');
      if (holder) setNote(Number(holder.dataset.row), e.target.value);
    };
    for (const target of [list, zoom]) target.addEventListener('input', noteChanged);
    zoom.querySelector('.zclose').addEventListener('click', closeZoom);
    zoom.addEventListener('click', (e) => { if (e.target === zoom) closeZoom(); });
    document.addEventListener('keydown', onKey);
    window.addEventListener('scroll', renderSoon, { passive: true });
    // Tiles are laid out again only when the number that fits a line changes.
    window.addEventListener('resize', () => {
      if (state.mode === 'grid' && columns() !== builtColumns) buildView(); else renderSoon();
    });
    window.addEventListener('pagehide', () => { if (saveTimer) save(); });
    window.addEventListener('beforeunload', (e) => {
      if (saveTimer) save();
      if (!exported && !storageWorks()) e.preventDefault();
    });
    const missing = rows.filter((r) => r[C.problem] === '' && r[C.clean] === '').length;
    if (missing) {
      warn(missing + ' of ' + rows.filter((r) => r[C.problem] === '').length +
        ' images were not found or could not be read below ' + data.images + '. If the images ' +
        'are elsewhere, run roost-review -images FOLDER ' + data.table + ', FOLDER being the ' +
        'folder roost was run on.');
    }
    const other = rows.filter((r) => r[C.clean] !== '' && r[C.matches] === 0).length;
    if (other) {
      warn('The table was made with another model: ' + other + ' images give other ' +
        'probabilities with ' + data.model + ', which made the evidence marks. Run roost-review ' +
        '-weights FILE with the weights the table was made with.');
    }
  }

  function storageWorks() {
    try { return localStorage.getItem(storeKey) !== null; } catch (e) { return false; }
  }

  wire();
  restore();
  showTotals();
  buildView();
  void document.body.offsetHeight;  // lay out now, so the timing includes it
  timings.script = performance.now() - t0;
  timings.firstRender = performance.now();

  return {
    rows, columns: C, current, state, shown, timings, outputs, data,
    decide, setCategory, setNote, reviewOf, exportParts, exportName, importText, importFile,
    openZoom, closeZoom, setMode, setRaw, setSmooth, setContrast, filterFor, render, buildView, save,
    storeKey, lastBlob: () => lastBlob,
    // Hooks for other panels: a named filter (keep(i) -> bool, null to
    // drop it), an element shown under the bar, and a listener called with
    // the row index after every review change.
    addFilter(name, keep) { if (keep) hooks.filters.set(name, keep); else hooks.filters.delete(name); buildView(); },
    addPanel(element) { document.getElementById('panels').append(element); },
    onChange(listener) { hooks.changes.push(listener); },
    reviewCounts: (g) => (stateCount.get(g === undefined ? '*' : g) || [0, 0, 0]).slice(),
    // For the survey panel (summary.js, audit.js): roost's quoting, the
    // summary's order, and a row's card brought into view and focused.
    csvField, byCodePoints,
    focusRow(i) {
      for (let k = 0; k < items.length; k++) if (items[k].row === i) { focusItem(k); return true; }
      return false;
    },
  };
})();
