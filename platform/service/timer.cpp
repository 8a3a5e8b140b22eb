/*
 * Passes each Enabled or Interval change on to the loop's Arm or Disarm; the loop calls Fire for
 * each tick.
 */
#include "platform/service/timer.h"

namespace platform {

TTimer::TTimer(TMessageLoop& loop) : fLoop(loop) {}

TTimer::~TTimer() { fLoop.Disarm(this); }

void TTimer::SetInterval(unsigned msecs) {
  fInterval = msecs;
  Update();
}

void TTimer::SetEnabled(bool value) {
  fEnabled = value;
  Update();
}

void TTimer::Update() {
  if (fEnabled && fInterval > 0)
    fLoop.Arm(this, fInterval);
  else
    fLoop.Disarm(this);
}

void TTimer::Fire() {
  // Checking fEnabled here means a Fire arriving after SetEnabled(false) runs no handler.
  if (fEnabled && OnTimer) OnTimer(*this);
}

}  // namespace platform
