// Self-test, run only when the page is opened as PAGE.html#selftest...: it
// works the page the way a person would and writes what it saw, as ASCII
// JSON, into <pre id="selftest" data-done="1">, for a headless browser's
// DOM dump.
//   #selftest;key:NAME:5;click:NAME:Both  presses a key on, or clicks a
//       button of, the card of file NAME, then reports and exports;
//       blur;bare:KEY  takes the focus from every card and presses a key on
//       the page; import:CSV  imports the text CSV (URL-encoded);
//       hmac:KEY:TEXT  the page's HMAC-SHA-256 of TEXT under KEY;
//       large:NAME;zkey:KEY  opens the large view of NAME, presses a key in
//       it and reports which image it then shows, with its hint;
//       mode:grid  lays the cards out as tiles;
//   #selftest-keep;...  the same actions, then reloads the page and reports
//       what the browser restored, then clears the work and imports the
//       export made before the reload ("stale" among the actions: as if the
//       work had been saved from another version of the table; "plant": as
//       if another page had written it, and then "Restore it anyway");
//   #selftest-perf  times the page's work instead;
//   #view;group:G;raw;sharp;grid;zoom:NAME;contrast:X;only:A,B  only sets the page up
//       (for screenshots).
(() => {
  const hash = location.hash;
  if (!hash.startsWith('#selftest') && !hash.startsWith('#view')) return;
  const R = window.roostReview;
  const report = {};
  const out = document.createElement('pre');
  out.id = 'selftest';
  document.body.append(out);

  const ascii = (v) => JSON.stringify(v).replace(/[^\x20-\x7e]|[<>&]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  const finish = () => { out.textContent = ascii(report); out.dataset.done = '1'; };
  const cards = () => [...document.querySelectorAll('#list .card')]
    .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top) ||
      parseFloat(a.style.left) - parseFloat(b.style.left));
  const F = R.columns;
  const nameOf = (card) => R.rows[Number(card.dataset.row)][F.name];
  const rowOf = (name) => R.rows.findIndex((r) => r[F.name] === name || r[F.folder] + '/' + r[F.name] === name);
  const texts = (sel, root) => [...(root || document).querySelectorAll(sel)].map((e) => e.textContent);
  const view = () => ({ cards: cards().map(nameOf), heads: texts('#list .group') });

  // The red channel of a canvas, or of an image drawn unscaled into one.
  function red(source, width, height) {
    try {
      let canvas = source;
      if (source.tagName === 'IMG') {
        canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        canvas.getContext('2d').drawImage(source, 0, 0);
      }
      const d = canvas.getContext('2d').getImageData(0, 0, width, height).data;
      let hex = '';
      for (let k = 0; k < d.length; k += 4) hex += d[k].toString(16).padStart(2, '0');
      return { width, height, red: hex };
    } catch (e) {
      return { width, height, error: String(e) };
    }
  }

  function pixels(card) {
    const canvas = card.querySelector('.image canvas');
    if (canvas) return red(canvas, canvas.width, canvas.height);
    const img = card.querySelector('.image img');
    if (img) return red(img, img.naturalWidth, img.naturalHeight);
    return null;
  }

  function marks(card) {
    const out = {};
    for (const line of card.querySelectorAll('.marks')) {
      out[line.dataset.output] = [...line.querySelectorAll('i')].map((m) => Number(m.dataset.step));
    }
    return out;
  }

  async function settled(root) {
    const all = () => (root ? [...root.querySelectorAll('[data-row]')] : cards());
    for (let tries = 0; tries < 500; tries++) {
      if (all().every((c) => c.dataset.image)) return;
      await new Promise((r) => setTimeout(r, 10));
    }
    report.unsettled = all().filter((c) => !c.dataset.image).map(nameOf);
  }

  function act(action) {
    const [kind, name, arg] = action.split(':').map(decodeURIComponent);
    if (kind === 'blur') { document.activeElement.blur(); return; }
    if (kind === 'bare') {
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));
      return;
    }
    if (kind === 'import') { report.imported = R.importText(name, 'crafted.csv'); return; }
    if (kind === 'hmac') { report.hmac = ReviewHmac.hmac(name, arg); return; }
    if (kind === 'mode') { R.setMode(name); return; }
    if (kind === 'zkey') {  // a key in the large view: which image it then shows, and its hint
      document.getElementById('zoom').dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));
      const z = document.querySelector('#zoom:not([hidden]) .zcard');
      const hint = z && z.querySelector('.hint');
      (report.large = report.large || []).push({ shows: z ? nameOf(z) : null, hint: hint ? hint.textContent : '' });
      return;
    }
    const card = cards().find((c) => nameOf(c) === name);
    if (!card) throw new Error('no card for ' + name);
    if (kind === 'large') {
      R.openZoom(Number(card.dataset.row));
    } else if (kind === 'key') {
      card.focus();
      card.dispatchEvent(new KeyboardEvent('keydown', { key: arg, bubbles: true }));
    } else if (kind === 'click') {
      card.querySelector('button[data-choice="' + CSS.escape(arg) + '"]').click();
    } else if (kind === 'note') {
      const note = card.querySelector('.note');
      note.value = arg;
      note.dispatchEvent(new Event('input', { bubbles: true }));
    } else {
      throw new Error('unknown action ' + kind);
    }
  }

  function filters() {
    const seen = {};
    for (const b of document.querySelectorAll('#groups button')) {
      b.click();
      seen[b.dataset.group ?? '*'] = view();
      b.click();
    }
    const possible = document.getElementById('possible');
    possible.click();
    seen.possible = view();
    possible.click();
    const reviewed = document.getElementById('reviewed');
    for (const value of ['0', '1', '2']) {
      reviewed.value = value;
      reviewed.dispatchEvent(new Event('change'));
      seen['reviewed ' + value] = view();
    }
    reviewed.value = '';
    reviewed.dispatchEvent(new Event('change'));
    const sort = document.getElementById('sort');
    for (const value of ['p_LT:-1', 'p_Bat:1']) {
      sort.value = value;
      sort.dispatchEvent(new Event('change'));
      seen['sort ' + value] = view();
    }
    sort.value = '';
    sort.dispatchEvent(new Event('change'));
    // Another panel's filter, by the page's hook.
    R.addFilter('selftest', (i) => R.rows[i][F.name] === 'a.bmp');
    seen.hook = view();
    R.addFilter('selftest', null);
    return seen;
  }

  function states() {
    return R.rows.map((r, i) => r[F.name] + '=' + R.current[i] + ':' + ['', 'confirmed', 'corrected'][R.reviewOf(i)]);
  }

  async function exported() {
    document.getElementById('export').click();
    const a = document.getElementById('download');
    report.download = { name: a.download, blobUrl: a.href.startsWith('blob:') };
    return new Uint8Array(await R.lastBlob().arrayBuffer());
  }

  const toHex = (bytes) => [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');

  async function functional(actions) {
    report.title = document.title;
    report.groups = texts('#groups button');
    report.before = view();
    report.warnings = texts('#warnings p');
    await settled();
    report.cards = cards().map((c) => {
      const img = c.querySelector('.image img');
      return { name: nameOf(c), path: c.querySelector('.path').textContent, image: c.dataset.image,
        view: c.querySelector('.image') ? c.querySelector('.image').dataset.view || '' : '',
        filter: img ? img.style.filter : '',
        missing: c.querySelector('.missing') ? c.querySelector('.missing').textContent : null,
        freq: texts('.faxis span', c), time: texts('.taxis span', c), marks: marks(c),
        text: c.querySelector('.info').textContent, pixels: pixels(c) };
    });
    R.setSmooth(false);
    cards().forEach((c, k) => {
      const img = c.querySelector('.image img');
      report.cards[k].sharpFilter = img ? img.style.filter : '';
    });
    R.setSmooth(true);
    const changes = [];
    R.onChange((i) => changes.push(R.rows[i][F.name]));
    for (const action of actions) act(action);
    report.changes = changes;
    // Whether the card's text, buttons and hint all lie inside the card,
    // none of its lines squeezed below the height of its text.
    const fits = (c) => {
      const box = c.getBoundingClientRect();
      return [...c.querySelectorAll('.path, .cat, .meta, .note, .choices, .hint')].every((e) => {
        const r = e.getBoundingClientRect();
        const whole = e.tagName === 'INPUT' || e.scrollHeight <= e.clientHeight + 1;
        return r.height === 0 || (whole && r.top >= box.top - 1 && r.bottom <= box.bottom + 1);
      });
    };
    report.after = cards().map((c) => ({ name: nameOf(c), category: c.querySelector('.cat').textContent,
      hint: c.querySelector('.hint') ? c.querySelector('.hint').textContent : '', fits: fits(c),
      changed: c.classList.contains('changed'), confirmed: c.classList.contains('confirmed') }));
    report.states = states();
    const focused = document.activeElement && document.activeElement.closest('.card');
    report.focused = focused ? nameOf(focused) : null;
    report.heads = texts('#list .group');
    report.totals = document.getElementById('totals').textContent;
    report.keys = document.querySelector('#bar .keys').textContent;
    report.status = document.getElementById('status').textContent;
    report.filters = filters();
    report.exported = toHex(await exported());
  }

  // The zooms of the large view's evidence: what each frames and shows.
  function regions(zoom) {
    return [...zoom.querySelectorAll('.region')].map((f) => {
      const crop = f.querySelector('.crop'), img = crop.querySelector('img');
      return { ...f.dataset, caption: f.querySelector('figcaption').textContent,
        crop: [crop.style.width, crop.style.height], at: [img.style.left, img.style.top],
        filter: img.style.filter };
    });
  }

  // The raw view of every card, and the large view of the first; the
  // evidence zooms of every large view.
  async function views() {
    R.setRaw(true);
    await settled();
    report.raw = cards().map((c) => ({ path: c.querySelector('.path').textContent, view: c.querySelector('.image') ?
      c.querySelector('.image').dataset.view : null, pixels: pixels(c) }));
    R.setRaw(false);
    await settled();
    const loaded = cards().filter((c) => c.dataset.image === 'loaded');
    report.zooms = {};
    for (const card of loaded) {
      R.openZoom(Number(card.dataset.row));
      const zoom = document.querySelector('#zoom .zcard');
      await settled(document.getElementById('zoom'));
      const img = zoom.querySelector('.image img');
      if (card === loaded[0]) {
        report.zoom = { name: nameOf(zoom), hidden: document.getElementById('zoom').hidden,
          width: img ? img.style.width : null, freq: texts('.faxis span:not(.label)', zoom),
          time: texts('.taxis span', zoom), labels: texts('.faxis .label', zoom) };
      }
      report.zooms[nameOf(zoom)] = regions(zoom);
      R.closeZoom();
    }
  }

  // Across a reload: the actions, then (second load) what came back, then
  // an import of the first load's export into a cleared page.
  async function keep(actions) {
    const phase = sessionStorage.getItem('roost-selftest-phase');
    if (phase === null) {
      localStorage.clear();
      await settled();
      for (const action of actions) if (action !== 'stale' && action !== 'plant') act(action);
      report.states = states();
      const bytes = await exported();
      sessionStorage.setItem('roost-selftest-export', toHex(bytes));
      sessionStorage.setItem('roost-selftest-before', JSON.stringify(states()));
      R.save();
      if (actions.includes('stale')) {
        // As if saved from an earlier version of the table: by this page,
        // in one write as it saves, under another fingerprint.
        const real = ReviewData.data.fingerprint;
        ReviewData.data.fingerprint = 'earlier';
        R.save();
        ReviewData.data.fingerprint = real;
      }
      if (actions.includes('plant')) {  // as if another page had written it
        const saved = JSON.parse(localStorage.getItem(R.storeKey));
        saved.rows[',a.bmp'.replace(',', '\u0000')] = [1, '=HYPERLINK("x")', ''];
        localStorage.setItem(R.storeKey, JSON.stringify(saved));
      }
      sessionStorage.setItem('roost-selftest-phase', 'reloaded');
      // Give the browser a moment to take the saved work in before the
      // reload: without it headless Chromium now and then reloads first.
      // Its virtual time runs timers at once, so the moment is made of real
      // reads of this file as an image, which virtual time waits for.
      for (let k = 0; k < 20; k++) {
        await new Promise((r) => {
          const probe = new Image();
          probe.onload = probe.onerror = r;
          probe.src = location.href.split('#')[0] + '?wait=' + k;
        });
      }
      location.reload();
      return false;
    }
    sessionStorage.removeItem('roost-selftest-phase');
    // Whether the browser kept what the first load saved at all (headless
    // Chromium now and then reloads before its storage has it).
    report.storageKept = localStorage.getItem(R.storeKey) !== null;
    report.before = JSON.parse(sessionStorage.getItem('roost-selftest-before'));
    report.restored = states();
    report.totals = document.getElementById('totals').textContent;
    report.warnings = texts('#warnings p');
    report.notes = R.rows.map((r, i) => document.querySelector('.card[data-row="' + i + '"] .note'))
      .map((e) => (e ? e.value : null));
    const anyway = document.getElementById('restore-unsigned');
    if (anyway) {
      anyway.click();
      report.restoredAnyway = states();
      report.warningsAfter = texts('#warnings p');
    }
    for (let i = 0; i < R.rows.length; i++) R.decide(i, null);
    for (let i = 0; i < R.rows.length; i++) R.setNote(i, '');
    report.cleared = states();
    const hex = sessionStorage.getItem('roost-selftest-export');
    const bytes = Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
    report.imported = await R.importFile(new File([bytes], 'earlier_reviewed.csv'));
    report.afterImport = states();
    report.notesAfterImport = R.notes.slice();
    report.status = document.getElementById('status').textContent;
    report.reexported = toHex(await exported());
    report.exportedBefore = hex;
    localStorage.clear();
    return true;
  }

  function timed(f) {
    const t = performance.now();
    f();
    void document.body.offsetHeight;
    return Math.round((performance.now() - t) * 10) / 10;
  }

  async function perf() {
    report.rows = R.rows.length;
    report.firstRenderMs = Math.round(R.timings.firstRender);
    report.scriptMs = Math.round(R.timings.script);
    report.domCards = cards().length;
    report.possibleFilterMs = timed(() => document.getElementById('possible').click());
    report.possibleCards = cards().length;
    report.possibleOffMs = timed(() => document.getElementById('possible').click());
    const group = document.querySelectorAll('#groups button')[1];
    report.groupFilterMs = timed(() => group.click());
    report.groupOffMs = timed(() => group.click());
    const reviewed = document.getElementById('reviewed');
    report.reviewFilterMs = timed(() => { reviewed.value = '0'; reviewed.dispatchEvent(new Event('change')); });
    report.reviewOffMs = timed(() => { reviewed.value = ''; reviewed.dispatchEvent(new Event('change')); });
    const sort = document.getElementById('sort');
    report.sortMs = timed(() => { sort.value = 'p_LT:-1'; sort.dispatchEvent(new Event('change')); });
    report.scrollMs = timed(() => { window.scrollTo(0, document.body.scrollHeight / 2); R.render(); });
    report.domCardsAfterScroll = cards().length;
    report.gridMs = timed(() => R.setMode('grid'));
    report.domTilesInGrid = cards().length;
    report.listMs = timed(() => R.setMode('list'));
    report.correctMs = timed(() => R.decide(Number(cards()[0].dataset.row), 'Non-bat'));
    report.saveMs = timed(() => R.save());
    report.exportMs = timed(() => { new Blob(R.exportParts()); });
    localStorage.removeItem(R.storeKey);
    // The large view of an image that has its cleaned picture: until the
    // frame is built, and until the picture has loaded. This runs before
    // the window's load event, which the picture's load holds back, so the
    // figure is in before a headless browser's DOM dump, with no timers.
    const row = R.rows.findIndex((r) => r[F.clean] !== '');
    if (row < 0 || document.readyState === 'complete') return;
    const zoom = document.getElementById('zoom');
    let loadedAt = null;
    const seen = new MutationObserver(() => {
      if (loadedAt === null && zoom.querySelector('[data-image]')) loadedAt = performance.now();
    });
    seen.observe(zoom, { subtree: true, attributes: true, attributeFilter: ['data-image'] });
    const t = performance.now();
    report.largeViewMs = timed(() => R.openZoom(row));
    await new Promise((resolve) => window.addEventListener('load', resolve, { once: true }));
    seen.disconnect();
    report.largeViewLoadedMs = loadedAt === null ? null : Math.round((loadedAt - t) * 10) / 10;
    report.largeViewCloseMs = timed(() => R.closeZoom());
  }

  // Screenshots: the page set up as asked, nothing reported but "done".
  async function setUp(options) {
    for (const option of options) {
      const [kind, arg] = option.split(':').map(decodeURIComponent);
      if (kind === 'group') document.querySelector('#groups button[data-group="' + CSS.escape(arg) + '"]').click();
      else if (kind === 'raw') R.setRaw(true);
      else if (kind === 'sharp') R.setSmooth(false);
      else if (kind === 'grid') R.setMode('grid');
      else if (kind === 'contrast') R.setContrast(Number(arg));
      else if (kind === 'decide') { const [name, c] = arg.split('='); R.decide(rowOf(name), c); }
      else if (kind === 'zoom') R.openZoom(rowOf(arg));
      else if (kind === 'only') {  // Folder/Filename of the images to show, comma-separated
        const wanted = new Set(arg.split(','));
        R.addFilter('only', (i) => wanted.has(R.rows[i][F.folder] + '/' + R.rows[i][F.name]));
      }
    }
    await settled();
  }

  const parts = hash.split(';');
  const run = hash.startsWith('#selftest-perf') ? async () => { await perf(); return true; }
    : hash.startsWith('#selftest-keep') ? () => keep(parts.slice(1))
    : hash.startsWith('#view') ? async () => { await setUp(parts.slice(1)); return true; }
    : async () => { await functional(parts.slice(1)); await views(); return true; };
  run().then((done) => { if (done) finish(); },
    (e) => { report.error = String((e && e.stack) || e); finish(); });
})();
