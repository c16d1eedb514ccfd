#!/usr/bin/python3
"""The panel's page in a real browser (headless Chromium through
chromedriver): the boxes appear, a select changed on the page reaches the
box, an unplugged box turns "no box", a bulk set and a preset apply with
their confirmations, a box locked on air from the page and skipped, a
preset's drift, the reset's question, keyboard and narrow screens, axe-core
finding nothing critical or serious, a hostile payload shown as text
with no element made from it, and the banner while the panel has lost its
broker.

Usage: panel_page_test.py TESSIVAR_PROGRAM [unittest arguments]"""

import sys
import unittest

from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

import panel_axe
import panel_facility
from panel_facility import Facility, wait_until

TESSIVAR = None
HOSTILE = '<img src=x onerror=alert(1)>'
WAIT = 15  # seconds; every wait below is bounded by it


class PanelPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # gamma is unplugged and delta reset by their own tests; the others
        # keep their boxes.
        cls.facility = Facility(TESSIVAR, boxes=('alpha', 'beta', 'gamma', 'delta'))
        cls.facility.publish(f'tolvik/{HOSTILE}/status', 'online', retain=True)
        cls.facility.publish(f'tolvik/{HOSTILE}/info',
                             '{"host":"<b>bold</b>","firmware_text":"<script>alert(2)</script>"}',
                             retain=True)
        cls.facility.publish(f'tolvik/{HOSTILE}/state/audio.mute', '<i>x</i>', retain=True)
        cls.facility.publish(f'tolvik/{HOSTILE}/error',
                             '{"topic":"tolvik/' + HOSTILE + '/set/audio.mute",'
                             '"payload":"<u>p</u>","error":"<svg onload=alert(3)>"}')
        cls.driver = panel_facility.chromium()
        cls.driver.get(f'{cls.facility.base}/?token={panel_facility.TOKEN}')
        cls.wait_rows(5)

    @classmethod
    def tearDownClass(cls):
        panel_facility.close_chromium(cls.driver)
        cls.facility.close()

    @classmethod
    def wait_rows(cls, count):
        WebDriverWait(cls.driver, WAIT).until(
            lambda d: len(d.find_elements(By.CSS_SELECTOR, '#boxes tbody tr')) == count)

    def row(self, name):
        for row in self.driver.find_elements(By.CSS_SELECTOR, '#boxes tbody tr'):
            if row.find_element(By.CSS_SELECTOR, 'button.box-open').text == name:
                return row
        raise AssertionError(f'no row for {name!r}')

    def cell(self, name, column):
        return self.row(name).find_element(By.CSS_SELECTOR, 'td.' + column).text

    def open_box(self, name):
        self.row(name).find_element(By.CSS_SELECTOR, 'button.box-open').click()
        WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_element(By.ID, 'box-dialog').is_displayed()
            and d.find_element(By.ID, 'box-title').text == name
            and d.find_elements(By.CSS_SELECTOR, '#box-settings .control'))

    def close_box(self):
        self.driver.find_element(By.ID, 'box-close').click()

    def control(self, key):
        return self.driver.find_element(By.CSS_SELECTOR, f'#box-settings .control[data-key="{key}"]')

    def result(self, key):
        return self.driver.find_element(
            By.CSS_SELECTOR, f'#box-settings .setting[data-key="{key}"] .result')

    def confirmation(self):
        """The confirmation's title, changes and skipped boxes, once it is open."""
        WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_element(By.ID, 'confirm-dialog').is_displayed())
        lines = lambda list_id: [li.text for li in self.driver.find_elements(
            By.CSS_SELECTOR, f'#{list_id} li')]
        return (self.driver.find_element(By.ID, 'confirm-title').text,
                lines('confirm-changes'), lines('confirm-skipped'))

    def answer_confirmation(self, yes):
        self.driver.find_element(By.ID, 'confirm-ok' if yes else 'confirm-cancel').click()
        WebDriverWait(self.driver, WAIT).until(
            lambda d: not d.find_element(By.ID, 'confirm-dialog').is_displayed())

    def writes(self, name, since=0):
        return [line for line in self.facility.call_log(name)[since:].splitlines()
                if line.startswith('TRELDA_SET_')]

    def select_rows(self, names):
        for row in self.driver.find_elements(By.CSS_SELECTOR, '#boxes tbody tr'):
            pick = row.find_element(By.CSS_SELECTOR, 'input.pick')
            wanted = row.find_element(By.CSS_SELECTOR, 'button.box-open').text in names
            if pick.is_selected() != wanted:
                pick.click()

    def test_boxes_appear_with_their_status_as_text(self):
        self.assertEqual(self.cell('alpha', 'status'), 'Online')
        self.assertIn('status-online', self.row('alpha').find_element(
            By.CSS_SELECTOR, 'td.status').get_attribute('class'))
        self.assertEqual(self.cell('alpha', 'output_format'), '1920x1080 59.94p')
        self.assertTrue(self.cell('beta', 'firmware').startswith('0.1.2.6'))
        self.assertEqual(self.driver.find_element(By.ID, 'count').text, '5 of 5 boxes')

    def test_filter_and_sort(self):
        search = self.driver.find_element(By.ID, 'filter')
        search.send_keys('beta')
        WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_element(By.ID, 'count').text == '1 of 5 boxes')
        search.clear()
        search.send_keys(' ')  # 'input' fires; a blank filter shows every box
        WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_element(By.ID, 'count').text == '5 of 5 boxes')
        name_header = self.driver.find_element(By.CSS_SELECTOR, 'th[data-sort="name"]')
        name_header.click()  # name was ascending: now descending
        names = [b.text for b in self.driver.find_elements(By.CSS_SELECTOR, 'button.box-open')]
        self.assertEqual(names, sorted(names, reverse=True))
        name_header.click()

    def test_select_changed_on_the_page_reaches_the_box(self):
        before = len(self.facility.call_log('alpha'))
        self.open_box('alpha')
        source = Select(self.control('audio.source'))
        disabled = [o.text for o in source.options if not o.is_enabled()]
        self.assertEqual(disabled, ['Mix Audio'], 'a display-only value cannot be chosen')
        source.select_by_visible_text('HDMI')
        self.driver.find_element(By.ID, 'box-apply').click()
        WebDriverWait(self.driver, WAIT).until(lambda d: self.result('audio.source').text == 'set: HDMI')
        writes = self.facility.call_log('alpha')[before:]
        self.assertIn('TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=9 index=0 len=1 data=02', writes)
        self.assertEqual(self.facility.box('alpha')['state']['audio.source'], 'HDMI')
        self.close_box()

    def test_a_refused_value_shows_its_error_beside_the_control(self):
        self.open_box('beta')
        brightness = self.control('picture.brightness')
        width = self.driver.find_element(By.ID, 'box-dialog').size['width']
        self.assertEqual(brightness.get_attribute('type'), 'number')
        self.assertEqual(brightness.get_attribute('max'), '255')
        self.driver.execute_script(
            "arguments[0].value = '999'; arguments[0].dispatchEvent(new Event('change'))",
            brightness)
        self.driver.find_element(By.ID, 'box-apply').click()
        WebDriverWait(self.driver, WAIT).until(
            lambda d: 'error' in self.result('picture.brightness').get_attribute('class'))
        self.assertIn('999', self.result('picture.brightness').text)
        # The error does not widen the dialog, and the field shows its value whole.
        self.assertEqual(self.driver.find_element(By.ID, 'box-dialog').size['width'], width)
        self.assertTrue(self.driver.execute_script(
            'return arguments[0].scrollWidth <= arguments[0].clientWidth', brightness))
        self.close_box()

    def test_an_unplugged_box_turns_no_box(self):
        self.assertEqual(self.cell('gamma', 'status'), 'Online')
        self.facility.attach('gamma', False)
        WebDriverWait(self.driver, WAIT).until(
            lambda d: self.cell('gamma', 'status').startswith('No box '))
        self.assertIn('status-no-box', self.row('gamma').find_element(
            By.CSS_SELECTOR, 'td.status').get_attribute('class'))
        self.assertEqual(self.cell('gamma', 'output_format'), '')

    def test_bulk_set_shows_each_box_result(self):
        before = {name: len(self.facility.call_log(name)) for name in ('alpha', 'beta')}
        self.select_rows({'alpha', 'beta'})
        # The keys offered are the first box's catalogue, with their captions.
        WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_element(By.ID, 'bulk').is_displayed()
            and 'Brightness (picture.brightness)' in
            [o.text for o in Select(d.find_element(By.ID, 'bulk-key')).options])
        Select(self.driver.find_element(By.ID, 'bulk-key')).select_by_value('picture.brightness')
        value = WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_element(By.CSS_SELECTOR, '#bulk-value-slot #bulk-value'))
        value.clear()
        value.send_keys('77')
        self.driver.find_element(By.ID, 'bulk-apply').click()
        title, changes, skipped = self.confirmation()
        self.assertEqual(title, 'Set picture.brightness to "77" on 2 boxes?')
        self.assertEqual(sorted(line.split(':')[0] for line in changes), ['alpha', 'beta'])
        for line in changes:
            self.assertRegex(line, r'^(alpha|beta): picture\.brightness: \d+ → 77$')
        self.assertEqual(skipped, [])
        self.answer_confirmation(True)
        WebDriverWait(self.driver, WAIT).until(lambda d: sorted(
            li.text for li in d.find_elements(By.CSS_SELECTOR, '#bulk-results li')) ==
            ['alpha: picture.brightness = 77', 'beta: picture.brightness = 77'])
        for name in ('alpha', 'beta'):
            self.assertIn('TRELDA_SET_VIDEO_PROC_AMP h=0x00000001 code=2 value=77',
                          self.facility.call_log(name)[before[name]:])
        WebDriverWait(self.driver, WAIT).until(
            lambda d: 'picture.brightness = 77' in d.find_element(By.ID, 'announce').text)
        self.select_rows(set())

    def test_a_cancelled_confirmation_sends_nothing(self):
        before = {name: len(self.facility.call_log(name)) for name in ('alpha', 'beta')}
        self.select_rows({'alpha', 'beta'})
        WebDriverWait(self.driver, WAIT).until(lambda d: d.find_element(By.ID, 'bulk').is_displayed())
        Select(self.driver.find_element(By.ID, 'bulk-key')).select_by_value('audio.mute')
        WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, '#bulk-value-slot #bulk-value'))
        current = self.facility.box('alpha')['state']['audio.mute']
        other = 'ON' if current == 'OFF' else 'OFF'
        Select(self.driver.find_element(By.ID, 'bulk-value')).select_by_visible_text(other)
        self.driver.find_element(By.ID, 'bulk-apply').click()
        _, changes, _ = self.confirmation()
        self.assertIn(f'alpha: audio.mute: {current} → {other}', changes)
        self.answer_confirmation(False)
        self.assertEqual(self.driver.find_element(By.ID, 'bulk-results').text, '')
        for name in ('alpha', 'beta'):
            self.assertEqual(self.writes(name, before[name]), [], name)
        self.select_rows(set())

    def test_a_box_locked_from_the_page_is_skipped_with_its_reason(self):
        self.facility.api('POST', '/api/boxes/alpha/settings',
                          {'video.output-format': '1920x1080 59.94p'})
        self.facility.api('PUT', '/api/presets/onair', {'video.output-format': '1280x720 59.94p'})
        # Locked from the page, as a newcomer would.
        self.open_box('beta')
        self.driver.find_element(By.ID, 'box-lock-reason').send_keys('Evening news')
        self.driver.find_element(By.ID, 'box-lock-button').click()
        WebDriverWait(self.driver, WAIT).until(
            lambda d: 'Evening news' in d.find_element(By.ID, 'box-lock').text)
        self.assertTrue(self.driver.find_element(By.ID, 'box-lock').text.startswith(
            'Locked on air by admin since '))
        self.assertFalse(self.driver.find_element(By.ID, 'box-apply').is_enabled())
        self.assertFalse(self.driver.find_element(By.ID, 'box-reset').is_enabled())
        self.assertFalse(self.control('audio.mute').is_enabled())
        self.close_box()
        try:
            self.assertEqual(self.cell('beta', 'lock'), 'locked by admin: Evening news')
            before = {name: len(self.facility.call_log(name)) for name in ('alpha', 'beta')}
            self.select_rows({'alpha', 'beta'})
            WebDriverWait(self.driver, WAIT).until(
                lambda d: 'onair' in [o.text for o in Select(
                    d.find_element(By.ID, 'preset-select')).options])
            Select(self.driver.find_element(By.ID, 'preset-select')).select_by_visible_text('onair')
            self.driver.find_element(By.ID, 'preset-apply').click()
            title, changes, skipped = self.confirmation()
            self.assertEqual(title, 'Apply the preset "onair" to 2 boxes?')
            self.assertEqual(changes,
                             ['alpha: video.output-format: 1920x1080 59.94p → 1280x720 59.94p'])
            self.assertEqual(len(skipped), 1)
            self.assertRegex(skipped[0],
                             r'^beta: locked on air by admin since \S+: Evening news$')
            self.answer_confirmation(True)
            WebDriverWait(self.driver, WAIT).until(lambda d: len(d.find_elements(
                By.CSS_SELECTOR, '#preset-results li')) == 2)
            results = {li.get_attribute('data-box'): li.text for li in
                       self.driver.find_elements(By.CSS_SELECTOR, '#preset-results li')}
            self.assertEqual(results['alpha'], 'alpha: applied')
            self.assertTrue(results['beta'].startswith('beta: skipped: locked on air by admin'))
            self.assertEqual(self.writes('beta', before['beta']), [])
            self.assertNotEqual(self.writes('alpha', before['alpha']), [])
        finally:
            self.facility.api('POST', '/api/boxes/alpha/settings',
                              {'video.output-format': '1920x1080 59.94p'})
            self.select_rows(set())
            self.open_box('beta')
            self.driver.find_element(By.ID, 'box-unlock-button').click()
            WebDriverWait(self.driver, WAIT).until(
                lambda d: d.find_element(By.ID, 'box-lock').text == 'Not locked.')
            self.assertTrue(self.driver.find_element(By.ID, 'box-apply').is_enabled())
            self.close_box()
        self.assertEqual(self.cell('beta', 'lock'), '')

    def test_sorting_by_keyboard(self):
        button = self.driver.find_element(By.CSS_SELECTOR, 'th[data-sort="host"] button')
        button.send_keys(Keys.ENTER)
        WebDriverWait(self.driver, WAIT).until(lambda d: d.find_element(
            By.CSS_SELECTOR, 'th[data-sort="host"]').get_attribute('aria-sort') == 'ascending')
        button.send_keys(Keys.SPACE)
        WebDriverWait(self.driver, WAIT).until(lambda d: d.find_element(
            By.CSS_SELECTOR, 'th[data-sort="host"]').get_attribute('aria-sort') == 'descending')
        name = self.driver.find_element(By.CSS_SELECTOR, 'th[data-sort="name"] button')
        name.send_keys(Keys.ENTER)
        names = [b.text for b in self.driver.find_elements(By.CSS_SELECTOR, 'button.box-open')]
        self.assertEqual(names, sorted(names))

    def test_axe_finds_nothing_critical_or_serious_at_each_width(self):
        try:
            for width, height in ((390, 844), (768, 1024), (1400, 900)):
                with self.subTest(width=width):
                    self.driver.set_window_size(width, height)
                    self.select_rows({'alpha', 'beta'})
                    WebDriverWait(self.driver, WAIT).until(
                        lambda d: d.find_elements(By.CSS_SELECTOR, '#bulk-value-slot #bulk-value'))
                    self.assertEqual(panel_axe.serious_violations(self.driver), [], 'the table')
                    self.driver.find_element(By.ID, 'bulk-apply').click()
                    self.confirmation()
                    self.assertEqual(panel_axe.serious_violations(self.driver), [],
                                     'the confirmation')
                    self.answer_confirmation(False)
                    self.select_rows(set())
                    self.open_box('alpha')
                    self.assertEqual(panel_axe.serious_violations(self.driver), [], 'the box view')
                    # The captions are whole and the number shows its value.
                    cut = self.driver.execute_script(
                        'return [...document.querySelectorAll("#box-settings label, '
                        '#box-settings input")].filter(e => e.scrollWidth > e.clientWidth + 1)'
                        '.map(e => e.textContent || e.value)')
                    self.assertEqual(cut, [], 'cut at %d px' % width)
                    self.close_box()
        finally:
            self.driver.set_window_size(1400, 900)

    def test_every_column_is_reachable_on_a_phone(self):
        try:
            self.driver.set_window_size(390, 844)
            # With the bulk controls shown too: their long key names fit.
            self.select_rows({'alpha'})
            WebDriverWait(self.driver, WAIT).until(
                lambda d: d.find_elements(By.CSS_SELECTOR, '#bulk-value-slot #bulk-value'))
            region = self.driver.find_element(By.CSS_SELECTOR, '.table-scroll')
            page_wider = self.driver.execute_script(
                'return document.documentElement.scrollWidth > window.innerWidth + 1')
            self.assertFalse(page_wider, 'the page itself scrolls sideways')
            self.driver.execute_script('arguments[0].scrollLeft = arguments[0].scrollWidth',
                                       region)
            drift = self.driver.find_element(By.CSS_SELECTOR, 'th[data-sort="drift"]')
            inside = self.driver.execute_script(
                'const r = arguments[0].getBoundingClientRect();'
                'return r.right <= window.innerWidth + 1 && r.left >= 0', drift)
            self.assertTrue(inside, 'the Drift column cannot be scrolled to')
        finally:
            self.select_rows(set())
            self.driver.set_window_size(1400, 900)

    def test_preset_drift_marks_the_boxes_that_differ(self):
        editor = self.driver.find_element(By.ID, 'preset-editor')
        editor.find_element(By.TAG_NAME, 'summary').click()
        self.driver.find_element(By.ID, 'preset-name').send_keys('muted')
        self.driver.find_element(By.ID, 'preset-values').send_keys('audio.mute=ON')
        self.driver.find_element(By.ID, 'preset-save').click()
        WebDriverWait(self.driver, WAIT).until(
            lambda d: 'muted' in [o.text for o in Select(d.find_element(By.ID, 'preset-select')).options])
        Select(self.driver.find_element(By.ID, 'preset-select')).select_by_visible_text('muted')
        self.driver.find_element(By.ID, 'drift-toggle').click()
        WebDriverWait(self.driver, WAIT).until(
            lambda d: self.cell('alpha', 'drift') == 'differs: audio.mute')
        self.assertEqual(self.cell('beta', 'drift'), 'differs: audio.mute')

        # The box changes to the preset's value: its mark follows.
        self.facility.publish('tolvik/alpha/set/audio.mute', 'ON')
        WebDriverWait(self.driver, WAIT).until(lambda d: self.cell('alpha', 'drift') == 'matches')
        self.assertEqual(self.cell('beta', 'drift'), 'differs: audio.mute')
        self.driver.find_element(By.ID, 'drift-toggle').click()
        WebDriverWait(self.driver, WAIT).until(lambda d: self.cell('alpha', 'drift') == '')

    def test_hardware_reset_asks_first(self):
        reset = 'TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=1 index=0 len=1 data=01'
        self.open_box('delta')
        self.driver.find_element(By.ID, 'box-reset').click()
        title, _, _ = self.confirmation()
        self.assertEqual(title, 'Reset the box "delta"?')
        self.assertIn('factory value', self.driver.find_element(By.ID, 'confirm-text').text)
        self.assertEqual(self.driver.find_element(By.ID, 'confirm-ok').text, 'Reset delta')
        self.answer_confirmation(False)
        self.assertEqual(self.driver.find_element(By.ID, 'box-message').text, '')
        self.driver.find_element(By.ID, 'box-reset').click()
        self.confirmation()
        self.answer_confirmation(True)
        WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_element(By.ID, 'box-message').text == 'Reset done: the box restarts.')
        wait_until(lambda: reset in self.facility.call_log('delta'), timeout=WAIT,
                   what='the reset in the call log')
        self.assertEqual(self.facility.call_log('delta').count(reset), 1,
                         'the dismissed question sent nothing')
        self.close_box()

    def test_hostile_payload_is_shown_as_text(self):
        self.assertEqual(self.cell(HOSTILE, 'host'), '<b>bold</b>')
        self.assertEqual(self.cell(HOSTILE, 'firmware'), '<script>alert(2)</script>')
        self.open_box(HOSTILE)
        self.assertEqual(self.driver.find_element(By.ID, 'box-title').text, HOSTILE)
        self.assertEqual(self.control('audio.mute').get_attribute('value'), '<i>x</i>')
        self.assertEqual(self.result('audio.mute').text, '<svg onload=alert(3)>')
        made = self.driver.execute_script(
            "return document.querySelectorAll('img, b, i, u, svg, body script').length")
        self.assertEqual(made, 0, 'no element was made from what the broker said')
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        self.close_box()


