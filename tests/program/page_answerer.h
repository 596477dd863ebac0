// The pages as the running-program tests answer them: every waiting call answered at once, with
// "OK" or with what a test's responder gives for a dialog; the member dialog's responder.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/running_program.h"

namespace zavropos::testing {

// The pages as far as a payment needs them: every call that waits is answered at once (the
// payment screen shows, a question is confirmed), with "OK" or with what the test's responder
// gives for the dialog (its function id and the data it was shown; a null nlohmann::ordered_json
// answers "OK"). Each answer is sent from a thread of its own (a handler runs on the page's event
// stream, which the answer must not wait for); the threads are joined when the answerer goes, which
// is before its page goes.
class CallAnswerer {
 public:
  using Responder = std::function<nlohmann::ordered_json(const std::string& funcId,
                                                         const nlohmann::ordered_json& shown)>;
  explicit CallAnswerer(webshell::testing::HttpPage* page, Responder respond = nullptr)
      : state_(std::make_shared<State>()) {
    for (const char* event : {"CallFunc", "CallPayFunc", "CallCommonFunc"}) {
      page->On(event, [page, respond, state = state_](const nlohmann::ordered_json& data) {
        const nlohmann::ordered_json& msg = data.is_array() && !data.empty() ? data[0] : data;
        std::string answer = msg.is_object() ? msg.value("CallBackName", "") : "";
        if (answer.empty()) return;
        const std::string funcId = msg.value("FuncId", "");
        const nlohmann::ordered_json shown = msg.value("Data", nlohmann::ordered_json());
        std::lock_guard lock(state->mu);
        if (state->stopped) return;
        state->threads.emplace_back([page, respond, answer, funcId, shown] {
          nlohmann::ordered_json given =
              respond ? respond(funcId, shown) : nlohmann::ordered_json();
          if (given.is_null()) given = "OK";
          page->Emit(answer, nlohmann::ordered_json::array(
                                 {{{"Code", 200}, {"Msg", ""}, {"Data", given}}}));
        });
      });
    }
  }
  CallAnswerer(const CallAnswerer&) = delete;
  CallAnswerer& operator=(const CallAnswerer&) = delete;
  ~CallAnswerer() {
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

// The member dialog answered as the cashier would: the member found by the mobile chosen.
CallAnswerer::Responder memberDialog(RunningProgram& till, std::string mobile) {
  return [&till, mobile](const std::string& funcId,
                         const nlohmann::ordered_json&) -> nlohmann::ordered_json {
    if (funcId != "vip") return nlohmann::ordered_json();
    nlohmann::ordered_json found =
        till.Call("vip.Vip.GetVipList", nlohmann::ordered_json::array({mobile}));
    nlohmann::ordered_json member =
        found.is_object() && found["data"].is_array() && !found["data"].empty()
            ? found["data"][0]
            : nlohmann::ordered_json::object();
    return {{"dialogResult", member.empty() ? "" : "OK"},
            {"trmvipInfo", member},
            {"viptype", "posvip"}};
  };
}

}  // namespace zavropos::testing
