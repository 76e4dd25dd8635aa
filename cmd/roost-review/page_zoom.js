// ReviewZoom: the large view of one image, at 4 pixels per bin, with the
// outputs named beside their marks; long images scroll.
const ReviewZoom = (() => {
  const D = ReviewData, C = D.C, rows = D.rows, state = D.state, P = ReviewPicture, K = ReviewCards;
  const { el, displayPath } = D;
  const zoom = document.getElementById('zoom');
  let zoomed = -1;

  function picture(card, i, px, pxBin) {
    const r = rows[i];
    const box = el('div', 'picture');
    if (r[C.problem] !== '' || (r[C.clean] === '' && !state.raw)) {
      box.append(P.missingBox(card, i, r[C.problem] || r[C.missing]));
      return box;
    }
    const steps = Math.max(1, r[C.steps]);
    const frame = el('div', 'frame');
    const scroller = el('div', 'scroller');
    const image = el('div', 'image');
    image.style.width = steps * px + 'px';
    image.style.height = 63 * pxBin + 'px';
    scroller.append(image, P.timeAxis(steps, px), P.evidenceStrip(i, px));
    frame.append(P.freqAxis(pxBin, 10), scroller);
    box.append(frame);
    P.loadImage(card, image, i, { px, pxBin }, state.raw);
    const best = P.strongestStep(i);
    if (best > 0) requestAnimationFrame(() => {
      scroller.scrollLeft = Math.max(0, best * px - scroller.clientWidth / 3);
    });
    return box;
  }

  function open(i) {
    zoomed = i;
    const r = rows[i];
    const body = zoom.querySelector('.zbody');
    body.replaceChildren();
    const pxBin = 4;
    const steps = Math.max(1, r[C.steps]);
    const room = Math.max(300, window.innerWidth - 140);
    const px = Math.max(2, Math.min(8, Math.floor(room / steps)));
    const card = el('div', 'zcard');
    card.dataset.row = i;
    const head = el('div', 'zhead');
    head.append(el('span', 'path', displayPath(r)), el('span', 'cat'));
    head.append(K.verdicts(r));
    const note = el('input', 'note');
    note.type = 'text';
    note.placeholder = 'note';
    note.value = ReviewStore.notes[i];
    card.append(head, picture(card, i, px, pxBin), ReviewEvidence.panel(i), K.makeChoices(i), note);
    body.append(card);
    K.markCard(card, i);
    zoom.hidden = false;
    zoom.focus({ preventScroll: true });
  }

  // Back to the image's card, when it is in the document.
  function close() {
    if (zoomed < 0) return;
    const i = zoomed;
    zoomed = -1;
    zoom.hidden = true;
    zoom.querySelector('.zbody').replaceChildren();
    const card = document.querySelector('#list .card[data-row="' + i + '"]');
    if (card) card.focus({ preventScroll: true });
  }

  // The large view's card, when it shows image i.
  function cardOf(i) { return zoomed === i ? zoom.querySelector('.zcard') : null; }

  return { element: zoom, open, close, cardOf, zoomed: () => zoomed };
})();
