#!/usr/bin/env python3
"""How long the real Kinovar.exe takes to close its dialogs and to end, driven with real keys
(xdotool) on the run's Xvfb display. Reported, never asserted:

    scripts/with-wine build/win64 python3 bench/dialogs/dialog_close_bench.py build/win64 [runs]

For About, Preferences and the output settings dialog: the time from the Esc key (or Enter on
OK) to the moment the dialog's X window is gone and the main window answers again (a menu
opened by the next key shows). For the program: from Esc on the main window to the end of
the process. Each figure is the median of the runs with the spread."""

import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "app", "shell", "session"))
from kinovar_driver import Kinovar, ffmpeg_generate, wait_for, wine_path  # noqa: E402
from user_session import add_files_through_dialog, wait_rows_ready  # noqa: E402


def x_exists(k, caption, shown=False):
    """Whether the dialog's X window exists, or with `shown` is mapped. Wine makes the X window
    when the dialog is created and maps it after WM_INITDIALOG: a dialog that prepares itself
    there (the settings dialog builds its preview graph) exists long before it is shown."""
    out = subprocess.run(["xdotool", "search"] + (["--onlyvisible"] if shown else []) + ["--name", "^%s$" % caption],
                         env=k.env, capture_output=True, text=True).stdout.split()
    return bool(out)


def menu_shows(k):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Kinovar.exe"], env=k.env,
                         capture_output=True, text=True).stdout.split()
    return len(out)


def time_close(k, caption, menu, item_key, close_key="Escape"):
    """Seconds from the closing key to the dialog's X window gone and the main window answering."""
    # The titles are read from the screen before the clock starts: that reading is the
    # harness's time, not the program's.
    settings_title = k.menu_bar_items()[1]
    k.open_menu(menu)
    k.key(item_key)
    wait_for("the %s dialog" % caption, lambda: x_exists(k, caption, shown=True), 60, 0.05)
    time.sleep(0.5)  # let it settle: the measurement starts at the key
    start = time.monotonic()
    k.key(close_key)
    wait_for("the %s dialog to go" % caption, lambda: not x_exists(k, caption), 60, 0.005)
    gone = time.monotonic() - start
    # The main window answers: its Settings menu opens on the next key.
    before = menu_shows(k)
    k.click(*settings_title)
    wait_for("the menu", lambda: menu_shows(k) > before, 60, 0.005)
    answered = time.monotonic() - start
    k.key("Escape")
    wait_for("the menu to close", lambda: menu_shows(k) <= before, 30, 0.02)
    return gone, answered


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/win64"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    k = Kinovar(build, os.path.join(build, "bench-scratch", "dialogs"))
    src = os.path.join(k.scratch, "in")
    os.makedirs(src, exist_ok=True)
    clip = os.path.join(src, "clip.avi")
    if not os.path.exists(clip):
        ffmpeg_generate(clip, 5)
    k.clear_profiles()
    k.set_registry(options={"mw_left": 0, "mw_top": 0, "mw_right": 0, "mw_bottom": 0, "exceptionReport": 0},
                   mru={"DefaultOutputFolder": wine_path(src), "DefaultProfile": "General AVI",
                        "LastOpenFolder": wine_path(src)})
    results = {"About (Esc)": [], "Preferences (Esc)": [], "Video Settings (Esc)": [], "program exit (Esc)": []}
    answered = {name: [] for name in results}
    for _ in range(runs):
        k.start()
        for name, caption, menu, key in (("About (Esc)", "About", 2, "a"),
                                         ("Preferences (Esc)", "Preferences", 1, "p")):
            gone, ready = time_close(k, caption, menu, key)
            results[name].append(gone)
            answered[name].append(ready)
        # The output settings dialog of a task: add the clip, then its row's Settings link.
        # The row's link is read with the list's selection cleared (a selected row draws it in
        # the highlight's colours).
        add_files_through_dialog(k, ["clip.avi"])
        wait_rows_ready(k, 1)
        k.click_rect(k.cell_rect(0, 5))
        wait_for("the settings dialog", lambda: x_exists(k, "Video Settings", shown=True), 60, 0.05)
        time.sleep(1.0)
        start = time.monotonic()
        k.key("Escape")
        wait_for("the settings dialog to go", lambda: not x_exists(k, "Video Settings"), 60, 0.005)
        results["Video Settings (Esc)"].append(time.monotonic() - start)
        k.focus_main()
        time.sleep(0.5)
        start = time.monotonic()
        k.key("Escape")
        k.wait_exit(60)
        results["program exit (Esc)"].append(time.monotonic() - start)
    print("%-24s %10s %10s %10s  %s" % ("closing", "median s", "min s", "max s", "main window answers (median s)"))
    for name, values in results.items():
        extra = ("%.3f" % statistics.median(answered[name])) if answered[name] else "-"
        print("%-24s %10.3f %10.3f %10.3f  %s" % (name, statistics.median(values), min(values), max(values), extra))
    k.kill()
    return 0


if __name__ == "__main__":
    sys.exit(main())
