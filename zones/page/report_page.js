// The report page's interaction: zoom and pan of the map, tooltips, the highlighted zone
// and the sortable zone table. The figures come from the JSON block written with the page.
(function () {
  'use strict';
  const figures = JSON.parse(document.getElementById('figures').textContent);
  const map = document.getElementById('map');
  const tip = document.getElementById('tip');
  const width = map.viewBox.baseVal.width;
  const height = map.viewBox.baseVal.height;
  let view = {x: 0, y: 0, w: width, h: height};

  function show() {
    map.setAttribute('viewBox', view.x + ' ' + view.y + ' ' + view.w + ' ' + view.h);
    // Marks, dots and labels keep their size on the screen whatever the zoom.
    map.style.setProperty('--u', String(view.w / width));
  }

  // Zooms by `factor` keeping the map point under the screen point (sx, sy) in place.
  function zoom(factor, sx, sy) {
    const w = Math.min(width, Math.max(width / 4096, view.w / factor));
    const k = w / view.w;
    const px = view.x + sx / width * view.w;
    const py = view.y + sy / height * view.h;
    view = {x: px - (px - view.x) * k, y: py - (py - view.y) * k, w: w, h: view.h * k};
    show();
  }

  function screenPoint(event) {
    const box = map.getBoundingClientRect();
    return [(event.clientX - box.left) / box.width * width, (event.clientY - box.top) / box.height * height];
  }

  map.addEventListener('wheel', function (event) {
    event.preventDefault();
    const [sx, sy] = screenPoint(event);
    zoom(Math.pow(1.0015, -event.deltaY), sx, sy);
  }, {passive: false});

  let drag = null;
  map.addEventListener('pointerdown', function (event) {
    drag = {x: event.clientX, y: event.clientY, view: view, moved: false};
  });
  window.addEventListener('pointermove', function (event) {
    if (!drag) return;
    const box = map.getBoundingClientRect();
    const dx = (event.clientX - drag.x) / box.width * drag.view.w;
    const dy = (event.clientY - drag.y) / box.height * drag.view.h;
    if (Math.abs(event.clientX - drag.x) + Math.abs(event.clientY - drag.y) > 3) drag.moved = true;
    if (!drag.moved) return;
    view = {x: drag.view.x - dx, y: drag.view.y - dy, w: drag.view.w, h: drag.view.h};
    show();
  });
  window.addEventListener('pointerup', function (event) {
    const clicked = drag && !drag.moved;
    drag = null;
    if (clicked) highlight(zoneOf(event.target));
  });
  document.getElementById('zoom-in').addEventListener('click', function () { zoom(2, width / 2, height / 2); });
  document.getElementById('zoom-out').addEventListener('click', function () { zoom(0.5, width / 2, height / 2); });
  document.getElementById('zoom-reset').addEventListener('click', function () {
    view = {x: 0, y: 0, w: width, h: height};
    show();
  });

  function figure(value, unit) {
    if (value === null) return 'n/a';
    return Number(value.toPrecision(6)) + (unit ? ' ' + unit : '');
  }
  function zoneName(position) { return figures.zoneWord + figures.zones[position].label; }

  function nodeText(i) {
    const n = figures.nodes[i];
    const u = figures.units;
    return [n[0] + ' \u00b7 ' + n[1] + ' \u00b7 ' + zoneName(n[2]) + (n[6] ? ' \u00b7 ' + figures.completedWord : ''),
            figures.labels.elevation + ': ' + figure(n[3], u.length),
            figures.labels.demand + ': ' + figure(n[4], u.flow),
            figures.labels.pressure + ': ' + figure(n[5], u.pressure)];
  }
  function linkText(i) {
    const l = figures.links[i];
    const u = figures.units;
    const where = l[2] < 0 ? figures.boundaryWord + ' ' + zoneName(l[7]) + ' \u2013 ' + zoneName(l[8]) : zoneName(l[2]);
    return [l[0] + ' \u00b7 ' + l[1] + ' \u00b7 ' + where,
            figures.labels.diameter + ': ' + figure(l[3], u.diameter),
            figures.labels.length + ': ' + figure(l[4], u.length),
            figures.labels.flow + ': ' + figure(l[5], u.flow),
            figures.labels.role + ': ' + l[6]];
  }

  map.addEventListener('pointerover', function (event) {
    const d = event.target.dataset || {};
    const lines = d.n !== undefined ? nodeText(+d.n) : d.l !== undefined ? linkText(+d.l) : null;
    if (!lines) return;
    tip.textContent = '';
    lines.forEach(function (line, k) {
      const div = document.createElement('div');
      if (k === 0) div.className = 'head';
      div.textContent = line;
      tip.appendChild(div);
    });
    tip.hidden = false;
  });
  map.addEventListener('pointermove', function (event) {
    if (tip.hidden) return;
    const box = map.getBoundingClientRect();
    const x = event.clientX - box.left + 14;
    const y = event.clientY - box.top + 14;
    tip.style.left = Math.min(x, box.width - tip.offsetWidth - 4) + 'px';
    tip.style.top = Math.min(y, box.height - tip.offsetHeight - 4) + 'px';
  });
  map.addEventListener('pointerout', function (event) {
    const d = event.target.dataset || {};
    if (d.n !== undefined || d.l !== undefined) tip.hidden = true;
  });

  // The zone position of a map element or table row, -1 for none.
  function zoneOf(element) {
    for (let e = element; e && e !== document; e = e.parentNode) {
      const d = e.dataset || {};
      if (d.z !== undefined) return +d.z;
      if (d.n !== undefined) return figures.nodes[+d.n][2];
      if (d.l !== undefined) return figures.links[+d.l][2];
    }
    return -1;
  }

  const highlightStyle = document.getElementById('highlight-style');
  const table = document.getElementById('zone-table');
  function highlight(zone) {
    highlightStyle.textContent = zone < 0 ? '' :
      '#map .zl:not(.z' + zone + '),#map .zn:not(.z' + zone + '){opacity:.12}' +
      '#map .z' + zone + '.zl{stroke-width:4}' +
      '#zone-table tr[data-z="' + zone + '"]{outline:3px solid #111}';
    map.dataset.highlighted = zone < 0 ? '' : String(figures.zones[zone].label);
  }
  table.addEventListener('click', function (event) {
    if (event.target.closest('th')) return;
    const row = event.target.closest('tr');
    if (row && row.dataset.z !== undefined) highlight(+row.dataset.z);
  });

  // Sorting: a header click sorts by that column, a second click on it reverses the order.
  const body = table.tBodies[0];
  Array.prototype.forEach.call(table.tHead.rows[0].cells, function (cell, column) {
    cell.addEventListener('click', function () {
      const ascending = cell.getAttribute('aria-sort') !== 'ascending';
      Array.prototype.forEach.call(table.tHead.rows[0].cells, function (c) { c.removeAttribute('aria-sort'); });
      cell.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
      const key = function (row) {
        const v = row.cells[column].dataset.v;
        return v === undefined ? row.cells[column].textContent : v === '' ? NaN : +v;
      };
      const rows = Array.prototype.slice.call(body.rows);
      rows.sort(function (a, b) {
        const ka = key(a), kb = key(b);
        let order;
        if (typeof ka === 'string') order = ka.localeCompare(kb);
        else if (isNaN(ka) || isNaN(kb)) order = isNaN(ka) - isNaN(kb);  // values that are n/a last
        else order = ka - kb;
        if (typeof ka !== 'string' && (isNaN(ka) || isNaN(kb))) return order;
        return ascending ? order : -order;
      });
      rows.forEach(function (row) { body.appendChild(row); });
    });
  });

  show();
})();
