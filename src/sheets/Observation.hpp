#pragma once

#include <functional>

#include "scan/Scanner.hpp"
#include "view/ContentView.hpp"

namespace morvane {

// One registered observer, removed when the observation ends or goes out of scope.
class Observation {
  public:
    Observation() = default;
    explicit Observation(std::function<void()> remove) : remove_(std::move(remove)) {}
    ~Observation() { end(); }
    Observation(Observation&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
    Observation& operator=(Observation&& other) noexcept {
        end();
        remove_ = std::exchange(other.remove_, {});
        return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

    // Removes the observer now; later calls do nothing.
    void end() {
        if (remove_) std::exchange(remove_, {})();
    }

  private:
    std::function<void()> remove_;
};

// Tells `observer` of every field assignment until the observation ends.
[[nodiscard]] inline Observation observe(ContentView& view, ContentView::Observer observer) {
    const int id = view.addObserver(std::move(observer));
    return Observation([&view, id] { view.removeObserver(id); });
}

[[nodiscard]] inline Observation observe(Scanner& scanner, Scanner::Observer observer) {
    const int id = scanner.addObserver(std::move(observer));
    return Observation([&scanner, id] { scanner.removeObserver(id); });
}

}  // namespace morvane
