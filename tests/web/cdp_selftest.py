"""Checks the browser test tooling against the pages in fixtures/.

    python3 tests/web/cdp_selftest.py [-v] [TestClass[.test]]

Needs Debian's chromium. Exits non-zero when any check fails.
"""

import concurrent.futures
import io
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
sys.path.insert(0, HERE)

from cdp import ALT, CTRL, SHIFT, Browser, CDPError, CDPTimeout, JavaScriptError  # noqa: E402
from serve import StaticServer  # noqa: E402

# Where fixtures/index.html puts things, in CSS pixels of the viewport.
PAD_LEFT, PAD_TOP = 20, 30
PAD_COLOUR = (200, 30, 60)

server = None
browser = None


def setUpModule():
    global server, browser
    server = StaticServer(FIXTURES)
    browser = Browser(timeout=5)  # a fault here should fail fast, not sit out 30 s


def tearDownModule():
    browser.close()
    server.close()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def running_processes():
    """(pid, process group, command line) of every process not yet a zombie."""
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                argv = cmdline.read().split(b"\0")[:-1]
        except OSError:
            continue  # ended while we looked
        if fields[0] != "Z":
            yield int(entry), int(fields[2]), [a.decode(errors="replace") for a in argv]


def png_pixels(data, row_count=None):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG.

    Only the first `row_count` rows are decoded, if given: this is slow."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and not interlace, header
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height if row_count is None else min(row_count, height)):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                pick = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pick) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


class FixturePage(unittest.TestCase):
    """Each test gets its own tab on fixtures/index.html."""

    def setUp(self):
        self.page = browser.new_page()
        self.page.navigate(server.url + "index.html")

    def tearDown(self):
        self.page.close()

    def seen(self, what):
        return self.page.evaluate(f"seen.{what}")


class ServerTest(unittest.TestCase):
    def fetch(self, name, base=None):
        with urllib.request.urlopen((base or server.url) + name, timeout=5) as reply:
            return reply.headers, reply.read()

    def test_types_are_the_ones_browsers_insist_on(self):
        expected = {
            "empty.wasm": "application/wasm",
            "fixture.js": "text/javascript",
            "index.html": "text/html",
            "data.json": "application/json",
            "app.webmanifest": "application/manifest+json",
        }
        for name, kind in expected.items():
            with self.subTest(name=name):
                headers, body = self.fetch(name)
                self.assertEqual(headers.get_content_type(), kind)
                with open(os.path.join(FIXTURES, name), "rb") as original:
                    self.assertEqual(body, original.read())

    def test_no_isolation_or_cache_headers(self):
        headers, _ = self.fetch("index.html")
        for name in ("Cross-Origin-Opener-Policy", "Cross-Origin-Embedder-Policy",
                     "Cross-Origin-Resource-Policy", "Cache-Control",
                     "Access-Control-Allow-Origin"):
            self.assertNotIn(name, headers)

    def test_missing_file_and_escape_are_not_found(self):
        for name in ("nothing-here.wasm", "../cdp.py", "%2e%2e/cdp.py"):
            with self.subTest(name=name):
                with self.assertRaises(urllib.error.HTTPError) as caught:
                    self.fetch(name)
                self.assertEqual(caught.exception.code, 404)

    def test_given_port_is_used(self):
        port = free_port()
        with StaticServer(FIXTURES, port) as own:
            self.assertEqual(own.port, port)
            self.assertEqual(own.url, f"http://127.0.0.1:{port}/")
            _, body = self.fetch("data.json", own.url)
            self.assertEqual(json.loads(body)["figures"], 2)

    def test_command_line_prints_a_working_address(self):
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "serve.py"), FIXTURES],
                                stdout=subprocess.PIPE, text=True)
        try:
            line = proc.stdout.readline()
            url = line.split(" at ")[1].split()[0]
            _, body = self.fetch("empty.wasm", url)
            self.assertEqual(body, b"\0asm\1\0\0\0")
        finally:
            proc.terminate()
            proc.wait(5)
            proc.stdout.close()


