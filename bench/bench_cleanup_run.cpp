// One cleanup run against `find ... -delete` on an identical tree. Two rounds
// on fresh trees, the run first in one and find first in the other, each
// timed phase after a sync and a pause for the disk to settle, so neither
// side profits from going second. Prints both wall times per round and
// averaged, their ratio, files per second, and the run's peak memory next to
// the bytes of the collected paths.
//
// The shapes of tree:
//   nested: 200,000 files in about 2,000 directories (a quarter of them old
//           enough and with a listed extension);
//   wide:   COUNT folders side by side, one file each, half of them old;
//   flat:   COUNT files in one folder, half of them old.
//
// Usage: bench_cleanup_run [files-per-directory (100)]
//        bench_cleanup_run wide|flat COUNT
// For bench/compare_with_find.sh, which times whole processes on copies it
// makes equally warm:
//        bench_cleanup_run build nested|wide|flat COUNT DIR
//        bench_cleanup_run run DIR   (one run over DIR: *.log, 9 days old)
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

enum class TShape { Nested, Wide, Flat };

// One file of 10 bytes, 30 days old or new.
void MakeFile(const std::string& path, bool isOld) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  timespec old = now;
  old.tv_sec -= 30 * 86400;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    perror(path.c_str());
    exit(1);
  }
  (void)!write(fd, "0123456789", 10);
  timespec times[2] = {isOld ? old : now, isOld ? old : now};
  futimens(fd, times);
  close(fd);
}

// Builds the tree; returns the bytes of the paths of the files a run
// deletes. `count`: files per directory (nested), folders (wide) or files
// (flat). The files a run deletes are old and end in .log or .tmp.
int64_t BuildTree(TShape shape, const std::string& root, int count, int64_t& deletable,
                  int64_t& total) {
  int64_t pathBytes = 0;
  deletable = 0;
  total = 0;
  auto add = [&](const std::string& path, bool isOld, bool listed) {
    MakeFile(path, isOld);
    ++total;
    if (isOld && listed) {
      pathBytes += static_cast<int64_t>(path.size());
      ++deletable;
    }
  };
  fs::create_directories(root);
  switch (shape) {
    case TShape::Nested:
      for (int t = 0; t < kTop; ++t)
        for (int s = 0; s < kSub; ++s) {
          char dir[64];
          snprintf(dir, sizeof dir, "/d%03d/s%02d", t, s);
          std::string d = root + dir;
          fs::create_directories(d);
          for (int f = 0; f < count; ++f)
            add(d + "/file" + std::to_string(f) + kExt[f % 4], (f / 4) % 2 == 0, f % 4 < 2);
        }
      break;
    case TShape::Wide:
      for (int d = 0; d < count; ++d) {
        char dir[64];
        snprintf(dir, sizeof dir, "/%06d", d);
        mkdir((root + dir).c_str(), 0755);
        add(root + dir + "/session.log", d % 2 == 0, true);
      }
      break;
    case TShape::Flat:
      for (int f = 0; f < count; ++f) {
        char name[64];
        snprintf(name, sizeof name, "/file%06d.log", f);
        add(root + name, f % 2 == 0, true);
      }
      break;
  }
  return pathBytes;
}

bool ParseShape(const std::string& text, TShape& shape) {
  if (text == "nested")
    shape = TShape::Nested;
  else if (text == "wide")
    shape = TShape::Wide;
  else if (text == "flat")
    shape = TShape::Flat;
  else
    return false;
  return true;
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

// A settings folder in `base` for one run over `tree` with `days` and `extensions`.
std::string WriteSettings(const std::string& base, const std::string& tree, int days,
                          const std::string& extensions) {
  std::string settings = base + "/Purgeway/";
  fs::create_directories(settings);
  chmod(settings.c_str(), 0755);
  std::ofstream(settings + "settings.ini")
      << "[schedule]\r\nDaily=1\r\nTime=10:30\r\ndaysold=" << days << "\r\n\r\n[Directories]\r\n"
      << tree << "=1\r\n\r\n[Fileextensions]\r\n"
      << extensions << "\r\n[Logging]\r\n"
      << "loggingon=1\r\nfulllogging=0\r\n\r\n";
  return settings;
}

// One run over `tree`, as the script times it: the program's start and
// end included, as find's are.
int RunOnce(const std::string& tree) {
  std::string base = (fs::temp_directory_path() / "purgeway-bench-XXXXXX").string();
  if (!mkdtemp(base.data())) return 1;
  std::string settings =
      WriteSettings(base, fs::absolute(tree).lexically_normal().string(), 9, "1=log\r\n");
  int rc = 0;
  {
    Tpurgewayservice service(settings);
    // The settings file was written a moment ago, by this program.
    service.settingsWatch.quietMs = 0;
    bool started = true;
    service.Onstart(service, started);
    auto t0 = std::chrono::steady_clock::now();
    service.deletefiles();
    fprintf(stderr, "run %.3f s, peak memory %ld KiB\n", Seconds(t0), ProcStatusKb("VmHWM:"));
    rc = started ? 0 : 1;
  }
  fs::remove_all(base);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  TShape shape = TShape::Nested;
  int count = 100;
  if (argc > 1 && std::string(argv[1]) == "run") {
    if (argc != 3) return 2;
    return RunOnce(argv[2]);
  }
  if (argc > 1 && std::string(argv[1]) == "build") {
    if (argc != 5 || !ParseShape(argv[2], shape)) return 2;
    int64_t deletable = 0, total = 0;
    BuildTree(shape, argv[4], std::atoi(argv[3]), deletable, total);
    printf("%lld files, %lld to delete\n", static_cast<long long>(total),
           static_cast<long long>(deletable));
    return 0;
  }
  if (argc > 2 && ParseShape(argv[1], shape))
    count = std::atoi(argv[2]);
  else if (argc > 1)
    count = std::atoi(argv[1]);
  std::string base = (fs::temp_directory_path() / "purgeway-bench-XXXXXX").string();
  if (!mkdtemp(base.data())) return 1;
  std::string treeA = base + "/a", treeB = base + "/b";
  std::string settings = WriteSettings(base, treeA, 7, "1=log\r\n2=tmp\r\n");

  Tpurgewayservice service(settings);
  service.settingsWatch.quietMs = 0;  // written a moment ago, by this program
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

  int64_t total = 0, deletable = 0, deletableB = 0, pathBytes = 0;
  TRound rounds[2];
  bool ok = true;
  for (int r = 0; r < 2; ++r) {
    bool findFirst = r == 1;
    fs::remove_all(treeA);
    fs::remove_all(treeB);
    printf("round %d: building two trees...\n", r + 1);
    pathBytes = BuildTree(shape, treeA, count, deletable, total);
    BuildTree(shape, treeB, count, deletableB, total);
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
