#!/usr/bin/env python3
"""Kinovar.exe as a user meets it, driven with real mouse and key events (xdotool) on the run's
Xvfb display; what it shows is read from screenshots, the probe and the files it writes.

    user_session.py <case> <build-dir>

Cases: session (one user session from adding files to Stop and Cancel), params (editing the
parameter list), drawing (menu, resize, disabled button, panels, status texts), preview (the
preview area in a sound-only conversion), order (the profile box's order), capture (a capture
task without a device), keys (Alt with a menu's letter, Ctrl+A in the parameter editor, double
clicks on rows)."""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kinovar_driver import (Failure, Kinovar, Rect, dark, ffmpeg_generate, ffprobe, near, wait_for,  # noqa: E402
                            wine_path)

GREEN_DONE = (0, 150, 0)
RED_FAILED = (200, 0, 0)
STOPPED_AMBER = (200, 120, 0)
LINK_BLUE = (0, 0, 255)

# Rows of the parameter list with both categories open.
PARAM_VIDEO_BITRATE = 6
PARAM_WIDTH = 7
PARAM_HEIGHT = 8

checks = []


def check(condition, what):
    checks.append((bool(condition), what))
    print(("ok   " if condition else "FAIL ") + what, flush=True)


def base_settings(k, out_folder, in_folder, profile="General AVI"):
    k.clear_profiles()
    k.set_registry(
        options={"AutoCnv": 1, "Overwrite": 1, "autoShutDown": 0, "recordLog": 0, "previewAnyTime": 0, "VCID": 0,
                 "ACID": 0, "mw_left": 0, "mw_top": 0, "mw_right": 0, "mw_bottom": 0, "exceptionReport": 0},
        mru={"DefaultOutputFolder": wine_path(out_folder), "DefaultProfile": profile,
             "LastOpenFolder": wine_path(in_folder)})


def status_rect(k, snapshot=None):
    """Status-bar part 0: the strip under the output-folder row, left of the window's middle."""
    main = (snapshot or k.probe()).main()
    browse = k.control(1021, snapshot)
    return Rect(main.rect.left + 30, browse.rect.bottom + 4, main.rect.left + main.rect.width // 2,
                main.rect.bottom - 3)


def status_has_text(k, name):
    shot = k.screenshot(name)
    return shot.rows_with(status_rect(k), dark) >= 4


def row_shows(k, shot, row, column, colour):
    return shot.count(k.cell_rect(row, column), near(colour, 45)) >= 8


def row_ready(k, row):
    """An analysed row offers its Settings link (blue; the list's selection is cleared first,
    since a selected row draws its link in the highlight's colours)."""
    shot = k.screenshot("ready")
    return row_shows(k, shot, row, 5, LINK_BLUE)


def clear_selection(k):
    lst = k.control(1024)
    k.click(lst.rect.left + 60, lst.rect.bottom - 12)


def wait_rows_ready(k, count, deadline_s=120):
    clear_selection(k)
    for row in range(count):
        wait_for("row %d to be analysed" % row, lambda: row_ready(k, row), deadline_s, 0.5)


def add_files_through_dialog(k, names):
    k.focus_main()
    k.key("ctrl+a")
    dialog = wait_for("the open dialog", lambda: k.probe().top("Add Video files"), 30, 0.2)
    # Several names go into the file-name box, quoted.
    name_box = [c for c in dialog.children if c.cls.lower() in ("edit",) and c.visible and c.enabled]
    if name_box:
        k.click_rect(name_box[-1].rect)
    k.type(" ".join('"%s"' % n for n in names))
    k.key("Return")
    wait_for("the open dialog to close", lambda: not k.probe().top("Add Video files"), 30, 0.2)


