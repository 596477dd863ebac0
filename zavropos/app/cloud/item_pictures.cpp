// The cloud items' picture queue and its one downloader.
#include "zavropos/app/cloud/item_pictures.h"

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <string>

#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/initialize/dataexchange/guard.h"
#include "zavropos/app/initialize/dataexchange/pictures.h"

namespace zavropos::cloud {
namespace {

// The state shared by those who queue and the one who downloads; `lock` guards every other member.
// Items stay in the list until the downloader has passed the last one, so its position stays valid
// while others append.
struct Queue {
  std::mutex lock;
  std::condition_variable idle;
  std::vector<model::TBdItemInfo> items;
  bool working = false;
  std::string mark;  // the GUID of the downloader that set `working`
};

Queue& queue() {
  static Queue q;
  return q;
}

bool httpAddress(const std::string& url) {
  auto starts = [&](std::string_view p) {
    if (url.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

// The picture's place under ItemImage: "" when it is to be passed over.
std::string pictureFile(const model::TBdItemInfo& item) {
  // The extension is what follows the last dot. "a.jpg?x=1" gives "jpg?x=1" and is passed over for
  // its "?"; an address whose last dot is in the host name fails on the "/" behind it.
  const std::string& url = item.ImagePath;
  const size_t dot = url.rfind('.');
  if (dot == std::string::npos || dot + 1 == url.size()) return "";
  for (size_t i = dot + 1; i < url.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(url[i]))) return "";
  model::TSysCmDatapic row;
  row.Key1 = item.ItemNo;
  row.ItemPicture = url;
  const std::string path = dataexchange::LocalPicturePath(row);
  if (path.empty()) return "";
  return path.substr(path.rfind('/') + 1);
}

void downloadItemPic() {
  Queue& q = queue();
  std::string mine;
  {
    std::lock_guard hold(q.lock);
    // Leaving here loses nothing: the running downloader looks at the list's size under this same
    // lock before it stops, so it sees what was just appended.
    if (q.working || q.items.empty()) return;
    q.working = true;
    mine = gfunc::GetGuid();
    q.mark = mine;
  }
  // Ends the downloader on every way out; a newer downloader's flag is left alone.
  struct End {
    // On the normal way out the mark has already been emptied, so this does nothing; it matters
    // when an exception leaves the loop, where `working` would otherwise stay set and block later
    // downloads.
    Queue& q;
    const std::string& mine;
    ~End() {
      std::lock_guard hold(q.lock);
      if (q.mark == mine) {
        q.working = false;
        q.idle.notify_all();
      }
    }
  } end{q, mine};
  for (size_t at = 0;; ++at) {
    model::TBdItemInfo item;
    {
      std::lock_guard hold(q.lock);
      if (at >= q.items.size()) {
        q.items.clear();
        q.working = false;
        q.mark.clear();
        q.idle.notify_all();
        return;
      }
      // Copied, because the fetch runs without the lock and an append meanwhile may move the
      // list's elements.
      item = q.items[at];
    }
    const std::string name = pictureFile(item);
    if (name.empty() || !httpAddress(item.ImagePath)) continue;
    (void)http::DownloadFile(item.ImagePath, gvar::AppDir() + "ItemImage/", name);
  }
}

}  // namespace

void AddItemPicToDownArr(const std::vector<model::TBdItemInfo>& items) {
  dataexchange::Guarded(3, [&] {
    if (items.empty()) return;
    {
      // The lock is released before downloadItemPic, which takes the same mutex and would
      // otherwise block on itself.
      std::lock_guard hold(queue().lock);
      for (const auto& i : items)
        if (!i.ItemNo.empty() && !i.ImagePath.empty()) queue().items.push_back(i);
    }
    downloadItemPic();
  });
}

void WaitItemPicturesForTest() {
  std::unique_lock hold(queue().lock);
  queue().idle.wait(hold, [] { return !queue().working; });
}

}  // namespace zavropos::cloud