class PanelBrokerLost(unittest.TestCase):
    """The broker stopped and started again under an open page (a facility
    of its own: the restart drops what the other tests published)."""

    @classmethod
    def setUpClass(cls):
        cls.facility = Facility(TESSIVAR, boxes=('alpha',))
        cls.driver = panel_facility.chromium()
        cls.driver.get(f'{cls.facility.base}/?token={panel_facility.TOKEN}')
        WebDriverWait(cls.driver, WAIT).until(
            lambda d: len(d.find_elements(By.CSS_SELECTOR, '#boxes tbody tr')) == 1)

    @classmethod
    def tearDownClass(cls):
        panel_facility.close_chromium(cls.driver)
        cls.facility.close()

    def status(self):
        return self.driver.find_element(By.CSS_SELECTOR, '#boxes tbody tr td.status').text

    def test_a_banner_says_so_and_goes_when_it_is_back(self):
        banner = self.driver.find_element(By.ID, 'broker-banner')
        table = self.driver.find_element(By.ID, 'boxes')
        connection = self.driver.find_element(By.ID, 'connection')
        WebDriverWait(self.driver, WAIT).until(lambda d: connection.text == 'live')
        self.assertFalse(banner.is_displayed())
        self.assertEqual(self.status(), 'Online')

        self.facility.stop_broker()
        try:
            WebDriverWait(self.driver, WAIT).until(lambda d: banner.is_displayed())
            self.assertRegex(banner.text,
                             r'^Lost the broker at \d\d:\d\d:\d\d: states are as of then$')
            self.assertIn('stale', table.get_attribute('class'))
            self.assertEqual(connection.text, 'broker lost')
            WebDriverWait(self.driver, WAIT).until(lambda d: self.status() == 'Unknown')
        finally:
            self.facility.start_broker()
        # The panel tries again with a growing pause: bounded well above it.
        WebDriverWait(self.driver, 60).until(lambda d: not banner.is_displayed())
        self.assertNotIn('stale', table.get_attribute('class') or '')
        WebDriverWait(self.driver, WAIT).until(lambda d: self.status() == 'Online')
        self.assertEqual(connection.text, 'live')


if __name__ == '__main__':
    TESSIVAR = sys.argv.pop(1)
    unittest.main(verbosity=2)
