"""axe-core in the page tests' Chromium: the critical and serious
violations it finds on the page as it is (the npm package tests/support/axe
installs, through scripts/setup)."""

import os

AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support', 'axe',
                   'node_modules', 'axe-core', 'axe.min.js')


def serious_violations(driver):
    """[id, impact, targets] of each critical or serious violation; [] when none."""
    with open(AXE) as script:
        driver.execute_script(script.read())
    driver.set_script_timeout(60)
    return driver.execute_async_script(
        'const done = arguments[arguments.length - 1];'
        'axe.run(document).then(r => done(r.violations'
        '.filter(v => v.impact === "critical" || v.impact === "serious")'
        '.map(v => [v.id, v.impact, v.nodes.map(n => n.target.join(" ")).join(", ")])));')
