"""A throw-away X11 desktop for tests of the real program: Xvfb on a free display (found
with -displayfd), optionally openbox and trayer, a temporary home with a library of two
connected local profiles, and helpers that wait on conditions with bounded timeouts."""

import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

WIDTH, HEIGHT = 1600, 1000

# No X11 tool prints a selection's owner; libX11 answers directly.
_xlib = ctypes.CDLL("libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XGetSelectionOwner.restype = ctypes.c_ulong
_xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
_xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
    [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
_xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
_xlib.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
_xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_xlib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XFlush.argtypes = [ctypes.c_void_p]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XPending.argtypes = [ctypes.c_void_p]
_xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_xlib.XSetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
_xlib.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
_xrandr = ctypes.CDLL("libXrandr.so.2")
# Xlib's own handler ends the process on any error; the tests' client reports them instead.
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_x_errors = []
_on_x_error = _X_ERROR_HANDLER(lambda display, event: _x_errors.append(
    ctypes.cast(event, ctypes.POINTER(ctypes.c_ubyte))[16]) or 0)
_xlib.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
_xlib.XSetErrorHandler(_on_x_error)


class _Monitor(ctypes.Structure):
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int), ("mwidth", ctypes.c_int),
                ("mheight", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong))]


class _ClientMessage(ctypes.Structure):
    """XClientMessageEvent, padded to the size of an XEvent."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


class _Resources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong),
                ("ncrtc", ctypes.c_int), ("crtcs", ctypes.c_void_p), ("noutput", ctypes.c_int),
                ("outputs", ctypes.POINTER(ctypes.c_ulong))]


_xrandr.XRRAllocateMonitor.restype = ctypes.POINTER(_Monitor)
_xrandr.XRRAllocateMonitor.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xrandr.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_Monitor)]
_xrandr.XRRGetScreenResourcesCurrent.restype = ctypes.POINTER(_Resources)
_xrandr.XRRGetScreenResourcesCurrent.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


def wait_for(condition, timeout=30.0, what="condition", step=0.05):
    """Polls `condition` until it returns something true; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(step)


TRAITS = {"ageLook": "Adult", "bodyBuild": "Average", "earrings": "None", "eyeColor": "Dark brown",
          "eyewear": "None", "faceShape": "Oval", "facialHair": "None", "hairColor": "Black",
          "hairStyle": "Short curly", "headwear": "None", "skinTone": "Medium"}


def profile(name, character):
    return {
        "id": str(uuid.uuid4()).upper(), "name": name,
        "avatar": {"character": character, "style": 0, "traits": dict(TRAITS)},
        "code": uuid.uuid4().hex[:8].upper(), "connections": [], "privatePreview": False,
        "paused": False, "state": "Awake", "stateUntil": -63114076800.0, "stateRecipients": [],
    }


