# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Reads the running tool over AT-SPI, as a screen reader such as Orca does,
and checks that every text field has a name of its own and that the buttons
are there by their text. Prints what it found, one line a field.

Usage: /usr/bin/python3 read-fields.py   (Debian's python3, for pyatspi)
"""
import sys
import time

import pyatspi

TEXT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY}
BUTTONS = ["在浏览器中预览", "复制链接代码"]
EXPECTED_FIELDS = 14  # the name, six titles, six links, the preview


def find_application(name, seconds=40):
    """The registered application of that name, and the names of all the
    registry listed at the last look (for the message when it is not there)."""
    deadline = time.monotonic() + seconds
    seen = []
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        # Asked afresh each time: the desktop's cached children miss an
        # application whose registration came while the cache was filled.
        desktop.clear_cache()
        seen = []
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == name:
                return application, seen
            seen.append(application.name if application is not None else None)
        time.sleep(0.2)
    return None, seen


def walk(accessible):
    yield accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def main():
    application, seen = find_application("orvendel")
    if application is None:
        print("FAIL: the tool did not register with the accessibility registry "
              f"(it lists {seen or 'no application'})")
        return 1
    everything = list(walk(application))
    fields = [a for a in everything if a.getRole() in TEXT_ROLES]
    buttons = [a.name for a in everything if a.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    for field in fields:
        print(f"field: {field.name!r} ({field.getRoleName()})")
    print(f"buttons: {buttons}")

    names = [field.name for field in fields]
    failures = []
    if len(fields) != EXPECTED_FIELDS:
        failures.append(f"{len(fields)} text fields, expected {EXPECTED_FIELDS}")
    if any(not name for name in names):
        failures.append("a text field has no name")
    if len(set(names)) != len(names):
        failures.append("two text fields share a name")
    for button in BUTTONS:
        if button not in buttons:
            failures.append(f"no button {button}")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