def choose_profile(k, row, profile_name, by_key=None):
    """Opens the row's profile cell and picks the profile: by a click on its entry, or by a key."""
    k.click_rect(k.cell_rect(row, 2))
    lst = k.control(1024)

    def dropped():
        snap = k.probe()
        for c in snap.main().children:
            if c.cls.lower() == "combobox" and c.combo and c.combo[2] and c.rect.top >= lst.rect.top:
                return c
        return None

    combo = wait_for("the profile drop-down", dropped, 20, 0.2)
    if by_key:
        k.key(by_key, "Return")
    else:
        pick_in_dropped_list(k, combo, profile_name)
    wait_for("the row's profile to read %s" % profile_name,
             lambda: not any(c.cls.lower() == "combobox" and c.rect.top >= lst.rect.top and c.visible
                             for c in k.probe().main().children), 20, 0.2)


def pick_in_dropped_list(k, combo, text):
    """Clicks the entry of an open drop-down list; the list shows its entries from the top."""
    index = combo.items.index(text)
    item_height = combo.combo[4]
    lb = wait_for("the dropped list", lambda: k.probe().top(cls="ComboLBox"), 20, 0.2)
    shown = (lb.rect.height - 2) // item_height
    top = 0
    if index >= shown:
        # End takes the list to its last entry, the last page in view.
        k.key("End")
        top = len(combo.items) - shown
    k.click(lb.rect.left + 20, lb.rect.top + 1 + (index - top) * item_height + item_height // 2)


def select_row(k, row):
    k.click_rect(k.cell_rect(row, 1))


def edit_param(k, param_row, value):
    x, y = k.param_value_point(param_row)
    k.click(x, y)
    wait_for("the parameter editor", lambda: any(c.cls.lower() == "edit" and c.visible for c in k.probe().main().children
                                                 if c.rect.top >= k.control(1022).rect.top), 20, 0.2)
    # The editor opens with its text selected: typing replaces it.
    k.type(str(value))
    k.key("Return")


def info_text(k):
    return k.control(1033).text


def size_of(path):
    """The file's size, its name's case ignored (the program writes the type's extension in
    capitals); -1 when there is none."""
    folder, name = os.path.split(path)
    try:
        for entry in os.listdir(folder):
            if entry.lower() == name.lower():
                return os.path.getsize(os.path.join(folder, entry))
    except OSError:
        pass
    return -1


def actual_path(path):
    folder, name = os.path.split(path)
    for entry in os.listdir(folder):
        if entry.lower() == name.lower():
            return os.path.join(folder, entry)
    return path


def settings_menu_has_text(k, name):
    """Opens the Settings menu with a click on its title and reads its first item's row."""
    menu = k.open_menu(1)
    shot = k.screenshot(name)
    # First item: below the menu's frame, as high as a 16-pixel picture + 4; text right of the
    # picture column.
    first = Rect(menu.rect.left + 30, menu.rect.top + 2, menu.rect.right - 22, menu.rect.top + 22)
    rows = shot.rows_with(first, dark)
    k.key("Escape")
    wait_for("the menu to close", lambda: not k.probe().top(cls="#32768"), 20, 0.2)
    return rows


def resize_main(k, dx, dy):
    """Drags the window's lower right corner with the mouse."""
    main = k.probe().main()
    x, y = main.rect.right - 3, main.rect.bottom - 3
    k.move_to(x, y)
    k.xdotool("mousedown", 1)
    for step in range(1, 6):
        k.move_to(x + dx * step // 5, y + dy * step // 5)
    k.xdotool("mouseup", 1)
    wait_for("the window to take its new size", lambda: k.probe().main().rect.right >= main.rect.right + dx - 4,
             20, 0.2)


def fresh_folders(k):
    """Empty source and output folders of the case."""
    src = os.path.join(k.scratch, "in")
    out = os.path.join(k.scratch, "out")
    for folder in (src, out):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return src, out


# ---- cases -----------------------------------------------------------------------------------

def case_session(k):
    src, out = fresh_folders(k)
    ffmpeg_generate(os.path.join(src, "first.avi"), 12)
    # The second and third are long and slow to decode, so Stop and Cancel find them running.
    ffmpeg_generate(os.path.join(src, "second.mp4"), 90, size="640x480", h264=True)
    ffmpeg_generate(os.path.join(src, "third.mp4"), 90, size="640x480", h264=True)
    base_settings(k, out, src)
    k.start()
    check(status_has_text(k, "status-start"), "the status bar invites to add files at start")
    check(settings_menu_has_text(k, "settings-menu") >= 5, "the Settings menu's first item shows its text")

    add_files_through_dialog(k, ["first.avi", "second.mp4", "third.mp4"])
    wait_rows_ready(k, 3)
    check(not status_has_text(k, "status-added"), "the invitation to add files is gone once files are added")

    choose_profile(k, 0, "General MP4")
    choose_profile(k, 2, "MKV File", by_key="M")
    select_row(k, 0)
    wait_for("the first task's parameters", lambda: "first.avi" in info_text(k), 20, 0.2)
    before = info_text(k)
    edit_param(k, PARAM_VIDEO_BITRATE, 150000)
    wait_for("the panel to show the new bit rate", lambda: "150 kbps" in info_text(k), 20, 0.2)
    check("150 kbps" not in before and "150 kbps" in info_text(k), "the bit-rate edit reaches the task and its panel")

    k.focus_main()
    k.key("F5")
    first_out = os.path.join(out, "first.mp4")
    second_out = os.path.join(out, "second.avi")
    third_out = os.path.join(out, "third.mkv")
    # Done in green once the second task runs (and holds the selection).
    wait_for("the first conversion to finish", lambda: row_shows(k, k.screenshot("first-done"), 0, 4, GREEN_DONE),
             300, 0.5)
    check(status_has_text(k, "status-converting"), "the status bar shows the conversion")
    # Mid-way by what the program writes: the second output has grown past 1.5 MB (of about
    # 7 MB for its 90 s) and goes on growing.
    wait_for("the second output to pass 1.5 MB", lambda: size_of(second_out) > 1500000, 300, 0.02)
    k.key("F4")
    # The stopped row finishes: its action link becomes Open (the selection cleared first, so
    # the row shows its own colours).
    clear_selection(k)
    wait_for("the stopped row to offer Open", lambda: row_shows(k, k.screenshot("stopped"), 1, 5, LINK_BLUE), 60, 0.5)
    shot = k.screenshot("stopped")
    check(not row_shows(k, shot, 1, 4, GREEN_DONE) and row_shows(k, shot, 1, 4, STOPPED_AMBER),
          "the stopped task's row is not shown as a success (Done in amber, not green)")
    check(not row_shows(k, shot, 2, 4, GREEN_DONE) and row_shows(k, shot, 2, 5, LINK_BLUE),
          "Stop starts no further task")

    k.focus_main()
    k.key("F5")
    wait_for("the third output to grow", lambda: size_of(third_out) > 50000, 300, 0.02)
    k.click_rect(k.cell_rect(2, 5))
    wait_for("the cancelled output to be deleted", lambda: size_of(third_out) < 0, 60, 0.2)
    clear_selection(k)
    wait_for("the cancelled row to show Failed", lambda: row_shows(k, k.screenshot("cancelled"), 2, 4, RED_FAILED),
             60, 0.5)
    shot = k.screenshot("final-rows")
    check(row_shows(k, shot, 0, 4, GREEN_DONE), "the first row shows Done")
    check(row_shows(k, shot, 2, 4, RED_FAILED), "the cancelled row shows Failed")
    check(status_has_text(k, "status-final"), "the status bar shows how the last conversion ended")

    resize_main(k, 160, 90)
    check_resized(k, "resized")
    k.focus_main()
    k.key("Escape")
    code = k.wait_exit(30)
    check(code == 2, "Esc ends the program with exit code 2 (%s)" % code)

    first_out, second_out = actual_path(first_out), actual_path(second_out)
    rc, text, err = ffprobe(first_out, "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,bit_rate:format=duration")
    check(rc == 0 and "codec_name=mpeg4" in text, "the first output is MPEG-4 video (%s)" % text.replace("\n", " "))
    rates = [int(line.split("=")[1]) for line in text.splitlines() if line.startswith("bit_rate=") and
             line.split("=")[1].isdigit()]
    durations = [float(line.split("=")[1]) for line in text.splitlines() if line.startswith("duration=")]
    check(durations and abs(durations[0] - 12) < 1.0, "the first output lasts the source's 12 s (%s)" % durations)
    # The profile's own 1200 kbit/s would show far above; the encoder keeps near what was typed.
    check(rates and rates[0] < 400000, "the first output's video follows the edited 150 kbit/s (%s)" % rates)
    rc, text, err = ffprobe(second_out, "-show_entries", "format=duration:stream=codec_type")
    decode = subprocess.run(["ffmpeg", "-v", "error", "-i", second_out, "-f", "null", "-"], capture_output=True,
                            text=True)
    duration = float(text.split("duration=")[1].split()[0]) if "duration=" in text else 0.0
    check(rc == 0 and decode.returncode == 0 and not decode.stderr.strip(),
          "the stopped output reads to its end without errors (%s)" % decode.stderr.strip()[:200])
    check(0.5 < duration < 55, "the stopped output holds what was converted before Stop (%.2f s)" % duration)
    check("codec_type=video" in text and "codec_type=audio" in text, "the stopped output has picture and sound")
    check(size_of(third_out) < 0, "the cancelled output is deleted")


def check_resized(k, name):
    snap = k.probe()
    shot = k.screenshot(name)
    browse = k.control(1021, snap)
    inner = Rect(browse.rect.left + 6, browse.rect.top + 3, browse.rect.right - 6, browse.rect.bottom - 3)
    check(shot.rows_with(inner, dark) >= 4, "the Browse button shows its text after the resize")
    preview = k.control(1016, snap)
    inside = Rect(preview.rect.left + 3, preview.rect.top + 3, preview.rect.right - 3, preview.rect.bottom - 3)
    # Idle, the preview area is one plain colour.
    plain = shot.pixel(*inside.centre())
    other = shot.count(inside, lambda p: max(abs(a - b) for a, b in zip(p, plain)) > 24)
    check(other == 0, "the preview shows no stale text after the resize (%d other pixels)" % other)
    label = k.control(1032, snap)
    folder = k.control(1020, snap)
    # Between the output-folder label and its box nothing but the background.
    gap = Rect(label.rect.right + 1, folder.rect.top, folder.rect.left - 1, folder.rect.bottom)
    check(gap.width <= 0 or shot.count(gap, dark) == 0, "no stale text beside the output-folder row")


def start_with_mkv_and_mp3_tasks(k, first, second):
    """Two 4 s sources added through the dialog: new tasks take the box's sound-only profile,
    and the first is then turned into an MKV task."""
    src, out = fresh_folders(k)
    for name in (first, second):
        ffmpeg_generate(os.path.join(src, name), 4)
    base_settings(k, out, src, profile="General MP3")
    k.start()
    add_files_through_dialog(k, [first, second])
    wait_rows_ready(k, 2)
    choose_profile(k, 0, "MKV File", by_key="M")
    return src, out


def case_params(k):
    start_with_mkv_and_mp3_tasks(k, "one.avi", "two.avi")
    select_row(k, 0)
    wait_for("the first task's panel", lambda: "one.avi" in info_text(k), 20, 0.2)
    edit_param(k, PARAM_WIDTH, 160)
    wait_for("the panel to show the new width", lambda: "VIDEO: 160 x" in info_text(k), 20, 0.2)
    check("VIDEO: 160 x" in info_text(k), "the task information follows the width edit")
    # The row stays selected after Enter: a second edit right away goes to the same task.
    edit_param(k, PARAM_HEIGHT, 120)
    wait_for("the panel to show the new height", lambda: "VIDEO: 160 x 120" in info_text(k), 20, 0.2)
    check("VIDEO: 160 x 120" in info_text(k) and "one.avi" in info_text(k),
          "after Enter the task stays selected and the next click edits it")
    # The edited task's row still looks selected while the parameter list has the keyboard:
    # its empty status cell is tinted, the other row's is the window's white.
    shot = k.screenshot("params-after-enter")
    mine, other = k.cell_rect(0, 4), k.cell_rect(1, 4)
    tint = shot.pixel(mine.left + 6, mine.top + 4)
    plain = shot.pixel(other.left + 6, other.top + 4)
    check(max(abs(a - b) for a, b in zip(tint, plain)) >= 20,
          "after Enter the edited task's row is still shown selected (%s beside %s)" % (tint, plain))
    check(len(k.control(1022).lbrows[1]) == 17, "the list shows the MKV task with its video items")

    # Remove every task: the list shows the profile box's sound-only profile again, its video
    # items folded away, not the MKV task's block it showed last.
    for _ in range(2):
        select_row(k, 0)
        k.key("ctrl+Delete")
    wait_for("the list to be empty", lambda: info_text(k) == "", 20, 0.2)
    check(k.control(1018).text == "General MP3", "the profile box still reads General MP3")
    rows = len(k.control(1022).lbrows[1])
    check(rows == 12, "the parameter list shows the box's MP3 profile again (%d rows, 12 with video folded)" % rows)
    check(status_has_text(k, "params-empty-status"), "the status bar invites to add files again")
    k.key("Escape")
    k.wait_exit(30)


def case_drawing(k):
    src, out = fresh_folders(k)
    ffmpeg_generate(os.path.join(src, "clip.avi"), 4)
    base_settings(k, out, src)
    k.start()
    check(status_has_text(k, "drawing-status-start"), "the status bar invites to add files")
    check(settings_menu_has_text(k, "drawing-settings-menu") >= 5, "the Settings menu's first item shows its text")
    add_files_through_dialog(k, ["clip.avi"])
    wait_rows_ready(k, 1)
    check(not status_has_text(k, "drawing-status-added"), "the invitation is gone once a file is added")
    snap = k.probe()
    button = k.control(1028, snap)
    check(not button.enabled, "the profile button is disabled while tasks are listed")
    shot = k.screenshot("drawing-disabled-button")
    inner = Rect(button.rect.left + 2, button.rect.top + 2, button.rect.right - 2, button.rect.bottom - 2)
    colours = set(shot.pixel(x, y) for y in range(inner.top, inner.bottom) for x in range(inner.left, inner.right))
    check(len(colours) >= 4, "the disabled profile button shows its picture (%d colours)" % len(colours))
    # The information panel: its last line ends inside the panel at the default size.
    select_row(k, 0)
    wait_for("the panel", lambda: "clip.avi" in info_text(k), 20, 0.2)
    shot = k.screenshot("drawing-panel")
    panel = k.control(1033).rect
    check(shot.rows_with(Rect(panel.left + 2, panel.bottom - 5, panel.right - 2, panel.bottom - 2), dark) == 0,
          "the information panel's text is not cut at its bottom edge")
    help_panel = k.control(1029).rect
    x, y = k.param_value_point(PARAM_WIDTH)
    k.click(x - 60, y)  # the name column: selects without editing
    wait_for("the help text", lambda: "Output video width" in k.control(1029).text, 20, 0.2)
    shot = k.screenshot("drawing-help")
    check(shot.rows_with(Rect(help_panel.left + 2, help_panel.bottom - 4, help_panel.right - 2,
                              help_panel.bottom - 2), dark) == 0,
          "the parameter description is not cut at the panel's bottom edge")
    resize_main(k, 140, 100)
    check_resized(k, "drawing-resized")

    k.key("Escape")
    k.wait_exit(30)


def case_preview(k):
    """The preview during a sound-only conversion: the one after a video conversion starts
    from a plain area, not the video's last picture."""
    start_with_mkv_and_mp3_tasks(k, "picture.avi", "sound.avi")
    # Cleared before the start: a click after it could land once the sound task had started
    # and clear the selection its row took.
    clear_selection(k)
    k.focus_main()
    k.key("F5")
    # The sound task ends selected (the running row takes the selection): its panel then gives
    # the written file's size instead of the estimate.
    wait_for("both conversions to finish",
             lambda: row_shows(k, k.screenshot("preview-sound-done"), 0, 4, GREEN_DONE) and
             "sound.avi" in info_text(k) and "Output file size:" in info_text(k), 180, 0.5)
    check(preview_plain(k, "preview-sound-done"), "the sound-only conversion shows no old picture in the preview")
    k.key("Escape")
    k.wait_exit(30)


def preview_plain(k, name):
    shot = k.screenshot(name)
    preview = k.control(1016)
    inside = Rect(preview.rect.left + 3, preview.rect.top + 3, preview.rect.right - 3, preview.rect.bottom - 3)
    plain = shot.pixel(*inside.centre())
    return shot.count(inside, lambda p: max(abs(a - b) for a, b in zip(p, plain)) > 24) == 0


def case_order(k):
    out = os.path.join(k.scratch, "out")
    os.makedirs(out, exist_ok=True)
    k.clear_profiles()
    # Profiles written in an order of our own, the defaults by the program at its first start.
    base_settings(k, out, out)
    k.start()
    defaults = k.control(1018).items
    k.key("Escape")
    k.wait_exit(30)
    expected_defaults = ["General AVI", "General MPEG-1", "VCD File", "General MPEG-2", "DVD File", "General MP4",
                         "General 3GP", "General 3G2", "General ASF", "General WMV", "Flash Video", "Flash File",
                         "MKV File", "General WMA", "General WAV", "General MP3", "General M4A"]
    check(defaults == expected_defaults, "the box lists the defaults in their table's order: %s" % defaults)
    folder = k.profiles_folder()
    # User profiles: a copy of a default under other names, written in reverse name order.
    for file_name, name in (("zz_first_written.cpf", "zeta"), ("mm.cpf", "Alpha"), ("aa.cpf", "beta")):
        with open(os.path.join(folder, "AVI_General.cpf")) as f:
            text = f.read().replace("name=General AVI", "name=" + name)
        with open(os.path.join(folder, file_name), "w") as f:
            f.write(text)
    k.start()
    items = k.control(1018).items
    check(items == expected_defaults + ["Alpha", "beta", "zeta"],
          "user profiles follow the defaults by name: %s" % items[len(expected_defaults):])
    k.key("Escape")
    k.wait_exit(30)


def case_capture(k):
    out = os.path.join(k.scratch, "out")
    os.makedirs(out, exist_ok=True)
    base_settings(k, out, out)
    # No device at all: without its sound driver Wine lists no audio input either (there is
    # never a video input here).
    plain_overrides = k.env.get("WINEDLLOVERRIDES", "")
    k.env["WINEDLLOVERRIDES"] = plain_overrides + ";winealsa.drv=d"
    k.start()
    k.open_menu(0)
    k.key("v")  # "Add Capture De&vice"
    box = wait_for("the message box", lambda: k.probe().top("Error"), 30, 0.2)
    text = " ".join(c.text for c in box.children)
    k.screenshot("capture-no-device")
    check("No capture device could be found!" in text, "adding a capture source without a device says so: %s" % text)
    ok = [c for c in box.children if c.cls.lower() == "button" and c.visible]
    k.click_rect(ok[0].rect)
    wait_for("the box to close", lambda: not k.probe().top("Error"), 20, 0.2)
    check("Capture Source" not in info_text(k) and not row_shows(k, k.screenshot("capture-after"), 0, 5, LINK_BLUE),
          "no capture task was added")
    k.key("Escape")
    k.wait_exit(30)

    # An audio input but no video input: the task is added; its device dialog names the
    # missing video device instead of showing an empty list.
    k.env["WINEDLLOVERRIDES"] = plain_overrides
    k.start()
    k.open_menu(0)
    k.key("v")
    wait_rows_ready(k, 1)
    k.focus_main()
    k.key("F5")
    dialog = wait_for("the device dialog", lambda: k.probe().top("Capture Device selection"), 60, 0.2)
    k.screenshot("capture-device-dialog")
    video = [c for c in dialog.children if c.id == 1002][0]
    inputs = [c for c in dialog.children if c.id == 1006][0]
    check(video.items == ["No video capture device found"] and not video.enabled,
          "the video device list says that no device was found (%s)" % video.items)
    check(not inputs.enabled, "the video input list is disabled without a device")
    cancel = [c for c in dialog.children if c.id == 2][0]
    k.click_rect(cancel.rect)
    wait_for("the device dialog to close", lambda: not k.probe().top("Capture Device selection"), 30, 0.2)
    clear_selection(k)
    check(row_ready(k, 0), "the capture task stays ready after the dialog is cancelled")
    k.key("Escape")
    k.wait_exit(30)


def popup_near(k, x, what, deadline_s=20):
    """The popup menu that opens under the menu bar's title at x."""
    menu = wait_for(what, lambda: k.probe().top(cls="#32768"), deadline_s, 0.1)
    return abs(menu.rect.left - x) < 60


def close_popups(k):
    k.key("Escape")
    wait_for("the menu to close", lambda: not k.probe().top(cls="#32768"), 20, 0.1)
    # The bar stays in keyboard mode with its title hot: a click leaves it.
    k.focus_main()


def menu_opens_within(k, title, deadline_s):
    """Clicks a menu title; true once its popup shows, counted from before the click."""
    end = time.monotonic() + deadline_s
    k.click(*title)
    left = end - time.monotonic()
    if left <= 0:
        raise Failure("the click on the menu title took %.1f s" % (deadline_s - left))
    return popup_near(k, title[0], "the menu within %.0f s of the click" % deadline_s, left)


def case_keys(k):
    src, out = fresh_folders(k)
    # A sound-only source under a video profile cannot start: its double click shows the box.
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                    "-t", "3", os.path.join(src, "tone.wav")], check=True, timeout=120)
    ffmpeg_generate(os.path.join(src, "clip.avi"), 4)
    base_settings(k, out, src)
    k.start()
    titles = k.menu_bar_items()

    # Alt with the underlined letter opens that title's menu, whatever control has the keyboard.
    k.key("alt+f")
    check(popup_near(k, titles[0][0], "the File menu"), "Alt+F opens the File menu under its title")
    close_popups(k)
    k.click_rect(k.control(1024).rect, dy=40)  # the task list takes the keyboard
    k.key("alt+h")
    check(popup_near(k, titles[2][0], "the Help menu"), "Alt+H opens the Help menu with the task list focused")
    close_popups(k)
    k.focus_main()
    k.key("alt+s")
    wait_for("the Settings menu", lambda: k.probe().top(cls="#32768"), 20, 0.1)
    k.key("p")
    wait_for("the Preferences dialog", lambda: k.probe().top("Preferences"), 30, 0.2)
    check(True, "Alt+S then P opens Preferences")
    k.key("Escape")
    wait_for("the Preferences dialog to close", lambda: not k.probe().top("Preferences"), 30, 0.2)

    # Preferences opened from its menu and closed by Esc or OK: the next click on a menu title,
    # the one it was opened from (the pointer has not left it), opens that menu at once.
    for closing in ("Esc", "OK"):
        k.click(*titles[1])
        wait_for("the Settings menu", lambda: k.probe().top(cls="#32768"), 20, 0.1)
        k.key("p")
        sheet = wait_for("the Preferences dialog", lambda: k.probe().top("Preferences"), 30, 0.2)
        if closing == "Esc":
            k.key("Escape")
        else:
            k.click_rect([c for c in sheet.children if c.id == 1 and c.text == "OK"][0].rect)
        wait_for("the Preferences dialog to close (%s)" % closing, lambda: not k.probe().top("Preferences"), 30,
                 0.1)
        check(menu_opens_within(k, titles[1], 5.0),
              "after Preferences closed by %s a click on Settings opens its menu" % closing)
        close_popups(k)

    add_files_through_dialog(k, ["tone.wav", "clip.avi"])
    wait_rows_ready(k, 2)

    # Ctrl+A in the parameter editor selects the field's text instead of opening Add Files.
    select_row(k, 1)
    wait_for("the clip's panel", lambda: "clip.avi" in info_text(k), 20, 0.2)
    x, y = k.param_value_point(PARAM_WIDTH)
    k.click(x, y)
    wait_for("the parameter editor", lambda: any(c.cls.lower() == "edit" and c.visible for c in k.probe().main().children
                                                 if c.rect.top >= k.control(1022).rect.top), 20, 0.2)
    k.key("End")  # the opening selection is gone: only Ctrl+A can select the text again
    k.key("ctrl+a")
    k.type("160")
    k.key("Return")
    wait_for("the panel to show a width", lambda: "VIDEO: " in info_text(k) and "clip.avi" in info_text(k), 20, 0.2)
    wait_for("the panel to show the new width", lambda: "VIDEO: 160 x" in info_text(k), 20, 0.2)
    check("VIDEO: 160 x" in info_text(k), "Ctrl+A selected the editor's text: typing replaced it (%s)" %
          info_text(k)[-80:])
    check(not k.probe().top("Add Video files"), "Ctrl+A in the editor opened no Add Files dialog")

    # A double click on the sound-only row: the start fails and says so; the program lives on.
    clear_selection(k)
    k.click_rect(k.cell_rect(0, 1), repeat=2)
    box = wait_for("the error box", lambda: k.probe().top("Error"), 60, 0.2)
    text = " ".join(c.text for c in box.children)
    check("A problem occurred while converting this file!" in text, "the failed start says so: %s" % text[:120])
    k.key("Return")
    wait_for("the error box to close", lambda: not k.probe().top("Error"), 30, 0.2)
    clear_selection(k)
    wait_for("the failed row to show Failed", lambda: row_shows(k, k.screenshot("keys-failed"), 0, 4, RED_FAILED),
             60, 0.5)
    check(k.running(), "the program runs on after the double click and its error box")
    check(row_ready(k, 1), "the double click started no other task")

    # A double click on a ready row converts that task.
    k.click_rect(k.cell_rect(1, 1), repeat=2)
    clear_selection(k)
    wait_for("the clip to be converted", lambda: row_shows(k, k.screenshot("keys-done"), 1, 4, GREEN_DONE), 120, 0.5)
    clip_out = actual_path(os.path.join(out, "clip.avi"))
    rc, text, err = ffprobe(clip_out, "-select_streams", "v:0", "-show_entries", "stream=width")
    check(rc == 0 and "width=160" in text, "the double-clicked task converted with the edited width (%s)" %
          text.strip())
    k.focus_main()
    k.key("Escape")
    check(k.wait_exit(30) == 2, "Esc ends the program")


CASES = {"session": case_session, "preview": case_preview, "params": case_params, "drawing": case_drawing, "order": case_order,
         "capture": case_capture, "keys": case_keys}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in CASES:
        print(__doc__)
        return 2
    case, build = sys.argv[1], sys.argv[2]
    k = Kinovar(build, os.path.join(build, "tests-scratch", "user_" + case))
    try:
        CASES[case](k)
    except Failure as e:
        check(False, str(e))
        try:
            k.screenshot("failure")
        except Exception:  # noqa: BLE001 - the failure is already counted
            pass
    finally:
        k.kill()
    failed = [what for ok, what in checks if not ok]
    print("%d checks, %d failed; shots in %s" % (len(checks), len(failed), k.shots))
    return 1 if failed or not checks else 0


if __name__ == "__main__":
    sys.exit(main())
