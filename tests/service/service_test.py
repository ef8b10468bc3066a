"""The relay in service mode, started as a supervisor would start it, with no display.

Usage: service_test.py <ProxyServer> <sandbox-insurer> <test certificates> <version> <build folder> <TestClass>
"""
import ctypes
import errno
import json
import os
import re
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import unittest
from datetime import datetime, timedelta, timezone

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from peers import Certificates, Sandbox, refused_url  # noqa: E402
from service_process import (NotifySocket, PASS_PHRASE, Service, environment_without_display,  # noqa: E402
                             expected_receipt, get, temporary_folder, upload, write_secret, write_settings)

PROGRAM = SANDBOX = CERTS = VERSION = BUILD = None
HOSPITAL = "H12345678 GENERAL HOSPITAL"


def utc_now():
    return datetime.now(timezone.utc).replace(microsecond=0)  # certificates hold whole seconds


def late_on(day):
    """23:30 UTC on the day: a zone ahead of UTC puts it on the next date, so a local date would show."""
    return datetime(day.year, day.month, day.day, 23, 30, tzinfo=timezone.utc)


def zone_off_the_utc_date(moment):
    """A POSIX TZ value under which the moment falls on another date than in UTC."""
    return "UTC-13" if moment.hour >= 11 else "UTC+13"


def read_key(stem):
    with open(os.path.join(CERTS, stem + ".key"), "rb") as file:
        return serialization.load_pem_private_key(file.read(), password=None)


def certificate(not_before, not_after, name=HOSPITAL, key="client", issuer="ca"):
    """PEM text of a certificate for the public key of the test certificate folder's <key>.key, valid
    from not_before until not_after. With an issuer (the stem of its .pem and .key) it is a client
    certificate from it; without, a root signed by its own key."""
    subject = x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Relay Tests"),
                         x509.NameAttribute(NameOID.COMMON_NAME, name)])
    own_key = read_key(key)
    builder = (x509.CertificateBuilder().subject_name(subject).public_key(own_key.public_key())
               .serial_number(x509.random_serial_number()).not_valid_before(not_before).not_valid_after(not_after))
    if issuer:
        with open(os.path.join(CERTS, issuer + ".pem"), "rb") as file:
            builder = builder.issuer_name(x509.load_pem_x509_certificate(file.read()).subject)
        builder = builder.add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.CLIENT_AUTH]), critical=False)
        signer = read_key(issuer)
    else:
        builder = builder.issuer_name(subject).add_extension(x509.BasicConstraints(ca=True, path_length=None),
                                                             critical=True)
        signer = own_key
    return builder.sign(signer, hashes.SHA256()).public_bytes(serialization.Encoding.PEM).decode()


def write_file(path, text):
    with open(path + ".new", "w") as file:
        file.write(text)
    os.replace(path + ".new", path)  # a reload never sees half a file


def checked_metrics(port):
    """/metrics, once Prometheus's own check accepts it."""
    status, metrics = get(port, "/metrics")
    if status != 200:
        raise AssertionError("/metrics answered %d: %s" % (status, metrics))
    check = subprocess.run(["promtool", "check", "metrics"], input=metrics, capture_output=True, text=True)
    if check.returncode != 0:
        raise AssertionError("promtool refused /metrics: %s\n%s" % (check.stdout + check.stderr, metrics))
    return metrics


def certificate_ends(metrics):
    """The certificate ends /metrics gives, by certificate label."""
    pattern = r'^relay_certificate_expiry_timestamp_seconds\{certificate="(\w+)"\} (\S+)$'
    return {label: float(value) for label, value in re.findall(pattern, metrics, re.MULTILINE)}


def refuses_connections(port, timeout=10):
    """Whether the port starts refusing connections within the time: the listener closes its
    socket just after the service says it is stopping, and nothing tells us the moment."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
        except ConnectionRefusedError:
            return True
        except OSError:
            pass  # accepted just before the socket closed, then ended by the stopping listener
    return False


def open_when_read(fifo, timeout=30):
    """The writing end of the FIFO, once something has opened it for reading."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:  # ENXIO: no reader yet
            if error.errno != errno.ENXIO or time.monotonic() > deadline:
                raise
        time.sleep(0.01)


