// The history on the page: the history view (every change, status and
// panel action, filtered by box, key or operator, newest first), a box's
// last changes in its settings, and a mark on a value that someone else
// than the one watching changed. It shares panel.js's helpers ($, api,
// element, boxes, rows, openBox); everything from the network is shown as
// text.
'use strict';

const historyColumns = ['time', 'box', 'key', 'from', 'to', 'by', 'via'];
const markSeconds = 6;
let watcher = null;           // the operator watching (GET /api/me)

function historyQuery(filter, limit) {
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(filter)) if (value) query.set(name, value);
  query.set('limit', String(limit));
  return query;
}

function fillHistory(table, entries) {
  const body = table.tBodies[0];
  const fragment = document.createDocumentFragment();
  for (const entry of entries) {
    const row = document.createElement('tr');
    for (const column of historyColumns) {
      const text = column === 'time' ? new Date(entry.time).toLocaleString() : entry[column];
      const cell = element('td', text, column);
      if (column === 'time') cell.title = entry.time;
      row.appendChild(cell);
    }
    fragment.appendChild(row);
  }
  body.replaceChildren(fragment);
}

function historyFilter() {
  return { box: $('history-box').value.trim(), key: $('history-key').value.trim(),
           by: $('history-by').value.trim() };
}

async function showHistory() {
  const query = historyQuery(historyFilter(), 200);
  const csv = new URLSearchParams(query);
  csv.set('format', 'csv');
  csv.set('limit', '10000');
  $('history-csv').href = '/api/history?' + csv.toString();
  try {
    const reply = await api('GET', '/api/history?' + query.toString());
    if (!reply.ok) {
      $('history-message').textContent = reply.answer.error;
      return;
    }
    fillHistory($('history-table'), reply.answer);
    $('history-message').textContent = `${reply.answer.length} entries`;
  } catch (problem) {
    $('history-message').textContent = String(problem);
  }
}

// The open box's last changes, in its settings.
async function showBoxHistory(name) {
  const query = historyQuery({ box: name }, 10);
  const reply = await api('GET', '/api/history?' + query.toString());
  if (reply.ok && openBox === name) fillHistory($('box-history'), reply.answer);
}

let historyRefresh = null;
// Refreshes what shows the history, at most a few times a second.
function refreshHistorySoon() {
  if (historyRefresh !== null) return;
  historyRefresh = setTimeout(() => {
    historyRefresh = null;
    if (openBox) showBoxHistory(openBox);
    if ($('history-live').checked) showHistory();
  }, 300);
}

function changedBy(change) {
  const who = change.by ? change.by : 'someone';
  return change.via === 'box' ? `changed at the box (${who === 'someone' ? 'not through the panel' : who})`
                              : `changed by ${who} via ${change.via}`;
}

// A box came with its last change of each key: a change that is new since
// the last picture and not the watcher's own is marked for a few seconds in
// the table and in the box's settings.
function noteChanges(before, box) {
  const was = (before && before.changed) || {};
  const now = box.changed || {};
  const others = [];
  for (const [key, change] of Object.entries(now)) {
    const old = was[key];
    if (old && old.time === change.time && old.by === change.by) continue;
    if (!before) continue; // the first picture is no news
    if (watcher !== null && change.by === watcher && change.via !== 'box') continue;
    others.push([key, change]);
  }
  if (others.length) {
    const row = rows.get(box.name);
    if (row) mark(row, others.map(([key, change]) => `${key} ${changedBy(change)}`).join('\n'));
    if (openBox === box.name) {
      for (const [key, change] of others) {
        const line = document.querySelector(`#box-settings .setting[data-key="${CSS.escape(key)}"]`);
        if (line) mark(line, changedBy(change));
      }
    }
  }
  if (Object.keys(now).length && (before === undefined || others.length ||
                                  JSON.stringify(was) !== JSON.stringify(now))) {
    refreshHistorySoon();
  }
}

function mark(target, text) {
  target.classList.add('changed-elsewhere');
  target.dataset.changedBy = text;
  target.title = text;
  clearTimeout(target.markTimer);
  target.markTimer = setTimeout(() => {
    target.classList.remove('changed-elsewhere');
    delete target.dataset.changedBy;
    target.title = '';
  }, markSeconds * 1000);
}

async function startHistory() {
  try {
    const me = await api('GET', '/api/me');
    // Without operators the single token acts as "admin".
    watcher = me.ok && me.answer && me.answer.name ? me.answer.name : 'admin';
  } catch (_) {
    watcher = 'admin';
  }
  for (const id of ['history-box', 'history-key', 'history-by']) {
    $(id).addEventListener('change', showHistory);
  }
  $('history-show').addEventListener('click', showHistory);
  showHistory();
}

startHistory();
