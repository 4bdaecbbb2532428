// The DNS questions and their answers, through c-ares: a channel per server, so that each
// server's silence is seen and a silent one given up.
#include "steps/mail_domains.h"

#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>

#include "core/counted.h"

namespace brisko {
namespace {

constexpr int kTypeMx = 15;
constexpr int kTypeA = 1;
constexpr int kTypeAaaa = 28;
constexpr int kClassIn = 1;
// A server that leaves this many questions in a row unanswered is given up.
constexpr int kGiveUpAfter = 3;
// With questions out and no answer from any server for this many time-outs, the check ends.
constexpr int kSilentTimeouts = 5;

using Clock = std::chrono::steady_clock;

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

struct Channel {
  ares_channel channel = nullptr;
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() {
    if (channel) ares_destroy(channel);
  }
};

// One question: of domain (an index into the domains, or a canary's), on one server.
struct Question {
  class Asker* asker;
  size_t server;
  size_t domain;
  int type;
  uint32_t tried;  // the servers asked about it so far, a bit each
  bool canary;
  std::chrono::steady_clock::time_point sent;
};

// Whether c-ares's status is a server's answer (any answer, an error one included), not a
// time-out or a failure of the asking itself.
bool answeredByServer(int status) {
  return status == ARES_SUCCESS || status == ARES_ENODATA || status == ARES_ENOTFOUND ||
         status == ARES_ESERVFAIL || status == ARES_EREFUSED || status == ARES_EFORMERR ||
         status == ARES_ENOTIMP || status == ARES_EBADRESP;
}

class Asker {
 public:
  Asker(const std::vector<std::string>& domains, const DnsSettings& settings, Progress& progress,
        const std::function<void(size_t, MailVerdict)>& decided, MailCheck& result)
      : domains_(domains),
        settings_(settings),
        progress_(progress),
        decided_(decided),
        result_(result) {}
  Asker(const Asker&) = delete;
  Asker& operator=(const Asker&) = delete;

  // A channel for each server; false when c-ares cannot make one.
  bool setUp(const std::vector<DnsServerAddress>& servers, const std::string& config) {
    ares_options options{};
    options.timeout = settings_.timeoutMs;
    options.tries = settings_.tries;
    options.flags = ARES_FLAG_NOCHECKRESP;  // SERVFAIL and REFUSED come back as they are
    // c-ares reads the resolver configuration for its options; never the system's when
    // another is named.
    std::string path = config;
    options.resolvconf_path = path.data();
    const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_FLAGS | ARES_OPT_RESOLVCONF;
    for (const DnsServerAddress& address : servers) {
      auto server = std::make_unique<Server>();
      if (ares_init_options(&server->channel.channel, &options, mask) != ARES_SUCCESS) {
        return false;
      }
      ares_addr_port_node node{};
      node.family = address.family;
      std::memcpy(&node.addr, address.address,
                  address.family == AF_INET ? sizeof node.addr.addr4 : sizeof node.addr.addr6);
      node.udp_port = node.tcp_port = address.port;
      if (ares_set_servers_ports(server->channel.channel, &node) != ARES_SUCCESS) return false;
      server->name = address.text;
      servers_.push_back(std::move(server));
    }
    return true;
  }

  void run() {
    // First every server is asked about the names that surely receive mail.
    for (size_t s = 0; s < servers_.size(); ++s) {
      for (size_t c = 0; c < std::size(kMailCanaries); ++c) {
        ask(s, Question{this, s, c, kTypeMx, 0, true, {}});
      }
    }
    loop();
    if (result_.untrusted) return;
    bool anyTrusted = false;
    for (const auto& server : servers_) {
      server->givenUp = server->givenUp || server->canariesAnswered < std::size(kMailCanaries);
      anyTrusted = anyTrusted || !server->givenUp;
    }
    if (!anyTrusted) {
      result_.noServerAnswered = true;
      return;
    }
    for (size_t d = 0; d < domains_.size(); ++d) {
      waiting_.push_back(Question{this, 0, d, kTypeMx, 0, false, {}});
    }
    loop();
  }

