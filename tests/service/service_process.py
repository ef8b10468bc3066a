"""The relay in service mode as the tests start it, its settings file, the systemd notification
socket it reports to, and a plain SOAP call to it."""
import http.client
import os
import re
import socket
import subprocess
import tempfile
import threading
from xml.sax.saxutils import escape

HOSPITAL_CODE = "H12345678"
PASS_PHRASE = "secret"
START_TIMEOUT = 60


def write_settings(path, certs, servers, client=None, root=None):
    """A settings file naming the suite's certificates (or another client or root file) and the servers."""
    lines = ["[CERTIFICATES]", "CLIENT=" + (client or os.path.join(certs, "client.pem")),
             "KEY=" + os.path.join(certs, "client-enc.key"), "ROOT=" + (root or os.path.join(certs, "ca.pem")), "",
             "[SERVERS]"]
    lines += ["%d=%s" % (i, server) for i, server in enumerate(servers)]
    with open(path + ".new", "w") as file:
        file.write("\n".join(lines) + "\n")
    os.replace(path + ".new", path)  # a reload never sees half a file


def write_secret(path, text, mode=0o600):
    with open(path, "w") as file:
        file.write(text + "\n")
    os.chmod(path, mode)


def environment_without_display():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    return env


class NotifySocket:
    """What systemd's notification socket would receive from the service."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "notify")
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(self.path)
        self.socket.settimeout(START_TIMEOUT)

    def receive(self):
        return self.socket.recv(4096).decode()

    def close(self):
        self.socket.close()


class Service:
    """ProxyServer --service on ephemeral loopback ports; its standard error is followed line by line."""

    def __init__(self, binary, settings, pass_phrase_file=None, status=True, notify=None, expect_start=True,
                 log=None, extra=()):
        command = [binary, "--service", "--settings", settings, "--listen", "127.0.0.1:0", *extra]
        if log:
            command += ["--log", log]
        if pass_phrase_file:
            command += ["--pass-phrase-file", pass_phrase_file]
        if status:
            command += ["--status", "127.0.0.1:0"]
        env = environment_without_display()
        if notify:
            env["NOTIFY_SOCKET"] = notify.path
        self.process = subprocess.Popen(command, stderr=subprocess.PIPE, text=True, env=env)
        self.lines = []
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.port = self.status_port = None
        if expect_start:
            self.port = int(self.wait_for_line(r"listener-started address=127\.0\.0\.1:(\d+)").group(1))
            if status:
                self.status_port = int(self.wait_for_line(r"status-started address=127\.0\.0\.1:(\d+)").group(1))

    def _read(self):
        for line in self.process.stderr:
            with self._changed:
                self.lines.append(line.rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self.lines.append(None)  # the end of the output
            self._changed.notify_all()

    def wait_for_line(self, pattern, after=0, timeout=START_TIMEOUT):
        """The match of the first line from index `after` on that matches; fails at the output's end."""
        found = []

        def search():
            for line in self.lines[after:]:
                if line is None:
                    return True
                match = re.search(pattern, line)
                if match:
                    found.append(match)
                    return True
            return False

        with self._changed:
            self._changed.wait_for(search, timeout)
        if not found:
            raise AssertionError("no line matching %r in %r" % (pattern, self.lines))
        return found[0]

    def output(self):
        self.process.wait(timeout=START_TIMEOUT)
        self._reader.join(timeout=START_TIMEOUT)
        return "\n".join(line for line in self.lines if line is not None)

    def signal(self, number):
        self.process.send_signal(number)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.output()
        self.process.stderr.close()


def soap_request(operation, params):
    body = "".join('<%s xsi:type="xsd:string">%s</%s>' % (name, escape(value), name) for name, value in params)
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            '<SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">'
            '<NS1:%s xmlns:NS1="urn:HalcyraLibrary-HalcyraService">%s</NS1:%s>'
            '</SOAP-ENV:Body></SOAP-ENV:Envelope>' % (operation, body, operation))


def upload(port, user="user", claim="<CLAIM/>", timeout=60):
    """Posts a QovixUpload for the suite's hospital; returns (status, body)."""
    params = [("pUserName", user), ("pUserPassword", "pw"), ("pHospitalCode", HOSPITAL_CODE), ("pXML", claim)]
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request("POST", "/SOAP", soap_request("QovixUpload", params),
                           {"Content-Type": 'text/xml; charset="utf-8"',
                            "SOAPAction": '"urn:HalcyraLibrary-HalcyraService#QovixUpload"'})
        reply = connection.getresponse()
        return reply.status, reply.read().decode()
    finally:
        connection.close()


def expected_receipt(user="user", claim="<CLAIM/>"):
    return "RECEIPT %s-%s (%d bytes)" % (HOSPITAL_CODE, user, len(claim))


def get(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request("GET", path)
        reply = connection.getresponse()
        return reply.status, reply.read().decode()
    finally:
        connection.close()


def temporary_folder():
    return tempfile.TemporaryDirectory(prefix="relay-service-")
