"""End to end: real SOAP clients (zeep, suds, PHP's SoapClient) call the real relay window's listener on port 8098,
which relays every call over mutual TLS to the sandbox insurer.

Usage: relay_e2e_test.py <relay host> <sandbox insurer> <certificate folder> [unittest names...]
"""
import json
import os
import subprocess
import sys
import time
import unittest

from peers import RELAY_URL, Certificates, RelayHost, Sandbox, StalledServer, refused_url
import sandbox_answers
from sample_calls import CALLS, parameters
from soap_clients import fault_detail, suds_client, zeep_client, zeep_direct_service

HOST, SANDBOX, CERT_FOLDER = (sys.argv[1:4] + [None] * 3)[:3]
CERTS = Certificates(CERT_FOLDER)
UNAUTHORIZED = "Unauthorized use of certificate"
# The relay reads an upstream fault back into an exception whose text carries this prefix.
UPSTREAM_PREFIX = "An exception was raised on the server: "

class RelayCase(unittest.TestCase):
    """A sandbox insurer and the relay window in front of it, for the whole class."""

    upstream_timeout_ms = 0

    @classmethod
    def servers(cls):
        return [cls.sandbox.url]

    @classmethod
    def setUpClass(cls):
        os.environ.pop("REQUESTS_CA_BUNDLE", None)
        cls.sandbox = Sandbox(SANDBOX, CERTS)
        cls.addClassCleanup(cls.sandbox.stop)
        cls.relay = RelayHost(HOST, CERTS, cls.servers(), cls.upstream_timeout_ms)
        cls.addClassCleanup(cls.relay.stop)


class CallsThroughZeepTest(RelayCase):
    # Every operation's result through the relay equals the insurer's own answer to the same call.
    def test_results_arrive_unchanged(self):
        relayed = zeep_client().service
        direct = zeep_direct_service(self.sandbox.url, CERTS)
        for operation, changes in CALLS:
            with self.subTest(operation=operation, **changes):
                params = parameters(operation, **changes)
                result = getattr(relayed, operation)(**params)
                self.assertEqual(result, getattr(direct, operation)(**params))
                self.assertEqual(result, sandbox_answers.answer(operation, params))

    # The relay window shows the certificate's holder and its listening state.
    def test_window_is_listening_for_the_certificate_holder(self):
        self.assertEqual(self.relay.started,
                         "Relay listening: Server started... Listening on Port 8098 | H12345678 GENERAL HOSPITAL")


class CallsThroughSudsTest(RelayCase):
    # suds sends "&amp;" in a text as it stands, taking it for an escape already made, so its claim
    # document holds no entity reference.
    SUDS_XML = '<CLAIMS>\n\t<CLAIM ID="1">\u00dcn\u00efc\u00f8d\u00e9 \u20ac & ]]></CLAIM>\n</CLAIMS>'

    def test_results_arrive_unchanged(self):
        service = suds_client().service
        for operation, changes in CALLS:
            with self.subTest(operation=operation, **changes):
                params = parameters(operation, **dict({"pXML": self.SUDS_XML}, **changes))
                self.assertEqual(getattr(service, operation)(**params), sandbox_answers.answer(operation, params))

    # suds reads the contract exception's CODE from the relayed fault.
    def test_contract_fault_reaches_suds_with_its_code(self):
        import suds
        with self.assertRaises(suds.WebFault) as raised:
            suds_client().service.QovixUpload(**parameters("QovixUpload", pUserName="fault:7"))
        fault = raised.exception.fault
        self.assertEqual(fault.faultstring, UPSTREAM_PREFIX + "Sandbox fault 7")
        self.assertEqual(str(fault.detail.ROException.CODE), "7")