  static void callback(void* arg, int status, int, unsigned char* answer, int length) {
    if (status == ARES_EDESTRUCTION) return;  // the channel is going: nothing is touched
    auto* slot = static_cast<Question*>(arg);
    Asker& asker = *slot->asker;
    const Question q = *slot;
    asker.free_.push_back(slot);  // for the next question: this one is copied
    // Nothing may unwind through c-ares's own frames: a failure waits for the loop.
    try {
      asker.answered(q, status, answer, length);
    } catch (...) {
      if (!asker.failure_) asker.failure_ = std::current_exception();
    }
  }

 private:
  struct Server {
    Channel channel;
    std::string name;
    int inFlight = 0;
    int missedInARow = 0;  // questions unanswered with no answer since they were sent
    Clock::time_point lastAnswer{};
    size_t canariesAnswered = 0;
    bool givenUp = false;
    bool cancelled = false;  // its questions were withdrawn once it was given up
  };

  void ask(size_t s, Question q) {
    q.server = s;
    q.tried |= uint32_t{1} << s;
    q.sent = Clock::now();
    // A slot of its own while it is out; slots are used again once answered.
    Question* slot = nullptr;
    if (free_.empty()) {
      slot = &questions_.emplace_back(q);
    } else {
      slot = free_.back();
      free_.pop_back();
      *slot = q;
    }
    ++servers_[s]->inFlight;
    ++inFlight_;
    ares_query(servers_[s]->channel.channel,
               q.canary ? kMailCanaries[q.domain] : domains_[q.domain].c_str(), kClassIn, q.type,
               &Asker::callback, slot);
  }

  // The server a question goes to next: one not given up and not asked about it yet, with the
  // fewest questions out; nothing when there is none.
  std::optional<size_t> serverFor(const Question& q) const {
    std::optional<size_t> best;
    for (size_t s = 0; s < servers_.size(); ++s) {
      if (servers_[s]->givenUp || (q.tried >> s & 1)) continue;
      if (!best || servers_[s]->inFlight < servers_[*best]->inFlight) best = s;
    }
    return best;
  }

  void answered(const Question& q, int status, unsigned char* answer, int length) {
    Server& server = *servers_[q.server];
    --server.inFlight;
    --inFlight_;
    if (!answeredByServer(status)) {
      // A time-out counts against the server only when it has answered nothing since the
      // question went out: questions sent together time out together, and a slow answer for
      // one domain says nothing of a server that answers the others.
      const bool missed = status == ARES_ETIMEOUT || status == ARES_ECONNREFUSED;
      if (missed && server.lastAnswer < q.sent && ++server.missedInARow >= kGiveUpAfter) {
        server.givenUp = true;
      }
      // Another server may answer; a canary is for this server alone.
      if (!q.canary) {
        if ((missed || status == ARES_ECANCELLED) && serverFor(q)) return waiting_.push_back(q);
        return settle(q.domain, MailVerdict::NotChecked);
      }
      server.givenUp = true;
      return;
    }
    server.missedInARow = 0;
    server.lastAnswer = lastHeard_ = Clock::now();
    const MailVerdict verdict = verdictOf(q.type, status, answer, length);
    if (q.canary) return canaryAnswered(server, q.domain, verdict);
    if (verdict == MailVerdict::NotChecked && serverFor(q)) {
      return waiting_.push_back(q);  // SERVFAIL or REFUSED here: another server may know
    }
    if (verdict == MailVerdict::NoMailServer && q.type != kTypeAaaa) {
      // No MX: the A record, then the AAAA record, stand for the mail server.
      Question next = q;
      next.type = q.type == kTypeMx ? kTypeA : kTypeAaaa;
      next.tried = 0;
      return waiting_.push_back(next);
    }
    settle(q.domain, verdict);
  }

  // What one answer says: for an MX question, of the MX records; for A and AAAA, whether
  // there is an address (no address is NoMailServer).
  static MailVerdict verdictOf(int type, int status, unsigned char* answer, int length) {
    if (status == ARES_ENOTFOUND) return MailVerdict::NoDomain;
    if (status == ARES_ENODATA) return MailVerdict::NoMailServer;
    if (status != ARES_SUCCESS) return MailVerdict::NotChecked;
    if (type != kTypeMx) return MailVerdict::Receives;
    ares_mx_reply* mx = nullptr;
    if (ares_parse_mx_reply(answer, length, &mx) != ARES_SUCCESS || !mx) {
      // An answer with no MX in it (a CNAME chain that ends nowhere): as no MX.
      if (mx) ares_free_data(mx);
      return MailVerdict::NoMailServer;
    }
    bool host = false;
    size_t records = 0;
    for (const ares_mx_reply* r = mx; r != nullptr; r = r->next) {
      ++records;
      host = host || (r->host != nullptr && r->host[0] != '\0');
    }
    const bool nullMx = records == 1 && mx->priority == 0;
    ares_free_data(mx);
    if (host) return MailVerdict::Receives;
    return nullMx ? MailVerdict::NullMx : MailVerdict::NoMailHost;
  }

