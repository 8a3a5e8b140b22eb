#pragma once
// A line-oriented TCP client over POSIX sockets. Lines are UTF-8 bytes ended
// by CR LF on the wire; a bare LF does not end a line. Every wait is bounded
// by a time-out and polled in short slices, so a caller that sets its abort
// flag (a thread's Terminated flag, say) gets control back within ~50 ms.
// One thread uses a client at a time; the destructor closes the socket.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"

namespace platform {

class EIdException : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EIdException"; }
};
// Resolving, connecting, sending or receiving failed (system reason inside).
class EIdSocketError : public EIdException {
 public:
  using EIdException::EIdException;
  std::string ClassName() const override { return "EIdSocketError"; }
};
class EIdConnectTimeout : public EIdException {
 public:
  using EIdException::EIdException;
  std::string ClassName() const override { return "EIdConnectTimeout"; }
};
// The peer closed the connection.
class EIdConnClosedGracefully : public EIdException {
 public:
  using EIdException::EIdException;
  std::string ClassName() const override { return "EIdConnClosedGracefully"; }
};
class EIdReadLnMaxLineLengthExceeded : public EIdException {
 public:
  using EIdException::EIdException;
  std::string ClassName() const override { return "EIdReadLnMaxLineLengthExceeded"; }
};
class EIdNotConnected : public EIdException {
 public:
  using EIdException::EIdException;
  std::string ClassName() const override { return "EIdNotConnected"; }
};
// The abort flag was raised during a wait.
class EIdAborted : public EIdException {
 public:
  using EIdException::EIdException;
  std::string ClassName() const override { return "EIdAborted"; }
};

class TIdTCPClient {
 public:
  static constexpr int kDefaultConnectTimeout = 5000;
  static constexpr int kDefaultWriteTimeout = 5000;
  static constexpr size_t kMaxLineLength = 16384;

  TIdTCPClient() = default;
  ~TIdTCPClient();
  TIdTCPClient(const TIdTCPClient&) = delete;
  TIdTCPClient& operator=(const TIdTCPClient&) = delete;

  std::string Host;
  uint16_t Port = 0;
  int ConnectTimeout = kDefaultConnectTimeout;  // ms
  int WriteTimeout = kDefaultWriteTimeout;      // ms

  // May be null; must outlive the waits that read it.
  void SetAbortFlag(const std::atomic<bool>* flag) { fAbort = flag; }

  // Raises EIdSocketError, EIdConnectTimeout or EIdAborted; tries every
  // address the host resolves to within the one time-out.
  void Connect();
  bool Connected() const { return fSocket >= 0; }
  // Closes the socket; never raises.
  void Disconnect();

  // Sends `line` and CR LF. Raises EIdNotConnected, EIdSocketError (also on
  // a write time-out) or EIdAborted.
  void WriteLn(const std::string& line);
  // Sends several lines in one write.
  void WriteLines(const std::string& first, const std::string& second);

  // The next line without its CR LF, or the empty text when no complete line
  // arrived within `timeoutMs` (bytes received so far stay buffered for the
  // next call). Raises EIdConnClosedGracefully when the peer closed before a
  // complete line, EIdReadLnMaxLineLengthExceeded when more than
  // kMaxLineLength bytes arrive without a line end (they are discarded),
  // EIdSocketError, EIdNotConnected or EIdAborted.
  std::string ReadLn(int timeoutMs);

 private:
  void Send(const std::string& bytes);
  bool Aborted() const { return fAbort && fAbort->load(); }
  // Waits for a non-blocking connect of `fd` until `deadline` or an abort;
  // 0 when connected, else the errno (ETIMEDOUT when time or abort ends it).
  int AwaitConnect(int fd, std::chrono::steady_clock::time_point deadline) const;

  int fSocket = -1;
  std::string fInput;
  const std::atomic<bool>* fAbort = nullptr;
};

}  // namespace platform
