// The end of a long run told to the desktop: a notification on the session's message bus,
// received here by a notification service of the test's own on a bus of its own.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <cstdio>
#include <mutex>

#include "tests/gui/gui_fixture.h"

namespace mivex::testing {
namespace {

class FakeNotifications : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Notify")) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(message.arguments());
    }
    connection.send(message.createReply(QVariantList{1u}));
    return true;
  }
  std::vector<QVariantList> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<QVariantList> calls_;
};

// A message bus of the test's own, ended with the test.
class PrivateBus {
 public:
  explicit PrivateBus(const std::string& socket) {
    const std::string command =
        "dbus-daemon --session --fork --print-address=1 --print-pid=1 "
        "--address=unix:path=" +
        socket;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[512];
      if (fgets(line, sizeof line, pipe) != nullptr)
        address = QString::fromLocal8Bit(line).trimmed();
      if (fgets(line, sizeof line, pipe) != nullptr) pid_ = std::atoi(line);
      pclose(pipe);
    }
  }
  ~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  QString address;

 private:
  pid_t pid_ = -1;
};

TEST(DesktopNotificationGui, TheSummaryReachesTheNotificationServiceOfTheSession) {
  GuiProgram gui;
  PrivateBus bus(gui.tree.Path("bus"));
  ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start: tools/setup.sh installs it";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toLocal8Bit().constData(), 1);
  QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("service"));
  ASSERT_TRUE(service.isConnected());
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
  FakeNotifications fake;
  ASSERT_TRUE(
      service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &fake));

  // The main window is not the active one: the user is at work elsewhere.
  gui.p().ui.NotifyDesktop("mivex: run finished", "Summary: copied 2, skipped 0");
  QDeadlineTimer deadline(30'000);
  while (fake.calls().empty() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  std::vector<QVariantList> calls = fake.calls();
  ASSERT_EQ(calls.size(), 1u);
  const QVariantList& call = calls[0];
  ASSERT_EQ(call.size(), 8);
  EXPECT_EQ(call[0].toString(), "mivex");
  EXPECT_EQ(call[3].toString(), "mivex: run finished");
  EXPECT_EQ(call[4].toString(), "Summary: copied 2, skipped 0");
  QDBusConnection::disconnectFromBus(QStringLiteral("service"));
}

}  // namespace
}  // namespace mivex::testing