class EvaluateTest(FixturePage):
    def test_values_come_back_as_python_values(self):
        self.assertEqual(self.page.evaluate("({a: [1, 'two', null], b: true})"),
                         {"a": [1, "two", None], "b": True})
        self.assertIsNone(self.page.evaluate("undefined"))
        self.assertEqual(self.page.evaluate("2 ** 60"), 2 ** 60)
        self.assertEqual(self.page.evaluate("-Infinity"), float("-inf"))
        self.assertEqual(self.page.evaluate("12345678901234567890n"), 12345678901234567890)
        self.assertEqual(self.page.evaluate("'t\\u00e9st \\u2713'"), "tést ✓")

    def test_promises_are_awaited(self):
        self.assertEqual(
            self.page.evaluate("new Promise(r => setTimeout(() => r(42), 50))"), 42)
        self.assertTrue(self.page.evaluate("wasmStreams()"))

    def test_throw_and_rejection_raise_with_the_message(self):
        with self.assertRaisesRegex(JavaScriptError, "Error: boom"):
            self.page.evaluate("throw new Error('boom')")
        with self.assertRaisesRegex(JavaScriptError, "TypeError: no such thing"):
            self.page.evaluate("Promise.reject(new TypeError('no such thing'))")
        with self.assertRaisesRegex(JavaScriptError, "ReferenceError"):
            self.page.evaluate("notDefinedAnywhere + 1")

    def test_a_promise_that_never_settles_times_out_and_the_page_still_answers(self):
        start = time.monotonic()
        with self.assertRaisesRegex(CDPTimeout, "Runtime.evaluate"):
            self.page.evaluate("new Promise(() => {})", timeout=0.3)
        self.assertLess(time.monotonic() - start, 2)
        self.assertEqual(self.page.evaluate("6 * 7"), 42)

    def test_alert_does_not_block_the_page(self):
        self.assertEqual(self.page.evaluate("alert('hello'); confirm('sure?') ? 1 : 2"), 1)
        self.assertEqual(self.page.dialogs, ["hello", "sure?"])


class NavigateTest(unittest.TestCase):
    def setUp(self):
        self.page = browser.new_page()

    def tearDown(self):
        self.page.close()

    def test_returns_after_the_load_event(self):
        self.page.navigate(server.url + "index.html")
        self.assertEqual(self.page.evaluate("document.readyState"), "complete")
        self.assertEqual(self.page.evaluate("typeof seen"), "object")
        self.page.navigate(server.url + "exit.html")
        self.assertEqual(self.page.evaluate("document.title"), "Kelvaro exit status fixture")

    def test_missing_page_raises_with_its_status(self):
        with self.assertRaisesRegex(CDPError, "HTTP status 404"):
            self.page.navigate(server.url + "missing.html")
        self.page.navigate(server.url + "missing.html", check_status=False)

    def test_unreachable_address_raises(self):
        with self.assertRaisesRegex(CDPError, "ERR_CONNECTION_REFUSED"):
            self.page.navigate(f"http://127.0.0.1:{free_port()}/")


class ConsoleTest(unittest.TestCase):
    def setUp(self):
        self.echo = io.StringIO()
        self.errors = io.StringIO()
        self.page = browser.new_page(echo=self.echo, echo_errors=self.errors)
        self.page.navigate(server.url + "index.html")

    def tearDown(self):
        self.page.close()

    def test_long_output_arrives_complete_and_in_order(self):
        self.page.evaluate("for (let i = 0; i < 5000; ++i)"
                           " (i % 3 ? console.log : console.error)('n ' + i)")
        expected = [f"n {i}" for i in range(5000)]
        self.assertEqual([m.text for m in self.page.console], expected)
        self.assertEqual(self.page.console[0].level, "error")
        self.assertEqual(self.page.console[1].level, "log")
        self.assertEqual(self.echo.getvalue().splitlines(), expected)

    def test_arguments_are_joined_as_the_console_shows_them(self):
        self.page.evaluate("console.warn('a', 1, true, null, undefined, 'é', [1, 2])")
        message = self.page.console[-1]
        self.assertEqual(message.level, "warning")
        self.assertEqual(message.text, "a 1 true null undefined é Array(2)")

    def test_uncaught_exceptions_and_rejections_are_collected(self):
        self.page.evaluate("setTimeout(() => { throw new Error('late one') }, 0);"
                           "Promise.reject(new Error('nobody caught'));"
                           "new Promise(r => setTimeout(r, 50))")
        self.assertEqual(len(self.page.exceptions), 2, self.page.exceptions)
        self.assertIn("nobody caught", "".join(self.page.exceptions))
        self.assertIn("Error: late one", "".join(self.page.exceptions))
        self.assertIn("late one", self.errors.getvalue())


