"""A DNS server of the Python tests' own on 127.0.0.1: Debian's unbound at a free port, with the
test names below and the three mail providers every server must vouch for. Tests ask only
servers they start, never the machine's resolver."""
import os
import socket
import subprocess
import tempfile
import time

ZONE = """  local-zone: "test." static
  local-data: "mx.test. MX 10 mail.mx.test."
  local-data: "mail.mx.test. A 192.0.2.1"
  local-data: "nullmx.test. MX 0 ."
  local-data: "nohost.test. MX 10 ."
  local-data: "aonly.test. A 192.0.2.2"
  local-data: "nomail.test. TXT \\"no mail here\\""
  local-data: "xn--bcher-kva.test. MX 10 mail.mx.test."
  local-zone: "refused.test." always_refuse
"""


def free_port():
    """A port of 127.0.0.1 free for UDP and TCP."""
    for _ in range(50):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            udp.bind(("127.0.0.1", 0))
            port = udp.getsockname()[1]
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as tcp:
                try:
                    tcp.bind(("127.0.0.1", port))
                    return port
                except OSError:
                    continue
    raise RuntimeError("no free port on 127.0.0.1")


class LocalDns:
    """with LocalDns() as dns: dns.address is "127.0.0.1:PORT"; dns.down an address where
    nothing listens. With log_queries, dns.questions() lists the questions asked so far as
    (name, type)."""

    def __init__(self, log_queries=False):
        self.log_queries = log_queries

    def questions(self):
        with open(self.log) as f:
            return [tuple(line.split()[-3:-1]) for line in f if " IN" in line]

    def __enter__(self):
        self.dir = tempfile.TemporaryDirectory()
        self.port = free_port()
        self.address = f"127.0.0.1:{self.port}"
        self.down = f"127.0.0.1:{free_port()}"
        providers = "".join(f'  local-data: "{n}. MX 10 mx.{n}."\n'
                            for n in ("gmail.com", "outlook.com", "yahoo.com"))
        conf = os.path.join(self.dir.name, "unbound.conf")
        self.log = os.path.join(self.dir.name, "queries.log")
        logging = (f'  log-queries: yes\n  logfile: "{self.log}"\n' if self.log_queries
                   else '  logfile: ""\n')
        with open(conf, "w") as f:
            f.write("server:\n  interface: 127.0.0.1\n"
                    f"  port: {self.port}\n"
                    "  do-ip6: no\n  do-daemonize: no\n  use-syslog: no\n" + logging +
                    f"  username: \"\"\n  chroot: \"\"\n  directory: \"{self.dir.name}\"\n"
                    "  pidfile: \"\"\n  verbosity: 0\n"
                    "  access-control: 127.0.0.0/8 allow\n  do-not-query-localhost: no\n"
                    "  module-config: \"iterator\"\n  num-threads: 1\n"
                    "  local-zone: \".\" static\n" + providers + ZONE)
        self.process = subprocess.Popen(["/usr/sbin/unbound", "-d", "-c", conf])
        until = time.monotonic() + 10
        while time.monotonic() < until:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                if s.connect_ex(("127.0.0.1", self.port)) == 0:
                    return self
            time.sleep(0.02)
        self.__exit__(None, None, None)
        raise RuntimeError("unbound did not start")

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()
        self.dir.cleanup()
