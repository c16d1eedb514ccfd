// The fleet page: a table of every box on the broker, kept live by the
// panel's event stream, each box's settings as controls of their kind, bulk
// sets, presets and drift. Everything shown here came from the network, so
// it goes into the page as text (textContent, option values) and never as
// markup.
'use strict';

const boxes = new Map();      // name -> box as the API gives it
const rows = new Map();       // name -> its <tr>
const catalogues = new Map(); // name -> its key catalogue (fetched on demand)
const selected = new Set();
let presets = [];
let drift = new Map();        // name -> [{key, preset, box}] for the chosen preset
let sortColumn = 'name';
let sortDescending = false;
let openBox = null;           // the name whose settings the dialog shows
let allowed = new Set();      // what the one logged in may do (/api/me's "may")
// name -> {status, at, exact}: when this page saw the box's status begin
// (exact: it saw the change; otherwise the status was there when it loaded).
const statusSeen = new Map();

const $ = (id) => document.getElementById(id);

function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined && text !== null) made.textContent = String(text);
  if (className) made.className = className;
  return made;
}

async function api(method, path, body) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let answer = null;
  try { answer = await response.json(); } catch (_) { answer = null; }
  if (!response.ok && !(answer && typeof answer === 'object')) {
    throw new Error(`${response.status} ${response.statusText}`);
  }
  return { status: response.status, ok: response.ok, answer };
}

// Says `text` to a screen reader (the live region) as well as showing it
// where it belongs.
function announce(text) {
  const region = $('announce');
  region.textContent = '';
  setTimeout(() => { region.textContent = text; }, 50);
}

const boxPath = (name) => `/api/boxes/${encodeURIComponent(name)}`;
const presetPath = (name) => `/api/presets/${encodeURIComponent(name)}`;

// --- Who is logged in -----------------------------------------------------

// The panel tells who is logged in and what that one may do; the page
// shows only those controls (the ones marked data-may start hidden).
async function loadMe() {
  const reply = await api('GET', '/api/me');
  if (!reply.ok) return;
  allowed = new Set(reply.answer.may || []);
  for (const control of document.querySelectorAll('[data-may]')) {
    control.hidden = !allowed.has(control.dataset.may);
  }
  if (reply.answer.logins) {
    $('operator').textContent = `${reply.answer.name} (${reply.answer.role})`;
    $('logout').hidden = false;
  }
  if (openBox !== null) openSettings(openBox);
  showBulk();
}

// --- What the table shows of a box --------------------------------------

// The status words by meaning, as the panel gives them (/api/panel's
// "words"); the page spells none of them.
let words = {};

// How the page shows a status, by its word; a word it does not know (or
// none) shows as "Unknown".
function statusLook(status) {
  if (status === words.online) return { text: 'Online', className: 'status-online' };
  if (status === words.no_box) return { text: 'No box', className: 'status-no-box' };
  if (status === words.offline) return { text: 'Offline', className: 'status-offline' };
  return null;
}

const isOnline = (box) => box.status === words.online;

// Where each text that tells boxes apart comes from, by name (/api/panel's
// "texts"): a field of the box's info, or, for an info without it, the
// setting with the same text.
let textSources = new Map();

function shownText(box, name) {
  const source = textSources.get(name) || {};
  const value = box.info && source.info ? box.info[source.info] : undefined;
  if (value !== undefined && value !== null && value !== '') return String(value);
  return (box.state && source.key && box.state[source.key]) || '';
}

