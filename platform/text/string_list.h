#pragma once
// TStringList: an ordered list of text lines, unsorted, duplicates kept, with
// name=value access where the name is the text before a line's first "=".
// Names and IndexOf compare without regard to case (SameText). Not
// thread-safe: one owner uses it at a time.
#include <string>
#include <vector>

namespace platform {

class TStringList {
 public:
  TStringList() = default;

  int Count() const { return static_cast<int>(fItems.size()); }

  // Raise EListError "List index out of bounds (%d)" for a bad index.
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  void Put(int index, const std::string& s);
  void Insert(int index, const std::string& s);  // index == Count() appends
  void Delete(int index);

  int Add(const std::string& s);  // returns the new line's index
  void Clear() { fItems.clear(); }

  // First line equal to `s` without regard to case, or -1.
  int IndexOf(const std::string& s) const;
  // First line whose name matches `name` without regard to case, or -1.
  // Lines without "=" are never found.
  int IndexOfName(const std::string& name) const;

  // The text before the first "=" of a line; "" for a line without "=".
  std::string Names(int index) const;
  // The text after the first "=" of a line; "" for -1, an index out of range
  // or a line without "=".
  std::string ValueFromIndex(int index) const;
  // The value of the first line named `name`; "" when there is none.
  std::string Values(const std::string& name) const;

  // The lines joined, each followed by "\n".
  std::string Text() const;

  std::vector<std::string>::const_iterator begin() const { return fItems.begin(); }
  std::vector<std::string>::const_iterator end() const { return fItems.end(); }

 private:
  void CheckIndex(int index, int limit) const;
  std::vector<std::string> fItems;
};

}  // namespace platform
