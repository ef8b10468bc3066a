"""Real consumers of the service description, against the running listener: the SOAP clients
zeep and suds load the WSDL, xsltproc renders the documentation page.

Usage: description_clients_test.py <description_server> [unittest names...]
"""
import io
import os
import shlex
import subprocess
import sys
import tempfile
import unittest
import urllib.request

SERVER = sys.argv[1] if len(sys.argv) > 1 else None
# A Windows build's server runs through Wine, named here by the build.
EMULATOR = shlex.split(os.environ.get("RELAY_EMULATOR", ""))
HERE = os.path.dirname(os.path.abspath(__file__))
ENCODING_NS = "http://schemas.xmlsoap.org/soap/encoding/"
ENCODING_XSD = os.path.join(HERE, "soap-encoding.xsd")

LOGIN = ["pUserName", "pUserPassword", "pHospitalCode"]
OPERATIONS = {
    "GetServerDateTime": [],
    "isClaimEligible": LOGIN + [
        "pPIN", "pMemberLastName", "pMemberFirstName", "pMemberMiddleName", "pMemberSuffix",
        "pMemberBirthDate", "pMailingAddress", "pZipCode", "pPatientIs", "pAdmissionDate",
        "pDischargeDate", "pPatientLastName", "pPatientFirstName", "pPatientMiddleName",
        "pPatientSuffix", "pPatientBirthDate", "pPatientGender", "pMembershipType", "pPEN",
        "pEmployerName", "pRVS", "pTotalAmountActual", "pTotalAmountClaimed", "pIsFinal"],
    "QovixUpload": LOGIN + ["pXML"],
    "GetUploadedClaimsMap": LOGIN + ["pReceiptTicketNumber"],
    "QovixFileCheck": LOGIN + ["pXML"],
}

server = None
port = None


def setUpModule():
    global server, port
    os.environ.pop("REQUESTS_CA_BUNDLE", None)
    server = subprocess.Popen(EMULATOR + [SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline())


def tearDownModule():
    server.stdin.close()
    server.wait(timeout=30)


def url(path):
    return "http://127.0.0.1:%d%s" % (port, path)


def fetch(path):
    with urllib.request.urlopen(url(path), timeout=30) as reply:
        return reply.read()


class ZeepTest(unittest.TestCase):
    def client(self, path):
        import zeep
        import zeep.transports

        class LocalEncodingSchema(zeep.transports.Transport):
            # The encoding schema comes from the test suite, never from the internet.
            def load(self, address):
                if address.rstrip("/") == ENCODING_NS.rstrip("/"):
                    with open(ENCODING_XSD, "rb") as f:
                        return f.read()
                return super().load(address)

        return zeep.Client(url(path), transport=LocalEncodingSchema(timeout=30))

    def test_lists_operations_and_parameters(self):
        for path in ("/SOAP", "/soap?wsdl"):
            with self.subTest(path=path):
                port_ = self.client(path).wsdl.services["HalcyraService"].ports["HalcyraServicePort"]
                operations = port_.binding._operations
                self.assertEqual(sorted(operations), sorted(OPERATIONS))
                for name, params in OPERATIONS.items():
                    operation = operations[name]
                    self.assertEqual([n for n, _ in operation.input.body.type.elements], params, name)
                    self.assertEqual([n for n, _ in operation.output.body.type.elements], ["Result"], name)
                    self.assertEqual(operation.soapaction, "urn:HalcyraLibrary-HalcyraService#" + name)
                self.assertEqual(port_.binding_options["address"],
                                 url(path.split("?")[0]) + "?service=HalcyraService")


class SudsTest(unittest.TestCase):
    def test_lists_operations_and_parameters(self):
        import suds.client
        import suds.transport.http
        from suds.xsd.doctor import Import, ImportDoctor

        class LocalEncodingSchema(suds.transport.http.HttpTransport):
            def open(self, request):
                if request.url.rstrip("/") == ENCODING_NS.rstrip("/"):
                    with open(ENCODING_XSD, "rb") as f:
                        return io.BytesIO(f.read())
                return super().open(request)

        client = suds.client.Client(url("/SOAP"), transport=LocalEncodingSchema(), cache=None,
                                    doctor=ImportDoctor(Import(ENCODING_NS, location=ENCODING_NS)))
        service = client.sd[0]
        self.assertEqual(service.service.name, "HalcyraService")
        (port_, methods), = service.ports
        self.assertEqual(port_.name, "HalcyraServicePort")
        listed = {name: [p[0] for p in params] for name, params in methods}
        self.assertEqual(listed, OPERATIONS)
        self.assertEqual(client.wsdl.services[0].ports[0].location, url("/SOAP") + "?service=HalcyraService")


class XsltprocTest(unittest.TestCase):
    def test_documentation_page_names_every_operation_and_parameter(self):
        document = fetch("/doc")
        self.assertIn(b'<?xml-stylesheet type="text/xsl" href="/doc/xslt"?>', document)
        with tempfile.TemporaryDirectory() as folder:
            doc = os.path.join(folder, "doc.xml")
            xslt = os.path.join(folder, "doc.xslt")
            with open(doc, "wb") as f:
                f.write(document)
            with open(xslt, "wb") as f:
                f.write(fetch("/doc/xslt"))
            html = subprocess.run(["xsltproc", xslt, doc], check=True, capture_output=True, text=True).stdout
        self.assertIn("<title>HalcyraLibrary", html)
        self.assertIn('src="favicon.ico"', html)
        for heading in ("<th>Flag</th>", "<th>Name</th>", "<th>Type</th>", "<th>Description</th>"):
            self.assertIn(heading, html)
        for name, params in OPERATIONS.items():
            self.assertIn(">%s<" % name, html)
            for param in params:
                self.assertIn("<td>%s</td>" % param, html, name)
        # Multi-line documentation reaches the page with its line breaks.
        self.assertIn("date of admission\nFormat should be mm/dd/yyyy,", html)
        self.assertIn('<a href="#T_THalcyraDocument">THalcyraDocument</a>', html)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
