/*
 * Implements the line-oriented TCP client over non-blocking sockets. Connect resolves the host and
 * tries each address against one shared deadline. Send and ReadLn loop over the non-blocking
 * calls. When the socket would block, they poll for at most kPollSliceMs and then check the abort
 * flag and the deadline again. ReadLn keeps unconsumed bytes in fInput across calls, and
 * Disconnect drops them together with the socket, so each Connect starts with an empty buffer.
 */
#include "platform/net/tcp_client.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/files/posix_error.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Short enough that an abort is seen promptly, long enough not to spin.
constexpr int kPollSliceMs = 50;

// Clamped to 0 once the deadline has passed, so callers test for 0 to detect an expired wait.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

}  // namespace

TIdTCPClient::~TIdTCPClient() { Disconnect(); }

void TIdTCPClient::Disconnect() {
  if (fSocket >= 0) {
    ::close(fSocket);
    fSocket = -1;
  }
  fInput.clear();
}

int TIdTCPClient::AwaitConnect(int fd, Clock::time_point deadline) const {
  while (!Aborted()) {
    int left = RemainingMs(deadline);
    // An expired deadline and an abort both leave the loop and report ETIMEDOUT; Connect tells
    // them apart by checking Aborted afterwards.
    if (left == 0) break;
    pollfd p{fd, POLLOUT, 0};
    int n = ::poll(&p, 1, std::min(left, kPollSliceMs));
    if (n < 0 && errno != EINTR) return errno;
    if (n > 0) {
      int err = 0;
      // Writability only means the attempt finished; SO_ERROR holds its outcome, 0 on success or
      // the errno of the failed connect.
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      return err;
    }
  }
  return ETIMEDOUT;
}

void TIdTCPClient::Connect() {
  Disconnect();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string port = std::to_string(Port);
  int rc = ::getaddrinfo(Host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) throw EIdSocketError("Cannot resolve " + Host + ": " + gai_strerror(rc));

  auto deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeout);
  std::string lastError = "no address";
  bool timedOut = false;
  // The loop ends at the first address that connects, because fSocket then becomes non-negative.
  for (addrinfo* ai = list; ai && fSocket < 0; ai = ai->ai_next) {
    int fd =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastError = SystemReason(errno);
      continue;
    }
    int err = 0;
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) err = AwaitConnect(fd, deadline);
    }
    if (err == 0) {
      fSocket = fd;
      break;
    }
    ::close(fd);
    if (Aborted()) {
      ::freeaddrinfo(list);
      throw EIdAborted("Connect aborted");
    }
    // Only the last address tried decides between EIdConnectTimeout and EIdSocketError.
    timedOut = err == ETIMEDOUT;
    lastError = SystemReason(err);
    // All addresses share the one ConnectTimeout deadline; once it is spent, the remaining
    // addresses are not tried.
    if (RemainingMs(deadline) == 0) break;
  }
  ::freeaddrinfo(list);
  if (fSocket < 0) {
    if (timedOut) throw EIdConnectTimeout("Connect timed out");
    throw EIdSocketError("Cannot connect to " + Host + ":" + port + ": " + lastError);
  }
}

void TIdTCPClient::Send(const std::string& bytes) {
  if (fSocket < 0) throw EIdNotConnected("Not connected.");
  auto deadline = Clock::now() + std::chrono::milliseconds(WriteTimeout);
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer show up as an EPIPE error instead of a SIGPIPE signal.
    ssize_t n = ::send(fSocket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      throw EIdSocketError("Socket error on send: " + SystemReason(errno));
    if (Aborted()) throw EIdAborted("Send aborted");
    int left = RemainingMs(deadline);
    // The deadline covers the whole buffer, so a write that made partial progress still raises
    // when time runs out.
    if (left == 0) throw EIdSocketError("Send timed out");
    pollfd p{fSocket, POLLOUT, 0};
    ::poll(&p, 1, std::min(left, kPollSliceMs));
  }
}

void TIdTCPClient::WriteLn(const std::string& line) { Send(line + "\r\n"); }

void TIdTCPClient::WriteLines(const std::string& first, const std::string& second) {
  Send(first + "\r\n" + second + "\r\n");
}

std::string TIdTCPClient::ReadLn(int timeoutMs) {
  if (fSocket < 0) throw EIdNotConnected("Not connected.");
  // A negative time-out counts as 0: buffered bytes are still searched and one recv is tried
  // before empty text is returned.
  auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  size_t searchFrom = 0;
  for (;;) {
    size_t end = fInput.find("\r\n", searchFrom);
    // A line end past the limit is not accepted. With the limit 16384, a CR LF at offset 16384
    // still returns a 16384-byte line, while one at 16385 falls through to the overflow check.
    if (end != std::string::npos && end <= kMaxLineLength) {
      std::string line = fInput.substr(0, end);
      fInput.erase(0, end + 2);
      return line;
    }
    // With more than limit + 1 bytes and no accepted line end, even the next CR LF would end past
    // the limit, so the bytes are dropped.
    if (fInput.size() > kMaxLineLength + 1) {
      fInput.clear();
      throw EIdReadLnMaxLineLengthExceeded("Max line length exceeded.");
    }
    // A CR at the very end may still be followed by its LF.
    searchFrom = fInput.empty() ? 0 : fInput.size() - 1;

    char chunk[4096];
    ssize_t n = ::recv(fSocket, chunk, sizeof chunk, 0);
    if (n > 0) {
      fInput.append(chunk, static_cast<size_t>(n));
      continue;
    }
    // recv returning 0 means the peer closed; a partial line stays in fInput.
    if (n == 0) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      throw EIdSocketError("Socket error on read: " + SystemReason(errno));
    if (Aborted()) throw EIdAborted("Read aborted");
    int left = RemainingMs(deadline);
    // On time-out the partial line stays buffered for the next call.
    if (left == 0) return std::string();
    pollfd p{fSocket, POLLIN, 0};
    ::poll(&p, 1, std::min(left, kPollSliceMs));
  }
}

}  // namespace platform
