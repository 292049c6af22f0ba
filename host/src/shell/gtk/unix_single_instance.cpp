/*
 * Lets one copy of the program hold a file lock in a private folder and receive the command lines
 * of later copies over a Unix socket. The copy that gets the lock listens and, once attached,
 * reads frames from the GLib main loop; a copy that finds the lock held sends its own frame, waits
 * for a one-byte answer and exits. An accepted connection is read until its frame is complete,
 * refused, timed out or cut off, and drop then frees it. The lock must be held before the socket
 * file is replaced, and the instance keeps both descriptors until it is destroyed.
 */
#include "unix_single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "shell/handoff.hpp"

namespace veilora::shell::gtk {


namespace single_instance {
namespace {

using Clock = std::chrono::steady_clock;

// How long the receiver waits for a connected peer to send its frame: a
// stuck peer costs the UI thread nothing, it is only dropped after this.
constexpr guint FRAME_TIMEOUT_MS = 2000;
// Connections read at the same time; more are closed unanswered.
constexpr std::size_t MAX_CONNECTIONS = 64;

// Refuses an empty path and one that leaves no room for the closing NUL: with the 108 bytes Linux
// gives sun_path, 107 characters still fit. The zeroed structure supplies that NUL.
bool fill_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  path.copy(address.sun_path, path.size());
  return true;
}

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// A folder of this user that no one else may enter or list.
bool is_private_folder(const struct stat& info) {
  // The mask looks at the group and other bits alone, so 0700 and 0500 pass and 0750 does not.
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<std::string> runtime_folder() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (!value || value[0] != '/') return std::nullopt;
  struct stat info {};
  // stat follows links, so a linked runtime folder is judged by its target, unlike the temporary
  // folder below.
  if (::stat(value, &info) != 0 || !is_private_folder(info)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> temporary_private_folder(const std::string& identifier) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The user id keeps users apart in a shared folder: identifier demo and user 1000 give
  // /tmp/demo-1000.
  const std::string folder = base + "/" + identifier + "-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // Whoever made it, it must be this user's real folder (not a link) with 0700.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !is_private_folder(info) || (info.st_mode & 0777) != 0700) {
    return std::nullopt;
  }
  return folder;
}

// A listening socket at `path`, replacing a stale one; -1 when it cannot be made.
int listen_at(const std::string& path) {
  sockaddr_un address;
  if (!fill_address(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Only the holder of the lock gets here, so a socket file is a dead copy's.
  ::unlink(path.c_str());
  // Peers can connect from here on, even before attach; they wait in the backlog until accept_all
  // takes them.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Owns the lock, the listening socket and the open connections of a first copy. Either descriptor
// may be -1; without a listening socket the object can still be used but receives nothing.
class UnixSingleInstance final : public SingleInstance {
 public:
  UnixSingleInstance(int lock_fd, int listen_fd) : lock_fd_(lock_fd), listen_fd_(listen_fd) {}

  // The GLib sources hold raw pointers, so they must go before the memory does. drop erases its
  // map entry, which is what ends the loop. The lock is released last, after the socket is closed,
  // so the next holder never meets a socket still listening here.
  ~UnixSingleInstance() override {
    while (!connections_.empty()) drop(connections_.begin()->second);
    if (accept_source_) g_source_remove(accept_source_);
    close_quietly(listen_fd_);
    close_quietly(lock_fd_);  // releases the lock
  }

  void attach(App& app, HandoffCallback callback) override {
    // A second call does nothing, so the first callback stays in place.
    if (listen_fd_ < 0 || accept_source_) return;
    // Only the address is kept: the app must outlive the receiving.
    app_ = &app;
    callback_ = std::move(callback);
    accept_source_ = g_unix_fd_add(listen_fd_, G_IO_IN, on_acceptable, this);
  }

  bool receiving() const override { return listen_fd_ >= 0; }

 private:
  // Made on the heap because its two sources hold its address across returns to the main loop.
  struct Connection {
    UnixSingleInstance* owner;
    int fd;
    guint read_source = 0;
    // Zero once the source has ended, so that it is not removed a second time.
    guint timer = 0;
    std::string frame;  // received so far
  };

  static gboolean on_acceptable(gint, GIOCondition, gpointer self) {
    static_cast<UnixSingleInstance*>(self)->accept_all();
    return G_SOURCE_CONTINUE;
  }

  // Takes the waiting connections in one go. The socket does not block, so EAGAIN ends the loop
  // when none is left; any other error except EINTR ends it too.
  void accept_all() {
    for (;;) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // A peer of another user gets nothing, not even an answer.
      ucred peer{};
      socklen_t size = sizeof(peer);
      // The kernel noted these credentials when the peer connected; they are not something the
      // peer sends.
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid() ||
          connections_.size() >= MAX_CONNECTIONS) {
        ::close(fd);
        continue;
      }
      auto* connection = new Connection{this, fd, 0, 0, {}};
      connection->read_source =
          g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, connection);
      connection->timer = g_timeout_add(FRAME_TIMEOUT_MS, on_frame_timeout, connection);
      connections_[fd] = connection;
    }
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
    // Until the header is complete its length field cannot be read, so only the rest of the header
    // is asked for. After that, a payload length of 100 with 40 bytes received leaves 60.
    if (c.frame.size() < handoff::FRAME_HEADER_SIZE) return handoff::FRAME_HEADER_SIZE - c.frame.size();
    return handoff::FRAME_HEADER_SIZE + header_of(c).length - c.frame.size();
  }

  // Needs a frame that already holds the whole header: copy_n would read past the end of a shorter
  // one.
  static handoff::FrameHeader header_of(const Connection& c) {
    std::array<std::uint8_t, handoff::FRAME_HEADER_SIZE> bytes{};
    std::copy_n(c.frame.begin(), bytes.size(), bytes.begin());
    return handoff::decode_frame_header(bytes);
  }

  // Reads until the socket is empty, the peer is gone or the frame is settled. finish and drop
  // delete the connection, so each call to them is followed by a return. At the top of the loop at
  // least one byte is missing, so a recv result of 0 can only mean that the peer has closed.
  void read_from(Connection* c) {
    char chunk[16 * 1024];
    for (;;) {
      const std::size_t want = std::min(missing(*c), sizeof(chunk));
      const ssize_t got = ::recv(c->fd, chunk, want, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (got <= 0) {  // gone before the frame was complete
        drop(c);
        return;
      }
      c->frame.append(chunk, static_cast<std::size_t>(got));
      // The first reads stop exactly at the end of the header, so this test sees every header
      // once, before any payload is stored.
      if (c->frame.size() == handoff::FRAME_HEADER_SIZE && header_of(*c).length > handoff::MAX_PAYLOAD) {
        finish(c, std::nullopt);  // answered, never read
        return;
      }
      if (c->frame.size() >= handoff::FRAME_HEADER_SIZE && missing(*c) == 0) {
        const auto header = header_of(*c);
        finish(c, handoff::decode_payload(
                      header.kind, std::string_view(c->frame).substr(handoff::FRAME_HEADER_SIZE)));
        return;
      }
    }
  }

  // Without a value in `received` the callback is skipped, yet the peer still gets its answer. The
  // callback runs before the answer is sent, so the time it takes counts against the sender's
  // deadline.
  void finish(Connection* c, const std::optional<handoff::Handoff>& received) {
    // No timer may fire while the callback runs.
    if (c->timer) g_source_remove(c->timer);
    c->timer = 0;
    if (received && callback_ && app_) callback_(*app_, received->arguments, received->working_folder);
    // MSG_NOSIGNAL turns a vanished sender into an ignored error instead of a SIGPIPE that would
    // end the program.
    const auto answer = handoff::ANSWER;
    (void)::send(c->fd, &answer, 1, MSG_NOSIGNAL);
    drop(c);
  }

  // The one place that frees a connection. Both sources go first, so neither can fire with a
  // dangling pointer; the caller must not touch `c` afterwards.
  void drop(Connection* c) {
    if (c->read_source) g_source_remove(c->read_source);
    if (c->timer) g_source_remove(c->timer);
    ::close(c->fd);
    connections_.erase(c->fd);
    delete c;
  }

  int lock_fd_;
  int listen_fd_;
  guint accept_source_ = 0;
  App* app_ = nullptr;
  HandoffCallback callback_;
  std::map<int, Connection*> connections_;
};

// Waits until `fd` is ready for `events` or `deadline` passes.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Worked out anew each round, so interruptions by signals do not stretch the wait. The cast
    // drops fractions: with 0.9 ms left the time counts as over.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    // Also reached on a hang-up or an error, which the caller's next send or recv then reports.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

int connect_to(const sockaddr_un& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A Unix socket connects at once or not at all (no listener, full backlog).
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
  ::close(fd);
  return -1;
}

// Doubles the buffer while getcwd finds it too small, with 1 MiB as the last size tried. Other
// errors, and longer paths, give an empty string.
std::string working_folder() {
  std::vector<char> buffer(4096);
  while (buffer.size() <= (1u << 20)) {
    if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

// The program's name comes first. Empty arguments survive: prog, NUL, NUL, -x, NUL gives three
// entries, the second one empty.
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

// Nothing comes back only when both places fail; start passes that on to claim as an empty path.
std::optional<std::string> private_folder(const std::string& identifier) {
  if (auto folder = runtime_folder()) return folder;
  return temporary_private_folder(identifier);
}

// Has three outcomes: the lock is ours and a first copy is returned, another copy holds it and
// `later` is set, or the lock cannot be tried at all. The last gives a first copy without lock or
// receiver, so that the program still starts.
Claim claim(const std::string& folder, const std::string& identifier) {
  Claim result;
  const auto without_receiver = [&] {
    result.first = std::make_unique<UnixSingleInstance>(-1, -1);
    return std::move(result);
  };
  if (folder.empty()) return without_receiver();
  const auto names = handoff::names_for(identifier);
  const std::string lock_path = folder + "/" + names.lock_file;
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the lock after this copy has ended. O_NOFOLLOW refuses a link in the lock
  // file's place.
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return without_receiver();
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    // Read before close, which may overwrite errno.
    const bool held_by_another = errno == EWOULDBLOCK;
    ::close(lock_fd);
    if (!held_by_another) return without_receiver();
    result.later = true;
    return result;
  }
  // If listening fails the instance still holds the lock, and receiving() is false.
  result.first = std::make_unique<UnixSingleInstance>(lock_fd, listen_at(folder + "/" + names.socket_file));
  return result;
}

Timing standard_timing() {
  return {handoff::RECEIVER_LOOKUPS, handoff::LOOKUP_PAUSE, handoff::ANSWER_TIMEOUT};
}

// The first copy takes the lock shortly before it listens, so a failed connect is tried again.
// Three lookups mean at most three attempts with two pauses between them.
Delivery deliver(const std::string& socket_path, const std::string& frame, Timing timing) {
  sockaddr_un address;
  if (!fill_address(socket_path, address)) return Delivery::NoReceiver;
  int fd = -1;
  for (int lookup = 0; lookup < timing.lookups && fd < 0; ++lookup) {
    if (lookup > 0) std::this_thread::sleep_for(timing.pause);
    fd = connect_to(address);
  }
  if (fd < 0) return Delivery::NoReceiver;

  // One deadline covers both sending the frame and waiting for the answer.
  const auto deadline = Clock::now() + timing.answer_timeout;
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLOUT, deadline)) {
      continue;
    } else {
      ::close(fd);
      return Delivery::NoAnswer;
    }
  }
  Delivery delivery = Delivery::NoAnswer;
  while (wait_ready(fd, POLLIN, deadline)) {
    std::uint8_t answer = 0;
    const ssize_t n = ::recv(fd, &answer, 1, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A closed connection or a different byte leaves the result at NoAnswer.
    if (n == 1 && answer == handoff::ANSWER) delivery = Delivery::Answered;
    break;
  }
  ::close(fd);
  return delivery;
}

std::string own_frame() {
  return handoff::encode_frame(handoff::PAYLOAD_KIND, handoff::encode_payload(working_folder(), command_line()));
}

}  // namespace single_instance

std::unique_ptr<SingleInstance> SingleInstance::start(const std::string& identifier) {
  const std::string folder = single_instance::private_folder(identifier).value_or("");
  auto claimed = single_instance::claim(folder, identifier);
  if (claimed.later) {
    // Whether or not it got through, a later copy ends here.
    (void)single_instance::deliver(folder + "/" + handoff::names_for(identifier).socket_file,
                                   single_instance::own_frame(), single_instance::standard_timing());
    // Callers therefore see start return only in a first copy. std::exit does not run the
    // destructors of local objects.
    std::exit(0);
  }
  return std::move(claimed.first);
}

}  // namespace veilora::shell::gtk
