#!/usr/bin/python3
"""The panel's first page load in headless Chromium: from the start of the
navigation (the address with the token, its redirect, the page, its style,
script, the box list) until the table shows every box. Run by
tessivar_panel_bench --browser.

Usage: panel_page_load.py URL BOXES"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                '..', 'tests', 'centre', 'panel'))
import panel_facility  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# Put into every page before its own scripts run: notes the time (since
# the navigation started) at which the table first shows every box.
WATCH_ROWS = """
window.rowsShownAt = null;
new MutationObserver((changes, observer) => {
  if (document.querySelectorAll('#boxes tbody tr').length >= %d) {
    window.rowsShownAt = performance.now();
    observer.disconnect();
  }
}).observe(document, { childList: true, subtree: true });
"""


def main():
    url, boxes = sys.argv[1], int(sys.argv[2])
    driver = panel_facility.chromium()
    try:
        driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                               {'source': WATCH_ROWS % boxes})
        for run in ('cold browser', 'warm browser'):
            driver.get(url)
            shown = WebDriverWait(driver, 30, poll_frequency=0.05).until(
                lambda d: d.execute_script('return window.rowsShownAt'))
            print(f'first page load in Chromium ({run}), {boxes} rows shown: {shown:.0f} ms')
    finally:
        panel_facility.close_chromium(driver)


if __name__ == '__main__':
    main()
