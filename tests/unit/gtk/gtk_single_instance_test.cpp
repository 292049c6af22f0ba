// The Linux single-instance facility on real files and real Unix sockets.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "recording_shell.hpp"
#include "shell/gtk/gtk_single_instance.hpp"
#include "shell/gtk/handoff_names.hpp"
#include "shell/handoff.hpp"

namespace veilora::shell::gtk {
namespace {

namespace fs = std::filesystem;
namespace si = single_instance;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Drives the single-instance facility end to end: one copy claims a lock in a folder and listens
// on a Unix socket there, and a later copy delivers a framed request to it. The receiver runs on
// the default GLib main context, so a delivery that should be answered runs on a second thread or
// in a forked child while the test thread spins that context. Each test has its own temporary
// folder, and attach() follows claim() before a callback can be expected. The second fixture
// covers the choice of the folder, steered by XDG_RUNTIME_DIR and TMPDIR.
const std::string ID = "com.ostrel.veilora";

// Spins the default main context, as the UI thread would, until `done`.
template <class Done>
void spin_until(Done done) {
  // The limit turns a condition that never comes true into a failed expectation instead of a hang.
  // Nothing reports the timeout here, so callers check their condition again afterwards.
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    // Runs everything that is ready without blocking; the short sleep afterwards keeps the wait
    // from using a whole core.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(1ms);
  }
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this array, so it cannot be a string literal. The short
    // path also leaves room for the socket's name, since a Unix socket address holds only 108
    // bytes on Linux.
    char pattern[] = "/tmp/veilora-si-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    socket_path = folder + "/" + handoff_names(ID).socket_file;
  }
  void TearDown() override { fs::remove_all(folder); }

  // Delivers `frame` from another thread while this one runs the receiver.
  si::Delivery deliver_while_spinning(const std::string& frame, si::Timing timing = quick()) {
    // The launch policy has to be async: a deferred task would never report ready to the loop
    // below. Capturing by reference holds because get() waits for the thread before this method
    // returns.
    auto delivery = std::async(std::launch::async, [&] { return si::deliver(socket_path, frame, timing); });
    spin_until([&] { return delivery.wait_for(0s) == std::future_status::ready; });
    return delivery.get();
  }

