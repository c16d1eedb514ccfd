"""A facility for the panel's page tests and its screenshot: a mosquitto
broker on a free port of 127.0.0.1, agents (`tessivar serve`) on simulated
boxes, each with its state file and call log (each agent publishes the key
catalogue the program builds), and `tessivar panel` with a token file; and a headless Chromium
that opens the page. Every wait is bounded."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

TOKEN = 'page-test-token-0123456789abcdef'


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def wait_until(check, timeout=10.0, what='a condition'):
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f'timed out waiting for {what}')
        time.sleep(0.05)


class Facility:
    """With `operators` ([(name, role, password)], an admin among them) the
    panel runs with an operators file made by `tessivar operators`, and the
    facility's own API calls send the first admin's token; otherwise the
    panel has the single token TOKEN."""

    def __init__(self, tessivar, boxes=('alpha', 'beta'), operators=None):
        self.tessivar = tessivar
        self.folder = tempfile.mkdtemp(prefix='tolvik-panel-')
        self.token = TOKEN
        self.processes = []
        self.agents = {}
        self.broker_port = free_port()
        self.broker_config = os.path.join(self.folder, 'mosquitto.conf')
        with open(self.broker_config, 'w') as out:
            out.write(f'listener {self.broker_port} 127.0.0.1\nallow_anonymous true\n'
                      'set_tcp_nodelay true\npersistence false\n')
        self.start_broker()
        for name in boxes:
            self.start_agent(name)
        if operators:
            access = ['--operators', self._make_operators(operators)]
        else:
            token_file = os.path.join(self.folder, 'token')
            with open(token_file, 'w') as out:
                out.write(TOKEN + '\n')
            os.chmod(token_file, 0o600)
            access = ['--token-file', token_file]
        self.panel_port = free_port()
        self.panel = self._start([tessivar, 'panel', '--broker', f'127.0.0.1:{self.broker_port}',
                                  '--listen', f'127.0.0.1:{self.panel_port}',
                                  '--state-dir', os.path.join(self.folder, 'state')] + access,
                                 stdout=subprocess.PIPE)
        self.base = f'http://127.0.0.1:{self.panel_port}'
        wait_until(lambda: self._panel_up(), what='the panel')
        wait_until(lambda: all(self.box(name).get('status') == 'online' and
                               'audio.mute' in self.box(name).get('state', {})
                               for name in boxes), timeout=20, what='the boxes online')

    def _make_operators(self, operators):
        """The operators file; the first admin's token becomes self.token."""
        path = self.path('operators')
        for name, role, password in operators:
            subprocess.run([self.tessivar, 'operators', 'add', name, '--role', role,
                            '--file', path], input=password + '\n', text=True, check=True,
                           capture_output=True, timeout=30)
        admin = next(name for name, role, _ in operators if role == 'admin')
        made = subprocess.run([self.tessivar, 'operators', 'token', admin, '--file', path],
                              text=True, check=True, capture_output=True, timeout=30)
        self.token = made.stdout.strip()
        return path

    def _start(self, command, env=None, stdout=subprocess.DEVNULL):
        process = subprocess.Popen(command, env=env, stdout=stdout, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def start_broker(self):
        """Starts the broker (again, on its port)."""
        self.broker = self._start(['mosquitto', '-c', self.broker_config])
        wait_until(self._broker_up, what='the broker')

    def stop_broker(self):
        """Stops the broker as its administrator would."""
        self.broker.terminate()
        self.broker.wait(timeout=20)
        self.processes.remove(self.broker)

    def _broker_up(self):
        try:
            socket.create_connection(('127.0.0.1', self.broker_port), timeout=1).close()
            return True
        except OSError:
            return False

    def _panel_up(self):
        try:
            return self.api('GET', '/api/boxes') is not None
        except OSError:
            return False

    def start_agent(self, name):
        env = dict(os.environ)
        for variable in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM'):
            env.pop(variable, None)
        env['TRELDA_SIM_STATE'] = self.path(name + '.ini')
        env['TRELDA_SIM_LOG'] = self.path(name + '.log')
        # The agents' own state (their locks), as systemd's StateDirectory= gives it.
        env['STATE_DIRECTORY'] = self.path('agent-state')
        self.agents[name] = self._start(
            [self.tessivar, 'serve', '--broker', f'127.0.0.1:{self.broker_port}',
             '--name', name, '-q'], env=env)

    def stop_agent(self, name):
        """Stops the agent as its service manager would: it says offline."""
        self.agents[name].terminate()
        self.agents[name].wait(timeout=20)

    def publish(self, topic, payload, retain=False):
        command = ['mosquitto_pub', '-p', str(self.broker_port), '-t', topic, '-m', payload]
        subprocess.run(command + (['-r'] if retain else []), check=True, timeout=10)

    def path(self, name):
        return os.path.join(self.folder, name)

    def call_log(self, name):
        try:
            with open(self.path(name + '.log')) as log:
                return log.read()
        except FileNotFoundError:
            return ''

    def attach(self, name, attached):
        path = self.path(name + '.ini')
        with open(path) as state:
            text = state.read()
        text = text.replace('\nattached=1' if not attached else '\nattached=0',
                            '\nattached=0' if not attached else '\nattached=1')
        with open(path, 'w') as state:
            state.write(text)

    def api(self, method, path, body=None):
        request = urllib.request.Request(self.base + path, method=method,
                                         headers={'Authorization': 'Bearer ' + self.token})
        if body is not None:
            request.data = json.dumps(body).encode()
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return json.loads(answer.read() or b'null')
        except urllib.error.HTTPError as error:
            return json.loads(error.read() or b'null')

    def box(self, name):
        return self.api('GET', '/api/boxes/' + urllib.parse.quote(name, safe='')) or {}

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
        for process in reversed(self.processes):
            if process.stdout:
                process.stdout.close()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def chromium(width=1400, height=900):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    profile = tempfile.mkdtemp(prefix='tolvik-chromium-')
    for argument in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic',
                     '--no-first-run', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync',
                     f'--user-data-dir={profile}', f'--window-size={width},{height}'):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    driver.profile_folder = profile
    return driver


def close_chromium(driver):
    driver.quit()
    shutil.rmtree(driver.profile_folder, ignore_errors=True)
