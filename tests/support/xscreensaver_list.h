// The tests' own reading of xscreensaver's list of savers, apart from the
// installer's, so that what the installer writes is checked against a
// second reading rather than against its own.
#ifndef MOZARU_TESTS_SUPPORT_XSCREENSAVER_LIST_H_
#define MOZARU_TESTS_SUPPORT_XSCREENSAVER_LIST_H_

#include <optional>
#include <string_view>

namespace mozaru::test {

// The number that `xscreensaver-command -select` takes for the first entry
// of the `programs:` list in `file` that runs `module_path`, counted from 1
// over every entry; nothing when no entry runs it. The list's lines are
// joined where they end in a backslash and cut into entries at each "\n";
// an entry runs the module when one of its words is the path.
std::optional<int> ModuleEntryNumber(std::string_view file,
                                     std::string_view module_path);

}  // namespace mozaru::test

#endif  // MOZARU_TESTS_SUPPORT_XSCREENSAVER_LIST_H_
