"""The studio as a screen reader meets it: the real program on an Xvfb desktop with openbox,
its accessible tree read over AT-SPI. Usage: desktop_a11y_test.py PROGRAM [unittest arguments];
QT_SCALE_FACTOR in the environment sets the pixel ratio."""

import os
import sys
import unittest

from accessible_desktop import AccessibleDesktop
from desktop_session import wait_for

PROGRAM = None

# Per page: what must be in the tree (role, name; a name ending in "*" is a prefix) and what is
# hidden there and so must not be. Ada (the little fox, an animal) has Bo as her friend and one
# moment from him.
PAGES = {
    "Studio": {
        "present": [
            ("label", "THE CHARACTER STUDIO"), ("label", "Find your little you."),
            ("label", "Familiar faces. A little personality. Entirely yours."),
            ("label", "12 friends"), ("push button", "All"), ("push button", "Fantasy"),
            ("push button", "Little fox"), ("push button", "Pip penguin"),
            ("label", "YOUR NAME"), ("text", "Nickname"),
            ("label", "Changes save automatically and sync when connected."),
            ("label", "MADE TO MOVE"), ("label", "YOU"), ("label", "YOUR FRIEND"),
            ("label", "Little fox"), ("label", "A curious heart in a lavender scarf."),
            ("push button", "Soft clay"), ("push button", "Little plush"),
            ("label", "SEND TO BO"), ("push button", "Return to idle"),
            ("push button", "Hello"), ("push button", "Goodnight"),
            ("label", "Tap a gesture to send it. Your character appears on their screen."),
        ],
        # The trait panel is for people only; the single stage shows without a friend.
        "absent": [("label", "The little details."), ("combo box", "Skin tone"),
                   ("label", "Skin tone"), ("label", "PREVIEW YOUR CHARACTER")],
    },
    "Circle": {
        "present": [
            ("label", "YOUR LITTLE WORLD"), ("label", "Your little circle."),
            ("label", "Small messages for the people who feel like home."),
            ("label", "INVITE SOMEONE"), ("push button", "Copy internet invitation code"),
            ("text", "Friend\u2019s internet code"), ("push button", "Connect"),
            ("push button", "Create another profile on this computer\u2026"),
            ("combo box", "Send to"), ("label", "Bo"), ("label", "You \u00b7 Ada"),
            ("label", "You send as Ada. Your character will greet Bo on their screen."),
            ("combo box", "Gesture"), ("text", "Message"), ("label", "0/120"),
            ("push button", "Send a little moment"), ("label", "A little of your day."),
            ("push button", "Quiet time"), ("combo box", "Share for"), ("label", "4 hours"),
        ],
        # With a friend the empty people panel is gone.
        "absent": [("label", "A little room for someone."), ("label", "0")],
    },
    "Moments": {
        "present": [
            ("label", "Little moments."),
            ("label", "Received by Ada. Select a moment to play it on your desktop."),
            ("push button", "Bo, Hi, you!, *"),
        ],
        "absent": [("label", "Your next hello belongs here."), ("label", "1")],
    },
    "Settings": {
        "present": [
            ("label", "Your space. Your pace."), ("check box", "Hide message text in previews"),
            ("check box", "Pause sharing"), ("check box", "Reduce motion"),
            ("check box", "Show desktop characters"), ("label", "Your people"),
            ("label", "Bo"), ("push button", "Remove connection"),
            ("label", "A little closer, anywhere."),
            ("push button", "Delete this internet profile\u2026"),
        ],
        "absent": [("label", "Hide message text in previews")],
    },
}


def matches(node, role, name):
    if node[0] != role:
        return False
    return node[1].startswith(name[:-1]) if name.endswith("*") else node[1] == name


class Accessibility(unittest.TestCase):
    # One program for the tests (see AccessibleDesktop); each test goes to the pages it reads.
    @classmethod
    def setUpClass(cls):
        cls.desktop = AccessibleDesktop(PROGRAM)
        ada, bo = cls.desktop.ada, cls.desktop.bo
        cls.desktop.write_library({
            "profiles": [ada, bo], "active": ada["id"], "selected": bo["id"],
            "moments": [{"id": "5A0C6B1E-3F0B-4C9D-9A55-0D5A3E2B7C11", "sender": bo["id"],
                         "recipient": ada["id"], "gesture": "wave", "text": "Hi, you!",
                         "date": 788918400.0}]})
        cls.desktop.launch()
        cls.frame = cls.desktop.studio_frame()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def tree(self):
        return self.desktop.nodes(self.frame)

    def row(self, name):
        return self.desktop.find(self.frame, "push button", name)

    def test_each_page_holds_its_visible_texts_and_controls_and_nothing_hidden(self):
        # The sidebar's rows, the Moments count folded into its row's name.
        rows = {"Studio": "Studio", "Circle": "Circle", "Moments": "Moments, 1 new",
                "Settings": "Settings"}
        for page, expected in PAGES.items():
            with self.subTest(page=page):
                # The row's accessible press switches the page, and the row reads as selected.
                self.desktop.press(self.row(rows[page]))
                self.desktop.find(self.frame, *expected["present"][0])
                wait_for(lambda: "selected" in self.row(rows[page])[2], 30, f"{page} selected")
                nodes = self.tree()
                for other, name in rows.items():
                    if other != page:
                        self.assertNotIn("selected", self.row(name)[2], other)
                missing = [e for e in expected["present"]
                           if not any(matches(n, *e) for n in nodes)]
                self.assertEqual(missing, [], f"missing on {page}")
                shown = [e for e in expected["absent"] if any(matches(n, *e) for n in nodes)]
                self.assertEqual(shown, [], f"hidden but exposed on {page}")
                # No inner label repeats a control's name as a child of its own.
                for role, name, _, node in nodes:
                    if role in ("push button", "combo box", "check box"):
                        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
                        self.assertNotIn(name, [c.name for c in children if c], name)

    def test_disabled_controls_read_as_disabled_and_dialogs_by_their_titles(self):
        self.desktop.press(self.row("Circle"))
        # Connect waits for a code; a disabled control reads as neither enabled nor sensitive.
        connect = self.desktop.find(self.frame, "push button", "Connect")
        self.assertFalse({"enabled", "sensitive"} & connect[2], connect[2])
        copy = self.desktop.find(self.frame, "push button", "Copy internet invitation code")
        self.assertTrue({"enabled", "sensitive"} <= copy[2], copy[2])

        self.desktop.press(self.desktop.find(
            self.frame, "push button", "Create another profile on this computer\u2026"))
        wait_for(lambda: "Make room for someone." in self.desktop.dialogs(), 30, "the sheet")
        self.desktop.find(self.frame, "text", "Their nickname")
        self.desktop.press(self.desktop.find(self.frame, "push button", "Cancel"))
        wait_for(lambda: not self.desktop.dialogs(), 30, "the sheet to close")

        self.desktop.press(self.row("Settings"))
        self.desktop.press(self.desktop.find(
            self.frame, "push button", "Delete this internet profile\u2026"))
        wait_for(lambda: "Delete this internet profile?" in self.desktop.dialogs(), 30,
                 "the alert")
        self.desktop.press(self.desktop.find(self.frame, "push button", "Cancel"))
        wait_for(lambda: not self.desktop.dialogs(), 30, "the alert to close")
        self.assertIn("Ada", self.desktop.library_text())


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
