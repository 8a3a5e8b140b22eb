#pragma once
// The field rules both log line formats share: fields joined by "|", a "|"
// inside a field written as "-", and the line cut back into its fields.
//
// Threads: any thread; no state.
#include <string>
#include <vector>

namespace nxLogging {

// Cuts aText at every aSeparator. Two neighbouring separators give an empty
// field; a separator at the very end gives no empty last field, so "a|b|" is
// two fields and the empty text none.
std::vector<std::string> SplitFields(const std::string& aText, char aSeparator = '|');

// Appends aField to aLine with every "|" in it written as "-".
void AppendWithoutPipes(std::string& aLine, const std::string& aField);
// aField with every "|" written as "-".
std::string WithoutPipes(const std::string& aField);

}  // namespace nxLogging
