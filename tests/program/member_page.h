// The member dialog as the member page answers it, for the running-program tests.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/running_program.h"

namespace zavropos::testing {

// The member dialog as the member page answers it: the cashier types `mobile`, the page searches
// with the member object's GetVipList and answers the dialog with the member found; every other
// waiting call is answered at once with "OK".
class MemberPage {
 public:
  MemberPage(RunningProgram& till, std::string mobile) : state_(std::make_shared<State>()) {
    auto* page = till.page();
    for (const char* event : {"CallFunc", "CallPayFunc", "CallCommonFunc"}) {
      page->On(event, [&till, page, mobile, state = state_](const nlohmann::ordered_json& data) {
        const nlohmann::ordered_json& msg = data.is_array() && !data.empty() ? data[0] : data;
        std::string answer = msg.is_object() ? msg.value("CallBackName", "") : "";
        if (answer.empty()) return;
        const bool dialog = msg.value("FuncId", "") == "vip";
        std::lock_guard lock(state->mu);
        if (state->stopped) return;
        state->threads.emplace_back([&till, page, answer, dialog, mobile] {
          if (!dialog) {
            page->Emit(answer, nlohmann::ordered_json::array(
                                   {{{"Code", 200}, {"Msg", ""}, {"Data", "OK"}}}));
            return;
          }
          nlohmann::ordered_json found =
              till.Call("vip.Vip.GetVipList", nlohmann::ordered_json::array({mobile}));
          nlohmann::ordered_json member =
              found.is_object() && found["data"].is_array() && !found["data"].empty()
                  ? found["data"][0]
                  : nlohmann::ordered_json::object();
          page->Emit(answer,
                     nlohmann::ordered_json::array({{{"Code", 200},
                                                     {"Msg", ""},
                                                     {"Data",
                                                      {{"dialogResult", member.empty() ? "" : "OK"},
                                                       {"trmvipInfo", member},
                                                       {"viptype", "posvip"}}}}}));
        });
      });
    }
  }
  ~MemberPage() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(state_->mu);
      state_->stopped = true;
      threads.swap(state_->threads);
    }
    for (auto& t : threads) t.join();
  }

 private:
  struct State {
    std::mutex mu;
    bool stopped = false;
    std::vector<std::thread> threads;
  };
  std::shared_ptr<State> state_;
};

}  // namespace zavropos::testing
