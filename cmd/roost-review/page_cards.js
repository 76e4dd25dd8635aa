// ReviewCards: a group's heading and an image's card (path, category and
// review state, verdicts, note, choice buttons and picture), and their
// marking when the review changes.
const ReviewCards = (() => {
  const D = ReviewData, C = D.C, rows = D.rows, state = D.state, S = ReviewStore, P = ReviewPicture;
  const { el, displayPath, CHOICES, NOT_READ, HEADER } = D;
  const { STATES, current, decided, notes, reviewOf, corrected } = S;
  const MODES = {
    list: { cardH: 200, headH: 40, px: 2, pxBin: 2 },
    grid: { cardH: 104, headH: 34, px: 1, pxBin: 1, tileW: 252 },
  };

  function stateText(counts, skipZero) {
    const parts = [];
    STATES.forEach((s, k) => { if (!skipZero || counts[k]) parts.push(counts[k] + ' ' + s); });
    return parts.join(', ');
  }

  // inView: how many of the group's images the view shows.
  function headText(g, inView) {
    const total = D.groupTotal.get(g) || 0;
    const counts = S.counts(g);
    let text = (g === '' ? '(no category)' : g) + ': ' + total;
    if (inView !== total) text += ' (' + inView + ' shown)';
    const done = stateText([0, counts[1], counts[2]], true);
    if (done) text += ', ' + done;
    return text;
  }

  function makeHead(g, inView) {
    const h = el('h2', 'group', headText(g, inView));
    h.dataset.group = g;
    return h;
  }

  function fillCategory(box, i) {
    const r = rows[i];
    box.replaceChildren();
    if (r[C.problem] !== '') {
      box.textContent = NOT_READ;
      return;
    }
    box.append(document.createTextNode(current[i] === '' ? '(no category)' : current[i]));
    if (corrected(i)) box.append(el('span', 'was', ' (machine: ' + r[C.cat] + ')'));
    const s = reviewOf(i);
    if (s) box.append(el('span', 'state s' + s, STATES[s]));
  }

  function fillChoices(box, i) {
    for (const b of box.children) {
      b.setAttribute('aria-pressed', String(decided[i] === 1 && b.dataset.choice === current[i]));
    }
  }

  function markCard(card, i) {
    card.classList.toggle('changed', corrected(i));
    card.classList.toggle('confirmed', reviewOf(i) === 1);
    const cat = card.querySelector('.cat');
    if (cat) fillCategory(cat, i);
    const choices = card.querySelector('.choices');
    if (choices) fillChoices(choices, i);
    const note = card.querySelector('.note');
    if (note && note !== document.activeElement) note.value = notes[i];
    markHint(card, i);
  }

  // A person's Non-bat on an image the machine is sure of gets a plain hint.
  function markHint(card, i) {
    const text = decided[i] && current[i] === 'Non-bat' ? ReviewEvidence.hintFor(i) : '';
    let hint = card.querySelector('.hint');
    if (!text) { if (hint) hint.remove(); return; }
    if (!hint) {
      hint = el('div', 'hint');
      (card.querySelector('.info') || card.querySelector('.zhead') || card).append(hint);
    }
    hint.textContent = text;
  }

  function makeChoices(i) {
    const r = rows[i];
    const choices = el('div', 'choices');
    const add = (c, label) => {
      const b = el('button', c === r[C.cat] ? 'machine' : '', label);
      b.type = 'button';
      b.dataset.choice = c;
      b.disabled = r[C.problem] !== '';
      b.tabIndex = -1;
      choices.append(b);
    };
    CHOICES.forEach((c, k) => add(c, (k + 1) + ' ' + c));
    if (!CHOICES.includes(r[C.cat]) && r[C.problem] === '') add(r[C.cat], 'c ' + r[C.cat]);
    fillChoices(choices, i);
    return choices;
  }

  function verdicts(r) {
    const box = el('div', 'verdicts');
    for (const [v, p] of [[C.lt, C.pLt], [C.st, C.pSt], [C.bat, C.pBat]]) {
      const name = HEADER[v];
      box.append(el('span', '', name), el('span', r[v], r[v] || '-'), el('span', '', r[p] || '-'));
    }
    return box;
  }

  // Other panels' lines on a card: note(i) -> text, '' for none.
  const panelNotes = [];
  function addNote(note) { panelNotes.push(note); }

  function makeCard(i) {
    const r = rows[i];
    const grid = state.mode === 'grid';
    const card = el('div', grid ? 'card tile' : 'card');
    card.tabIndex = 0;
    card.dataset.row = i;
    const info = el('div', 'info');
    const path = el('div', 'path', displayPath(r));
    path.title = displayPath(r);
    const cat = el('div', 'cat');
    info.append(path, cat);
    if (!grid) {
      info.append(verdicts(r));
      info.append(el('div', 'meta', 'layout ' + (r[C.layout] || '-') + ', model ' + r[C.model]));
      if (r[C.problem] !== '') {
        const problem = el('div', 'problem', r[C.problem]);
        problem.title = r[C.problem];
        info.append(problem);
      } else if (r[C.matches] === 0 && r[C.clean] !== '') {
        info.append(el('div', 'problem', 'other probabilities with model ' + D.data.model));
      }
      for (const f of panelNotes) {
        const text = f(i);
        if (text) info.append(el('div', 'panel-note', text));
      }
      const note = el('input', 'note');
      note.type = 'text';
      note.placeholder = 'note';
      note.value = notes[i];
      note.disabled = r[C.problem] !== '';
      info.append(note, makeChoices(i));
    }
    card.append(info, P.makePicture(card, i, MODES[state.mode]));
    markCard(card, i);
    return card;
  }

  return { MODES, addNote, stateText, headText, makeHead, makeCard, makeChoices, verdicts, markCard };
})();