  static si::Timing quick() { return {40, 25ms, 10'000ms}; }

  // Holds the number of calls and the contents of the latest one; assigning {} starts a new round.
  struct Received {
    int calls = 0;
    std::vector<std::string> args;
    std::string cwd;
  };

  // The callback keeps a reference, so `received` has to live as long as the main context may
  // still be spun with the copy attached.
  HandoffCallback recorder(Received& received) {
    return [&received](App&, const std::vector<std::string>& args, const std::string& cwd) {
      ++received.calls;
      received.args = args;
      received.cwd = cwd;
    };
  }

  std::string folder;
  std::string socket_path;
  testing::RecordingShell app;
};

TEST_F(SingleInstanceTest, TheLockMakesOneFirstCopyUntilItEnds) {
  auto first = si::claim(folder, ID);
  ASSERT_FALSE(first.later);
  ASSERT_TRUE(first.first && first.first->receiving());
  // Asked twice, so that a refused claim is also shown not to loosen the lock it ran into.
  EXPECT_TRUE(si::claim(folder, ID).later);
  EXPECT_TRUE(si::claim(folder, ID).later);
  first.first.reset();  // the lock goes with the copy
  auto next = si::claim(folder, ID);
  EXPECT_FALSE(next.later);
  // Receiving again shows that the socket's name could be taken anew as well as the lock.
  EXPECT_TRUE(next.first->receiving());
}

TEST_F(SingleInstanceTest, ReceiverAnswersEveryFrameAndCallsBackOnlyForTheTwoForms) {
  auto first = si::claim(folder, ID).first;
  ASSERT_TRUE(first);
  Received received;
  first->attach(app, recorder(received));

  struct Case {
    std::string frame;
    int calls;
    std::string cwd;
    std::vector<std::string> args;
  };
  // A bare header that promises one byte more than the limit. No payload follows, so the receiver
  // has to answer from the header alone.
  const auto oversize_header =
      handoff::encode_frame_header({handoff::PAYLOAD_KIND, handoff::MAX_PAYLOAD + 1});
  // Kind 1543 splits its payload at NUL bytes: the first piece is the folder and the rest are
  // arguments, so the two NULs in a row give an empty argument between "/usr/bin/veilora" and "x".
  // Kind 1542 splits at bars and ignores what follows the NUL, so "rest" is dropped. An empty
  // payload still calls back once, with nothing in it, and one of exactly MAX_PAYLOAD bytes is
  // accepted. The s suffix keeps the NULs that a plain literal would end at.
  const std::vector<Case> cases = {
      {handoff::encode_frame(1543, "/work\0/usr/bin/veilora\0\0x"s),
       1,
       "/work",
       {"/usr/bin/veilora", "", "x"}},
      {handoff::encode_frame(1542, "/old|a|b\0rest"s), 1, "/old", {"a", "b"}},
      {handoff::encode_frame(1543, ""), 1, "", {}},
      {handoff::encode_frame(1543, std::string(handoff::MAX_PAYLOAD, 'p')),
       1,
       std::string(handoff::MAX_PAYLOAD, 'p'),
       {}},
      {handoff::encode_frame(7, "/w\0a"s), 0, "", {}},
      {std::string(oversize_header.begin(), oversize_header.end()), 0, "", {}},
  };
  for (const auto& c : cases) {
    // Cleared for each frame, so the count below belongs to this frame alone.
    received = {};
    // Even the frames that call nothing are answered, so their sender is not left waiting.
    EXPECT_EQ(deliver_while_spinning(c.frame), si::Delivery::Answered);
    EXPECT_EQ(received.calls, c.calls);
    if (c.calls) {
      EXPECT_EQ(received.cwd, c.cwd);
      EXPECT_EQ(received.args, c.args);
    }
  }
}

TEST_F(SingleInstanceTest, ALockRequestReachesOnlyTheLockCallback) {
  auto first = si::claim(folder, ID).first;
  ASSERT_TRUE(first);
  Received received;
  int locks = 0;
  first->attach(app, recorder(received), [&locks](App&) { ++locks; });
  EXPECT_EQ(deliver_while_spinning(handoff::encode_frame(handoff::LOCK_PAYLOAD_KIND, "/w\0veilora\0--lock"s)),
            si::Delivery::Answered);
  EXPECT_EQ(locks, 1);
  EXPECT_EQ(received.calls, 0);
  // An ordinary frame to the same copy afterwards goes the other way: the lock count stays at 1
  // and the recorder gets its first call.
  EXPECT_EQ(deliver_while_spinning(handoff::encode_frame(handoff::PAYLOAD_KIND, "/w"s)),
            si::Delivery::Answered);
  EXPECT_EQ(locks, 1);
  EXPECT_EQ(received.calls, 1);
}

TEST_F(SingleInstanceTest, ACopyWithoutALockCallbackAnswersALockRequestAndDoesNothing) {
  auto first = si::claim(folder, ID).first;
  Received received;
  // Attached without the third argument; a lock request must not fall through to the ordinary
  // callback instead.
  first->attach(app, recorder(received));
  EXPECT_EQ(deliver_while_spinning(handoff::encode_frame(handoff::LOCK_PAYLOAD_KIND, "/w"s)),
            si::Delivery::Answered);
  EXPECT_EQ(received.calls, 0);
}

TEST_F(SingleInstanceTest, AStuckPeerDoesNotHoldUpOthersAndIsDroppedUnanswered) {
  auto first = si::claim(folder, ID).first;
  Received received;
  first->attach(app, recorder(received));

  // Connects and sends half a header, then nothing.
  const int stuck = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy() adds no terminating NUL; the zeroed address supplies it.
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::connect(stuck, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The two bytes are 0x0607, which is 1543, with the low byte first.
  ASSERT_EQ(::send(stuck, "\x07\x06", 2, MSG_NOSIGNAL), 2);

  // The stuck connection is still open here, so an answer shows that the receiver does not serve
  // its peers strictly one after another.
  EXPECT_EQ(deliver_while_spinning(handoff::encode_frame(1543, "/w")), si::Delivery::Answered);
  EXPECT_EQ(received.calls, 1);

  // The receive blocks, so it has a thread of its own: the receiver can only drop the peer while
  // this thread spins the main context.
  auto closed = std::async(std::launch::async, [&] {
    char byte = 0;
    return ::recv(stuck, &byte, 1, 0);  // 0: closed without an answer
  });
  spin_until([&] { return closed.wait_for(0s) == std::future_status::ready; });
  EXPECT_EQ(closed.get(), 0);
  EXPECT_EQ(received.calls, 1);
  ::close(stuck);
}

// A connection to the receiver that sends `bytes` and then holds on.
int hold_connection(const std::string& socket_path, std::string_view bytes = {}) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, socket_path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    // Callers count -1 as a connection already let go, since there is nothing left to hold.
    return -1;
  }
  // The receiver may close first; MSG_NOSIGNAL then makes the send fail quietly where SIGPIPE
  // would end the test process.
  if (!bytes.empty()) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return fd;
}

// True once the receiver has closed `fd` (it reads the end of the stream).
bool closed_by_receiver(int fd) {
  char byte = 0;
  // Does not wait: an open but silent connection gives EAGAIN and counts as not closed. A reset
  // counts as closed, since a peer that closes with unread bytes in its queue causes one. Once
  // closed, later calls still say so, which lets a test wait for the close and then check it.
  const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST_F(SingleInstanceTest, ManyHeldConnectionsCannotStarveARealLaterCopy) {
  auto first = si::claim(folder, ID).first;
  Received received;
  first->attach(app, recorder(received));
  // (what the others do, how many): silent, half a header, a header
  // promising a payload that never comes; more than the receiver serves at
  // once, and all of them waiting in the backlog before the receiver runs.
  const std::string promise = [] {
    const auto header = handoff::encode_frame_header({handoff::PAYLOAD_KIND, 100});
    return std::string(header.begin(), header.end());
  }();
  // The third crowd sends a whole header announcing 100 bytes and then none of them, so its peers
  // wait inside the payload, not the header.
  const std::pair<std::string, int> crowds[] = {{"", 70}, {"\x07\x06", 70}, {promise, 200}};
  for (const auto& [bytes, count] : crowds) {
    SCOPED_TRACE(::testing::PrintToString(bytes) + " x" + std::to_string(count));
    received = {};
    std::vector<int> held;
    held.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) held.push_back(hold_connection(socket_path, bytes));
    // The real one comes last, behind all of them.
    EXPECT_EQ(deliver_while_spinning(handoff::encode_frame(1543, "/real")), si::Delivery::Answered);
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.cwd, "/real");
    // Every held one is let go within the frame deadline, unanswered.
    spin_until([&] {
      return std::all_of(held.begin(), held.end(), [](int fd) { return fd < 0 || closed_by_receiver(fd); });
    });
    for (int fd : held) {
      EXPECT_TRUE(fd < 0 || closed_by_receiver(fd));
      if (fd >= 0) ::close(fd);
    }
    // Checked again once the crowd is gone: dropping an unfinished frame must not count as
    // receiving it.
    EXPECT_EQ(received.calls, 1);
  }
}

