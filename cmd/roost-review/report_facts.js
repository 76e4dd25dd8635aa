'use strict';
// ReportFacts: what the surveyor types about the survey for the client's
// report (title, project, site, detector, surveyor, dates), kept in the
// browser beside the review, printed at the head of the report and written
// into the audit CSV.
const ReportFacts = (() => {
  const R = window.roostReview;
  const FIELDS = [['title', 'Title'], ['project', 'Project'], ['site', 'Site'],
    ['detector', 'Detector'], ['surveyor', 'Surveyor'], ['dates', 'Dates']];
  const storeKey = R.storeKey + ':report';
  const values = {};
  try {
    const saved = JSON.parse(localStorage.getItem(storeKey) || 'null');
    for (const [key] of FIELDS) values[key] = saved && typeof saved[key] === 'string' ? saved[key] : '';
  } catch (e) {
    for (const [key] of FIELDS) values[key] = '';
  }
  let onChange = () => {};

  function set(key, text) {
    values[key] = text;
    try { localStorage.setItem(storeKey, JSON.stringify(values)); } catch (e) { /* kept for this visit only */ }
    onChange();
  }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // The inputs, for the screen only.
  function form() {
    const box = el('fieldset', 'facts-form noprint');
    box.append(el('legend', '', 'For the report (kept in this browser, printed and in the audit CSV)'));
    for (const [key, label] of FIELDS) {
      const l = el('label', '', label + ' ');
      const input = el('input');
      input.type = 'text';
      input.id = 'fact-' + key;
      input.value = values[key];
      input.addEventListener('change', () => set(key, input.value));
      l.append(input);
      box.append(l);
    }
    return box;
  }

  // The facts given, as lines for print and screen.
  function lines() {
    const box = el('dl', 'survey-facts');
    for (const [key, label] of FIELDS.slice(1)) {
      if (values[key] === '') continue;
      box.append(el('dt', '', label), el('dd', '', values[key]));
    }
    return box;
  }

  // [[label, value]] of every field, for the CSV's columns.
  function pairs() { return FIELDS.map(([key, label]) => [label, values[key]]); }

  return { FIELDS, values, set, form, lines, pairs, title: () => values.title,
    set onChange(f) { onChange = f; } };
})();