  void canaryAnswered(Server& server, size_t canary, MailVerdict verdict) {
    if (verdict == MailVerdict::Receives) {
      ++server.canariesAnswered;
      return;
    }
    if (verdict == MailVerdict::NotChecked) {  // SERVFAIL or REFUSED: of no use
      server.givenUp = true;
      return;
    }
    if (result_.untrusted) return;
    const std::string name = kMailCanaries[canary];
    const std::string says = verdict == MailVerdict::NoDomain     ? name + " does not exist"
                             : verdict == MailVerdict::NullMx     ? name + " accepts no mail"
                             : verdict == MailVerdict::NoMailHost ? name + " names no mail host"
                                                                  : name + " has no mail server";
    result_.untrusted = "The DNS server " + server.name + " says " + says + ".";
    stopAll();
  }

  void settle(size_t domain, MailVerdict verdict) {
    result_.verdicts[domain] = verdict;
    ++result_.decided;
    if (decided_) decided_(domain, verdict);
  }

  void stopAll() {
    for (const auto& server : servers_) server->givenUp = true;
  }

  // Asks what waits, keeping up to settings.inFlight questions out, until nothing is out or
  // waits.
  void loop() {
    const size_t total = domains_.size();
    const std::string ofTotal =
        " of " + counted(static_cast<int64_t>(total), "domain", "domains") + ".";
    auto lastReport = Clock::now();
    lastHeard_ = Clock::now();
    const auto silence = std::chrono::milliseconds(kSilentTimeouts * settings_.timeoutMs);
    const auto report = [&] {
      progress_.setValue(
          percentage(static_cast<double>(result_.decided), static_cast<double>(total)));
      progress_.setStatus(StatusText{"Checked ", static_cast<int64_t>(result_.decided), ofTotal});
      progress_.yield();
    };
    while (!waiting_.empty() || inFlight_ > 0) {
      while (!waiting_.empty() && inFlight_ < settings_.inFlight) {
        const Question q = waiting_.front();
        waiting_.pop_front();
        if (const auto s = serverFor(q)) {
          ask(*s, q);
        } else if (!q.canary) {
          settle(q.domain, MailVerdict::NotChecked);
        }
      }
      wait();
      if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
      // Withdraws the questions of servers given up (their callbacks send them elsewhere).
      for (const auto& server : servers_) {
        if (server->givenUp && !server->cancelled) {
          server->cancelled = true;
          ares_cancel(server->channel.channel);
          if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        }
      }
      const auto now = Clock::now();
      if (inFlight_ > 0 && now - lastHeard_ >= silence) {
        stopAll();  // every server silent: the check ends
        lastHeard_ = now;
      }
      if (now - lastReport >= std::chrono::milliseconds(5)) {
        lastReport = now;
        report();
      }
    }
    report();
  }

  // Waits for answers on every channel, at most a few milliseconds, so the window is served
  // often; then lets c-ares read them and see to its time-outs.
  void wait() {
    std::vector<pollfd> fds;
    std::vector<size_t> owners;
    timeval limit{0, 10000};
    for (size_t s = 0; s < servers_.size(); ++s) {
      ares_channel channel = servers_[s]->channel.channel;
      ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
      const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
      for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        short events = 0;
        if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
        if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
        if (events) {
          fds.push_back(pollfd{sockets[i], events, 0});
          owners.push_back(s);
        }
      }
      timeval next{};
      if (const timeval* t = ares_timeout(channel, &limit, &next); t != nullptr) limit = *t;
    }
    const int ms = static_cast<int>(limit.tv_sec * 1000 + limit.tv_usec / 1000);
    const int ready = ::poll(fds.data(), fds.size(), ms);
    for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const bool in = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
      const bool out = fds[i].revents & POLLOUT;
      ares_process_fd(servers_[owners[i]]->channel.channel, in ? fds[i].fd : ARES_SOCKET_BAD,
                      out ? fds[i].fd : ARES_SOCKET_BAD);
    }
    for (const auto& server : servers_) {  // time-outs
      ares_process_fd(server->channel.channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    }
  }

