'use strict';
// The teach queue and the compare view, beside the audit (which stays a
// random sample): panels of the bar that show the cards to review first.
//   - Teach: the unreviewed images the network is least sure of:
//     probabilities near a threshold, outputs that disagree, and folders
//     with few reviewed images. (Measured as rows for retraining, they
//     teach no more than random ones: docs/training.md.)
//   - Compare (roost-review -compare OLD): the images whose category
//     changed since an older table of the survey, with the old category.
window.roostTeach = (() => {
  const R = window.roostReview;
  const C = R.columns;
  const QUEUE = 50;  // images in the teach queue
  const survey = R.data.survey || { models: [] };
  const compare = R.data.compare && Array.isArray(R.data.compare.changes) ? R.data.compare : null;
  const view = { teach: false, changed: null };  // changed: null, '*' or an "old -> new" pair

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // "Possible" from no, "Yes" from yes, per output, by model version.
  const levels = new Map(survey.models.filter((m) => Array.isArray(m.thresholds)).map((m) =>
    [m.version, m.thresholds.map(([, no, yes]) => [Number(no), Number(yes)])]));

  // How near an image's probabilities lie to a threshold: 1 on one, 0 at
  // 0.25 or more from every one.
  function nearness(i) {
    const r = R.rows[i], t = levels.get(r[C.model]);
    if (!t) return 0;
    let margin = 1;
    [C.pLt, C.pSt, C.pBat].forEach((c, k) => {
      const p = Number(r[c]);
      if (r[c] === '' || !Number.isFinite(p) || !t[k]) return;
      for (const level of t[k]) if (Number.isFinite(level)) margin = Math.min(margin, Math.abs(p - level));
    });
    return Math.max(0, 1 - margin / 0.25);
  }

  // 1 when the outputs disagree: a target call without a bat, or a bat
  // without either target being possible.
  function disagreement(i) {
    const r = R.rows[i];
    const target = r[C.lt] === 'Yes' || r[C.st] === 'Yes';
    return (target && r[C.bat] === 'No') || (r[C.bat] === 'Yes' && r[C.lt] === 'No' && r[C.st] === 'No') ? 1 : 0;
  }

  function reviewedPerFolder() {
    const done = new Map();
    R.rows.forEach((r, i) => {
      if (R.reviewOf(i) > 0) done.set(r[C.folder], (done.get(r[C.folder]) || 0) + 1);
    });
    return done;
  }

  // The queue: unreviewed readable images by score, highest first (ties in
  // table order); each with its reasons.
  function queue(size) {
    const done = reviewedPerFolder();
    const scored = [];
    R.rows.forEach((r, i) => {
      if (r[C.problem] !== '' || R.reviewOf(i) > 0) return;
      const near = nearness(i), odd = disagreement(i), few = 1 / (1 + (done.get(r[C.folder]) || 0));
      scored.push({ row: i, score: near + odd + few, near, odd, few });
    });
    scored.sort((a, b) => b.score - a.score || a.row - b.row);
    return scored.slice(0, size === undefined ? QUEUE : size);
  }

  let members = new Set();

  function showTeach(on) {
    view.teach = on;
    members = new Set(on ? queue().map((x) => x.row) : []);
    R.addFilter('teach', on ? (i) => members.has(i) : null);
    document.getElementById('teach-toggle').setAttribute('aria-pressed', String(on));
    // The walk through the queue starts at its first card on the screen,
    // so that the keys reach every card of it in turn.
    if (on && R.viewOrder().length) R.focusRow(R.viewOrder()[0]);
  }

  // ---- compare ----

  const oldOf = new Map(compare ? compare.changes.map(([i, old]) => [i, old]) : []);

  function groupNow(i) { return R.rows[i][C.problem] !== '' ? R.data.notRead : R.rows[i][C.cat]; }

  function pairs() {
    const counts = new Map();
    for (const [i, old] of oldOf) {
      const pair = old + ' \u2192 ' + groupNow(i);
      counts.set(pair, (counts.get(pair) || 0) + 1);
    }
    return [...counts].sort((a, b) => b[1] - a[1] || R.byCodePoints(a[0], b[0]));
  }

  function showChanged(pair) {
    view.changed = pair;
    const keep = pair === null ? null : pair === '*' ? (i) => oldOf.has(i)
      : (i) => oldOf.has(i) && oldOf.get(i) + ' \u2192 ' + groupNow(i) === pair;
    R.addFilter('compare', keep);
    const select = document.getElementById('compare-pair');
    if (select) select.value = pair === null ? '' : pair;
  }

  function wire() {
    const bar = el('div', 'survey-bar teach-bar');
    const teach = el('button', '', 'Teach queue (' + Math.min(QUEUE, queue().length) + ')');
    teach.type = 'button';
    teach.id = 'teach-toggle';
    teach.title = 'unreviewed images the network is least sure of: probabilities near a ' +
      'threshold, outputs that disagree, folders with few reviewed images (the audit sample stays random)';
    teach.setAttribute('aria-pressed', 'false');
    teach.addEventListener('click', () => showTeach(!view.teach));
    bar.append(teach);
    if (compare) {
      const label = el('label', '', 'changed since ' + compare.old + ': ' + oldOf.size + ' of ' +
        compare.matched + ' images ');
      const select = el('select');
      select.id = 'compare-pair';
      const add = (value, text) => { const o = el('option', '', text); o.value = value; select.append(o); };
      add('', 'show all images');
      add('*', 'show the ' + oldOf.size + ' changed');
      for (const [pair, n] of pairs()) add(pair, pair + ' ' + n);
      select.addEventListener('change', () => showChanged(select.value === '' ? null : select.value));
      label.append(select);
      bar.append(label);
    }
    R.addPanel(bar);
    if (compare) R.addCardNote((i) => (oldOf.has(i) ? 'was ' + oldOf.get(i) + ' in ' + compare.old : ''));
  }

  wire();
  return { queue, nearness, disagreement, showTeach, showChanged, pairs, view };
})();
