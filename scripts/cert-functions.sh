# Shell functions that make throwaway certificates with the openssl command (sourced by scripts).
cert_days=3650
cert_subject() { printf '/O=Relay Tests/CN=%s' "$1"; }
# new_ca NAME CN: a self-signed root NAME.pem with its key NAME.key
new_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days $cert_days \
    -subj "$(cert_subject "$2")" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
# issue_cert NAME CA CN EXTENSIONS: NAME.pem and NAME.key issued by CA
issue_cert() {
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$(cert_subject "$3")" 2>/dev/null
  printf '%s\n' "$4" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" -days $cert_days \
    -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
localhost_server_ext="subjectAltName=DNS:localhost,IP:127.0.0.1
extendedKeyUsage=serverAuth"
client_ext="extendedKeyUsage=clientAuth"
ca_ext="basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign"
