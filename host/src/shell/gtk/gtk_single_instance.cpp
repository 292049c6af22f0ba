#include "gtk_single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "handoff_names.hpp"
#include "shell/handoff.hpp"
#include "unique_fd.hpp"
#include "unix_paths.hpp"

namespace veilora::shell::gtk {

namespace single_instance {
namespace {

using Clock = std::chrono::steady_clock;

// How long a connected peer has to send its whole frame, counted from the
// connection: a real later copy sends it at once, so one that trickles or
// holds its connection open only takes a place for this long.
constexpr guint FRAME_DEADLINE_MS = 1000;
// Connections read at the same time. One more drops the one that has been
// idle longest, so a newcomer (a real later copy) is always heard.
constexpr std::size_t MAX_CONNECTIONS = 64;
// Connections accepted in one turn of the main loop.
constexpr int ACCEPTS_PER_TURN = 16;

bool fill_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  path.copy(address.sun_path, path.size());
  return true;
}

std::optional<std::string> runtime_folder() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (!value || value[0] != '/' || !is_private_folder(value)) return std::nullopt;
  return std::string(value);
}

// A listening socket at `path`, replacing a stale one; none when it cannot be made.
UniqueFd listen_at(const std::string& path) {
  sockaddr_un address;
  if (!fill_address(path, address)) return {};
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return {};
  // Only the holder of the lock gets here, so a socket file is a dead copy's.
  ::unlink(path.c_str());
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd.get(), SOMAXCONN) != 0) {
    return {};
  }
  return fd;
}

class UnixSingleInstance final : public SingleInstance {
 public:
  UnixSingleInstance(UniqueFd lock, UniqueFd listener)
      : lock_(std::move(lock)), listener_(std::move(listener)) {}

  ~UnixSingleInstance() override {
    connections_.clear();
    if (accept_source_) g_source_remove(accept_source_);
    // Then the members close the listener and the lock file, which releases the lock.
  }

  void attach(App& app, HandoffCallback callback, LockRequestCallback lock_callback) override {
    if (!listener_ || accept_source_) return;
    app_ = &app;
    callback_ = std::move(callback);
    lock_callback_ = std::move(lock_callback);
    accept_source_ = g_unix_fd_add(listener_.get(), G_IO_IN, on_acceptable, this);
  }

  bool receiving() const override { return static_cast<bool>(listener_); }

 private:
  // One peer being read: its socket and the two sources that watch it, which
  // go with it.
  struct Connection {
    Connection(UnixSingleInstance* o, UniqueFd f) : owner(o), fd(std::move(f)) {}
    ~Connection() {
      if (read_source) g_source_remove(read_source);
      if (timer) g_source_remove(timer);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    UnixSingleInstance* owner;
    UniqueFd fd;
    guint read_source = 0;
    guint timer = 0;
    std::string frame;  // received so far
    Clock::time_point last_heard = Clock::now();
  };

  static gboolean on_acceptable(gint, GIOCondition, gpointer self) {
    static_cast<UnixSingleInstance*>(self)->accept_waiting();
    return G_SOURCE_CONTINUE;
  }

  void accept_waiting() {
    // A few at a time, then back to the loop: peers that connect again as
    // fast as they are dropped must not keep the UI thread here.
    for (int turn = 0; turn < ACCEPTS_PER_TURN; ++turn) {
      UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!fd) {
        if (errno == EINTR) continue;
        return;
      }
      // A peer of another user gets nothing, not even an answer.
      ucred peer{};
      socklen_t size = sizeof(peer);
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
        continue;
      }
      if (connections_.size() >= MAX_CONNECTIONS) drop(longest_idle());
      const int key = fd.get();
      auto connection = std::make_unique<Connection>(this, std::move(fd));
      connection->read_source = g_unix_fd_add(key, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                              on_readable, connection.get());
      connection->timer = g_timeout_add(FRAME_DEADLINE_MS, on_frame_timeout, connection.get());
      Connection* added = connections_.emplace(key, std::move(connection)).first->second.get();
      // Served at once: a later copy has sent its frame before it could be
      // accepted, so it is answered before anyone accepted after it can
      // take its place.
      read_from(added);
    }
  }

  Connection* longest_idle() const {
    Connection* idle = nullptr;
    for (const auto& [fd, connection] : connections_) {
      if (!idle || connection->last_heard < idle->last_heard) idle = connection.get();
    }
    return idle;
  }

  static gboolean on_frame_timeout(gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    connection->timer = 0;  // this source ends by returning
    connection->owner->drop(connection);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    connection->owner->read_from(connection);
    return G_SOURCE_CONTINUE;  // read_from removed the source when it is done
  }

  // Bytes the frame still needs: the header first, then its payload.
  static std::size_t missing(const Connection& c) {
    if (c.frame.size() < handoff::FRAME_HEADER_SIZE) return handoff::FRAME_HEADER_SIZE - c.frame.size();
    return handoff::FRAME_HEADER_SIZE + header_of(c).length - c.frame.size();
  }

  static handoff::FrameHeader header_of(const Connection& c) {
    std::array<std::uint8_t, handoff::FRAME_HEADER_SIZE> bytes{};
    std::copy_n(c.frame.begin(), bytes.size(), bytes.begin());
    return handoff::decode_frame_header(bytes);
  }

  void read_from(Connection* c) {
    char chunk[16 * 1024];
    for (;;) {
      const std::size_t want = std::min(missing(*c), sizeof(chunk));
      const ssize_t got = ::recv(c->fd.get(), chunk, want, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (got <= 0) {  // gone before the frame was complete
        drop(c);
        return;
      }
      c->frame.append(chunk, static_cast<std::size_t>(got));
      c->last_heard = Clock::now();
      if (c->frame.size() == handoff::FRAME_HEADER_SIZE && header_of(*c).length > handoff::MAX_PAYLOAD) {
        finish(c, std::nullopt);  // answered, never read
        return;
      }
      if (c->frame.size() >= handoff::FRAME_HEADER_SIZE && missing(*c) == 0) {
        const auto header = header_of(*c);
        finish(c, handoff::decode_payload(header.kind,
                                          std::string_view(c->frame).substr(handoff::FRAME_HEADER_SIZE)));
        return;
      }
    }
  }

  void finish(Connection* c, const std::optional<handoff::Handoff>& received) {
    // No timer may fire while the callback runs.
    if (c->timer) g_source_remove(c->timer);
    c->timer = 0;
    if (received && app_) {
      if (!received->lock) {
        if (callback_) callback_(*app_, received->arguments, received->working_folder);
      } else if (lock_callback_) {
        lock_callback_(*app_);
      }
    }
    const auto answer = handoff::ANSWER;
    (void)::send(c->fd.get(), &answer, 1, MSG_NOSIGNAL);
    drop(c);
  }

  // Removes its sources and closes it.
  void drop(Connection* c) { connections_.erase(c->fd.get()); }

  UniqueFd lock_;
  UniqueFd listener_;
  guint accept_source_ = 0;
  App* app_ = nullptr;
  HandoffCallback callback_;
  LockRequestCallback lock_callback_;
  std::map<int, std::unique_ptr<Connection>> connections_;
};

