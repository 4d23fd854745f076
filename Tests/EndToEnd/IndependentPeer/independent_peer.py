#!/usr/bin/env python3
"""An account server and a chat server for the client, written from the wire
format alone (no code of the client's net channel): UDP on 127.0.0.1, the
listening side of the handshake, heartbeats and close, optional scrambling.
The package layer is not spoken: the client must run with bSlidingWindow=0.

Every application message (number below 1024) that a joined client sends is
written to the record file as one line "<role> <hex bytes>", role "account"
or "chat"; each finished handshake adds "join <role> <hex of the client's
channel GUID>", and a Close from a joined client "close <role>". The account
server answers message 0 with a successful login answer (message 1) naming
the chat server's port; the chat server only records.

    independent_peer.py --port N [--chat-port M] --record FILE
                        [--ports-file FILE] [--user-json TEXT] [--secret-key K]
                        [--version V] [--max-seconds S]

Port 0 takes a free port. The ports are printed as "account <N>" and
"chat <M>" and, with --ports-file, written there as JSON once both listen.
SIGTERM or SIGINT sends Close to every joined client and ends with code 0.
"""

import argparse
import json
import os
import select
import signal
import socket
import struct
import sys
import time

HEAD_SIZE = 24
VP_HELLO, VP_CHALLENGE, VP_LOGIN, VP_WELCOM, VP_JOIN = 1024, 1025, 1026, 1027, 1028
VP_FAILURE, VP_VERSION_MISMATCH, VP_HEARTBEAT, VP_CLOSE = 1030, 1031, 1032, 1033
LOGIN_REQUEST, LOGIN_RESPONSE = 0, 1
LOGIN_SUCCESS = 1
LOOPBACK = "127.0.0.1"


