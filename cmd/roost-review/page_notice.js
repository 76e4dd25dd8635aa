// ReviewNotice: the status line (what was last saved, exported or imported)
// and the warnings under the bar.
const ReviewNotice = (() => {
  const { el } = ReviewData;

  function setStatus(kind, text) {
    const s = document.getElementById('status');
    s.textContent = text;
    s.dataset.kind = kind;
  }

  function warn(text) {
    const box = document.getElementById('warnings');
    const p = el('p', 'warning', text);
    box.append(p);
    return p;
  }

  return { setStatus, warn };
})();