class XClient:
    """A client of the test's own on the display (windows live as long as it does): RandR
    monitors, a dock, a plain coloured window that records the clicks it gets."""
    BUTTON_PRESS = 4

    def __init__(self, display):
        self.display = _xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise AssertionError(f"cannot open {display}")
        self.root = _xlib.XDefaultRootWindow(self.display)
        self.clicks = 0

    def close(self):
        _xlib.XCloseDisplay(self.display)

    def atom(self, name):
        return _xlib.XInternAtom(self.display, name.encode(), 0)

    def set_monitors(self, monitors):
        """Splits the screen into RandR monitors [(x, y, width, height)], the first primary;
        the last one takes the screen's output, so no monitor of the output's own remains."""
        resources = _xrandr.XRRGetScreenResourcesCurrent(self.display, self.root).contents
        for index, (x, y, width, height) in enumerate(monitors):
            last = index == len(monitors) - 1
            monitor = _xrandr.XRRAllocateMonitor(self.display, 1 if last else 0).contents
            monitor.name = self.atom(f"TEST-{index}")
            monitor.primary = int(index == 0)
            monitor.x, monitor.y, monitor.width, monitor.height = x, y, width, height
            monitor.mwidth, monitor.mheight = width * 254 // 960, height * 254 // 960
            if last:
                monitor.outputs[0] = resources.outputs[0]
            _xrandr.XRRSetMonitor(self.display, self.root, ctypes.byref(monitor))
        _xlib.XSync(self.display, 0)
        if _x_errors:
            raise AssertionError(f"X error {_x_errors.pop()} setting the monitors")

    def _cardinals(self, window, name, values, kind="CARDINAL"):
        data = (ctypes.c_long * len(values))(*values)
        _xlib.XChangeProperty(self.display, window, self.atom(name), self.atom(kind), 32, 0,
                              data, len(values))

    def window(self, name, x, y, width, height, colour=0x000000, kind=None, strut=None):
        """A mapped window without decorations where it asks to be; `kind` names its
        _NET_WM_WINDOW_TYPE_ suffix, `strut` its _NET_WM_STRUT_PARTIAL (12 numbers)."""
        window = _xlib.XCreateSimpleWindow(self.display, self.root, x, y, width, height, 0, 0,
                                           colour)
        _xlib.XStoreName(self.display, window, name.encode())
        # XSizeHints: flags USPosition | USSize, then x, y, width, height.
        hints = (ctypes.c_long * 18)(3)
        ctypes.memmove(ctypes.addressof(hints) + ctypes.sizeof(ctypes.c_long),
                       (ctypes.c_int * 4)(x, y, width, height), 16)
        _xlib.XSetWMNormalHints(self.display, window, hints)
        # _MOTIF_WM_HINTS: decorations given, none.
        self._cardinals(window, "_MOTIF_WM_HINTS", [2, 0, 0, 0, 0], "_MOTIF_WM_HINTS")
        if kind:
            self._cardinals(window, "_NET_WM_WINDOW_TYPE",
                            [self.atom("_NET_WM_WINDOW_TYPE_" + kind)], "ATOM")
        if strut:
            self._cardinals(window, "_NET_WM_STRUT_PARTIAL", strut)
            self._cardinals(window, "_NET_WM_STRUT", strut[:4])
        # ButtonPressMask
        _xlib.XSelectInput(self.display, window, 1 << 2)
        _xlib.XMapWindow(self.display, window)
        _xlib.XSync(self.display, 0)
        return window

    def request_frame_extents(self, window):
        """Sends _NET_REQUEST_FRAME_EXTENTS for `window`; a window manager answers by setting
        _NET_FRAME_EXTENTS on it, mapped or not."""
        message = _ClientMessage(type=33, window=window, format=32,
                                 message_type=self.atom("_NET_REQUEST_FRAME_EXTENTS"))
        # SubstructureRedirectMask | SubstructureNotifyMask
        _xlib.XSendEvent(self.display, self.root, 0, (1 << 20) | (1 << 19),
                         ctypes.byref(message))
        _xlib.XSync(self.display, 0)

    def raise_window(self, window):
        _xlib.XRaiseWindow(self.display, window)
        _xlib.XSync(self.display, 0)

    def destroy(self, window):
        _xlib.XDestroyWindow(self.display, window)
        _xlib.XSync(self.display, 0)

    def count_clicks(self):
        """Reads the events that arrived; returns the button presses seen so far."""
        event = ctypes.create_string_buffer(192)
        while _xlib.XPending(self.display):
            _xlib.XNextEvent(self.display, event)
            if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == self.BUTTON_PRESS:
                self.clicks += 1
        return self.clicks


