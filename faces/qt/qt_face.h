// The windows face of the program: the Qt application, the Ui that talks to the
// user through real windows, and the widgets bound to the windows' control models.
// This header stays free of Qt so that the program's entry can include it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace mivex {

class Program;
class Ui;

struct QtFaceOptions {
  // false: EndProgram closes the windows and records the status instead of ending
  // the process (for tests).
  bool endProgramExits = true;
  // DoEvents lets input through at most this often while work runs fast.
  int doEventsIntervalMs = 3;
  // When set, message boxes are answered by this instead of being shown (tests).
  std::function<int(std::string_view text, int style, std::string_view caption)> answerMessageBox;
};

class QtFace {
 public:
  // Makes the QApplication.
  static std::unique_ptr<QtFace> Create(int& argc, char** argv);
  // Uses the QApplication that exists already (tests make one for the whole run).
  static std::unique_ptr<QtFace> CreateWithOptions(QtFaceOptions options);
  virtual ~QtFace() = default;

  virtual Ui& ui() = 0;                     // the Qt Ui
  virtual void Bind(Program& program) = 0;  // creates widgets for main, editor, find, about
  virtual int Run() = 0;                    // the event loop; returns the exit status

  // Removes every hook the binding set on the models (before the program goes away).
  virtual void Unbind() = 0;
  // With endProgramExits false: whether EndProgram ran, and its status.
  virtual bool programEnded() const = 0;
  virtual int endStatus() const = 0;
};

// The library's one entry: makes the QApplication and the face (QtFace::Create).
// argc stays the caller's: Qt keeps a reference to it for the whole run.
using CreateQtFaceFunction = QtFace* (*)(int* argc, char** argv);
inline constexpr char QT_FACE_ENTRY[] = "mivex_create_qt_face";

}  // namespace mivex
