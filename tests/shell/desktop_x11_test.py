"""The real program on an X11 desktop: its panels, mouse, studio window, tray, screenshot and
single instance. Usage: desktop_x11_test.py PROGRAM [unittest arguments]."""

import os
import struct
import subprocess
import sys
import time
import unittest

from desktop_session import Desktop, wait_for, WIDTH, HEIGHT

PROGRAM = None
STUDIO = "Tillowmere \u2014 Character Studio"
OWN, FRIEND = "Your character", "Your friend's character"
# Placement on a 1600 x 1000 screen without panels (y-up from the bottom, flipped to X11).
OWN_PEEK = (1600 - 210 - 190, HEIGHT + 12 - 126, 210, 126)
FRIEND_PEEK = (1600 - 210, HEIGHT + 12 - 126, 210, 126)
OWN_OUT = (1600 - 310 - 275, HEIGHT - 20 - 425, 300, 425)


def centre(frame):
    x, y, w, h = frame
    # The visible part of a peeking panel ends at the screen's bottom edge.
    return x + w // 2, y + min(h, HEIGHT - y) // 2


class DesktopCase(unittest.TestCase):
    tray = False

    def setUp(self):
        self.desktop = Desktop(PROGRAM, tray=self.tray)
        self.addCleanup(self.desktop.close)

    def start(self, *arguments, friend=True):
        app = self.desktop.launch(*arguments)
        self.studio = self.desktop.window(STUDIO)
        self.own = self.desktop.window(OWN)
        self.friend = self.desktop.window(FRIEND) if friend else None
        self.desktop.wait_geometry(self.own, OWN_PEEK)
        return app

    def activate(self, window):
        # The window manager may still be taking the window in: ask until it is active.
        def active():
            self.desktop.run(["xdotool", "windowactivate", "--sync", str(window)])
            return self.desktop.run(["xdotool", "getactivewindow"]).strip() == str(window)
        wait_for(active, 30, "the studio window to become active", step=0.2)

    def hide_application(self):
        """"Hide Tillowmere": the studio window and both characters go."""
        self.activate(self.studio)
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+h")
        wait_for(lambda: not any(self.desktop.windows(name) for name in (STUDIO, OWN, FRIEND)),
                 what="the application to hide")

    def close_studio(self):
        # openbox closes the active window on Alt+F4; the characters stay.
        self.activate(self.studio)
        self.desktop.xdotool("key", "--clearmodifiers", "alt+F4")
        wait_for(lambda: not self.desktop.windows(STUDIO), what="the studio window to close")
        self.assertTrue(self.desktop.windows(OWN))


