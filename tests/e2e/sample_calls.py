"""The parameters the end-to-end callers send."""
from peers import Certificates
from soap_clients import OPERATIONS

# One value per parameter name of the contract: markup, quotes, non-ASCII text, line breaks and
# blanks at the ends, all of which must cross both hops untouched.
SAMPLE = {name: "%s \u2713 %d" % (name[1:], i) for i, name in enumerate(OPERATIONS["isClaimEligible"])}
SAMPLE.update({
    "pUserName": "nurse.o'brien",
    "pUserPassword": "p&ss<word>\"1\"",
    "pHospitalCode": Certificates.HOSPITAL_CODE,
    "pPIN": "190000000001",
    "pPatientLastName": "  Dela Cruz-\u00d1u\u00f1ez & <Sons>  ",
    "pRVS": "90935",
    "pXML": '<?xml version="1.0"?>\n<CLAIMS>\n\t<CLAIM ID="1">\u00dcn\u00efc\u00f8d\u00e9 \u20ac &amp; ]]&gt;</CLAIM>\n</CLAIMS>',
    "pReceiptTicketNumber": "RT-2026-000042",
})


def parameters(operation, **changes):
    values = dict(SAMPLE, **changes)
    return {name: values[name] for name in OPERATIONS[operation]}


# The calls every client makes: each operation once, and the Boolean result both ways.
CALLS = [(operation, {}) for operation in OPERATIONS] + [("QovixFileCheck", {"pXML": "not a claim"})]