class Desktop:
    def __init__(self, program, window_manager=True, tray=False, friend=True, extra_env=None):
        self.program = program
        self.processes = []
        self._clients = []
        self.home = tempfile.mkdtemp(prefix="tm-desktop-")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY",
                                 "SESSION_MANAGER", "TM_TEST_RELAY_URL")}
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        self.env.update({
            "HOME": self.home, "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "QT_QUICK_BACKEND": "software",
        })
        self.env.update(extra_env or {})
        self.ada = profile("Ada", "fox")
        self.bo = profile("Bo", "cat")
        if friend:
            self.ada["connections"] = [self.bo["id"]]
            self.bo["connections"] = [self.ada["id"]]
        self.write_library({"profiles": [self.ada, self.bo], "moments": [],
                            "active": self.ada["id"], "selected": self.bo["id"]})
        self._start_x()
        if window_manager:
            self.spawn(["openbox", "--sm-disable"])
            self._wait_window_manager()
        if tray:
            self.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                        "--width", "120", "--heighttype", "pixel", "--height", "32",
                        "--SetDockType", "true", "--transparent", "false"])
            wait_for(lambda: self.owner("_NET_SYSTEM_TRAY_S0"), what="the tray host")

    # --- processes --------------------------------------------------------------------------
    def _start_x(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise AssertionError("Xvfb did not report its display")
                number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def _wait_window_manager(self):
        """Returns once the window manager answers requests. openbox owns the screen (and sets
        its root properties) before its event loop runs; a window mapped in between can stay
        unmanaged until some later event happens to wake it. The request is sent again on every
        poll, so one that came too early cannot be the last event it gets."""
        client = XClient(self.env["DISPLAY"])
        try:
            probe = _xlib.XCreateSimpleWindow(client.display, client.root, 0, 0, 1, 1, 0, 0, 0)

            def answered():
                client.request_frame_extents(probe)
                return "_NET_FRAME_EXTENTS(CARDINAL)" in self.prop(probe, "_NET_FRAME_EXTENTS")
            wait_for(answered, what="the window manager's answer", step=0.2)
        finally:
            client.close()

    def spawn(self, command, **kwargs):
        process = subprocess.Popen(command, env=self.env, stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL), **kwargs)
        self.processes.append(process)
        return process

    def launch(self, *arguments, env=None):
        environment = dict(self.env, **(env or {}))
        log = open(os.path.join(self.home, f"program-{len(self.processes)}.log"), "wb")
        process = subprocess.Popen([self.program, *arguments], env=environment,
                                   stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.processes.append(process)
        return process

    def start_keyring(self):
        """An unlocked throw-away keyring in the session, under the temporary home."""
        keyring = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        keyring.stdin.write(b"test")
        keyring.stdin.close()
        self.processes.append(keyring)
        wait_for(lambda: "org.freedesktop.secrets" in self.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"]), 20, "the keyring")

    def run(self, command, check=False):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=60)
        if check and done.returncode != 0:
            raise AssertionError(f"{command} failed: {done.stderr}")
        return done.stdout

    def client(self):
        client = XClient(self.env["DISPLAY"])
        self._clients.append(client)
        return client

    def close(self):
        for client in self._clients:
            client.close()
        self._clients = []
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            process.wait()
        self.xvfb.kill()
        self.xvfb.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    # --- library and settings --------------------------------------------------------------
    @property
    def library_path(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "Tillowmere Native", "library.json")

    def library_text(self):
        with open(self.library_path) as library:
            return library.read()

    def write_library(self, library):
        os.makedirs(os.path.dirname(self.library_path), exist_ok=True)
        with open(self.library_path, "w") as out:
            json.dump(library, out)

    def setting(self, key):
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "Tillowmere", "Tillowmere Native.conf")
        if not os.path.exists(path):
            return None
        with open(path) as settings:
            for line in settings:
                if line.startswith(key + "="):
                    return line.split("=", 1)[1].strip()
        return None

    # --- windows ----------------------------------------------------------------------------
    def windows(self, name, visible=True):
        command = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + \
                  ["--name", "^" + re.escape(name) + "$"]
        return [int(w) for w in self.run(command).split()]

    def window(self, name, timeout=30.0):
        return wait_for(lambda: (self.windows(name) or [None])[0], timeout, f"window {name!r}")

    def geometry(self, window, viewable=False):
        """The window's client area in root coordinates: (x, y, width, height); with `viewable`,
        None unless the window and all its ancestors are mapped."""
        out = self.run(["xwininfo", "-id", str(window)])
        if viewable and "Map State: IsViewable" not in out:
            return None
        values = {}
        for key, pattern in (("x", r"Absolute upper-left X:\s+(-?\d+)"),
                             ("y", r"Absolute upper-left Y:\s+(-?\d+)"),
                             ("w", r"Width:\s+(\d+)"), ("h", r"Height:\s+(\d+)")):
            found = re.search(pattern, out)
            if not found:
                return None
            values[key] = int(found.group(1))
        return values["x"], values["y"], values["w"], values["h"]

    def wait_geometry(self, window, expected, timeout=30.0):
        return wait_for(lambda: self.geometry(window) == expected, timeout,
                        f"geometry {expected} (now {self.geometry(window)})")

    def embedded(self, window):
        """True once another client has reparented the window (a tray host embedding it)."""
        out = self.run(["xwininfo", "-children", "-id", str(window)])
        root = re.search(r"Root window id: (0x[0-9a-f]+)", out)
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
        return bool(root and parent and root.group(1) != parent.group(1))

    def prop(self, window, name):
        return self.run(["xprop", "-id", str(window), name])

    def owner(self, selection):
        """The window owning `selection`, or 0. A tray host's window exists before it owns
        the tray selection, and an icon shown in between is never embedded."""
        display = _xlib.XOpenDisplay(self.env["DISPLAY"].encode())
        if not display:
            return 0
        try:
            return _xlib.XGetSelectionOwner(display, _xlib.XInternAtom(display, selection.encode(), 0))
        finally:
            _xlib.XCloseDisplay(display)

    def pointer(self):
        out = self.run(["xdotool", "getmouselocation", "--shell"])
        found = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(found.get("X", -1)), int(found.get("Y", -1))

    def move_pointer(self, x, y):
        # "mousemove --sync" waits for motion, so it stalls when the pointer is already there.
        self.xdotool("mousemove", x, y)
        wait_for(lambda: self.pointer() == (x, y), 30, f"the pointer at {x}, {y}")

    def xdotool(self, *arguments):
        return self.run(["xdotool", *[str(a) for a in arguments]], check=True)

    def pixel(self, x, y):
        """The screen's colour at (x, y) as 0xRRGGBB."""
        out = self.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8",
                        "txt:-"], check=True)
        return int(re.search(r"#([0-9A-Fa-f]{6})", out).group(1), 16)

    def share(self, rect, colour):
        """The share of the screen's pixels in `rect` (x, y, width, height) that are exactly
        `colour` (0xRRGGBB)."""
        x, y, w, h = rect
        done = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                               "-depth", "8", "ppm:-"], env=self.env, capture_output=True,
                              timeout=60, check=True)
        # P6, width, height, maximum, then the pixels.
        pixels = done.stdout.split(b"\n", 3)[3]
        wanted = colour.to_bytes(3, "big")
        same = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] == wanted)
        return same / (len(pixels) // 3)

    def shaped(self, window):
        return "No window shape defined" not in self.run(["xwininfo", "-shape", "-id", str(window)])

    def screenshot(self, path):
        self.run(["import", "-window", "root", path], check=True)