def attach_and_detach(pid):
    """What a debugger does to a running process: attach (which stops it), then let it go."""
    libc = ctypes.CDLL(None, use_errno=True)
    ptrace_attach, ptrace_detach = 16, 17
    if libc.ptrace(ptrace_attach, pid, None, None) != 0:
        raise OSError(ctypes.get_errno(), "ptrace attach")
    os.waitpid(pid, 0)
    libc.ptrace(ptrace_detach, pid, None, None)
    time.sleep(0.2)


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.folder = temporary_folder()
        self.addCleanup(self.folder.cleanup)
        self.sandbox = Sandbox(SANDBOX, Certificates(CERTS))
        self.addCleanup(self.sandbox.stop)
        self.settings = self.path("ProxyServer.ini")
        write_settings(self.settings, CERTS, [self.sandbox.url])
        self.pass_file = self.path("pass-phrase")
        write_secret(self.pass_file, PASS_PHRASE)
        self.notify = NotifySocket(self.folder.name)
        self.addCleanup(self.notify.close)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def start(self, **options):
        service = Service(PROGRAM, options.pop("settings", self.settings),
                          options.pop("pass_phrase_file", self.pass_file), notify=self.notify, **options)
        self.addCleanup(service.stop)
        return service

    def settings_naming(self, name, **files):
        """Another settings file, for the sandbox, naming other client or root certificate files."""
        path = self.path(name)
        write_settings(path, CERTS, [self.sandbox.url], **files)
        return path

    def use_time_zone(self, zone):
        """Services started from now on run in this zone."""
        previous = os.environ.get("TZ")
        os.environ["TZ"] = zone
        self.addCleanup(lambda: os.environ.__setitem__("TZ", previous) if previous else os.environ.pop("TZ", None))


class RunningTest(ServiceTest):
    # Started with no display at all, it relays calls and tells systemd it is ready.
    def test_relays_calls_without_a_display(self):
        service = self.start()
        self.assertEqual(self.notify.receive(), "READY=1\nSTATUS=Listening")
        status, body = upload(service.port, claim="<CLAIM ID=\"1\"/>")
        self.assertEqual(status, 200, body)
        self.assertIn(expected_receipt(claim="<CLAIM ID=\"1\"/>"), body)
        self.assertIn("from H12345678 GENERAL HOSPITAL", self.sandbox.wait_for_requests(1)[0])
        service.stop()
        with open(self.path("ProxyServer.log")) as log:  # the log lies beside the settings file
            lines = log.read()
        self.assertRegex(lines, r"info call .* op=QovixUpload code=H12345678 result=answered ")
        self.assertIn("info listener-stopped", lines)

    # The pass phrase may come from a systemd credential instead of a file.
    def test_takes_the_pass_phrase_from_a_credential(self):
        credentials = self.path("credentials")
        os.mkdir(credentials, 0o700)
        write_secret(os.path.join(credentials, "pass-phrase"), PASS_PHRASE, 0o400)
        os.environ["CREDENTIALS_DIRECTORY"] = credentials
        self.addCleanup(os.environ.pop, "CREDENTIALS_DIRECTORY")
        service = self.start(pass_phrase_file=None)
        self.assertEqual(upload(service.port)[0], 200)

    # --help and --version need no display either, and show the build's one version.
    def test_help_and_version(self):
        env = environment_without_display()
        version = subprocess.run([PROGRAM, "--version"], capture_output=True, text=True, env=env, check=True)
        name, openssl = version.stdout.splitlines()
        self.assertEqual(name, "Qovix Proxy Server %s" % VERSION)
        self.assertTrue(ssl.OPENSSL_VERSION.startswith(openssl + " "), (openssl, ssl.OPENSSL_VERSION))
        usage = subprocess.run([PROGRAM, "--help"], capture_output=True, text=True, env=env, check=True)
        for option in ("--service", "--settings FILE", "--pass-phrase-file FILE", "--listen ADDRESS:PORT",
                       "--status ADDRESS:PORT"):
            self.assertIn(option, usage.stdout)
        wrong = subprocess.run([PROGRAM, "--service", "--listen", "nowhere"], capture_output=True, text=True, env=env)
        self.assertEqual(wrong.returncode, 2)
        self.assertIn('expected ADDRESS:PORT, got "nowhere"', wrong.stderr)


    # A standard error whose reader went away costs the relay its lines there, never the process:
    # the calls after it are answered and still logged to the file.
    def test_survives_a_closed_standard_error(self):
        command = [PROGRAM, "--service", "--settings", self.settings, "--listen", "127.0.0.1:0",
                   "--pass-phrase-file", self.pass_file]
        process = subprocess.Popen(command, stderr=subprocess.PIPE, text=True, env=environment_without_display())
        self.addCleanup(process.wait, 10)
        self.addCleanup(process.terminate)
        for line in process.stderr:
            match = re.search(r"listener-started address=127\.0\.0\.1:(\d+)", line)
            if match:
                break
        process.stderr.close()
        for _ in range(2):
            self.assertEqual(upload(int(match.group(1)))[0], 200)
        self.assertIsNone(process.poll())
        with open(self.path("ProxyServer.log")) as log:
            self.assertEqual(len(re.findall(r"info call .* result=answered ", log.read())), 2)

    # A log in a folder that does not exist is refused, and the folder is not made.
    def test_refuses_a_log_in_a_missing_folder(self):
        log = self.path("missing/ProxyServer.log")
        service = Service(PROGRAM, self.settings, self.pass_file, status=False, expect_start=False, log=log)
        output = service.output()
        service.stop()
        self.assertEqual(service.process.returncode, 1)
        self.assertIn("the folder does not exist", output)
        self.assertFalse(os.path.exists(self.path("missing")))


