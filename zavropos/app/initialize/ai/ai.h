// Product recognition on the scale: the adapter interface of the two recognition programs, the
// process-wide recognition state, the choice of the adapter and its settings, and the facade the
// pages call (recognition, study photos, corrections, item pictures).
//
// The state is shared by page calls and background tasks: flags are atomic, the recognition id
// and the texts live under one mutex, the adapter is replaced whole. Only one recognition runs at
// a time: the one that took the busy mark is the only one that clears it.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/t_sys_system.h"

namespace zavropos::ai {

using model::ResultData;
using Json = nlohmann::ordered_json;

// One item as the recognition programs know it ("code", "name").
struct PluInfo {
  std::string Code;
  std::string Name;
};
Json ToJson(const PluInfo& p);
// Reads a list of {"code", "name"} from an array or from a text holding one; anything else: empty.
std::vector<PluInfo> PluListFrom(const Json& value);

// 0 merges study data into the program's, 1 replaces it.
using SetStudyModeType = int32_t;

// The adapter of one recognition program. Code 200 success, 400 refusal or failure (Msg), 300
// only from OpenSdk when the program file is missing.
class IAiBalance {
 public:
  virtual ~IAiBalance() = default;
  virtual ResultData AiMark(int32_t markType, const PluInfo& plu, int32_t priceUnit) = 0;
  virtual ResultData AiMatching() = 0;  // Data: list of {"code","name"}
  virtual ResultData CloseSdk() = 0;
  virtual ResultData CorrectStudyData(const std::vector<PluInfo>& items) = 0;
  virtual ResultData GetAiBalanceName() = 0;
  virtual ResultData GetAiBalanceType() = 0;
  virtual ResultData GetStudyData() = 0;  // Data: studyDataFile, studyData, studyDataMd5
  virtual ResultData GetVersion() = 0;
  virtual ResultData Init() = 0;
  virtual ResultData OpenSdk() = 0;
  virtual ResultData PluMatch(const std::vector<PluInfo>& items) = 0;  // Data: list of PluMatchInfo
  virtual ResultData RemovePluStudyData(const std::vector<PluInfo>& items) = 0;
  virtual ResultData SetCameraArea() = 0;
  virtual ResultData SetStudyData(const std::string& studyData, const std::string& md5,
                                  SetStudyModeType mode) = 0;
  virtual ResultData StudyModeMark(const std::string& code, const std::string& name,
                                   const std::vector<std::string>& pictureIds) = 0;
  virtual ResultData StudyModeMatching() = 0;  // Data: {picture id: base64 picture}
  virtual ResultData SyncItemInfo(const std::vector<model::TBdItemInfo>& items) = 0;
  virtual ResultData UnInit() = 0;
};

// How long the till waits for a recognition program, and where it listens. The defaults are the
// programs' own; the settings ai_sf_port, ai_yy_port and ai_sf_initwait (seconds) move them.
struct AiOptions {
  int sfPort = 5566;
  int yyPort = 20756;
  std::chrono::milliseconds sfInitWait{5000};   // before the SF program's Init
  std::chrono::milliseconds connect{1000};      // a connection to either program
  std::chrono::milliseconds recognition{5000};  // one recognition
  std::chrono::milliseconds itemSync{60000};    // the item list
  std::chrono::milliseconds uninit{3000};       // the release before a stop
  std::chrono::milliseconds picture{5000};      // one study photo or item picture
  std::chrono::milliseconds other{10000};       // every other request
  std::chrono::milliseconds listenWait{15000};  // a started program opening its port
};

// The process-wide recognition state.
struct AiState {
  std::atomic<bool> enabled{false};
  std::atomic<bool> ready{true};
  std::atomic<bool> initDone{false};
  std::atomic<bool> initRun{false};
  std::atomic<bool> busy{false};
  std::atomic<bool> sdkStarted{false};
  std::atomic<bool> matchAll{false};
  std::atomic<bool> downloadAllPics{false};
  std::atomic<int> maxNum{10};
};
AiState& State();

// The texts and the adapter of the state, each read and replaced whole.
std::string RequestId();
void SetRequestId(std::string id);
// Replaces the id only when it still is `expected`: a recognition's id is not cleared by the
// report of the sale before it.
void ClearRequestIdIf(const std::string& expected);
std::vector<std::string> ClassRange();
std::string CurAiType();  // "SF", "YY" or ""
std::string AiSdkExe();   // the program's file name
std::shared_ptr<IAiBalance> CurAiBalance();
AiOptions Options();
void SetOptions(const AiOptions& options);

// Tests: puts an adapter in use.
void SetAdapterForTest(std::shared_ptr<IAiBalance> adapter, const std::string& type);
// Tests: the state as at start (no adapter, the flags at their first values, default options).
void ResetForTest();

// The busy mark of one recognition: taken when no other holds it, cleared on destruction only by
// the one that took it.
class BusyMark {
 public:
  BusyMark();
  ~BusyMark();
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;
  bool taken() const { return taken_; }

