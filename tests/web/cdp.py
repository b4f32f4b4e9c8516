"""Drive Debian's headless Chromium over its DevTools pipe, for Kelvaro's browser tests.

Chromium started with --remote-debugging-pipe reads commands on its fd 3 and
writes replies and events on its fd 4, each message JSON ended by a NUL byte.
The pipe needs no port, so parallel test runs never fight over one, and the
browser goes away with the pipe instead of lingering on a socket.

    with Browser() as browser:
        page = browser.new_page(echo=sys.stdout)
        page.navigate(url)
        page.click(120, 80)
        assert page.evaluate("window.clicks") == 1

Every wait has a deadline: a page or browser that stops answering becomes a
CDPTimeout naming what was awaited, never a stuck test.
"""

import base64
import fcntl
import itertools
import json
import math
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ALT = 1
CTRL = 2
META = 4
SHIFT = 8

DEFAULT_TIMEOUT = 30.0

# Started in place of Chromium itself: it moves our pipe ends onto fds 3 and 4
# and execs the browser. Doing this in a preexec_fn would not be safe once the
# caller has threads (the static server runs in one), and sh(1) cannot name
# descriptors above 9.
_FD_SHIM = (
    "import os,sys\n"
    "r,w=int(sys.argv[1]),int(sys.argv[2])\n"
    "os.dup2(r,3);os.dup2(w,4);os.close(r);os.close(w)\n"
    "os.execvp(sys.argv[3],sys.argv[3:])\n"
)


class CDPError(Exception):
    """The browser refused a command, went away, or a page misbehaved."""


class CDPTimeout(CDPError):
    """Something awaited in the browser did not happen in time."""


class JavaScriptError(CDPError):
    """An evaluated expression threw, or its promise was rejected."""


def find_chromium():
    path = os.environ.get("KELVARO_CHROMIUM") or shutil.which("chromium")
    if not path:
        raise CDPError(
            "chromium not found; install Debian's package: "
            "apt-get install -y --no-install-recommends chromium"
        )
    return path


def _high_fd(fd):
    # Above every descriptor the shim could clobber while moving the pair.
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return moved


def _remote_object_text(obj):
    if "value" in obj:
        value = obj["value"]
        if isinstance(value, str):
            return value
        return json.dumps(value)
    if "unserializableValue" in obj:
        return obj["unserializableValue"]
    if obj.get("type") == "undefined":
        return "undefined"
    return obj.get("description", obj.get("type", ""))


def _unserializable(text):
    if text == "NaN":
        return math.nan
    if text == "Infinity":
        return math.inf
    if text == "-Infinity":
        return -math.inf
    if text == "-0":
        return -0.0
    if text.endswith("n"):
        return int(text[:-1])
    return text


def exception_text(details):
    """The message a person would see in the console for exceptionDetails."""
    exc = details.get("exception") or {}
    description = exc.get("description") or (
        _remote_object_text(exc) if exc else ""
    )
    text = details.get("text", "Uncaught")
    if description:
        text = f"{text} {description}" if text else description
    if not exc.get("description") and details.get("url"):
        text += f" ({details['url']}:{details.get('lineNumber', 0) + 1})"
    return text


class ConsoleMessage:
    __slots__ = ("level", "text")

    def __init__(self, level, text):
        self.level = level
        self.text = text

    def __repr__(self):
        return f"ConsoleMessage({self.level!r}, {self.text!r})"


class _Reply:
    __slots__ = ("done", "message")

    def __init__(self):
        self.done = threading.Event()
        self.message = None


