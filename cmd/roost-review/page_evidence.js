// ReviewEvidence: where the network found each output's evidence, for the
// large view (a zoom on the region around each strongest mark, with its
// time and band, beside reference calls at the same scale) and for the
// hint when a person calls Non-bat an image the machine is sure of.
const ReviewEvidence = (() => {
  const D = ReviewData, C = D.C, rows = D.rows, state = D.state, data = D.data, P = ReviewPicture;
  const { el, outputs, VERDICT_OF } = D;
  const PX = 8;        // screen pixels per time step and per bin in a zoom
  const AROUND = 12;   // time steps shown either side of a mark
  const PER_OUTPUT = 2;

  const khz = (bin) => (63 - bin) * 2;

  // The strongest marks of each output that is not "No": {output, start, end
  // (ms, end excluded), low, high (bins; 0 the highest frequency)}.
  function regions(i) {
    const r = rows[i], marks = r[C.marks] || [], out = [];
    outputs.forEach((name, k) => {
      const v = VERDICT_OF[name];
      if (v !== undefined && r[v] === 'No') return;
      for (const m of (marks[k] || []).slice(0, PER_OUTPUT)) {
        const banded = m.length >= 4 && m[2] >= 0 && m[3] <= 62 && m[2] <= m[3];
        out.push({ output: name, start: m[0] * data.span, end: (m[0] + 1) * data.span,
          low: banded ? m[2] : 0, high: banded ? m[3] : 62 });
      }
    });
    return out;
  }

  function label(g) {
    return g.output + ' ' + g.start + '\u2013' + g.end + ' ms, ' + khz(g.high + 1) + '\u2013' + khz(g.low) + ' kHz';
  }

  // A window of the image's cleaned picture: steps [from, to) and bins
  // [top, bottom], PX screen pixels each, with the page's contrast mapping.
  function crop(url, steps, from, to, top, bottom, filter) {
    const box = el('div', 'crop');
    box.style.width = (to - from) * PX + 'px';
    box.style.height = (bottom - top + 1) * PX + 'px';
    const img = el('img');
    img.alt = '';
    img.src = url;
    img.style.width = steps * PX + 'px';
    img.style.height = 63 * PX + 'px';
    img.style.left = -from * PX + 'px';
    img.style.top = -top * PX + 'px';
    img.style.filter = filter;
    box.append(img);
    return box;
  }

  // One zoom: the mark's steps framed, its band outlined.
  function zoomOf(i, g) {
    const r = rows[i], steps = Math.max(1, r[C.steps]);
    const from = Math.max(0, g.start - AROUND), to = Math.min(steps, g.end + AROUND);
    const top = Math.max(0, g.low - 6), bottom = Math.min(62, g.high + 6);
    const fig = el('figure', 'region');
    Object.assign(fig.dataset, { output: g.output, start: g.start, end: g.end, low: g.low, high: g.high });
    const c = crop(r[C.clean], steps, from, to, top, bottom, P.filterFor(i, PX));
    const frame = el('div', 'frame-mark');
    frame.style.left = (g.start - from) * PX + 'px';
    frame.style.width = (g.end - g.start) * PX + 'px';
    frame.style.top = (g.low - top) * PX + 'px';
    frame.style.height = (g.high - g.low + 1) * PX + 'px';
    c.append(frame);
    fig.append(c, el('figcaption', '', label(g)));
    return fig;
  }

  // Reference calls from the page data, at the zooms' scale and band.
  function references(top, bottom) {
    const refs = Array.isArray(data.references) ? data.references : [];
    return refs.filter((x) => x && typeof x.url === 'string' && x.steps > 0).map((x) => {
      const fig = el('figure', 'region reference');
      fig.dataset.reference = x.name;
      const floor = Number(x.floor) || 0, gain = Number(x.gain) || 1;
      const c = 1 / (1 - 2 * floor / 255);
      const filter = 'contrast(' + Number(c.toPrecision(6)) + ') brightness(' +
        Number((gain * state.contrast / c).toPrecision(6)) + ') invert(1)';
      fig.append(crop(x.url, x.steps, 0, x.steps, top, bottom, filter),
        el('figcaption', '', 'reference: ' + x.name));
      return fig;
    });
  }

  // The large view's row of zooms; empty when the image has no picture or
  // no mark of an output that is not "No".
  function panel(i) {
    const box = el('div', 'regions');
    const r = rows[i];
    if (r[C.problem] !== '' || r[C.clean] === '' || state.raw) return box;
    const found = regions(i);
    if (!found.length) return box;
    box.append(el('div', 'regions-title', 'Where the network looked (\u00d7' + PX / 4 + ' the large view):'));
    const row = el('div', 'regions-row');
    for (const g of found) row.append(zoomOf(i, g));
    const top = Math.min(...found.map((g) => g.low)), bottom = Math.max(...found.map((g) => g.high));
    const refs = references(Math.max(0, top - 6), Math.min(62, bottom + 6));
    if (refs.length) row.append(el('span', 'refs-gap'), ...refs);
    box.append(row);
    return box;
  }

  // For a person's Non-bat: the first output the machine is sure of (p at
  // or above its "yes" level, or a "Yes" verdict where the page data has
  // no levels), with the time of its strongest mark.
  function sureOutput(i) {
    const r = rows[i], marks = r[C.marks] || [];
    const pOf = { [D.HEADER[C.lt]]: C.pLt, [D.HEADER[C.st]]: C.pSt, [D.HEADER[C.bat]]: C.pBat };
    for (let k = 0; k < outputs.length; k++) {
      const name = outputs[k], v = VERDICT_OF[name];
      if (v === undefined) continue;
      const yes = data.yes && typeof data.yes[name] === 'number' ? data.yes[name] : null;
      const sure = yes === null ? r[v] === 'Yes' : Number(r[pOf[name]]) >= yes;
      if (!sure) continue;
      const m = (marks[k] || [])[0];
      return { output: name, at: m ? m[0] * data.span : null };
    }
    return null;
  }

  function hintFor(i) {
    const s = sureOutput(i);
    if (!s) return '';
    return 'the network finds ' + s.output + ' here' + (s.at === null ? '' : ' at ' + s.at + ' ms') +
      '; look at the zoom before you decide';
  }

  return { regions, panel, hintFor, label };
})();
