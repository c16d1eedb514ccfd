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
  if (reply.answer.name) {
    $('operator').textContent = `${reply.answer.name} (${reply.answer.role})`;
    $('logout').hidden = false;
  }
  if (openBox !== null) openSettings(openBox);
  showBulk();
}

// --- What the table shows of a box --------------------------------------

const statusTexts = { 'online': 'Online', 'no-box': 'No box', 'offline': 'Offline' };

function infoText(box, field, stateKey) {
  const value = box.info ? box.info[field] : undefined;
  if (value !== undefined && value !== null && value !== '') return String(value);
  return (box.state && box.state[stateKey]) || '';
}

function columns(box) {
  const differs = drift.get(box.name);
  return {
    name: box.name,
    host: infoText(box, 'host', ''),
    status: statusTexts[box.status] || 'Unknown',
    input_format: infoText(box, 'input_format', 'info.input-format'),
    input_color: infoText(box, 'input_color', 'info.input-color'),
    output_format: (box.state && box.state['video.output-format']) || '',
    firmware: infoText(box, 'firmware_text', 'info.firmware'),
    drift: differs === undefined ? '' :
      (box.status === 'online' ? '' : 'last known: ') +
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
  for (const column of ['host', 'status', 'input_format', 'input_color', 'output_format',
                        'firmware', 'drift']) {
    row.cellOf[column] = row.appendChild(element('td', '', column));
  }
  return row;
}

function fillRow(row, box, shown = columns(box)) {
  for (const column of ['host', 'input_format', 'input_color', 'output_format', 'firmware']) {
    row.cellOf[column].textContent = shown[column];
  }
  const status = row.cellOf.status;
  status.textContent = shown.status;
  status.className = 'status status-' + (statusTexts[box.status] ? box.status : 'unknown');
  const driftCell = row.cellOf.drift;
  driftCell.textContent = shown.drift;
  const differs = drift.get(box.name);
  driftCell.className = 'drift' + (differs === undefined ? '' :
    differs.length === 0 ? ' matches' : ' differs');
  driftCell.title = differs && differs.length ?
    differs.map((d) => `${d.key}: ${d.box || '(none)'} → ${d.preset}`).join('\n') : '';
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
  boxes.set(box.name, box);
  if (!known) {
    render();
  } else {
    fillRow(rows.get(box.name), box);
    showCount();
  }
  if (openBox === box.name) refreshDialog(box);
  scheduleDrift();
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
  } else if (event.type === 'presets') {
    showPresets(event.presets);
  }
}

function setConnection(up) {
  const label = $('connection');
  label.textContent = up ? 'live' : 'reconnecting…';
  label.className = 'connection ' + (up ? 'up' : 'down');
}

async function loadAll() {
  heldEvents = heldEvents || [];
  try {
    const [list, presetList] = await Promise.all([api('GET', '/api/boxes'),
                                                  api('GET', '/api/presets')]);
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

async function catalogueOf(name) {
  if (!catalogues.has(name)) {
    const detail = await api('GET', boxPath(name));
    catalogues.set(name, detail.ok ? detail.answer.keys || [] : []);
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
      const allowed = !key.allowed || key.allowed.includes(option.code);
      item.disabled = option.settable === false || !allowed;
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
    line.append(label, control, element('span', '', 'result'));
    list.appendChild(line);
  }
  $('box-message').textContent = '';
  refreshDialog(box);
  if (!$('box-dialog').open) $('box-dialog').showModal();
}

// The dialog follows the box: its status, values not being edited, and
// the errors the box's agent reported.
function refreshDialog(box) {
  $('box-status').textContent = 'Status: ' + (statusTexts[box.status] || 'Unknown');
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
  $('box-message').textContent = 'Applying…';
  try {
    const reply = await api('POST', boxPath(name) + '/settings', values);
    if (!reply.ok) {
      $('box-message').textContent = reply.answer.error;
      return;
    }
    for (const line of $('box-settings').children) {
      const result = reply.answer[line.dataset.key];
      if (!result) continue;
      showResult(line, result);
      if (result.ok) delete line.querySelector('.control').dataset.edited;
    }
    $('box-message').textContent = 'Applied.';
  } catch (problem) {
    $('box-message').textContent = String(problem);
  }
}

async function resetBox() {
  const name = openBox;
  if (!window.confirm(`Reset the box "${name}"? Its hardware restarts.`)) return;
  const reply = await api('POST', boxPath(name) + '/reset');
  $('box-message').textContent = reply.ok ? 'Reset sent.' : reply.answer.error;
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
  slot.appendChild(control);
}

async function applyBulk() {
  const key = $('bulk-key').value;
  const value = $('bulk-value') ? $('bulk-value').value : '';
  const names = [...selected].filter((name) => boxes.has(name));
  const list = $('bulk-results');
  list.replaceChildren();
  await Promise.all(names.map(async (name) => {
    const line = element('li', `${name}: …`);
    line.dataset.box = name;
    list.appendChild(line);
    try {
      const reply = await api('POST', boxPath(name) + '/settings', { [key]: value });
      const result = reply.ok ? reply.answer[key] : { ok: false, error: reply.answer.error };
      line.textContent = `${name}: ` + (result.ok ? `${key} = ${result.state}` : result.error);
      line.className = result.ok ? 'ok' : 'error';
    } catch (problem) {
      line.textContent = `${name}: ${problem}`;
      line.className = 'error';
    }
  }));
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
  $('preset-message').textContent = `Applying "${preset.name}"…`;
  const reply = await api('POST', presetPath(preset.name) + '/apply', { boxes: names });
  const list = $('preset-results');
  list.replaceChildren();
  if (!reply.ok) {
    $('preset-message').textContent = reply.answer.error;
    return;
  }
  for (const name of names) {
    const results = Object.entries(reply.answer[name] || {});
    const failed = results.filter(([, r]) => !r.ok);
    const line = element('li', `${name}: ` + (failed.length === 0 ? 'applied' :
      failed.map(([key, r]) => `${key}: ${r.error}`).join('; ')));
    line.dataset.box = name;
    line.className = failed.length === 0 ? 'ok' : 'error';
    list.appendChild(line);
  }
  $('preset-message').textContent = `Applied "${preset.name}".`;
}

// --- Wiring ----------------------------------------------------------------

function start() {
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
