"""The relay as a Windows service under Wine, end to end: ProxyServer.exe --install-service registers
it, the Service Control Manager starts and stops it, zeep and suds on Linux call it on port 8098 and
it relays over mutual TLS to the Linux sandbox insurer.

Usage: windows_service_test.py <ProxyServer.exe> <sandbox insurer> <certificate folder> [unittest names...]
Run it in a network namespace of its own: the relay takes port 8098 and the status port 8099.
"""
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

import relay_e2e_test as e2e
from peers import Certificates, refused_url
import sandbox_answers
from sample_calls import parameters
from soap_clients import zeep_client
from wine_session import open_session, read_log, start_service, wait_until, windows_path, wine, write_settings

PROGRAM = sys.argv[1]
STATUS_URL = "http://127.0.0.1:8099"
SERVICE = "QovixRelay"

def service_state():
    """The state sc query reports: RUNNING, STOPPED, ... (None when the service is not installed)."""
    for line in wine("sc", "query", SERVICE, check=False).stdout.splitlines():
        if line.strip().startswith("STATE"):
            return line.split()[-1]
    return None


def healthy():
    try:
        with urllib.request.urlopen(STATUS_URL + "/healthz", timeout=5) as reply:
            return reply.status == 200
    except OSError:
        return False


class WindowsServiceRelay:
    """Stands in for the window's relay host: the service installed with the settings for the
    servers given, started through the service manager; stop() stops and removes it."""

    def __init__(self, binary, certs, servers, upstream_timeout_ms=0, env=None, key="client.key"):
        self.folder = tempfile.mkdtemp(prefix="relay-service-")
        self.log = os.path.join(self.folder, "ProxyServer.log")
        self.write_settings(certs, servers, key)
        wine(binary, "--install-service", "--settings", windows_path(self.settings), "--log",
             windows_path(self.log), "--listen", "127.0.0.1:8098", "--status", "127.0.0.1:8099", "--stop-grace", "3")
        self.servers = servers
        started = start_service(SERVICE)
        # A service that refuses to start may end before sc start returns: its log tells.
        if started.returncode != 0 and not os.path.exists(self.log):
            raise AssertionError("sc start failed (%d): %s%s" % (started.returncode, started.stdout, started.stderr))
        wait_until(lambda: healthy() or "start-refused" in self.log_text(), "the service to start or refuse")
        self.started = "RUNNING" if healthy() else "STOPPED"
        if self.started == "STOPPED":
            wait_until(lambda: service_state() == "STOPPED", "the refused service to be reported stopped")

    def write_settings(self, certs, servers, key="client.key"):
        self.settings = os.path.join(self.folder, "ProxyServer.ini")
        write_settings(self.settings, certs, servers, key)

    def log_text(self):
        return read_log(self.log)

    def stop(self):
        if healthy():
            wine("sc", "stop", SERVICE, check=False)
            wait_until(lambda: "listener-stopped" in self.log_text(), "the service to stop")
        wine(PROGRAM, "--uninstall-service", check=False)


e2e.RelayHost = WindowsServiceRelay


setUpModule = open_session  # one Wine session for the whole module


class CallsThroughZeepTest(e2e.CallsThroughZeepTest):
    # The service manager reports the service running, and its status port says it is ready.
    def test_window_is_listening_for_the_certificate_holder(self):
        self.assertEqual(self.relay.started, "RUNNING")
        wait_until(healthy, "/healthz")
        with urllib.request.urlopen(STATUS_URL + "/metrics", timeout=5) as reply:
            self.assertIn("relay_calls_total", reply.read().decode())
        self.assertIn("H12345678 GENERAL HOSPITAL", self.relay.log_text())


class CallsThroughSudsTest(e2e.CallsThroughSudsTest):
    pass


class HospitalCodeCheckTest(e2e.HospitalCodeCheckTest):
    pass


class FaultsTest(e2e.FaultsTest):
    # The stalled upload of the Linux test waits for the upstream time limit, which the service
    # does not shorten; the other failures are the same.
    def test_upstream_failures_become_faults(self):
        import zeep.exceptions
        for user, code, text in [("soapfault", "EROUnregisteredServerException", e2e.UPSTREAM_PREFIX + "Sandbox plain fault"),
                                 ("status:503", "EHTTPProtocolError", "HTTP/1.1 503 Service Unavailable"),
                                 ("garbage", "HalcyraException", "The upload's outcome is unknown: ")]:
            with self.subTest(user=user):
                with self.assertRaises(zeep.exceptions.Fault) as raised:
                    self.call("QovixUpload", pUserName=user)
                self.assertEqual(raised.exception.code, code)
                self.assertTrue(raised.exception.message.startswith(text), raised.exception.message)


