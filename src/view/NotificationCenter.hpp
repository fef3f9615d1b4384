#pragma once

#include <functional>
#include <map>
#include <string>

namespace morvane {

// Names posted by the menus and observed by every main window.
inline constexpr const char* showAboutNotification = "mnShowAbout";
inline constexpr const char* showHelpNotification = "mnShowHelp";

// The application's in-process notification centre: observers register for a name and are told,
// synchronously and in registration order, whenever that name is posted. Main thread only.
class NotificationCenter {
  public:
    using Observer = std::function<void()>;

    // Returns the token that removes the observer again.
    [[nodiscard]] int addObserver(std::string name, Observer observer);
    // Unknown or already removed tokens are ignored.
    void removeObserver(int token);
    // Tells every observer of `name`. An observer removed by an earlier one during the same post
    // is not told; one added during the post is told from the next post on.
    void post(const std::string& name);

  private:
    struct Registration {
        std::string name;
        Observer observer;
    };
    std::map<int, Registration> registrations_;  // by token, so in registration order
    int nextToken_ = 0;
};

}  // namespace morvane
