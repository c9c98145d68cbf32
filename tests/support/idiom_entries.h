// The entries of an idiom list as plain values, so that a test can compare
// them with what it expects and print them when they differ.
#ifndef MOZARU_TESTS_SUPPORT_IDIOM_ENTRIES_H_
#define MOZARU_TESTS_SUPPORT_IDIOM_ENTRIES_H_

#include <vector>

#include "model/idiom_list.h"

namespace mozaru::test {

inline std::vector<IdiomEntry> Entries(const IdiomList& list) {
  std::vector<IdiomEntry> entries;
  entries.reserve(list.size());
  for (const IdiomView view : list) entries.push_back(view.ToEntry());
  return entries;
}

}  // namespace mozaru::test

#endif  // MOZARU_TESTS_SUPPORT_IDIOM_ENTRIES_H_