// How long ago, in a few characters: "12 s", "3 min", "2 h", "4 d".
function ageText(milliseconds) {
  const seconds = Math.max(0, Math.round(milliseconds / 1000));
  if (seconds < 60) return `${seconds} s`;
  if (seconds < 3600) return `${Math.floor(seconds / 60)} min`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)} h`;
  return `${Math.floor(seconds / 86400)} d`;
}

// When the box's present status began: the panel's last_seen when it gives
// one, otherwise when this page saw it (marked "≥" when the status was
// already there as the page loaded).
function statusSince(box) {
  const given = box.last_seen !== undefined && box.last_seen !== null ? Date.parse(box.last_seen) : NaN;
  if (!Number.isNaN(given)) return { at: given, exact: true };
  let seen = statusSeen.get(box.name);
  if (!seen || seen.status !== box.status) {
    seen = { status: box.status, at: Date.now(), exact: seen !== undefined };
    statusSeen.set(box.name, seen);
  }
  return seen;
}

function statusText(box) {
  const look = statusLook(box.status);
  if (!look) return 'Unknown';
  const word = look.text;
  if (isOnline(box)) return word;
  const since = statusSince(box);
  return `${word} ${since.exact ? '' : '≥'}${ageText(Date.now() - since.at)}`;
}

function lockText(box) {
  if (!box.lock) return '';
  return `locked by ${box.lock.by}` + (box.lock.reason ? `: ${box.lock.reason}` : '');
}

function hasState(box) {
  return box.state && Object.keys(box.state).length > 0;
}

function columns(box) {
  const differs = hasState(box) ? drift.get(box.name) : undefined;
  return {
    name: box.name,
    host: shownText(box, 'host'),
    status: statusText(box),
    lock: lockText(box),
    input_format: shownText(box, 'input_format'),
    input_color: shownText(box, 'input_color'),
    output_format: shownText(box, 'output_format'),
    firmware: shownText(box, 'firmware'),
    drift: differs === undefined ? '' :
      (isOnline(box) ? '' : 'last known: ') +
      (differs.length === 0 ? 'matches' : 'differs: ' + differs.map((d) => d.key).join(', ')),
  };
}

function makeRow(name) {
  const row = document.createElement('tr');
  const pick = document.createElement('input');
  pick.type = 'checkbox';
  pick.className = 'pick';
  pick.setAttribute('aria-label', 'Select ' + name);
  pick.addEventListener('change', () => {
    if (pick.checked) selected.add(name); else selected.delete(name);
    row.classList.toggle('selected', pick.checked);
    showBulk();
  });
  const pickCell = document.createElement('td');
  pickCell.appendChild(pick);
  row.appendChild(pickCell);
  const open = element('button', name, 'box-open');
  open.type = 'button';
  open.addEventListener('click', () => openSettings(name));
  const nameCell = document.createElement('td');
  nameCell.className = 'name';
  nameCell.appendChild(open);
  row.appendChild(nameCell);
  row.cellOf = {};
  for (const column of ['host', 'status', 'lock', 'input_format', 'input_color', 'output_format',
                        'firmware', 'drift']) {
    row.cellOf[column] = row.appendChild(element('td', '', column));
  }
  return row;
}

const valueColumns = ['input_format', 'input_color', 'output_format', 'firmware'];

function fillRow(row, box, shown = columns(box)) {
  // What a box that is not online shows is what it said last: dimmed, and
  // said so to a screen reader.
  const lastKnown = !isOnline(box);
  for (const column of ['host', ...valueColumns]) {
    const cell = row.cellOf[column];
    cell.textContent = shown[column];
    const stale = lastKnown && column !== 'host' && shown[column] !== '';
    cell.className = column + (stale ? ' last-known' : '');
    cell.title = stale ? 'last known' : '';
    if (stale) cell.prepend(element('span', 'last known: ', 'visually-hidden'));
  }
  const status = row.cellOf.status;
  status.textContent = shown.status;
  status.className = 'status ' + (statusLook(box.status) || { className: 'status-unknown' }).className;
  const lock = row.cellOf.lock;
  lock.textContent = shown.lock;
  lock.className = 'lock' + (box.lock ? ' locked' : '');
  lock.title = box.lock ? `since ${box.lock.since}` : '';
  const driftCell = row.cellOf.drift;
  driftCell.textContent = shown.drift;
  const differs = hasState(box) ? drift.get(box.name) : undefined;
  driftCell.className = 'drift' + (differs === undefined ? '' :
    differs.length === 0 ? ' matches' : ' differs');
  driftCell.title = differs && differs.length ?
    differs.map((d) => d.box ? `${d.key}: ${d.box} → ${d.preset}` : `${d.key}: → ${d.preset}`)
      .join('\n') : '';
  row.search = Object.values(shown).join('\n').toLowerCase();
  row.hidden = !matchesFilter(row, filterText());
}

function filterText() {
  return $('filter').value.trim().toLowerCase();
}

function matchesFilter(row, filter) {
  return filter === '' || row.search.includes(filter);
}

function render() {
  const body = document.querySelector('#boxes tbody');
  const order = [...boxes.values()].map((box) => {
    const shown = columns(box);
    return { box, shown, key: shown[sortColumn].toLowerCase() };
  }).sort((a, b) => {
    const order = a.key < b.key ? -1 : a.key > b.key ? 1 :
      a.box.name < b.box.name ? -1 : a.box.name > b.box.name ? 1 : 0;
    return sortDescending ? -order : order;
  });
  const fragment = document.createDocumentFragment();
  for (const { box, shown } of order) {
    let row = rows.get(box.name);
    if (!row) {
      row = makeRow(box.name);
      rows.set(box.name, row);
    }
    fillRow(row, box, shown);
    fragment.appendChild(row);
  }
  body.replaceChildren(fragment);
  for (const th of document.querySelectorAll('th[data-sort]')) {
    if (th.dataset.sort === sortColumn) {
      th.setAttribute('aria-sort', sortDescending ? 'descending' : 'ascending');
    } else {
      th.removeAttribute('aria-sort');
    }
  }
  showCount();
}

function showCount() {
  const shown = [...rows.values()].filter((row) => !row.hidden).length;
  $('count').textContent = `${shown} of ${boxes.size} boxes`;
}

// A box changed: its row is updated where it stands.
function updateBox(box) {
  const known = boxes.has(box.name);
  const before = boxes.get(box.name);
  boxes.set(box.name, box);
  if (!known) {
    render();
  } else {
    fillRow(rows.get(box.name), box);
    showCount();
  }
  if (openBox === box.name) refreshDialog(box);
  scheduleDrift();
  if (typeof noteChanges === 'function') noteChanges(before, box);
}

function removeBox(name) {
  boxes.delete(name);
  rows.delete(name);
  selected.delete(name);
  catalogues.delete(name);
  render();
  showBulk();
}

// --- Live events ---------------------------------------------------------

// The box list and the event stream are fetched at the same time; events
// that come before the list are held and applied after it, in order (each
// carries the box as it was when sent, so the last one is the newest).
let heldEvents = null;
let streamOpened = false;

function connect() {
  const events = new EventSource('/api/events');
  events.onopen = () => setConnection(true);
  events.onerror = () => setConnection(false);
  events.onmessage = (message) => {
    const event = JSON.parse(message.data);
    if (event.type === 'hello') {
      showBroker(event);
      // A stream opened again after a break: what it missed comes with a
      // new list.
      if (streamOpened) loadAll();
      streamOpened = true;
    } else if (heldEvents !== null) {
      heldEvents.push(event);
    } else {
      applyEvent(event);
    }
  };
}

function applyEvent(event) {
  if (event.type === 'box') {
    updateBox(event.box);
  } else if (event.type === 'gone') {
    removeBox(event.name);
  } else if (event.type === 'keys') {
    catalogues.delete(event.name);
    if (openBox === event.name) openSettings(event.name);
    if (selected.has(event.name)) showBulk();
  } else if (event.type === 'preset') {
    showPresets([...presets.filter((p) => p.name !== event.preset.name), event.preset]
      .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0)));
  } else if (event.type === 'preset-gone') {
    showPresets(presets.filter((p) => p.name !== event.name));
  } else if (event.type === 'broker') {
    showBroker(event);
    // Each box's status is unknown while the broker is lost, and known
    // again once it is back.
    loadAll();
  }
}

let streamUp = false;
let brokerLost = false;

function setConnection(up) {
  streamUp = up;
  const label = $('connection');
  label.textContent = !up ? 'reconnecting…' : brokerLost ? 'broker lost' : 'live';
  label.className = 'connection ' + (up && !brokerLost ? 'up' : 'down');
}

// While the panel has lost the broker, what the table shows is as of then:
// a banner says so and the table is greyed.
function showBroker(panel) {
  brokerLost = panel.broker === 'lost';
  const banner = $('broker-banner');
  if (brokerLost) {
    const at = new Date(panel.since);
    const time = [at.getHours(), at.getMinutes(), at.getSeconds()]
      .map((n) => String(n).padStart(2, '0')).join(':');
    banner.textContent = `Lost the broker at ${time}: states are as of then`;
  }
  banner.hidden = !brokerLost;
  $('boxes').classList.toggle('stale', brokerLost);
  setConnection(streamUp);
}

async function loadAll() {
  heldEvents = heldEvents || [];
  try {
    const [panel, list, presetList] = await Promise.all([api('GET', '/api/panel'),
                                                         api('GET', '/api/boxes'),
                                                         api('GET', '/api/presets')]);
    words = panel.answer.words || {};
    textSources = new Map((panel.answer.texts || []).map((source) => [source.name, source]));
    boxes.clear();
    for (const box of list.answer) boxes.set(box.name, box);
    for (const name of [...rows.keys()]) if (!boxes.has(name)) rows.delete(name);
    render();
    showPresets(presetList.answer);
  } finally {
    const held = heldEvents;
    heldEvents = null;
    for (const event of held) applyEvent(event);
  }
}

// --- One box's settings ----------------------------------------------------

let resetDoes = '';  // what a reset does, as the panel says it

async function catalogueOf(name) {
  if (!catalogues.has(name)) {
    const detail = await api('GET', boxPath(name));
    catalogues.set(name, detail.ok ? detail.answer.keys || [] : []);
    if (detail.ok && detail.answer.reset_does) resetDoes = detail.answer.reset_does;
  }
  return catalogues.get(name);
}

// The keys a box's settings show: its catalogue, or (before an agent
// published one) its state's keys as plain text fields.
function keysOf(box, catalogue) {
  if (catalogue.length) return catalogue;
  return Object.keys(box.state || {}).map((key) => ({
    key, caption: key, kind: 'text', read_only: key.startsWith('info.'), free: true,
  }));
}

function sameText(a, b) {
  return String(a).trim().toLowerCase() === String(b).trim().toLowerCase();
}

function makeControl(key, value) {
  if (key.kind === 'option' && !key.read_only) {
    const select = document.createElement('select');
    for (const option of key.options || []) {
      const item = element('option', option.text);
      item.value = option.text;
      // What the box allows now decides (a value its row holds included);
      // without a box, what the page's buttons ever step to.
      item.disabled = key.allowed ? !key.allowed.includes(option.code) : option.settable === false;
      if (sameText(option.text, value)) item.selected = true;
      select.appendChild(item);
    }
    if (![...select.options].some((o) => o.selected)) {
      const unknown = element('option', value || '');
      unknown.value = value || '';
      unknown.disabled = true;
      unknown.selected = true;
      select.prepend(unknown);
    }
    return select;
  }
  if (key.kind === 'number' && !key.read_only) {
    const input = document.createElement('input');
    input.type = 'number';
    const min = key.allowed_min !== undefined ? key.allowed_min : key.min;
    const max = key.allowed_max !== undefined ? key.allowed_max : key.max;
    if (min !== undefined) input.min = min;
    if (max !== undefined) input.max = max;
    input.step = 1;
    input.value = value || '';
    return input;
  }
  if (key.free && !key.read_only) {
    const input = document.createElement('input');
    input.type = 'text';
    input.value = value || '';
    return input;
  }
  return element('output', value || '');
}

async function openSettings(name) {
  openBox = name;
  const box = boxes.get(name);
  if (!box) return;
  const catalogue = await catalogueOf(name);
  if (openBox !== name) return;
  $('box-title').textContent = name;
  const list = $('box-settings');
  list.replaceChildren();
  for (const key of keysOf(box, catalogue)) {
    const line = element('div', null, 'setting');
    line.dataset.key = key.key;
    const label = element('label', key.caption || key.key);
    const control = makeControl(key, (box.state || {})[key.key]);
    control.classList.add('control');
    control.dataset.key = key.key;
    control.id = 'setting-' + list.children.length;
    label.htmlFor = control.id;
    control.addEventListener('change', () => { control.dataset.edited = '1'; });
    if (!allowed.has('set')) control.disabled = true;
    if (control.tagName === 'OUTPUT') control.setAttribute('aria-labelledby', control.id + '-label');
    label.id = control.id + '-label';
    line.append(label, control, element('span', '', 'result'));
    list.appendChild(line);
  }
  $('box-message').textContent = '';
  refreshDialog(box);
  if (!$('box-dialog').open) $('box-dialog').showModal();
  if (typeof showBoxHistory === 'function') showBoxHistory(name);
}

// The dialog follows the box: its status, values not being edited, and
// the errors the box's agent reported.
function refreshDialog(box) {
  $('box-status').textContent = 'Status: ' + statusText(box) +
    (!isOnline(box) && hasState(box) ? ' (values are the last known)' : '');
  // A locked box's controls are shown, not used: the agent would refuse them.
  // Locking and unlocking are shown to those who may do them.
  const locked = !!box.lock;
  const mayLock = allowed.has('lock');
  $('box-lock').textContent = locked ?
    `Locked on air by ${box.lock.by} since ${box.lock.since}: ${box.lock.reason}` : 'Not locked.';
  $('box-lock').className = locked ? 'locked' : '';
  $('box-lock-reason-label').hidden = locked || !mayLock;
  $('box-lock-button').hidden = locked || !mayLock;
  $('box-unlock-button').hidden = !locked || !mayLock;
  for (const id of ['box-apply', 'box-reset']) $(id).disabled = locked;
  for (const control of $('box-settings').querySelectorAll('.control')) {
    if (control.tagName !== 'OUTPUT') control.disabled = locked || !allowed.has('set');
  }
  for (const line of $('box-settings').children) {
    const key = line.dataset.key;
    const control = line.querySelector('.control');
    const value = (box.state || {})[key];
    if (control.dataset.edited !== '1' && value !== undefined) {
      if (control.tagName === 'OUTPUT') {
        control.textContent = value;
      } else if (control.tagName === 'SELECT') {
        for (const option of control.options) if (sameText(option.value, value)) option.selected = true;
      } else {
        control.value = value;
      }
    }
    const error = (box.errors || {})[key];
    if (error) showResult(line, { ok: false, error: error.error });
  }
}

function showResult(line, result) {
  const slot = line.querySelector('.result');
  slot.textContent = result.ok ? 'set: ' + result.state : result.error;
  slot.className = 'result ' + (result.ok ? 'ok' : 'error');
}

async function applySettings() {
  const name = openBox;
  const values = {};
  for (const control of $('box-settings').querySelectorAll('.control')) {
    if (control.dataset.edited === '1') values[control.dataset.key] = control.value;
  }
  if (Object.keys(values).length === 0) {
    $('box-message').textContent = 'Nothing changed.';
    return;
  }
  say('box-message', 'Applying…');
  try {
    const reply = await api('POST', boxPath(name) + '/settings', values);
    // A set answers each key, or (a request it could not take) one error.
    if (typeof reply.answer.error === 'string') {
      say('box-message', reply.answer.error);
      return;
    }
    for (const line of $('box-settings').children) {
      const result = reply.answer[line.dataset.key];
      if (!result) continue;
      showResult(line, result);
      if (result.ok) delete line.querySelector('.control').dataset.edited;
    }
    // The box takes every value or none.
    const failed = Object.values(reply.answer).filter((r) => !r.ok).length;
    say('box-message', reply.ok ? 'Applied.' : `Nothing applied; ${failed} refused.`);
  } catch (problem) {
    say('box-message', String(problem));
  }
}

// Shows `text` in the element `id` and announces it.
function say(id, text) {
  $(id).textContent = text;
  announce(text);
}

async function resetBox() {
  const name = openBox;
  await catalogueOf(name);
  const go = await confirmWith({
    title: `Reset the box "${name}"?`,
    text: resetDoes,
    action: `Reset ${name}`,
  });
  if (!go) return;
  const reply = await api('POST', boxPath(name) + '/reset');
  say('box-message', reply.ok ? 'Reset done: the box restarts.' : reply.answer.error);
}

async function lockBox() {
  const name = openBox;
  const reason = $('box-lock-reason').value.trim();
  if (!reason) {
    say('box-message', 'Say why the box is locked (the reason).');
    $('box-lock-reason').focus();
    return;
  }
  const reply = await api('POST', boxPath(name) + '/lock', { reason });
  say('box-message', reply.ok ? `Locked ${name} on air.` : reply.answer.error);
  if (reply.ok) $('box-lock-reason').value = '';
}

async function unlockBox() {
  const name = openBox;
  const reply = await api('POST', boxPath(name) + '/unlock');
  say('box-message', reply.ok ? `Unlocked ${name}.` : reply.answer.error);
}

// --- Confirmations ------------------------------------------------------------

// Opens the confirmation: a title, a text, the changes and the skipped boxes
// (lists of texts); resolves true when confirmed, false on Cancel or Escape.
let confirmAnswer = null;
function confirmWith({ title, text = '', changes = null, skipped = null, action }) {
  $('confirm-title').textContent = title;
  $('confirm-text').textContent = text;
  for (const [id, lines] of [['confirm-changes', changes], ['confirm-skipped', skipped]]) {
    const list = $(id);
    list.replaceChildren(...(lines || []).map((line) => element('li', line)));
    list.hidden = !lines || lines.length === 0;
    $(id + '-title').hidden = list.hidden;
  }
  const ok = $('confirm-ok');
  ok.textContent = action;
  ok.disabled = changes !== null && changes.length === 0;
  const dialog = $('confirm-dialog');
  dialog.showModal();
  (ok.disabled ? $('confirm-cancel') : ok).focus();
  return new Promise((resolve) => { confirmAnswer = resolve; });
}

function answerConfirm(yes) {
  const dialog = $('confirm-dialog');
  if (dialog.open) dialog.close();
  if (confirmAnswer) {
    const resolve = confirmAnswer;
    confirmAnswer = null;
    resolve(yes);
  }
}

// Why `name` cannot take a change now, or '' when it can.
function skipReason(name) {
  const box = boxes.get(name);
  if (!box) return 'no such box';
  if (box.status === words.offline) return 'its agent is offline';
  if (box.status === words.no_box) return 'no box is attached';
  if (!isOnline(box)) return 'its status is unknown';
  if (box.lock) return `locked on air by ${box.lock.by} since ${box.lock.since}: ${box.lock.reason}`;
  return '';
}

// Why `value` cannot be set on `key` of a box now, or ''.
function valueProblem(key, value) {
  if (!key) return 'the box has no such key';
  if (key.read_only) return 'the key cannot be set';
  if (key.kind === 'option') {
    // A choice is named by its text or its code, as `tessivar set` takes it.
    const option = (key.options || []).find((o) => sameText(o.text, value) ||
                                                   sameText(String(o.code), value));
    if (!option) return `"${value}" is not one of its choices`;
    if (option.settable === false || (key.allowed && !key.allowed.includes(option.code))) {
      return `"${value}" is not allowed now`;
    }
  } else if (key.kind === 'number') {
    const number = Number(value);
    const min = key.allowed_min !== undefined ? key.allowed_min : key.min;
    const max = key.allowed_max !== undefined ? key.allowed_max : key.max;
    if (String(value).trim() === '' || !Number.isInteger(number)) return `"${value}" is not a whole number`;
    if ((min !== undefined && number < min) || (max !== undefined && number > max)) {
      return `${value} is not allowed now (${min} to ${max})`;
    }
  }
  return '';
}

function sameValue(key, a, b) {
  if (key && key.kind === 'number') return Number(a) === Number(b);
  return sameText(a, b);
}

// For each box, what `values` would change: {changes, skipped, send}, where
// `send` lists the boxes that have something to change.
async function plan(names, values) {
  const changes = [];
  const skipped = [];
  const send = [];
  for (const name of names) {
    const why = skipReason(name);
    if (why) { skipped.push(`${name}: ${why}`); continue; }
    const box = boxes.get(name);
    const catalogue = await catalogueOf(name);
    const lines = [];
    const problems = [];
    for (const [keyName, value] of Object.entries(values)) {
      const key = catalogue.find((k) => k.key === keyName);
      const problem = catalogue.length ? valueProblem(key, value) : '';
      if (problem) { problems.push(`${keyName}: ${problem}`); continue; }
      const now = (box.state || {})[keyName];
      if (now !== undefined && sameValue(key, now, value)) continue;
      lines.push(`${keyName}: ${now === undefined ? '(unknown)' : now} → ${value}`);
    }
    if (problems.length) {
      skipped.push(`${name}: value not allowed now (${problems.join('; ')})`);
    } else if (lines.length === 0) {
      skipped.push(`${name}: already as asked, nothing to change`);
    } else {
      changes.push(`${name}: ${lines.join('; ')}`);
      send.push(name);
    }
  }
  return { changes, skipped, send };
}

async function saveBoxAsPreset() {
  const name = openBox;
  const presetName = window.prompt(`Save the settings of "${name}" as the preset:`);
  if (!presetName) return;
  const box = boxes.get(name);
  const catalogue = await catalogueOf(name);
  const values = {};
  for (const key of keysOf(box, catalogue)) {
    const value = (box.state || {})[key.key];
    if (!key.read_only && value !== undefined) values[key.key] = value;
  }
  const reply = await api('PUT', presetPath(presetName), values);
  $('box-message').textContent = reply.ok ? `Saved as preset "${presetName}".` : reply.answer.error;
}

// --- Several boxes at once ------------------------------------------------------

async function showBulk() {
  const names = [...selected].filter((name) => boxes.has(name));
  $('bulk').hidden = names.length === 0 || !allowed.has('set');
  $('bulk-count').textContent = `${names.length} selected`;
  if (names.length === 0) return;
  const first = names[0];
  const keys = keysOf(boxes.get(first), await catalogueOf(first)).filter((key) => !key.read_only);
  const picker = $('bulk-key');
  const before = picker.value;
  picker.replaceChildren();
  for (const key of keys) {
    const item = element('option', key.caption ? `${key.caption} (${key.key})` : key.key);
    item.value = key.key;
    picker.appendChild(item);
  }
  if (keys.some((key) => key.key === before)) picker.value = before;
  showBulkValue(keys);
}

function showBulkValue(keys) {
  const key = keys.find((k) => k.key === $('bulk-key').value);
  const slot = $('bulk-value-slot');
  slot.replaceChildren();
  if (!key) return;
  const control = makeControl(key, (boxes.get([...selected][0]).state || {})[key.key]);
  control.id = 'bulk-value';
  control.setAttribute('aria-label', `Value of ${key.caption || key.key}`);
  slot.appendChild(control);
}

function skippedLines(list, skipped) {
  for (const line of skipped) {
    const item = element('li', `${line.replace(/: /, ': skipped: ')}`, 'error');
    item.dataset.box = line.slice(0, line.indexOf(': '));
    list.appendChild(item);
  }
}

async function applyBulk() {
  const key = $('bulk-key').value;
  const value = $('bulk-value') ? $('bulk-value').value : '';
  const picked = [...selected].filter((name) => boxes.has(name));
  const { changes, skipped, send: names } = await plan(picked, { [key]: value });
  const go = await confirmWith({
    title: `Set ${key} to "${value}" on ${picked.length} ${picked.length === 1 ? 'box' : 'boxes'}?`,
    text: 'These boxes change; nothing is sent until you confirm.',
    changes, skipped, action: `Set on ${names.length} ${names.length === 1 ? 'box' : 'boxes'}`,
  });
  if (!go) { announce('Nothing was sent.'); return; }
  const list = $('bulk-results');
  list.replaceChildren();
  skippedLines(list, skipped);
  await Promise.all(names.map(async (name) => {
    const line = element('li', `${name}: …`);
    line.dataset.box = name;
    list.appendChild(line);
    try {
      const reply = await api('POST', boxPath(name) + '/settings', { [key]: value });
      const result = reply.answer[key] || { ok: false, error: reply.answer.error };
      line.textContent = `${name}: ` + (result.ok ? `${key} = ${result.state}` : result.error);
      line.className = result.ok ? 'ok' : 'error';
    } catch (problem) {
      line.textContent = `${name}: ${problem}`;
      line.className = 'error';
    }
  }));
  announce([...list.children].map((li) => li.textContent).join('. '));
}

// --- Presets and drift ----------------------------------------------------------

function showPresets(list) {
  presets = list;
  const picker = $('preset-select');
  const before = picker.value;
  picker.replaceChildren();
  for (const preset of presets) {
    const item = element('option', preset.name);
    item.value = preset.name;
    picker.appendChild(item);
  }
  if (presets.some((p) => p.name === before)) picker.value = before;
  scheduleDrift();
}

function chosenPreset() {
  return presets.find((p) => p.name === $('preset-select').value);
}

let driftTimer = null;
function scheduleDrift() {
  if (driftTimer !== null) return;
  driftTimer = setTimeout(() => { driftTimer = null; loadDrift(); }, 100);
}

async function loadDrift() {
  const preset = chosenPreset();
  if (!$('drift-toggle').checked || !preset) {
    if (drift.size) { drift = new Map(); render(); }
    return;
  }
  const reply = await api('GET', presetPath(preset.name) + '/drift');
  drift = new Map(reply.ok ? reply.answer.map((b) => [b.name, b.differs]) : []);
  render();
}

function fillEditor() {
  const preset = chosenPreset();
  if (!preset) return;
  $('preset-name').value = preset.name;
  $('preset-values').value = Object.entries(preset.values)
    .map(([key, value]) => `${key}=${value}`).join('\n');
}

async function savePreset() {
  const name = $('preset-name').value.trim();
  const values = {};
  for (const line of $('preset-values').value.split('\n')) {
    const at = line.indexOf('=');
    if (line.trim() === '') continue;
    if (at < 1) {
      $('preset-message').textContent = `Not key=value: ${line}`;
      return;
    }
    values[line.slice(0, at).trim()] = line.slice(at + 1).trim();
  }
  const reply = await api('PUT', presetPath(name), values);
  $('preset-message').textContent = reply.ok ? `Saved preset "${name}".` : reply.answer.error;
}

async function deletePreset() {
  const preset = chosenPreset();
  if (!preset || !window.confirm(`Delete the preset "${preset.name}"?`)) return;
  const reply = await api('DELETE', presetPath(preset.name));
  $('preset-message').textContent = reply.ok ? `Deleted "${preset.name}".` : reply.answer.error;
}

async function applyPreset() {
  const preset = chosenPreset();
  const names = [...selected].filter((name) => boxes.has(name));
  if (!preset || names.length === 0) {
    $('preset-message').textContent = 'Choose a preset and select boxes first.';
    return;
  }
  const { changes, skipped, send } = await plan(names, preset.values);
  const go = await confirmWith({
    title: `Apply the preset "${preset.name}" to ${names.length} ${names.length === 1 ? 'box' : 'boxes'}?`,
    text: 'These boxes change; nothing is sent until you confirm.',
    changes, skipped, action: `Apply to ${send.length} ${send.length === 1 ? 'box' : 'boxes'}`,
  });
  if (!go) { say('preset-message', 'Nothing was sent.'); return; }
  const list = $('preset-results');
  list.replaceChildren();
  skippedLines(list, skipped);
  $('preset-message').textContent = `Applying "${preset.name}"…`;
  const reply = await api('POST', presetPath(preset.name) + '/apply', { boxes: send });
  if (!reply.ok) {
    say('preset-message', reply.answer.error);
    return;
  }
  for (const name of send) {
    const results = Object.entries(reply.answer[name] || {});
    const failed = results.filter(([, r]) => !r.ok);
    const line = element('li', `${name}: ` + (failed.length === 0 ? 'applied' :
      failed.map(([key, r]) => `${key}: ${r.error}`).join('; ')));
    line.dataset.box = name;
    line.className = failed.length === 0 ? 'ok' : 'error';
    list.appendChild(line);
  }
  say('preset-message', `Applied "${preset.name}": ` +
    [...list.children].map((li) => li.textContent).join('. '));
}

// --- Wiring ----------------------------------------------------------------

function start() {
  // The header's button takes the click, Enter and Space alike.
  for (const th of document.querySelectorAll('th[data-sort]')) {
    th.addEventListener('click', () => {
      sortDescending = sortColumn === th.dataset.sort ? !sortDescending : false;
      sortColumn = th.dataset.sort;
      render();
    });
  }
  $('filter').addEventListener('input', () => {
    const filter = filterText();
    for (const row of rows.values()) row.hidden = !matchesFilter(row, filter);
    showCount();
  });
  $('select-all').addEventListener('change', () => {
    for (const [name, row] of rows) {
      if (row.hidden) continue;
      const pick = row.querySelector('input.pick');
      pick.checked = $('select-all').checked;
      pick.dispatchEvent(new Event('change'));
    }
  });
  $('bulk-key').addEventListener('change', async () => {
    const first = [...selected][0];
    showBulkValue(keysOf(boxes.get(first), await catalogueOf(first)));
  });
  $('bulk-apply').addEventListener('click', applyBulk);
  $('box-apply').addEventListener('click', applySettings);
  $('box-reset').addEventListener('click', resetBox);
  $('box-save-preset').addEventListener('click', saveBoxAsPreset);
  $('box-close').addEventListener('click', () => $('box-dialog').close());
  $('box-lock-button').addEventListener('click', lockBox);
  $('box-unlock-button').addEventListener('click', unlockBox);
  $('confirm-ok').addEventListener('click', () => answerConfirm(true));
  $('confirm-cancel').addEventListener('click', () => answerConfirm(false));
  $('confirm-dialog').addEventListener('close', () => answerConfirm(false));
  // The ages in the status column move on.
  setInterval(() => {
    for (const [name, row] of rows) if (boxes.has(name)) fillRow(row, boxes.get(name));
  }, 15000);
  $('box-dialog').addEventListener('close', () => { openBox = null; });
  $('preset-select').addEventListener('change', () => { fillEditor(); loadDrift(); });
  $('drift-toggle').addEventListener('change', loadDrift);
  $('preset-save').addEventListener('click', savePreset);
  $('preset-delete').addEventListener('click', deletePreset);
  $('preset-apply').addEventListener('click', applyPreset);
  loadMe();
  connect();
  loadAll();
}

start();
