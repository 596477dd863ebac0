// The records the till exchanges with the maker's update and usage services: the version check
// and its reply with the files of a release, the update cache entry and the usage report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::upgrade {

// The request of "api/Version".
struct VersionCheckReq {
  std::string Timestamp;  // UTC+8 as yyyyMMddHHmmss
  std::string ID;         // merchant id
  std::string SN;
  std::string ProductId;
  std::string ProductName;
  std::string BranchNo;
  std::string BranchName;
  std::string PosNo;  // "ZAVRODOWN" for the automatic loop's check
  std::string UserName;
  int32_t UserNum = 0;
  std::string BranchFlag;
  std::string IdHq;
  std::string HqVer;
  std::string PosType;
  std::string PosVersion;
  std::string AiVer;
  std::string AiType;  // "1" YY, "2" SF, else ""
};

// What the service fills for the cloud login; only these two members are read again.
struct KXData {
  std::string LockNo;
  std::string AiType;
};

// One file of a release. The last four members are the update's working state, never in JSON.
struct ReleaseFile {
  std::string FileName;
  std::string FilePath;  // folder relative to the working folder; "" for the folder itself
  std::string Md5;       // of the installed file, upper-case hex
  std::string ZipMd5;    // of the package, upper-case hex
  std::string DownUrl;
  std::string Version;

  Status Err;
  std::string DownDir;
  std::string ZipName;
  std::string Name;
};

// The reply of "api/Version".
struct ProUpdateResp {
  std::string Timestamp;
  std::string LimitUpdateDate;  // yyyy-MM-dd; the update is forced once it lies in the past
  std::string LockNo;           // JSON "ID"
  std::string Version;
  std::string FileMd5;  // the program's own file, upper-case hex
  std::string ZipMd5;
  std::string DownUrl;
  std::string PosType;
  bool ImmediateEffect = false;
  std::vector<ReleaseFile> Files;
  KXData KXParam;
};

// One entry of the update cache "LocalFile.txt".
struct LocalFileInfo {
  std::string FileName;
  std::string FilePath;
  std::string Md5;
};

// The usage report of "api/SendFunc": yesterday's counts, the header from the first row.
struct FuncData {
  std::string FuncId;
  std::string FuncName;
  int32_t HitNum = 0;
};

struct FuncRequestData {
  std::string OperDate;
  std::string ProductType;
  std::string ID;
  std::string BranchNo;
  std::string PosNo;
  std::string ProductID;
  std::vector<FuncData> Data;
};

}  // namespace zavropos::upgrade

namespace zavropos::model {

template <>
struct Describe<upgrade::VersionCheckReq> {
  using T = upgrade::VersionCheckReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"Timestamp", &T::Timestamp, "", "", "Timestamp"}, Field{"ID", &T::ID, "", "", "ID"},
      Field{"SN", &T::SN, "", "", "SN"}, Field{"ProductId", &T::ProductId, "", "", "ProductId"},
      Field{"ProductName", &T::ProductName, "", "", "ProductName"},
      Field{"BranchNo", &T::BranchNo, "", "", "BranchNo"},
      Field{"BranchName", &T::BranchName, "", "", "BranchName"},
      Field{"PosNo", &T::PosNo, "", "", "PosNo"},
      Field{"UserName", &T::UserName, "", "", "UserName"},
      Field{"UserNum", &T::UserNum, "", "", "UserNum"},
      Field{"BranchFlag", &T::BranchFlag, "", "", "BranchFlag"},
      Field{"IdHq", &T::IdHq, "", "", "IdHq"}, Field{"HqVer", &T::HqVer, "", "", "HqVer"},
      Field{"PosType", &T::PosType, "", "", "PosType"},
      Field{"PosVersion", &T::PosVersion, "", "", "PosVersion"},
      Field{"AiVer", &T::AiVer, "", "", "AiVer"}, Field{"AiType", &T::AiType, "", "", "AiType"});
};

template <>
struct Describe<upgrade::KXData> {
  using T = upgrade::KXData;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"LockNo", &T::LockNo, "", "", "LockNo"},
                                        Field{"AiType", &T::AiType, "", "", "AiType"});
};

template <>
struct Describe<upgrade::ReleaseFile> {
  using T = upgrade::ReleaseFile;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"FileName", &T::FileName, "", "", "FileName"},
                                        Field{"FilePath", &T::FilePath, "", "", "FilePath"},
                                        Field{"Md5", &T::Md5, "", "", "Md5"},
                                        Field{"ZipMd5", &T::ZipMd5, "", "", "ZipMd5"},
                                        Field{"DownUrl", &T::DownUrl, "", "", "DownUrl"},
                                        Field{"Version", &T::Version, "", "", "Version"});
};

template <>
struct Describe<upgrade::ProUpdateResp> {
  using T = upgrade::ProUpdateResp;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"Timestamp", &T::Timestamp, "", "", "Timestamp"},
      Field{"LimitUpdateDate", &T::LimitUpdateDate, "", "", "LimitUpdateDate"},
      Field{"LockNo", &T::LockNo, "", "", "ID"}, Field{"Version", &T::Version, "", "", "Version"},
      Field{"FileMd5", &T::FileMd5, "", "", "FileMd5"},
      Field{"ZipMd5", &T::ZipMd5, "", "", "ZipMd5"},
      Field{"DownUrl", &T::DownUrl, "", "", "DownUrl"},
      Field{"PosType", &T::PosType, "", "", "PosType"},
      Field{"ImmediateEffect", &T::ImmediateEffect, "", "", "ImmediateEffect"},
      Field{"Files", &T::Files, "", "", "Files"}, Field{"KXParam", &T::KXParam, "", "", "KXParam"});
};

template <>
struct Describe<upgrade::LocalFileInfo> {
  using T = upgrade::LocalFileInfo;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"FileName", &T::FileName, "", "", "FileName"},
                                        Field{"FilePath", &T::FilePath, "", "", "FilePath"},
                                        Field{"Md5", &T::Md5, "", "", "Md5"});
};

template <>
struct Describe<upgrade::FuncData> {
  using T = upgrade::FuncData;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"FuncId", &T::FuncId, "", "", "FuncId"},
                                        Field{"FuncName", &T::FuncName, "", "", "FuncName"},
                                        Field{"HitNum", &T::HitNum, "", "", "HitNum"});
};

template <>
struct Describe<upgrade::FuncRequestData> {
  using T = upgrade::FuncRequestData;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"OperDate", &T::OperDate, "", "", "OperDate"},
      Field{"ProductType", &T::ProductType, "", "", "ProductType"},
      Field{"ID", &T::ID, "", "", "ID"}, Field{"BranchNo", &T::BranchNo, "", "", "BranchNo"},
      Field{"PosNo", &T::PosNo, "", "", "PosNo"},
      Field{"ProductID", &T::ProductID, "", "", "ProductID"},
      Field{"Data", &T::Data, "", "", "Data"});
};

}  // namespace zavropos::model
