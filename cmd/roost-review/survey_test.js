// Self-test of the survey summary and audit, run only when the page is
// opened as PAGE.html#survey-test;...: it writes what it saw, as ASCII JSON,
// into <pre id="selftest" data-done="1"> for a headless browser's DOM dump.
// Steps after the first ";", in order:
//   set:NAME:CATEGORY   a person gives the card of file NAME a category
//   draw:SIZE:SEED[:site]  draws the audit sample (in every site apart with
//                       "site"); reports it by file name
//   fact:KEY:TEXT       types TEXT as the report's KEY (title, project, ...)
//   summarycsv          the summary file as the page exports it now
//   auditcsv            the audit CSV as "Export audit CSV" writes it
//   teach               the teach queue by file name, the cards it shows and
//                       the one it focuses
//   compare             the compare view's pairs, the changed cards and their notes
//   walk[:JSON]         walks the sample giving each image the category that
//                       JSON ({"folder/name": category}) names, else its own
//                       (a "Possible" one becomes Non-bat); "keep" presses c;
//                       a card held for the hint gets the same key again;
//                       reports what the audit still misses, then follows
//                       the first link of the list to its card
//   start               starts the walk and stays on the cards (for pictures)
//   estimate:JSON       the audit's arithmetic on strata given as JSON
//   paper=A4            (for printing; summary.js sets the paper size)
//   time                how long the summary and the audit take
(() => {
  if (!location.hash.startsWith('#survey-test')) return;
  const R = window.roostReview, S = window.roostSummary, A = window.roostAudit;
  const report = { steps: [] };
  const out = document.createElement('pre');
  out.id = 'selftest';
  document.body.append(out);
  const ascii = (v) => JSON.stringify(v).replace(/[^\x20-\x7e]|[<>&]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  const name = (i) => R.rows[i][1];
  const rowOf = (n) => R.rows.findIndex((r) => r[1] === n);
  const cards = () => [...document.querySelectorAll('#list .card')]
    .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
    .map((c) => name(Number(c.dataset.row)));
  const wait = () => new Promise((r) => setTimeout(r, 0));
  let stayOnCards = false;

  async function step(s) {
    const [kind, ...args] = s.split(':').map(decodeURIComponent);
    if (kind === 'set') {
      R.setCategory(rowOf(args[0]), args[1]);
      await wait();
      return { summary: S.csv() };
    }
    if (kind === 'draw') {
      A.draw(Number(args[0]), Number(args[1]), args[2] === 'site');
      const sample = {};
      for (const [k, v] of A.audit.sample) sample[k] = v.map(name);
      return { sample };
    }
    if (kind === 'walk') {
      const answers = args.length ? JSON.parse(args.join(':')) : {};
      A.walk(true);
      const shown = cards();
      const seen = [], seenRows = new Set(), held = [];
      for (let guard = 0; guard < 10000; guard++) {
        const card = document.activeElement && document.activeElement.closest('.card');
        if (!card) break;
        const i = Number(card.dataset.row);
        if (A.audited(i) || seenRows.has(i)) break;
        seenRows.add(i);
        seen.push(name(i));
        const r = R.rows[i];
        const given = answers[r[0] === '' ? r[1] : r[0] + R.data.sep + r[1]] || r[2];
        const key = given === 'keep' ? 'c' : A.TRUE.includes(given) ? String(R.data.choices.indexOf(given) + 1) : '5';
        card.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
        await wait();
        await wait();
        if (R.hinted(i) && document.activeElement === card) {  // held for the hint: the same key again
          held.push(name(i));
          card.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
          await wait();
        }
      }
      const bar = document.getElementById('audit-progress');
      const progress = bar.querySelector('.count').textContent;
      const missing = A.missing().map((m) => name(m.row) + ': ' + m.why);
      const links = [...bar.querySelectorAll('details:not([hidden]) button.link')].map((b) => b.textContent);
      let followed = null;
      if (links.length) {
        document.activeElement.blur();
        bar.querySelector('button.link').click();
        const card = document.activeElement && document.activeElement.closest('.card');
        followed = card ? name(Number(card.dataset.row)) : null;
      }
      A.walk(false);
      return { shown, seen, held, progress, missing, links, followed, audit: A.csv() };
    }
    if (kind.startsWith('paper=')) return {};  // summary.js reads it
    if (kind === 'fact') {
      ReportFacts.set(args[0], args.slice(1).join(':'));
      return {};
    }
    if (kind === 'auditcsv') return { audit: A.csv(S.auditFacts()) };
    if (kind === 'summarycsv') return { summary: S.csv() };
    if (kind === 'teach') {
      const T = window.roostTeach;
      T.showTeach(true);
      const card = document.activeElement && document.activeElement.closest('.card');
      const out = { queue: T.queue().map((x) => name(x.row)), shown: cards(),
        focused: card ? name(Number(card.dataset.row)) : null };
      T.showTeach(false);
      return out;
    }
    if (kind === 'compare') {
      const T = window.roostTeach;
      T.showChanged('*');
      const notes = [...document.querySelectorAll('#list .card .panel-note')].map((e) => e.textContent);
      const out = { pairs: T.pairs(), shown: cards(), notes,
        bar: document.querySelector('.teach-bar').textContent };
      T.showChanged(null);
      return out;
    }
    if (kind === 'start') {
      A.walk(true);
      window.scrollTo(0, 0);  // a headless screenshot shows the top of the document
      R.render();
      stayOnCards = true;
      return { shown: cards() };
    }
    if (kind === 'time') {  // figures to print, never to judge
      const ms = (f) => { const t = performance.now(); f(); return Math.round((performance.now() - t) * 10) / 10; };
      return { summariseMs: ms(() => S.summarise()), renderMs: ms(() => S.render()),
        csvMs: ms(() => S.csv()), drawMs: ms(() => A.draw(20, 1)), resultMs: ms(() => A.result()) };
    }
    if (kind === 'estimate') {
      return { estimate: A.estimate(JSON.parse(args.join(':'))) };
    }
    throw new Error('unknown step ' + kind);
  }

  async function run() {
    report.summary = S.csv();
    report.folders = {};
    const select = document.getElementById('folder');
    for (const o of [...select.options]) {
      select.value = o.value;
      select.dispatchEvent(new Event('change'));
      report.folders[o.textContent] = cards();
    }
    select.value = '*';
    select.dispatchEvent(new Event('change'));
    for (const s of location.hash.split(';').slice(1)) report.steps.push(await step(s));
    if (stayOnCards) return;
    S.open(true);
    report.report = document.getElementById('report').innerText;
  }

  run().catch((e) => { report.error = String((e && e.stack) || e); })
    .finally(() => { out.textContent = ascii(report); out.dataset.done = '1'; });
})();
