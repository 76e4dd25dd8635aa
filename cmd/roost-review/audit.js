'use strict';
// The audit: a random sample of every predicted category, drawn again from
// the same seed, that a person reviews card by card; from it, the share of
// each predicted category that a person confirmed (precision, Wilson
// interval) and an estimate of how many images of each true category the
// whole survey holds (stratified estimator, 95 % interval). A person's
// answers are the page's own review decisions (saved with the rest of the
// work); the sample's size and seed are kept in the browser beside them.
// The arithmetic is in plain functions (wilson, estimate) so that a test
// can check it against a worked example.
window.roostAudit = (() => {
  const R = window.roostReview;
  const C = R.columns;
  const Z = 1.96;  // two-sided 95 %
  const TRUE = ['LT', 'ST', 'Both', 'Bat', 'Non-bat'];  // what a person can say an image is

  // The category roost gives to three verdicts, so that a table whose
  // Category column was corrected still shows what the machine said.
  function predicted(lt, st, bat) {
    if (lt === 'Yes' && st === 'Yes') return 'Both';
    if (lt === 'Yes') return 'LT';
    if (st === 'Yes') return 'ST';
    if (bat === 'Yes') return 'Bat';
    if (lt === 'Possible' && st === 'Possible') return 'Possible LT+ST';
    if (lt === 'Possible') return 'Possible LT';
    if (st === 'Possible') return 'Possible ST';
    if (bat === 'Possible') return 'Possible bat';
    return 'Non-bat';
  }

  // ---- the sample ----

  // FNV-1a of the stratum's name mixed with the seed: each stratum has a
  // stream of its own, so a larger sample keeps the images of a smaller one.
  function streamSeed(name, seed) {
    let h = (0x811c9dc5 ^ seed) >>> 0;
    for (const b of new TextEncoder().encode(name)) h = Math.imul(h ^ b, 0x01000193) >>> 0;
    return h;
  }

  // mulberry32: uniform numbers in [0, 1).
  function uniform(state) {
    return () => {
      state = (state + 0x6d2b79f5) >>> 0;
      let t = state;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  // strata: Map name -> row indices; the first min(size, n) of a seeded
  // shuffle of each, in the order drawn.
  function drawSample(strata, size, seed) {
    const out = new Map();
    for (const [name, rowsOf] of strata) {
      const next = uniform(streamSeed(name, seed));
      const a = rowsOf.slice();
      const k = Math.min(size, a.length);
      for (let j = 0; j < k; j++) {
        const r = j + Math.floor(next() * (a.length - j));
        [a[j], a[r]] = [a[r], a[j]];
      }
      out.set(name, a.slice(0, k));
    }
    return out;
  }

  // ---- the arithmetic ----

  // Wilson score interval for x successes in n trials.
  function wilson(x, n) {
    if (n === 0) return null;
    const z2 = Z * Z, p = x / n, d = 1 + z2 / n;
    const centre = (p + z2 / (2 * n)) / d;
    const half = (Z / d) * Math.sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    return [Math.max(0, centre - half), Math.min(1, centre + half)];
  }

  // strata: [{name, category, images, found: {category: count}}], found
  // counting the reviewed sample images by the category a person gave them;
  // category (the machine's) defaults to name.
  // For each stratum: reviewed n, confirmed x (definite categories only),
  // precision x / n and its Wilson interval. For each true category t:
  //   estimate = sum over strata of images * found[t] / n
  //   variance = sum of images^2 * (1 - n / images) * q (1 - q) / (n + Z^2)
  //              with q = (found[t] + Z^2 / 2) / (n + Z^2)   (Agresti-Coull)
  //   interval = estimate -/+ Z sqrt(variance), kept within what the
  //              review itself proves: at least the images found to be t,
  //              at most all images but those found not to be t.
  // No estimate while a stratum with images has none reviewed.
  function estimate(strata) {
    const precision = strata.map((s) => {
      const n = TRUE.reduce((a, t) => a + (s.found[t] || 0), 0);
      const machine = s.category || s.name;
      if (!TRUE.includes(machine)) return { name: s.name, images: s.images, reviewed: n, confirmed: null, share: null, interval: null };
      const x = s.found[machine] || 0;
      return { name: s.name, images: s.images, reviewed: n, confirmed: x,
        share: n ? x / n : null, interval: wilson(x, n) };
    });
    const complete = precision.every((p) => p.images === 0 || p.reviewed > 0);
    const total = strata.reduce((a, s) => a + s.images, 0);
    const counts = TRUE.map((t) => {
      let est = 0, variance = 0, sure = 0, notT = 0;
      strata.forEach((s, k) => {
        const n = precision[k].reviewed;
        if (n === 0) return;
        const x = s.found[t] || 0;
        const q = (x + Z * Z / 2) / (n + Z * Z);
        est += s.images * x / n;
        variance += s.images * s.images * (1 - n / s.images) * q * (1 - q) / (n + Z * Z);
        sure += x;
        notT += n - x;
      });
      const classified = strata.reduce((a, s) => a + ((s.category || s.name) === t ? s.images : 0), 0);
      const row = { name: t, classified, found: sure };
      if (!complete) return Object.assign(row, { estimate: null, interval: null });
      const half = Z * Math.sqrt(variance);
      return Object.assign(row, { estimate: est,
        interval: [Math.max(sure, est - half), Math.min(total - notT, est + half)] });
    });
    return { precision, counts, complete };
  }

  // ---- the page's audit ----

  // bySite: the sample drawn in every site (first folder level) apart, so
  // that each site has an estimate of its own.
  const audit = { size: 20, seed: 1, bySite: false, sample: null, order: [], walking: false };
  const storeKey = R.storeKey + ':audit';
  let onChange = () => {};

  // An image's site: its first folder level ('' for the top folder).
  function siteOf(i) {
    const folder = R.rows[i][C.folder], cut = folder.indexOf(R.data.sep);
    return cut < 0 ? folder : folder.slice(0, cut);
  }

  // Stratum names: the machine's category, or with bySite "site: category".
  function strataOfTable(bySite) {
    const strata = new Map();
    audit.about = new Map();
    R.rows.forEach((r, i) => {
      if (r[C.problem] !== '') return;
      const p = predicted(r[C.lt], r[C.st], r[C.bat]);
      const name = bySite ? siteLabel(siteOf(i)) + ': ' + p : p;
      if (!strata.has(name)) {
        strata.set(name, []);
        audit.about.set(name, { category: p, site: bySite ? siteOf(i) : null });
      }
      strata.get(name).push(i);
    });
    return new Map([...strata].sort((a, b) => R.byCodePoints(a[0], b[0])));
  }

  function siteLabel(site) { return site === '' ? '(top folder)' : site; }

  // A person's decision, confirmed or corrected, is the truth of an image;
  // it counts for the audit only when it is a category an image can truly
  // be (a kept "Possible LT" is no answer).
  function reviewed(i) { return R.reviewOf(i) > 0; }
  function truthOf(i) { return R.current[i]; }
  function audited(i) { return reviewed(i) && TRUE.includes(truthOf(i)); }

  function draw(size, seed, bySite) {
    audit.size = size;
    audit.seed = seed;
    audit.bySite = bySite === true;
    audit.strata = strataOfTable(audit.bySite);
    audit.sample = drawSample(audit.strata, size, seed);
    audit.order = [...audit.sample.values()].flat();
    audit.inSample = new Set(audit.order);
    try {
      localStorage.setItem(storeKey, JSON.stringify({ size, seed, bySite: audit.bySite }));
    } catch (e) { /* kept for this visit only */ }
    onChange();
  }

  function result() {
    if (!audit.sample) return null;
    const strata = [...audit.strata].map(([name, all]) => {
      const found = {};
      for (const i of audit.sample.get(name)) {
        if (!reviewed(i) || !TRUE.includes(truthOf(i))) continue;
        found[truthOf(i)] = (found[truthOf(i)] || 0) + 1;
      }
      const about = audit.about.get(name);
      return { name, category: about.category, site: about.site, images: all.length,
        sampled: audit.sample.get(name).length, found };
    });
    const out = estimate(strata);
    out.strata = strata;
    // Each site's own estimate, from its own strata, when drawn by site.
    out.sites = [];
    if (audit.bySite) {
      const sites = [...new Set(strata.map((x) => x.site))].sort(R.byCodePoints);
      out.sites = sites.map((site) => ({ site, label: siteLabel(site),
        ...estimate(strata.filter((x) => x.site === site)) }));
    }
    out.reviewed = audit.order.filter(audited).length;
    out.sampled = audit.order.length;
    out.done = out.complete && out.reviewed === out.sampled;
    return out;
  }

  // The sample in the order the cards stand on the screen; those the view
  // does not show (another filter hides them) after, as drawn.
  function walkOrder() {
    if (!audit.sample) return [];
    const onScreen = R.viewOrder().filter((i) => audit.inSample.has(i));
    const seen = new Set(onScreen);
    return onScreen.concat(audit.order.filter((i) => !seen.has(i)));
  }

  // The first image of the sample still without an answer after image
  // `after` (from the top without it), going round once.
  function nextUnreviewed(after) {
    const order = walkOrder();
    const from = after === undefined ? 0 : order.indexOf(after) + 1;
    for (let k = 0; k < order.length; k++) {
      const i = order[(from + k) % order.length];
      if (!audited(i)) return i;
    }
    return undefined;
  }

  // What the estimates still wait for: each image of the sample without an
  // answer, in screen order, with what it lacks.
  function missing() {
    return walkOrder().filter((i) => !audited(i)).map((i) => ({ row: i, why: reviewed(i)
      ? 'kept as "' + truthOf(i) + '": give it ' + TRUE.slice(0, -1).join(', ') + ' or ' + TRUE[TRUE.length - 1]
      : 'not reviewed' }));
  }

  R.onChange((i) => {
    // After the page has moved on from the card.
    setTimeout(() => {
      onChange();
      if (!audit.walking || !audit.inSample.has(i)) return;
      const next = nextUnreviewed(i);
      if (next !== undefined) R.focusRow(next);
    }, 0);
  });

  function walk(on) {
    audit.walking = on && audit.sample !== null;
    R.addFilter('audit', audit.walking ? (i) => audit.inSample.has(i) : null);
    onChange();
    if (audit.walking) {
      const next = nextUnreviewed();
      if (next !== undefined) R.focusRow(next);
    }
  }

  // ---- texts and the CSV export ----

  const share = (v) => (v === null ? '' : v.toFixed(3));
  const count = (v) => (v === null ? '' : v.toFixed(1));

  // How each interval is made, as the CSV names it (see estimate).
  const METHOD = { precision: 'Wilson score 95 %', count: 'stratified Agresti-Coull 95 %' };

  // about: what the CSV says of the survey in columns after the figures
  // (report's title and the rest, as typed on the page), by name.
  function records(about) {
    const res = result();
    const facts = about || [];
    const out = [['Measure', 'Category', 'Images', 'Reviewed', 'Found', 'Estimate', 'Low 95%',
      'High 95%', 'Sample size', 'Seed', 'For site', 'Interval', ...facts.map(([name]) => name)]];
    if (!res) return out;
    const tail = (site, measure) => [String(audit.size), String(audit.seed), site, METHOD[measure],
      ...facts.map(([, value]) => value)];
    const add = (part, site, reviewed) => {
      for (const p of part.precision) {
        out.push(['precision', p.name, String(p.images), String(p.reviewed),
          p.confirmed === null ? '' : String(p.confirmed), share(p.share),
          share(p.interval ? p.interval[0] : null), share(p.interval ? p.interval[1] : null),
          ...tail(site, 'precision')]);
      }
      for (const c of part.counts) {
        out.push(['count', c.name, String(c.classified), String(reviewed), String(c.found),
          count(c.estimate), count(c.interval ? c.interval[0] : null),
          count(c.interval ? c.interval[1] : null), ...tail(site, 'count')]);
      }
    };
    add({ precision: res.precision, counts: res.counts }, audit.bySite ? '(all sites)' : '', res.reviewed);
    for (const s of res.sites) {
      add({ precision: [], counts: s.counts }, s.label,
        s.precision.reduce((a, p) => a + p.reviewed, 0));
    }
    return out;
  }

  // Every cell a spreadsheet would run as a formula neutralised.
  function csv(about) {
    return '\ufeff' + records(about).map((r) => r.map((c) => R.csvField(R.spreadsheetSafe(c))).join(',') + '\n').join('');
  }

  // The sample of an earlier visit, drawn again.
  try {
    const saved = JSON.parse(localStorage.getItem(storeKey) || 'null');
    if (saved && saved.size > 0 && saved.seed >= 0) draw(saved.size, saved.seed, saved.bySite === true);
  } catch (e) { /* none */ }

  return { predicted, drawSample, wilson, estimate, draw, result, walk, records, csv, audit,
    nextUnreviewed, missing, walkOrder, reviewed, audited, share, count, siteOf, siteLabel, METHOD, TRUE,
    set onChange(f) { onChange = f; } };
})();
