"""What the sandbox insurer answers: every result is made from the call's own parameters, so a
caller can tell that its parameters arrived unchanged and that the answer is its own."""

DATE_TIME = "12/16/2026 10:30:00 AM"


def answer(operation, p):
    if operation == "GetServerDateTime":
        return DATE_TIME
    if operation == "isClaimEligible":
        return "ELIGIBLE PIN=%s PATIENT=%s RVS=%s" % (p["pPIN"], p["pPatientLastName"], p["pRVS"])
    if operation == "QovixUpload":
        return "RECEIPT %s-%s (%d bytes)" % (p["pHospitalCode"], p["pUserName"], len(p["pXML"].encode()))
    if operation == "GetUploadedClaimsMap":
        return '<CLAIMS TICKET="%s" HOSPITAL="%s"/>' % (p["pReceiptTicketNumber"], p["pHospitalCode"])
    if operation == "QovixFileCheck":
        return p["pXML"].startswith("<")
    raise KeyError(operation)