class WaitForTest(FixturePage):
    def test_returns_the_truthy_value_once_it_appears(self):
        self.page.evaluate("setTimeout(() => window.ready = 'yes', 200)")
        start = time.monotonic()
        self.assertEqual(self.page.wait_for("window.ready", timeout=5), "yes")
        self.assertGreater(time.monotonic() - start, 0.15)

    def test_times_out_naming_the_expression(self):
        start = time.monotonic()
        with self.assertRaisesRegex(CDPTimeout, "window.never.*stayed None"):
            self.page.wait_for("window.never", timeout=0.3)
        self.assertLess(time.monotonic() - start, 2)


class MouseTest(FixturePage):
    def pointer(self):
        return [(e["type"], e["x"], e["y"], e["buttons"]) for e in self.seen("pointer")]

    def test_click_lands_on_the_css_pixel(self):
        self.page.click(PAD_LEFT + 100, PAD_TOP + 50)
        self.assertEqual(self.pointer(), [("pointermove", 100, 50, 0),
                                          ("pointerdown", 100, 50, 1),
                                          ("pointerup", 100, 50, 0)])
        self.assertEqual(self.seen("clicks"), [{"x": 100, "y": 50, "detail": 1}])
        self.assertEqual(self.seen("pointer")[1]["pointerType"], "mouse")

    def test_drag_holds_the_button_through_the_moves(self):
        self.page.mouse_press(PAD_LEFT + 10, PAD_TOP + 20)
        self.page.mouse_move(PAD_LEFT + 110, PAD_TOP + 70)
        self.page.mouse_move(PAD_LEFT + 210, PAD_TOP + 120)
        self.page.mouse_release(PAD_LEFT + 210, PAD_TOP + 120)
        self.page.mouse_move(PAD_LEFT + 5, PAD_TOP + 5)
        self.assertEqual(self.pointer(), [("pointerdown", 10, 20, 1),
                                          ("pointermove", 110, 70, 1),
                                          ("pointermove", 210, 120, 1),
                                          ("pointerup", 210, 120, 0),
                                          ("pointermove", 5, 5, 0)])

    def test_double_click_counts(self):
        self.page.click(PAD_LEFT + 40, PAD_TOP + 40, click_count=2)
        self.assertEqual([c["detail"] for c in self.seen("clicks")], [1, 2, "dbl"])

    def test_touch_drag_reports_touches_and_touch_pointers(self):
        self.page.touch_drag(PAD_LEFT + 10, PAD_TOP + 10, PAD_LEFT + 210, PAD_TOP + 110, steps=4)
        touches = [(t["type"], t["x"], t["y"]) for t in self.seen("touches")]
        self.assertEqual(touches, [("touchstart", 10, 10), ("touchmove", 60, 35),
                                   ("touchmove", 110, 60), ("touchmove", 160, 85),
                                   ("touchmove", 210, 110), ("touchend", 210, 110)])
        kinds = {e["pointerType"] for e in self.seen("pointer")}
        self.assertEqual(kinds, {"touch"})


class ViewportTest(FixturePage):
    def test_scale_factor_multiplies_pixels_not_coordinates(self):
        self.page.set_viewport(500, 400, 2)
        self.assertEqual(self.page.evaluate("[innerWidth, innerHeight, devicePixelRatio]"),
                         [500, 400, 2])
        self.page.click(PAD_LEFT + 100, PAD_TOP + 50)
        self.assertEqual(self.seen("clicks"), [{"x": 100, "y": 50, "detail": 1}])

        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "shot.png")
            data = self.page.screenshot(path)
            with open(path, "rb") as written:
                self.assertEqual(written.read(), data)
        width, height, rows = png_pixels(data, 2 * PAD_TOP + 2)
        self.assertEqual((width, height), (1000, 800))
        # The canvas's corner is at twice its CSS offset in device pixels.
        self.assertEqual(rows[2 * PAD_TOP][2 * PAD_LEFT], PAD_COLOUR)
        self.assertEqual(rows[2 * PAD_TOP + 1][2 * PAD_LEFT + 799], PAD_COLOUR)
        self.assertNotEqual(rows[2 * PAD_TOP - 1][2 * PAD_LEFT], PAD_COLOUR)
        self.assertNotEqual(rows[2 * PAD_TOP][2 * PAD_LEFT - 1], PAD_COLOUR)
        self.assertNotEqual(rows[2 * PAD_TOP][2 * PAD_LEFT + 800], PAD_COLOUR)


