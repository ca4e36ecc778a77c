// GUI tests: one QApplication on Qt's offscreen platform for the whole test
// program, and a whole Program bound to real widgets over a temporary tree
// (C: = <tree>/c, D: = <tree>/d labelled DATADISK). Message boxes are answered
// from a queue (the default button when it is empty) and recorded, never shown.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/program.h"
#include "faces/qt/qt_face.h"
#include "platform/posix/drive_table.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/process/posix_system.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_tree.h"

// Qt's GUI library exports this for its test library: a key delivered as the window
// system delivers it, through the shortcuts and the checks for modal windows.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers modifiers, const QString& text,
                                    bool autorepeat, ushort count);

namespace mivex::testing {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "mivex_gui_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

inline const bool kQtEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new QtEnvironment), true);

class GuiProgram {
 public:
  // extraDrives: further drive-table entries, e.g. "E=<tree>/missing"; with
  // wholeTreeOnC, C: is the tree itself, as C: is the whole host by default. With
  // realMessageBoxes, boxes are shown (modal) and not answered from the queue.
  explicit GuiProgram(const std::string& extraDrives = {}, bool wholeTreeOnC = false,
                      bool realMessageBoxes = false) {
    tree.MakeDir("c");
    tree.MakeDir("d");
    tree.MakeDir("bin");
    tree.MakeDir("config");
    tree.MakeDir("runtime");
    setenv("XDG_CONFIG_HOME", tree.Path("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", tree.Path("runtime").c_str(), 1);
    setenv("XDG_DATA_HOME", tree.Path("data").c_str(), 1);
    std::string mapping = "C=" + (wholeTreeOnC ? tree.root() : tree.Path("c")) +
                          ";D=" + tree.Path("d") + ",label=DATADISK";
    if (!extraDrives.empty()) mapping += ";" + extraDrives;
    drives = DriveTable::FromText(mapping.c_str());
    fs = MakePosixFileSystem(drives);
    system = MakePosixSystem(drives, tree.Path("bin") + "/mivex");
    QtFaceOptions options;
    options.endProgramExits = false;
    options.doEventsIntervalMs = 0;
    if (!realMessageBoxes) {
      options.answerMessageBox = [this](std::string_view text, int style,
                                        std::string_view caption) {
        int answer;
        if (!answers.empty()) {
          answer = answers.front();
          answers.pop_front();
        } else {
          MessageBoxButtons buttons = ButtonsOf(style);
          answer = buttons.ids[buttons.defaultIndex];
        }
        boxes.push_back({std::string(text), style, std::string(caption), answer});
        return answer;
      };
    }
    face = QtFace::CreateWithOptions(std::move(options));
    program = std::make_unique<Program>(*fs, *system, face->ui());
    face->Bind(*program);
  }
  ~GuiProgram() {
    face->Unbind();
    face.reset();
    program.reset();
  }

  Program& p() { return *program; }
  MainWindow& main() { return program->main; }

  // A top-level window of this program by its form's name.
  static QWidget* Window(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == QLatin1String(name)) return widget;
    }
    return nullptr;
  }
  template <typename T>
  static T* Widget(const char* window, const char* name) {
    QWidget* top = Window(window);
    return top != nullptr ? top->findChild<T*>(QLatin1String(name)) : nullptr;
  }

  TempTree tree;
  DriveTable drives = DriveTable::FromText(nullptr);
  std::unique_ptr<FileSystem> fs;
  std::unique_ptr<System> system;
  std::deque<int> answers;
  std::vector<ShownBox> boxes;
  std::unique_ptr<QtFace> face;
  std::unique_ptr<Program> program;
};

// Points the main window from C:\data to D:\backup (both made if missing), with the
// program's own files on C:.
inline void PointAtDataAndBackup(GuiProgram& gui) {
  gui.tree.MakeDir("c/data");
  gui.tree.MakeDir("d/backup");
  gui.p().state.logFilePath = "C:\\MIVEXWIN.LOG";
  gui.p().state.scriptsFilePath = "C:\\MIVEXWIN.INI";
  ASSERT_EQ(gui.main().dirSource.SetPath("C:\\data"), ERR_NONE);
  gui.main().drvDest.SetDrive("D:");
  ASSERT_EQ(gui.main().dirDest.SetPath("D:\\backup"), ERR_NONE);
}

// A widget of the main window by its control's name; a missing one fails the test.
template <typename T>
T* MainWidget(const char* name) {
  T* widget = GuiProgram::Widget<T>("frmMivex", name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// User input as the window system would deliver it.
inline void ClickWidget(QWidget* widget) {
  QPoint centre = widget->rect().center();
  QPointF global = widget->mapToGlobal(QPointF(centre));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), global, Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(centre), global, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

inline void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
}

// A key pressed in a window, to whatever has its focus, as the window system sends
// it: shortcuts act on it, and a window behind a modal one never gets it.
inline void WindowSystemKey(QWidget* window, int key,
                            Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                            const QString& text = {}) {
  QWindow* handle = window->window()->windowHandle();
  ASSERT_NE(handle, nullptr);
  qt_handleKeyEvent(handle, QEvent::KeyPress, key, modifiers, text, false, 1);
  qt_handleKeyEvent(handle, QEvent::KeyRelease, key, modifiers, text, false, 1);
}

inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) PressKey(widget, 0, Qt::NoModifier, QString(c));
}

}  // namespace mivex::testing