TEST_F(SingleInstanceTest, AtTheCapTheLongestIdleConnectionMakesWayForTheNewest) {
  auto first = si::claim(folder, ID).first;
  Received received;
  first->attach(app, recorder(received));
  // Sixty-four peers that are all heard from once, the first one longest ago.
  std::vector<int> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(hold_connection(socket_path, "\x07"));
    spin_until([] { return true; });
    std::this_thread::sleep_for(1ms);
  }
  spin_until([] { return true; });
  // A newcomer, which sends its frame in two parts with a pause between:
  // it is kept, and the oldest idle peer goes.
  const std::string frame = handoff::encode_frame(1543, "/slow");
  // The first three bytes are sent now and the rest after the oldest peer has gone, so the answer
  // depends on the receiver keeping the partial frame.
  const int newcomer = hold_connection(socket_path, frame.substr(0, 3));
  spin_until([&] { return closed_by_receiver(held.front()); });
  EXPECT_TRUE(closed_by_receiver(held.front()));
  // Only one place was needed, so the second oldest is still connected.
  EXPECT_FALSE(closed_by_receiver(held[1]));
  ASSERT_EQ(::send(newcomer, frame.data() + 3, frame.size() - 3, MSG_NOSIGNAL),
            static_cast<ssize_t>(frame.size() - 3));
  spin_until([&] { return received.calls == 1; });
  EXPECT_EQ(received.cwd, "/slow");
  for (int fd : held) ::close(fd);
  ::close(newcomer);
}

