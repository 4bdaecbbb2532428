// The DNS questions and their answers, through c-ares.
#include "steps/mail_domains.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace brisko {
namespace {

constexpr int kTypeMx = 15;
constexpr int kTypeA = 1;
constexpr int kTypeAaaa = 28;
constexpr int kClassIn = 1;

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

struct Channel {
  ares_channel channel = nullptr;
  ~Channel() {
    if (channel) ares_destroy(channel);
  }
};

class Asker {
 public:
  Asker(const std::vector<std::string>& domains, Progress& progress,
        const std::function<void(size_t, MailVerdict)>& decided, MailCheck& result)
      : domains_(domains), progress_(progress), decided_(decided), result_(result) {}

  // One question about domain i; the answer comes to answered().
  struct Question {
    Asker* asker;
    size_t domain;
    int type;
  };

  void ask(ares_channel channel, size_t domain, int type) {
    questions_.push_back(std::make_unique<Question>(Question{this, domain, type}));
    ++inFlight_;
    ares_query(channel, domains_[domain].c_str(), kClassIn, type, &Asker::callback,
               questions_.back().get());
  }

  static void callback(void* arg, int status, int, unsigned char* answer, int length) {
    auto* q = static_cast<Question*>(arg);
    q->asker->answered(*q, status, answer, length);
  }

  void answered(const Question& q, int status, unsigned char* answer, int length) {
    --inFlight_;
    if (status == ARES_EDESTRUCTION || status == ARES_ECANCELLED) return;
    const bool heard = status == ARES_SUCCESS || status == ARES_ENODATA ||
                       status == ARES_ENOTFOUND || status == ARES_ESERVFAIL ||
                       status == ARES_EREFUSED || status == ARES_EFORMERR ||
                       status == ARES_ENOTIMP || status == ARES_EBADRESP;
    if (heard) ++heard_;
    if (status == ARES_ENOTFOUND) return settle(q.domain, MailVerdict::NoDomain);
    if (status == ARES_ENODATA) {
      // No MX: the A record, then the AAAA record, stand for the mail server.
      if (q.type == kTypeMx) return ask(channel_, q.domain, kTypeA);
      if (q.type == kTypeA) return ask(channel_, q.domain, kTypeAaaa);
      return settle(q.domain, MailVerdict::NoMailServer);
    }
    if (status != ARES_SUCCESS) return settle(q.domain, MailVerdict::NotChecked);
    if (q.type != kTypeMx) return settle(q.domain, MailVerdict::Receives);
    ares_mx_reply* mx = nullptr;
    if (ares_parse_mx_reply(answer, length, &mx) != ARES_SUCCESS || !mx) {
      // An answer with no MX in it (a CNAME chain that ends nowhere): as no MX.
      if (mx) ares_free_data(mx);
      return ask(channel_, q.domain, kTypeA);
    }
    const bool nullMx = mx->next == nullptr && (mx->host == nullptr || mx->host[0] == '\0');
    ares_free_data(mx);
    settle(q.domain, nullMx ? MailVerdict::NullMx : MailVerdict::Receives);
  }

  void settle(size_t domain, MailVerdict verdict) {
    result_.verdicts[domain] = verdict;
    ++result_.decided;
    if (decided_) decided_(domain, verdict);
  }

