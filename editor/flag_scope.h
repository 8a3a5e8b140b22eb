#pragma once
// Sets a flag for one scope and restores its old value however the scope
// ends, also through an exception.

namespace editor {

class TFlagScope {
 public:
  TFlagScope(bool& flag, bool value) : fFlag(flag), fOld(flag) { fFlag = value; }
  ~TFlagScope() { fFlag = fOld; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& fFlag;
  bool fOld;
};

}  // namespace editor
