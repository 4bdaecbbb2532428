// A DNS server of the tests' own on 127.0.0.1: unbound from Debian, started at a free port with
// a configuration of test domains that covers every kind of answer, and stopped with the
// object. Tests send DNS questions only to servers they start, never to the machine's resolver.
// The bench starts one with its own names, at a port of its choosing.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace brisko::test {

// A UDP socket bound to a free port of 127.0.0.1; port is set to it.
inline int localUdpSocket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A port on 127.0.0.1 free for UDP and TCP when asked.
inline int freeLocalPort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int port = 0;
    const int udp = localUdpSocket(port);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool free = ::bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(tcp);
    ::close(udp);
    if (free) return port;
  }
  return 0;
}

// Whether nothing listens on 127.0.0.1 at port, for UDP and TCP (a port asked for by number
// may already be another server's: that one must never be asked).
inline bool localPortFree(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
  const bool free = ::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(tcp);
  ::close(udp);
  return free;
}

// A UDP relay on 127.0.0.1 to another server that passes on the first `answers` questions and
// their answers, then goes silent: a server that stops answering part-way. Questions whose
// bytes hold `ignored` (a label, say) are never passed on: a server slow to answer for some
// domains.
class QuietAfter {
 public:
  QuietAfter(int upstreamPort, int answers, std::string ignored = {})
      : answers_(answers), ignored_(std::move(ignored)) {
    fd_ = localUdpSocket(port_);
    up_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    upstream_.sin_family = AF_INET;
    upstream_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    upstream_.sin_port = htons(static_cast<uint16_t>(upstreamPort));
    relay_ = std::thread([this] { relay(); });
  }
  ~QuietAfter() {
    stop_ = true;
    relay_.join();
    ::close(fd_);
    ::close(up_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void relay() {
    char buffer[4096];
    while (!stop_) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {up_, POLLIN, 0}};
      if (::poll(fds, 2, 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {  // a question
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        const bool ignored =
            !ignored_.empty() && n > 0 &&
            std::string_view(buffer, static_cast<size_t>(n)).find(ignored_) != std::string::npos;
        if (n > 0 && answers_ > 0 && !ignored) {
          --answers_;
          client_ = from;
          ::sendto(up_, buffer, static_cast<size_t>(n), 0,
                   reinterpret_cast<const sockaddr*>(&upstream_), sizeof upstream_);
        }
      }
      if (fds[1].revents & POLLIN) {  // an answer
        const ssize_t n = ::recv(up_, buffer, sizeof buffer, 0);
        if (n > 0) {
          ::sendto(fd_, buffer, static_cast<size_t>(n), 0,
                   reinterpret_cast<const sockaddr*>(&client_), sizeof client_);
        }
      }
    }
  }

  int fd_ = -1, up_ = -1, port_ = 0;
  int answers_;
  std::string ignored_;
  sockaddr_in upstream_{}, client_{};
  std::atomic<bool> stop_{false};
  std::thread relay_;
};

// A UDP socket on 127.0.0.1 that takes questions and never answers them.
class SilentServer {
 public:
  SilentServer() { fd_ = localUdpSocket(port_); }
  ~SilentServer() { ::close(fd_); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class DnsServer {
 public:
  struct Options {
    int port = 0;  // 0: a free one; a port given that is taken leaves the server not ready
    // unbound "local-zone:" and "local-data:" lines of the server's own names; empty: the
    // tests' names. Every name outside them, and outside the well-known mail domains below, is
    // answered "does not exist": the server never asks another.
    std::string zone;
    // MX records for the names a check asks every server about before it trusts its answers
    // (gmail.com, outlook.com, yahoo.com); without them the server lies as a filtering
    // resolver does, denying every name it does not know.
    bool mailProviders = true;
  };
  DnsServer() : DnsServer(Options{}) {}
  explicit DnsServer(Options options) {
    port_ = options.port != 0 ? options.port : freeLocalPort();
    deadPort_ = freeLocalPort();
    if (options.port != 0 && !localPortFree(port_)) return;  // not ready: someone else's
    const std::string conf = dir_.file("unbound.conf");
    std::ofstream(conf) << config(options.zone, options.mailProviders);
    const char* argv[] = {"/usr/sbin/unbound", "-d", "-c", conf.c_str(), nullptr};
    posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ);
    // Ready once it takes a TCP connection.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port_));
      const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(s);
      if (up) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~DnsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // An address where nothing listens.
  std::string downAddress() const { return "127.0.0.1:" + std::to_string(deadPort_); }
  // A resolver configuration file naming this server alone.
  std::string resolverConfig() const {
    const std::string path = dir_.file("resolv.conf");
    std::ofstream(path) << "# the tests' own server\nnameserver 127.0.0.1:" << port_ << "\n";
    return path;
  }

 private:
  std::string config(const std::string& zone, bool mailProviders) const {
    std::string c =
        "server:\n"
        "  interface: 127.0.0.1\n"
        "  port: " +
        std::to_string(port_) +
        "\n"
        "  do-ip6: no\n  do-daemonize: no\n  use-syslog: no\n  logfile: \"\"\n"
        "  username: \"\"\n  chroot: \"\"\n  directory: \"" +
        dir_.path().string() +
        "\"\n"
        "  pidfile: \"\"\n  verbosity: 0\n"
        "  access-control: 127.0.0.0/8 allow\n  do-not-query-localhost: no\n"
        "  module-config: \"iterator\"\n  num-threads: 1\n"
        "  local-zone: \".\" static\n";
    if (mailProviders) {
      for (const char* name : {"gmail.com", "outlook.com", "yahoo.com"}) {
        c += std::string("  local-data: \"") + name + ". MX 10 mx." + name + ".\"\n";
      }
    }
    if (!zone.empty()) return c + zone;
    c += "  local-zone: \"test.\" static\n"
         "  local-data: \"mx.test. MX 10 mail.mx.test.\"\n"
         "  local-data: \"mail.mx.test. A 192.0.2.1\"\n"
         "  local-data: \"nullmx.test. MX 0 .\"\n"
         // A "." exchange at another preference names no host; beside a real one it is moot.
         "  local-data: \"nohost.test. MX 10 .\"\n"
         "  local-data: \"mixed.test. MX 10 .\"\n"
         "  local-data: \"mixed.test. MX 20 mail.mx.test.\"\n"
         // Near-misses of well-known mail domains that are real domains of their own.
         "  local-data: \"mail.com. MX 10 mx.mail.com.\"\n"
         "  local-data: \"aon.com. A 192.0.2.3\"\n"
         "  local-data: \"aonly.test. A 192.0.2.2\"\n"
         "  local-data: \"aaaaonly.test. AAAA 2001:db8::1\"\n"
         "  local-data: \"nomail.test. TXT \\\"no mail here\\\"\"\n"
         "  local-data: \"alias.test. CNAME mx.test.\"\n"
         "  local-data: \"xn--bcher-kva.test. MX 10 mail.mx.test.\"\n"
         "  local-zone: \"refused.test.\" always_refuse\n"
         "  local-zone: \"servfail.test.\" transparent\n";
    // More MX records than a 512-byte answer holds: the answer comes again over TCP.
    for (int i = 0; i < 40; ++i) {
      c += "  local-data: \"big.test. MX " + std::to_string(i) + " mail-server-number-" +
           std::to_string(i) + ".big.test.\"\n";
    }
    c += "forward-zone:\n  name: \"servfail.test.\"\n  forward-addr: 127.0.0.1@" +
         std::to_string(deadPort_) + "\n";
    return c;
  }

  TempDir dir_;
  int port_ = 0;
  int deadPort_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace brisko::test
