// The study-data exchange between the tills of a merchant (methods of Conf): the list of what the
// tills uploaded, each new file fetched into AiStudyData/ and unpacked, and the upload of this
// till's study data as a zip. Names from the server are used only when they stay in the folder.
// One exchange runs at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/initialize/ai/ai.h"

namespace zavropos::ai {

// 200 with the list of entries (their "studyData" the local text file), or 400.
ResultData AiSyncStudyData();
// 200 "上传完成!" (the cloud: no message), or 400.
ResultData AiUpStudyData();

// The cloud platform's flavour, bound by its client; unbound, both answer
// 400 "[云平台]功能尚未提供!" and send nothing.
struct CloudStudyData {
  std::function<ResultData()> List;
  std::function<ResultData(const std::string& zipPath, const std::string& zipName,
                           const std::string& md5)>
      Upload;
};
void SetCloudStudyData(CloudStudyData seam);

// ---- shared with the cloud flavour --------------------------------------------------------
// One listed entry: its row as listed, the local text file's name, the name and address to fetch.
struct StudyEntry {
  Json row;
  std::string localName;  // "" when no safe name can be made
  std::string fileName;
  std::string address;
};
// Fetches the entries due (the local file missing, or last_time not before ai_last_time), unpacks
// zips, moves ai_last_time on; sets each row's "studyData" to its local file.
void FetchStudyEntries(std::vector<StudyEntry>& entries);
// The back office's list: a JSON list, or a JSON string holding one; empty text is an empty list.
Result<Json> DecodeStudyList(const std::string& reply);
// A till parameter of the exchange (ai_last_time, cy_ai_posid), in PosParams and pos.json.
void StoreStudySetting(const std::string& id, const std::string& value);
// A query value with every byte but letters, digits and "-_.~" escaped.
std::string QueryEscape(std::string_view value);

}  // namespace zavropos::ai
