/*
 * Implements TStringList over a vector of strings. Indexed access goes through CheckIndex. The
 * name=value lookups split each line at its first "=" and match names with SameText.
 */
#include "platform/text/string_list.h"

#include "platform/rtl/exceptions.h"
#include "platform/text/strings.h"

namespace platform {

// Valid indices run from 0 to limit-1; Insert passes Count()+1 so that index Count() is allowed.
void TStringList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit)
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index, Count());
  return fItems[index];
}

void TStringList::Put(int index, const std::string& s) {
  CheckIndex(index, Count());
  fItems[index] = s;
}

void TStringList::Insert(int index, const std::string& s) {
  CheckIndex(index, Count() + 1);
  fItems.insert(fItems.begin() + index, s);
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  fItems.erase(fItems.begin() + index);
}

int TStringList::Add(const std::string& s) {
  fItems.push_back(s);
  return Count() - 1;
}

int TStringList::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(fItems[i], s)) return i;
  return -1;
}

int TStringList::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    const size_t eq = fItems[i].find('=');
    // For "a=b=c" the name is "a" and the value is "b=c".
    if (eq != std::string::npos && SameText(fItems[i].substr(0, eq), name)) return i;
  }
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& line = Strings(index);
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
  // Returns empty text rather than throwing, so Values can pass IndexOfName's -1 straight in.
  if (index < 0 || index >= Count()) return {};
  const std::string& line = fItems[index];
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string TStringList::Values(const std::string& name) const {
  return ValueFromIndex(IndexOfName(name));
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto& line : fItems) {
    out += line;
    // Every line gets its own newline, the last one included; an empty list gives empty text.
    out += '\n';
  }
  return out;
}

}  // namespace platform