def write_string(text):
    """int32 count of UTF-16 code units with the terminator, then UTF-16LE."""
    if not text:
        return struct.pack("<i", 0)
    units = (text + "\0").encode("utf-16-le")
    return struct.pack("<i", len(units) // 2) + units


class Reader:
    """Reads parameters behind the head; None when the bytes run out."""

    def __init__(self, data):
        self.data = data
        self.at = HEAD_SIZE

    def take(self, size):
        if size < 0 or self.at + size > len(self.data):
            return None
        part = self.data[self.at:self.at + size]
        self.at += size
        return part

    def int32(self):
        part = self.take(4)
        return None if part is None else struct.unpack("<i", part)[0]

    def string(self):
        count = self.int32()
        if count is None:
            return None
        if count <= 0:
            return ""
        units = self.take(count * 2)
        if units is None:
            return None
        return units.decode("utf-16-le", errors="replace").rstrip("\0")

    def guids(self):
        count = self.int32()
        if count is None or count < 0:
            return None
        found = []
        for _ in range(count):
            guid = self.take(16)
            if guid is None:
                return None
            found.append(guid)
        return found


def message(number, guid, params=b"", param_num=0):
    """ProtocolHead {number, channel GUID, ParamNum, 3 reserved} and parameters."""
    return struct.pack("<I", number) + guid + bytes([param_num, 0, 0, 0]) + params


class Slot:
    def __init__(self):
        self.guid = os.urandom(16)
        self.joined = False
        self.last_heard = time.monotonic()


class Server:
    def __init__(self, role, port, peer):
        self.role = role
        self.peer = peer
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((LOOPBACK, port))
        self.port = self.sock.getsockname()[1]
        self.slots = {}

    def send(self, address, data):
        self.sock.sendto(self.peer.scramble(data), address)

    def receive(self):
        data, address = self.sock.recvfrom(65536)
        if address[0] != LOOPBACK:
            return
        self.handle(self.peer.scramble(data), address)

    def handle(self, data, address):
        if len(data) < HEAD_SIZE:
            return
        number = struct.unpack_from("<I", data, 0)[0]
        slot = self.slots.get(address)
        if slot is None:
            if number != VP_HELLO:
                return
            slot = self.slots[address] = Slot()
        slot.last_heard = time.monotonic()
        if not slot.joined:
            self.handshake(slot, number, data, address)
            return
        if number == VP_HEARTBEAT:
            return
        if number == VP_CLOSE:
            del self.slots[address]
            self.peer.record("close %s" % self.role)
            return
        if number < 1024:
            self.peer.record("%s %s" % (self.role, data.hex()))
            self.answer(slot, number, data, address)

    def handshake(self, slot, number, data, address):
        reader = Reader(data)
        if number == VP_HELLO:
            version = reader.string() if data[20] != 0 else None
            if not version:
                text = "The version passed by the client is empty ."
            elif version.lower() != self.peer.version.lower():
                text = "The server version is [%s] ,current client version is [%s]" % (self.peer.version, version)
            else:
                self.send(address, message(VP_CHALLENGE, slot.guid))
                return
            self.send(address, message(VP_VERSION_MISMATCH, slot.guid, write_string(text), 1))
            del self.slots[address]
        elif number == VP_LOGIN:
            guids = reader.guids() if data[20] != 0 else None
            if not guids:
                self.send(address, message(VP_FAILURE, slot.guid, write_string("Client ID is empty"), 1))
                del self.slots[address]
                return
            slot.guid = guids[0]
            self.send(address, message(VP_WELCOM, slot.guid))
        elif number == VP_JOIN:
            slot.joined = True
            self.peer.record("join %s %s" % (self.role, slot.guid.hex()))

    def answer(self, slot, number, data, address):
        if self.role != "account" or number != LOGIN_REQUEST:
            return
        reader = Reader(data)
        account = reader.string() or ""
        user = dict(self.peer.user)
        user.setdefault("UserLogin", account)
        # FLinkGateStatus: GateIndex, then IPv4 (host order), port and a GUID.
        gate = struct.pack("<iII", 0, 0x7F000001, self.peer.chat.port) + bytes(16)
        params = bytes([LOGIN_SUCCESS]) + write_string(json.dumps(user)) + gate
        self.send(address, message(LOGIN_RESPONSE, slot.guid, params, 3))

    def tick(self, out_time):
        now = time.monotonic()
        for address in [a for a, s in self.slots.items() if now - s.last_heard > out_time]:
            del self.slots[address]

    def close_all(self):
        for address, slot in list(self.slots.items()):
            if slot.joined:
                self.send(address, message(VP_CLOSE, slot.guid))
        self.slots.clear()
        self.sock.close()


class Peer:
    def __init__(self, args):
        self.version = args.version
        self.user = json.loads(args.user_json)
        self.record_file = open(args.record, "a", encoding="ascii")
        key = write_string(args.secret_key) if args.secret_key else b""
        self.key = 0
        for byte in key:
            self.key ^= byte
        self.account = Server("account", args.port, self)
        self.chat = Server("chat", args.chat_port, self)

    def scramble(self, data):
        # XOR with every key byte in turn is one XOR with all of them at once.
        if self.key == 0:
            return data
        return bytes(b ^ self.key for b in data)

    def record(self, line):
        self.record_file.write(line + "\n")
        self.record_file.flush()

    def close(self):
        self.account.close_all()
        self.chat.close_all()
        self.record_file.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--chat-port", type=int, default=0)
    parser.add_argument("--record", required=True)
    parser.add_argument("--ports-file")
    parser.add_argument("--user-json", default='{"UserID": 1, "Email": "", "Name": "", "URL": "", "CRC": ""}')
    parser.add_argument("--secret-key", default="")
    parser.add_argument("--version", default="1.0.1")
    parser.add_argument("--out-time", type=float, default=360.0)
    parser.add_argument("--max-seconds", type=float, default=900.0)
    args = parser.parse_args()

    peer = Peer(args)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(True))
    print("account %d" % peer.account.port)
    print("chat %d" % peer.chat.port)
    sys.stdout.flush()
    if args.ports_file:
        temporary = args.ports_file + ".part"
        with open(temporary, "w", encoding="ascii") as out:
            json.dump({"account": peer.account.port, "chat": peer.chat.port}, out)
        os.replace(temporary, args.ports_file)

    end = time.monotonic() + args.max_seconds
    sockets = {peer.account.sock: peer.account, peer.chat.sock: peer.chat}
    while not stopping and time.monotonic() < end:
        try:
            ready, _, _ = select.select(list(sockets), [], [], 0.1)
        except InterruptedError:
            continue
        for sock in ready:
            try:
                sockets[sock].receive()
            except (ConnectionError, OSError):
                pass
        peer.account.tick(args.out_time)
        peer.chat.tick(args.out_time)
    peer.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