class RefusedStartTest(ServiceTest):
    # Whatever stops the start, the service ends non-zero with the reason and never says it is ready.
    def test_refuses_to_start_with_its_message(self):
        wrong_phrase = self.path("wrong-phrase")
        write_secret(wrong_phrase, "not the pass phrase")
        open_file = self.path("open-phrase")
        write_secret(open_file, PASS_PHRASE, 0o644)
        missing_certificate = self.settings_naming("other.ini", client=self.path("missing.pem"))
        # Dates late in the UTC day, and a zone where that is the next day: messages give UTC dates.
        today = utc_now().date()
        ended, begins = late_on(today - timedelta(days=3)), late_on(today + timedelta(days=3))
        self.use_time_zone(zone_off_the_utc_date(ended))
        year = timedelta(days=365)
        write_file(self.path("expired.pem"), certificate(ended - year, ended))
        write_file(self.path("early.pem"), certificate(begins, begins + year))
        old_root = certificate(ended - year, ended, name="Relay Test Root", key="ca", issuer=None)
        write_file(self.path("old-root.pem"), old_root)
        write_file(self.path("roots.pem"), old_root + certificate(begins, begins + year, "Relay Next Root", "ca", None))
        # What is no regular file is refused by name, never opened: a FIFO would hold the start.
        fifo_settings, fifo_phrase, folder = self.path("fifo.ini"), self.path("fifo-phrase"), self.path("folder.pem")
        os.mkfifo(fifo_settings)
        os.mkfifo(fifo_phrase, 0o600)
        os.mkdir(folder)
        cases = [
            (fifo_settings, self.pass_file, 'start-refused why="The settings file %s is a FIFO, not a regular file."'
             % fifo_settings),
            (self.settings, fifo_phrase, 'start-refused why="The pass phrase file %s is a FIFO, not a regular file"'
             % fifo_phrase),
            (self.settings_naming("folder.ini", client=folder), self.pass_file,
             r'start-refused why="Client certificate file \"%s\" is a folder, not a regular file."' % folder),
            (self.settings_naming("device.ini", root="/dev/zero"), self.pass_file,
             r'start-refused why="Root certificate file \"/dev/zero\" is a device, not a regular file."'),
            (self.settings, wrong_phrase, 'start-refused why="The key file does not open with this pass phrase."'),
            (self.settings, open_file, 'start-refused why="The pass phrase file %s is open to group or others' % open_file),
            (missing_certificate, self.pass_file, r'start-refused why="Cannot open file \"%s\".' % self.path("missing.pem")),
            (self.settings_naming("expired.ini", client=self.path("expired.pem")), self.pass_file,
             'start-refused why="The client certificate expired on %s."' % ended.date()),
            (self.settings_naming("early.ini", client=self.path("early.pem")), self.pass_file,
             'start-refused why="The client certificate is not valid before %s."' % begins.date()),
        ] + [
            (self.settings_naming(root + ".ini", root=self.path(root + ".pem")), self.pass_file,
             r'start-refused why="None of the root certificates in \"%s\" is valid today."' % self.path(root + ".pem"))
            for root in ("old-root", "roots")  # one ended; one ended and one not begun
        ]
        self.notify.socket.settimeout(0.1)
        for settings, pass_file, message in cases:
            with self.subTest(message=message):
                service = Service(PROGRAM, settings, pass_file, notify=self.notify, expect_start=False)
                output = service.output()
                service.stop()
                self.assertEqual(service.process.returncode, 1)
                self.assertIn(message, output)
                self.assertRaises(socket.timeout, self.notify.receive)


