"""The processes an end-to-end test stands up: the sandbox insurer, the relay host (the real
window) and two kinds of broken upstream server."""
import os
import re
import socket
import subprocess
import threading

RELAY_URL = "http://127.0.0.1:8098/SOAP"
START_TIMEOUT = 60


class Certificates:
    """The suite's throwaway certificates: the relay's client certificate carries the hospital
    code H12345678, its key is encrypted with the pass phrase "secret"."""

    HOSPITAL_CODE = "H12345678"
    PASS_PHRASE = "secret"

    def __init__(self, folder):
        self.folder = folder

    def path(self, name):
        return os.path.join(self.folder, name)


class Sandbox:
    """The sandbox insurer on an ephemeral port; remembers the requests it has logged."""

    def __init__(self, binary, certs):
        self.process = subprocess.Popen(
            [binary, "--cert", certs.path("server.pem"), "--key", certs.path("server.key"),
             "--ca", certs.path("ca.pem")],
            stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()
        match = re.match(r"Sandbox insurer listening on (https://localhost:(\d+)/soap)", first)
        if not match:
            self.process.kill()
            raise RuntimeError("sandbox insurer did not start: %r" % first)
        self.url, self.port = match.group(1), int(match.group(2))
        self.requests = []  # "request <SOAPAction> from <client CN>", in arrival order
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._read_log, daemon=True)
        self._reader.start()

    def _read_log(self):
        for line in self.process.stdout:
            with self._changed:
                self.requests.append(line.rstrip("\n"))
                self._changed.notify_all()

    def wait_for_requests(self, count, timeout=30):
        """Waits until at least count requests have been logged; returns them all."""
        with self._changed:
            if not self._changed.wait_for(lambda: len(self.requests) >= count, timeout):
                raise AssertionError("sandbox logged %d requests, expected %d" % (len(self.requests), count))
            return list(self.requests)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self._reader.join(timeout=30)
        self.process.stdout.close()


class RelayHost:
    """The relay window in its host program, listening on port 8098 with the servers given."""

    def __init__(self, binary, certs, servers, upstream_timeout_ms=0, env=None):
        command = [binary, "--client", certs.path("client.pem"), "--key", certs.path("client-enc.key"),
                   "--root", certs.path("ca.pem"), "--passphrase", certs.PASS_PHRASE]
        for server in servers:
            command += ["--server", server]
        if upstream_timeout_ms:
            command += ["--upstream-timeout-ms", str(upstream_timeout_ms)]
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        env=env)
        self.started = self.process.stdout.readline().rstrip("\n")
        if not self.started.startswith("Relay listening: "):
            self.stop()
            raise RuntimeError("relay did not start: %r" % self.started)

    def screenshot(self, path):
        self.process.stdin.write("screenshot %s\n" % path)
        self.process.stdin.flush()
        return self.process.stdout.readline().rstrip("\n")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        self.process.stdout.close()


def refused_url():
    """An https address on a local port nobody listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return "https://127.0.0.1:%d/soap" % s.getsockname()[1]


class StalledServer:
    """Accepts connections and never says a word, as a hung insurer would."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.url = "https://localhost:%d/soap" % self.listener.getsockname()[1]
        self.accepted = threading.Event()
        self._held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self._held.append(connection)
            self.accepted.set()

    def stop(self):
        self.listener.close()
        for connection in self._held:
            connection.close()
