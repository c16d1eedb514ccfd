#!/usr/bin/python3
"""The panel's history on its page, in a real browser (headless Chromium
through chromedriver): the history view filtered by box, key and operator,
a box's last changes in its settings, a value changed by someone else than
the watcher marked in the table (and not one the watcher changed), a
hostile operator name shown as text, and axe-core finding nothing critical
or serious on the history view at a phone's width and a desktop's.

Usage: panel_history_page_test.py TESSIVAR_PROGRAM [unittest arguments]"""

import os
import subprocess
import sys
import unittest

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import panel_axe
import panel_facility
from panel_facility import Facility

TESSIVAR = None
HOSTILE = '<img src=x onerror=alert(1)>'
WAIT = 15  # seconds; every wait below is bounded by it


def waiting(driver):
    """A bounded wait that looks again when the page replaced what it read."""
    return WebDriverWait(driver, WAIT, ignored_exceptions=(StaleElementReferenceException,))


class HistoryPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.facility = Facility(TESSIVAR, boxes=('alpha', 'beta'))
        cls.driver = panel_facility.chromium()
        cls.driver.get(f'{cls.facility.base}/?token={panel_facility.TOKEN}')
        waiting(cls.driver).until(
            lambda d: len(d.find_elements(By.CSS_SELECTOR, '#boxes tbody tr')) == 2)

    @classmethod
    def tearDownClass(cls):
        panel_facility.close_chromium(cls.driver)
        cls.facility.close()

    def row(self, name):
        for row in self.driver.find_elements(By.CSS_SELECTOR, '#boxes tbody tr'):
            if row.find_element(By.CSS_SELECTOR, 'button.box-open').text == name:
                return row
        raise AssertionError(f'no row for {name!r}')

    def history_rows(self, table='history-table'):
        return [{cell.get_attribute('class'): cell.text
                 for cell in row.find_elements(By.TAG_NAME, 'td')}
                for row in self.driver.find_elements(By.CSS_SELECTOR, f'#{table} tbody tr')]

    def filter_history(self, box='', key='', by=''):
        for field, value in (('history-box', box), ('history-key', key), ('history-by', by)):
            element = self.driver.find_element(By.ID, field)
            element.clear()
            element.send_keys(value)
        self.driver.find_element(By.ID, 'history-show').click()

    def wait_history(self, matches, table='history-table'):
        """Waits until the table shows entries, every one of which `matches`
        (the view may still show an earlier filter's entries for a moment)."""
        waiting(self.driver).until(
            lambda d: (lambda rows: rows and all(matches(e) for e in rows))(
                self.history_rows(table)))
        return self.history_rows(table)

    def set_as(self, actor, box, key, value):
        """A set published by another operator's controller (MQTT 5)."""
        subprocess.run(['mosquitto_pub', '-p', str(self.facility.broker_port), '-V', 'mqttv5',
                        '-D', 'publish', 'user-property', 'actor', actor,
                        '-t', f'tolvik/{box}/set/{key}', '-m', value], check=True, timeout=10)

    def test_a_change_by_another_operator_is_marked_and_recorded(self):
        self.set_as('bob', 'alpha', 'picture.brightness', '77')
        waiting(self.driver).until(
            lambda d: 'changed-elsewhere' in self.row('alpha').get_attribute('class'))
        waiting(self.driver).until(
            lambda d: 'bob' in (self.row('alpha').get_attribute('data-changed-by') or ''))
        self.filter_history(by='bob')
        entries = self.wait_history(lambda entry: entry['by'] == 'bob')
        self.assertEqual((entries[0]['box'], entries[0]['key'], entries[0]['to'], entries[0]['via']),
                         ('alpha', 'picture.brightness', '77', 'mqtt'))

    def test_the_watchers_own_change_is_not_marked(self):
        # The page is shared by the class's tests: a mark an earlier test's
        # change left on the row goes first.
        waiting(self.driver).until(
            lambda d: 'changed-elsewhere' not in self.row('beta').get_attribute('class'))
        answer = self.facility.api('POST', '/api/boxes/beta/settings', {'picture.contrast': '99'})
        self.assertTrue(answer['picture.contrast']['ok'], answer)
        self.filter_history(box='beta', key='picture.contrast')
        entry = self.wait_history(lambda e: e['box'] == 'beta' and e['key'] == 'picture.contrast')[0]
        self.assertEqual((entry['by'], entry['to']), ('admin', '99'))
        self.assertNotIn('changed-elsewhere', self.row('beta').get_attribute('class'))

    def test_a_change_at_the_box_shows_in_its_settings(self):
        env = dict(os.environ, TRELDA_SIM_STATE=self.facility.path('beta.ini'))
        subprocess.run([TESSIVAR, 'set', 'audio.mute=ON'], env=env, check=True, timeout=20,
                       stdout=subprocess.DEVNULL)
        waiting(self.driver).until(
            lambda d: 'changed-elsewhere' in self.row('beta').get_attribute('class'))
        self.row('beta').find_element(By.CSS_SELECTOR, 'button.box-open').click()
        entries = self.wait_history(lambda e: e['box'] == 'beta', 'box-history')
        waiting(self.driver).until(
            lambda d: any(entry['key'] == 'audio.mute' and entry['via'] == 'box'
                          for entry in self.history_rows('box-history')))
        self.assertTrue(entries)
        self.driver.find_element(By.ID, 'box-close').click()

    def test_a_hostile_operator_name_is_text(self):
        self.set_as(HOSTILE, 'alpha', 'picture.hue', '33')
        self.filter_history(box='alpha', key='picture.hue')
        self.assertEqual(self.wait_history(lambda e: e['key'] == 'picture.hue')[0]['by'], HOSTILE)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, '#history-table img'), [])

    def test_the_box_filter_shows_that_box_alone(self):
        self.filter_history(box='alpha')
        self.wait_history(lambda e: e['box'] == 'alpha')
        csv = self.driver.find_element(By.ID, 'history-csv').get_attribute('href')
        self.assertIn('box=alpha', csv)
        self.assertIn('format=csv', csv)

    def test_axe_finds_nothing_critical_or_serious_on_the_history_view(self):
        self.set_as('carol', 'beta', 'picture.saturation', '44')
        try:
            for width, height in ((390, 844), (1400, 900)):
                with self.subTest(width=width):
                    self.driver.set_window_size(width, height)
                    self.filter_history(by='carol')
                    self.wait_history(lambda e: e['by'] == 'carol')
                    self.driver.execute_script(
                        'document.getElementById("history").scrollIntoView()')
                    self.assertEqual(panel_axe.serious_violations(self.driver), [],
                                     'the history view at %d px' % width)
        finally:
            self.driver.set_window_size(1400, 900)


if __name__ == '__main__':
    TESSIVAR = sys.argv.pop(1)
    unittest.main()
