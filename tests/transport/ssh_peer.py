#!/usr/bin/python3
"""Scripted SSH peers for the transport tests, on 127.0.0.1.

  ssh_peer.py server HOSTKEY LOG MODE...   an SSH server (paramiko)
  ssh_peer.py proxy TARGET_PORT RULE       a TCP proxy in front of one

Each prints its listening port on the first line of stdout and ends when
stdin closes (the test's end), or after a minute at the latest.
MODEs of the server: none (accept "none"), password (accept the password
"secret"), kbd=N (keyboard-interactive: N information requests, then
success), kbd-caps, reject-disconnect (drop the connection at the first
password; accept keyboard-interactive on the next), refuse-pty, stderr,
refuse-channel, single (accept one connection only), stall=STEP (stop
answering anything once STEP arrives: none, password, kbd-answer, channel,
pty or shell), mute-again (connections after the first are accepted and
never answered), flood=N (instead of the greeting, send N bytes of numbered
16-byte lines as fast as the window lets, logging "flooded K" after each
piece and "flood done" at the end, then close the channel), flood-stderr=K
(the flood's bytes from K on go to stderr), flood-drop (end the flood by
closing the connection instead of the channel, then log "dropped").
RULEs of the proxy: drop-curve25519 (close connections whose key-exchange
offer names curve25519), stall (forward until stdin says "stall", then
pass nothing any more).
"""
import socket
import sys
import threading
import time

import paramiko

log_lock = threading.Lock()


def log(path, text):
    with log_lock, open(path, "a") as f:
        f.write(text + "\n")


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    print(s.getsockname()[1], flush=True)
    return s


def end_with_stdin(extra=None):
    def watch():
        for line in sys.stdin:
            if extra:
                extra(line.strip())
        import os
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()
    threading.Timer(60, lambda: __import__("os")._exit(0)).start()


class Server(paramiko.ServerInterface):
    def __init__(self, modes, logpath, conn_no, transport):
        self.modes = modes
        self.log = logpath
        self.conn_no = conn_no
        self.t = transport
        self.rounds = 0
        self.shell = threading.Event()
        self.kbd_total = 1
        self.stall_at = None
        for m in modes:
            if m.startswith("kbd="):
                self.kbd_total = int(m[4:])
            if m.startswith("stall="):
                self.stall_at = m[6:]

    def _stall(self, step):
        # Blocks paramiko's transport thread: no reply, no keep-alive answer,
        # nothing at all, while the connection stays open.
        if self.stall_at == step:
            log(self.log, "stalled " + step)
            threading.Event().wait()

    def get_allowed_auths(self, username):
        return "password,keyboard-interactive"

    def check_auth_none(self, username):
        log(self.log, "none " + username)
        self._stall("none")
        return paramiko.AUTH_SUCCESSFUL if "none" in self.modes else paramiko.AUTH_FAILED

    def check_auth_password(self, username, password):
        log(self.log, "password %s %s" % (username, password))
        self._stall("password")
        if "reject-disconnect" in self.modes and self.conn_no == 1:
            self.t.close()
            return paramiko.AUTH_FAILED
        if "password" in self.modes and password == "secret":
            return paramiko.AUTH_SUCCESSFUL
        return paramiko.AUTH_FAILED

    def _query(self):
        self.rounds += 1
        q = paramiko.InteractiveQuery("round %d" % self.rounds, "")
        if "kbd-caps" in self.modes:
            q.add_prompt("USER NAME: ", True)
            q.add_prompt("PASSWORD: ", False)
        else:
            q.add_prompt("Username: ", True)
            q.add_prompt("Password: ", False)
        return q

    def check_auth_interactive(self, username, submethods):
        log(self.log, "kbd-start " + username)
        if not any(m.startswith("kbd") or m in ("reject-disconnect", "stall=kbd-answer") for m in self.modes):
            return paramiko.AUTH_FAILED
        return self._query()

    def check_auth_interactive_response(self, responses):
        log(self.log, "kbd-answer " + ",".join(responses))
        self._stall("kbd-answer")
        if self.rounds < self.kbd_total:
            return self._query()
        return paramiko.AUTH_SUCCESSFUL

    def check_channel_request(self, kind, chanid):
        self._stall("channel")
        if "refuse-channel" in self.modes:
            return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED
        return paramiko.OPEN_SUCCEEDED if kind == "session" else paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    def check_channel_pty_request(self, channel, term, width, height, pw, ph, modes):
        log(self.log, "pty %s %d %d %d %d" % (term.decode() if isinstance(term, bytes) else term, width, height, pw, ph))
        self._stall("pty")
        return "refuse-pty" not in self.modes

    def check_channel_shell_request(self, channel):
        log(self.log, "shell")
        self._stall("shell")
        self.shell.set()
        return True


