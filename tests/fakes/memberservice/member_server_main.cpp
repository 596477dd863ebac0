// The cloud member service fake as a program, for the run command and the end-to-end tests: the
// sample store's merchant with two members (13800000001 王小明, card 8800000001, password 123456,
// 500.00 stored value, 1200 points, member type 02; 13800000002 李小红, card 8800000002, type 01;
// 13800000009 赵九, card 8800000009, whose account the service gives as -500.00 and -1e+308 points);
// its address goes into the till's config.json (MemberServiceUrl, other keys kept) and is printed
// on the first line of standard output.
//
//   member_server --config work/config.json
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/fakes/memberservice/fake_memberservice.h"
#include "tests/fakes/sample_store.h"
#include "tests/fakes/till_files.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

bool writeConfig(const std::string& path, const std::string& base) {
  Json config = zavropos::fakes::ReadTillJson(path);
  config["MemberServiceUrl"] = base;
  return zavropos::fakes::WriteTillJson(path, config);
}

}  // namespace

int main(int argc, char** argv) {
  std::string config;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      config = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s --config FILE\n", argv[0]);
      return 2;
    }
  }
  zavropos::fakes::SampleStore store;
  zavropos::fakes::FakeMemberService service(store.memberMerchantId, store.memberKey,
                                             store.memberIv);
  zavropos::fakes::FakeMemberService::Member a;
  a.cardNo = "8800000001";
  a.mobile = "13800000001";
  a.name = "王小明";
  a.levelNo = "02";
  a.levelName = "金卡会员";
  a.password = "123456";
  a.balanceFen = 50000;
  a.points = 1200;
  service.AddMember(a);
  zavropos::fakes::FakeMemberService::Member b;
  b.cardNo = "8800000002";
  b.mobile = "13800000002";
  b.name = "李小红";
  service.AddMember(b);
  zavropos::fakes::FakeMemberService::Member c;
  c.cardNo = "8800000009";
  c.mobile = "13800000009";
  c.name = "赵九";
  c.balanceFen = -50000;
  c.points = -1e308;
  service.AddMember(c);
  if (!config.empty() && !writeConfig(config, service.ServiceBase())) {
    std::fprintf(stderr, "cannot write %s\n", config.c_str());
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n", service.BaseUrl().c_str());
  std::fflush(stdout);
  while (!stop) pause();
  return 0;
}