  const std::vector<std::string>& domains_;
  const DnsSettings& settings_;
  Progress& progress_;
  const std::function<void(size_t, MailVerdict)>& decided_;
  MailCheck& result_;
  // Declared before the servers, so that the questions outlive the channels that hold them: a
  // slot per question out at once (a deque, so slots stay where they are), and the free ones.
  std::deque<Question> questions_;
  std::vector<Question*> free_;
  std::exception_ptr failure_;  // thrown in a callback, rethrown by the loop
  std::vector<std::unique_ptr<Server>> servers_;
  std::deque<Question> waiting_;
  int inFlight_ = 0;
  Clock::time_point lastHeard_;
};

}  // namespace

namespace {
thread_local const std::unordered_map<std::string, MailVerdict>* knownVerdicts = nullptr;
}  // namespace

KnownMailVerdicts::KnownMailVerdicts(const std::unordered_map<std::string, MailVerdict>& verdicts)
    : before_(knownVerdicts) {
  knownVerdicts = &verdicts;
}

KnownMailVerdicts::~KnownMailVerdicts() { knownVerdicts = before_; }

MailCheck checkMailDomains(const std::vector<std::string>& domains, const DnsSettings& settings,
                           Progress& progress,
                           const std::function<void(size_t, MailVerdict)>& decided) {
  MailCheck result;
  result.verdicts.assign(domains.size(), MailVerdict::NotChecked);
  if (domains.empty()) return result;
  if (const auto* known = knownVerdicts) {
    // The verdicts known are settled at once; the rest are asked as ever.
    std::vector<std::string> rest;
    std::vector<size_t> restAt;
    for (size_t i = 0; i < domains.size(); ++i) {
      const auto it = known->find(domains[i]);
      if (it == known->end()) {
        rest.push_back(domains[i]);
        restAt.push_back(i);
        continue;
      }
      result.verdicts[i] = it->second;
      ++result.decided;
      if (decided) decided(i, it->second);
    }
    if (rest.empty()) return result;
    // Asked with nothing known, as ever; what is known comes back once they are asked.
    struct Unknown {
      const std::unordered_map<std::string, MailVerdict>* saved = knownVerdicts;
      Unknown() { knownVerdicts = nullptr; }
      ~Unknown() { knownVerdicts = saved; }
    };
    MailCheck asked;
    {
      const Unknown unknown;
      asked = checkMailDomains(rest, settings, progress, [&](size_t d, MailVerdict v) {
        if (decided) decided(restAt[d], v);
      });
    }
    for (size_t d = 0; d < rest.size(); ++d) result.verdicts[restAt[d]] = asked.verdicts[d];
    result.decided += asked.decided;
    result.noServerAnswered = asked.noServerAnswered;
    result.error = std::move(asked.error);
    result.untrusted = std::move(asked.untrusted);
    if (result.untrusted || result.noServerAnswered) {
      result.verdicts.assign(domains.size(), MailVerdict::NotChecked);
      result.decided = 0;
    }
    return result;
  }
  initLibrary();
  // The servers: given, or those of the resolver configuration file, read here.
  const std::string config =
      settings.resolverConfig.empty() ? defaultResolverConfig() : settings.resolverConfig;
  std::string servers = settings.servers;
  if (servers.empty()) {
    std::ifstream in(config, std::ios::binary);
    if (!in) {
      result.error = "The resolver configuration " + config + " cannot be read.";
      return result;
    }
    servers = serversOfResolverConfig(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::string bad;
  auto addresses = parseDnsServers(servers, &bad);
  if (!addresses) {
    result.error = "Not a DNS server address: " + bad;
    return result;
  }
  if (addresses->size() > kMostDnsServers) addresses->resize(kMostDnsServers);
  Asker asker(domains, settings, progress, decided, result);
  if (!asker.setUp(*addresses, config)) {
    result.error = "The DNS servers could not be set up.";
    return result;
  }
  asker.run();
  if (result.untrusted || result.noServerAnswered) {
    result.verdicts.assign(domains.size(), MailVerdict::NotChecked);
    result.decided = 0;
  }
  return result;
}

}  // namespace brisko
