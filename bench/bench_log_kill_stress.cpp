// Stress program for torn and lost log lines: three processes log lines of
// 10 to 3000 bytes through the logger into one daily file while one of them
// is SIGKILLed every 5 to 60 ms and replaced by a new one. At the end every
// line in the file must be whole and every line whose logging call returned
// must be there. Exits 1 when either fails.
//
// Usage: bench_log_kill_stress [seconds]   (default 60)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "logging/nxLogging.h"

namespace fs = std::filesystem;

namespace {

// "gen:seq:" and 10 to 3000 letters that follow from both.
std::string MessageText(int aGen, int aSeq) {
  const int length = 10 + static_cast<int>((aGen * 1000003LL + aSeq * 7919LL) % 2991);
  std::string text = std::to_string(aGen) + ":" + std::to_string(aSeq) + ":";
  for (int i = 0; i < length; ++i) text += static_cast<char>('a' + (aGen * 31 + aSeq * 7 + i) % 26);
  return text;
}

[[noreturn]] void Writer(const std::string& aDir, int aReport, int aGen) {
  nxLogging::TNxLogger logger;
  logger.initializeFileLogging("Stress", aDir, "stress", 10, nxLogging::NXLFS_NEWFILES);
  for (int seq = 0;; ++seq) {
    logger.info("writer", MessageText(aGen, seq));
    char entry[32];
    const int n = std::snprintf(entry, sizeof entry, "%d:%d\n", aGen, seq);
    if (write(aReport, entry, static_cast<size_t>(n)) != n) _exit(1);
  }
}

struct Result {
  size_t lines = 0, torn = 0, twice = 0, returned = 0, lost = 0;
};

Result Check(const std::string& aDir, const std::string& aReportFile) {
  Result r;
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(aDir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string content = buf.str();
    size_t pos = 0;
    while (pos < content.size()) {
      size_t end = content.find("\r\n", pos);
      if (end == std::string::npos) end = content.size();
      const std::string line = content.substr(pos, end - pos);
      pos = end + 2;
      ++r.lines;
      // Field 4 of the line is the message text.
      size_t from = 0;
      for (int i = 0; i < 3 && from != std::string::npos; ++i) from = line.find('|', from) + 1;
      const size_t to = from == 0 ? std::string::npos : line.find('|', from);
      const std::string text = to == std::string::npos ? "" : line.substr(from, to - from);
      int gen = -1, seq = -1;
      if (std::sscanf(text.c_str(), "%d:%d:", &gen, &seq) != 2 || text != MessageText(gen, seq)) {
        ++r.torn;
        continue;
      }
      if (!present.insert(std::to_string(gen) + ":" + std::to_string(seq)).second) ++r.twice;
    }
  }
  std::ifstream report(aReportFile);
  for (std::string id; std::getline(report, id);) {
    ++r.returned;
    if (!present.count(id)) ++r.lost;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  std::string base = (fs::temp_directory_path() / "purgeway-stress-XXXXXX").string();
  if (!mkdtemp(base.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = base + "/logs/";
  const std::string reportFile = base + "/returned";
  fs::create_directories(dir);
  const int report = open(reportFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (report < 0) {
    std::perror("report");
    return 1;
  }

  int gen = 0;
  auto start = [&] {
    const pid_t pid = fork();
    if (pid == 0) Writer(dir, report, gen);
    ++gen;
    return pid;
  };
  pid_t writers[3];
  for (pid_t& w : writers) w = start();

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pause(5, 60), pick(0, 2);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int kills = 0;
  while (std::chrono::steady_clock::now() < until) {
    usleep(static_cast<useconds_t>(pause(random) * 1000));
    pid_t& victim = writers[pick(random)];
    kill(victim, SIGKILL);
    waitpid(victim, nullptr, 0);
    ++kills;
    victim = start();
  }
  for (pid_t w : writers) {
    kill(w, SIGKILL);
    waitpid(w, nullptr, 0);
  }
  close(report);

  const Result r = Check(dir, reportFile);
  std::printf(
      "seconds %.0f, kills %d, lines in the file %zu, torn %zu, twice %zu, "
      "returned calls %zu, lost %zu\n",
      seconds, kills, r.lines, r.torn, r.twice, r.returned, r.lost);
  std::error_code ec;
  fs::remove_all(base, ec);
  return r.torn == 0 && r.lost == 0 ? 0 : 1;
}
