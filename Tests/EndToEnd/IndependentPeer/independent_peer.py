#!/usr/bin/env python3
"""An account server and a chat server for the client, written from the wire
format alone (no code of the client's net channel): UDP on 127.0.0.1, the
listening side of the handshake, heartbeats and close, optional scrambling,
and with --package-layer the acknowledged fragments of the package layer (the
client's bSlidingWindow must match: on by default, off without the option).

Every application message (number below 1024) that a joined client sends is
written to the record file as one line "<role> <hex bytes>", role "account"
or "chat"; each finished handshake adds "join <role> <hex of the client's
channel GUID>", each heartbeat "heartbeat <role>", and a Close from a joined
client "close <role>". The account
server answers message 0 with a successful login answer (message 1) naming
the chat server's port; the chat server only records.

    independent_peer.py --port N [--chat-port M] --record FILE
                        [--ports-file FILE] [--user-json TEXT] [--secret-key K]
                        [--version V] [--package-layer] [--max-seconds S]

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
VP_HANDSHAKE_TO_SEND, VP_READY_TO_ACCEPT, VP_SEND, VP_RECV, VP_RECV_COMPLETE = 1034, 1035, 1036, 1037, 1038
PACKAGE_HEAD_SIZE = 48
FRAGMENT_SIZE = 1024
RESEND_SECONDS = 3.0
RESEND_LIMIT = 2000
MAX_MESSAGE = 1 << 20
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


class PackageHead:
    """The 48-byte head in front of every datagram of the package layer."""
    FORMAT = "<Ii16s16siBB2x"

    def __init__(self, protocol=0, index=0, package_id=b"\0" * 16, channel=b"\0" * 16, body_size=0, force=0):
        self.protocol, self.index, self.package_id = protocol, index, package_id
        self.channel, self.body_size, self.force = channel, body_size, force

    @classmethod
    def parse(cls, data):
        protocol, index, package_id, channel, body_size, _, force = struct.unpack_from(cls.FORMAT, data, 0)
        return cls(protocol, index, package_id, channel, body_size, force)

    def pack(self, protocol=None, index=None):
        return struct.pack(self.FORMAT, self.protocol if protocol is None else protocol, self.index if index is None else index,
                           self.package_id, self.channel, self.body_size, 0, self.force)


class SendPackage:
    def __init__(self, head, fragments):
        self.head = head
        self.fragments = fragments  # [bytes behind the head]
        self.sent = {}      # fragment index -> seconds since it was last sent
        self.resends = 0


class Slot:
    def __init__(self):
        self.guid = os.urandom(16)
        self.joined = False
        # Refused: kept only until its refusal has gone out in fragments.
        self.refused = False
        self.last_heard = time.monotonic()
        self.receiving = {}  # PackageID -> [BodySize, bytes gathered]
        self.sending = {}    # PackageID -> SendPackage


class Server:
    def __init__(self, role, port, peer):
        self.role = role
        self.peer = peer
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((LOOPBACK, port))
        self.port = self.sock.getsockname()[1]
        self.slots = {}

    def send_datagram(self, address, data):
        self.sock.sendto(self.peer.scramble(data), address)

    def send(self, address, data, force=False):
        """One whole message: as it is, or through the package layer."""
        if not self.peer.package_layer:
            self.send_datagram(address, data)
            return
        head = PackageHead(0, 0, os.urandom(16), data[4:20], len(data), 1 if force else 0)
        if force:
            self.send_datagram(address, head.pack() + data)
            return
        slot = self.slots.get(address)
        if slot is None:
            return
        fragments = [data[at:at + FRAGMENT_SIZE] for at in range(0, len(data), FRAGMENT_SIZE)] if len(data) > FRAGMENT_SIZE else [data]
        slot.sending[head.package_id] = SendPackage(head, fragments)
        self.send_datagram(address, head.pack(VP_HANDSHAKE_TO_SEND, 0))

    def send_fragment(self, address, slot, package_id, index):
        package = slot.sending.get(package_id)
        if package is None or not 0 <= index < len(package.fragments):
            return
        package.sent[index] = 0.0
        self.send_datagram(address, package.head.pack(VP_RECV, index) + package.fragments[index])

    def receive(self):
        data, address = self.sock.recvfrom(65536)
        if address[0] != LOOPBACK:
            return
        data = self.peer.scramble(data)
        if not self.peer.package_layer:
            self.handle(data, address)
            return
        whole = self.read_package(data, address)
        if whole is not None:
            self.handle(whole, address)

    def read_package(self, data, address):
        """The package layer's step for one datagram: a whole message or None."""
        if len(data) < PACKAGE_HEAD_SIZE:
            return None
        head = PackageHead.parse(data)
        body = data[PACKAGE_HEAD_SIZE:]
        if head.force:
            return body
        slot = self.slots.get(address)
        if slot is None:
            # Only a message may open a slot: it begins with an announcement.
            if head.protocol != VP_HANDSHAKE_TO_SEND:
                return None
            slot = self.slots[address] = Slot()
        if head.protocol == VP_HANDSHAKE_TO_SEND:
            if not HEAD_SIZE <= head.body_size <= MAX_MESSAGE:
                return None
            slot.receiving[head.package_id] = [head.body_size, b""]
            self.send_datagram(address, head.pack(VP_READY_TO_ACCEPT))
        elif head.protocol == VP_RECV:
            entry = slot.receiving.get(head.package_id)
            if entry is None:
                return None
            entry[1] += body
            if len(entry[1]) < entry[0]:
                self.send_datagram(address, head.pack(VP_SEND, head.index + 1))
                return None
            self.send_datagram(address, head.pack(VP_RECV_COMPLETE))
            del slot.receiving[head.package_id]
            return entry[1]
        elif head.protocol == VP_READY_TO_ACCEPT:
            self.send_fragment(address, slot, head.package_id, head.index)
        elif head.protocol == VP_SEND:
            package = slot.sending.get(head.package_id)
            if package is not None:
                package.sent.pop(head.index - 1, None)
            self.send_fragment(address, slot, head.package_id, head.index)
        elif head.protocol == VP_RECV_COMPLETE:
            slot.sending.pop(head.package_id, None)
        return None

    def handle(self, data, address):
        if len(data) < HEAD_SIZE:
            return
        number = struct.unpack_from("<I", data, 0)[0]
        slot = self.slots.get(address)
        if slot is None:
            if number != VP_HELLO:
                return
            slot = self.slots[address] = Slot()
        elif number == VP_HELLO and (slot.joined or slot.refused):
            # A new link on the same address.
            slot = self.slots[address] = Slot()
        elif slot.refused:
            return
        slot.last_heard = time.monotonic()
        if not slot.joined:
            self.handshake(slot, number, data, address)
            return
        if number == VP_HEARTBEAT:
            self.peer.record("heartbeat %s" % self.role)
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
            self.refuse(slot, address, message(VP_VERSION_MISMATCH, slot.guid, write_string(text), 1))
        elif number == VP_LOGIN:
            guids = reader.guids() if data[20] != 0 else None
            if not guids:
                self.refuse(slot, address, message(VP_FAILURE, slot.guid, write_string("Client ID is empty"), 1))
                return
            slot.guid = guids[0]
            self.send(address, message(VP_WELCOM, slot.guid))
        elif number == VP_JOIN:
            slot.joined = True
            self.peer.record("join %s %s" % (self.role, slot.guid.hex()))

    def refuse(self, slot, address, refusal):
        self.send(address, refusal)
        if self.peer.package_layer:
            slot.refused = True
        else:
            del self.slots[address]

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

    def tick(self, out_time, elapsed):
        now = time.monotonic()
        for address in [a for a, s in self.slots.items() if now - s.last_heard > out_time]:
            del self.slots[address]
        # Fragments sent and not confirmed go again; a package resent too often is given up.
        for address, slot in self.slots.items():
            for package_id, package in list(slot.sending.items()):
                for index in list(package.sent):
                    package.sent[index] += elapsed
                    if package.sent[index] >= RESEND_SECONDS:
                        package.resends += 1
                        self.send_fragment(address, slot, package_id, index)
                if package.resends >= RESEND_LIMIT:
                    del slot.sending[package_id]

    def close_all(self):
        for address, slot in list(self.slots.items()):
            if slot.joined:
                self.send(address, message(VP_CLOSE, slot.guid), force=True)
        self.slots.clear()
        self.sock.close()


class Peer:
    def __init__(self, args):
        self.version = args.version
        self.package_layer = args.package_layer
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
    parser.add_argument("--package-layer", action="store_true")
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
    last = time.monotonic()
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
        now = time.monotonic()
        peer.account.tick(args.out_time, now - last)
        peer.chat.tick(args.out_time, now - last)
        last = now
    peer.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
