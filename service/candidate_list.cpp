#include "service/candidate_list.h"

#include <cerrno>

#include "platform/files.h"

void TCandidateList::Add(int dir, std::string_view name, int64_t size, bool readOnly,
                         uint64_t inode) {
  if (fChunks.empty() || fChunks.back().size() + name.size() > kChunk) {
    fChunks.emplace_back();
    fChunks.back().reserve(name.size() > kChunk ? name.size() : kChunk);
  }
  std::string& chunk = fChunks.back();
  TEntry entry{dir,
               static_cast<uint32_t>(fChunks.size() - 1),
               static_cast<uint32_t>(chunk.size()),
               static_cast<uint16_t>(name.size()),
               readOnly,
               size,
               inode};
  chunk.append(name);
  fEntries.push_back(entry);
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
  if (dir && entry.readOnly) errno = EACCES;
  // What it is now was seen at collection; a directory is still refused.
  return dir && !entry.readOnly && platform::UnlinkEntryAt(*dir, std::string(NameView(entry)));
}

void TCandidateList::Clear() {
  fEntries.clear();
  fEntries.shrink_to_fit();
  fChunks.clear();
  fDirs.Clear();
}
