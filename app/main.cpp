// The program's entry.
#include "app/run_program.h"

int main(int argc, char** argv) {
  return mivex::RunProgram(argc, argv);
}
