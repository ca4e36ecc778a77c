// Byte-string helpers. Letter case is ASCII case everywhere in the program, and
// every comparison of names, paths, options and script text goes through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mivex::text {

constexpr size_t npos = std::string::npos;

char ToUpper(char c);
char ToLower(char c);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
// A path as a message (upper) or the status and the log (lower) show it: only its drive
// letter changes case; every name keeps the case it has on disk, since on a disk where
// case matters no other spelling names the file (README.md is not readme.md).
std::string WithDriveUpper(std::string_view path);
std::string WithDriveLower(std::string_view path);

bool EqualsNoCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, comparing the upper-case forms byte by byte.
int CompareNoCase(std::string_view a, std::string_view b);
// Position of the first occurrence of needle at or after from, ignoring case; npos if none.
size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from = 0);
// Sorts names in byte order with letter case ignored, names equal but for case in byte
// order among themselves: the order of every listing.
void SortNoCase(std::vector<std::string>* names);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
// The last prefix.size() characters equal suffix; a shorter s is compared whole.
bool EndsWithNoCase(std::string_view s, std::string_view suffix);

// A blank is any character with a code from 0 to 32 (space, tab, CR, LF, ...).
bool IsBlank(char c);
std::string TrimRight(std::string_view s);  // removes trailing blanks
// Characters are UTF-8 characters: a cut never splits one (a stray byte that begins
// none counts as one character of its own).
size_t CharCount(std::string_view s);
std::string LeftChars(std::string_view s, size_t n);   // the first n characters, all if shorter
std::string RightChars(std::string_view s, size_t n);  // the last n characters, all if shorter
// Appends "\" unless s already ends with it.
std::string WithBackslash(std::string_view s);

// Line ends: the editor and the files keep CR LF; Qt widgets use LF.
std::string ToCrLf(std::string_view s);    // every LF not preceded by CR gets one
std::string FromCrLf(std::string_view s);  // every CR LF becomes LF
// Positions: a CR LF counts as two characters in the CR LF text, one in the LF text.
size_t CrLfToLfPosition(std::string_view crlfText, size_t position);
size_t LfToCrLfPosition(std::string_view crlfText, size_t lfPosition);

}  // namespace mivex::text
