#include "faces/qt/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>

namespace mivex::qt {

namespace {

// Whether the session has a bus of its own. Without one the D-Bus library would start a
// bus on its own (autolaunch), which a program that only wants to tell something must not.
bool SessionBusExists() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  return QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus"));
}

}  // namespace

void SendDesktopNotification(const QString& title, const QString& text) {
  if (!SessionBusExists()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopId));
  // The service's answer (the notification's id, or an error where there is no
  // service) is not waited for.
  call.setAutoStartService(true);
  call << QStringLiteral("mivex") << 0u << QString::fromLatin1(kDesktopId) << title << text
       << QStringList() << hints << -1;
  bus.send(call);
}

}  // namespace mivex::qt