class SignalTest(ServiceTest):
    # SIGTERM while a call waits on a slow insurer: no new connections, the call still gets its
    # answer, and the service ends with status 0.
    def test_sigterm_lets_a_slow_call_finish(self):
        service = self.start()
        self.notify.receive()
        result = {}
        call = threading.Thread(target=lambda: result.update(reply=upload(service.port, user="slow:1500")))
        call.start()
        self.sandbox.wait_for_requests(1)
        service.signal(signal.SIGTERM)
        self.assertTrue(self.notify.receive().startswith("STOPPING=1"))
        service.wait_for_line("stopping")
        self.assertTrue(refuses_connections(service.port))
        call.join(timeout=60)
        self.assertEqual(result["reply"][0], 200)
        self.assertIn(expected_receipt(user="slow:1500"), result["reply"][1])
        service.output()
        self.assertEqual(service.process.returncode, 0)

    # A call that would outlast the grace is cut short: its caller gets a fault, and the service
    # still ends with status 0, soon after the grace.
    def test_sigterm_bounds_the_wait_by_the_grace(self):
        service = self.start(extra=["--stop-grace", "1"])
        self.notify.receive()
        result = {}
        call = threading.Thread(target=lambda: result.update(reply=upload(service.port, user="stall")))
        call.start()
        self.sandbox.wait_for_requests(1)
        signalled = time.monotonic()
        service.signal(signal.SIGTERM)
        service.output()
        call.join(timeout=60)
        self.assertEqual(service.process.returncode, 0)
        self.assertLess(time.monotonic() - signalled, 10)
        self.assertEqual(result["reply"][0], 500)

    # A debugger attaching and leaving interrupts the wait for signals; that is no stop request,
    # and the service goes on serving.
    def test_a_debugger_attaching_is_no_stop_request(self):
        service = self.start()
        self.notify.receive()
        attach_and_detach(service.process.pid)
        status, body = upload(service.port)
        self.assertEqual(status, 200, body)
        self.assertIsNone(service.process.poll())

    # SIGHUP after the settings file gained a server: new calls use it. A bad new setting is
    # logged and the old ones stay.
    def test_sighup_switches_to_the_new_settings(self):
        write_settings(self.settings, CERTS, [refused_url()])
        service = self.start()
        self.notify.receive()
        self.assertEqual(upload(service.port)[0], 500)

        silent = refused_url()
        write_settings(self.settings, CERTS, [silent, self.sandbox.url])
        seen = len(service.lines)
        service.signal(signal.SIGHUP)
        self.assertEqual(self.notify.receive(), "RELOADING=1")
        self.assertEqual(self.notify.receive(), "READY=1\nSTATUS=Listening")
        service.wait_for_line(r'settings-reloaded registered="H12345678 GENERAL HOSPITAL" servers=2', seen)
        status, body = upload(service.port)
        self.assertEqual(status, 200, body)

        write_settings(self.settings, CERTS, [refused_url()], client=self.path("missing.pem"))
        seen = len(service.lines)
        service.signal(signal.SIGHUP)
        service.wait_for_line(r'reload-refused why="Cannot open file', seen)
        self.assertEqual(upload(service.port)[0], 200)

    # A new client certificate outside its dates is refused at SIGHUP: the one in use stays, for
    # calls and in /metrics.
    def test_sighup_keeps_the_client_certificate_over_one_outside_its_dates(self):
        now = utc_now()
        in_use_until = now + timedelta(days=300)
        write_file(self.path("client.pem"), certificate(now - timedelta(days=1), in_use_until))
        write_settings(self.settings, CERTS, [self.sandbox.url], client=self.path("client.pem"))
        service = self.start()
        self.notify.receive()
        ended, begins = late_on(now.date() - timedelta(days=2)), late_on(now.date() + timedelta(days=2))
        cases = [(ended - timedelta(days=30), ended, "expired on %s" % ended.date()),
                 (begins, begins + timedelta(days=30), "is not valid before %s" % begins.date())]
        for index, (not_before, not_after, why) in enumerate(cases):
            with self.subTest(why=why):
                renewed = self.path("renewed-%d.pem" % index)
                write_file(renewed, certificate(not_before, not_after))
                write_settings(self.settings, CERTS, [self.sandbox.url], client=renewed)
                seen = len(service.lines)
                service.signal(signal.SIGHUP)
                service.wait_for_line(re.escape('reload-refused why="The client certificate %s."' % why), seen)
                status, body = upload(service.port)
                self.assertEqual(status, 200, body)
                self.assertIn(expected_receipt(), body)
                ends = certificate_ends(checked_metrics(service.status_port))
                self.assertEqual(ends.get("client"), in_use_until.timestamp())

    # A settings file replaced by a FIFO is refused at SIGHUP without being opened, and SIGTERM
    # still stops the service within its grace.
    def test_sighup_refuses_a_fifo_and_sigterm_still_stops(self):
        service = self.start(extra=["--stop-grace", "1"])
        self.notify.receive()
        os.remove(self.settings)
        os.mkfifo(self.settings)
        seen = len(service.lines)
        service.signal(signal.SIGHUP)
        service.wait_for_line(re.escape('reload-refused why="The settings file %s is a FIFO, not a regular file."'
                                        % self.settings), seen)
        self.assertEqual(upload(service.port)[0], 200)  # the settings in use stay
        signalled = time.monotonic()
        service.signal(signal.SIGTERM)
        service.output()
        self.assertEqual(service.process.returncode, 0)
        self.assertLess(time.monotonic() - signalled, 10)

    # A reload whose file never answers (here the system trust store, read when a TLS context is
    # built, turned into a FIFO, as a hung network mount would behave) holds neither a later SIGHUP,
    # which waits for it and says so, nor SIGTERM, which ends the service within its grace.
    def test_a_hanging_reload_holds_no_stop(self):
        trust = self.path("trust.pem")
        write_file(trust, "")
        previous = os.environ.get("SSL_CERT_FILE")
        os.environ["SSL_CERT_FILE"] = trust
        self.addCleanup(lambda: os.environ.__setitem__("SSL_CERT_FILE", previous) if previous
                        else os.environ.pop("SSL_CERT_FILE", None))
        service = self.start(extra=["--stop-grace", "1"])
        self.notify.receive()
        os.remove(trust)
        os.mkfifo(trust)
        renewed = self.path("renewed.pem")  # a certificate file not seen yet: the reload builds a context
        with open(os.path.join(CERTS, "client.pem")) as file:
            write_file(renewed, file.read())
        write_settings(self.settings, CERTS, [self.sandbox.url], client=renewed)
        seen = len(service.lines)
        service.signal(signal.SIGHUP)
        self.assertEqual(self.notify.receive(), "RELOADING=1")
        writer = open_when_read(trust)  # the reload reads it now, and waits for bytes that never come
        self.addCleanup(os.close, writer)
        service.signal(signal.SIGHUP)
        service.wait_for_line("reload-waiting ", seen)
        signalled = time.monotonic()
        service.signal(signal.SIGTERM)
        output = service.output()
        self.assertEqual(service.process.returncode, 0)
        self.assertLess(time.monotonic() - signalled, 10)
        self.assertRegex(output, r"warning reload-unfinished seconds=\d+ ")
        self.assertNotIn("settings-reloaded", output)


