// Network identity read from the kernel's interface list.
#include "platform/os/net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>

namespace zavropos::os {

std::string GetLocalMac() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  // Interfaces ordered by index, the order the adapters were registered in.
  std::map<int, std::string> byIndex;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    auto* ll = reinterpret_cast<sockaddr_ll*>(it->ifa_addr);
    if (ll->sll_halen == 0) continue;
    bool allZero = true;
    std::string hex;
    for (int i = 0; i < ll->sll_halen; ++i) {
      char buf[3];
      std::snprintf(buf, sizeof buf, "%02X", ll->sll_addr[i]);
      hex += buf;
      if (ll->sll_addr[i] != 0) allZero = false;
    }
    if (allZero) continue;
    byIndex.emplace(ll->sll_ifindex, hex);
  }
  freeifaddrs(list);
  return byIndex.empty() ? "" : byIndex.begin()->second;
}

std::string GetComputerName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

OsResult<std::string> GetIPAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return OsResult<std::string>::Fail(ErrnoText(errno));
  OsResult<std::string> out;
  for (ifaddrs* it = list; it && out.value.empty(); it = it->ifa_next) {
    if (!it->ifa_addr) continue;
    in_addr v4{};
    if (it->ifa_addr->sa_family == AF_INET) {
      v4 = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr;
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      const in6_addr& a6 = reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr;
      if (!IN6_IS_ADDR_V4MAPPED(&a6)) continue;
      std::memcpy(&v4, a6.s6_addr + 12, 4);
    } else {
      continue;
    }
    if ((ntohl(v4.s_addr) >> 24) == 127) continue;  // the whole 127.0.0.0/8 is loopback
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &v4, text, sizeof text)) out.value = text;
  }
  freeifaddrs(list);
  return out;
}

}  // namespace zavropos::os