class KeyboardTest(FixturePage):
    def keys(self):
        return [(k["key"], k["code"], k["keyCode"], k["ctrlKey"], k["shiftKey"], k["altKey"])
                for k in self.seen("keys")]

    def test_letters_with_modifiers(self):
        self.page.press_key("z", modifiers=CTRL)
        self.page.press_key("Z", modifiers=CTRL | SHIFT)
        self.page.press_key("s", modifiers=ALT)
        self.page.press_key("7")
        self.assertEqual(self.keys(), [("z", "KeyZ", 90, True, False, False),
                                       ("Z", "KeyZ", 90, True, True, False),
                                       ("s", "KeyS", 83, False, False, True),
                                       ("7", "Digit7", 55, False, False, False)])

    def test_named_keys(self):
        for key in ("Enter", "Escape", "Delete", "Backspace", "ArrowLeft", "F2"):
            self.page.press_key(key)
        self.assertEqual([k[:3] for k in self.keys()],
                         [("Enter", "Enter", 13), ("Escape", "Escape", 27),
                          ("Delete", "Delete", 46), ("Backspace", "Backspace", 8),
                          ("ArrowLeft", "ArrowLeft", 37), ("F2", "F2", 113)])

    def test_keys_type_into_the_focus_unless_a_shortcut(self):
        self.page.evaluate("document.getElementById('text').focus()")
        for key in "ab":
            self.page.press_key(key)
        self.page.press_key("c", modifiers=CTRL)
        self.page.press_key("D", modifiers=SHIFT)
        self.page.press_key("ArrowLeft")
        self.page.press_key("Backspace")
        self.page.type_text("é✓ x")
        self.assertEqual(self.page.evaluate("document.getElementById('text').value"),
                         "aé✓ xD")
        self.assertEqual(self.seen("keys")[0]["target"], "text")


class FileInputTest(FixturePage):
    def test_page_reads_the_chosen_files_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            contents = {"every-byte.bin": bytes(range(256)) * 3,
                        "random.kelvaro": os.urandom(1000),
                        "empty.txt": b""}
            paths = []
            for name, data in contents.items():
                paths.append(os.path.join(folder, name))
                with open(paths[-1], "wb") as out:
                    out.write(data)
            self.page.set_file_input("#file", paths)
            report = self.page.wait_for("seen.files", timeout=5)
        self.assertEqual([f["name"] for f in report], list(contents))
        for entry in report:
            with self.subTest(name=entry["name"]):
                self.assertEqual(bytes.fromhex(entry["hex"]), contents[entry["name"]])
                self.assertEqual(entry["size"], len(contents[entry["name"]]))

    def test_unknown_selector_raises(self):
        with self.assertRaisesRegex(CDPError, "#nothing"):
            self.page.set_file_input("#nothing", [__file__])


class DownloadTest(FixturePage):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.TemporaryDirectory()
        browser.allow_downloads(self.folder.name)

    def tearDown(self):
        super().tearDown()
        self.folder.cleanup()

    def click_download(self, data, name):
        self.page.evaluate(f"window.downloadBytes = {list(data)};"
                           f"window.downloadName = {json.dumps(name)}")
        box = self.page.evaluate("(() => { const r = document.getElementById('download')"
                                 ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height] })()")
        self.page.click(box[0] + box[2] / 2, box[1] + box[3] / 2)

    def test_clicked_blobs_are_saved_byte_for_byte_and_reported_once(self):
        first, second = bytes(range(256)) + os.urandom(5000), os.urandom(300)
        self.click_download(first, "figure.kelvaro")
        self.assertEqual(browser.wait_for_download(10), "figure.kelvaro")
        self.click_download(second, "second.bin")
        self.assertEqual(self.page.wait_for_download(10), "second.bin")
        for name, data in (("figure.kelvaro", first), ("second.bin", second)):
            with open(os.path.join(self.folder.name, name), "rb") as saved:
                self.assertEqual(saved.read(), data)
        start = time.monotonic()
        with self.assertRaises(CDPTimeout):
            browser.wait_for_download(0.3)
        self.assertLess(time.monotonic() - start, 2)