class FailoverTest(e2e.RelayCase):
    @classmethod
    def servers(cls):
        return [refused_url(), cls.sandbox.url]

    # A server that refuses the connection is passed over; the next one answers.
    def test_refused_server_is_passed_over(self):
        params = parameters("QovixUpload")
        self.assertEqual(zeep_client().service.QovixUpload(**params), sandbox_answers.answer("QovixUpload", params))
        self.assertEqual(len(self.sandbox.wait_for_requests(1)), 1)


class ServiceControlTest(e2e.RelayCase):
    # The reload control reads the settings again: with the only server line gone from the file,
    # the next call has no server to go to; the service keeps listening throughout.
    def test_reload_control_reads_the_settings_again(self):
        params = parameters("GetServerDateTime")
        self.assertEqual(zeep_client().service.GetServerDateTime(**params), sandbox_answers.DATE_TIME)
        self.relay.write_settings(e2e.CERTS, [refused_url()])
        wine(PROGRAM, "--reload-service")
        wait_until(lambda: "settings-reloaded" in self.relay.log_text(), "the reload in the log")
        import zeep.exceptions
        with self.assertRaises(zeep.exceptions.Fault):
            zeep_client().service.GetServerDateTime(**params)
        self.assertTrue(healthy())
        self.relay.write_settings(e2e.CERTS, self.relay.servers)
        wine(PROGRAM, "--reload-service")
        wait_until(lambda: self.relay.log_text().count("settings-reloaded") == 2, "the second reload in the log")

    # A stop lets a call in flight run for the grace, then cancels it with a fault to its caller
    # (an upload the insurer received: its outcome is unknown), and the service reports itself
    # stopped.
    def test_stop_drains_the_calls_in_flight(self):
        import zeep.exceptions
        outcome = {}

        def stalled_call():
            try:
                zeep_client().service.QovixUpload(**parameters("QovixUpload", pUserName="stall"))
            except zeep.exceptions.Fault as fault:
                outcome["fault"] = fault.message
        caller = threading.Thread(target=stalled_call)
        caller.start()
        self.sandbox.wait_for_requests(1)
        started = time.monotonic()
        wine("sc", "stop", SERVICE, check=False)
        caller.join(timeout=60)
        self.assertGreaterEqual(time.monotonic() - started, 3)
        fault = outcome.get("fault", "")
        self.assertTrue(fault.startswith("The upload's outcome is unknown: "), outcome)
        self.assertIn("(The relay is stopping: the call to ", fault)
        wait_until(lambda: "listener-stopped" in self.relay.log_text(), "the service to stop")
        wait_until(lambda: not healthy(), "the status port to close")
        wait_until(lambda: service_state() == "STOPPED", "the service manager to report the service stopped")


class RefusedStartTest(unittest.TestCase):
    # A service whose key does not belong to its certificate does not start, and the log names
    # the reason (the exit status 1 it reports is Wine's service manager's to show).
    def test_bad_settings_refuse_the_start(self):
        certs = Certificates(e2e.CERT_FOLDER)
        relay = WindowsServiceRelay(PROGRAM, certs, [refused_url()], key="other-client.key")
        self.addCleanup(relay.stop)
        self.assertEqual(relay.started, "STOPPED")
        self.assertIn("start-refused", relay.log_text())
        self.assertFalse(healthy())


class InstallTest(unittest.TestCase):
    # Installed, the service is known to the service manager, runs as its own virtual account and is
    # not started; its account got its files and the firewall its rule (what Wine can show of them:
    # Wine keeps neither). Uninstalled, it is gone.
    def test_install_and_uninstall(self):
        folder = tempfile.mkdtemp(prefix="relay-install-")
        installed = wine(PROGRAM, "--install-service", "--settings", windows_path(os.path.join(folder, "ProxyServer.ini")),
                         "--listen", "0.0.0.0:8100")
        self.assertIn("Installed the service QovixRelay as NT SERVICE\\QovixRelay", installed.stdout)
        self.assertIn('opened the firewall for the relay on port 8100 (rule "Qovix claims relay")', installed.stdout)
        account = wine("reg", "query", "HKLM\\System\\CurrentControlSet\\Services\\" + SERVICE, "/v", "ObjectName")
        self.assertIn("NT SERVICE\\QovixRelay", account.stdout)
        self.assertEqual(service_state(), "STOPPED")
        self.assertEqual(wine(PROGRAM, "--install-service", check=False).returncode, 1)  # once only
        removed = wine(PROGRAM, "--uninstall-service")
        self.assertIn("Removed the service QovixRelay", removed.stdout)
        self.assertIsNone(service_state())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
