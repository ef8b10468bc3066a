"""The relay in service mode, started as a supervisor would start it, with no display.

Usage: service_test.py <ProxyServer> <sandbox-insurer> <test certificates> <version> <build folder> <TestClass>
"""
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from peers import Certificates, Sandbox, refused_url  # noqa: E402
from service_process import (NotifySocket, PASS_PHRASE, Service, environment_without_display,  # noqa: E402
                             expected_receipt, get, temporary_folder, upload, write_secret, write_settings)

PROGRAM = SANDBOX = CERTS = VERSION = BUILD = None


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
        service = Service(PROGRAM, self.settings, options.pop("pass_phrase_file", self.pass_file),
                          notify=self.notify, **options)
        self.addCleanup(service.stop)
        return service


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
        self.assertEqual(version.stdout, "Qovix Proxy Server %s\n" % VERSION)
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
        missing_certificate = self.path("other.ini")
        write_settings(missing_certificate, CERTS, [self.sandbox.url], client=self.path("missing.pem"))
        cases = [
            (self.settings, wrong_phrase, 'start-refused why="The key file does not open with this pass phrase."'),
            (self.settings, open_file, 'start-refused why="The pass phrase file %s is open to group or others' % open_file),
            (missing_certificate, self.pass_file, r'start-refused why="Cannot open file \"%s\".' % self.path("missing.pem")),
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

    # SIGHUP after the settings file gained a server: new calls use it. A bad new setting is
    # logged and the old ones stay.
    def test_sighup_switches_to_the_new_settings(self):
        write_settings(self.settings, CERTS, [refused_url()])
        service = self.start()
        self.notify.receive()
        self.assertEqual(upload(service.port)[0], 500)

        write_settings(self.settings, CERTS, [refused_url(), self.sandbox.url])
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

        status, metrics = get(service.status_port, "/metrics")
        self.assertEqual(status, 200)
        check = subprocess.run(["promtool", "check", "metrics"], input=metrics, capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr + metrics)
        for line in ('relay_calls_total{operation="QovixUpload",outcome="answered"} 1',
                     'relay_upstream_attempts_total{server="%s",outcome="answered"} 1' % self.sandbox.url,
                     'relay_call_duration_seconds_count 1', "relay_calls_in_flight 0"):
            self.assertIn(line + "\n", metrics)

        os.remove(key)  # the upstream TLS context can no longer be built
        self.assertEqual(get(service.status_port, "/healthz"), (503, "unavailable\n"))

    # Silent connections to the status port cannot keep a health check from its answer.
    def test_health_answers_beside_silent_connections(self):
        service = self.start()
        silent = [socket.create_connection(("127.0.0.1", service.status_port)) for _ in range(20)]
        self.addCleanup(lambda: [connection.close() for connection in silent])
        self.assertEqual(get(service.status_port, "/healthz"), (200, "ok\n"))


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

    # The Debian package holds the program, the unit naming it in /usr/bin, and the examples.
    def test_package_holds_program_and_unit(self):
        subprocess.run(["cpack", "-G", "DEB", "-B", self.folder.name], cwd=BUILD, check=True, capture_output=True)
        package = os.path.join(self.folder.name, "qovix-relay_%s_amd64.deb" % VERSION)
        listing = subprocess.run(["dpkg-deb", "-c", package], check=True, capture_output=True, text=True).stdout
        for path in ("./usr/bin/ProxyServer", "./usr/lib/systemd/system/qovix-relay.service",
                     "./usr/share/doc/qovix-relay/ProxyServer.ini.example", "./usr/share/doc/qovix-relay/haproxy.cfg"):
            self.assertRegex(listing, r"\s%s\n" % re.escape(path))
        unit = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], check=True, capture_output=True).stdout
        self.assertIn(b"ExecStart=/usr/bin/ProxyServer --service ", unit)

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
