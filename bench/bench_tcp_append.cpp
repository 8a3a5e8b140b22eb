// How long a logging thread spends in the TCP appender per message: the
// level filter, one TCP line formatted and queued under the queue lock. The
// server port is closed, so the worker never takes lines away and the
// network is never touched.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "logging/nxLogging.h"

int main() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);

  nxLogging::TNxLogger logger(nullptr);
  logger.initializeServerTCPLogging("Bench", "127.0.0.1", ntohs(addr.sin_port), "benchhost", 10, "",
                                    "", {nxLogging::NXLL_WARN, nxLogging::NXLL_ERROR});
  auto* tcp = dynamic_cast<nxLogging::TNxLogAppenderTCP*>(logger.Appenders(0));
  const int kMessages = 200000;
  tcp->setMaxEntries(kMessages);

  for (int filtered : {0, 1}) {
    tcp->clearBuffer();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i) {
      if (filtered)
        logger.info("runtoday", "Processing Directory: /var/log/app");  // level filter stops it
      else
        logger.error("runtoday", "Cannot delete /var/log/app/old.log");
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s %8.0f ns per message, %d queued\n",
                filtered ? "info (filtered out):" : "error (formatted, queued):",
                secs * 1e9 / kMessages, tcp->getCurrentEntries());
  }
  return 0;
}
