#pragma once

#include <functional>
#include <string>

namespace morvane {

// Device-owner authentication (fingerprint, watch or account password).
class Authenticator {
  public:
    virtual ~Authenticator() = default;
    // Whether this machine can ask the device owner at all.
    [[nodiscard]] virtual bool canEvaluate() = 0;
    // Asks the device owner, showing `reason`. `reply` is called once, on any thread, with true
    // only when the owner was confirmed.
    virtual void evaluate(const std::string& reason, std::function<void(bool)> reply) = 0;
};

// Linux has no device-owner policy: it cannot evaluate, and an evaluation never succeeds.
class UnavailableAuthenticator final : public Authenticator {
  public:
    [[nodiscard]] bool canEvaluate() override { return false; }
    void evaluate(const std::string& reason, std::function<void(bool)> reply) override;
};

}  // namespace morvane
