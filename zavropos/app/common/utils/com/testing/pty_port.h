// Test helpers of the printing packages: a pseudo-terminal pair standing for a serial device,
// a port opener that opens its slave end by path, and look-ups held in memory.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/com/port.h"

namespace zavropos::com::testing {

// A pseudo-terminal pair: the till writes to SlavePath(); the test reads the master end.
class Pty {
 public:
  Pty();
  ~Pty();
  const std::string& SlavePath() const { return slavePath_; }
  // Everything that has arrived so far (waits briefly for more only while bytes keep coming).
  std::string ReadAvailable();

 private:
  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the slave side open between the till's opens
  std::string slavePath_;
};

// A port opener over device paths (raw mode, writes bounded by their time-out).
PortOpener PathPortOpener();

// Look-ups from maps; counts nothing but answers like the database would.
class MapLookups : public ReceiptLookups {
 public:
  std::map<std::string, std::string> salers, branches, cashiers, measure, subnames;
  std::map<std::string, std::vector<model::TBdItemCombsplit>> parts;
  std::optional<float> accSum = 0.0f;
  float billPoints = 0;

  std::string SalerName(const std::string& id, bool) override { return get(salers, id); }
  std::string BranchName(const std::string& no) override { return get(branches, no); }
  std::string CashierName(const std::string& id) override { return get(cashiers, id); }
  std::string MeasureFlag(const std::string& no) override { return get(measure, no); }
  std::vector<model::TBdItemCombsplit> Combsplit(const std::string& no) override {
    auto it = parts.find(no);
    return it == parts.end() ? std::vector<model::TBdItemCombsplit>{} : it->second;
  }
  std::string ItemSubName(const std::string& no) override { return get(subnames, no); }
  std::optional<float> AccListSum(const std::string&) override { return accSum; }
  float BillPoints(const std::string&) override { return billPoints; }

 private:
  static std::string get(const std::map<std::string, std::string>& m, const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? "" : it->second;
  }
};

}  // namespace zavropos::com::testing
