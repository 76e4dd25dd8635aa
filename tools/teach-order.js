'use strict';
// The order in which a person working through the review page's teach
// queue reviews a survey: the queue of cmd/roost-review/teach.js itself,
// run on the page's own data, all of its cards reviewed, then the queue
// taken again (its "folders with few reviewed images" changes), until
// COUNT images are reviewed. Prints tab-separated Folder and Filename lines in review order.
//
// usage: node tools/teach-order.js PAGE.html COUNT [BATCH]
// (PAGE.html from roost-review; BATCH defaults to the queue's 50.)
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [page, countText, batchText] = process.argv.slice(2);
if (!page || !countText) {
  process.stderr.write('usage: node tools/teach-order.js PAGE.html COUNT [BATCH]\n');
  process.exit(2);
}
const count = Number(countText), batch = Number(batchText || 50);
const html = fs.readFileSync(page, 'utf8');
const open = '<script type="application/json" id="roost-data">';
const start = html.indexOf(open);
if (start < 0) throw new Error(page + ': no page data');
const data = JSON.parse(html.slice(start + open.length, html.indexOf('</script>', start)));

// The columns as page_data.js finds them: by the header's names.
const column = (name) => {
  const k = data.columns.indexOf(name);
  if (k < 0) throw new Error('the page data has no column ' + name);
  return k;
};
const C = { folder: column('Folder'), name: column('Filename'), cat: column('Category'),
  lt: column('LT'), st: column('ST'), pLt: column('p_LT'), pSt: column('p_ST'),
  problem: column('Problem'), model: column('Model'), bat: column('Bat'), pBat: column('p_Bat') };

const reviewed = new Set();
// The few parts of window.roostReview and the document that teach.js uses.
const element = () => ({ append() {}, setAttribute() {}, addEventListener() {}, className: '',
  textContent: '' });
const window = { roostReview: {
  data, rows: data.rows, columns: C,
  reviewOf: (i) => (reviewed.has(i) ? 1 : 0),
  addFilter() {}, addPanel() {}, addCardNote() {}, viewOrder: () => [], focusRow() {},
  byCodePoints: (a, b) => (a < b ? -1 : a > b ? 1 : 0),
} };
const document = { createElement: element, getElementById: element };
const teach = fs.readFileSync(path.join(__dirname, '../cmd/roost-review/teach.js'), 'utf8');
vm.runInNewContext(teach, { window, document, Map, Set, Number, Math, Array, String });

const order = [];
while (order.length < count) {
  const cards = window.roostTeach.queue(Math.min(batch, count - order.length));
  if (cards.length === 0) break;
  for (const { row } of cards) {
    reviewed.add(row);
    order.push(row);
  }
}
for (const i of order) process.stdout.write(data.rows[i][C.folder] + '\t' + data.rows[i][C.name] + '\n');
