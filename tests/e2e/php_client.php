<?php
// Calls the relay through PHP's SoapClient, made from the relay's own WSDL.
// Usage: php php_client.php <WSDL address>
// Reads a JSON list of [operation, {parameter: value, ...}] from stdin (parameters in the
// contract's order) and prints a JSON list with one entry per call: {"result": value} or
// {"fault": {"code": ..., "string": ...}}.
$client = new SoapClient($argv[1], ['cache_wsdl' => WSDL_CACHE_NONE, 'exceptions' => true,
                                    'connection_timeout' => 60]);
$results = [];
foreach (json_decode(stream_get_contents(STDIN), true) as [$operation, $parameters]) {
    try {
        $results[] = ['result' => $client->__soapCall($operation, array_values($parameters))];
    } catch (SoapFault $fault) {
        $results[] = ['fault' => ['code' => $fault->faultcode, 'string' => $fault->faultstring]];
    }
}
echo json_encode($results), "\n";
