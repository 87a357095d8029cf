"""Drives the real Kinovar.exe from outside, as a user does: real mouse and key events through
xdotool on the Xvfb display of the run, screenshots with ImageMagick, and where the controls
stand from kv_window_probe.exe (Wine makes X windows only for top-level windows). Every wait
polls what the program shows or writes and has a deadline that fails the test."""

import fcntl
import glob
import os
import re
import subprocess
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
OPTIONS_KEY = r"HKEY_LOCAL_MACHINE\Software\Corvantis\Kinovar\Options"
MRU_KEY = r"HKEY_LOCAL_MACHINE\Software\Corvantis\Kinovar\MRU"


class Failure(Exception):
    pass


def wait_for(what, predicate, deadline_s, interval_s=0.05):
    """The predicate's first true value; Failure naming `what` at the deadline."""
    end = time.monotonic() + deadline_s
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out after %.0f s waiting for %s" % (deadline_s, what))
        time.sleep(interval_s)


def wine_path(host_path):
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


class Rect:
    def __init__(self, left, top, right, bottom):
        self.left, self.top, self.right, self.bottom = left, top, right, bottom

    @property
    def width(self):
        return self.right - self.left

    @property
    def height(self):
        return self.bottom - self.top

    def centre(self):
        return ((self.left + self.right) // 2, (self.top + self.bottom) // 2)

    def __repr__(self):
        return "Rect(%d,%d,%d,%d)" % (self.left, self.top, self.right, self.bottom)


class Window:
    def __init__(self, hwnd, rect, visible, enabled, cls, text, parent=None, ctrl_id=0):
        self.hwnd, self.rect, self.visible, self.enabled = hwnd, rect, visible, enabled
        self.cls, self.text, self.parent, self.id = cls, text, parent, ctrl_id
        self.children = []
        self.items = []  # combo box texts
        self.combo = None  # (count, selection, dropped, list rect, item height)
        self.rows = None  # (header height, row height) of the list kit
        self.lbrows = None  # (top index, row heights) of a list box


class Snapshot:
    """One reading of the program's windows."""

    def __init__(self, text):
        self.tops = []
        by_handle = {}
        for line in text.splitlines():
            kind, _, rest = line.partition(" ")
            if kind == "top":
                head, _, tail = rest.partition("|")
                f = head.split(" ")
                cls = f[7] if len(f) > 7 else ""
                w = Window(f[0], Rect(*map(int, f[1:5])), f[5] == "1", f[6] == "1", cls, tail)
                self.tops.append(w)
                by_handle[w.hwnd] = w
                current_top = w
            elif kind == "child":
                head, _, tail = rest.partition("|")
                f = head.split(" ")
                w = Window(f[0], Rect(*map(int, f[3:7])), f[7] == "1", f[8] == "1", f[9] if len(f) > 9 else "", tail,
                           parent=f[1], ctrl_id=int(f[2]))
                current_top.children.append(w)
                by_handle[w.hwnd] = w
            elif kind == "combo":
                f = rest.split(" ")
                w = by_handle.get(f[0])
                if w:
                    w.combo = (int(f[1]), int(f[2]), f[3] == "1", Rect(*map(int, f[4:8])), int(f[8]))
            elif kind == "item":
                head, _, tail = rest.partition("|")
                f = head.split(" ")
                w = by_handle.get(f[0])
                if w:
                    w.items.append(tail)
            elif kind == "lbrows":
                f = rest.split(" ")
                w = by_handle.get(f[0])
                if w:
                    w.lbrows = (int(f[1]), [int(h) for h in f[2:]])
            elif kind == "rows":
                f = rest.split(" ")
                w = by_handle.get(f[0])
                if w:
                    w.rows = (int(f[1]), int(f[2]))

    def top(self, caption=None, cls=None):
        for w in self.tops:
            if w.visible and (caption is None or w.text == caption) and (cls is None or w.cls == cls):
                return w
        return None

    def main(self):
        return self.top("Kinovar", "#32770")


class Screen:
    """A screenshot as RGB rows."""

    def __init__(self, path):
        self.path = path
        info = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True)
        self.width, self.height = map(int, info.stdout.split())
        self.data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def count(self, rect, predicate):
        n = 0
        for y in range(max(0, rect.top), min(self.height, rect.bottom)):
            for x in range(max(0, rect.left), min(self.width, rect.right)):
                if predicate(self.pixel(x, y)):
                    n += 1
        return n

    def rows_with(self, rect, predicate):
        """How many pixel rows of the rectangle hold at least one matching pixel."""
        rows = 0
        for y in range(max(0, rect.top), min(self.height, rect.bottom)):
            if any(predicate(self.pixel(x, y)) for x in range(max(0, rect.left), min(self.width, rect.right))):
                rows += 1
        return rows


