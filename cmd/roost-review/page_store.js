// ReviewStore: what a person decided for each image (the category kept or
// chosen, and a note), the count of each review state per group, and the
// work saved in the browser under the table's path. Saved work is signed
// with the page's secret, so that work planted by another page opened from
// a file is not taken for this page's own.
const ReviewStore = (() => {
  const D = ReviewData, C = D.C, rows = D.rows, n = D.n;
  const { setStatus, warn } = ReviewNotice;
  // Review states: unreviewed, confirmed (the machine's category kept),
  // corrected (another category chosen). The state follows from whether a
  // person decided and from the category decided.
  const STATES = ['unreviewed', D.data.confirmed, D.data.corrected];
  const current = rows.map((r) => r[C.cat]);
  const decided = new Uint8Array(n);  // 1 when a person chose current[i]
  const notes = new Array(n).fill('');
  const stateCount = new Map();  // per group (and '*' for all): count of each review state
  const listeners = { row: [], all: [] };
  const storeKey = 'roost-review:' + D.data.key;
  const secret = typeof D.data.secret === 'string' && D.data.secret !== '' ? D.data.secret : null;
  let saveTimer = 0, exported = true;

  function reviewOf(i) {
    if (!decided[i]) return 0;
    return current[i] === rows[i][C.cat] ? 1 : 2;
  }

  function corrected(i) { return reviewOf(i) === 2; }

  function countState(i, delta) {
    const s = reviewOf(i);
    for (const g of ['*', D.groupOf[i]]) {
      if (!stateCount.has(g)) stateCount.set(g, [0, 0, 0]);
      stateCount.get(g)[s] += delta;
    }
  }

  const counts = (g) => stateCount.get(g) || [0, 0, 0];

  // A category a person may give image i: one roost gives, or the image's
  // own (kept as the table wrote it).
  function accepts(i, c) { return D.CATEGORIES.has(c) || c === rows[i][C.cat]; }

  // A reviewed table's own decisions and notes; the browser's saved work,
  // restored after, goes over them.
  for (let i = 0; i < n; i++) {
    const r = rows[i];
    if (r.length <= C.note) continue;
    if (r[C.reviewed] !== '' && D.readable(i) && accepts(i, r[C.person])) {
      decided[i] = 1;
      current[i] = r[C.person];
    }
    notes[i] = r[C.note];
  }
  for (let i = 0; i < n; i++) countState(i, 1);

  // listener(i) after a change of row i; listener() after many at once.
  function onRow(f) { listeners.row.push(f); }
  function onAll(f) { listeners.all.push(f); }

  function changed(i) {
    exported = false;
    saveSoon();
    for (const f of listeners.row) f(i);
  }

  function changedAll() {
    exported = false;
    for (const f of listeners.all) f();
    save();
  }

  // A person decides: category c for image i (the machine's own counts as
  // confirmed), or with c null takes back their decision.
  function decide(i, c) {
    if (!D.readable(i) || (c !== null && !accepts(i, c))) return;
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

  // An entry [decided, category, note] of saved work or an import, for the
  // image of id; false when the image is not in the table, cannot be read,
  // or the category is none roost gives.
  function apply(id, entry) {
    const i = D.indexOfId.get(id);
    if (i === undefined || !D.readable(i) || !Array.isArray(entry)) return false;
    const [d, c, note] = entry;
    if (d && (typeof c !== 'string' || !accepts(i, c))) return false;
    countState(i, -1);
    decided[i] = d ? 1 : 0;
    current[i] = d ? c : rows[i][C.cat];
    notes[i] = typeof note === 'string' ? note : '';
    countState(i, 1);
    return true;
  }

  // ---- saved work: localStorage under the table's path ----

  function tagOf(saved) {
    return ReviewHmac.hmac(secret, saved.saved + '\n' + saved.fingerprint + '\n' + JSON.stringify(saved.rows));
  }

  function savedState() {
    const saved = {};
    for (let i = 0; i < n; i++) {
      if (decided[i] || notes[i] !== '') saved[D.idOf(i)] = [decided[i], current[i], notes[i]];
    }
    const out = { table: D.data.table, fingerprint: D.data.fingerprint, saved: new Date().toISOString(), rows: saved };
    if (secret) out.tag = tagOf(out);
    return out;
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

  function flush() { if (saveTimer) save(); }

  function storageWorks() {
    try { return localStorage.getItem(storeKey) !== null; } catch (e) { return false; }
  }

  function applySaved(saved) {
    let found = 0, lost = 0, refused = 0;
    for (const [id, entry] of Object.entries(saved.rows)) {
      if (apply(id, entry)) found++;
      else if (D.indexOfId.has(id)) refused++;
      else lost++;
    }
    const when = saved.saved ? new Date(saved.saved).toLocaleString() : 'earlier';
    if (saved.fingerprint !== D.data.fingerprint) {
      warn('The table has changed since this work was saved (' + when + '): ' + found +
        ' reviewed images restored by Folder and Filename' +
        (lost ? ', ' + lost + ' no longer in the table' : '') + '. Check them before exporting.');
    }
    if (refused) {
      warn(refused + ' images of the saved work were left out: their category is none that roost ' +
        'gives, or the image could not be read.');
    }
    setStatus('saved', 'restored ' + found + ' reviewed images saved ' + when);
  }

  // Saved work this page did not sign waits for the person's word.
  function restore() {
    let saved = null;
    try { saved = JSON.parse(localStorage.getItem(storeKey) || 'null'); } catch (e) { saved = null; }
    if (!saved || typeof saved !== 'object' || !saved.rows || typeof saved.rows !== 'object') return;
    if (secret && saved.tag !== tagOf(saved)) {
      const count = Object.keys(saved.rows).length;
      const p = warn('This browser holds work on this table (' + count + ' images) that this page did ' +
        'not save: another page opened from a file may have written it. It was not restored. ');
      p.classList.add('unsigned');
      const b = D.el('button', '', 'Restore it anyway');
      b.type = 'button';
      b.id = 'restore-unsigned';
      b.addEventListener('click', () => { p.remove(); applySaved(saved); changedAll(); });
      p.append(b);
      return;
    }
    applySaved(saved);
  }

  return { STATES, current, decided, notes, storeKey, reviewOf, corrected, counts, accepts,
    decide, setNote, apply, onRow, onAll, changedAll, save, flush, restore, storageWorks,
    isExported: () => exported, markExported() { exported = true; } };
})();
