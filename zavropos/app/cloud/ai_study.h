// The cloud platform's side of the recognition programs' study-data exchange: the list of what
// the merchant's tills uploaded ("system/aistudy") and the upload of this till's zip
// ("system/uploadzipaistudy", a signed multipart form). Both renew the session when due and,
// after a 103, log in again and ask once more.
#pragma once

#include <string>

#include "zavropos/app/initialize/ai/exchange.h"

namespace zavropos::cloud {

// 200 with the entries (each new file fetched into AiStudyData/ and unpacked, "studyData" the
// local text file), or 400. This till's own record gives cy_ai_posid.
ai::ResultData AiStudyList();
// 200 without message, or 400 with the platform's message or the failure.
ai::ResultData AiStudyUpload(const std::string& zipPath, const std::string& zipName,
                             const std::string& md5);

// The seam of the exchange bound to the two above.
ai::CloudStudyData PlatformStudyData();

}  // namespace zavropos::cloud
