"""zeep and suds clients made from the relay's own WSDL, with the SOAP encoding schema read from
the test suite instead of the internet."""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "description"))
from description_clients_test import ENCODING_NS, ENCODING_XSD, OPERATIONS  # noqa: E402,F401

from peers import RELAY_URL  # noqa: E402

TIMEOUT = 60


def _encoding_schema(address):
    if address.rstrip("/") == ENCODING_NS.rstrip("/"):
        with open(ENCODING_XSD, "rb") as f:
            return f.read()
    return None


def zeep_client(wsdl_url=RELAY_URL, pool_size=10):
    import requests.adapters
    import zeep
    import zeep.transports

    class LocalEncodingSchema(zeep.transports.Transport):
        def load(self, address):
            return _encoding_schema(address) or super().load(address)

    transport = LocalEncodingSchema(timeout=TIMEOUT, operation_timeout=TIMEOUT)
    adapter = requests.adapters.HTTPAdapter(pool_connections=pool_size, pool_maxsize=pool_size)
    transport.session.mount("http://", adapter)
    transport.session.mount("https://", adapter)
    return zeep.Client(wsdl_url, transport=transport)


def zeep_direct_service(url, certs):
    """The relay's operations sent straight to an insurer over mutual TLS, bypassing the relay."""
    import requests
    import zeep.transports

    client = zeep_client()
    session = requests.Session()
    session.trust_env = False  # a CA bundle named by the environment would replace the demo root
    session.cert = (certs.path("client.pem"), certs.path("client.key"))
    session.verify = certs.path("ca.pem")
    client.transport = zeep.transports.Transport(session=session, timeout=TIMEOUT, operation_timeout=TIMEOUT)
    return client.create_service(next(iter(client.wsdl.bindings)), url)


def suds_client(wsdl_url=RELAY_URL):
    import suds.client
    import suds.transport.http
    from suds.xsd.doctor import Import, ImportDoctor

    class LocalEncodingSchema(suds.transport.http.HttpTransport):
        def open(self, request):
            schema = _encoding_schema(request.url)
            return io.BytesIO(schema) if schema else super().open(request)

    return suds.client.Client(wsdl_url, transport=LocalEncodingSchema(), cache=None, timeout=TIMEOUT,
                              doctor=ImportDoctor(Import(ENCODING_NS, location=ENCODING_NS)))


def fault_detail(detail):
    """CODE and MESSAGE of a HalcyraException fault detail (an lxml element), read by local name."""
    values = {}
    for element in detail.iter():
        name = element.tag.rsplit("}", 1)[-1] if isinstance(element.tag, str) else ""
        if name in ("CODE", "MESSAGE"):
            values[name] = element.text
    return values
