"""Runs one page in headless Chromium as if it were a program.

    python3 tests/web/run_page.py URL_OR_FOLDER [--page index.html]
                                  [--timeout S] [--args ARG...]

Given a folder, it serves it on a free local port and opens --page there.
The page's console output is echoed to stdout in the order it was logged,
and the page ends the run by setting `window.kelvaroExitStatus` to an
integer from 0 to 255, which becomes this script's exit status.

The arguments after --args reach the page as repeated `arg` query parameters
(`new URLSearchParams(location.search).getAll("arg")`), so that a person can
reproduce a run by opening the same address by hand.

Exit status when the page cannot report one: 1 for an uncaught exception or
a status that is not an integer from 0 to 255 (even when the page then
reported 0: a test run that threw is not a pass), 124 when the page never
reported in time, 125 when the page could not be loaded (an HTTP error
status among other causes) or the browser failed.
"""

import argparse
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cdp import Browser, CDPError, CDPTimeout  # noqa: E402
from serve import StaticServer  # noqa: E402

EXIT_FAILED = 1
EXIT_TIMEOUT = 124
EXIT_DRIVER = 125

_STATUS = "window.kelvaroExitStatus"


def page_url(base, args):
    if not args:
        return base
    query = urllib.parse.urlencode([("arg", a) for a in args])
    return base + ("&" if "?" in base else "?") + query


def run(page, url, timeout, poll=0.05):
    """Loads `url` and returns the exit status it ends with."""
    deadline = time.monotonic() + timeout
    page.navigate(url, timeout=timeout)
    while True:
        if page.exceptions:
            return _threw(page)
        status = page.evaluate(
            f"typeof {_STATUS} === 'undefined' ? null : {_STATUS}",
            await_promise=False,
            timeout=max(1.0, deadline - time.monotonic()),
        )
        if status is not None:
            break
        if time.monotonic() >= deadline:
            print(f"run_page: {url} set no kelvaroExitStatus within {timeout:g} s",
                  file=sys.stderr)
            return EXIT_TIMEOUT
        time.sleep(poll)
    # One more round trip, so that whatever the page logged or threw before
    # it set the status has been read off the pipe before we judge it.
    page.evaluate("0", await_promise=False)
    if page.exceptions:
        return _threw(page)
    if isinstance(status, bool) or not isinstance(status, int) or not 0 <= status <= 255:
        return _fail(f"kelvaroExitStatus is {status!r}, not an integer from 0 to 255")
    return status


def _threw(page):
    first = page.exceptions[0].splitlines()[0]
    return _fail(f"uncaught exception in the page: {first}")


def _fail(message):
    print(f"run_page: {message}", file=sys.stderr)
    return EXIT_FAILED


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("target", help="a page's URL, or a folder to serve")
    parser.add_argument("--page", default="index.html",
                        help="the page to open in a served folder (default index.html)")
    parser.add_argument("--timeout", type=float, default=300.0,
                        help="seconds the page has to report (default 300)")
    parser.add_argument("--args", nargs=argparse.REMAINDER, default=[],
                        help="arguments handed to the page; the rest of the line")
    options = parser.parse_args(argv)
    # A test's output may hold any character; a console that cannot show one
    # must not cost the rest of the output.
    sys.stdout.reconfigure(errors="backslashreplace")
    sys.stderr.reconfigure(errors="backslashreplace")

    server = None
    try:
        if os.path.isdir(options.target):
            server = StaticServer(options.target)
            base = server.url + options.page.lstrip("/")
        else:
            base = options.target
        url = page_url(base, options.args)
        with Browser() as browser:
            page = browser.new_page(echo=sys.stdout, echo_errors=sys.stderr)
            return run(page, url, options.timeout)
    except CDPTimeout as err:
        print(f"run_page: {err}", file=sys.stderr)
        return EXIT_TIMEOUT
    except CDPError as err:
        print(f"run_page: {err}", file=sys.stderr)
        return EXIT_DRIVER
    finally:
        sys.stdout.flush()
        if server is not None:
            server.close()


if __name__ == "__main__":
    sys.exit(main())