class LogTest(ServiceTest):
    # A log file deleted (as a rotation tool without copytruncate would) is made again at SIGHUP,
    # and the next call's line is in it.
    def test_sighup_makes_a_deleted_log_again(self):
        log = self.path("relay.log")
        service = self.start(log=log)
        self.assertEqual(upload(service.port)[0], 200)
        os.remove(log)
        seen = len(service.lines)
        service.signal(signal.SIGHUP)
        service.wait_for_line("settings-reloaded ", seen)
        self.assertEqual(upload(service.port, user="after")[0], 200)
        service.stop()
        with open(log) as file:
            lines = file.read()
        self.assertEqual(len(re.findall(r" info call .* result=answered ", lines)), 1, lines)
        self.assertIn("info settings-reloaded ", lines)

    # Lines the log file cannot take (a full disk) are counted in /metrics and told once on standard
    # error; once the file works again (a new one at SIGHUP), that is told once too.
    def test_write_failures_are_counted_and_told_once(self):
        log = self.path("relay.log")
        os.symlink("/dev/full", log)
        service = self.start(log=log)

        def failures():
            found = re.search(r"^relay_log_write_failures_total (\d+)$", checked_metrics(service.status_port),
                              re.MULTILINE)
            return int(found.group(1))

        before = failures()
        self.assertGreater(before, 0)  # the start's own lines
        for _ in range(2):
            self.assertEqual(upload(service.port)[0], 200)
        self.assertEqual(failures(), before + 2)

        os.remove(log)
        seen = len(service.lines)
        service.signal(signal.SIGHUP)
        service.wait_for_line("settings-reloaded ", seen)
        self.assertEqual(upload(service.port)[0], 200)
        service.stop()
        output = service.output()
        self.assertEqual(len(re.findall(r"error log-write-failed file=%s why=" % re.escape(log), output)), 1, output)
        self.assertEqual(len(re.findall(r"info log-written-again file=%s lost=" % re.escape(log), output)), 1, output)
        with open(log) as file:
            self.assertRegex(file.read(), r"info log-written-again .*\n(.*\n)*.* info call .* result=answered ")


