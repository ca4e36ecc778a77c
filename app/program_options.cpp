/*
 * Sorts the program's arguments into its own options and the settings, and holds the text that
 * --help prints. ParseProgramOptions makes one pass, neither printing nor failing: an option it
 * does not know is only recorded in the result. RunProgram acts on that result in a fixed order:
 * an unknown option first, then help, then version, and only then the run, for which the tail is
 * joined into one command line. The text of UsageText is written by hand, so an option added to
 * the parser does not appear there by itself.
 */
#include "app/program_options.h"

namespace mivex {

// The program's name must already be gone from the arguments; RunProgram drops it, or it would
// land in the tail as a setting. Options are compared whole and with letter case: "-v" is not
// "-V", and "-nV" is not two short options but one unknown one. For example "source=C:\A", "-n",
// "--", "--help" gives dryRun true, help false and the tail "source=C:\A", "--help".
ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  // Once set it stays set, so a second "--" is no longer a separator and goes to the tail like
  // anything else.
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // A setting never begins with "-"; a lone "-" is no option either.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      // An empty argument lands here too: the size is tested before the first character is looked
      // at. Settings are not checked here, so a misspelt one passes into the tail unnoticed.
      options.tail.push_back(argument);
    } else if (argument == "--") {
      // The "--" itself is dropped and does not reach the tail.
      optionsEnded = true;
    } else if (argument == "--console") {
      options.console = true;
    } else if (argument == "--dry-run" || argument == "-n") {
      options.dryRun = true;
    } else if (argument == "--verify") {
      options.verify = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version" || argument == "-V") {
      options.version = true;
    } else if (options.unknown.empty()) {
      // Only the first unknown option is kept, and a later one matches no branch and is dropped.
      // The loop goes on, so known options after it are still set, but RunProgram answers the
      // unknown one before it looks at them: "--foo --help" ends in the error, not in the help.
      options.unknown = argument;
    }
  }
  return options;
}

// The text is a string literal, so the pointer stays valid for the whole run and the caller frees
// nothing. RunProgram writes it to standard output for --help, and to standard error after the
// message that console mode has nothing to do.
const char* UsageText() {
  // The pieces join into one string because no comma stands between them; with a comma, only the
  // text after the last one would be returned. Each piece carries its own line end.
  return "Usage: mivex [OPTION]... [SETTING]...\n"
         "Copy, move and synchronise files from a source directory to a destination\n"
         "directory, from the main window or unattended through named scripts.\n"
         "\n"
         "Options (anywhere on the command line):\n"
         "      --console      run without windows: message boxes are written to standard\n"
         "                       error and answered on standard input, one line each\n"
         "                       (also chosen when neither DISPLAY nor WAYLAND_DISPLAY is\n"
         "                       set)\n"
         "  -n, --dry-run      make every decision and write every log line of a real\n"
         "                       run, but change nothing on any drive\n"
         "      --verify       read each copy back from the disk and compare it with its\n"
         "                       source before it is kept; a copy that differs is an\n"
         "                       error, is discarded, and in a move its source stays\n"
         "  -h, --help         display this help and exit\n"
         "  -V, --version      output version information and exit\n"
         "      --             end of the options: what follows are settings\n"
         "\n"
         "Settings (letter case ignored; a value ends at a blank; Y may be written as\n"
         "T or 1, N as F or 0):\n"
         "  source=DIR         the source directory, e.g. source=C:\\DATA\n"
         "  dest=DIR           the destination directory\n"
         "  Filespec=PATTERN   the file specification, e.g. Filespec=*.DOC\n"
         "  ScriptFile=PATH    the scripts file; a relative PATH starts in the working\n"
         "                       directory\n"
         "  LogFile=PATH       the log file; likewise\n"
         "  Log=Y              start logging at once\n"
         "  CreateNewLog       every start of logging empties the log file\n"
         "  logdetails=Y       log lines also carry the size, date and time of each file\n"
         "  askzero=N          copy zero-length files without asking\n"
         "  Update=Y           refresh only files the destination already holds\n"
         "  Subdirs=N          leave the subdirectories out\n"
         "  Skip=N, Ignore=N   copy temporary and backup files too\n"
         "  Ask=Y              ask before every copy, deletion, creation and removal\n"
         "  EditMax            the script editor opens at full screen size\n"
         "  FocusOnScript      the script list has the focus at start\n"
         "  Autoexec=NAME      run the script NAME at the end of start-up; a NAME with\n"
         "                       blanks is quoted: Autoexec=\"Nightly backup\"\n"
         "\n"
         "In console mode the program ends once start-up and the Autoexec= script are\n"
         "done. Ctrl+C, SIGTERM and SIGHUP cancel a run: a question open at that moment\n"
         "is answered No (nothing is copied, deleted, created or removed), the current\n"
         "operation stops after the current file and the log records the cancel.\n"
         "On a terminal a status line shows files and bytes done of the totals (a total\n"
         "still being counted ends with +), the rate and the time left. Every run ends\n"
         "with one line on standard error:\n"
         "  Summary: copied N, skipped N, ignored N, deleted N, errors N, bytes N,\n"
         "  time H:MM:SS\n"
         "\n"
         "Environment:\n"
         "  MIVEX_DRIVES       the drive table: letters mapped to directories, entries\n"
         "                       separated by ';', an optional label= fixing the volume\n"
         "                       label, e.g. 'A=/media/usb,label=BACKUP1;D=/srv/data'\n"
         "                       (C: is / unless given)\n"
         "  XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR\n"
         "                     where the files below are kept\n"
         "\n"
         "Files:\n"
         "  $XDG_CONFIG_HOME/mivex/MIVEXWIN.INI (default ~/.config/mivex/MIVEXWIN.INI)\n"
         "                     the scripts, unless ScriptFile= names another file\n"
         "  MIVEXWIN.LOG       the log beside the program, or in $XDG_STATE_HOME/mivex\n"
         "                       (default ~/.local/state/mivex) when the program's\n"
         "                       directory is not the user's to write, unless LogFile=\n"
         "                       names another file\n"
         "  MIVEXWIN.HLP       the user's guide, beside the program or in share/mivex\n"
         "  $XDG_RUNTIME_DIR/mivex.lock (else in /run/user/UID, else in /tmp/mivex-UID,\n"
         "                       or the state directory when another user has that)\n"
         "                     held while the program runs: one instance at a time\n"
         "\n"
         "Exit status:\n"
         "  0   done, and no error message of any kind was shown\n"
         "  1   an error message was shown (a file, script, log or scripts-file error)\n"
         "  2   cancelled (Cancel, Ctrl+C, SIGTERM, SIGHUP, a PROMPT or VOLUME answered\n"
         "        Cancel or Abort)\n"
         "  3   another instance is running\n"
         "  64  a bad option, or console mode with nothing to do (no Autoexec=)\n";
}

}  // namespace mivex
