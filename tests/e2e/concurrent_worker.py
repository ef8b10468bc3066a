"""One client process of the concurrency test: prepares its calls, says "ready", waits for "go" on
stdin, then makes all its calls at once from as many threads and prints one JSON report line:
{"right": <count>, "wrong": [<call, expected, received>...]}.

Usage: concurrent_worker.py <worker number> <calls>
"""
import json
import sys
import threading

import sandbox_answers
from sample_calls import parameters
from soap_clients import zeep_client


def own_call(worker, index):
    """Parameters nobody else sends: the answer names them, so a crossed answer shows."""
    tag = "w%d-c%d" % (worker, index)
    if index % 2:
        return "isClaimEligible", parameters("isClaimEligible", pPIN="PIN-" + tag, pPatientLastName="Patient " + tag,
                                             pRVS=str(worker * 1000 + index))
    return "QovixUpload", parameters("QovixUpload", pUserName="user-" + tag,
                                     pXML="<CLAIM ID=\"%s\">%s</CLAIM>" % (tag, "x" * (worker * 100 + index)))


def main():
    worker, count = int(sys.argv[1]), int(sys.argv[2])
    service = zeep_client(pool_size=count).service
    calls = [own_call(worker, i) for i in range(count)]
    start = threading.Barrier(count)
    right, wrong = [], []

    def run(operation, params):
        start.wait()
        expected = sandbox_answers.answer(operation, params)
        try:
            received = getattr(service, operation)(**params)
        except Exception as error:  # a failed call is reported like a wrong answer
            received = "%s: %s" % (type(error).__name__, error)
        (right if received == expected else wrong).append([operation, expected, received])

    threads = [threading.Thread(target=run, args=call) for call in calls]
    print("ready", flush=True)
    if sys.stdin.readline().strip() != "go":
        return
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print(json.dumps({"right": len(right), "wrong": wrong}), flush=True)


if __name__ == "__main__":
    main()
