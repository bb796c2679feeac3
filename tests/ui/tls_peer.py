#!/usr/bin/env python3
"""An independent client of the workbench over TLS, written here with
Python's standard library only (ssl, http.client), against
`tolvis ui --listen 127.0.0.2:0 --tls-cert ... --tls-key ... --password-file ...`.

127.0.0.2 is not one of the three addresses the workbench takes for "this
computer only" (127.0.0.1, [::1], localhost), so it takes the path of a
listener on the plant network, without a test hook and without leaving
loopback. The certificate, its key and the password file are made here with
the `openssl` command in a scratch folder. The server runs under an OpenSSL
configuration that would allow TLS 1.0 and 1.1, so that only the
workbench's own minimum can refuse them.

Checks: the refusals before anything listens (no TLS, no password, a key
or password file open to others, a password in clear); TLS 1.1 refused by
the server; TLS 1.2 serves the certificate made here; no cookie without the
password; the wrong password refused, five from one address hold that
address back (429, Retry-After) but not another; the right password gives
a Secure, HttpOnly, SameSite=Strict session cookie, then /api/device
answers. The password never shows in the program's output.
Every wait is bounded; nothing sleeps.

Usage: tls_peer.py PATH_TO_TOLVIS
"""
import http.client
import json
import os
import re
import selectors
import signal
import socket
import ssl
import subprocess
import sys
import tempfile

BOUND_S = 20.0
HOST = "127.0.0.2"
PASSWORD = "plant floor 7"


def check(condition, what):
    if not condition:
        raise AssertionError(what)
    print("ok -", what)


def openssl(*args, stdin=None):
    subprocess.run(["openssl", *args], input=stdin, check=True, capture_output=True, timeout=BOUND_S)


def make_files(folder):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
            "-subj", "/CN=" + HOST, "-addext", "subjectAltName=IP:" + HOST, "-keyout", key, "-out", cert)
    os.chmod(key, 0o600)
    password_file = os.path.join(folder, "password")
    made = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=PASSWORD.encode(), check=True,
                          capture_output=True, timeout=BOUND_S).stdout
    with open(password_file, "wb") as out:
        out.write(made)
    os.chmod(password_file, 0o600)
    # What the system allows at most: TLS 1.0 on, security level 0.
    conf = os.path.join(folder, "openssl.cnf")
    with open(conf, "w") as out:
        out.write("openssl_conf = default_conf\n[default_conf]\nssl_conf = ssl_sect\n[ssl_sect]\n"
                  "system_default = system_default_sect\n[system_default_sect]\n"
                  "MinProtocol = TLSv1\nCipherString = DEFAULT@SECLEVEL=0\n")
    return cert, key, password_file, conf


def tolvis_run(tolvis, env, *args):
    return subprocess.run([tolvis, *args], capture_output=True, text=True, timeout=BOUND_S, env=env)


def refusals(tolvis, device, cert, key, password_file, env, folder):
    listen = ["--device", device, "ui", "--listen", HOST + ":0"]
    cases = [
        ("no TLS, no password", [], ["--tls-cert", "--password-file"]),
        ("TLS without a password", ["--tls-cert", cert, "--tls-key", key], ["--password-file"]),
        ("a password without TLS", ["--password-file", password_file], ["--tls-cert"]),
    ]
    for what, extra, named in cases:
        run = tolvis_run(tolvis, env, *listen, *extra)
        check(run.returncode != 0 and all(n in run.stderr for n in named),
              f"refused before listening: {what} ({run.stderr.strip()[:160]})")
    clear = os.path.join(folder, "clear")
    with open(clear, "w") as out:
        out.write(PASSWORD + "\n")
    os.chmod(clear, 0o600)
    run = tolvis_run(tolvis, env, *listen, "--tls-cert", cert, "--tls-key", key, "--password-file", clear)
    check(run.returncode != 0 and "openssl passwd -6" in run.stderr and PASSWORD not in run.stderr + run.stdout,
          "a password in clear is refused, says how to make a hash, and is not repeated")
    for name, path in (("key", key), ("password", password_file)):
        os.chmod(path, 0o640)
        run = tolvis_run(tolvis, env, *listen, "--tls-cert", cert, "--tls-key", key, "--password-file", password_file)
        os.chmod(path, 0o600)
        check(run.returncode != 0 and "chmod 600" in run.stderr, f"a {name} file the group may read is refused")


