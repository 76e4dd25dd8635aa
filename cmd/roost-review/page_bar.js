// ReviewBar: the bar's controls (groups, filters, sort, grid, raw, smooth,
// contrast, export, import), the totals, and the keys.
const ReviewBar = (() => {
  const D = ReviewData, C = D.C, rows = D.rows, n = D.n, state = D.state;
  const S = ReviewStore, V = ReviewView, Z = ReviewZoom, P = ReviewPicture, X = ReviewCsv;
  const { el, CHOICES, groupNames, groupTotal } = D;
  const { warn } = ReviewNotice;
  const KEYS = '1 LT, 2 ST, 3 Both, 4 Bat, 5 Non-bat, c or space keeps the machine\'s category, ' +
    '0 undo, j/k next/previous, Enter large view, s smooth, r raw, g grid, + and - contrast';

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
        V.buildView();
      });
      nav.append(b);
    };
    add(null, 'All ' + n);
    for (const g of groupNames) add(g, (g === '' ? '(no category)' : g) + ' ' + groupTotal.get(g));
  }

  function showTotals() {
    document.getElementById('totals').textContent =
      n + (n === 1 ? ' image: ' : ' images: ') + ReviewCards.stateText(S.counts('*'), false);
  }

  function setMode(mode) {
    state.mode = mode;
    document.getElementById('grid').checked = mode === 'grid';
    V.buildView();
  }

  function setRaw(on) {
    state.raw = on;
    document.getElementById('raw').checked = on;
    V.buildView();
    if (Z.zoomed() >= 0) Z.open(Z.zoomed());
  }

  function setSmooth(on) {
    state.smooth = on;
    document.getElementById('smooth').checked = on;
    P.refilter();
  }

  function setContrast(value) {
    state.contrast = value;
    const input = document.getElementById('contrast');
    input.value = String(Math.round(Math.log2(value) * 4));
    document.getElementById('contrast-value').textContent = '\u00d7' + Number(value.toPrecision(3));
    P.refilter();
  }

  // The keys that act on a card: with no card focused (and no large view)
  // the first card in view takes the focus and the key acts on it.
  const CARD_KEYS = new Set(['1', '2', '3', '4', '5', 'c', ' ', '0', 'j', 'k', 'ArrowDown', 'ArrowUp', 'Enter', 'v']);

  function keyedRow(e) {
    if (Z.zoomed() >= 0) return Z.zoomed();
    const card = document.activeElement && document.activeElement.closest &&
      document.activeElement.closest('.card');
    if (card) return Number(card.dataset.row);
    if (!CARD_KEYS.has(e.key)) return -1;
    const first = V.focusFirstInView();
    if (first < 0) return -1;
    // Moving on from nothing lands on the first card and stays there.
    if (['j', 'k', 'ArrowDown', 'ArrowUp'].includes(e.key)) { e.preventDefault(); return -1; }
    return first;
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
    const i = keyedRow(e);
    if (i < 0) return;
    if (e.key >= '1' && e.key <= '5') { S.decide(i, CHOICES[Number(e.key) - 1]); V.move(i, 1); }
    else if (e.key === 'c' || e.key === ' ') { S.decide(i, rows[i][C.cat]); V.move(i, 1); }
    else if (e.key === '0') S.decide(i, null);
    else if (e.key === 'j' || e.key === 'ArrowDown') V.move(i, 1);
    else if (e.key === 'k' || e.key === 'ArrowUp') V.move(i, -1);
    else if (e.key === 'Enter' || e.key === 'v') { if (Z.zoomed() < 0) Z.open(i); else Z.close(); }
    else if (e.key === 'Escape') Z.close();
    else return;
    e.preventDefault();
  }

  function onClick(e) {
    const b = e.target.closest('button[data-choice]');
    const holder = e.target.closest('[data-row]');
    if (!holder) return;
    const i = Number(holder.dataset.row);
    if (b) {
      S.decide(i, b.dataset.choice);
      if (holder.classList.contains('card')) holder.focus({ preventScroll: true });
      return;
    }
    if (e.target.closest('.picture') && holder.classList.contains('card')) Z.open(i);
  }

  function warnOfImages() {
    const missing = rows.filter((r) => r[C.problem] === '' && r[C.clean] === '').length;
    if (missing) {
      warn(missing + ' of ' + rows.filter((r) => r[C.problem] === '').length +
        ' images were not found or could not be read below ' + D.data.images + '. If the images ' +
        'are elsewhere, run roost-review -images FOLDER ' + D.data.table + ', FOLDER being the ' +
        'folder roost was run on.');
    }
    // The model check goes by the probabilities; the Model column only
    // names which weights to give.
    const check = D.data.modelCheck;
    const named = check && Array.isArray(check.tableModels)
      ? check.tableModels.filter((m) => m !== D.data.model) : [];
    const names = named.join(', ');
    const other = rows.filter((r) => r[C.clean] !== '' && r[C.matches] === 0).length;
    if (other) {
      warn('The table was made with another model: ' + other + ' images give other ' +
        'probabilities with ' + D.data.model + ', which made the evidence marks. ' + (named.length
          ? 'The table names model ' + names + ': run roost-review -weights FILE with its weights.'
          : 'Run roost-review -weights FILE with the weights the table was made with.'));
    } else if (named.length) {
      warn('The table names model ' + names + '; the evidence marks are from ' + D.data.model +
        ', which gives the same probabilities for all ' + check.compared + ' images. Give ' +
        'roost-review -weights FILE to see ' + names + '\'s own.').classList.add('quiet');
    }
  }

  function wireControls() {
    const check = (id, f) => document.getElementById(id).addEventListener('change', (e) => f(e.target.checked));
    check('possible', (on) => { state.possible = on; V.buildView(); });
    check('grid', (on) => setMode(on ? 'grid' : 'list'));
    check('raw', (on) => setRaw(on));
    check('smooth', (on) => setSmooth(on));
    document.getElementById('reviewed').addEventListener('change', (e) => {
      state.review = e.target.value === '' ? -1 : Number(e.target.value);
      V.buildView();
    });
    document.getElementById('sort').addEventListener('change', (e) => {
      const [name, dir] = e.target.value ? e.target.value.split(':') : [null, -1];
      state.sortCol = name === null ? -1 : D.column(name);
      state.sortDir = Number(dir);
      V.buildView();
    });
    document.getElementById('contrast').addEventListener('input', (e) => {
      setContrast(Math.pow(2, Number(e.target.value) / 4));
    });
    document.getElementById('export').addEventListener('click', X.exportTable);
    const picker = document.getElementById('import-file');
    document.getElementById('import').addEventListener('click', () => picker.click());
    picker.addEventListener('change', () => { if (picker.files[0]) X.importFile(picker.files[0]); picker.value = ''; });
  }

  function wireCards() {
    const list = V.list, zoom = Z.element;
    for (const target of [list, zoom]) target.addEventListener('click', onClick);
    const noteChanged = (e) => {
      if (!e.target.classList.contains('note')) return;
      const holder = e.target.closest('[data-row]');
      if (holder) S.setNote(Number(holder.dataset.row), e.target.value);
    };
    for (const target of [list, zoom]) target.addEventListener('input', noteChanged);
    zoom.querySelector('.zclose').addEventListener('click', Z.close);
    zoom.addEventListener('click', (e) => { if (e.target === zoom) Z.close(); });
  }

  function wire() {
    document.title = 'roost review: ' + D.data.table;
    document.getElementById('title').textContent = 'roost review: ' + D.data.table;
    document.querySelector('#bar .keys').textContent = 'keys (the first one acts on the first card ' +
      'in view, no click needed): ' + KEYS;
    makeGroupButtons();
    wireControls();
    document.getElementById('where').textContent = 'Export saves ' + X.exportName() +
      '; put it in ' + X.tableFolder() + ', beside the table.';
    wireCards();
    document.addEventListener('keydown', onKey);
    window.addEventListener('scroll', V.renderSoon, { passive: true });
    // Tiles are laid out again only when the number that fits a line changes.
    window.addEventListener('resize', () => {
      if (state.mode === 'grid' && V.columns() !== V.builtColumns()) V.buildView(); else V.renderSoon();
    });
    window.addEventListener('pagehide', S.flush);
    window.addEventListener('beforeunload', (e) => {
      S.flush();
      if (!S.isExported() && !S.storageWorks()) e.preventDefault();
    });
    warnOfImages();
  }

  return { wire, showTotals, setMode, setRaw, setSmooth, setContrast };
})();
