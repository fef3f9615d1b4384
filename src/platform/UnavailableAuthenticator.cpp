#include "platform/Authenticator.hpp"

namespace morvane {

void UnavailableAuthenticator::evaluate(const std::string& /*reason*/,
                                        std::function<void(bool)> reply) {
    reply(false);
}

}  // namespace morvane