 private:
  bool taken_ = false;
};

// Writes "AiLog:" and the formatted text to the Info log.
void AiLogLine(const std::string& text);

// Chooses the adapter from ai_balance_type ("SF..." the SF program, any other text of two or
// more characters the YY one) and loads the settings. False when no type is set: the adapter
// chosen before stays and the settings are not read.
bool NewAi();
// Loads ai_balance_type, ai_maxnum, ai_matchrange, ai_clsrange, ai_downloadpicall and the
// program options from the till parameters. An empty or unreadable ai_maxnum keeps 10.
void AiParamInit();

// Whether an outside name (item number, picture id, study file) may be joined to a folder: not
// empty, no "/", "\", NUL or control character, not "." or "..".
bool SafeName(std::string_view name);

// ---- facade (bound to the pages) ------------------------------------------------------------
ResultData AiMatching();  // Data: ItemBtn candidates in item-number order
ResultData AiCorrectStudyData(const std::vector<PluInfo>& items);
ResultData AiStudy();
ResultData AiCorrectStudy();
ResultData AiStudyModeMatching();  // Data: {Id, FileName, Base64Str}
// Makes `fileName` (a study photo under temp/) or, with `choose`, a file picked in the dialog the
// item's picture ItemImage/<itemNo>.jpg. A study photo is moved, a picked file copied; the old
// picture is replaced by renaming over it.
ResultData AiChangeImage(const std::string& itemNo, const std::string& fileName, bool choose);
ResultData AiStudyModeMark(const std::string& itemNo, const std::string& itemName,
                           const std::vector<std::string>& pictureIds);
ResultData AiRemovePluStudyData(const std::string& itemNo, const std::string& itemName);

// Fetches the pictures the adapter offers for the items without one (all: the settings' full
// download, which ai_downloadpicall lets replace existing pictures too).
void DownLoadItemPic(const std::vector<model::TBdItemInfo>& items, bool all);
// Writes the base64 picture to temp/<yyyymmddhhmmss>_<id>.jpg: the path, or the error.
Result<std::string> SaveBase64Image(const std::string& picture, const std::string& id);

// ---- settings (methods of Conf) -------------------------------------------------------------
ResultData LoadAiParm();
ResultData SaveAiParm(const std::vector<model::TSysSystem>& rows);
ResultData AiTypeSelected(const std::string& type);
ResultData AiDownLoadItemPic();
ResultData AiSetCameraArea();
ResultData AiOpenLogs();
ResultData AiSetStudyData(const std::string& studyData, const std::string& md5,
                          SetStudyModeType mode);

// ---- the program's life ---------------------------------------------------------------------
// Start-up: NewAi, then OpenSdk of the adapter when recognition is on.
void StartAi();
// The exit and the program download: CloseSdk when OpenSdk started the program in this run.
void CloseAi();

}  // namespace zavropos::ai
