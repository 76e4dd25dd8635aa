// ReviewView: which images the view shows (the group, "Possible", review
// state and other panels' filters), in which order, and where each card
// and heading sits. Only the cards near the viewport are in the DOM.
const ReviewView = (() => {
  const D = ReviewData, C = D.C, rows = D.rows, n = D.n, state = D.state, S = ReviewStore, K = ReviewCards;
  const { el, groupOf, groupRank, probs, hasPossible } = D;
  const MODES = K.MODES;
  const OVERSCAN = 1000;
  const list = document.getElementById('list');
  const filters = new Map();  // other panels' filters, by name
  let items = [];             // {head: group} or {row: index}, in view order
  let tops = new Float64Array(0), lefts = new Float64Array(0);
  let viewCount = new Map();  // group -> rows in the current view
  const shown = new Map();    // item index -> element in the DOM
  let builtColumns = 1;

  function keeps(i) {
    if (state.group !== null && groupOf[i] !== state.group) return false;
    if (state.possible && !hasPossible(rows[i])) return false;
    if (state.review >= 0 && S.reviewOf(i) !== state.review) return false;
    for (const keep of filters.values()) if (!keep(i)) return false;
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
      const e = items[k].head !== undefined
        ? K.makeHead(items[k].head, viewCount.get(items[k].head) || 0) : K.makeCard(items[k].row);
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
    if (ReviewZoom.zoomed() >= 0 && items[k].row !== undefined) ReviewZoom.open(items[k].row);
  }

  // The first card at or below the bar's edge takes the focus; its row, or
  // -1 when the view is empty.
  function focusFirstInView() {
    const y = window.scrollY - listTop() + document.getElementById('bar').offsetHeight;
    for (let k = itemAt(y); k < items.length; k++) {
      if (items[k].row !== undefined) { focusItem(k); return items[k].row; }
    }
    return -1;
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

  // Every element of image i drawn again after a change of its review.
  function refresh(i) {
    for (const e of shown.values()) {
      if (e.dataset.row === String(i)) K.markCard(e, i);
      else if (e.dataset.group === groupOf[i]) e.textContent = K.headText(groupOf[i], viewCount.get(groupOf[i]) || 0);
    }
    const zcard = ReviewZoom.cardOf(i);
    if (zcard) K.markCard(zcard, i);
  }

  function setFilter(name, keep) {
    if (keep) filters.set(name, keep); else filters.delete(name);
    buildView();
  }

  // The images in view order (headings left out).
  function order() { return items.filter((x) => x.row !== undefined).map((x) => x.row); }

  function focusRow(i) {
    const k = itemOfRow(i);
    if (k < 0) return false;
    focusItem(k);
    return true;
  }

  return { list, shown, buildView, render, renderSoon, refresh, setFilter, focusItem, focusRow,
    focusFirstInView, move, order, columns, builtColumns: () => builtColumns };
})();
