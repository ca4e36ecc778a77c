/*
 * Gives a default-constructed table from either source, finds no mapping or model path in it, and
 * returns a label unchanged, whatever its length.
 */
#include "platform/drive_table.h"

// Placeholder until this unit is written.
namespace mivex {

DriveTable DriveTable::FromSpec(const char*) { return {}; }
DriveTable DriveTable::FromEnvironment() { return {}; }
const DriveMapping* DriveTable::Find(char) const { return nullptr; }
std::optional<std::string> DriveTable::ToModelPath(std::string_view) const { return std::nullopt; }
std::string ToEightDotThree(std::string_view label) { return std::string(label); }

}  // namespace mivex
