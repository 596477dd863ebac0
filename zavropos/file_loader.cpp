// FileLoader: the pictures of the working folder for the pages of both programs.
#include "zavropos/file_loader.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::main {
namespace {

std::string percentDecode(const std::string& in, bool& ok) {
  ok = true;
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    if (i + 2 >= in.size() || !std::isxdigit((unsigned char)in[i + 1]) ||
        !std::isxdigit((unsigned char)in[i + 2])) {
      ok = false;
      return out;
    }
    out.push_back(char(std::stoi(in.substr(i + 1, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

bool hasPictureExtension(const std::string& path) {
  auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (auto& c : ext) c = char(std::tolower((unsigned char)c));
  for (const char* e : {"jpg", "jpeg", "png", "gif", "bmp", "webp"}) {
    if (ext == e) return true;
  }
  return false;
}

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The folders whose files the pages may load, and only pictures in them.
bool allowedPath(const std::string& rel) {
  if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string::npos ||
      rel.find('\0') != std::string::npos) {
    return false;
  }
  std::vector<std::string> parts;
  std::stringstream ss(rel);
  for (std::string part; std::getline(ss, part, '/');) parts.push_back(part);
  if (rel.back() == '/' || parts.size() < 2) return false;
  for (const auto& p : parts) {
    if (p.empty() || p == "." || p == "..") return false;
  }
  if (parts[0] != "ItemImage" && parts[0] != "resource") return false;
  return hasPictureExtension(rel);
}

}  // namespace

// FileLoader: the request path without its leading "/", percent-decoded once, must name a
// picture (.jpg .jpeg .png .gif .bmp .webp) below ItemImage/ or resource/ of the working folder,
// without "..", ".", empty parts, backslashes, NUL or an absolute path; the resolved file (links
// followed) must be a regular file that still lies inside that folder. Anything else gets the
// 400 answer, so no other file of the working folder (settings, databases, logs) is handed out.
void FileLoader::ServeHTTP(const webshell::FallbackRequest& req,
                           webshell::FallbackResponse& res) const {
  std::string path = req.path;
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  bool decodedOk = true;
  std::string rel = percentDecode(path, decodedOk);
  res.status = 400;
  res.contentType = "text/plain; charset=utf-8";
  res.body = "无法加载文件：" + (decodedOk ? rel : path);
  if (!decodedOk || !allowedPath(rel)) return;

  const std::string& root = gvar::AppDir();  // ends with "/"
  std::string folder = realPath(root + rel.substr(0, rel.find('/')));
  std::string file = realPath(root + rel);
  if (folder.empty() || file.empty() || file.rfind(folder + "/", 0) != 0) return;
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return;
  res.status = 200;
  res.contentType = std::string(webshell::ContentTypeForPath(rel));
  res.body = bytes.str();
}

}  // namespace zavropos::main