class CallsThroughPhpTest(RelayCase):
    CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "php_client.php")

    def php_calls(self, calls):
        """Runs PHP's SoapClient with the relay's WSDL over the calls; one result or fault each."""
        calls = [[operation, parameters(operation, **changes)] for operation, changes in calls]
        done = subprocess.run(["php", self.CLIENT, RELAY_URL], input=json.dumps(calls), capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    # Every operation's result reaches PHP as the insurer gave it; the Boolean both ways.
    def test_results_arrive_unchanged(self):
        for (operation, changes), outcome in zip(CALLS, self.php_calls(CALLS)):
            with self.subTest(operation=operation, **changes):
                self.assertEqual(outcome, {"result": sandbox_answers.answer(operation, parameters(operation, **changes))})

    # A refused hospital code and an upstream contract fault reach PHP as SOAP faults with the
    # exception's class as fault code.
    def test_faults_reach_php(self):
        outcomes = self.php_calls([("QovixUpload", {"pHospitalCode": "H99999999"}),
                                   ("QovixUpload", {"pUserName": "fault:7"})])
        self.assertEqual(outcomes, [{"fault": {"code": "HalcyraException", "string": UNAUTHORIZED}},
                                    {"fault": {"code": "HalcyraException", "string": UPSTREAM_PREFIX + "Sandbox fault 7"}}])


class FaultsTest(RelayCase):
    upstream_timeout_ms = 1500

    def call(self, operation, **changes):
        return getattr(zeep_client().service, operation)(**parameters(operation, **changes))

    def fault_of(self, operation, **changes):
        import zeep.exceptions
        with self.assertRaises(zeep.exceptions.Fault) as raised:
            self.call(operation, **changes)
        return raised.exception

    # An upstream contract exception keeps its CODE, except through isClaimEligible, which wraps
    # every upstream error into a CODE 0 exception with the same text.
    def test_contract_fault_code_is_kept_except_when_wrapped(self):
        relayed = UPSTREAM_PREFIX + "Sandbox fault 7"
        kept = {"CODE": "7", "MESSAGE": "Sandbox fault 7"}
        for operation, detail in [("QovixUpload", kept), ("GetUploadedClaimsMap", kept), ("QovixFileCheck", kept),
                                  ("isClaimEligible", {"CODE": "0", "MESSAGE": relayed})]:
            with self.subTest(operation=operation):
                fault = self.fault_of(operation, pUserName="fault:7")
                self.assertEqual(fault.code, "HalcyraException")
                self.assertEqual(fault.message, relayed)
                self.assertEqual(fault_detail(fault.detail), detail)

    # Upstream failures other than contract faults reach the caller as faults with their text, and
    # the relay goes on serving afterwards. An upload the server took but never answered, or
    # answered with a reply that cannot be read, has an unknown outcome, and the fault says so.
    def test_upstream_failures_become_faults(self):
        cases = [
            ("QovixUpload", "soapfault", "EROUnregisteredServerException", UPSTREAM_PREFIX + "Sandbox plain fault"),
            ("QovixUpload", "status:404", "EHTTPProtocolError", "HTTP/1.1 404 Not Found"),
            ("QovixUpload", "status:503", "EHTTPProtocolError", "HTTP/1.1 503 Service Unavailable"),
            ("QovixUpload", "garbage", "HalcyraException", "The upload's outcome is unknown: "),
            ("GetUploadedClaimsMap", "garbage", "EROException", "Cannot parse SOAP error: Cannot load XML document."),
            ("QovixUpload", "stall", "HalcyraException", "The upload's outcome is unknown: "),
        ]
        for operation, user, code, text in cases:
            with self.subTest(operation=operation, user=user):
                fault = self.fault_of(operation, pUserName=user)
                self.assertEqual(fault.code, code)
                self.assertTrue(fault.message.startswith(text), fault.message)
        params = parameters("QovixUpload")
        self.assertEqual(self.call("QovixUpload"), sandbox_answers.answer("QovixUpload", params))


class HospitalCodeCheckTest(RelayCase):
    # A hospital code other than the certificate's, exactly compared, is refused with CODE 0 and
    # never reaches the insurer.
    def test_foreign_hospital_code_is_refused_without_upstream_traffic(self):
        service = zeep_client().service
        import zeep.exceptions
        for operation in ("isClaimEligible", "QovixUpload", "GetUploadedClaimsMap", "QovixFileCheck"):
            for code in ("H99999999", Certificates.HOSPITAL_CODE.lower(), " " + Certificates.HOSPITAL_CODE, ""):
                with self.subTest(operation=operation, code=code):
                    with self.assertRaises(zeep.exceptions.Fault) as raised:
                        getattr(service, operation)(**parameters(operation, pHospitalCode=code))
                    self.assertEqual(raised.exception.message, UNAUTHORIZED)
                    self.assertEqual(fault_detail(raised.exception.detail), {"CODE": "0", "MESSAGE": UNAUTHORIZED})
        # The insurer logs a request before answering it, so once the reply to this marker call is
        # here, any earlier upstream request would be logged before it.
        self.assertEqual(service.GetServerDateTime(), sandbox_answers.DATE_TIME)
        self.assertEqual(self.sandbox.wait_for_requests(1),
                         ['request "urn:HalcyraLibrary-HalcyraService#GetServerDateTime" from H12345678 GENERAL HOSPITAL'])


class FailoverTest(RelayCase):
    upstream_timeout_ms = 1500

    @classmethod
    def servers(cls):
        cls.stalled = StalledServer()
        cls.addClassCleanup(cls.stalled.stop)
        return [refused_url(), cls.stalled.url, cls.sandbox.url]

    # A server that refuses and one that accepts but never answers are passed over; the third,
    # live one answers the call.
    def test_refused_and_stalled_servers_are_passed_over(self):
        params = parameters("QovixUpload")
        started = time.monotonic()
        result = zeep_client().service.QovixUpload(**params)
        elapsed = time.monotonic() - started
        self.assertEqual(result, sandbox_answers.answer("QovixUpload", params))
        self.assertTrue(self.stalled.accepted.is_set())
        self.assertGreaterEqual(elapsed, 1.5)
        self.assertEqual(len(self.sandbox.wait_for_requests(1)), 1)


class ConcurrencyTest(RelayCase):
    PROCESSES = 4
    CALLS_PER_PROCESS = 50

    # 200 calls at once from several client processes, each with its own parameters, each get
    # exactly their own answer.
    def test_concurrent_callers_each_get_their_own_answer(self):
        worker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "concurrent_worker.py")
        workers = [subprocess.Popen([sys.executable, worker, str(i), str(self.CALLS_PER_PROCESS)],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                   for i in range(self.PROCESSES)]
        try:
            for process in workers:
                self.assertEqual(process.stdout.readline().strip(), "ready")
            for process in workers:  # all clients are ready before the first one starts
                process.stdin.write("go\n")
                process.stdin.flush()
            reports = [json.loads(process.stdout.readline()) for process in workers]
        finally:
            for process in workers:
                process.stdin.close()
                process.wait(timeout=60)
        wrong = [mismatch for report in reports for mismatch in report["wrong"]]
        self.assertEqual(wrong, [])
        self.assertEqual(sum(report["right"] for report in reports), self.PROCESSES * self.CALLS_PER_PROCESS)
        self.assertEqual(len(self.sandbox.wait_for_requests(self.PROCESSES * self.CALLS_PER_PROCESS)),
                         self.PROCESSES * self.CALLS_PER_PROCESS)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
