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
import time
import unittest

import relay_e2e_test as e2e
from peers import refused_url

PROGRAM = sys.argv[1]
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
PREFIX = tempfile.mkdtemp(prefix="relay-wine-window-")
WINE_ENV = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all")
TITLE = "Qovix Proxy Server"
# sc's answer while the service manager starts the session's own services.
DATABASE_LOCKED = 1055


def wait_until(condition, what, timeout=90):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.2)


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=30)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write_settings(path, certs, servers):
    lines = ["[CERTIFICATES]", "CLIENT=" + windows_path(certs.path("client.pem")),
             "KEY=" + windows_path(certs.path("client.key")), "ROOT=" + windows_path(certs.path("ca.pem")), "",
             "[SERVERS]"] + ["%d=%s" % (i, server) for i, server in enumerate(servers)]
    with open(path, "w", newline="\r\n") as file:
        file.write("\n".join(lines) + "\n")


def wine(*arguments):
    """Runs a Wine command to its end; output through files, which the session's own programs may
    keep open."""
    with tempfile.TemporaryFile("w+") as out:
        returncode = subprocess.run([WINE, *arguments], env=WINE_ENV, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, timeout=180).returncode
        out.seek(0)
        return returncode, out.read()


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
        try:
            with open(self.log, encoding="utf-8", errors="replace") as file:
                return file.read()
        except FileNotFoundError:
            return ""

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


def setUpModule():
    # The session that makes the prefix runs two service managers: it ends before the tests' one,
    # which every command shares, starts.
    unittest.addModuleCleanup(subprocess.run, ["rm", "-rf", PREFIX], check=False)
    unittest.addModuleCleanup(subprocess.run, [WINESERVER, "-k"], env=WINE_ENV, check=False)
    wine("wineboot", "-i")
    subprocess.run([WINESERVER, "-w"], env=WINE_ENV, check=True)
    subprocess.run([WINESERVER, "-p300"], env=WINE_ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    wine("wineboot")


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
        status, output = wine(service, "--install-service", "--settings", windows_path(os.path.join(folder, "ProxyServer.ini")))
        self.assertEqual(status, 0, output)
        self.addCleanup(wine, service, "--uninstall-service")
        deadline = time.monotonic() + 60
        while wine("sc", "start", "QovixRelay")[0] == DATABASE_LOCKED and time.monotonic() < deadline:
            time.sleep(0.5)
        wait_until(lambda: listening(8098), "the service to listen")

        window = WindowsWindowRelay(PROGRAM, certs, [refused_url()])
        self.addCleanup(window.stop)
        self.assertNotEqual(window.started, "listening")
        self.assertRegex(window.log_text(), r"start-refused .*Port 8098 is held by the Windows service QovixRelay "
                                            r"\(ProxyServer\.exe, process \d+\): stop the service first "
                                            r"\(sc stop QovixRelay\), or leave the relay to it\.")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
