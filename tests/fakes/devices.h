// Recording stand-ins for the devices the settings test: the cash drawer, the display link, the
// system's printers and the scale reader. Each records what it was asked with the print settings
// it saw at that moment, and can be told to fail or to take long.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gvar/devices.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::fakes {

class FakeDrawer final : public gvar::ICashDrawer {
 public:
  Status OpenCashBox() override;
  // The print settings seen at each opening.
  std::vector<gfunc::PrintSettings> Openings() const;
  void SetFailure(std::string failure);
  void SetDelay(std::chrono::milliseconds delay);

 private:
  mutable std::mutex mu_;
  std::vector<gfunc::PrintSettings> openings_;
  std::string failure_;
  std::chrono::milliseconds delay_{0};
};

class FakeDisplayLink final : public gvar::IDisplayLink {
 public:
  void ReadConfig() override;
  int Calls() const;

 private:
  mutable std::mutex mu_;
  int calls_ = 0;
};

class FakePrinters final : public gvar::ISystemPrinters {
 public:
  Result<std::vector<std::string>> GetWinPrinters() override;
  void Set(std::vector<std::string> names);
  void SetFailure(std::string failure);

 private:
  mutable std::mutex mu_;
  std::vector<std::string> names_;
  std::string failure_;
};

// The scale reader: GetBalance and TestBalance answer the weight text set, recording the settings
// they read with and which of the two read.
class FakeScaleReader final : public sale::IScale {
 public:
  std::string GetBalance() override;
  std::string TestBalance() override;
  bool InitPC() override { return true; }
  bool PCSetZero() override { return false; }
  bool PCSetTare() override { return false; }
  float PCTare() override { return 0; }
  bool LibraryClearZero() override { return false; }
  bool LibrarySetTare() override { return false; }
  bool TakeUnknownModel() override { return false; }
  void SetReading(std::string text);
  std::vector<gfunc::PrintSettings> Readings() const;
  // How many readings were tests.
  size_t TestReadings() const;

 private:
  std::string read(bool test);
  mutable std::mutex mu_;
  std::string reading_;
  std::vector<gfunc::PrintSettings> readings_;
  size_t tests_ = 0;
};

}  // namespace zavropos::fakes
