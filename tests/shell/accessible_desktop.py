"""The throw-away desktop of desktop_session with the accessibility bus running in the test's
D-Bus session, and the program's accessible tree read over AT-SPI (pyatspi) as a screen reader
reads it."""

import os
import signal

from desktop_session import Desktop, wait_for

STUDIO = "Tillowmere \u2014 Character Studio"


class AccessibleDesktop(Desktop):
    # pyatspi keeps the bus it met first: one desktop of this kind per test process.
    def __init__(self, program, **kwargs):
        extra = dict(kwargs.pop("extra_env", None) or {}, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        super().__init__(program, extra_env=extra, **kwargs)
        # The launcher starts a bus daemon and the registry of its own: a process group of their
        # own, so that close() ends them all.
        self.bus = self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                              start_new_session=True)
        # pyatspi finds the bus through the session bus when it is first imported.
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        wait_for(lambda: "org.a11y.Bus" in self.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"]), 30, "the accessibility bus")
        import pyatspi
        self.atspi = pyatspi

    def close(self):
        try:
            os.killpg(self.bus.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        super().close()

    def studio_frame(self, timeout=60.0):
        """The studio window's frame in the program's accessible tree."""
        def frame():
            desktop = self.atspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                for j in range(app.childCount if app else 0):
                    child = app.getChildAtIndex(j)
                    if child and child.name == STUDIO:
                        return child
            return None
        return wait_for(frame, timeout, "the studio window's accessible frame", step=0.2)

    def nodes(self, root):
        """Every accessible under `root`, depth first, as (role name, name, states, node)."""
        found = []

        def walk(node):
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is None:
                    continue
                states = {self.atspi.stateToString(s) for s in child.getState().getStates()}
                found.append((child.getRoleName(), child.name, states, child))
                walk(child)
        walk(root)
        return found

    def find(self, root, role, name, timeout=30.0):
        def look():
            for node in self.nodes(root):
                if node[0] == role and node[1] == name:
                    return node
            return None
        return wait_for(look, timeout, f"{role} {name!r}", step=0.1)

    def press(self, node):
        """What a screen reader does with a control: its "Press" (or first) action."""
        action = (node[3] if isinstance(node, tuple) else node).queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)

    def dialogs(self):
        """The names of the program's dialogs, wherever Qt puts them in the tree."""
        desktop = self.atspi.Registry.getDesktop(0)
        names = []
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app and app.name == "Tillowmere Native":
                names += [n[1] for n in self.nodes(app) if n[0] == "dialog"]
        return names
