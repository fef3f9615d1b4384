#include "view/NotificationCenter.hpp"

#include <vector>

namespace morvane {

int NotificationCenter::addObserver(std::string name, Observer observer) {
    const int token = nextToken_++;
    registrations_.emplace(token, Registration{std::move(name), std::move(observer)});
    return token;
}

void NotificationCenter::removeObserver(int token) { registrations_.erase(token); }

void NotificationCenter::post(const std::string& name) {
    std::vector<int> tokens;
    for (const auto& [token, registration] : registrations_)
        if (registration.name == name) tokens.push_back(token);
    for (const int token : tokens) {
        const auto it = registrations_.find(token);
        if (it == registrations_.end()) continue;
        // A copy, so the observer may remove itself while it runs.
        const Observer observer = it->second.observer;
        observer();
    }
}

}  // namespace morvane
