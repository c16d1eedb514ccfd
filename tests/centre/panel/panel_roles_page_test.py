#!/usr/bin/python3
"""The page with operators, in headless Chromium: the browser is sent to the
login form, a wrong password is told on it, a viewer sees the boxes without
any control that changes something, an operator gets Apply and the bulk set
but not the reset or the preset editor, and "Log out" ends the session.

Usage: panel_roles_page_test.py TESSIVAR_PROGRAM [unittest arguments]"""

import sys
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import panel_facility
from panel_facility import Facility

TESSIVAR = None
WAIT = 15  # seconds; every wait below is bounded by it
OPERATORS = [('ada', 'admin', 'ada-keeps-the-keys'),
             ('vera', 'viewer', 'vera-watches-the-show'),
             ('otto', 'operator', 'otto-runs-the-show')]


class RolesPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.facility = Facility(TESSIVAR, boxes=('alpha', 'beta'), operators=OPERATORS)
        cls.driver = panel_facility.chromium()

    @classmethod
    def tearDownClass(cls):
        panel_facility.close_chromium(cls.driver)
        cls.facility.close()

    def setUp(self):
        self.driver.delete_all_cookies()
        self.driver.get(self.facility.base + '/')
        self.wait_for(lambda d: d.current_url.endswith('/login'))

    def wait_for(self, condition):
        return WebDriverWait(self.driver, WAIT).until(condition)

    def find(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def log_in(self, name, password):
        self.find('login-name').send_keys(name)
        self.find('login-password').send_keys(password)
        self.find('login-submit').click()

    def log_in_to_the_table(self, name, password):
        self.log_in(name, password)
        self.wait_for(lambda d: len(d.find_elements(By.CSS_SELECTOR, '#boxes tbody tr')) == 2)
        self.wait_for(lambda d: d.find_element(By.ID, 'operator').text != '')

    def open_box(self, name):
        for button in self.driver.find_elements(By.CSS_SELECTOR, 'button.box-open'):
            if button.text == name:
                button.click()
        self.wait_for(lambda d: d.find_element(By.ID, 'box-dialog').is_displayed()
                      and d.find_elements(By.CSS_SELECTOR, '#box-settings .control'))

    def tick(self, name):
        for row in self.driver.find_elements(By.CSS_SELECTOR, '#boxes tbody tr'):
            if row.find_element(By.CSS_SELECTOR, 'button.box-open').text == name:
                row.find_element(By.CSS_SELECTOR, 'input.pick').click()

    def shown(self, element_id):
        return self.find(element_id).is_displayed()

    def test_a_wrong_password_is_told_on_the_form(self):
        self.log_in('vera', 'not-veras-password')
        self.wait_for(lambda d: d.find_element(By.ID, 'login-problem').text
                      == 'Wrong name or password.')
        self.assertTrue(self.driver.current_url.endswith('/login'))
        self.assertEqual(self.driver.get_cookies(), [])

    def test_a_viewer_sees_everything_and_changes_nothing(self):
        self.log_in_to_the_table('vera', 'vera-watches-the-show')
        self.assertEqual(self.find('operator').text, 'vera (viewer)')
        for control in ('preset-apply', 'preset-delete', 'preset-editor'):
            self.assertFalse(self.shown(control), control)
        self.assertTrue(self.shown('preset-select'))
        self.tick('alpha')
        self.assertFalse(self.shown('bulk'), 'no bulk set for a viewer')
        self.open_box('alpha')
        for control in ('box-apply', 'box-save-preset', 'box-reset'):
            self.assertFalse(self.shown(control), control)
        controls = self.driver.find_elements(
            By.CSS_SELECTOR, '#box-settings select.control, #box-settings input.control')
        self.assertTrue(controls)
        self.assertEqual([c.get_attribute('data-key') for c in controls if c.is_enabled()], [],
                         'settings shown, not editable')
        self.find('box-close').click()

        self.find('logout-button').click()
        self.wait_for(lambda d: d.current_url.endswith('/login'))
        self.driver.get(self.facility.base + '/')
        self.wait_for(lambda d: d.current_url.endswith('/login'))

    def test_an_operator_sets_but_neither_resets_nor_edits_presets(self):
        self.log_in_to_the_table('otto', 'otto-runs-the-show')
        self.assertEqual(self.find('operator').text, 'otto (operator)')
        self.assertTrue(self.shown('preset-apply'))
        self.assertFalse(self.shown('preset-delete'))
        self.assertFalse(self.shown('preset-editor'))
        self.tick('beta')
        self.wait_for(lambda d: d.find_element(By.ID, 'bulk').is_displayed())
        self.tick('beta')
        self.open_box('alpha')
        self.assertTrue(self.shown('box-apply'))
        self.assertFalse(self.shown('box-reset'))
        self.assertFalse(self.shown('box-save-preset'))
        self.find('box-close').click()
        self.find('logout-button').click()
        self.wait_for(lambda d: d.current_url.endswith('/login'))


if __name__ == '__main__':
    TESSIVAR = sys.argv.pop(1)
    unittest.main()