class Browser:
    """One headless Chromium with a fresh profile, removed again on close."""

    def __init__(self, executable=None, extra_args=(), timeout=DEFAULT_TIMEOUT):
        self.timeout = timeout
        self._ids = itertools.count(1)
        self._replies = {}
        self._lock = threading.Lock()
        self._write_lock = threading.Lock()
        self._sessions = {}
        self._gone = None
        self._downloads = {}
        self._finished_downloads = []
        self._download_cond = threading.Condition(self._lock)
        self._download_folder = None
        self._proc = None
        self._closing = False
        self._workdir = tempfile.mkdtemp(prefix="kelvaro-chromium-")
        self._stderr_path = os.path.join(self._workdir, "chromium.log")
        try:
            self._launch(executable or find_chromium(), list(extra_args))
        except BaseException:
            self.close()
            raise

    # -- process and pipe -------------------------------------------------

    def _launch(self, executable, extra_args):
        profile = os.path.join(self._workdir, "profile")
        os.mkdir(profile)
        args = [
            executable,
            "--headless=new",
            "--remote-debugging-pipe",
            "--no-first-run",
            "--no-default-browser-check",
            f"--user-data-dir={profile}",
            # The same software rasteriser on every machine, whatever GPU a
            # developer has, so that screenshots compare.
            "--disable-gpu",
        ]
        if os.geteuid() == 0:
            # Chromium refuses to start its sandbox as root.
            args.append("--no-sandbox")
        args += extra_args
        args.append("about:blank")

        cmd_read, cmd_write = map(_high_fd, os.pipe())
        out_read, out_write = map(_high_fd, os.pipe())
        try:
            with open(self._stderr_path, "wb") as log:
                self._proc = subprocess.Popen(
                    [sys.executable, "-I", "-S", "-c", _FD_SHIM,
                     str(cmd_read), str(out_write)] + args,
                    pass_fds=(cmd_read, out_write),
                    stdin=subprocess.PIPE,
                    stdout=log,
                    stderr=log,
                    # Its own process group, so close() can end the renderers
                    # and helpers with it and nothing else.
                    start_new_session=True,
                )
        finally:
            os.close(cmd_read)
            os.close(out_write)
        self._proc.stdin.close()
        self._cmd = cmd_write
        self._out = out_read
        os.set_blocking(self._cmd, False)
        self._reader = threading.Thread(
            target=self._read_loop, name="cdp-reader", daemon=True
        )
        self._reader.start()
        try:
            self.version = self.send("Browser.getVersion")
        except CDPTimeout as err:
            tail = self.stderr_tail(8)
            raise CDPTimeout(f"Chromium did not start: {err}; its last output:\n{tail}") from None
        except CDPError as err:
            raise CDPError(f"Chromium did not start: {err}") from None

    def stderr_tail(self, lines=20):
        try:
            with open(self._stderr_path, "rb") as log:
                text = log.read().decode("utf-8", "replace")
        except OSError:
            return ""
        return "\n".join(text.splitlines()[-lines:])

    def _read_loop(self):
        # Only the new chunk is searched for the end of a message: a
        # screenshot is megabytes long.
        pending = bytearray()
        try:
            while True:
                chunk = os.read(self._out, 1 << 20)
                if not chunk:
                    break
                start = 0
                while (end := chunk.find(b"\0", start)) >= 0:
                    pending += chunk[start:end]
                    self._dispatch(json.loads(pending))
                    pending = bytearray()
                    start = end + 1
                pending += chunk[start:]
        except Exception as err:  # a broken message must not hang the waiters
            self._set_gone(f"DevTools reader failed: {err!r}")
            return
        if self._closing:
            self._set_gone("browser was closed")
            return
        code = self._proc.poll()
        detail = "browser closed the DevTools pipe"
        if code is not None:
            detail += f" (exit status {code})"
        tail = self.stderr_tail(8)
        self._set_gone(detail + (f"; its last output:\n{tail}" if tail else ""))

    def _set_gone(self, reason):
        with self._lock:
            if self._gone is None:
                self._gone = reason
            waiting = list(self._replies.values())
            self._replies.clear()
            self._download_cond.notify_all()
        for reply in waiting:
            reply.done.set()
        for page in list(self._sessions.values()):
            page._browser_gone()

    def _dispatch(self, message):
        if "id" in message:
            with self._lock:
                reply = self._replies.pop(message["id"], None)
            if reply is not None:  # otherwise its sender gave up waiting
                reply.message = message
                reply.done.set()
            return
        method = message.get("method", "")
        params = message.get("params", {})
        session = message.get("sessionId")
        if session is not None:
            page = self._sessions.get(session)
            if page is not None:
                page._on_event(method, params)
        elif method.startswith("Browser.download"):
            self._on_download(method, params)
        elif method == "Target.detachedFromTarget":
            page = self._sessions.pop(params.get("sessionId"), None)
            if page is not None:
                page._detached("page was detached (closed or crashed)")

    def _write(self, data, deadline):
        view = memoryview(data)
        while view:
            try:
                written = os.write(self._cmd, view)
                view = view[written:]
            except BlockingIOError:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise CDPTimeout("browser stopped reading commands") from None
                select.select([], [self._cmd], [], left)
            except (BrokenPipeError, OSError) as err:
                raise CDPError(f"browser is gone: {self._gone or err}") from None

    def post(self, method, params=None, session_id=None):
        """Sends a command without waiting for its reply.

        For the reader thread, which must never wait on itself."""
        message = {"id": next(self._ids), "method": method, "params": params or {}}
        if session_id:
            message["sessionId"] = session_id
        with self._write_lock:
            self._write(json.dumps(message).encode() + b"\0",
                        time.monotonic() + self.timeout)

    def send(self, method, params=None, session_id=None, timeout=None):
        """Sends a command and returns its result, raising on an error reply."""
        timeout = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        ident = next(self._ids)
        message = {"id": ident, "method": method, "params": params or {}}
        if session_id:
            message["sessionId"] = session_id
        reply = _Reply()
        with self._lock:
            if self._gone is not None:
                raise CDPError(f"{method}: {self._gone}")
            self._replies[ident] = reply
        try:
            with self._write_lock:
                self._write(json.dumps(message).encode() + b"\0", deadline)
            if not reply.done.wait(max(0.0, deadline - time.monotonic())):
                raise CDPTimeout(f"{method}: no reply within {timeout:g} s")
        finally:
            with self._lock:
                self._replies.pop(ident, None)
        if reply.message is None:
            raise CDPError(f"{method}: {self._gone}")
        if "error" in reply.message:
            error = reply.message["error"]
            text = error.get("message", "error")
            if error.get("data"):
                text += f" ({error['data']})"
            raise CDPError(f"{method}: {text}")
        return reply.message.get("result", {})

    # -- pages ------------------------------------------------------------

    def new_page(self, url="about:blank", echo=None, echo_errors=None):
        """Opens a tab; console text goes to `echo`, page errors to `echo_errors`."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send(
            "Target.attachToTarget", {"targetId": target, "flatten": True}
        )["sessionId"]
        page = Page(self, target, session, echo, echo_errors)
        self._sessions[session] = page
        page._enable()
        if url != "about:blank":
            page.navigate(url)
        return page

    # -- downloads --------------------------------------------------------

    def allow_downloads(self, folder):
        """Saves downloads into `folder` under the names the pages suggest.

        Downloads that finished before this call are forgotten."""
        folder = os.path.abspath(folder)
        os.makedirs(folder, exist_ok=True)
        self.send(
            "Browser.setDownloadBehavior",
            {"behavior": "allow", "downloadPath": folder, "eventsEnabled": True},
        )
        with self._lock:
            self._finished_downloads.clear()
        self._download_folder = folder

    def _on_download(self, method, params):
        with self._lock:
            guid = params.get("guid")
            if method == "Browser.downloadWillBegin":
                self._downloads[guid] = {"name": params.get("suggestedFilename"),
                                         "url": params.get("url")}
            elif method == "Browser.downloadProgress":
                state = params.get("state")
                if state in ("completed", "canceled"):
                    entry = self._downloads.setdefault(guid, {"name": None})
                    entry["state"] = state
                    entry["path"] = params.get("filePath")
                    self._finished_downloads.append(entry)
                    self._download_cond.notify_all()

    def wait_for_download(self, timeout=None):
        """Returns the file name of the next download to finish.

        Each finished download is returned once, in the order they finished."""
        if self._download_folder is None:
            raise CDPError("wait_for_download: call allow_downloads first")
        timeout = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        with self._lock:
            while not self._finished_downloads:
                if self._gone is not None:
                    raise CDPError(f"wait_for_download: {self._gone}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise CDPTimeout(f"no download finished within {timeout:g} s")
                self._download_cond.wait(left)
            entry = self._finished_downloads.pop(0)
        if entry["state"] != "completed":
            raise CDPError(f"download of {entry['name']!r} was canceled")
        # Where Chromium says it put the bytes, should it not have used the
        # suggested name.
        if entry.get("path"):
            return os.path.basename(entry["path"])
        return entry["name"]

    # -- shutdown ---------------------------------------------------------

    def close(self, timeout=5.0):
        """Asks the browser to quit, kills it if it will not, removes the profile."""
        proc = self._proc
        self._closing = True
        asked = False
        # One that never answered would not answer this either.
        if proc is not None and self._gone is None and hasattr(self, "version"):
            try:
                self.send("Browser.close", timeout=timeout)
                asked = True
            except CDPError:
                pass
        if proc is not None:
            if asked:
                try:
                    proc.wait(timeout)
                except subprocess.TimeoutExpired:
                    pass
            try:
                # The browser's own group: renderers it left behind, not ours.
                os.killpg(proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                proc.wait(timeout)
            except subprocess.TimeoutExpired:
                pass
        reader = getattr(self, "_reader", None)
        if reader is not None:
            reader.join(timeout)
        for name in ("_cmd", "_out"):
            fd = getattr(self, name, None)
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
                setattr(self, name, None)
        self._proc = None
        if self._gone is None:
            self._gone = "browser was closed"
        shutil.rmtree(self._workdir, ignore_errors=True)

    @property
    def pid(self):
        return self._proc.pid if self._proc else None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


_KEY_CODES = {
    "Backspace": 8, "Tab": 9, "Enter": 13, "Shift": 16, "Control": 17,
    "Alt": 18, "Escape": 27, " ": 32, "PageUp": 33, "PageDown": 34,
    "End": 35, "Home": 36, "ArrowLeft": 37, "ArrowUp": 38,
    "ArrowRight": 39, "ArrowDown": 40, "Insert": 45, "Delete": 46,
    "Meta": 91, "+": 187, "=": 187, "-": 189, "_": 189,
}
_NAMED_CODES = {" ": "Space", "Shift": "ShiftLeft", "Control": "ControlLeft",
                "Alt": "AltLeft", "Meta": "MetaLeft", "+": "Equal",
                "=": "Equal", "-": "Minus", "_": "Minus"}
# What the key inserts as a character, where it inserts one.
_KEY_TEXT = {"Enter": "\r"}


def _key_defaults(key):
    """(code, windowsVirtualKeyCode) a US keyboard gives for `key`."""
    if len(key) == 1 and key.isascii() and key.isalpha():
        return "Key" + key.upper(), ord(key.upper())
    if len(key) == 1 and key.isascii() and key.isdigit():
        return "Digit" + key, ord(key)
    if key.startswith("F") and key[1:].isdigit():
        return key, 111 + int(key[1:])
    return _NAMED_CODES.get(key, key), _KEY_CODES.get(key, 0)


class Page:
    """One tab, attached through its own flattened session."""

    def __init__(self, browser, target_id, session_id, echo, echo_errors):
        self.browser = browser
        self.target_id = target_id
        self.session_id = session_id
        self.echo = echo
        self.echo_errors = echo_errors
        self.console = []
        self.exceptions = []
        self.log_entries = []
        self.dialogs = []
        self.dialog_types = []  # "alert", "confirm", "prompt" or "beforeunload", as they came
        self._cond = threading.Condition()
        self._loaded = set()
        self._ended = None
        self._buttons = 0
        self._main_frame = None

    def send(self, method, params=None, timeout=None):
        if self._ended is not None:
            raise CDPError(f"{method}: {self._ended}")
        return self.browser.send(method, params, self.session_id, timeout)

    def _enable(self):
        self._main_frame = self.send("Page.getFrameTree")["frameTree"]["frame"]["id"]
        self.send("Page.enable")
        self.send("Page.setLifecycleEventsEnabled", {"enabled": True})
        self.send("Runtime.enable")
        self.send("Log.enable")

    # -- events (on the reader thread: record, never wait) ----------------

    def _on_event(self, method, params):
        if method == "Runtime.consoleAPICalled":
            text = " ".join(_remote_object_text(a) for a in params.get("args", []))
            self.console.append(ConsoleMessage(params.get("type", "log"), text))
            self._emit(self.echo, text)
        elif method == "Runtime.exceptionThrown":
            text = exception_text(params.get("exceptionDetails", {}))
            self.exceptions.append(text)
            self._emit(self.echo_errors, text)
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            self.log_entries.append(entry)
            self._emit(self.echo_errors,
                       f"[{entry.get('source')} {entry.get('level')}] "
                       f"{entry.get('text', '')} {entry.get('url', '')}".rstrip())
        elif method == "Page.lifecycleEvent":
            if params.get("name") == "load" and params.get("frameId") == self._main_frame:
                with self._cond:
                    self._loaded.add(params.get("loaderId"))
                    self._cond.notify_all()
        elif method == "Page.javascriptDialogOpening":
            # An open alert() blocks the page's script, and with it every
            # evaluate after it; accept it so a stray one cannot hang a test.
            self.dialogs.append(params.get("message", ""))
            self.dialog_types.append(params.get("type", ""))
            try:
                self.browser.post("Page.handleJavaScriptDialog", {"accept": True},
                                  self.session_id)
            except CDPError:
                pass  # the browser is going; its waiters hear of it anyway
        elif method == "Inspector.targetCrashed":
            self._detached("page crashed")

    @staticmethod
    def _emit(stream, text):
        if stream is None:
            return
        try:
            stream.write(text + "\n")
        except UnicodeEncodeError:
            encoding = getattr(stream, "encoding", None) or "ascii"
            stream.write(text.encode(encoding, "backslashreplace").decode(encoding) + "\n")
        stream.flush()

    def _detached(self, reason):
        with self._cond:
            if self._ended is None:
                self._ended = reason
            self._cond.notify_all()

    def _browser_gone(self):
        self._detached(self.browser._gone or "browser is gone")

    @property
    def crashed(self):
        return self._ended is not None

    # -- navigation and script --------------------------------------------

    def navigate(self, url, timeout=None, check_status=True):
        """Loads `url` and returns once its load event has fired.

        An HTTP error status raises, unless `check_status` is false: a test
        whose page is missing should say so, not wait for it to report."""
        timeout = self.browser.timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        result = self.send("Page.navigate", {"url": url}, timeout)
        if result.get("errorText"):
            raise CDPError(f"navigating to {url}: {result['errorText']}")
        loader = result.get("loaderId")
        if loader is None:  # a same-document move fires no load event
            return
        with self._cond:
            while loader not in self._loaded:
                if self._ended is not None:
                    raise CDPError(f"navigating to {url}: {self._ended}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise CDPTimeout(f"{url} did not finish loading within {timeout:g} s")
                self._cond.wait(left)
        if check_status and url.startswith(("http:", "https:")):
            status = self.evaluate(
                "(performance.getEntriesByType('navigation')[0] || {}).responseStatus || 0",
                await_promise=False,
            )
            if status >= 400:
                raise CDPError(f"navigating to {url}: HTTP status {status}")

    def evaluate(self, expression, await_promise=True, timeout=None):
        """Runs `expression` in the page and returns its value as JSON would carry it."""
        result = self.send(
            "Runtime.evaluate",
            {
                "expression": expression,
                "returnByValue": True,
                "awaitPromise": await_promise,
                # Lets the script do what a click would allow, downloads and
                # fullscreen among them.
                "userGesture": True,
            },
            timeout,
        )
        if "exceptionDetails" in result:
            raise JavaScriptError(exception_text(result["exceptionDetails"]))
        value = result.get("result", {})
        if "unserializableValue" in value:
            return _unserializable(value["unserializableValue"])
        return value.get("value")

    def wait_for(self, expression, timeout=10.0, interval=0.05):
        """Polls `expression` until it is truthy and returns that value."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            value = self.evaluate(expression, timeout=max(left, 1.0))
            if value:
                return value
            if time.monotonic() + interval > deadline:
                raise CDPTimeout(
                    f"waited {timeout:g} s for {expression!r}; it stayed {value!r}"
                )
            time.sleep(interval)

    # -- pointer ----------------------------------------------------------

    def _mouse(self, kind, x, y, button="left", click_count=0, modifiers=0):
        self.send("Input.dispatchMouseEvent", {
            "type": kind, "x": x, "y": y, "button": button,
            "buttons": self._buttons, "clickCount": click_count,
            "modifiers": modifiers,
        })

    def mouse_move(self, x, y, modifiers=0):
        """Moves the pointer to CSS pixel (x, y) of the viewport, held button and all."""
        self._mouse("mouseMoved", x, y, "left" if self._buttons else "none",
                    modifiers=modifiers)

    def mouse_press(self, x, y, modifiers=0, click_count=1):
        self._buttons |= 1
        self._mouse("mousePressed", x, y, click_count=click_count,
                    modifiers=modifiers)

    def mouse_release(self, x, y, modifiers=0, click_count=1):
        self._buttons &= ~1
        self._mouse("mouseReleased", x, y, click_count=click_count,
                    modifiers=modifiers)

    def click(self, x, y, modifiers=0, click_count=1):
        self.mouse_move(x, y, modifiers)
        for count in range(1, click_count + 1):
            self.mouse_press(x, y, modifiers, count)
            self.mouse_release(x, y, modifiers, count)

    def touch_start(self, x, y):
        self.send("Input.dispatchTouchEvent",
                  {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})

    def touch_move(self, x, y):
        self.send("Input.dispatchTouchEvent",
                  {"type": "touchMove", "touchPoints": [{"x": x, "y": y}]})

    def touch_end(self):
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def touch_drag(self, x0, y0, x1, y1, steps=5):
        """One finger from (x0, y0) to (x1, y1) in `steps` moves."""
        self.touch_start(x0, y0)
        for step in range(1, steps + 1):
            t = step / steps
            self.touch_move(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t)
        self.touch_end()

    # -- keyboard ---------------------------------------------------------

    def press_key(self, key, code=None, modifiers=0, text=None):
        """Presses and releases one key that the page reads as KeyboardEvent.key `key`.

        So Shift with a letter is press_key("D", modifiers=SHIFT).
        `modifiers` is a mask of ALT, CTRL, META and SHIFT. A key that types a
        character types it unless Ctrl, Alt or Meta is held; pass `text` to
        say otherwise ("" for none)."""
        default_code, virtual = _key_defaults(key)
        code = code or default_code
        if text is None:
            if modifiers & (CTRL | ALT | META):
                text = ""
            elif len(key) == 1:
                text = key
            else:
                text = _KEY_TEXT.get(key, "")
        down = {
            "type": "keyDown" if text else "rawKeyDown",
            "key": key, "code": code, "modifiers": modifiers,
            "windowsVirtualKeyCode": virtual, "nativeVirtualKeyCode": virtual,
        }
        if text:
            down["text"] = text
            down["unmodifiedText"] = text
        self.send("Input.dispatchKeyEvent", down)
        up = dict(down, type="keyUp")
        up.pop("text", None)
        up.pop("unmodifiedText", None)
        self.send("Input.dispatchKeyEvent", up)

    def type_text(self, text):
        """Inserts `text` at the focus, as an input method would."""
        self.send("Input.insertText", {"text": text})

    # -- files, pictures, viewport ----------------------------------------

    def set_file_input(self, selector, paths):
        """Chooses `paths` in the <input type=file> `selector`; the page sees change."""
        root = self.send("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        node = self.send("DOM.querySelector",
                         {"nodeId": root, "selector": selector})["nodeId"]
        if not node:
            raise CDPError(f"set_file_input: nothing matches {selector!r}")
        self.send("DOM.setFileInputFiles",
                  {"nodeId": node, "files": [os.path.abspath(p) for p in paths]})

    def screenshot(self, path=None):
        """The viewport as PNG bytes, also written to `path` if given."""
        data = base64.b64decode(
            self.send("Page.captureScreenshot", {"format": "png"})["data"]
        )
        if path is not None:
            with open(path, "wb") as out:
                out.write(data)
        return data

    def set_viewport(self, width, height, device_scale_factor=1, mobile=False):
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height,
            "deviceScaleFactor": device_scale_factor, "mobile": mobile,
        })

    # -- conveniences that belong to the browser ---------------------------

    def allow_downloads(self, folder):
        self.browser.allow_downloads(folder)

    def wait_for_download(self, timeout=None):
        return self.browser.wait_for_download(timeout)

    def close(self):
        if self._ended is None:
            self.browser.send("Target.closeTarget", {"targetId": self.target_id})
            self._detached("page was closed")
