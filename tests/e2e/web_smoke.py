#!/usr/bin/env python3
"""Drives the page in headless Chromium as web_smoke.sh drives the Linux program.

    web_smoke.py SITE_FOLDER PROJECT_TO_LOAD OUT_FOLDER

Serves SITE_FOLDER on 127.0.0.1, opens the page at a device pixel ratio of 1, and with the
real pointer and keys: drags a bone, adds a frame by a right click, drags another, makes a
series with the box's own count, saves "walk", exports "out", loads PROJECT_TO_LOAD through the
browser's file chooser and exports "dropped", then loads every seed project of the fuzzing, the
broken ones too, and must come through each. Leaving the page then, with unsaved work, must
ask; opened again without a network, the page must start from its offline copy, and it must
have stored nothing else. OUT_FOLDER receives what the browser downloaded
(walk.kvr, out.zip, dropped.zip) and the editor canvas as the screen shows it at the start and
after the first drag (canvas-start.png, canvas-drag.png). The same canvas at a device pixel ratio
of 2 must be the first picture with every pixel a 2 x 2 block (canvas-start-2x.png), and the
same drag made by a finger there the picture after the mouse's drag (canvas-touch-2x.png).
"""

import base64
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import cdp  # noqa: E402
import serve  # noqa: E402


def canvas_origin(page, gadget=0):
    box = page.evaluate(
        f"(() => {{ const r = document.querySelector('canvas[data-gadget=\"{gadget}\"]')"
        ".getBoundingClientRect(); return [r.left, r.top]; })()")
    return box[0], box[1]


def capture_canvas(page, path):
    """The editor canvas as the screen shows it, in the screen's own pixels."""
    x, y = canvas_origin(page)
    shot = page.send("Page.captureScreenshot", {
        "format": "png", "clip": {"x": x, "y": y, "width": 400, "height": 400, "scale": 1}})
    with open(path, "wb") as out:
        out.write(base64.b64decode(shot["data"]))


def mouse(page, kind, x, y, button="left", buttons=0, count=1):
    page.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": button,
                                           "buttons": buttons, "clickCount": count})


def drag(page, points):
    (x, y), rest = points[0], points[1:]
    mouse(page, "mouseMoved", x, y, "none")
    mouse(page, "mousePressed", x, y, "left", 1)
    time.sleep(0.2)
    for (x, y) in rest:
        mouse(page, "mouseMoved", x, y, "left", 1, 0)
        time.sleep(0.2)
    time.sleep(0.2)
    mouse(page, "mouseReleased", x, y, "left", 0)
    time.sleep(0.3)


