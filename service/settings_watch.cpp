/*
 * Decides whether one read of the settings file may be used: the file's version must match before
 * and after the read, and the file must have stood still for quietMs, either by its own change
 * times or by the same version seen on looks that far apart. Refused reads open a waiting span
 * that KeepsChanging reports once it lasts kChangingMs; Missing forgets what was seen.
 */
#include "service/settings_watch.h"

#include <algorithm>

namespace {

constexpr int64_t kNsPerMs = 1000000;

int64_t Ns(const timespec& ts) { return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec; }

}  // namespace

bool TSettingsWatch::Use(const platform::TFileVersion& before, const platform::TFileVersion& after,
                         const timespec& now) {
  const int64_t nowNs = Ns(now);
  // A clock set back: what was seen since a later moment has been seen since
  // now at least, and is measured from here.
  fLastSince = std::min(fLastSince, nowNs);
  fWaitingSince = std::min(fWaitingSince, nowNs);
  const bool same = fSeen && after == fLast;
  if (!same) {
    fLast = after;
    fLastSince = nowNs;
    fSeen = true;
  }
  const int64_t quietNs = quietMs * kNsPerMs;
  const int64_t lastChange = std::max(Ns(after.mtime), Ns(after.ctime));
  // A quietMs of zero accepts any read whose two versions match.
  const bool used = before == after && (quietMs == 0 || nowNs - lastChange >= quietNs ||
                                        (same && nowNs - fLastSince >= quietNs));
  if (used)
    fWaiting = false;
  else if (!fWaiting) {
    fWaiting = true;
    fWaitingSince = nowNs;
  }
  fLastLook = nowNs;
  return used;
}

void TSettingsWatch::Missing() {
  fSeen = false;
  fWaiting = false;
}

bool TSettingsWatch::KeepsChanging() const {
  return fWaiting && fLastLook - fWaitingSince >= kChangingMs * kNsPerMs;
}