class StatusTest(ServiceTest):
    # /healthz says whether calls can be relayed; /metrics passes Prometheus's own check.
    def test_health_and_metrics(self):
        key = self.path("client.key")
        with open(os.path.join(CERTS, "client-enc.key")) as source, open(key, "w") as copy:
            copy.write(source.read())
        with open(self.settings) as file:
            text = file.read().replace("KEY=" + os.path.join(CERTS, "client-enc.key"), "KEY=" + key)
        with open(self.settings, "w") as file:
            file.write(text)
        service = self.start()
        self.assertEqual(upload(service.port)[0], 200)
        self.assertEqual(get(service.status_port, "/healthz"), (200, "ok\n"))

        metrics = checked_metrics(service.status_port)
        for line in ('relay_calls_total{operation="QovixUpload",outcome="answered"} 1',
                     'relay_upstream_attempts_total{server="%s",outcome="answered"} 1' % self.sandbox.url,
                     'relay_call_duration_seconds_count 1', "relay_calls_in_flight 0"):
            self.assertIn(line + "\n", metrics)

        os.remove(key)  # the upstream TLS context can no longer be built
        self.assertEqual(get(service.status_port, "/healthz"), (503, "unavailable\n"))

    # Fewer than 30 days left on the client certificate: a warning at start and at each reload, on
    # standard error and in the log file, with the days begun and the UTC end date. /metrics and the
    # status page give the ends, the root's being the earliest of the roots valid today, wherever it
    # stands in its file; an ended root there is named at start and at each reload.
    def test_tells_of_certificate_ends(self):
        now = utc_now()
        root_end = now + timedelta(days=100)
        roots = self.path("roots.pem")
        old_root_end = now - timedelta(days=9)
        with open(os.path.join(CERTS, "ca.pem")) as file:
            write_file(roots, certificate(now - timedelta(days=400), old_root_end, "Relay Old Root", "ca", None)
                       + file.read() + certificate(now, root_end, "Relay Spare Root", "other-ca", None)
                       + certificate(now, now + timedelta(days=200), "Relay Later Root", "branch-ca", None))
        cases = [(timedelta(days=5, seconds=-5), 5), (timedelta(days=4, hours=12), 5), (timedelta(days=40), None)]
        for index, (left, days) in enumerate(cases):
            with self.subTest(left=left):
                client_end = utc_now() + left
                client = self.path("client-%d.pem" % index)
                write_file(client, certificate(now - timedelta(days=1), client_end))
                self.use_time_zone(zone_off_the_utc_date(client_end))
                log = self.path("relay-%d.log" % index)
                service = self.start(settings=self.settings_naming("near-%d.ini" % index, client=client, root=roots),
                                     log=log)
                self.assertEqual(self.notify.receive(), "READY=1\nSTATUS=Listening")
                self.assertEqual(certificate_ends(checked_metrics(service.status_port)),
                                 {"client": client_end.timestamp(), "root": root_end.timestamp()})
                report = json.loads(get(service.status_port, "/status")[1])
                self.assertEqual(report["certificates"]["root"]["daysLeft"], 100)
                service.signal(signal.SIGHUP)
                self.assertEqual([self.notify.receive() for _ in range(2)], ["RELOADING=1", "READY=1\nSTATUS=Listening"])
                service.stop()
                self.assertTrue(self.notify.receive().startswith("STOPPING=1"))
                warning = "certificate-expiring certificate=client days=%s not-after=%s" % (days, client_end.date())
                expected = [] if days is None else [warning] * 2
                ended = 'certificate-expired certificate=root subject="CN=Relay Old Root,O=Relay Tests" not-after=%s'
                with open(log) as file:
                    for where, text in (("standard error", service.output()), ("log file", file.read())):
                        self.assertEqual(re.findall(r"certificate-expiring\b.*", text), expected, where)
                        self.assertEqual(re.findall(r"certificate-expired\b.*", text),
                                         [ended % old_root_end.date()] * 2, where)

    # Once the client certificate has ended no insurer would take a call, and the health check says so.
    def test_health_fails_once_the_client_certificate_ends(self):
        client_end = utc_now() + timedelta(seconds=10)
        client = self.path("client.pem")
        write_file(client, certificate(client_end - timedelta(days=30), client_end))
        service = self.start(settings=self.settings_naming("ending.ini", client=client))
        self.assertEqual(get(service.status_port, "/healthz"), (200, "ok\n"))
        time.sleep(max(0.0, (client_end - datetime.now(timezone.utc)).total_seconds()) + 1)
        self.assertEqual(get(service.status_port, "/healthz"), (503, "unavailable\n"))

    # A client certificate file overwritten in place without a reload: another hospital's certificate,
    # or one outside its dates, never reaches an insurer (the caller gets the relay's fault and the
    # health check fails); a renewal for the same hospital is presented from the next call on, and
    # what the relay shows follows it.
    def test_a_certificate_file_replaced_in_place(self):
        now = utc_now()
        in_use_until, renewed_until = now + timedelta(days=300), now + timedelta(days=700)
        client = self.path("client.pem")
        write_file(client, certificate(now - timedelta(days=1), in_use_until))
        service = self.start(settings=self.settings_naming("in-place.ini", client=client))
        self.assertEqual(upload(service.port)[0], 200)
        self.sandbox.wait_for_requests(1)
        ended = late_on(now.date() - timedelta(days=2))
        refused = [(certificate(now - timedelta(days=1), in_use_until, "H99999999 OTHER HOSPITAL"),
                    "The client certificate file now names H99999999 OTHER HOSPITAL; reload to use it"),
                   (certificate(ended - timedelta(days=30), ended),
                    "The client certificate file now holds a certificate that expired on %s" % ended.date()),
                   ("not a certificate", "The client certificate or its key cannot be used now")]
        for text, fault in refused:
            with self.subTest(fault=fault):
                write_file(client, text)
                status, body = upload(service.port)
                self.assertEqual(status, 500, body)
                self.assertIn(fault, body)
                self.assertEqual(get(service.status_port, "/healthz"), (503, "unavailable\n"))
                self.assertEqual(len(self.sandbox.requests), 1, "an insurer received a refused call")
                servers = json.loads(get(service.status_port, "/status")[1])["servers"]
                self.assertEqual([server["words"] for server in servers], ["up"])
        service.wait_for_line(r'certificate-refused certificate=client why="The client certificate file now names')
        os.remove(client)
        os.mkfifo(client)  # opening it would wait for a writer: the call, /healthz and a stop with it
        status, body = upload(service.port)
        self.assertIn('"%s" is a FIFO, not a regular file.' % client, body)
        self.assertEqual(get(service.status_port, "/healthz"), (503, "unavailable\n"))

        write_file(client, certificate(now - timedelta(days=1), renewed_until, HOSPITAL + " RENEWED"))
        status, body = upload(service.port)
        self.assertEqual(status, 200, body)
        self.assertTrue(self.sandbox.wait_for_requests(2)[-1].endswith("from %s RENEWED" % HOSPITAL))
        self.assertEqual(get(service.status_port, "/healthz"), (200, "ok\n"))
        service.wait_for_line(re.escape('certificate-changed certificate=client subject="%s RENEWED" '
                                        "old-not-after=%s new-not-after=%s"
                                        % (HOSPITAL, in_use_until.date(), renewed_until.date())))
        self.assertEqual(certificate_ends(checked_metrics(service.status_port))["client"], renewed_until.timestamp())
        self.assertIn("Registered to %s RENEWED" % HOSPITAL, get(service.status_port, "/")[1])

    # The status page and /status show the version, the registered hospital, the certificates, each
    # server's state and the last calls, and never a parameter's content.
    def test_status_page_after_a_few_calls(self):
        silent = refused_url()
        write_settings(self.settings, CERTS, [silent, self.sandbox.url])
        service = self.start()
        secrets = ("USER-SECRET-31", "CLAIM-SECRET-42")
        for claim in ("<CLAIM/>", "<CLAIM>%s</CLAIM>" % secrets[1]):
            self.assertEqual(upload(service.port, user=secrets[0], claim=claim)[0], 200)

        status, page = get(service.status_port, "/")
        self.assertEqual(status, 200)
        for part in ("Qovix Proxy Server %s" % VERSION, "Registered to H12345678 GENERAL HOSPITAL", "<td>client</td>",
                     self.sandbox.url, "resting until", "QovixUpload", "H12345678", '<meta http-equiv="refresh"'):
            self.assertIn(part, page)
        status, text = get(service.status_port, "/status")
        self.assertEqual(status, 200)
        report = json.loads(text)
        self.assertEqual(report["version"], VERSION)
        self.assertEqual([call["operation"] for call in report["calls"]], ["QovixUpload", "QovixUpload"])
        self.assertEqual([server["state"] for server in report["servers"]][1], "up")
        self.assertTrue(report["servers"][0]["state"].startswith("resting until "), report["servers"][0])
        self.assertGreater(report["certificates"]["client"]["daysLeft"], 30)
        # The first line points at the resting server; the 24-hour series holds the two calls.
        self.assertEqual(report["level"], "warning")
        self.assertTrue(report["findings"][0]["text"].startswith(silent + " is resting"), report["findings"])
        self.assertIn('<p class="headline warning"><strong>Warning.</strong> Look at this first: ' + silent, page)
        buckets = report["history"]["buckets"]
        self.assertEqual(len(buckets), 144)
        self.assertEqual(sum(bucket["answered"] for bucket in buckets), 2)
        self.assertEqual(sum(bucket["fault"] + bucket["refused"] for bucket in buckets), 0)
        self.assertIn("</svg>", page)
        for secret in secrets:
            self.assertNotIn(secret, page)
            self.assertNotIn(secret, text)

    # Silent connections to the status port cannot keep a health check from its answer.
    def test_health_answers_beside_silent_connections(self):
        service = self.start()
        silent = [socket.create_connection(("127.0.0.1", service.status_port)) for _ in range(20)]
        self.addCleanup(lambda: [connection.close() for connection in silent])
        self.assertEqual(get(service.status_port, "/healthz"), (200, "ok\n"))


