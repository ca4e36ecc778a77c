// Notifications through the desktop's notification service (freedesktop.org, on the
// session's D-Bus).
#pragma once

#include <QString>

namespace mivex::qt {

// The desktop id the program's launcher, its windows and its notifications share.
inline constexpr char kDesktopId[] = "org.example.mivex";

// Sends one notification and does not wait for it. Without a session bus, or without a
// notification service on it, nothing is shown and nothing fails.
void SendDesktopNotification(const QString& title, const QString& text);

}  // namespace mivex::qt
