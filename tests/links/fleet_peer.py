#!/usr/bin/env python3
"""An independent HART-IP client, written here from the HART-IP and HART
frame layouts with nothing of tolvis's own code, against
`tolvis serve --fleet 5 --listen 127.0.0.1:0`.

It initiates a session, over TCP and then over UDP, finds the gateway by command 0 at polling
address 0, reads command 74 and command 84 for every index, then command 0 of
each sub-device at the unique address that command 84 gave, and checks that
five distinct transmitters answered. Every wait is bounded (socket and
process timeouts); nothing sleeps.

Usage: fleet_peer.py PATH_TO_TOLVIS
Exit code 0 when every check holds; the first failed check otherwise.
"""
import os
import re
import selectors
import socket
import struct
import subprocess
import sys
import tempfile
import time

BOUND_S = 20.0  # the longest any one wait may take

# HART-IP header: version, message type, message id, status, sequence
# number, byte count (the header's 8 bytes included).
VERSION = 1
REQUEST, RESPONSE, NAK = 0, 1, 15
SESSION_INITIATE, SESSION_CLOSE, TOKEN_PASSING_PDU = 0, 1, 3


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def check_byte(frame):
    x = 0
    for b in frame:
        x ^= b
    return x


def short_frame(polling_address, command, data=b""):
    body = bytes([0x02, 0x80 | polling_address, command, len(data)]) + data
    return body + bytes([check_byte(body)])


def long_frame(address5, command, data=b""):
    body = bytes([0x82]) + address5 + bytes([command, len(data)]) + data
    return body + bytes([check_byte(body)])


def unique_address(expanded_device_type, device_id):
    # Primary master bit, the low 14 bits of the expanded device type, the id.
    return bytes([0x80 | (expanded_device_type >> 8) & 0x3F, expanded_device_type & 0xFF]) + device_id.to_bytes(3, "big")


class Client:
    def __init__(self, port, tcp):
        if tcp:
            self.sock = socket.create_connection(("127.0.0.1", port), timeout=BOUND_S)
        else:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.sock.connect(("127.0.0.1", port))
        self.sock.settimeout(BOUND_S)
        self.tcp = tcp
        self.pending = b""  # the rest of a datagram, read by receive()
        self.sequence = 0

    def exchange(self, message_id, body):
        check(not self.pending, "a datagram longer than its byte count")
        self.sequence += 1
        header = struct.pack(">BBBBHH", VERSION, REQUEST, message_id, 0, self.sequence, 8 + len(body))
        self.sock.sendall(header + body)
        head = self.receive(8)
        version, kind, answered_id, status, sequence, length = struct.unpack(">BBBBHH", head)
        check(version == VERSION, "version %d in the answer" % version)
        check(answered_id == message_id, "answer to message id %d, not %d" % (answered_id, message_id))
        check(sequence == self.sequence, "sequence number %d, not %d" % (sequence, self.sequence))
        return kind, status, self.receive(length - 8)

    def receive(self, count):
        """`count` bytes of the stream, or of the datagram (a UDP message comes whole in one)."""
        if count == 0:
            return b""
        if not self.tcp:
            if not self.pending:
                self.pending = self.sock.recv(65535)
            data, self.pending = self.pending[:count], self.pending[count:]
            check(len(data) == count, "a datagram shorter than its byte count")
            return data
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            check(chunk, "the server closed the connection")
            data += chunk
        return data

    def hart(self, frame):
        """The reply frame's command and data (status bytes first); None for a NAK."""
        kind, status, pdu = self.exchange(TOKEN_PASSING_PDU, frame)
        if kind == NAK:
            return None
        check(kind == RESPONSE and status == 0, "message type %d status %d" % (kind, status))
        check(pdu[0] in (0x06, 0x86), "a response delimiter, not %02X" % pdu[0])
        check(check_byte(pdu[:-1]) == pdu[-1], "the check byte of " + pdu.hex())
        at = 2 if pdu[0] == 0x06 else 6
        command, count = pdu[at], pdu[at + 1]
        data = pdu[at + 2:at + 2 + count]
        check(len(data) == count and at + 3 + count == len(pdu), "the byte count of " + pdu.hex())
        return command, data


