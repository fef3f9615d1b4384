#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Authenticator.hpp"

namespace morvane::test {

// An authenticator with a fixed answer that replies on a thread of its own, as the real service
// does. `finishReplies` waits until every reply has been delivered.
class ScriptedAuthenticator final : public Authenticator {
  public:
    ScriptedAuthenticator(bool canEvaluate, bool confirms)
        : canEvaluate_(canEvaluate), confirms_(confirms) {}
    ~ScriptedAuthenticator() override { finishReplies(); }
    ScriptedAuthenticator(const ScriptedAuthenticator&) = delete;
    ScriptedAuthenticator& operator=(const ScriptedAuthenticator&) = delete;

    [[nodiscard]] bool canEvaluate() override { return canEvaluate_; }
    void evaluate(const std::string& reason, std::function<void(bool)> reply) override {
        reasons_.push_back(reason);
        replies_.emplace_back(
            [confirms = confirms_, reply = std::move(reply)] { reply(confirms); });
    }

    void finishReplies() {
        for (auto& thread : replies_) thread.join();
        replies_.clear();
    }
    [[nodiscard]] const std::vector<std::string>& reasons() const { return reasons_; }

  private:
    bool canEvaluate_;
    bool confirms_;
    std::vector<std::string> reasons_;
    std::vector<std::thread> replies_;
};

}  // namespace morvane::test
