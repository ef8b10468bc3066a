"""The Windows window under Wine and Xvfb, end to end: ProxyServerWindow.exe with a settings file
naming the Linux sandbox insurer, Start Server pressed through the keyboard as an operator would
(the focus starts on the Add Server entry: Tab to Start Server, space), then zeep and suds on Linux
call every operation through it.

Usage: windows_window_test.py <ProxyServerWindow.exe> <sandbox insurer> <certificate folder> [unittest names...]
Run it in a network namespace of its own (the window takes port 8098), on an X display.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

import relay_e2e_test as e2e
from peers import refused_url
from wine_session import (WINE, WINE_ENV, WINESERVER, open_session, read_log, start_service, wait_until,
                          windows_path, wine, write_settings)

PROGRAM = sys.argv[1]
TITLE = "Qovix Proxy Server"


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=30)


def listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


class WindowsWindowRelay:
    """Stands in for the relay host: the window program copied into a folder of its own with its
    settings file beside it, started, and Start Server pressed on the keyboard."""

    def __init__(self, binary, certs, servers, upstream_timeout_ms=0, env=None):
        self.folder = tempfile.mkdtemp(prefix="relay-window-")
        shutil.copy(PROGRAM, self.folder)
        self.log = os.path.join(self.folder, "ProxyServer.log")
        write_settings(os.path.join(self.folder, "ProxyServer.ini"), certs, servers)
        self.output = open(os.path.join(self.folder, "output.txt"), "w")
        self.process = subprocess.Popen([WINE, os.path.join(self.folder, "ProxyServerWindow.exe")], cwd=self.folder,
                                        env=WINE_ENV, stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        wait_until(lambda: xdotool("search", "--name", TITLE).returncode == 0, "the window to open")
        self.window = xdotool("search", "--name", TITLE).stdout.split()[0]
        xdotool("windowfocus", "--sync", self.window)
        xdotool("key", "--window", self.window, "Tab", "space")
        wait_until(lambda: "listener-started" in self.log_text() or "start-refused" in self.log_text(),
                   "Start Server to be pressed")
        self.started = "listening" if "listener-started" in self.log_text() else self.log_text()

    def log_text(self):
        return read_log(self.log)

    def stop(self):
        """Closes the window as the operator does (Alt+F4), after the message box of a refused
        start (Return): the relay stops with it."""
        for box in xdotool("search", "--name", "^Proxyserverwindow$").stdout.split():
            xdotool("windowfocus", "--sync", box)
            xdotool("key", "--window", box, "Return")
        xdotool("windowfocus", "--sync", self.window)
        xdotool("key", "--window", self.window, "alt+F4")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            subprocess.run([WINESERVER, "-k"], env=WINE_ENV, check=False)
            raise AssertionError("the window did not close on Alt+F4")
        finally:
            self.output.close()


e2e.RelayHost = WindowsWindowRelay


setUpModule = open_session  # one Wine session for the whole module


class CallsThroughZeepTest(e2e.CallsThroughZeepTest):
    # Start Server pressed on the keyboard: the window listens on the design's port.
    def test_window_is_listening_for_the_certificate_holder(self):
        self.assertEqual(self.relay.started, "listening")
        self.assertRegex(self.relay.log_text(), r"listener-started .*port=8098")


class CallsThroughSudsTest(e2e.CallsThroughSudsTest):
    pass


class PortHeldByTheServiceTest(unittest.TestCase):
    # With the relay's service listening on port 8098, Start Server in the window is refused and
    # names the service to stop (the window logs its message box's text).
    def test_start_names_the_service_to_stop(self):
        certs = e2e.CERTS
        folder = tempfile.mkdtemp(prefix="relay-held-")
        write_settings(os.path.join(folder, "ProxyServer.ini"), certs, [refused_url()])
        service = os.path.join(os.path.dirname(PROGRAM), "ProxyServer.exe")
        wine(service, "--install-service", "--settings", windows_path(os.path.join(folder, "ProxyServer.ini")))
        self.addCleanup(wine, service, "--uninstall-service", check=False)
        start_service("QovixRelay")
        wait_until(lambda: listening(8098), "the service to listen")

        window = WindowsWindowRelay(PROGRAM, certs, [refused_url()])
        self.addCleanup(window.stop)
        self.assertNotEqual(window.started, "listening")
        self.assertRegex(window.log_text(), r"start-refused .*Port 8098 is held by the Windows service QovixRelay "
                                            r"\(ProxyServer\.exe, process \d+\): stop the service first "
                                            r"\(sc stop QovixRelay\), or leave the relay to it\.")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
