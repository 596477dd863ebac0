// The cloud base-data download's helpers beside TransDataCyImpl: the column helpers of the item
// pages and the merge, the fetch codes, and the login's download (started, or started and waited
// for).
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace zavropos::cloud {

// The record type's written columns in field order joined by "," (each quoted), and as many "?"
// joined by ","; fields without a column are left out of both.
template <class R>
std::pair<std::string, std::string> getDbColumns();

// Binds the values of every written field of `row`, in field order, from index 1: they line up
// with getDbColumns of the same type.
template <class R>
void getDbColumnsAndValues(const R& row, SQLite::Statement& st);

// The ItemCodes of the ten plain table fetches, in their table's order.
const std::vector<std::string>& FetchCodes();

// The cloud login's download. With `wait`: a download of `kind` whose step records go to the pages
// ("Trans"), waited for up to LoginDownloadLimit; "" when it ended with 2 or 3, else the login's
// refusal, which names the steps that failed. Without: one of `kind` started in the background
// without progress records ("" always).
std::string LoginDownload(int kind, bool wait);
// How long a login waits for its download before it gives up (the download goes on).
inline std::atomic<std::chrono::milliseconds> LoginDownloadLimit{std::chrono::minutes(10)};

// Tests: while `seconds` is above 0, every request of the download that has a time-out waits
// `seconds` instead (one without a time-out keeps none); 0 gives the actions their own again.
void SetDownloadTimeoutForTest(int seconds);

}  // namespace zavropos::cloud
