// Network identity read from the kernel's interface list.
#include "platform/os/net.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <cstdio>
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

}  // namespace zavropos::os
