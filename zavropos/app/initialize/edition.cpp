// The edition labels of the cloud platform's product ids (a setting of the build).
#include <map>
#include <string>

#include "zavropos/app/initialize/initialize.h"

namespace zavropos::initialize {

std::string EditionLabel(const std::string& productId) {
  // The platform's editions by product id; the label is the platform's name, "|" and the
  // edition's name.
  static const std::map<std::string, std::string> editions = {
      {"1", "翠屿|零售标准版"}, {"2", "翠屿|零售专业版"}, {"3", "翠屿|连锁版"},
      {"10", "翠屿|生鲜版"},    {"20", "翠屿|母婴版"},    {"40", "翠屿|棠舟版"},
  };
  if (productId.empty() || productId.size() > 2) return "";
  auto it = editions.find(productId);
  return it == editions.end() ? "" : it->second;
}

}  // namespace zavropos::initialize
