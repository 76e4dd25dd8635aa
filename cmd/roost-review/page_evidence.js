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
  // (ms, end excluded), low, high (bins; 0 the highest frequency)}. Marks of
  // several outputs at one position share a zoom; a mark near one already
  // zoomed on for its output adds none.
  function regions(i) {
    const r = rows[i], marks = r[C.marks] || [], out = [];
    outputs.forEach((name, k) => {
      const v = VERDICT_OF[name];
      if (v !== undefined && r[v] === 'No') return;
      for (const m of (marks[k] || []).slice(0, PER_OUTPUT)) {
        const banded = m.length >= 4 && m[2] >= 0 && m[3] <= 62 && m[2] <= m[3];
        const g = { output: name, start: m[0] * data.span, end: (m[0] + 1) * data.span,
          low: banded ? m[2] : 0, high: banded ? m[3] : 62 };
        const same = out.find((x) => x.start === g.start);
        if (same) {
          same.output += ' + ' + name;
          same.low = Math.min(same.low, g.low);
          same.high = Math.max(same.high, g.high);
        } else if (!out.some((x) => x.output.split(' + ').includes(name) && Math.abs(x.start - g.start) < AROUND)) {
          out.push(g);
        }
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

  // Reference calls from the page data (LT, ST and other bats, drawn at
  // the same scale), in the zooms' band, with the page's contrast mapping.
  function references(top, bottom) {
    const refs = Array.isArray(data.references) ? data.references : [];
    const num = (v, d) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
    return refs.filter((x) => x && typeof x.url === 'string' && x.url.startsWith('data:image/png') && x.steps > 0)
      .map((x) => {
        const fig = el('figure', 'region reference');
        fig.dataset.reference = x.kind || x.name;
        const filter = P.filterOf(num(x.floor, 0), num(x.gain, 1), num(x.smoothFloor, num(x.floor, 0)),
          num(x.smoothGain, num(x.gain, 1)), PX);
        const name = String(x.name) + (x.kind && x.name === 'other bat' ? ' (' + x.kind + ')' : '');
        fig.append(crop(x.url, x.steps, 0, x.steps, top, bottom, filter), el('figcaption', '', name));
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
    box.append(row);
    // The references over the band of every zoom, so that they compare.
    const top = Math.max(0, Math.min(...found.map((g) => g.low)) - 6);
    const bottom = Math.min(62, Math.max(...found.map((g) => g.high)) + 6);
    const refs = references(top, bottom);
    if (refs.length) {
      box.append(el('div', 'regions-title', 'Reference calls at the same scale:'));
      const line = el('div', 'regions-row references');
      line.append(...refs);
      box.append(line);
    }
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