TEST_F(SingleInstanceTest, AStaleSocketOfAKilledCopyIsReplaced) {
  {
    // Binding creates the socket file and closing does not remove it, which is what a killed copy
    // leaves behind.
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(dead);  // the file stays, nobody listens
  }
  // No spinning is needed: nothing is listening, so the delivery ends by itself after its few
  // tries.
  EXPECT_EQ(si::deliver(socket_path, handoff::encode_frame(1543, "/w"), {3, 1ms, 100ms}),
            si::Delivery::NoReceiver);

  // Binding to a path that exists fails, so the claim can only receive if it clears the dead file
  // away first.
  auto first = si::claim(folder, ID).first;
  ASSERT_TRUE(first && first->receiving());
  Received received;
  first->attach(app, recorder(received));
  EXPECT_EQ(deliver_while_spinning(handoff::encode_frame(1543, "/w")), si::Delivery::Answered);
  EXPECT_EQ(received.calls, 1);
}

TEST_F(SingleInstanceTest, WithoutAReceiverTheLaterCopyGivesUpAfterItsLookups) {
  EXPECT_EQ(si::deliver(socket_path, handoff::encode_frame(1543, "/w"), {3, 1ms, 100ms}),
            si::Delivery::NoReceiver);
  // The folder's 22 characters, a slash and 200 more make 223, which does not fit in a socket
  // address; this too ends as no receiver.
  EXPECT_EQ(si::deliver(folder + "/" + std::string(200, 'n'), "x", {1, 1ms, 100ms}),
            si::Delivery::NoReceiver);
}

TEST_F(SingleInstanceTest, ALockThatCannotBeMadeLeavesAFirstCopyWithoutReceiver) {
  // The lock file is a link: it is never followed.
  fs::create_symlink(folder + "/elsewhere", folder + "/" + handoff_names(ID).lock_file);
  // Without a lock the copy still counts as the first and can start; it only goes without a
  // receiver.
  auto claimed = si::claim(folder, ID);
  EXPECT_FALSE(claimed.later);
  ASSERT_TRUE(claimed.first);
  EXPECT_FALSE(claimed.first->receiving());
  // The link points at a file that does not exist, so opening through it would have created that
  // file.
  EXPECT_FALSE(fs::exists(folder + "/elsewhere"));

  auto no_folder = si::claim("", ID);
  EXPECT_FALSE(no_folder.later);
  EXPECT_FALSE(no_folder.first->receiving());
}

TEST_F(SingleInstanceTest, APeerOfAnotherUserGetsNoAnswerAndCallsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::chmod(folder.c_str(), 0711);
  // With the folder passable and the socket open to everyone, file permissions no longer keep the
  // other user out, and the refusal has to come from the receiver itself.
  auto first = si::claim(folder, ID).first;
  ::chmod(socket_path.c_str(), 0777);
  Received received;
  first->attach(app, recorder(received));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because the process may no longer change it once it has given up root.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    // The child hands its result back as the exit code, and _exit keeps it from running the
    // parent's test cleanup on the shared folder.
    const auto delivery = si::deliver(socket_path, handoff::encode_frame(1543, "/w"), {40, 25ms, 5'000ms});
    ::_exit(static_cast<int>(delivery));
  }
  int status = 0;
  // Polled without blocking, because a blocking wait would stop the main context and with it the
  // receiver the child is talking to.
  spin_until([&] { return ::waitpid(child, &status, WNOHANG) == child; });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(si::Delivery::NoAnswer));
  EXPECT_EQ(received.calls, 0);
}

