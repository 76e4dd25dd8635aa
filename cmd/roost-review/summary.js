'use strict';
// The survey's report: images per category in every folder (a table, a bar
// chart and roost_summary.csv, counted from the categories as they stand
// after any correction), a folder filter for the cards, the audit
// (audit.js), the model's version and thresholds, and a print view.
window.roostSummary = (() => {
  const R = window.roostReview;
  const A = window.roostAudit;
  const C = R.columns;
  const NOT_READ = R.data.notRead;
  const ALL = '(all folders)';
  const NO_CATEGORY = '(no category)';
  const CATEGORIES = ['Bat', 'Both', 'LT', 'Non-bat', 'Possible LT', 'Possible LT+ST',
    'Possible ST', 'Possible bat', 'ST'];
  const COLOURS = { LT: '#1f5fa8', ST: '#c2571a', Both: '#6b3fa0', Bat: '#2e8b57', 'Non-bat': '#b9b9b2',
    'Possible LT': '#8fb4e0', 'Possible ST': '#f0b48a', 'Possible LT+ST': '#c4ade0',
    'Possible bat': '#a6d8b8', 'not read': '#d23c3c' };
  const survey = R.data.survey || { tableTime: null, models: [] };
  const view = { folder: null, open: false, dirty: true };

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function groupOf(i) {
    if (R.rows[i][C.problem] !== '') return NOT_READ;
    return R.current[i] === '' ? NO_CATEGORY : R.current[i];
  }

  // ---- the counts ----

  function summarise() {
    const names = new Set(CATEGORIES);
    for (let i = 0; i < R.rows.length; i++) if (R.rows[i][C.problem] === '') names.add(groupOf(i));
    const groups = [...names].sort(R.byCodePoints);
    groups.push(NOT_READ);
    const column = new Map(groups.map((g, k) => [g, k]));
    const folders = new Map();
    const all = { folder: ALL, counts: new Array(groups.length).fill(0), total: 0 };
    let corrected = false;
    for (let i = 0; i < R.rows.length; i++) {
      const r = R.rows[i];
      if (!folders.has(r[C.folder])) {
        folders.set(r[C.folder], { folder: r[C.folder], counts: new Array(groups.length).fill(0), total: 0 });
      }
      const k = column.get(groupOf(i));
      for (const row of [folders.get(r[C.folder]), all]) { row.counts[k]++; row.total++; }
      if (r[C.problem] === '' && R.current[i] !== A.predicted(r[C.lt], r[C.st], r[C.bat])) corrected = true;
    }
    const rows = [...folders.values()].sort((a, b) => R.byCodePoints(a.folder, b.folder));
    rows.push(all);
    return { groups, rows, corrected };
  }

  // The CSV's rows also total each site, "<site>/(all folders)", for each
  // first folder level with folders below it, in byte order among the
  // folders (as roost-review -summary writes them).
  function withSites(rows) {
    const sep = R.data.sep;
    const sites = new Map();
    const folders = rows.slice(0, -1);
    for (const row of folders) {
      const cut = row.folder.indexOf(sep);
      if (cut < 0) continue;
      const name = row.folder.slice(0, cut + 1) + ALL;
      if (!sites.has(name)) sites.set(name, { folder: name, counts: row.counts.map(() => 0), total: 0 });
    }
    for (const row of folders) {
      const cut = row.folder.indexOf(sep);
      const site = sites.get((cut < 0 ? row.folder + sep : row.folder.slice(0, cut + 1)) + ALL);
      if (!site) continue;
      row.counts.forEach((c, k) => { site.counts[k] += c; });
      site.total += row.total;
    }
    const out = [...folders, ...sites.values()].sort((a, b) => R.byCodePoints(a.folder, b.folder));
    out.push(rows[rows.length - 1]);
    return out;
  }

  // A cell that a spreadsheet would take for a formula gets an apostrophe.
  function safeCell(text) { return /^[=+\-@\t\r]/.test(text) ? "'" + text : text; }

  // The report's typed facts (title, project, site, ...) as columns of every
  // row once any is typed, so that the file names its survey; with none
  // typed it is the command line's summary byte for byte.
  function factColumns() {
    const pairs = ReportFacts.pairs();
    return pairs.some(([, value]) => value) ? pairs : [];
  }

  function records(s) {
    const facts = factColumns();
    const out = [['Folder', ...s.groups.map(safeCell), 'Total', 'Categories', ...facts.map(([name]) => name)]];
    const which = s.corrected ? 'corrected' : 'as classified';
    const values = facts.map(([, value]) => safeCell(value || ''));
    for (const row of withSites(s.rows)) {
      out.push([safeCell(row.folder), ...row.counts.map(String), String(row.total), which, ...values]);
    }
    return out;
  }

  function csv() {
    return '\ufeff' + records(summarise()).map((r) => r.map(R.csvField).join(',') + '\n').join('');
  }

  function download(text, name) {
    const url = URL.createObjectURL(new Blob([text], { type: 'text/csv' }));
    const a = el('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // ---- facts about the run ----

  function tableDate() {
    if (survey.tableTime === null) return 'unknown';
    return new Date(survey.tableTime * 1000).toISOString().slice(0, 16).replace('T', ' ') + ' UTC';
  }

  function modelLines() {
    return survey.models.map((m) => {
      let text = 'Model ' + (m.version === '' ? '(none)' : m.version) + ' (' + images(m.lines) + '): ';
      if (m.thresholds === null) return text + 'thresholds unknown (give roost-review -weights FILE)';
      // Three decimals, as the table shows its probabilities.
      const round = (v) => (v === '' ? '?' : Number(v).toFixed(3));
      return text + m.thresholds.map(([name, no, yes]) =>
        name + ' Possible from ' + round(no) + ', Yes from ' + round(yes)).join('; ');
    });
  }

  // ---- drawing ----

  function images(n) { return n + (n === 1 ? ' image' : ' images'); }

  function folderLabel(f) { return f === '' ? '(top folder)' : f; }

  function table(s) {
    const t = el('table', 'counts');
    const head = el('tr');
    head.append(el('th', 'folder', 'Folder'));
    for (const g of s.groups) {
      const th = el('th', '', g);
      const key = el('span', 'swatch');
      key.style.background = COLOURS[g] || '#777';
      th.prepend(key);
      head.append(th);
    }
    head.append(el('th', '', 'Total'));
    t.append(el('thead'));
    t.tHead.append(head);
    const body = el('tbody');
    const rows = withSites(s.rows);
    rows.forEach((row, k) => {
      const whole = k === rows.length - 1;  // a folder may be named like the whole survey
      const site = !whole && !s.rows.includes(row);
      const tr = el('tr', whole ? 'all' : site ? 'site' : '');
      const name = el('td', 'folder');
      if (whole) {
        name.textContent = 'Whole survey';
      } else if (site) {
        name.textContent = row.folder;
        name.title = 'every image of this site';
      } else {
        const b = el('button', 'link', folderLabel(row.folder));
        b.type = 'button';
        b.title = 'show the cards of this folder';
        b.addEventListener('click', () => { setFolder(row.folder); open(false); });
        name.append(b);
      }
      tr.append(name);
      for (const n of row.counts) tr.append(el('td', n === 0 ? 'zero' : '', String(n)));
      tr.append(el('td', 'total', String(row.total)));
      body.append(tr);
    });
    t.append(body);
    return t;
  }

  // A round step for about five ticks up to most.
  function tickStep(most) {
    for (const step of [1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000,
      20000, 25000, 50000, 100000]) {
      if (most / step <= 5) return step;
    }
    return Math.pow(10, Math.ceil(Math.log10(most / 5)));
  }

  // One stacked bar per folder, scaled to the largest folder, with an axis
  // of image counts under the bars and a legend of the categories drawn.
  function chart(s) {
    const folders = s.rows.slice(0, -1);
    const box = el('div', 'chart');
    box.setAttribute('role', 'img');
    box.setAttribute('aria-label', 'images per category in each folder');
    const step = tickStep(Math.max(1, ...folders.map((f) => f.total)));
    const most = step * Math.ceil(Math.max(1, ...folders.map((f) => f.total)) / step);
    for (const f of folders) {
      const line = el('div', 'bar');
      const label = el('span', 'label', folderLabel(f.folder));
      label.title = folderLabel(f.folder);
      const track = el('span', 'track');
      f.counts.forEach((n, g) => {
        if (n === 0) return;
        const part = el('span', 'part');
        part.style.width = (100 * n / most) + '%';
        part.style.background = COLOURS[s.groups[g]] || '#777';
        part.title = folderLabel(f.folder) + ': ' + s.groups[g] + ' ' + n;
        track.append(part);
      });
      track.append(el('span', 'n', String(f.total)));
      line.append(label, track);
      box.append(line);
    }
    const axis = el('div', 'bar axis');
    const ticks = el('span', 'track ticks');
    for (let v = 0; v <= most; v += step) {
      const tick = el('span', v === 0 ? 'tick first' : v + step > most ? 'tick last' : 'tick', String(v));
      tick.style.left = (100 * v / most) + '%';
      ticks.append(tick);
    }
    axis.append(el('span', 'label', 'images'), ticks);
    box.append(axis);
    const legend = el('div', 'legend');
    s.groups.forEach((g, k) => {
      if (!folders.some((f) => f.counts[k] > 0)) return;
      const item = el('span', 'key');
      const swatch = el('span', 'swatch');
      swatch.style.background = COLOURS[g] || '#777';
      item.append(swatch, document.createTextNode(g));
      legend.append(item);
    });
    box.append(legend);
    return box;
  }

  function auditSection() {
    const box = el('section', 'audit');
    box.append(el('h2', '', 'Audit: how far the counts can be trusted'));
    const controls = el('div', 'controls noprint');
    const size = el('input');
    size.type = 'number'; size.min = '1'; size.value = String(A.audit.size); size.id = 'audit-size';
    const seed = el('input');
    seed.type = 'number'; seed.min = '0'; seed.value = String(A.audit.seed); seed.id = 'audit-seed';
    const drawB = el('button', '', A.audit.sample ? 'Draw again' : 'Draw sample');
    drawB.type = 'button'; drawB.id = 'audit-draw';
    const bySite = el('input');
    bySite.type = 'checkbox'; bySite.checked = A.audit.bySite; bySite.id = 'audit-by-site';
    drawB.addEventListener('click', () => {
      A.draw(Math.max(1, Math.floor(Number(size.value) || 20)), Math.max(0, Math.floor(Number(seed.value) || 0)),
        bySite.checked);
    });
    const l1 = el('label', '', 'images per category ');
    l1.append(size);
    const l2 = el('label', '', 'seed ');
    l2.append(seed);
    const l3 = el('label', '', ' in every site apart');
    l3.title = 'draw the sample in each site (first folder level) on its own, for an estimate per site';
    l3.prepend(bySite);
    controls.append(l1, l2, l3, drawB);
    const res = A.result();
    if (res) {
      const walkB = el('button', '', 'Review the sample');
      walkB.type = 'button'; walkB.id = 'audit-walk';
      walkB.addEventListener('click', () => { open(false); A.walk(true); });
      const exportB = el('button', '', 'Export audit CSV');
      exportB.type = 'button'; exportB.id = 'audit-export';
      exportB.addEventListener('click', () => download(A.csv(auditFacts()), 'roost_audit.csv'));
      controls.append(walkB, exportB);
    }
    box.append(controls);
    if (!res) {
      box.append(el('p', 'explain', 'No sample drawn yet. "Draw sample" picks up to ' + A.audit.size +
        ' images at random from every category the machine gave; review them, and the page ' +
        'estimates the precision of each category and the true number of each kind of call.'));
      return box;
    }
    box.append(el('p', 'facts', 'Sample of ' + res.sampled + ' images (up to ' + A.audit.size +
      ' per category' + (A.audit.bySite ? ' in every site' : '') + ', seed ' + A.audit.seed + '): ' +
      res.reviewed + ' reviewed.'));
    const p = el('table', 'precision');
    p.append(row('th', ['Machine said', 'Images', 'Reviewed', 'Confirmed', 'Precision', '95 % interval', 'A person said']));
    res.precision.forEach((x, k) => {
      const found = Object.entries(res.strata[k].found).map(([c, n]) => c + ' ' + n).join(', ');
      p.append(row('td', [x.name, x.images, x.reviewed + ' of ' + res.strata[k].sampled,
        x.confirmed === null ? '\u2013' : x.confirmed, x.share === null ? '\u2013' : A.share(x.share),
        x.interval ? A.share(x.interval[0]) + '\u2013' + A.share(x.interval[1]) : '\u2013', found]));
    });
    box.append(p);
    box.append(estimates(res.counts, A.audit.bySite ? 'All sites' : null));
    for (const site of res.sites) box.append(estimates(site.counts, 'Site ' + site.label));
    if (!A.audit.bySite) {
      box.append(el('p', 'explain noprint', 'For an estimate per site, draw the sample "in every site apart".'));
    }
    if (!res.done) {
      box.append(el('p', 'facts', 'The estimates still need ' + (res.sampled - res.reviewed) +
        ' cards of the sample, each given LT, ST, Both, Bat or Non-bat:'), missingList(50));
    }
    box.append(el('p', 'explain', res.complete
      ? 'Estimated count: for each category the machine gave, its number of images times the share ' +
        'of its reviewed sample a person put in the true category, summed; the interval is 95 % ' +
        '(stratified estimator, each stratum\'s variance from the Agresti-Coull share, with the ' +
        'finite population correction; the precision\'s interval is Wilson\'s score interval; see the ' +
        'guide). Images that could not be read are not counted.'
      : 'Estimates appear once at least one image of every category has been reviewed.'));
    return box;
  }

  // The estimated count of each true category, with a caption when there
  // is more than one table.
  function estimates(counts, caption) {
    const c = el('table', 'estimates');
    if (caption) c.append(el('caption', '', caption));
    c.append(row('th', ['True category', 'Machine count', 'Found in review', 'Estimated count', '95 % interval']));
    for (const x of counts) {
      c.append(row('td', [x.name, x.classified, x.found, x.estimate === null ? '\u2013' : A.count(x.estimate),
        x.interval ? A.count(x.interval[0]) + '\u2013' + A.count(x.interval[1]) : '\u2013']));
    }
    return c;
  }

  // What the audit CSV says of the survey: the table, its model, when it
  // was written and exported, and what was typed for the report.
  function auditFacts() {
    const versions = survey.models.map((m) => m.version).join('; ');
    return [['Table', R.data.table], ['Model', versions || R.data.model], ['Table written', tableDate()],
      ['Exported', new Date().toISOString().slice(0, 16).replace('T', ' ') + ' UTC'], ...ReportFacts.pairs()];
  }

  // The report's head from what was typed, in place (the inputs keep the focus).
  function showFacts() {
    const box = document.getElementById('report');
    const title = ReportFacts.title();
    box.querySelector('.report-title').textContent = title || 'Survey summary: ' + R.data.table;
    const sub = box.querySelector('.subtitle');
    sub.textContent = title ? 'Survey summary: ' + R.data.table : '';
    sub.hidden = !title;
    box.querySelector('.survey-facts').replaceWith(ReportFacts.lines());
  }

  function row(cell, values) {
    const tr = el('tr');
    for (const v of values) tr.append(el(cell, '', String(v)));
    return tr;
  }

  function render() {
    const box = document.getElementById('report');
    const s = summarise();
    box.replaceChildren();
    box.append(ReportFacts.form(), el('h2', 'report-title'), el('p', 'facts subtitle'), ReportFacts.lines());
    showFacts();
    const total = s.rows[s.rows.length - 1];
    box.append(el('p', 'facts', 'Table written ' + tableDate() + '; ' + images(total.total) + ' in ' +
      (s.rows.length - 1) + (s.rows.length === 2 ? ' folder' : ' folders') + '; counts ' +
      (s.corrected ? 'after corrections' : 'as classified') + '; printed ' +
      new Date().toISOString().slice(0, 10) + '.'));
    for (const line of modelLines()) box.append(el('p', 'facts', line));
    box.append(table(s), chart(s));
    const tools = el('div', 'controls noprint');
    const exportB = el('button', '', 'Export summary CSV');
    exportB.type = 'button'; exportB.id = 'summary-export';
    exportB.addEventListener('click', () => download(csv(), 'roost_summary' + (s.corrected ? '_corrected' : '') + '.csv'));
    const printB = el('button', '', 'Print');
    printB.type = 'button';
    printB.addEventListener('click', () => window.print());
    const paper = el('select');
    paper.id = 'paper';
    for (const [v, t] of [['', 'paper: printer\'s choice'], ['A4', 'A4'], ['letter', 'Letter']]) {
      const o = el('option', '', t);
      o.value = v;
      paper.append(o);
    }
    paper.value = view.paper || '';
    paper.addEventListener('change', () => setPaper(paper.value));
    tools.append(exportB, printB, paper);
    box.append(tools, auditSection());
    view.dirty = false;
  }

  function setPaper(size) {
    view.paper = size;
    let style = document.getElementById('paper-size');
    if (!style) {
      style = el('style');
      style.id = 'paper-size';
      document.head.append(style);
    }
    style.textContent = size ? '@page { size: ' + size + ' portrait; }' : '';
  }

  // ---- the toolbar: folder filter, report and audit progress ----

  function setFolder(f) {
    view.folder = f;
    document.getElementById('folder').value = f === null ? '*' : 'f' + f;
    R.addFilter('folder', f === null ? null : (i) => R.rows[i][C.folder] === f);
  }

  function open(on) {
    view.open = on;
    document.body.classList.toggle('show-report', on);
    document.getElementById('report-toggle').textContent = on ? 'Back to the cards' : 'Summary and audit';
    if (on && view.dirty) render();
    if (!on) R.render();
    window.scrollTo(0, 0);
  }

  // The cards the audit's estimates still wait for, each a link to its card.
  function missingList(limit) {
    const list = el('ul', 'missing-cards');
    const all = A.missing();
    for (const { row: i, why } of all.slice(0, limit)) {
      const li = el('li');
      const b = el('button', 'link', displayPath(i));
      b.type = 'button';
      b.dataset.row = i;
      b.addEventListener('click', () => goTo(i));
      li.append(b, document.createTextNode(' ' + why));
      list.append(li);
    }
    if (all.length > limit) list.append(el('li', '', 'and ' + (all.length - limit) + ' more'));
    return list;
  }

  function displayPath(i) {
    const r = R.rows[i];
    return r[C.folder] === '' ? r[C.name] : r[C.folder] + R.data.sep + r[C.name];
  }

  // The card of image i, brought into view even when a filter hid it.
  function goTo(i) {
    if (view.open) open(false);
    if (R.focusRow(i)) return;
    if (view.folder !== null) setFolder(null);
    if (!R.focusRow(i)) A.walk(true);
    R.focusRow(i);
  }

  function progress() {
    const box = document.getElementById('audit-progress');
    const res = A.result();
    box.hidden = !A.audit.walking;
    if (!res || !A.audit.walking) return;
    const left = res.sampled - res.reviewed;
    box.querySelector('.count').textContent = 'audit: ' + res.reviewed + ' of ' + res.sampled +
      ' reviewed' + (res.done ? ', all done' : ', ' + left + ' still to give a category');
    const details = box.querySelector('details');
    details.hidden = res.done;
    details.querySelector('summary').textContent = 'which';
    details.querySelector('ul').replaceWith(missingList(20));
  }

  function wire() {
    const bar = el('div', 'survey-bar');
    const select = el('select');
    select.id = 'folder';
    const all = el('option', '', 'all folders');
    all.value = '*';
    select.append(all);
    for (const row of summarise().rows.slice(0, -1)) {
      const o = el('option', '', folderLabel(row.folder) + ' ' + row.total);
      o.value = 'f' + row.folder;
      select.append(o);
    }
    select.addEventListener('change', () => setFolder(select.value === '*' ? null : select.value.slice(1)));
    const label = el('label', '', 'folder ');
    label.append(select);
    const toggle = el('button', '', 'Summary and audit');
    toggle.type = 'button';
    toggle.id = 'report-toggle';
    toggle.addEventListener('click', () => open(!view.open));
    const walk = el('span', 'walk');
    walk.id = 'audit-progress';
    walk.hidden = true;
    const next = el('button', '', 'next');
    next.type = 'button';
    next.addEventListener('click', () => {
      const card = document.activeElement && document.activeElement.closest && document.activeElement.closest('.card');
      const i = A.nextUnreviewed(card ? Number(card.dataset.row) : undefined);
      if (i !== undefined) goTo(i);
    });
    const stop = el('button', '', 'end audit view');
    stop.type = 'button';
    stop.addEventListener('click', () => { A.walk(false); open(true); });
    walk.title = 'give each card its true category with a key or a button; its own category\'s key confirms it';
    const which = el('details', 'audit-missing');
    which.append(el('summary', '', 'which'), el('ul'));
    walk.append(el('span', 'count'), which, next, stop);
    bar.append(label, toggle, walk);
    R.addPanel(bar);

    const report = el('section');
    report.id = 'report';
    report.setAttribute('aria-label', 'survey summary');
    document.getElementById('list').before(report);

    R.onChange(() => { view.dirty = true; });
    ReportFacts.onChange = showFacts;
    A.onChange = () => {
      view.dirty = true;
      if (view.open) render();
      progress();
    };
    window.addEventListener('beforeprint', () => { if (view.dirty) render(); });
    const paper = /paper=(A4|letter)/i.exec(location.hash);
    if (paper) setPaper(paper[1]);
    render();
    if (/(^#|;)report\b/.test(location.hash)) open(true);
  }

  wire();
  return { summarise, records, csv, render, open, setFolder, setPaper, view, auditFacts };
})();
