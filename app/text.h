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
// A path in the case a message or the status shows it: a drive path in upper (or
// lower) case; a host path ("/...", outside every drive) as it is, since on a
// case-sensitive disk no other spelling names it.
std::string UpperPath(std::string_view path);
std::string LowerPath(std::string_view path);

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
std::string TrimRight(std::string_view s);             // removes trailing blanks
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