// Waits until `fd` is ready for `events` or `deadline` passes.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

UniqueFd connect_to(const sockaddr_un& address) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return {};
  // A Unix socket connects at once or not at all (no listener, full backlog).
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return {};
  return fd;
}

std::string working_folder() {
  std::vector<char> buffer(4096);
  while (buffer.size() <= (1u << 20)) {
    if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

std::vector<std::string> command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {  // each argument ends with a NUL
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace

std::optional<std::string> private_folder(const std::string& identifier, const std::string& data_folder) {
  if (auto folder = runtime_folder()) return folder;
  // The data folder is this user's by its place (the home folder, beside the
  // program): no one else can have made it first, as they can under the
  // shared temporary folder.
  sockaddr_un address;
  if (!data_folder.empty() && data_folder[0] == '/' && is_private_folder(data_folder) &&
      fill_address(data_folder + "/" + handoff_names(identifier).socket_file, address)) {
    return data_folder;
  }
  return private_temporary_folder(identifier + "-" + std::to_string(::geteuid()));
}

Claim claim(const std::string& folder, const std::string& identifier) {
  Claim result;
  const auto without_receiver = [&] {
    result.first = std::make_unique<UnixSingleInstance>(UniqueFd(), UniqueFd());
    return std::move(result);
  };
  if (folder.empty()) return without_receiver();
  const auto names = handoff_names(identifier);
  const std::string lock_path = folder + "/" + names.lock_file;
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return without_receiver();
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return without_receiver();
    result.later = true;
    return result;
  }
  result.first =
      std::make_unique<UnixSingleInstance>(std::move(lock), listen_at(folder + "/" + names.socket_file));
  return result;
}

Timing standard_timing() {
  return {handoff::RECEIVER_LOOKUPS, handoff::LOOKUP_PAUSE, handoff::ANSWER_TIMEOUT};
}

Delivery deliver(const std::string& socket_path, const std::string& frame, Timing timing) {
  sockaddr_un address;
  if (!fill_address(socket_path, address)) return Delivery::NoReceiver;
  UniqueFd fd;
  for (int lookup = 0; lookup < timing.lookups && !fd; ++lookup) {
    if (lookup > 0) std::this_thread::sleep_for(timing.pause);
    fd = connect_to(address);
  }
  if (!fd) return Delivery::NoReceiver;

  const auto deadline = Clock::now() + timing.answer_timeout;
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = ::send(fd.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
               wait_ready(fd.get(), POLLOUT, deadline)) {
      continue;
    } else {
      return Delivery::NoAnswer;
    }
  }
  while (wait_ready(fd.get(), POLLIN, deadline)) {
    std::uint8_t answer = 0;
    const ssize_t n = ::recv(fd.get(), &answer, 1, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n == 1 && answer == handoff::ANSWER ? Delivery::Answered : Delivery::NoAnswer;
  }
  return Delivery::NoAnswer;
}

std::string own_frame(HandoffRequest request) {
  return handoff::encode_frame(
      request == HandoffRequest::Lock ? handoff::LOCK_PAYLOAD_KIND : handoff::PAYLOAD_KIND,
      handoff::encode_payload(working_folder(), command_line()));
}

}  // namespace single_instance

std::unique_ptr<SingleInstance> SingleInstance::start(const std::string& identifier,
                                                      const std::string& data_folder,
                                                      HandoffRequest request) {
  const std::string folder = single_instance::private_folder(identifier, data_folder).value_or("");
  auto claimed = single_instance::claim(folder, identifier);
  if (claimed.later) {
    // Whether or not it got through, a later copy ends here.
    (void)single_instance::deliver(folder + "/" + handoff_names(identifier).socket_file,
                                   single_instance::own_frame(request), single_instance::standard_timing());
    std::exit(0);
  }
  return std::move(claimed.first);
}

}  // namespace veilora::shell::gtk
