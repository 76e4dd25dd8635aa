// ReviewCsv: the export (roost's twelve columns as roost writes them, then
// Reviewed and Note) and the import of such a file or of a table corrected
// elsewhere; CSV quoting as roost's, and the neutralising of text that a
// spreadsheet would run as a formula.
const ReviewCsv = (() => {
  const D = ReviewData, C = D.C, rows = D.rows, n = D.n, S = ReviewStore;
  const { setStatus } = ReviewNotice;
  const raw = D.data.raw || {};
  const REVIEW_HEADER = D.data.reviewColumns;  // after the twelve in the export
  const EXPORTED_STATE = ['', D.data.confirmed, D.data.corrected];
  let lastBlob = null, lastUrl = null;

  const WHITE_SPACE = new Set([0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200a,
    0x2028, 0x2029, 0x202f, 0x205f, 0x3000]);

  function needsQuotes(s) {
    if (s === '') return false;
    if (s === '\\.') return true;
    if (/[,"\r\n]/.test(s)) return true;
    return WHITE_SPACE.has(s.codePointAt(0));
  }

  function csvField(s) { return needsQuotes(s) ? '"' + s.replaceAll('"', '""') + '"' : s; }

  // A cell a spreadsheet would take for a formula (=, +, -, @, tab or CR
  // first, after any apostrophes) gets one more apostrophe in front, as
  // spreadsheet-injection guidance recommends; unspreadsheet undoes it, so
  // that an import gives back the text that was typed.
  const FORMULA = /^'*[=+\-@\t\r]/;
  function spreadsheetSafe(s) { return FORMULA.test(s) ? "'" + s : s; }
  function unspreadsheet(s) { return s.startsWith("'") && FORMULA.test(s) ? s.slice(1) : s; }

  // A field that is not valid UTF-8 goes out as its original bytes. Its
  // text (with U+FFFD) needs quotes exactly when the bytes do.
  function rawField(bytes64, text) {
    const b = Uint8Array.from(atob(bytes64), (c) => c.charCodeAt(0));
    if (!needsQuotes(text)) return b;
    const out = [0x22];
    for (const x of b) { if (x === 0x22) out.push(0x22); out.push(x); }
    out.push(0x22);
    return Uint8Array.from(out);
  }

  function exportParts() {
    const parts = [];
    let text = '\ufeff' + D.HEADER.concat(REVIEW_HEADER).join(',') + '\n';
    for (let i = 0; i < n; i++) {
      const r = rows[i], rawRow = raw[i];
      for (let c = 0; c < D.HEADER.length; c++) {
        if (c > 0) text += ',';
        const value = c === C.cat ? S.current[i] : r[c];
        const bytes = rawRow && rawRow[c] !== undefined && value === r[c] ? rawRow[c] : null;
        if (bytes === null) { text += csvField(value); continue; }
        parts.push(text, rawField(bytes, value));
        text = '';
      }
      text += ',' + EXPORTED_STATE[S.reviewOf(i)] + ',' + csvField(spreadsheetSafe(S.notes[i])) + '\n';
    }
    parts.push(text);
    return parts;
  }

  function exportName() {
    const table = D.data.table;
    const dot = table.lastIndexOf('.');
    return (dot > 0 ? table.slice(0, dot) : table || 'roost_results') + '_reviewed.csv';
  }

  function tableFolder() {
    const at = D.data.key.lastIndexOf(D.data.sep);
    return at >= 0 ? D.data.key.slice(0, at + 1) : '';
  }

  function exportTable() {
    lastBlob = new Blob(exportParts(), { type: 'text/csv' });
    if (lastUrl) URL.revokeObjectURL(lastUrl);
    lastUrl = URL.createObjectURL(lastBlob);
    const a = document.getElementById('download');
    a.href = lastUrl;
    a.download = exportName();
    a.hidden = false;
    a.textContent = 'download ' + exportName() + ' again';
    a.click();
    S.markExported();
    setStatus('saved', 'exported ' + exportName() + ': move it from your downloads into ' +
      tableFolder() + ' (beside ' + D.data.table + ')');
  }

  // RFC 4180 records: quoted fields may hold commas, quotes and line ends.
  function parseCsv(text) {
    if (text.startsWith('\ufeff')) text = text.slice(1);
    const records = [];
    let record = [], field = '', quoted = false, k = 0;
    while (k < text.length) {
      const ch = text[k];
      if (quoted) {
        if (ch === '"') {
          if (text[k + 1] === '"') { field += '"'; k += 2; continue; }
          quoted = false; k++; continue;
        }
        field += ch; k++; continue;
      }
      if (ch === '"') { quoted = true; k++; continue; }
      if (ch === ',') { record.push(field); field = ''; k++; continue; }
      if (ch === '\r' || ch === '\n') {
        record.push(field); records.push(record); record = []; field = '';
        k += ch === '\r' && text[k + 1] === '\n' ? 2 : 1;
        continue;
      }
      field += ch; k++;
    }
    if (field !== '' || record.length) { record.push(field); records.push(record); }
    return records.filter((rec) => rec.some((f) => f !== ''));
  }

  // Without a "Reviewed" column every line whose Category differs from the
  // machine's counts as corrected; the others stay as they are. A line
  // whose Category is none that roost gives is left out and counted.
  function importText(text, name) {
    const records = parseCsv(text);
    if (!records.length) throw new Error(name + ': empty');
    const head = records[0];
    const at = (col) => head.indexOf(col);
    const folder = at('Folder'), file = at('Filename'), cat = at('Category');
    const reviewed = at(REVIEW_HEADER[0]), note = at(REVIEW_HEADER[1]);
    if (folder < 0 || file < 0 || cat < 0) throw new Error(name + ': no Folder, Filename and Category columns');
    let applied = 0, unknown = 0, refused = 0;
    for (const rec of records.slice(1)) {
      const i = D.indexOfId.get((rec[folder] || '') + '\u0000' + (rec[file] || ''));
      if (i === undefined) { unknown++; continue; }
      if (!D.readable(i)) continue;
      const c = rec[cat] || '';
      const d = reviewed >= 0 ? (rec[reviewed] || '') !== '' : c !== rows[i][C.cat];
      if (!d && !(note >= 0 && rec[note])) continue;
      if (d && !S.accepts(i, c)) { refused++; continue; }
      const text = note >= 0 ? unspreadsheet(rec[note] || '') : S.notes[i];
      if (S.apply(D.idOf(i), [d ? 1 : 0, c, text])) applied++;
    }
    S.changedAll();
    setStatus('saved', 'imported ' + applied + ' reviewed images from ' + name +
      (unknown ? '; ' + unknown + ' lines name images not in this table' : '') +
      (refused ? '; ' + refused + ' lines left out: their Category is none that roost gives' : ''));
    return { applied, unknown, refused };
  }

  async function importFile(f) {
    try {
      return importText(await f.text(), f.name);
    } catch (e) {
      setStatus('warn', 'import failed: ' + e.message);
      return { error: e.message };
    }
  }

  return { csvField, spreadsheetSafe, unspreadsheet, exportParts, exportName, tableFolder,
    exportTable, parseCsv, importText, importFile, lastBlob: () => lastBlob };
})();
