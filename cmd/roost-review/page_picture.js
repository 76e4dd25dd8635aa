// ReviewPicture: one image as the network sees it (cleaned, or raw turned
// into the same geometry), with kHz and ms axes and a strip of marks where
// each output found its evidence.
const ReviewPicture = (() => {
  const D = ReviewData, C = D.C, rows = D.rows, state = D.state, data = D.data;
  const { el, displayPath, outputs, VERDICT_OF } = D;


  // The documented contrast mapping: for a cleaned value v the screen shows
  // grey 255 - min(255, max(0, G x (v - floor))), G being the image's
  // automatic gain times the contrast control. On x = v / 255, contrast(c)
  // gives c x + (1 - c) / 2, which is c (x - floor / 255) for
  // c = 1 / (1 - 2 floor / 255), clamped at 0; brightness(G / c) scales and
  // clamps at 1; invert(1) turns louder into darker. The smoothed view
  // blurs first (a Gaussian of 0.8 bin, close to roost-review's 3 x 3 mean)
  // and takes the floor and gain chosen on the smoothed values.
  function filterFor(i, pxBin) {
    const r = rows[i];
    return filterOf(r[C.floor], r[C.gain], r[C.smoothFloor], r[C.smoothGain], pxBin);
  }

  // The same for any picture, from its plain and smoothed floor and gain.
  function filterOf(plainFloor, plainGain, smoothFloor, smoothGain, pxBin) {
    const floor = state.smooth ? smoothFloor : plainFloor;
    const g = (state.smooth ? smoothGain : plainGain) * state.contrast;
    const c = 1 / (1 - 2 * floor / 255);
    const blur = state.smooth ? 'blur(' + Number((pxBin * 0.8).toPrecision(3)) + 'px) ' : '';
    return blur + 'contrast(' + Number(c.toPrecision(6)) + ') brightness(' +
      Number((g / c).toPrecision(6)) + ') invert(1)';
  }

  function tickStep(pxPerMs) {
    for (const ms of [5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000]) {
      if (ms * pxPerMs >= 56) return ms;
    }
    return 10000;
  }

  // Frequency labels beside the image: bin j shows (63 - j) x 2 kHz; with
  // markH, the outputs' names beside their rows of marks under the time axis.
  function freqAxis(pxBin, markH) {
    const axis = el('div', 'faxis');
    axis.style.height = 63 * pxBin + 'px';
    for (const khz of pxBin >= 2 ? [20, 40, 60, 80, 100, 120] : [20, 60, 100]) {
      const tick = el('span', '', String(khz));
      tick.style.top = (63 - khz / 2 + 0.5) * pxBin + 'px';
      axis.append(tick);
    }
    const unit = el('span', 'unit', 'kHz');
    unit.style.top = 63 * pxBin + 2 + 'px';
    axis.append(unit);
    if (markH) {
      outputs.forEach((name, k) => {
        const label = el('span', 'label', name);
        label.style.top = 63 * pxBin + 15 + k * (markH + 1) + 1 + 'px';
        label.style.height = markH + 'px';
        axis.append(label);
      });
    }
    return axis;
  }

  // Time labels under the image: step s covers [s, s + 1) ms.
  function timeAxis(steps, px) {
    const axis = el('div', 'taxis');
    axis.style.width = steps * px + 'px';
    const every = tickStep(px);
    for (let ms = 0; ms <= steps; ms += every) {
      const tick = el('span', '', String(ms));
      tick.style.left = ms * px + 'px';
      axis.append(tick);
    }
    const unit = el('span', 'unit', 'ms');
    unit.style.left = steps * px + 'px';
    axis.append(unit);
    return axis;
  }

  // One row of marks per output: each mark covers the time steps of a
  // position whose hidden units won their maximum there, shaded by its
  // share of the output's logit (the strongest of the output darkest).
  // Outputs whose verdict is "No" are drawn faint.
  function evidenceStrip(i, px) {
    const r = rows[i], marks = r[C.marks] || [];
    const strip = el('div', 'evidence');
    strip.style.width = Math.max(1, r[C.steps]) * px + 'px';
    outputs.forEach((name, k) => {
      const line = el('div', 'marks o' + k);
      line.dataset.output = name;
      const v = VERDICT_OF[name];
      if (v !== undefined && r[v] === 'No') line.classList.add('faint');
      const ms = marks[k] || [];
      const top = ms.length ? ms[0][1] : 1;
      for (const [position, contribution] of ms) {
        const m = el('i');
        m.style.left = position * data.span * px + 'px';
        m.style.width = data.span * px + 'px';
        m.style.opacity = String(Math.max(0.3, contribution / top));
        m.dataset.step = position * data.span;
        m.title = name + ': ' + position * data.span + '-' + (position + 1) * data.span + ' ms, +' + contribution;
        line.append(m);
      }
      strip.append(line);
    });
    return strip;
  }

  function missingBox(card, i, text) {
    const box = el('div', 'missing', 'image missing or unreadable: ' + displayPath(rows[i]));
    if (text) box.title = text;
    card.dataset.image = 'missing';
    return box;
  }

  function makePicture(card, i, m) {
    const r = rows[i];
    const picture = el('div', 'picture');
    if (r[C.problem] !== '') {
      card.dataset.image = 'missing';
      picture.append(missingBox(card, i, r[C.problem]));
      return picture;
    }
    if (r[C.clean] === '' && !state.raw) {
      picture.append(missingBox(card, i, r[C.missing]));
      return picture;
    }
    const steps = r[C.steps];
    const frame = el('div', 'frame');
    const scroller = el('div', 'scroller');
    const canvasBox = el('div', 'image');
    canvasBox.style.width = steps * m.px + 'px';
    canvasBox.style.height = 63 * m.pxBin + 'px';
    scroller.append(canvasBox);
    if (state.mode !== 'grid') scroller.append(timeAxis(steps, m.px));
    scroller.append(evidenceStrip(i, m.px));
    if (state.mode !== 'grid') frame.append(freqAxis(m.pxBin, 6));
    frame.append(scroller);
    picture.append(frame);
    loadImage(card, canvasBox, i, m, state.raw);
    // A long image opens on its strongest evidence for the machine's category.
    const best = strongestStep(i);
    if (best > 0) requestAnimationFrame(() => {
      scroller.scrollLeft = Math.max(0, best * m.px - scroller.clientWidth / 3);
    });
    return picture;
  }

  function strongestStep(i) {
    const r = rows[i], marks = r[C.marks] || [];
    let best = -1, weight = 0;
    outputs.forEach((name, k) => {
      const v = VERDICT_OF[name];
      if (v === undefined || r[v] === 'No' || !marks[k] || !marks[k].length) return;
      if (marks[k][0][1] > weight) { weight = marks[k][0][1]; best = marks[k][0][0] * data.span; }
    });
    return best;
  }

  function loadImage(card, box, i, m, rawImage) {
    const r = rows[i];
    const img = new Image();
    img.alt = '';
    img.decoding = 'async';
    img.addEventListener('load', () => {
      if (rawImage) {
        box.replaceChildren(spectrogram(img, r[C.layout], m));
        box.dataset.view = 'raw';
      } else {
        img.className = 'cleaned';
        img.style.width = r[C.steps] * m.px + 'px';
        img.style.height = 63 * m.pxBin + 'px';
        img.style.filter = filterFor(i, m.pxBin);
        box.replaceChildren(img);
        box.dataset.view = 'cleaned';
      }
      card.dataset.image = 'loaded';
    });
    img.addEventListener('error', () => {
      box.replaceWith(missingBox(card, i, r[C.missing]));
    });
    img.src = rawImage ? r[C.url] : r[C.clean];
  }

  // Draws the raw bitmap in the cleaned image's geometry: time step s in
  // column s, bin j in row j (bin 0, the highest frequency, at the top).
  // "w64" stores step s in bitmap row s + 1 counted from the bottom and bin j
  // in column j, so the picture turns a quarter clockwise: (x, y) -> (H - 1 -
  // y, x). "h64" stores step s in column s + 1 and bin j in the row 63 - j
  // from the bottom, which is row j from the top: only column 0 drops off.
  // The unused bottom row (and column 63 or 0) falls outside the canvas.
  function spectrogram(img, layout, m) {
    const w = img.naturalWidth, h = img.naturalHeight;
    let cw = w, ch = h, t = [1, 0, 0, 1, 0, 0];
    if (layout === 'w64' && w === 64 && h >= 2) {
      cw = h - 1; ch = 63; t = [0, 1, -1, 0, h - 1, 0];
    } else if (layout === 'h64' && h === 64 && w >= 2) {
      cw = w - 1; ch = 63; t = [1, 0, 0, 1, -1, 0];
    }
    const canvas = el('canvas');
    canvas.width = cw;
    canvas.height = ch;
    const ctx = canvas.getContext('2d');
    ctx.imageSmoothingEnabled = false;
    ctx.setTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
    ctx.drawImage(img, 0, 0);
    canvas.style.width = cw * m.px + 'px';
    canvas.style.height = 63 * m.pxBin + 'px';
    canvas.title = ch === 63 ? cw + ' time steps, 63 bins; high frequencies at the top' : w + 'x' + h;
    return canvas;
  }

  function pxBinOf(img) { return parseFloat(img.style.height) / 63; }

  // Every cleaned picture on the page drawn again with the current contrast
  // and smoothing.
  function refilter() {
    for (const img of document.querySelectorAll('img.cleaned')) {
      const holder = img.closest('[data-row]');
      if (holder) img.style.filter = filterFor(Number(holder.dataset.row), pxBinOf(img));
    }
  }

  return { filterFor, filterOf, freqAxis, timeAxis, evidenceStrip, missingBox, makePicture,
    strongestStep, loadImage, refilter };
})();
