// Takes the pictures of the windows for the user's guide and the README, frame included,
// of an example tree made for them: tools/screenshots.sh runs it under an X server with
// a window manager.
//   mivex_screenshots OUTPUT_DIRECTORY EXAMPLE_DIRECTORY HELP_FILE
// EXAMPLE_DIRECTORY is made afresh: C: holds the documents, D: is the backup disk.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/models/editor/editor_behaviour.h"
#include "core/models/main/main_window_behaviour.h"
#include "core/program.h"
#include "core/start_up.h"
#include "faces/qt/qt_face.h"
#include "faces/qt/qt_ui.h"
#include "platform/posix/drive_table.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/process/posix_system.h"

namespace {

using namespace mivex;

// The editor picture selects the second line by position, so a change to the first two lines must
// be matched by the numbers given to SetSelection in main.
constexpr char kScripts[] =
    "script=Nightly backup\r\n"
    "  ; Everything new in the documents goes to the backup disk.\r\n"
    "  SUBDIRS=Y\r\n"
    "  UPDATE=Y\r\n"
    "  SKIPTYPES=TMP BAK\r\n"
    "  COPY C:\\DOCUMENTS\\*.* D:\\BACKUP\r\n"
    "  TERMINATE\r\n"
    "script=Move reports\r\n"
    "  ASK=Y\r\n"
    "  MOVE C:\\DOCUMENTS\\REPORTS\\*.TXT D:\\ARCHIVE\r\n"
    "  SCRIPTEND\r\n"
    "script=Letters to the archive disk\r\n"
    "  VOLUME A:ARCHIVE\r\n"
    "  SUBDIRS=N\r\n"
    "  COPY C:\\DOCUMENTS\\LETTERS\\*.* A:\\LETTERS\r\n"
    "  SCRIPTEND\r\n"
    "\a\r\n";

void Write(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // return.
  std::ofstream(path, std::ios::binary) << content;
}

// The example the pictures show: a user's documents, and a backup disk.
void MakeExample(const std::filesystem::path& root) {
  // Deletes whatever the given directory held, so it must not be one with files worth keeping.
  std::filesystem::remove_all(root);
  const std::filesystem::path documents = root / "c" / "Documents";
  // The picture of the running copy waits for the tenth file name, so there must be at least ten
  // files to copy.
  for (int i = 1; i <= 40; ++i) {
    char name[32];
    // Two digits keep the names in number order when sorted as text: "Report 02" comes before
    // "Report 10".
    std::snprintf(name, sizeof name, "Report %02d.txt", i);
    Write(documents / "Reports" / name, std::string(200000, 'x'));
  }
  for (const char* letter : {"To the bank.txt", "Thank you.txt"}) {
    Write(documents / "Letters" / letter, "Dear ...\n");
  }
  for (const char* folder : {"Photos", "Recipes", "Taxes 2026", "Travel"}) {
    std::filesystem::create_directories(documents / folder);
  }
  Write(documents / "Budget.ods", "budget");
  // The inner BACKUP is the D:\\BACKUP that the command line in main names as destination, because
  // drive D: is mapped to the outer directory.
  std::filesystem::create_directories(root / "backup" / "BACKUP");
  for (const char* dir : {"config", "runtime", "home", "state"}) {
    std::filesystem::create_directories(root / dir);
  }
  // The XDG rules want the runtime directory open to its owner alone, and Qt complains about other
  // permissions.
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
  Write(root / "c" / "MIVEXWIN.INI", kScripts);
}

// Runs an event loop for the given time, so windows go on painting and answering the window
// manager; a plain sleep would freeze them.
void Wait(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Lets the window manager frame the window and the window paint itself.
void Settle(QWidget* window) {
  QElapsedTimer waited;
  waited.start();
  // Frame and window have the same size until the window manager has added its border, and the
  // window must be active to be drawn that way. After three seconds the wait gives up and the
  // picture is taken as things stand.
  while (waited.elapsed() < 3000 &&
         (window->frameGeometry().size() == window->size() || !window->isActiveWindow())) {
    Wait(50);
  }
  Wait(300);
}

// Set when a window is missing or a picture cannot be written. The run goes on to the remaining
// pictures, and main turns this into its exit status.
bool failed = false;

// The window as the screen shows it, frame included, once two looks a moment apart agree.
void Save(QWidget* window, const std::string& directory, const char* name, bool settle = true) {
  if (window == nullptr) {
    std::fprintf(stderr, "mivex_screenshots: no window for %s\n", name);
    failed = true;
    return;
  }
  if (settle) Settle(window);
  auto look = [window] {
    QApplication::processEvents();
    // Asked again at each look, since the window manager may still move the window. The grab takes
    // window 0, the whole screen, and cuts out this rectangle, because the window's own contents
    // would lack the frame.
    QRect frame = window->frameGeometry();
    return window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  };
  QPixmap shot = look();
  // Compares looks 100 ms apart, up to 20 times, and keeps the newest when they never agree. With
  // settle false the first look is the picture.
  for (int i = 0; settle && i < 20; ++i) {
    Wait(100);
    QPixmap again = look();
    if (again.toImage() == shot.toImage()) break;
    shot = again;
  }
  QString path = QString::fromStdString(directory + "/" + name);
  if (!shot.save(path)) {
    std::fprintf(stderr, "mivex_screenshots: cannot write %s\n", path.toLocal8Bit().constData());
    failed = true;
  }
}

QWidget* Window(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String(name)) return widget;
  }
  // Save takes this null, reports the missing window and marks the run as failed.
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mivex_screenshots OUTPUT_DIRECTORY EXAMPLE_DIRECTORY HELP_FILE\n");
    return 64;
  }
  const std::string directory = argv[1];
  // Made absolute because the drive table and the XDG variables are built from it, and the XDG
  // rules have relative paths ignored.
  const std::filesystem::path root = std::filesystem::absolute(argv[2]);
  MakeExample(root);
  // These come before the file system, the system and the face are made, so the pictures do not
  // depend on the settings of the user who runs the tool.
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  setenv("HOME", (root / "home").c_str(), 1);

  const std::string mapping =
      "C=" + (root / "c").string() + ";D=" + (root / "backup").string() + ",label=BACKUP";
  DriveTable drives = DriveTable::FromText(mapping.c_str());
  std::unique_ptr<FileSystem> fs = MakePosixFileSystem(drives);
  std::unique_ptr<System> system = MakePosixSystem(drives, (root / "c" / "mivex").string());
  std::vector<std::string> asked;
  std::vector<int> styles;
  QtFaceOptions options;
  options.endProgramExits = false;
  // Answers yes at once, so no box holds up the run, and keeps each text and style for the message
  // box picture. It refers to the two vectors above, which must outlive the face.
  options.answerMessageBox = [&](std::string_view text, int style, std::string_view) {
    asked.emplace_back(text);
    styles.push_back(style);
    return IDYES;
  };
  std::unique_ptr<QtFace> face = QtFace::CreateWithOptions(std::move(options));
  auto program = std::make_unique<Program>(*fs, *system, face->ui());
  face->Bind(*program);
  program->commandLineTail =
      "source=C:\\Documents dest=D:\\BACKUP ScriptFile=C:\\MIVEXWIN.INI LogFile=C:\\MIVEXWIN.LOG";
  StartUp(*program);
  program->state.helpFilePath = argv[3];
  QWidget* main = Window("frmMivex");
  Save(main, directory, "main_window.png");

  // During a copy: the picture is taken when the status shows the tenth file.
  int shown = 0;
  // The face's own handler is kept and called first, so the label already has its new text when
  // the picture is taken.
  auto statusView = program->main.lblDestFile.onView;
  program->main.lblDestFile.onView = [&](ControlChange change) {
    statusView(change);
    // Other changes of the label do not count. The test for exactly ten takes the picture once,
    // however many files follow.
    if (change == ControlChange::kCaption && ++shown == 10) {
      // No settling here: this runs inside the copy, and waiting for two equal looks would let
      // events in while it is under way.
      Save(main, directory, "main_window_copying.png", false);
    }
  };
  // Makes the copy ask its questions, which fills the list that the message box picture draws on.
  program->main.chkAsk.SetValue(true);
  program->main.cmdCopy.Click();
  // The counting handler is taken off once the copy is over, so later captions go straight to the
  // face.
  program->main.lblDestFile.onView = statusView;
  program->main.chkAsk.SetValue(false);
  Save(main, directory, "main_window_summary.png");

  // A question of the copy just made, as it was asked over the main window.
  if (!asked.empty()) {
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    auto box = qt::MakeMessageBox(asked[0], styles[0], PROGRAM_TITLE, &buttons, main);
    // Shown without blocking, so control comes back here to take the picture; the real question
    // waited for an answer.
    box->setWindowModality(Qt::NonModal);
    box->show();
    Save(box.get(), directory, "message_box.png");
    box->hide();
  }

  OnEditClick(*program);
  // The first line has 21 characters and CR LF, so the comment starts at 23, and it is 60
  // characters long.
  program->editor.txtEdit.SetSelection(23, 60);  // the comment line
  Save(Window("frmEdit"), directory, "editor.png");

  // Queued before the call below, which shows a modal form: the timer fires in that form's event
  // loop. Cancel is pressed even when the picture failed, since otherwise nobody would close the
  // form and the run would hang.
  QTimer::singleShot(0, [&] {
    Save(Window("frmFind"), directory, "find.png");
    program->find.cmdCancel.Click();
  });
  FindInEditor(*program, true);

  // The same arrangement as for the find window, ended here with the okay button.
  QTimer::singleShot(0, [&] {
    Save(Window("frmAbout"), directory, "about.png");
    program->about.cmdOkay.Click();
  });
  ShowAboutBox(*program);

  program->editor.mnuHelpHelp.Click();
  Save(Window("helpViewer"), directory, "help_viewer.png");

  // Undoes Bind while both the face and the program still exist.
  face->Unbind();
  face.reset();
  program.reset();
  return failed ? 1 : 0;
}
