'use strict';
// The review page's script is these files joined in the order of
// CMakeLists.txt's page_scripts into one inline script (the page opens from
// file:// and loads nothing else). Each file is one module, a plain object
// built by a closure, that reads the modules before it by name.
//
// ReviewData: the page data as roost-review wrote it, where each column sits
// in a row, and the few helpers every module uses. Table text only ever
// reaches the page through textContent.
const ReviewData = (() => {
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
  // Every category roost can give (the page data names them; an older page
  // names only the choices, and the "Possible" ones are roost's four).
  const CATEGORIES = new Set(data.categories ||
    [...CHOICES, 'Possible LT', 'Possible ST', 'Possible LT+ST', 'Possible bat']);
  const rows = data.rows;
  const n = rows.length;
  const outputs = data.outputs || [];
  // The verdict column of each model output, by the output's name.
  const VERDICT_OF = { [HEADER[C.lt]]: C.lt, [HEADER[C.st]]: C.st, [HEADER[C.bat]]: C.bat };
  const groupOf = rows.map((r) => (r[C.problem] !== '' ? NOT_READ : r[C.cat]));
  const groupNames = [...new Set(groupOf)].sort(byCodePoints);
  const groupRank = new Map(groupNames.map((g, k) => [g, k]));
  const groupTotal = new Map();
  for (const g of groupOf) groupTotal.set(g, (groupTotal.get(g) || 0) + 1);
  const probs = {};
  for (const c of [C.pLt, C.pSt, C.pBat]) {
    probs[c] = Float64Array.from(rows, (r) => (r[c] === '' ? NaN : Number(r[c])));
  }
  // What the person chose to see: filters, sort, list or grid, raw or
  // cleaned, contrast and smoothing.
  const state = { group: null, possible: false, review: -1, sortCol: -1, sortDir: -1,
    mode: 'list', raw: false, contrast: 1, smooth: true };
  const idOf = (i) => rows[i][C.folder] + '\u0000' + rows[i][C.name];
  const indexOfId = new Map();
  for (let i = 0; i < n; i++) indexOfId.set(idOf(i), i);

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

  function readable(i) { return rows[i][C.problem] === ''; }

  return { data, state, column, C, HEADER, CHOICES, NOT_READ, POSSIBLE, CATEGORIES, rows, n, outputs,
    VERDICT_OF, groupOf, groupNames, groupRank, groupTotal, probs, idOf, indexOfId,
    byCodePoints, el, displayPath, hasPossible, readable };
})();