class BrowserLifecycleTest(unittest.TestCase):
    def test_close_ends_the_browser_and_removes_its_profile(self):
        with Browser() as own:
            workdir, pid = own._workdir, own.pid
            own.new_page().navigate(server.url + "index.html")
            self.assertTrue(os.path.isdir(workdir))
        self.assertFalse(os.path.exists(workdir))
        self.assertEqual([p for p, group, _ in running_processes() if group == pid], [])
        with self.assertRaisesRegex(CDPError, "closed"):
            own.send("Browser.getVersion")

    def test_a_dead_browser_is_an_error_not_a_hang(self):
        with Browser() as own:
            page = own.new_page()
            os.killpg(own.pid, 9)
            start = time.monotonic()
            with self.assertRaisesRegex(CDPError, "DevTools pipe|browser is gone"):
                page.evaluate("new Promise(() => {})", timeout=20)
            self.assertLess(time.monotonic() - start, 5)
            with self.assertRaises(CDPError):
                page.wait_for("true", timeout=20)

    def test_a_browser_that_never_answers_is_an_error_and_is_ended(self):
        with tempfile.TemporaryDirectory() as folder:
            silent = os.path.join(folder, "silent-browser")
            # A length of sleep no other process will have, to look for it after.
            seconds = f"60.{os.getpid()}"
            with open(silent, "w") as script:
                script.write(f"#!/bin/sh\necho starting quietly >&2\nexec sleep {seconds}\n")
            os.chmod(silent, 0o755)
            start = time.monotonic()
            with self.assertRaisesRegex(CDPTimeout, "did not start(.|\n)*starting quietly"):
                Browser(executable=silent, timeout=0.5)
            self.assertLess(time.monotonic() - start, 3)
        self.assertEqual([p for p, _, argv in running_processes() if argv == ["sleep", seconds]],
                         [])

    def test_a_refused_command_names_itself(self):
        with self.assertRaisesRegex(CDPError, "No.Such.method|wasn't found"):
            browser.send("No.Such")


class RunPageTest(unittest.TestCase):
    # Each run is a browser of its own; started together, they cost one wait.
    RUNS = {
        "long": (FIXTURES, "--page", "exit.html", "--args", "--lines=3000", "--status=7"),
        "address": ("{url}exit.html", "--args", "--status=0", "a b&c"),
        "throw": (FIXTURES, "--page", "exit.html", "--args", "--throw"),
        "range": (FIXTURES, "--page", "exit.html", "--args", "--status=256"),
        "silent": (FIXTURES, "--page", "exit.html", "--timeout", "0.5", "--args", "--hang"),
        "missing": (FIXTURES, "--page", "missing.html"),
    }

    @classmethod
    def setUpClass(cls):
        def run(args):
            start = time.monotonic()
            args = [a.format(url=server.url) for a in args]
            done = subprocess.run([sys.executable, os.path.join(HERE, "run_page.py"), *args],
                                  capture_output=True, text=True, timeout=60)
            return done, time.monotonic() - start

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            futures = {name: pool.submit(run, args) for name, args in cls.RUNS.items()}
            cls.done = {name: future.result() for name, future in futures.items()}

    def test_long_output_and_the_pages_status(self):
        done, _ = self.done["long"]
        self.assertEqual(done.returncode, 7, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[0], 'args ["--lines=3000","--status=7"]')
        self.assertEqual(lines[1:-1], [f"line {i} ✓" for i in range(3000)])
        self.assertEqual(lines[-1], "done")

    def test_an_address_instead_of_a_folder(self):
        done, _ = self.done["address"]
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines(), ['args ["--status=0","a b&c"]', "done"])

    def test_uncaught_exception_fails(self):
        done, _ = self.done["throw"]
        self.assertEqual(done.returncode, 1)
        self.assertIn("uncaught exception in the page: Uncaught Error: fixture failure",
                      done.stderr)

    def test_a_status_out_of_range_fails(self):
        done, _ = self.done["range"]
        self.assertEqual(done.returncode, 1)
        self.assertIn("kelvaroExitStatus is 256", done.stderr)

    def test_silence_times_out(self):
        done, seconds = self.done["silent"]
        self.assertEqual(done.returncode, 124)
        self.assertIn("set no kelvaroExitStatus within 0.5 s", done.stderr)
        self.assertLess(seconds, 10)

    def test_a_missing_page_fails_at_once(self):
        done, seconds = self.done["missing"]
        self.assertEqual(done.returncode, 125)
        self.assertIn("HTTP status 404", done.stderr)
        self.assertLess(seconds, 10)


if __name__ == "__main__":
    unittest.main()
