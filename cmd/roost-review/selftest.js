// Self-test, run only when the page is opened as PAGE.html#selftest...: it
// works the page the way a person would and writes what it saw, as ASCII
// JSON, into <pre id="selftest" data-done="1">, for a headless browser's
// DOM dump. "#selftest;key:NAME:5;click:NAME:Both" also presses a key on, or
// clicks a button of, the card of file NAME; "#selftest-perf" times the
// page's work instead.
(() => {
  const hash = location.hash;
  if (!hash.startsWith('#selftest')) return;
  const R = window.roostReview;
  const report = {};
  const out = document.createElement('pre');
  out.id = 'selftest';
  document.body.append(out);

  const ascii = (v) => JSON.stringify(v).replace(/[^\x20-\x7e]|[<>&]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  const finish = () => { out.textContent = ascii(report); out.dataset.done = '1'; };
  const cards = () => [...document.querySelectorAll('#list .card')]
    .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top));
  const nameOf = (card) => R.rows[Number(card.dataset.row)][R.columns.name];
  const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
  const view = () => ({ cards: cards().map(nameOf), heads: texts('#list .group') });

  function pixels(card) {
    const canvas = card.querySelector('canvas');
    if (!canvas) return null;
    try {
      const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let hex = '';
      for (let k = 0; k < d.length; k += 4) hex += d[k].toString(16).padStart(2, '0');
      return { width: canvas.width, height: canvas.height, red: hex };
    } catch (e) {
      return { width: canvas.width, height: canvas.height, error: String(e) };
    }
  }

  async function settled() {
    for (let tries = 0; tries < 500; tries++) {
      if (cards().every((c) => c.dataset.image)) return;
      await new Promise((r) => setTimeout(r, 10));
    }
    report.unsettled = cards().filter((c) => !c.dataset.image).map(nameOf);
  }

  function act(action) {
    const [kind, name, arg] = action.split(':').map(decodeURIComponent);
    const card = cards().find((c) => nameOf(c) === name);
    if (!card) throw new Error('no card for ' + name);
    if (kind === 'key') {
      card.focus();
      card.dispatchEvent(new KeyboardEvent('keydown', { key: arg, bubbles: true }));
    } else if (kind === 'click') {
      card.querySelector('button[data-choice="' + CSS.escape(arg) + '"]').click();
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
    const sort = document.getElementById('sort');
    for (const value of ['p_LT:-1', 'p_Bat:1']) {
      sort.value = value;
      sort.dispatchEvent(new Event('change'));
      seen['sort ' + value] = view();
    }
    sort.value = '';
    sort.dispatchEvent(new Event('change'));
    return seen;
  }

  async function functional() {
    report.title = document.title;
    report.groups = texts('#groups button');
    report.before = view();
    await settled();
    report.cards = cards().map((c) => {
      const img = c.querySelector('img');
      return { name: nameOf(c), path: c.querySelector('.path').textContent, image: c.dataset.image,
        naturalWidth: img.naturalWidth, naturalHeight: img.naturalHeight,
        missing: c.querySelector('.missing') ? c.querySelector('.missing').textContent : null,
        text: c.querySelector('.info').textContent, pixels: pixels(c) };
    });
    for (const action of hash.split(';').slice(1)) act(action);
    report.after = cards().map((c) => ({ name: nameOf(c), category: c.querySelector('.cat').textContent,
      changed: c.classList.contains('changed') }));
    const focused = document.activeElement && document.activeElement.closest('.card');
    report.focused = focused ? nameOf(focused) : null;
    report.heads = texts('#list .group');
    report.totals = document.getElementById('totals').textContent;
    report.filters = filters();
    document.getElementById('export').click();
    const a = document.getElementById('download');
    report.download = { name: a.download, blobUrl: a.href.startsWith('blob:') };
    const bytes = new Uint8Array(await R.lastBlob().arrayBuffer());
    report.exported = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  }

  function timed(f) {
    const t = performance.now();
    f();
    void document.body.offsetHeight;
    return Math.round((performance.now() - t) * 10) / 10;
  }

  function perf() {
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
    const sort = document.getElementById('sort');
    report.sortMs = timed(() => { sort.value = 'p_LT:-1'; sort.dispatchEvent(new Event('change')); });
    report.scrollMs = timed(() => { window.scrollTo(0, document.body.scrollHeight / 2); R.render(); });
    report.domCardsAfterScroll = cards().length;
    report.correctMs = timed(() => R.setCategory(Number(cards()[0].dataset.row), 'Non-bat'));
    report.exportMs = timed(() => { new Blob(R.exportParts()); });
  }

  if (hash.startsWith('#selftest-perf')) {
    perf();
    finish();
    return;
  }
  functional().then(finish, (e) => { report.error = String((e && e.stack) || e); finish(); });
})();
