// TPrinterParameters: the default parameters of a device model, kept as compact JSON in the
// device catalogue (t_pos_device.sys_var_value); and the two builders of catalogue rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/oper_tables.h"

namespace zavropos::model {

// It names the table "t_printer_parameters", which neither database has: it is only JSON.
struct TPrinterParameters {
  static constexpr std::string_view TableName() { return "t_printer_parameters"; }

  std::string Name;
  std::string Port;
  int32_t BaudRate = 0;
  std::string Parity;
  int32_t DataBit = 0;
  int32_t StopBit = 0;
  std::string PrintType;
  bool IsHZ = false;
  std::string Init;
  std::string Double;
  std::string Cut;
  int32_t Buffer = 0;
};

template <>
struct Describe<TPrinterParameters> {
  static constexpr std::string_view table = TPrinterParameters::TableName();
  static constexpr auto fields =
      Fields(Field{"Name", &TPrinterParameters::Name, "", "", "Name"},
             Field{"Port", &TPrinterParameters::Port, "", "", "Port"},
             Field{"BaudRate", &TPrinterParameters::BaudRate, "", "", "BaudRate"},
             Field{"Parity", &TPrinterParameters::Parity, "", "", "Parity"},
             Field{"DataBit", &TPrinterParameters::DataBit, "", "", "DataBit"},
             Field{"StopBit", &TPrinterParameters::StopBit, "", "", "StopBit"},
             Field{"PrintType", &TPrinterParameters::PrintType, "", "", "PrintType"},
             Field{"IsHZ", &TPrinterParameters::IsHZ, "", "", "IsHZ"},
             Field{"Init", &TPrinterParameters::Init, "", "", "Init"},
             Field{"Double", &TPrinterParameters::Double, "", "", "Double"},
             Field{"Cut", &TPrinterParameters::Cut, "", "", "Cut"},
             Field{"Buffer", &TPrinterParameters::Buffer, "", "", "Buffer"});
};

// The default parameters of a model: COM1, 9600 baud, parity "n", 8 data bits, 1 stop bit, a
// 255-byte buffer, and the print type given (empty for every device but a printer).
inline TPrinterParameters DefaultDeviceParameters(std::string name, std::string printType = "") {
  TPrinterParameters p;
  p.Name = std::move(name);
  p.Port = "COM1";
  p.BaudRate = 9600;
  p.Parity = "n";
  p.DataBit = 8;
  p.StopBit = 1;
  p.PrintType = std::move(printType);
  p.Buffer = 255;
  return p;
}

// A catalogue row of a printer model: key (name, kind), shown as its name, valued with its default
// parameters as compact JSON ("{}" if that ever fails), ordered by `sort`.
inline TPosDevice NewPrinter(int32_t sort, std::string kind, std::string name,
                             std::string printType) {
  TPosDevice row;
  row.SysVarId = name;
  row.ParamType = std::move(kind);
  row.SysVarName = name;
  try {
    row.SysVarValue = ToJsonText(DefaultDeviceParameters(name, std::move(printType)));
  } catch (const std::exception&) {
    row.SysVarValue = "{}";
  }
  row.SortId = sort;
  return row;
}

// As NewPrinter, without a print type (scales, card readers).
inline TPosDevice NewScale(int32_t sort, std::string kind, std::string name) {
  return NewPrinter(sort, std::move(kind), std::move(name), "");
}

}  // namespace zavropos::model