  // Asks everything, keeping up to settings.inFlight questions out.
  void run(ares_channel channel, const DnsSettings& settings) {
    channel_ = channel;
    const size_t total = domains_.size();
    const std::string ofTotal = " of " + std::to_string(total) + " domains.";
    size_t next = 0;
    const size_t offlineAfter = std::min<size_t>(10, total);
    auto lastReport = std::chrono::steady_clock::now();
    const auto report = [&] {
      progress_.setValue(
          percentage(static_cast<double>(result_.decided), static_cast<double>(total)));
      progress_.setStatus(StatusText{"Checked ", static_cast<int64_t>(result_.decided), ofTotal});
      progress_.yield();
    };
    while (next < total || inFlight_ > 0) {
      while (next < total && inFlight_ < settings.inFlight) ask(channel, next++, kTypeMx);
      // Wait for answers, at most a few milliseconds, so the window is served often.
      ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
      const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
      pollfd fds[ARES_GETSOCK_MAXNUM];
      nfds_t n = 0;
      for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        short events = 0;
        if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
        if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
        if (events) fds[n++] = pollfd{sockets[i], events, 0};
      }
      timeval limit{0, 10000};
      timeval wait{};
      const timeval* t = ares_timeout(channel, &limit, &wait);
      const int ms = static_cast<int>(t->tv_sec * 1000 + t->tv_usec / 1000);
      const int ready = ::poll(fds, n, ms);
      if (ready > 0) {
        for (nfds_t i = 0; i < n; ++i) {
          if (fds[i].revents == 0) continue;
          const bool in = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
          const bool out = fds[i].revents & POLLOUT;
          ares_process_fd(channel, in ? fds[i].fd : ARES_SOCKET_BAD,
                          out ? fds[i].fd : ARES_SOCKET_BAD);
        }
      } else {
        ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // time-outs
      }
      // Offline: the first questions all went unanswered.
      if (heard_ == 0 && result_.decided >= offlineAfter && offlineAfter > 0) {
        result_.noServerAnswered = true;
        ares_cancel(channel);
        return;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now - lastReport >= std::chrono::milliseconds(5)) {
        lastReport = now;
        report();
      }
    }
    report();
  }

 private:
  const std::vector<std::string>& domains_;
  Progress& progress_;
  const std::function<void(size_t, MailVerdict)>& decided_;
  MailCheck& result_;
  ares_channel channel_ = nullptr;
  std::deque<std::unique_ptr<Question>> questions_;
  int inFlight_ = 0;
  size_t heard_ = 0;
};

}  // namespace

std::string defaultResolverConfig() {
  const char* chosen = std::getenv("BRISKO_RESOLV_CONF");
  return chosen && *chosen ? chosen : "/etc/resolv.conf";
}

std::string serversOfResolverConfig(const std::string& text) {
  std::string servers;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    constexpr std::string_view kWord = "nameserver";
    if (line.substr(0, kWord.size()) != kWord) continue;
    line.remove_prefix(kWord.size());
    const size_t from = line.find_first_not_of(" \t");
    if (from == 0 || from == std::string_view::npos) continue;
    line.remove_prefix(from);
    const std::string_view address = line.substr(0, line.find_first_of(" \t\r#;"));
    if (address.empty()) continue;
    if (!servers.empty()) servers += ',';
    servers += address;
  }
  return servers.empty() ? "127.0.0.1" : servers;
}

MailCheck checkMailDomains(const std::vector<std::string>& domains, const DnsSettings& settings,
                           Progress& progress,
                           const std::function<void(size_t, MailVerdict)>& decided) {
  MailCheck result;
  result.verdicts.assign(domains.size(), MailVerdict::NotChecked);
  if (domains.empty()) return result;
  initLibrary();
  // The servers: given, or those of the resolver configuration file, read here (c-ares reads
  // that file too, for its options, never the system's when another is named).
  std::string config =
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
  ares_options options{};
  options.timeout = settings.timeoutMs;
  options.tries = settings.tries;
  options.flags = ARES_FLAG_NOCHECKRESP;  // SERVFAIL and REFUSED come back as they are
  options.resolvconf_path = config.data();
  const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_FLAGS | ARES_OPT_RESOLVCONF;
  // The channel goes first when a stop unwinds the check: the questions still out are then
  // told to the asker, which is still there.
  Asker asker(domains, progress, decided, result);
  Channel channel;
  if (ares_init_options(&channel.channel, &options, mask) != ARES_SUCCESS) {
    result.error = "The DNS servers could not be set up.";
    return result;
  }
  if (ares_set_servers_ports_csv(channel.channel, servers.c_str()) != ARES_SUCCESS) {
    result.error = "Not a DNS server address: " + servers;
    return result;
  }
  asker.run(channel.channel, settings);
  if (result.noServerAnswered) {
    result.verdicts.assign(domains.size(), MailVerdict::NotChecked);
  }
  return result;
}

}  // namespace brisko
