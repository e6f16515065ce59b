// The page of lgdb serve: tables, a page of records at a time, sorting by
// the library's sort, an expression box, related records of a key value,
// and a map of sites and origins.  Plain JavaScript and SVG; everything
// it reads comes from the server's /api/.
'use strict';

const KEYS = new Set(['orid', 'arid', 'sta', 'evid', 'wfid', 'chanid', 'commid']);
const PAGE = 100;
const state = { tables: [], table: null, where: '', join: '', sort: null, reverse: false, offset: 0, highlight: -1 };
const $ = (id) => document.getElementById(id);

// A list value is sent as the parameter repeated, one value each (sort=
// takes a key each, whatever blanks or commas it holds).
function query(params) {
  return Object.entries(params).flatMap(([k, v]) => (Array.isArray(v) ? v : [v]).map((one) => [k, one]))
    .filter(([, v]) => v !== '' && v !== null && v !== undefined)
    .map(([k, v]) => encodeURIComponent(k) + '=' + encodeURIComponent(v)).join('&');
}

async function api(path, params) {
  const res = await fetch('/api/' + path + '?' + query(params || {}));
  const body = await res.json();
  if (!res.ok) throw new Error(body.error || ('HTTP ' + res.status));
  return body;
}

function el(tag, attrs, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function showError(message) {
  const box = $('error');
  box.hidden = !message;
  box.textContent = message || '';
}

async function loadTables() {
  const answer = await api('tables');
  $('database').textContent = 'lgdb serve: ' + answer.database;
  state.tables = answer.tables;
  const list = $('table-list');
  list.textContent = '';
  for (const t of answer.tables) {
    const li = el('li', { 'data-table': t.name });
    li.append(el('span', {}, t.name), el('span', { class: 'count' }, String(t.count)));
    li.title = t.description;
    li.addEventListener('click', () => openTable(t.name));
    list.append(li);
  }
}

function openTable(name, offset, highlight) {
  showPanel('table');
  state.table = name;
  state.where = '';
  state.join = '';
  state.sort = null;
  state.reverse = false;
  state.offset = offset || 0;
  state.highlight = highlight === undefined ? -1 : highlight;
  $('where').value = '';
  $('join').value = '';
  $('related').hidden = true;
  for (const li of $('table-list').children) li.classList.toggle('active', li.dataset.table === name);
  return loadRows();
}

function selection() {
  return { table: state.table, where: state.where, join: state.join, sort: state.sort ? [state.sort] : [],
           reverse: state.sort && state.reverse ? 1 : '' };
}

// A value as a person reads it: nulls blank, times already readable.
function cellText(v) {
  if (v === null || v === undefined) return '';
  return String(v);
}

function keyCell(td, field, value, row, table) {
  const a = el('a', { class: 'key', title: 'records related to this one' }, cellText(value));
  a.addEventListener('click', () => openRelated(table, row));
  td.append(a);
}

// The table and record a key of a row belongs to: the row's own in a
// table, the constituent holding the field in a view.
function ownerOf(row, field) {
  if (!row.tables) return { table: state.table, record: row.record };
  const [qualifier] = field.split('.');
  if (field.includes('.') && qualifier in row.tables) return { table: qualifier, record: row.tables[qualifier] };
  for (const t of Object.keys(row.tables)) {
    const info = state.tables.find((x) => x.name === t);
    if (info && info.fields.some((f) => f.name === field)) return { table: t, record: row.tables[t] };
  }
  return { table: state.table, record: row.record };
}

function renderRows(answer, target, table, clickable) {
  const thead = target.querySelector('thead');
  const tbody = target.querySelector('tbody');
  thead.textContent = '';
  tbody.textContent = '';
  const head = el('tr');
  head.append(el('th', { class: 'record-head' }, '#'));
  for (const f of answer.fields) {
    const th = el('th', { 'data-field': f.name }, f.name);
    if (clickable) {
      if (state.sort === f.name) th.classList.add('sorted');
      if (state.sort === f.name && state.reverse) th.classList.add('reverse');
      th.addEventListener('click', () => sortOn(f.name));
    }
    head.append(th);
  }
  thead.append(head);
  for (const row of answer.records) {
    const tr = el('tr', { 'data-record': row.record });
    if (clickable && row.record === state.highlight) tr.classList.add('highlight');
    tr.append(el('td', { class: 'record' }, String(row.record)));
    for (const f of answer.fields) {
      const v = row.values[f.name];
      const td = el('td');
      if (typeof v === 'number') td.className = 'number';
      const bare = f.name.includes('.') ? f.name.split('.').pop() : f.name;
      if (KEYS.has(bare) && v !== null && v !== undefined && !(typeof v === 'number' && v < 0)) {
        const owner = clickable ? ownerOf(row, f.name) : { table, record: row.record };
        keyCell(td, f.name, v, owner.record, owner.table);
      } else {
        td.textContent = cellText(v);
      }
      tr.append(td);
    }
    tbody.append(tr);
  }
}

async function loadRows() {
  $('table-view').hidden = false;
  $('table-title').textContent = state.table + (state.where ? ' where ' + state.where : '');
  $('download').href = '/api/view?' + query(selection());
  $('download').setAttribute('download', state.table + '.view');
  let answer;
  try {
    answer = await api('rows', { ...selection(), offset: state.offset, limit: PAGE });
  } catch (e) {
    showError(e.message);
    return;
  }
  showError('');
  const last = Math.min(answer.count, answer.offset + answer.records.length);
  $('range').textContent = answer.count === 0 ? 'no records'
    : `records ${answer.offset + 1} to ${last} of ${answer.count}`;
  $('prev').disabled = answer.offset === 0;
  $('next').disabled = last >= answer.count;
  renderRows(answer, $('rows'), state.table, true);
}

function sortOn(field) {
  if (state.sort === field) state.reverse = !state.reverse;
  else { state.sort = field; state.reverse = false; }
  state.offset = 0;
  return loadRows();
}

async function openRelated(table, record) {
  const box = $('related');
  box.hidden = false;
  box.textContent = '';
  box.append(el('h2', {}, `Related to ${table} #${record}`));
  let answer;
  try {
    answer = await api('related', { table, record });
  } catch (e) {
    box.append(el('pre', { class: 'error' }, e.message));
    return;
  }
  if (answer.related.length === 0) box.append(el('p', {}, 'no table shares a key with it'));
  for (const r of answer.related) {
    const how = (r.via ? `through ${r.via}, ` : '') + 'on ' + r.keys.map((k, i) => {
      const theirs = (r.table_keys || [])[i];
      return theirs && theirs !== k ? (theirs.includes('::') ? `${k} in ${theirs}` : `${k} = ${theirs}`) : k;
    }).join(', ');
    box.append(el('h3', { 'data-table': r.table }, `${r.table}: ${r.count} record${r.count === 1 ? '' : 's'} (${how})`));
    if (r.records.length === 0) continue;
    const info = state.tables.find((t) => t.name === r.table);
    const t = el('table', { class: 'related', 'data-table': r.table });
    t.append(el('thead'), el('tbody'));
    renderRows({ fields: info ? info.fields : [], records: r.records }, t, r.table, false);
    box.append(t);
  }
  box.scrollIntoView();
}

// --- the map ---------------------------------------------------------

const W = 1000, H = 500;
const project = (lon, lat) => [((lon + 180) / 360) * W, ((90 - lat) / 180) * H];

// The land outline of a TopoJSON topology as one SVG path: arcs are
// quantized and delta-encoded; a negative arc index reads arc ~i backwards.
function landPath(topo) {
  const [sx, sy] = topo.transform.scale, [tx, ty] = topo.transform.translate;
  const arcs = topo.arcs.map((arc) => {
    let x = 0, y = 0;
    return arc.map(([dx, dy]) => { x += dx; y += dy; return project(x * sx + tx, y * sy + ty); });
  });
  const ring = (indexes) => {
    const points = [];
    for (const i of indexes) {
      const a = i < 0 ? arcs[~i].slice().reverse() : arcs[i];
      points.push(...(points.length ? a.slice(1) : a));
    }
    // A ring that crosses the 180th meridian jumps from one edge of the
    // map to the other: it is broken there rather than drawn across.
    let d = '';
    points.forEach(([x, y], k) => {
      const jump = k > 0 && Math.abs(x - points[k - 1][0]) > W / 2;
      d += (k === 0 || jump ? 'M' : 'L') + x.toFixed(1) + ',' + y.toFixed(1);
    });
    return d + 'Z';
  };
  let d = '';
  const geometry = (g) => {
    if (g.type === 'GeometryCollection') g.geometries.forEach(geometry);
    else if (g.type === 'Polygon') g.arcs.forEach((r) => { d += ring(r); });
    else if (g.type === 'MultiPolygon') g.arcs.forEach((p) => p.forEach((r) => { d += ring(r); }));
  };
  geometry(topo.objects.land);
  return d;
}

async function allRows(table, limit) {
  const rows = [];
  for (let offset = 0; offset < limit; offset += 1000) {
    const answer = await api('rows', { table, offset, limit: 1000 });
    rows.push(...answer.records);
    if (offset + 1000 >= answer.count) break;
  }
  return rows;
}

const SVG = 'http://www.w3.org/2000/svg';
function svg(tag, attrs) {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  return e;
}

function magnitude(v) {
  const ms = [v.mb, v.ms, v.ml].filter((m) => typeof m === 'number' && m > -999);
  return ms.length ? Math.max(...ms) : null;
}

const depthColour = (depth) => `hsl(${Math.max(0, Math.min(240, ((depth || 0) / 700) * 240))},85%,${depth > 150 && depth < 450 ? 40 : 50}%)`;

let mapDrawn = false;
async function drawMap() {
  if (mapDrawn) return;
  const map = $('map');
  map.textContent = '';
  const topo = await (await fetch('land-110m.json')).json();
  map.append(svg('path', { class: 'land', d: landPath(topo) }));
  const names = new Set(state.tables.map((t) => t.name));
  let sites = 0, origins = 0;
  const link = (shape, table, row, text) => {
    const title = svg('title', {});
    title.textContent = text;
    shape.append(title);
    shape.addEventListener('click', () => openTable(table, row.record, row.record));
    map.append(shape);
  };
  if (names.has('origin')) {
    const rows = await allRows('origin', 20000);
    // The big ones first, so that small ones stay visible on top.
    rows.sort((a, b) => (magnitude(b.values) || 0) - (magnitude(a.values) || 0));
    for (const row of rows) {
      const v = row.values;
      if (typeof v.lat !== 'number' || typeof v.lon !== 'number') continue;
      const [x, y] = project(v.lon, v.lat);
      const m = magnitude(v);
      const r = m === null ? 2 : Math.max(2, 1.2 * Math.pow(1.5, m));
      link(svg('circle', { class: 'origin', cx: x.toFixed(1), cy: y.toFixed(1), r: r.toFixed(1),
                           fill: depthColour(v.depth), 'data-record': row.record }),
           'origin', row, `origin #${row.record} orid ${v.orid} mag ${m === null ? '-' : m} depth ${v.depth} km`);
      origins++;
    }
  }
  if (names.has('site')) {
    for (const row of await allRows('site', 20000)) {
      const v = row.values;
      if (typeof v.lat !== 'number' || typeof v.lon !== 'number') continue;
      const [x, y] = project(v.lon, v.lat);
      const s = 5;
      link(svg('polygon', { class: 'site', 'data-record': row.record,
                            points: `${x},${y - s} ${x - s},${y + s * 0.8} ${x + s},${y + s * 0.8}` }),
           'site', row, `site ${v.sta} ${v.staname || ''}`);
      sites++;
    }
  }
  $('map-note').textContent = `${sites} sites, ${origins} origins`;
  map.dataset.sites = sites;
  map.dataset.origins = origins;
  mapDrawn = true;
}

// --- panels and events -------------------------------------------------

function showPanel(which) {
  $('show-tables').classList.toggle('active', which === 'table');
  $('show-map').classList.toggle('active', which === 'map');
  $('map-view').hidden = which !== 'map';
  $('table-view').hidden = which !== 'table' || !state.table;
  $('tables').hidden = false;
}

$('query').addEventListener('submit', (e) => {
  e.preventDefault();
  state.where = $('where').value.trim();
  state.join = $('join').value.trim();
  state.offset = 0;
  state.highlight = -1;
  loadRows();
});
$('prev').addEventListener('click', () => { state.offset = Math.max(0, state.offset - PAGE); loadRows(); });
$('next').addEventListener('click', () => { state.offset += PAGE; loadRows(); });
$('show-tables').addEventListener('click', () => showPanel('table'));
$('show-map').addEventListener('click', () => { showPanel('map'); drawMap().catch((e) => { $('map-note').textContent = e.message; }); });

loadTables().then(() => { document.body.dataset.ready = '1'; })
  .catch((e) => { document.body.textContent = 'lgdb serve: ' + e.message; });