class Panels(DesktopCase):
    def test_panels_float_on_every_desktop_without_focus_and_peek(self):
        self.start()
        self.desktop.wait_geometry(self.friend, FRIEND_PEEK)
        for window in (self.own, self.friend):
            kind = self.desktop.prop(window, "_NET_WM_WINDOW_TYPE")
            self.assertIn("_NET_WM_WINDOW_TYPE_UTILITY", kind)
            state = self.desktop.prop(window, "_NET_WM_STATE")
            self.assertIn("_NET_WM_STATE_ABOVE", state)
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
            desktop = self.desktop.prop(window, "_NET_WM_DESKTOP")
            # openbox keeps "all desktops" in _NET_WM_DESKTOP; others list the sticky state.
            self.assertTrue("4294967295" in desktop or "_NET_WM_STATE_STICKY" in state,
                            desktop + state)
            self.assertIn("Client accepts input or input focus: False",
                          self.desktop.prop(window, "WM_HINTS"))
            # Unmanaged, so that no window manager stacks a full-screen window over it.
            self.assertIn("Override Redirect State: yes",
                          self.desktop.run(["xwininfo", "-id", str(window)]))

    def test_a_click_wakes_without_taking_the_focus_and_the_character_peeks_again(self):
        self.start()
        self.activate(self.studio)
        x, y = centre(OWN_PEEK)
        self.desktop.move_pointer(x, y)
        self.desktop.xdotool("click", 1)
        self.desktop.wait_geometry(self.own, OWN_OUT, timeout=30)
        self.assertEqual(int(self.desktop.run(["xdotool", "getactivewindow"])), self.studio)
        # 8.1 s later it slides back (bounded wait, not a sleep).
        self.desktop.wait_geometry(self.own, OWN_PEEK, timeout=30)
        self.desktop.screenshot(os.path.join(ARTEFACTS, "panels-peeking.png"))

    def test_a_drag_moves_the_panel_by_exactly_the_pointer_and_saves_its_origin(self):
        self.start()
        x, y = centre(OWN_PEEK)
        self.desktop.move_pointer(x, y)
        self.desktop.xdotool("mousedown", 1)
        self.desktop.wait_geometry(self.own, OWN_OUT, timeout=30)
        dx, dy = -417, -263
        for step in range(1, 11):
            self.desktop.move_pointer(x + dx * step // 10, y + dy * step // 10)
        moved = (OWN_OUT[0] + dx, OWN_OUT[1] + dy, 300, 425)
        self.desktop.wait_geometry(self.own, moved, timeout=30)
        self.desktop.xdotool("mouseup", 1)
        # Saved as the bottom-left corner, y up from the screen's bottom edge.
        expected = f"{moved[0]}, {HEIGHT - moved[1] - 425}"
        wait_for(lambda: self.desktop.setting("ownCompanionPosition") == expected, 30,
                 f"the saved origin {expected} (now {self.desktop.setting('ownCompanionPosition')})")
        self.desktop.screenshot(os.path.join(ARTEFACTS, "panel-dragged.png"))
        # Once the 8 s after the drag are over it peeks again (bounded wait, not a sleep).
        self.desktop.wait_geometry(self.own, OWN_PEEK, timeout=30)

    def test_a_double_click_shows_the_studio_window(self):
        self.start()
        self.close_studio()
        x, y = centre(OWN_PEEK)
        self.desktop.move_pointer(x, y)
        self.desktop.xdotool("click", "--repeat", 2, "--delay", 60, 1)
        self.assertEqual(self.desktop.window(STUDIO, timeout=30), self.studio)


BEHIND = 0x2E8B57


def visible(frame):
    """The part of a panel on the screen."""
    x, y, w, h = frame
    return x, y, w, min(h, HEIGHT - y)


class Shapes(DesktopCase):
    """Without a compositing manager the panels' transparent pixels would show black: the
    windows are shaped to the character instead, for as long as none runs."""

    def behind(self):
        client = self.desktop.client()
        window = client.window("Behind", 700, 300, 900, 700, colour=BEHIND)
        self.desktop.wait_geometry(window, (700, 300, 900, 700))
        self.activate(window)
        return client, window

    def out(self):
        """Wakes the own character: it stays out for 8 s after the click."""
        self.desktop.move_pointer(*centre(OWN_PEEK))
        self.desktop.xdotool("click", 1)
        self.desktop.wait_geometry(self.own, OWN_OUT)

    def check_shows_through(self, frame, client, awake):
        """The colour fills the panel's empty parts (the character covers the rest), and a
        click beside the character goes to the window behind. A round in which an out panel
        went back to peeking proves nothing and is tried again."""
        seen = []

        def attempt():
            if awake:
                self.out()
            share = self.desktop.share(visible(frame), BEHIND)
            before = client.count_clicks()
            self.desktop.move_pointer(frame[0] + 6, frame[1] + 6)
            self.desktop.xdotool("click", 1)
            wait_for(lambda: client.count_clicks() > before or
                     self.desktop.geometry(self.own) != frame, 30, "the click behind")
            seen.append((share, client.count_clicks() > before))
            return self.desktop.geometry(self.own) == frame and 0.3 < share < 0.9 and \
                client.count_clicks() > before
        try:
            wait_for(attempt, 60, f"the colour and the click beside the character at {frame}",
                     step=0)
        except AssertionError as failure:
            raise AssertionError(f"{failure} (share of the colour, click behind: {seen[-3:]})")

    def test_the_window_behind_shows_and_takes_clicks_beside_peeking_and_out_characters(self):
        self.start()
        client, _ = self.behind()
        wait_for(lambda: self.desktop.shaped(self.own), 30, "the shape")
        for frame, awake in ((OWN_PEEK, False), (OWN_OUT, True)):
            with self.subTest(frame=frame):
                self.check_shows_through(frame, client, awake)
        self.desktop.screenshot(os.path.join(ARTEFACTS, "no-compositor.png"))

    def test_the_window_is_cut_to_the_character_only_while_no_compositor_runs(self):
        self.start()
        client, _ = self.behind()
        manager = None
        for compositor in (False, True, False):
            with self.subTest(compositor=compositor):
                if compositor:
                    manager = self.desktop.spawn(["xcompmgr"])
                    wait_for(lambda: self.desktop.owner("_NET_WM_CM_S0"), 30, "the compositor")
                elif manager:
                    manager.kill()
                    manager.wait()
                for window in (self.own, self.friend):
                    wait_for(lambda: self.desktop.shaped(window) != compositor, 30,
                             f"shaped {not compositor}")
                # Composited or cut, what lies beside the character shows and takes the click.
                self.check_shows_through(OWN_PEEK, client, False)
                if compositor:
                    self.desktop.screenshot(os.path.join(ARTEFACTS, "compositor.png"))


class Monitors(DesktopCase):
    """On several monitors Qt gives each its whole area; the panels keep above the docks."""
    DOCK = 0x3050A0

    def monitors(self, desktop, client, monitors):
        # The window manager has started in full (it publishes the work area last) before
        # the monitors change under it.
        wait_for(lambda: "_NET_WORKAREA(CARDINAL)" in desktop.run(
            ["xprop", "-root", "_NET_WORKAREA"]), 30, "the window manager's work area")
        if monitors:
            client.set_monitors(monitors)
            wait_for(lambda: f"Monitors: {len(monitors)}" in desktop.run(
                ["xrandr", "--listmonitors"]), 30, "the monitors")

    def dock(self, desktop, client, x, y, w, h):
        # _NET_WM_STRUT_PARTIAL: the bottom edge, from x to x + w - 1.
        strut = [0, 0, 0, HEIGHT - y, 0, 0, 0, 0, 0, 0, x, x + w - 1]
        window = client.window("Dock", x, y, w, h, colour=self.DOCK, kind="DOCK", strut=strut)
        wait_for(lambda: hex(window) in desktop.run(["xprop", "-root", "_NET_CLIENT_LIST"]), 30,
                 f"the dock to be managed (window manager running: "
                 f"{desktop.processes[0].poll() is None})")
        return window

    def setUp(self):
        pass

    def test_the_characters_peek_above_a_bottom_dock_from_launch(self):
        # (monitors, the dock, the friend's peeking frame on the primary monitor)
        cases = [
            ("one monitor", None, (0, 960, 1600, 40), (1390, 846, 210, 126)),
            ("two monitors, the dock on the primary", [(0, 0, 800, 1000), (800, 0, 800, 1000)],
             (0, 960, 800, 40), (590, 846, 210, 126)),
            ("a shorter second monitor with its own dock", [(0, 0, 900, 1000), (900, 0, 700, 800)],
             (900, 760, 700, 40), (690, 886, 210, 126)),
        ]
        for name, monitors, dock, friend in cases:
            with self.subTest(name):
                desktop = Desktop(PROGRAM)
                self.addCleanup(desktop.close)
                client = desktop.client()
                self.monitors(desktop, client, monitors)
                self.dock(desktop, client, *dock)
                desktop.launch()
                desktop.wait_geometry(desktop.window(FRIEND), friend)
                desktop.screenshot(os.path.join(ARTEFACTS, f"dock-{name.replace(' ', '-')}.png"))
                desktop.close()

    def start_with_friend_at(self, friend):
        self.desktop.launch()
        self.friend = self.desktop.window(FRIEND)
        self.desktop.wait_geometry(self.friend, friend)

    def test_a_dock_that_appears_later_lifts_the_characters(self):
        super().setUp()
        client = self.desktop.client()
        self.monitors(self.desktop, client, [(0, 0, 800, 1000), (800, 0, 800, 1000)])
        self.start_with_friend_at((590, 886, 210, 126))
        dock = self.dock(self.desktop, client, 0, 940, 800, 60)
        self.desktop.wait_geometry(self.friend, (590, 826, 210, 126))
        client.destroy(dock)
        self.desktop.wait_geometry(self.friend, (590, 886, 210, 126))


class FullScreen(DesktopCase):
    """Another program's focused full-screen window stays below the characters."""
    FULL = 0xC03030

    def full_screen(self):
        client = self.desktop.client()
        window = client.window("Full", 100, 100, 500, 400, colour=self.FULL)
        wait_for(lambda: self.desktop.windows("Full"), 30, "the window")
        self.desktop.run(["wmctrl", "-r", "Full", "-b", "add,fullscreen"], check=True)
        self.desktop.wait_geometry(window, (0, 0, WIDTH, HEIGHT))
        self.activate(window)
        return client, window

    def covered(self, frame):
        # The character is drawn over the full-screen colour in the panel's middle.
        return self.desktop.share(visible(frame), self.FULL) < 0.9

    def test_the_characters_stay_above_and_come_out_over_it_without_taking_the_focus(self):
        self.start()
        client, window = self.full_screen()
        for frame in (OWN_PEEK, FRIEND_PEEK):
            wait_for(lambda: self.covered(frame), 30, f"the character over it at {frame}")
        self.desktop.screenshot(os.path.join(ARTEFACTS, "full-screen-peeking.png"))
        self.desktop.move_pointer(*centre(OWN_PEEK))
        self.desktop.xdotool("click", 1)
        self.desktop.wait_geometry(self.own, OWN_OUT)
        self.assertTrue(self.covered(OWN_OUT))
        self.assertEqual(int(self.desktop.run(["xdotool", "getactivewindow"])), window)
        self.desktop.screenshot(os.path.join(ARTEFACTS, "full-screen-out.png"))
        # A window manager that raises a window plainly puts it over every other one: the
        # panels go back on top.
        frame_window = int(self.desktop.run(["xdotool", "getactivewindow"]))
        client.raise_window(frame_window)
        for frame in (OWN_OUT, FRIEND_PEEK):
            wait_for(lambda: self.covered(frame), 30, f"the character back on top at {frame}")
        # On the next desktop too.
        self.desktop.run(["wmctrl", "-s", "1"], check=True)
        wait_for(lambda: "* DG" in self.desktop.run(["wmctrl", "-d"]).splitlines()[1], 30,
                 "the second desktop")
        self.assertTrue(self.desktop.windows(OWN) and self.desktop.windows(FRIEND))


class Program(DesktopCase):
    def test_screenshot_writes_the_studio_content_and_the_program_keeps_running(self):
        shot = os.path.join(self.desktop.home, "studio.png")
        app = self.start("--screenshot", shot)
        wait_for(lambda: os.path.exists(shot), 30, "the screenshot")
        with open(shot, "rb") as png:
            header = png.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", header[16:24]), (1190, 860))
        self.assertIsNone(app.poll())

    def test_a_second_launch_shows_the_first_ones_window_and_exits(self):
        first = self.start()
        self.hide_application()
        second = self.desktop.launch()
        self.assertEqual(second.wait(timeout=30), 0)
        self.assertEqual(self.desktop.window(STUDIO, timeout=30), self.studio)
        self.desktop.wait_geometry(self.desktop.window(OWN), OWN_PEEK)
        self.assertIsNone(first.poll())
        # A crash leaves the socket behind; the next launch starts anyway.
        first.kill()
        first.wait()
        wait_for(lambda: not self.desktop.windows(STUDIO), 30, "the killed window to go")
        third = self.desktop.launch()
        self.desktop.window(STUDIO)
        self.assertIsNone(third.poll())

    def test_quit_ends_the_process_at_once(self):
        app = self.start()
        self.activate(self.studio)
        began = time.monotonic()
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+q")
        self.assertEqual(app.wait(timeout=30), 0)
        self.assertLess(time.monotonic() - began, 2.0)

    def test_quit_ends_at_once_while_the_relay_loop_runs(self):
        relay = subprocess.Popen([os.environ["TM_RELAY_SERVER"], "--idle-seconds", "120"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(relay.stdout.close)
        self.addCleanup(relay.wait)
        self.addCleanup(relay.kill)
        url = relay.stdout.readline().decode().strip()
        self.assertTrue(url.startswith("http://127.0.0.1:"), url)
        self.desktop.start_keyring()
        self.desktop.env["TM_TEST_RELAY_URL"] = url
        # The relay knows no friend of this profile.
        app = self.start(friend=False)
        # The first relay pass has registered the profile and saved the relay's view of it.
        wait_for(lambda: "internetPeople" in self.desktop.library_text(), 60,
                 "a relay pass")
        self.activate(self.studio)
        began = time.monotonic()
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+q")
        self.assertEqual(app.wait(timeout=30), 0)
        self.assertLess(time.monotonic() - began, 2.0)
        relay.stdin.close()
        self.assertIn(b"accounts 1", relay.stdout.read())


class Tray(DesktopCase):
    tray = True

    def open_menu(self):
        # A press while the last menu still closes goes to that menu, not to the icon.
        wait_for(lambda: not self.menu(), 30, "the last menu to close")
        icon = wait_for(lambda: self.tray_icon(), 30, "the tray icon")
        self.desktop.move_pointer(*icon)
        self.desktop.xdotool("click", 1)
        # Keys reach the menu only once it is mapped and has grabbed the keyboard.
        wait_for(self.menu, 30, "the tray menu")

    def menu(self):
        known = {self.studio, self.own, self.friend}
        for window in self.desktop.run(["xdotool", "search", "--onlyvisible", "--classname",
                                        "tillowmere_under_test"]).split():
            geometry = self.desktop.geometry(int(window))
            if int(window) not in known and geometry and geometry[2] > 100:
                return int(window)
        return None

    def tray_icon(self):
        # The program's small window once the tray host has embedded and mapped it: before
        # that it waits unmapped at the screen's corner, where a click reaches nothing.
        for window in self.desktop.run(["xdotool", "search", "--classname",
                                        "tillowmere_under_test"]).split():
            geometry = self.desktop.geometry(int(window), viewable=True)
            if geometry and geometry[2] <= 64 and geometry[3] <= 64 and geometry[1] < 40 \
                    and geometry[2] > 1 and self.desktop.embedded(int(window)):
                x, y, w, h = geometry
                return x + w // 2, y + h // 2
        return None

    def test_the_tray_menu_opens_the_studio_hides_the_characters_and_quits(self):
        app = self.start()
        self.hide_application()
        self.open_menu()
        self.desktop.screenshot(os.path.join(ARTEFACTS, "tray-menu.png"))
        self.desktop.xdotool("key", "Down", "Return")
        self.assertEqual(self.desktop.window(STUDIO, timeout=30), self.studio)
        self.desktop.wait_geometry(self.desktop.window(OWN), OWN_PEEK)
        self.desktop.window(FRIEND)
        # "Show / hide all characters" is the third item.
        self.open_menu()
        self.desktop.xdotool("key", "Down", "Down", "Down", "Return")
        wait_for(lambda: not self.desktop.windows(OWN) and not self.desktop.windows(FRIEND), 30,
                 "both characters to hide")
        # "Quit Tillowmere" comes after the separator.
        self.open_menu()
        self.desktop.xdotool("key", "Up", "Return")
        self.assertEqual(app.wait(timeout=30), 0)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    ARTEFACTS = os.environ.get("TM_ARTEFACTS", os.getcwd())
    os.makedirs(ARTEFACTS, exist_ok=True)
    unittest.main()
