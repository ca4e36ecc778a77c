// VOLUME: checks the label of the disk in a drive against the one a script names.
#pragma once

#include <string>

namespace mivex {

class Program;

// The sought label in the form labels are compared in (8 characters, a dot, 3 more).
std::string SoughtLabel(const std::string& argument);
void CheckVolume(Program& program, const std::string& argument);

}  // namespace mivex