def script_seconds(page):
    metrics = page.send("Performance.getMetrics")["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "ScriptDuration")


def check_rest(page):
    """A page at rest runs no script: the loop does not wake, and nothing of the page's is timed."""
    page.send("Performance.enable", {"timeDomain": "timeTicks"})
    first = page.evaluate("kelvaroPage.stats.firstPicture")
    wakes = page.evaluate("kelvaroPage.stats.wakes")
    before = script_seconds(page)
    time.sleep(3)
    spent = script_seconds(page) - before
    woke = page.evaluate("kelvaroPage.stats.wakes") - wakes
    print(f"start until the canvas shows: {first:.0f} ms; at rest for 3 s: {woke} wakes, "
          f"{spent * 1000:.2f} ms of script", file=sys.stderr)
    if woke != 0:
        raise SystemExit(f"the loop woke {woke} times at rest")
    # The figure includes the measurement's own evaluations; a timer at rest would cost more.
    if spent > 0.005:
        raise SystemExit(f"{spent * 1000:.1f} ms of script ran at rest")


def load_each(page, paths):
    """Loads every file through the chooser; boxes that tell of a refusal are closed with Enter.
    The page must come through each: no uncaught exception, no crash, the loop answering."""
    for path in paths:
        page.press_key("o", modifiers=cdp.CTRL)
        page.wait_for("kelvaroPage.openBoxTitle() === 'Projekt laden'", timeout=15)
        page.set_file_input("#kv-open", [path])
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            title = page.evaluate("kelvaroPage.openBoxTitle()")
            if title is None:
                break
            # A box of the page (the chooser is the browser's and shows none).
            if page.evaluate("document.querySelector('.kv-overlay') !== null"):
                page.press_key("Enter")
            time.sleep(0.1)
        else:
            raise SystemExit(f"{os.path.basename(path)}: the page did not come back")
        if page.crashed or page.exceptions:
            raise SystemExit(f"{os.path.basename(path)}: {page.exceptions or 'the page crashed'}")
    # The loop still answers: a new frame reaches the strip.
    rows = page.evaluate("kelvaroPage.stats.wakes")
    page.press_key("N", modifiers=cdp.SHIFT)
    page.wait_for(f"kelvaroPage.stats.wakes > {rows}", timeout=10)


def check_offline_and_storage(page, url):
    """Once opened, the page opens without a network; it stores nothing but that copy."""
    page.wait_for("navigator.serviceWorker.ready.then(() => true)", timeout=30)
    page.send("Network.enable")
    page.send("Network.emulateNetworkConditions", {"offline": True, "latency": 0,
                                                   "downloadThroughput": -1, "uploadThroughput": -1})
    page.navigate(url + "index.html", check_status=False)
    page.wait_for("kelvaroPage.stats.firstPicture !== null", timeout=30)
    page.send("Network.emulateNetworkConditions", {"offline": False, "latency": 0,
                                                   "downloadThroughput": -1, "uploadThroughput": -1})
    stored = page.evaluate("""(async () => ({
        cookies: document.cookie,
        local: localStorage.length,
        session: sessionStorage.length,
        databases: indexedDB.databases ? (await indexedDB.databases()).length : 0,
        caches: await caches.keys(),
    }))()""")
    if stored["cookies"] or stored["local"] or stored["session"] or stored["databases"]:
        raise SystemExit(f"the page stored something of its own: {stored}")
    if len(stored["caches"]) != 1 or not stored["caches"][0].startswith("kelvaro-"):
        raise SystemExit(f"caches other than the program's copy: {stored['caches']}")
    print(f"offline start passed; stored: {stored}", file=sys.stderr)


def wait_idle(page):
    """Until no box is open and the program waits for input again."""
    page.wait_for("kelvaroPage.openBoxTitle() === null", timeout=30)
    time.sleep(0.2)


def answer_name_box(page, title, name):
    page.wait_for(f"kelvaroPage.openBoxTitle() === {title!r}", timeout=15)
    page.type_text(name)
    page.press_key("Enter")


def save_as(page, key, title, name, downloaded, timeout=60):
    """Strg+KEY, NAME into the box TITLE; the browser must download DOWNLOADED."""
    page.press_key(key, modifiers=cdp.CTRL)
    answer_name_box(page, title, name)
    got = page.wait_for_download(timeout=timeout)
    if got != downloaded:
        raise SystemExit(f"{title}: the browser downloaded {got}, not {downloaded}")
    wait_idle(page)


def main():
    site, project, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    with serve.StaticServer(site) as server:
        run(server.url.rstrip("/") + "/", project, out)


def run(url, project, out):
    with cdp.Browser() as browser:
        page = browser.new_page(echo=sys.stderr)
        page.allow_downloads(out)
        page.set_viewport(900, 700, 1)
        page.navigate(url + "index.html")
        page.wait_for("document.querySelector('canvas[data-gadget=\"0\"]') !== null", timeout=30)
        time.sleep(0.5)
        capture_canvas(page, os.path.join(out, "canvas-start.png"))
        cx, cy = canvas_origin(page)
        check_rest(page)
        # A file let go beside the window must not make the browser open it in the page's place.
        kept = page.evaluate("""(() => {
            const files = new DataTransfer();
            files.items.add(new File(['[Image0]'], 'beside.kvr'));
            const drop = new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true });
            document.body.dispatchEvent(drop);
            return drop.defaultPrevented && kelvaroPage.openBoxTitle() === null;
        })()""")
        if not kept:
            raise SystemExit("a file dropped beside the window was left to the browser")

        # The hand of the left arm is at canvas (182, 224).
        drag(page, [(cx + 182, cy + 224), (cx + 250, cy + 200), (cx + 300, cy + 170)])
        capture_canvas(page, os.path.join(out, "canvas-drag.png"))
        # A right click is a new frame; then the other forearm, and the series.
        mouse(page, "mouseMoved", cx + 100, cy + 350, "none")
        mouse(page, "mousePressed", cx + 100, cy + 350, "right", 2)
        mouse(page, "mouseReleased", cx + 100, cy + 350, "right", 0)
        time.sleep(0.5)
        drag(page, [(cx + 218, cy + 224), (cx + 260, cy + 300)])
        page.press_key("B", modifiers=cdp.SHIFT)
        page.wait_for("kelvaroPage.openBoxTitle() === 'Bilderserie erstellen'", timeout=15)
        page.press_key("Enter")
        wait_idle(page)

        save_as(page, "s", "Projekt speichern", "walk", "walk.kvr")
        save_as(page, "e", "Bilder exportieren", "out", "out.zip")

        # The browser's chooser does not open in a test: the file is chosen on its input.
        page.send("Page.setInterceptFileChooserDialog", {"enabled": True})
        page.press_key("o", modifiers=cdp.CTRL)
        page.wait_for("kelvaroPage.openBoxTitle() === 'Projekt laden'", timeout=15)
        page.set_file_input("#kv-open", [project])
        wait_idle(page)
        save_as(page, "e", "Bilder exportieren", "dropped", "dropped.zip")

        # Every seed of the project reader's fuzzing, broken ones too, through the chooser.
        seeds = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz",
                             "corpus", "projects")
        load_each(page, sorted(os.path.join(seeds, name) for name in os.listdir(seeds)))
        print(f"loaded {len(os.listdir(seeds))} seed projects", file=sys.stderr)

        # The new frame of the last step is unsaved work: leaving the page asks first.
        page.set_viewport(900, 700, 2)
        time.sleep(0.5)
        page.navigate(url + "index.html")
        if "beforeunload" not in page.dialog_types:
            raise SystemExit("the page was left with unsaved work without asking")
        # At twice the density each picture pixel is a block of 2 x 2 screen pixels.
        page.wait_for("document.querySelector('canvas[data-gadget=\"0\"]') !== null", timeout=30)
        time.sleep(0.5)
        capture_canvas(page, os.path.join(out, "canvas-start-2x.png"))
        # A finger drags the hand along the mouse's path: the same pose, in 2 x 2 blocks.
        cx, cy = canvas_origin(page)
        page.touch_start(cx + 182, cy + 224)
        for (x, y) in [(cx + 250, cy + 200), (cx + 300, cy + 170)]:
            time.sleep(0.2)
            page.touch_move(x, y)
        time.sleep(0.4)
        page.touch_end()
        time.sleep(0.4)
        capture_canvas(page, os.path.join(out, "canvas-touch-2x.png"))
        check_offline_and_storage(page, url)
        # Leaving after the finger's drag asked again; the offline start, with nothing unsaved,
        # is left without a question.
        page.navigate(url + "index.html")
        page.wait_for("kelvaroPage.stats.firstPicture !== null", timeout=30)
        if page.dialog_types.count("beforeunload") != 2:
            raise SystemExit(f"questions on leaving: {page.dialog_types}")
        errors = [m for m in page.console if m.level == "error"] if hasattr(page, "console") else []
        if errors:
            raise SystemExit(f"the page reported errors: {[m.text for m in errors]}")


if __name__ == "__main__":
    main()
