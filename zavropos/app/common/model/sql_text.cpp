// Names and declarations in the SQL texts made from descriptors.
#include "zavropos/app/common/model/sql_text.h"

#include <array>

#include "zavropos/app/common/model/value_text.h"

namespace zavropos::model {

std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string ColumnType(std::string_view decl) {
  static constexpr std::array<std::string_view, 11> stop = {
      "not",   "null",       "primary",    "default",   "collate", "unique",
      "check", "references", "constraint", "generated", "as"};
  size_t pos = 0;
  int depth = 0;
  size_t typeEnd = 0;
  while (pos < decl.size()) {
    while (pos < decl.size() && depth == 0 && (decl[pos] == ' ' || decl[pos] == '\t')) ++pos;
    if (pos >= decl.size()) break;
    size_t start = pos;
    // A word runs to the next blank outside parentheses: "numeric(3, 0)" is one word.
    while (pos < decl.size() && (depth > 0 || (decl[pos] != ' ' && decl[pos] != '\t'))) {
      if (decl[pos] == '(') {
        // "default(0)" glues its value to the keyword: the keyword alone decides.
        std::string_view head = decl.substr(start, pos - start);
        bool isStop = false;
        for (auto s : stop) isStop = isStop || EqualFoldAscii(head, s);
        if (isStop && depth == 0) return std::string(decl.substr(0, typeEnd));
        ++depth;
      } else if (decl[pos] == ')') {
        --depth;
      }
      ++pos;
    }
    std::string_view word = decl.substr(start, pos - start);
    for (auto s : stop) {
      if (EqualFoldAscii(word, s)) return std::string(decl.substr(0, typeEnd));
    }
    typeEnd = pos;
  }
  return std::string(decl.substr(0, typeEnd));
}

}  // namespace zavropos::model