def start(tolvis, device, cert, key, password_file, env):
    child = subprocess.Popen([tolvis, "--device", device, "ui", "--listen", HOST + ":0", "--poll", "0.2",
                              "--tls-cert", cert, "--tls-key", key, "--password-file", password_file],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    selector = selectors.DefaultSelector()
    selector.register(child.stdout, selectors.EVENT_READ)
    output = b""
    while b"\n" not in output:
        if not selector.select(timeout=BOUND_S):
            child.kill()
            raise AssertionError("no URL from tolvis ui within the bound")
        chunk = os.read(child.stdout.fileno(), 4096)
        if not chunk:
            raise AssertionError("tolvis ui ended before it listened: " + child.stderr.read().decode())
        output += chunk
    found = re.search(r"open (https://127\.0\.0\.2:(\d+)/\?token=([0-9a-f]+))", output.decode())
    check(found is not None, "the printed URL says https: " + output.decode().strip())
    return child, int(found.group(2)), found.group(3), output


def client_context(cert):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.load_verify_locations(cert)  # the certificate made here is its own authority
    return context


def tls_checks(port, cert):
    old = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    old.check_hostname = False
    old.verify_mode = ssl.CERT_NONE
    old.set_ciphers("DEFAULT:@SECLEVEL=0")
    old.minimum_version = old.maximum_version = ssl.TLSVersion.TLSv1_1
    refusal = ""
    try:
        with old.wrap_socket(socket.create_connection((HOST, port), timeout=BOUND_S)):
            pass
    except ssl.SSLError as e:
        refusal = str(e)
    # The server's alert, not our own side declining to offer TLS 1.1.
    check("PROTOCOL_VERSION" in refusal.upper(), f"TLS 1.1 is refused by the server ({refusal})")
    context = client_context(cert)
    context.minimum_version = context.maximum_version = ssl.TLSVersion.TLSv1_2
    with context.wrap_socket(socket.create_connection((HOST, port), timeout=BOUND_S),
                             server_hostname=HOST) as tls:
        served = tls.getpeercert(binary_form=True)
        version = tls.version()
    with open(cert) as pem:
        made = ssl.PEM_cert_to_DER_cert(pem.read())
    check(version == "TLSv1.2" and served == made, "TLS 1.2 serves the certificate made here, verified")


def ask(port, cert, method, path, cookie=None, body=None, source=None):
    connection = http.client.HTTPSConnection(HOST, port, timeout=BOUND_S, context=client_context(cert),
                                             source_address=(source, 0) if source else None)
    headers = {"Cookie": cookie} if cookie else {}
    if body is not None:
        headers["Content-Type"] = "application/json"
        body = json.dumps(body)
    connection.request(method, path, body=body, headers=headers)
    response = connection.getresponse()
    answer = (response.status, response.msg.get_all("Set-Cookie") or [], response.getheader("Retry-After"),
              response.getheader("Location"), response.read().decode())
    connection.close()
    return answer


def cookie_pair(set_cookie):
    return set_cookie.split(";", 1)[0]


def attributes(set_cookie):
    return {part.strip().split("=")[0].lower() for part in set_cookie.split(";")[1:]}


def login_checks(port, cert, token):
    status, cookies, _, _, _ = ask(port, cert, "GET", "/api/device")
    check(status == 403 and not cookies, "no cookie, no token: 403 and no cookie")
    status, cookies, _, location, _ = ask(port, cert, "GET", "/?token=" + token)
    check(status == 303 and location == "/login" and len(cookies) == 1 and cookies[0].startswith("tolvis_login=")
          and {"secure", "httponly", "samesite"} <= attributes(cookies[0]),
          "the token leads to the password page with its own Secure cookie, no session: " + str(cookies))
    login = cookie_pair(cookies[0])
    status, cookies, _, _, body = ask(port, cert, "GET", "/api/device", login)
    check(status == 401 and not cookies and "PT-101" not in body, "the password page's cookie opens no API")
    status, _, _, _, body = ask(port, cert, "GET", "/login", login)
    check(status == 200 and 'type="password"' in body, "the password page is served")
    status, cookies, _, _, body = ask(port, cert, "POST", "/api/login", login, {"password": PASSWORD + "x"})
    check(status == 401 and not cookies and PASSWORD not in body, "a wrong password: 401 and no cookie")
    for _ in range(5):
        ask(port, cert, "POST", "/api/login", login, {"password": "guess"}, source="127.0.0.3")
    status, cookies, retry, _, _ = ask(port, cert, "POST", "/api/login", login, {"password": PASSWORD},
                                       source="127.0.0.3")
    check(status == 429 and not cookies and retry is not None and int(retry) > 0,
          f"five wrong passwords hold that address back, even with the right one (Retry-After {retry})")
    status, cookies, _, _, _ = ask(port, cert, "POST", "/api/login", login, {"password": PASSWORD})
    session = [c for c in cookies if c.startswith("tolvis_session=")]
    check(status == 200 and len(session) == 1 and {"secure", "httponly", "samesite"} <= attributes(session[0])
          and "samesite=strict" in session[0].lower().replace(" ", ""),
          "the right password from another address: a Secure HttpOnly SameSite=Strict session cookie")
    status, _, _, _, body = ask(port, cert, "GET", "/api/device", cookie_pair(session[0]))
    check(status == 200 and json.loads(body)["identity"]["tag"] == "PT-101", "then /api/device answers")
    status, _, _, _, _ = ask(port, cert, "GET", "/api/device", login)
    check(status == 403, "the password page's cookie is spent")


def main():
    tolvis = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="tolvis-tls-") as folder:
        cert, key, password_file, conf = make_files(folder)
        env = dict(os.environ, OPENSSL_CONF=conf)
        device = "sim:" + os.path.join(folder, "transmitter.json")
        refusals(tolvis, device, cert, key, password_file, env, folder)
        child, port, token, printed = start(tolvis, device, cert, key, password_file, env)
        try:
            tls_checks(port, cert)
            login_checks(port, cert, token)
        finally:
            child.send_signal(signal.SIGTERM)
            out, err = child.communicate(timeout=BOUND_S)
        check(child.returncode == 0, "tolvis ui ends cleanly on SIGTERM")
        check(PASSWORD.encode() not in printed + out + err, "the password is in none of the program's output")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
