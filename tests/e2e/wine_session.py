"""One Wine prefix and one Wine session for a test module that runs Windows programs: the window,
the service and the service manager's sc commands all meet the same session."""
import os
import subprocess
import tempfile
import time
import unittest

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
PREFIX = tempfile.mkdtemp(prefix="relay-wine-")
WINE_ENV = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all")
# sc's answer when the service manager is still starting its own services at the session's start.
DATABASE_LOCKED = 1055


def wait_until(condition, what, timeout=90):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.2)


def wine(*arguments, check=True):
    # Output goes through files, not pipes: the session's own programs that a command starts
    # (the service manager, the service) keep its output open, and a pipe would not end until
    # the session does.
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        returncode = subprocess.run([WINE, *arguments], env=WINE_ENV, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, timeout=180).returncode
        out.seek(0)
        err.seek(0)
        done = subprocess.CompletedProcess(arguments, returncode, out.read(), err.read())
    if check and done.returncode != 0:
        raise AssertionError("%s failed (%d): %s%s" % (" ".join(arguments), done.returncode, done.stdout, done.stderr))
    return done


def windows_path(path):
    """A Linux path as Wine's Z: drive shows it to a program, which may start in C:\\windows\\system32."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write_settings(path, certs, servers, key="client.key"):
    """The relay's settings file with the test certificates and servers, as a Windows program reads it."""
    lines = ["[CERTIFICATES]", "CLIENT=" + windows_path(certs.path("client.pem")),
             "KEY=" + windows_path(certs.path(key)), "ROOT=" + windows_path(certs.path("ca.pem")), "",
             "[SERVERS]"] + ["%d=%s" % (i, server) for i, server in enumerate(servers)]
    with open(path, "w", newline="\r\n") as file:
        file.write("\n".join(lines) + "\n")


def read_log(path):
    """The relay's log so far; empty before the relay made it."""
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read()
    except FileNotFoundError:
        return ""


def open_session():
    """Makes the prefix and starts the module's session; call from setUpModule.

    The commands share one Wine session with one service manager. A command in a session of its
    own meets a service manager that is starting the installed service by itself (it starts with
    Windows) and refuses other starts meanwhile (database locked). The session that makes the
    prefix runs two service managers and each sc call reaches either one, so the service installed
    through one is unknown to the other (no such service): that session ends before the tests' one
    starts."""
    unittest.addModuleCleanup(subprocess.run, ["rm", "-rf", PREFIX], check=False)
    unittest.addModuleCleanup(subprocess.run, [WINESERVER, "-w"], env=WINE_ENV, check=False)
    unittest.addModuleCleanup(subprocess.run, [WINESERVER, "-k"], env=WINE_ENV, check=False)
    wine("wineboot", "-i")
    subprocess.run([WINESERVER, "-w"], env=WINE_ENV, check=True)
    # A run that is killed leaves a server that ends five minutes after its last program.
    subprocess.run([WINESERVER, "-p300"], env=WINE_ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    wine("wineboot")


def start_service(name):
    """sc start, once the service manager takes it: it refuses starts while it starts the session's
    own services."""
    deadline = time.monotonic() + 60
    while True:
        started = wine("sc", "start", name, check=False)
        if started.returncode != DATABASE_LOCKED or time.monotonic() > deadline:
            return started
        time.sleep(0.5)