class MonitoringTest(ServiceTest):
    # Every relay metric the shipped alert rules and dashboard name is one the relay exports (a
    # histogram with its _bucket, _sum and _count series), so neither watches a name that never comes.
    def test_rules_and_dashboard_name_only_exported_metrics(self):
        service = self.start()
        exported = set()
        for name, kind in re.findall(r"^# TYPE (\S+) (\S+)$", checked_metrics(service.status_port), re.M):
            exported.add(name)
            if kind == "histogram":
                exported.update(name + suffix for suffix in ("_bucket", "_sum", "_count"))
        packaging = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging")
        with open(os.path.join(packaging, "qovix-relay-alerts.yml")) as file:
            rules = file.read()
        with open(os.path.join(packaging, "qovix-relay-dashboard.json")) as file:
            dashboard = json.load(file)
        queries = [target["expr"] for panel in dashboard["panels"] for target in panel.get("targets", [])]
        queries += [variable["definition"] for variable in dashboard["templating"]["list"] if "definition" in variable]
        for source, text in (("alert rules", rules), ("dashboard", "\n".join(queries))):
            named = set(re.findall(r"\brelay_[a-z0-9_]+", text))
            self.assertGreater(len(named), 5, source)
            self.assertEqual(named - exported, set(), "%s name metrics the relay does not export" % source)


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.folder = temporary_folder()
        self.addCleanup(self.folder.cleanup)

    # The unit as installed passes systemd's own check (installed under a scratch prefix, so the
    # program it names exists).
    def test_unit_passes_systemd_analyze(self):
        prefix = os.path.join(self.folder.name, "usr")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
        unit = os.path.join(prefix, "lib", "systemd", "system", "qovix-relay.service")
        with open(unit) as file:
            self.assertIn("ExecStart=%s/bin/ProxyServer --service " % prefix, file.read())
        check = subprocess.run(["systemd-analyze", "verify", unit], capture_output=True, text=True)
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))

    # The Debian package holds the program, the unit naming it in /usr/bin, and the examples (settings,
    # HAProxy, alert rules, dashboard).
    def test_package_holds_program_and_unit(self):
        subprocess.run(["cpack", "-G", "DEB", "-B", self.folder.name], cwd=BUILD, check=True, capture_output=True)
        package = os.path.join(self.folder.name, "qovix-relay_%s_amd64.deb" % VERSION)
        listing = subprocess.run(["dpkg-deb", "-c", package], check=True, capture_output=True, text=True).stdout
        for path in ("./usr/bin/ProxyServer", "./usr/lib/systemd/system/qovix-relay.service",
                     "./usr/share/doc/qovix-relay/ProxyServer.ini.example", "./usr/share/doc/qovix-relay/haproxy.cfg",
                     "./usr/share/doc/qovix-relay/qovix-relay-alerts.yml",
                     "./usr/share/doc/qovix-relay/qovix-relay-dashboard.json"):
            self.assertRegex(listing, r"\s%s\n" % re.escape(path))
        unit = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], check=True, capture_output=True).stdout
        self.assertIn(b"ExecStart=/usr/bin/ProxyServer --service ", unit)

        # A server needs no window: neither the program nor the package pulls in Qt or X.
        depends = subprocess.run(["dpkg-deb", "-f", package, "Depends"], check=True, capture_output=True,
                                 text=True).stdout
        libraries = subprocess.run(["ldd", PROGRAM], check=True, capture_output=True, text=True).stdout
        for listing in (depends, libraries):
            self.assertIsNone(re.search(r"(?i)\bqt|libx11|libxcb|libgl", listing), listing)

        # Removing keeps the settings (with the key and its pass phrase) and the log; purging
        # removes both and says so.
        control = os.path.join(self.folder.name, "control")
        subprocess.run(["dpkg-deb", "-e", package, control], check=True)
        root = os.path.join(self.folder.name, "root")
        folders = [os.path.join(root, "etc/qovix-relay"), os.path.join(root, "var/log/qovix-relay")]
        for folder in folders:
            os.makedirs(folder)
            write_secret(os.path.join(folder, "kept"), "x")
        env = dict(os.environ, DPKG_ROOT=root)
        for action, exists in (("remove", True), ("purge", False)):
            run = subprocess.run([os.path.join(control, "postrm"), action], env=env, capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual([os.path.exists(folder) for folder in folders], [exists, exists])
        self.assertIn("removed /etc/qovix-relay", run.stdout)


if __name__ == "__main__":
    PROGRAM, SANDBOX, CERTS, VERSION, BUILD = sys.argv[1:6]
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:], verbosity=2)
