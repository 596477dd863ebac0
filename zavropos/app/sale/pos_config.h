// The configuration as the program keeps it: the function-key lists from item.db and the
// settings in pos.json. The help, the settings screen and the PLU keys' callback are left to
// whoever opens them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/sale/neighbours.h"

namespace zavropos::sale {

class PosFileConfig : public IConfig {
 public:
  std::pair<Outcome, std::vector<model::TRmFunction>> LoadSaleFuncList(bool all) override;
  std::pair<Outcome, std::vector<model::TRmFunction>> LoadPayFuncList(bool all) override;
  void SetConfig(const std::string& section, const std::string& key,
                 const std::string& value) override;
};

}  // namespace zavropos::sale