def flood(chan, logpath, size, stderr_from, drop):
    pattern = b"".join(b"%015d\n" % i for i in range((size + 15) // 16))[:size]
    off = 0
    while off < size:
        end = min(off + 65536, size)
        if off < stderr_from:
            end = min(end, stderr_from)
        if off >= stderr_from:
            chan.sendall_stderr(pattern[off:end])
        else:
            chan.sendall(pattern[off:end])
        off = end
        log(logpath, "flooded %d" % off)
    log(logpath, "flood done")
    if drop:
        chan.get_transport().close()
        log(logpath, "dropped")
    else:
        chan.close()


def serve_one(sock, hostkey, logpath, modes, conn_no):
    t = paramiko.Transport(sock)
    t.add_server_key(hostkey)
    server = Server(modes, logpath, conn_no, t)
    try:
        t.start_server(server=server)
    except Exception as e:  # noqa: BLE001
        log(logpath, "handshake-failed %s" % e)
        return
    chan = t.accept(30)
    if chan is None:
        return
    if not server.shell.wait(10):
        return
    for m in modes:
        if m.startswith("flood="):
            size = int(m[6:])
            stderr_from = next((int(x[13:]) for x in modes if x.startswith("flood-stderr=")), size)
            flood(chan, logpath, size, stderr_from, "flood-drop" in modes)
            return
    chan.sendall(b"hello\r\n")
    if "stderr" in modes:
        chan.sendall_stderr(b"on stderr\r\n")
    try:
        while True:
            data = chan.recv(65536)
            if not data:
                break
            if data.startswith(b"bye"):
                chan.sendall(b"bye\r\n")
                chan.close()
                break
            chan.sendall(data)
    except Exception:  # noqa: BLE001
        pass
    log(logpath, "closed")


def server_main(hostkey_path, logpath, modes):
    try:
        hostkey = paramiko.Ed25519Key(filename=hostkey_path)
    except paramiko.SSHException:
        hostkey = paramiko.RSAKey(filename=hostkey_path)
    s = listener()
    end_with_stdin()
    n = 0
    muted = []
    while True:
        c, _ = s.accept()
        n += 1
        log(logpath, "connection %d" % n)
        if "mute-again" in modes and n > 1:
            muted.append(c)
            continue
        threading.Thread(target=serve_one, args=(c, hostkey, logpath, modes, n), daemon=True).start()
        if "single" in modes:
            s.close()
            threading.Event().wait()


def proxy_main(target, rule):
    stalled = threading.Event()
    s = listener()
    end_with_stdin(lambda line: stalled.set() if line == "stall" else None)

    def pump(src, dst, inspect):
        seen = b""
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                if inspect and len(seen) < 65536:
                    seen += data
                    if b"curve25519" in seen:
                        break
                while stalled.is_set():
                    time.sleep(0.05)
                dst.sendall(data)
        except Exception:  # noqa: BLE001
            pass
        for x in (src, dst):
            try:
                x.shutdown(socket.SHUT_RDWR)
            except Exception:  # noqa: BLE001
                pass

    while True:
        c, _ = s.accept()
        u = socket.create_connection(("127.0.0.1", target))
        inspect = rule == "drop-curve25519"
        threading.Thread(target=pump, args=(c, u, inspect), daemon=True).start()
        threading.Thread(target=pump, args=(u, c, False), daemon=True).start()


if __name__ == "__main__":
    if sys.argv[1] == "server":
        server_main(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        proxy_main(int(sys.argv[2]), sys.argv[3])
