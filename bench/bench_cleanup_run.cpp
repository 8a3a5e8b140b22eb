// One cleanup run over 200,000 files in about 2,000 directories (a quarter
// of them old enough and with a listed extension), against `find ... -delete`
// on an identical tree. Two rounds on fresh trees, the run first in one and
// find first in the other, each timed phase after a sync and a pause for the
// disk to settle, so neither side profits from going second. Prints both wall
// times per round and averaged, their ratio, files per second, and the run's
// peak memory next to the bytes of the collected paths.
//
// Usage: bench_cleanup_run [files-per-directory (100)]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "service/purgeway_service.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
const int kTop = 100, kSub = 20;  // 100 x 20 leaf directories under 100 middle ones
const char* kExt[] = {".log", ".tmp", ".txt", ".dat"};

// Builds the tree; returns the bytes of the paths of the files a run deletes.
int64_t BuildTree(const std::string& root, int perDir, int64_t& deletable) {
  timespec now{}, old{};
  clock_gettime(CLOCK_REALTIME, &now);
  old = now;
  old.tv_sec -= 30 * 86400;
  int64_t pathBytes = 0;
  deletable = 0;
  for (int t = 0; t < kTop; ++t)
    for (int s = 0; s < kSub; ++s) {
      char dir[64];
      snprintf(dir, sizeof dir, "/d%03d/s%02d", t, s);
      std::string d = root + dir;
      fs::create_directories(d);
      for (int f = 0; f < perDir; ++f) {
        std::string name = "file" + std::to_string(f) + kExt[f % 4];
        std::string path = d + "/" + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
          perror(path.c_str());
          exit(1);
        }
        (void)!write(fd, "0123456789", 10);
        bool isOld = (f / 4) % 2 == 0;
        timespec times[2] = {isOld ? old : now, isOld ? old : now};
        futimens(fd, times);
        close(fd);
        if (isOld && f % 4 < 2) {
          pathBytes += static_cast<int64_t>(path.size());
          ++deletable;
        }
      }
    }
  return pathBytes;
}

long ProcStatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes back what the tree building (or the previous phase) left dirty and
// waits for the disk to go quiet, so a timed phase does not pay for it.
void Settle() {
  sync();
  std::this_thread::sleep_for(std::chrono::seconds(2));
}

int64_t FilesLeft(const std::string& root) {
  int64_t left = 0;
  for (auto& e : fs::recursive_directory_iterator(root)) left += e.is_regular_file();
  return left;
}

struct TRound {
  double ours = 0, collected = 0, find = 0;
  long peakKb = 0;
  int64_t leftA = 0, leftB = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int perDir = argc > 1 ? std::atoi(argv[1]) : 100;
  std::string base = (fs::temp_directory_path() / "purgeway-bench-XXXXXX").string();
  if (!mkdtemp(base.data())) return 1;
  std::string treeA = base + "/a", treeB = base + "/b", settings = base + "/Purgeway/";
  fs::create_directories(settings);
  chmod(settings.c_str(), 0755);
  std::ofstream(settings + "settings.ini")
      << "[schedule]\r\nDaily=1\r\nTime=10:30\r\ndaysold=7\r\n\r\n[Directories]\r\n"
      << treeA << "=1\r\n\r\n[Fileextensions]\r\n1=log\r\n2=tmp\r\n\r\n[Logging]\r\n"
      << "loggingon=1\r\nfulllogging=0\r\n\r\n";

  Tpurgewayservice service(settings);
  bool started = true;
  service.Onstart(service, started);

  auto timeFind = [&] {
    const char* findArgv[] = {"find",  treeB.c_str(), "-type", "f",       "(",
                              "-name", "*.log",       "-o",    "-name",   "*.tmp",
                              ")",     "-mtime",      "+7",    "-delete", nullptr};
    pid_t pid = 0;
    auto t1 = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, "find", nullptr, nullptr, const_cast<char**>(findArgv), environ) != 0)
      exit(1);
    int status = 0;
    waitpid(pid, &status, 0);
    return Seconds(t1);
  };
  auto timeOurs = [&](TRound& round) {
    // Peak memory of the run alone: reset the high-water mark first.
    std::ofstream("/proc/self/clear_refs") << "5";
    long rssBefore = ProcStatusKb("VmRSS:");
    auto t0 = std::chrono::steady_clock::now();
    service.AfterCollection = [&](TCandidateList&) { round.collected = Seconds(t0); };
    service.deletefiles();
    round.ours = Seconds(t0);
    round.peakKb = ProcStatusKb("VmHWM:") - rssBefore;
  };

  int64_t total = static_cast<int64_t>(kTop) * kSub * perDir;
  int64_t deletable = 0, deletableB = 0, pathBytes = 0;
  TRound rounds[2];
  bool ok = true;
  for (int r = 0; r < 2; ++r) {
    bool findFirst = r == 1;
    fs::remove_all(treeA);
    fs::remove_all(treeB);
    printf("round %d: building two trees of %lld files each...\n", r + 1,
           static_cast<long long>(total));
    pathBytes = BuildTree(treeA, perDir, deletable);
    BuildTree(treeB, perDir, deletableB);
    TRound& round = rounds[r];
    Settle();
    if (findFirst)
      round.find = timeFind();
    else
      timeOurs(round);
    Settle();
    if (findFirst)
      timeOurs(round);
    else
      round.find = timeFind();
    round.leftA = FilesLeft(treeA);
    round.leftB = FilesLeft(treeB);
    ok = ok && round.leftA == total - deletable && round.leftB == round.leftA;
    printf("round %d (%s first): cleanup run %.3f s, find -delete %.3f s, ratio %.2f\n", r + 1,
           findFirst ? "find" : "run", round.ours, round.find, round.ours / round.find);
  }

  const TRound& last = rounds[1];
  double ours = (rounds[0].ours + rounds[1].ours) / 2, find = (rounds[0].find + rounds[1].find) / 2;
  double collected = (rounds[0].collected + rounds[1].collected) / 2;
  long peakKb = std::max(rounds[0].peakKb, rounds[1].peakKb);
  printf("files: %lld, deletable: %lld; left after the run: %lld, after find: %lld\n",
         static_cast<long long>(total), static_cast<long long>(deletable),
         static_cast<long long>(last.leftA), static_cast<long long>(last.leftB));
  printf(
      "cleanup run: %.3f s (collection %.3f s; %.0f files/s walked, %.0f deleted/s), mean of both "
      "orders\n",
      ours, collected, total / ours, deletable / ours);
  printf("find -delete: %.3f s, mean of both orders\n", find);
  printf("ratio run/find: %.2f\n", ours / find);
  printf("run peak memory above its start: %ld KiB; collected path bytes: %lld KiB; ratio %.2f\n",
         peakKb, static_cast<long long>(pathBytes / 1024), peakKb * 1024.0 / pathBytes);
  fs::remove_all(base);
  return ok ? 0 : 1;
}