def dark(p, limit=110):
    return max(p) < limit


def near(colour, tolerance=40):
    return lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, colour))


class Kinovar:
    def __init__(self, build, scratch):
        self.build = os.path.abspath(build)
        self.bin = os.path.join(self.build, "bin")
        self.scratch = os.path.abspath(scratch)
        os.makedirs(self.scratch, exist_ok=True)
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
            os.path.abspath(__file__))))))
        # The screen CTest handed out (scripts/with-wine): its display, prefix and server. Without
        # one the run's own display and the tree's prefix, held under the lock wine-exec takes.
        handed = re.match(r"id:(\d+),", os.environ.get("CTEST_RESOURCE_GROUP_0_SCREENS", ""))
        screen = handed.group(1) if handed else "0"
        if screen == "0":
            self.screen_lock = open(os.path.join(self.build, "wine", "screen-0.lock"), "w")
            fcntl.flock(self.screen_lock, fcntl.LOCK_EX)
            # The test capture devices it registers are then the tree's prefix's (wine-exec's lock).
            self.devices_lock = open(os.path.join(self.build, "wine", "prefix-capture_devices.lock"), "w")
            fcntl.flock(self.devices_lock, fcntl.LOCK_EX)
        env = subprocess.run(["bash", "-c", 'source "$1/scripts/wine-env.sh" "$2" && env -0', "_", source, self.build],
                             capture_output=True, check=True, env=dict(os.environ, KV_SCREEN=screen)).stdout
        self.env = dict(item.split("=", 1) for item in env.decode().split("\0") if "=" in item)
        if screen != "0":
            with open(os.path.join(self.build, "wine", "screen-%s" % screen, "display")) as f:
                self.env["DISPLAY"] = ":" + f.read().strip()
        if not self.env.get("DISPLAY"):
            raise Failure("no DISPLAY: run under scripts/with-wine")
        self.process = None
        self.shots = os.path.join(self.scratch, "shots")
        os.makedirs(self.shots, exist_ok=True)

    # ---- the prefix ------------------------------------------------------------------------

    def wine(self, *args, timeout=120):
        # Output through files, not pipes: Wine's system processes started on demand inherit
        # the handles and would hold a pipe open long after the command ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = subprocess.run([WINE] + list(args), env=self.env, stdout=out, stderr=err, timeout=timeout,
                                     cwd=self.bin, stdin=subprocess.DEVNULL)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(process.args, process.returncode,
                                               out.read().decode(errors="replace"), err.read().decode(errors="replace"))

    def set_registry(self, options=None, mru=None):
        lines = ["Windows Registry Editor Version 5.00", ""]
        for key, values, dword in ((OPTIONS_KEY, options or {}, True), (MRU_KEY, mru or {}, False)):
            if not values:
                continue
            lines.append("[%s]" % key)
            for name, value in values.items():
                if dword:
                    lines.append('"%s"=dword:%08x' % (name, value))
                else:
                    lines.append('"%s"="%s"' % (name, value.replace("\\", "\\\\")))
            lines.append("")
        path = os.path.join(self.scratch, "settings.reg")
        with open(path, "w") as f:
            f.write("\r\n".join(lines))
        result = self.wine("regedit", "/s", wine_path(path))
        if result.returncode != 0:
            raise Failure("regedit failed: %s" % result.stderr)

    def data_folder(self):
        found = glob.glob(os.path.join(self.env["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Roaming"))
        found = [f for f in found if "/Public/" not in f]
        if not found:
            raise Failure("no application-data folder in the prefix")
        return os.path.join(found[0], "Corvantis", "Kinovar")

    def profiles_folder(self):
        return os.path.join(self.data_folder(), "profiles")

    def clear_profiles(self):
        folder = self.profiles_folder()
        os.makedirs(folder, exist_ok=True)
        for f in glob.glob(os.path.join(folder, "*")):
            os.remove(f)

    # ---- the program -----------------------------------------------------------------------

    def start(self):
        if self.probe().tops:
            raise Failure("another Kinovar.exe is running in this prefix")
        # What Wine says about the program (a crash's backtrace among it) goes to a file.
        self.log = open(os.path.join(self.scratch, "kinovar-wine.log"), "ab")
        self.process = subprocess.Popen([WINE, os.path.join(self.bin, "Kinovar.exe")], env=self.env, cwd=self.bin,
                                        stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        main = wait_for("the main window", lambda: self.probe().main(), 90, 0.2)
        self.focus_main()
        return main

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, deadline_s=60):
        wait_for("the program to end", lambda: not self.running(), deadline_s, 0.02)
        return self.process.returncode

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait(30)

    def probe(self):
        result = self.wine(os.path.join(self.bin, "kv_window_probe.exe"), "Kinovar.exe", timeout=60)
        return Snapshot(result.stdout)

    def control(self, ctrl_id, snapshot=None):
        snapshot = snapshot or self.probe()
        main = snapshot.main()
        if not main:
            raise Failure("the main window is not shown")
        for c in main.children:
            if c.id == ctrl_id and c.visible:
                return c
        raise Failure("control %d not found" % ctrl_id)

    # ---- input -----------------------------------------------------------------------------

    def xdotool(self, *args):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True, text=True,
                                timeout=30)
        if result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(map(str, args)), result.stderr))
        return result.stdout

    def x_window(self, caption):
        out = subprocess.run(["xdotool", "search", "--name", "^%s$" % caption], env=self.env, capture_output=True,
                             text=True).stdout.split()
        return out[-1] if out else None

    def focus_main(self):
        """A click on the "Output folder:" label: the window takes the keyboard, nothing else
        happens (Wine activates a window on a click; focus requests from outside it ignores
        for windows no window manager looks after)."""
        label = self.control(1032)
        self.click(label.rect.left + 3, (label.rect.top + label.rect.bottom) // 2)

    def pointer(self):
        out = self.xdotool("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def move_to(self, x, y):
        """Puts the pointer at (x, y). xdotool's --sync waits for the pointer to leave where it
        stood, up to 500 polls of 30 ms: a move to where it already stands would cost 15 s."""
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    # Two clicks on one spot within the double-click time (500 ms) are a double-click, as for
    # a person: separate clicks there are paced as a person paces them.
    DOUBLE_CLICK_S = 0.6

    def click(self, x, y, button=1, repeat=1):
        last = getattr(self, "_last_click", None)
        if last and last[1] == button and abs(last[2] - x) <= 4 and abs(last[3] - y) <= 4:
            wait = last[0] + self.DOUBLE_CLICK_S - time.monotonic()
            if wait > 0:
                time.sleep(wait)
        self.move_to(x, y)
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)
        self._last_click = (time.monotonic(), button, x, y)

    def click_rect(self, rect, dx=None, dy=None, **kw):
        x = rect.left + (dx if dx is not None else rect.width // 2)
        y = rect.top + (dy if dy is not None else rect.height // 2)
        self.click(x, y, **kw)

    def key(self, *names):
        self.xdotool("key", "--delay", 60, *names)

    def type(self, text):
        self.xdotool("type", "--delay", 30, text)

    def screenshot(self, name):
        path = os.path.join(self.shots, name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=60)
        return Screen(path)

    # ---- the main window's parts ------------------------------------------------------------

    def task_rows(self, snapshot=None):
        """Rectangles of the task list's rows 0..n (screen pixels), and the list's column lefts."""
        lst = self.control(1024, snapshot)
        header, row = lst.rows
        return lst, header, row

    def row_rect(self, index, snapshot=None):
        lst, header, row = self.task_rows(snapshot)
        top = lst.rect.top + 2 + header + index * row  # inside the list's 2-pixel client edge
        return Rect(lst.rect.left + 2, top, lst.rect.right - 2, top + row)

    def param_row_rect(self, index, snapshot=None):
        """Row `index` of the parameter list (its list box counts from the top row shown)."""
        lst = self.control(1022, snapshot)
        top_index, heights = lst.lbrows
        y = lst.rect.top + 1 + sum(heights[top_index:index])
        return Rect(lst.rect.left + 1, y, lst.rect.right - 1, y + heights[index])

    def param_value_point(self, index, snapshot=None):
        """A point inside the value column of parameter row `index` (the names take 45 %)."""
        lst = self.control(1022, snapshot)
        r = self.param_row_rect(index, snapshot)
        return (r.left + (lst.rect.width - 2) * 45 // 100 + 20, (r.top + r.bottom) // 2)

    def menu_bar_items(self):
        """Centres of the menu bar's titles (File, Settings, Help), read from the screen: the
        bar is a toolbar whose buttons the probe cannot measure in another process."""
        snap = self.probe()
        bars = [c for c in snap.main().children if c.cls == "ToolbarWindow32" and c.visible]
        bar = min(bars, key=lambda c: c.rect.top)
        shot = self.screenshot("menu-bar")
        columns = [x for x in range(bar.rect.left + 12, bar.rect.right)
                   if any(dark(shot.pixel(x, y)) for y in range(bar.rect.top + 3, bar.rect.bottom - 3))]
        groups = []
        for x in columns:
            if groups and x - groups[-1][1] <= 8:
                groups[-1][1] = x
            else:
                groups.append([x, x])
        y = (bar.rect.top + bar.rect.bottom) // 2
        return [((a + b) // 2, y) for a, b in groups]

    def open_menu(self, index):
        """Clicks the menu bar's title `index` and returns the popup's window."""
        x, y = self.menu_bar_items()[index]
        self.click(x, y)
        return wait_for("the popup menu", lambda: self.probe().top(cls="#32768"), 20, 0.1)

    def cell_rect(self, index, column, widths=(20, 140, 130, 60, 145, 55), snapshot=None):
        r = self.row_rect(index, snapshot)
        left = r.left + sum(widths[:column])
        return Rect(left, r.top, left + widths[column], r.bottom)


def ffprobe(path, *entries):
    result = subprocess.run(["ffprobe", "-v", "error"] + list(entries) + ["-of", "default=nw=1", path],
                            capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def ffmpeg_generate(path, seconds, size="176x144", rate=25, noise=True, h264=False):
    """A moving test picture with noise (so encoders spend their bit rate) and a tone: an
    uncompressed AVI, or H.264/AAC in MP4 (decoded more slowly, by Wine's own decoders)."""
    video = "testsrc2=size=%s:rate=%d" % (size, rate)
    if noise:
        video += ",noise=alls=%d:allf=t" % (20 if h264 else 30)
    codecs = (["-c:v", "libx264", "-preset", "ultrafast", "-crf", "30", "-pix_fmt", "yuv420p", "-c:a", "aac"] if h264
              else ["-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"])
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", video, "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100", "-t", str(seconds)] + codecs + ["-ac", "2", path],
                   check=True, timeout=600)