// $XDG_RUNTIME_DIR when it is private, else a private folder under $TMPDIR.
class PrivateFolderTest : public SingleInstanceTest {
 protected:
  void SetUp() override {
    SingleInstanceTest::SetUp();
    saved_runtime = env("XDG_RUNTIME_DIR");
    saved_tmp = env("TMPDIR");
    ::setenv("TMPDIR", folder.c_str(), 1);
    // For user 1000 this is "com.ostrel.veilora-1000" inside the test's folder.
    fallback = folder + "/" + ID + "-" + std::to_string(::geteuid());
  }
  void TearDown() override {
    restore("XDG_RUNTIME_DIR", saved_runtime);
    restore("TMPDIR", saved_tmp);
    SingleInstanceTest::TearDown();
  }
  // Copies the text, since a later setenv may invalidate the pointer, and keeps an unset variable
  // apart from an empty one for restore().
  static std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // The mode is set in a separate step because the one given at creation is narrowed by the umask.
  std::string make_folder(const std::string& name, mode_t mode) {
    std::string path = folder + "/" + name;
    fs::create_directory(path);
    ::chmod(path.c_str(), mode);
    return path;
  }
  std::optional<std::string> saved_runtime, saved_tmp;
  std::string fallback;
};

TEST_F(PrivateFolderTest, UsesAPrivateRuntimeFolder) {
  const std::string runtime = make_folder("run", 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(si::private_folder(ID), runtime);
  EXPECT_FALSE(fs::exists(fallback));
}

TEST_F(PrivateFolderTest, OtherwiseMakesAPrivateFolderUnderTheTemporaryFolder) {
  // Empty, relative and absent paths are all passed over. The first round makes the fallback
  // folder, so the later ones also show that an existing private one is taken again.
  for (const char* runtime : {"", "relative/run", "/nonexistent/run"}) {
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    EXPECT_EQ(si::private_folder(ID), fallback) << runtime;
  }
  ::setenv("XDG_RUNTIME_DIR", make_folder("open", 0755).c_str(), 1);
  EXPECT_EQ(si::private_folder(ID), fallback);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(si::private_folder(ID), fallback);
  struct stat info {};
  // lstat does not follow links, so a link to a directory would fail the check below.
  ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PrivateFolderTest, WithoutARuntimeFolderTheDataFolderIsUsedWhereOnlyThisUserCanHaveMadeIt) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string data = make_folder("data", 0700);
  EXPECT_EQ(si::private_folder(ID, data), data);
  // The temporary folder's name was taken by someone else first: the two
  // copies of this user still meet in their data folder.
  make_folder(fs::path(fallback).filename(), 0755);
  EXPECT_EQ(si::private_folder(ID, data), data);
  // Both claims look the folder up afresh, as two separate copies would, and still meet at the
  // same lock.
  auto running = si::claim(*si::private_folder(ID, data), ID);
  ASSERT_TRUE(running.first && running.first->receiving());
  EXPECT_TRUE(si::claim(*si::private_folder(ID, data), ID).later);
  running.first.reset();
  // Clears the taken name away, so that the fallback can be made properly in the cases below.
  fs::remove(fallback);

  // A data folder that others may enter, or whose socket path would not fit
  // in an address, gives way to the temporary folder.
  const std::string open = make_folder("open-data", 0755);
  EXPECT_EQ(si::private_folder(ID, open), fallback);
  // Nested until the path has at least 120 characters, more than the 108 bytes of an address even
  // before the socket's name is added.
  std::string deep = data;
  while (deep.size() < 120) deep += "/deeper";
  fs::create_directories(deep);
  ::chmod(deep.c_str(), 0700);
  EXPECT_EQ(si::private_folder(ID, deep), fallback);
  // The runtime folder still comes first.
  const std::string runtime = make_folder("run", 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(si::private_folder(ID, data), runtime);
}

TEST_F(PrivateFolderTest, RefusesAFallbackFolderThatIsALinkOrOpenToOthers) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string target = make_folder("target", 0700);
  // The target is private and belongs to this user, so only its being reached through a link can
  // rule it out.
  fs::create_directory_symlink(target, fallback);
  EXPECT_EQ(si::private_folder(ID), std::nullopt);
  // Removes the link itself and leaves its target alone, freeing the name for the folder with the
  // wrong mode.
  fs::remove(fallback);
  make_folder(fs::path(fallback).filename(), 0755);
  EXPECT_EQ(si::private_folder(ID), std::nullopt);
}

}  // namespace
}  // namespace veilora::shell::gtk