def read_port(process):
    """The port of gateway 1 from the program's first line, waited for within the bound."""
    selector = selectors.DefaultSelector()
    selector.register(process.stdout, selectors.EVENT_READ)
    deadline = time.monotonic() + BOUND_S
    text = b""
    while b"\n" not in text:
        left = deadline - time.monotonic()
        check(left > 0 and selector.select(left), "no line from serve within the bound")
        chunk = os.read(process.stdout.fileno(), 4096)
        check(chunk, "serve ended before it served")
        text += chunk
    line = text.split(b"\n")[0].decode()
    match = re.fullmatch(r"gateway 1 on 127\.0\.0\.1:(\d+) with 5 devices \(PT-00001 to PT-00005\)", line)
    check(match, "the first line: " + line)
    return int(match.group(1))


def converse(client):
    kind, status, body = client.exchange(SESSION_INITIATE, bytes([1]) + (60000).to_bytes(4, "big"))
    check(kind == RESPONSE and status == 0, "session initiate: type %d status %d" % (kind, status))

    command, data = client.hart(short_frame(0, 0))
    check(command == 0 and data[0] == 0 and data[2] == 254, "command 0 of the gateway: " + data.hex())
    identity = data[2:]
    check(identity[4] == 7 and len(identity) >= 22, "a universal revision 7 identity: " + identity.hex())
    gateway = unique_address(int.from_bytes(identity[1:3], "big"), int.from_bytes(identity[9:12], "big"))

    command, data = client.hart(long_frame(gateway, 74))
    check(command == 74 and data[0] == 0 and len(data) == 10, "command 74: " + data.hex())
    check(int.from_bytes(data[5:7], "big") == 6, "six devices detected with the gateway: " + data.hex())

    ids = set()
    for index in range(1, 6):
        command, data = client.hart(long_frame(gateway, 84, index.to_bytes(2, "big")))
        check(command == 84 and data[0] == 0 and len(data) >= 46, "command 84 of %d: %s" % (index, data.hex()))
        summary = data[2:]
        check(int.from_bytes(summary[0:2], "big") == index, "the index echoed: " + summary.hex())
        expanded, device_id = int.from_bytes(summary[6:8], "big"), int.from_bytes(summary[8:11], "big")
        tag = summary[12:44].decode("latin-1").rstrip(" \0")
        check(tag == "PT-%05d" % index, "the long tag of %d: %r" % (index, tag))

        command, data = client.hart(long_frame(unique_address(expanded, device_id), 0))
        check(command == 0 and data[0] == 0 and data[2] == 254, "command 0 of %d: %s" % (index, data.hex()))
        check(int.from_bytes(data[11:14], "big") == device_id, "device %d's own id: %s" % (index, data.hex()))
        check(data[3] == (expanded >> 8) and data[4] == (expanded & 0xFF), "device %d's type" % index)
        ids.add(device_id)
    check(len(ids) == 5, "five distinct device ids: %s" % sorted(ids))

    command, data = client.hart(long_frame(gateway, 84, (6).to_bytes(2, "big")))
    check(data[0] == 2, "index 6 of 5: invalid selection, not %d" % data[0])
    missing = unique_address(int.from_bytes(summary[6:8], "big"), max(ids) + 100)
    check(client.hart(long_frame(missing, 0)) is None, "an unknown address gets no answer (NAK)")
    kind, status, _ = client.exchange(SESSION_CLOSE, b"")
    check(kind == RESPONSE, "session close: type %d" % kind)


def main():
    with tempfile.TemporaryFile() as log:
        process = subprocess.Popen([sys.argv[1], "serve", "--fleet", "5", "--listen", "127.0.0.1:0"],
                                   stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL)
        try:
            port = read_port(process)
            for tcp in (True, False):
                client = Client(port, tcp)
                converse(client)
                client.sock.close()
        except (AssertionError, OSError) as failure:
            log.seek(0)
            print("fleet peer: %s\nserve said: %s" % (failure, log.read().decode(errors="replace")), file=sys.stderr)
            return 1
        finally:
            process.terminate()
            process.wait(timeout=BOUND_S)
    print("fleet peer: five sub-devices read through the gateway over TCP and UDP")
    return 0


if __name__ == "__main__":
    sys.exit(main())
