// The review page: groups the table's images by the machine's category and
// shows each as the network sees it (after roost's per-bin median removal,
// time left to right, high frequency at the top) with kHz and ms axes and a
// strip of marks where each output found its evidence. A person confirms or
// corrects each category; the work is saved in the browser under the
// table's path and exported as roost's table plus "Reviewed" and "Note".
// This last module starts the page and offers window.roostReview to the
// other panels (summary.js, audit.js) and the self-tests.
window.roostReview = (() => {
  const t0 = performance.now();
  const D = ReviewData, S = ReviewStore, V = ReviewView, Z = ReviewZoom, B = ReviewBar, X = ReviewCsv;
  const changes = [];  // other panels' listeners
  const timings = {};

  S.onRow((i) => { V.refresh(i); B.showTotals(); for (const f of changes) f(i); });
  S.onAll(() => { V.buildView(); B.showTotals(); });
  B.wire();
  S.restore();
  B.showTotals();
  V.buildView();
  void document.body.offsetHeight;  // lay out now, so the timing includes it
  timings.script = performance.now() - t0;
  timings.firstRender = performance.now();

  return {
    rows: D.rows, columns: D.C, current: S.current, notes: S.notes, state: D.state, shown: V.shown, timings,
    outputs: D.outputs, data: D.data,
    decide: S.decide, setCategory: S.decide, setNote: S.setNote, reviewOf: S.reviewOf, accepts: S.accepts,
    exportParts: X.exportParts, exportName: X.exportName, importText: X.importText, importFile: X.importFile,
    openZoom: Z.open, closeZoom: Z.close, setMode: B.setMode, setRaw: B.setRaw, setSmooth: B.setSmooth,
    setContrast: B.setContrast, filterFor: ReviewPicture.filterFor, render: V.render, buildView: V.buildView,
    save: S.save, storeKey: S.storeKey, lastBlob: X.lastBlob,
    // Hooks for other panels: a named filter (keep(i) -> bool, null to
    // drop it), an element shown under the bar, and a listener called with
    // the row index after every review change.
    addFilter: V.setFilter,
    addPanel(element) { document.getElementById('panels').append(element); },
    onChange(listener) { changes.push(listener); },
    // A line of another panel's on each card: note(i) -> text, '' for none.
    addCardNote(note) { ReviewCards.addNote(note); V.buildView(); },
    reviewCounts: (g) => S.counts(g === undefined ? '*' : g).slice(),
    // For the survey panel (summary.js, audit.js): roost's quoting and the
    // spreadsheet-safe form of a cell, the summary's order, the images in
    // the order the view shows them, and a row's card brought into view
    // and focused.
    csvField: X.csvField, spreadsheetSafe: X.spreadsheetSafe, byCodePoints: D.byCodePoints,
    viewOrder: V.order, focusRow: V.focusRow,
    // Whether image i shows the hint of a Non-bat the machine doubts.
    hinted: ReviewCards.hinted,
  };
})();
