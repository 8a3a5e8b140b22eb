#include "service/candidate_list.h"

#include <algorithm>
#include <cerrno>

#include "platform/files/files.h"

int64_t TCandidateList::EpochMSecs(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void TCandidateList::BeginFolder(int dir, int64_t limit) {
  EndFolder();
  if (fLimits.size() <= static_cast<size_t>(dir)) fLimits.resize(dir + 1);
  fLimits[dir] = limit;
  fFolder = dir;
  fFolderFirst = Count();
}

void TCandidateList::Add(std::string_view name, const platform::TEntryInfo& info) {
  if (fChunks.empty() || fChunks.back().size() + name.size() > kChunk) {
    fChunks.emplace_back();
    fChunks.back().reserve(kChunk);
  }
  // Files of one folder mostly share its device: the last one found first.
  if (fDevices.empty() || fDevices[fDevice] != info.dev) {
    auto known = std::find(fDevices.begin(), fDevices.end(), info.dev);
    fDevice = static_cast<uint32_t>(known - fDevices.begin());
    if (known == fDevices.end()) fDevices.push_back(info.dev);
  }
  std::string& chunk = fChunks.back();
  fEntries.push_back({fFolder, static_cast<uint32_t>(fChunks.size() - 1),
                      static_cast<uint16_t>(chunk.size()), static_cast<uint8_t>(name.size()),
                      info.kind, fDevice, info.size, static_cast<uint64_t>(info.ino)});
  chunk.append(name);
}

void TCandidateList::EndFolder() {
  if (fFolder == platform::TDirTree::kNone) return;
  fFolder = platform::TDirTree::kNone;
  if (Count() - fFolderFirst <= kInodeOrderAbove) return;
  // Hard links share an inode: among them the order of collection.
  std::sort(fEntries.begin() + fFolderFirst, fEntries.end(), [](const TEntry& a, const TEntry& b) {
    if (a.inode != b.inode) return a.inode < b.inode;
    return a.chunk != b.chunk ? a.chunk < b.chunk : a.offset < b.offset;
  });
}

std::string_view TCandidateList::NameView(const TEntry& entry) const {
  return std::string_view(fChunks[entry.chunk]).substr(entry.offset, entry.length);
}

std::string TCandidateList::Name(int index) const { return std::string(NameView(fEntries[index])); }

std::string TCandidateList::Path(int index) const {
  const TEntry& entry = fEntries[index];
  std::string path = platform::IncludeTrailingPathDelimiter(fDirs.Path(entry.dir));
  path += NameView(entry);
  return path;
}

std::string TCandidateList::Strings(int index) const {
  return Path(index) + "=" + std::to_string(fEntries[index].size);
}

bool TCandidateList::DeleteFile(int index, int* dirError) {
  const TEntry& entry = fEntries[index];
  const platform::TDirHandle* dir = fDirs.Open(entry.dir);
  if (dirError) {
    const int err = dir ? 0 : errno;
    *dirError = err == ENOENT || err == ENOTDIR || err == ESTALE ? 0 : err;
  }
  if (!dir) return false;
  // Looked at again on the handle that deletes it: a file saved anew or
  // rewritten since, made read-only, or put in the place of the one
  // collected stays. What is left is the moment between the look and the
  // unlink, as with find.
  const std::string name(NameView(entry));
  platform::TEntryInfo now;
  if (!platform::StatEntry(*dir, name, now)) return false;
  if (now.dev != fDevices[entry.device] || now.ino != entry.inode || now.kind != entry.kind ||
      now.readOnly || !OldEnough(now.mtime, fLimits[entry.dir])) {
    errno = ESTALE;
    return false;
  }
  return platform::UnlinkEntryAt(*dir, name);
}

void TCandidateList::Clear() {
  fFolder = platform::TDirTree::kNone;
  fEntries.clear();
  fEntries.shrink_to_fit();
  fChunks.clear();
  fDevices.clear();
  fLimits.clear();
  fLimits.shrink_to_fit();
  fDirs.Clear();
}
