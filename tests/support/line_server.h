#pragma once
// A small TCP line server on 127.0.0.1 for tests of line-protocol clients.
// It listens on a free port, serves one connection at a time, records every
// line it receives (CR LF ended) with the number of its connection, and
// answers each line as the test's policy says: some bytes, nothing, or a
// close. Every wait is bounded; the destructor stops the server.
// ClosedPort gives a port where nobody listens, for refused connections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A port on 127.0.0.1 where nobody listens: bound for a moment to learn a
// free port, then closed again.
inline int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("test cannot find a free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

class LineServer {
 public:
  struct Line {
    int connection;  // 1 for the first connection
    std::string text;
  };
  struct Action {
    std::string send;    // raw bytes, line ends included
    bool close = false;  // close the connection after sending
  };
  // Called on the server thread for every received line.
  using Policy = std::function<Action(const std::string& line, int connection)>;

  // Answers "200" to every "log:" line and nothing to other lines.
  static Action AcceptLogLines(const std::string& line, int) {
    if (line.rfind("log:", 0) == 0) return {"200\r\n", false};
    return {};
  }

  explicit LineServer(Policy policy = AcceptLogLines) : fPolicy(std::move(policy)) {
    fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fListen, 8) != 0)
      throw std::runtime_error("test server cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(fListen, reinterpret_cast<sockaddr*>(&addr), &len);
    fPort = ntohs(addr.sin_port);
    fThread = std::thread([this] { Run(); });
  }

  ~LineServer() {
    fStop = true;
    fThread.join();
    ::close(fListen);
  }

  int Port() const { return fPort; }

  void SetPolicy(Policy policy) {
    std::lock_guard<std::mutex> lock(fMutex);
    fPolicy = std::move(policy);
  }

  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fLines;
  }
  int Connections() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fConnections;
  }

  // True once `count` lines have arrived, false when `timeout` passed first.
  bool WaitForLines(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(fMutex);
    return fChanged.wait_for(lock, timeout, [&] { return fLines.size() >= count; });
  }
  // True once `count` connections have been accepted.
  bool WaitForConnections(int count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(fMutex);
    return fChanged.wait_for(lock, timeout, [&] { return fConnections >= count; });
  }
  // True once the client has closed `connection` (or the server did).
  bool WaitForClosed(int connection, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(fMutex);
    return fChanged.wait_for(lock, timeout, [&] { return fClosed >= connection; });
  }

 private:
  void Run() {
    while (!fStop) {
      pollfd p{fListen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int connection;
      {
        std::lock_guard<std::mutex> lock(fMutex);
        connection = ++fConnections;
      }
      fChanged.notify_all();
      Serve(fd, connection);
      ::close(fd);
      {
        std::lock_guard<std::mutex> lock(fMutex);
        fClosed = connection;
      }
      fChanged.notify_all();
    }
  }

  void Serve(int fd, int connection) {
    std::string input;
    while (!fStop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char chunk[4096];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      input.append(chunk, static_cast<size_t>(n));
      size_t end;
      while ((end = input.find("\r\n")) != std::string::npos) {
        std::string line = input.substr(0, end);
        input.erase(0, end + 2);
        Policy policy;
        {
          std::lock_guard<std::mutex> lock(fMutex);
          fLines.push_back({connection, line});
          policy = fPolicy;
        }
        fChanged.notify_all();
        Action action = policy(line, connection);
        if (!action.send.empty()) ::send(fd, action.send.data(), action.send.size(), MSG_NOSIGNAL);
        if (action.close) return;
      }
    }
  }

  Policy fPolicy;
  int fListen = -1;
  int fPort = 0;
  std::atomic<bool> fStop{false};
  std::thread fThread;
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::vector<Line> fLines;
  int fConnections = 0;
  int fClosed = 0;
};

}  // namespace testsupport
