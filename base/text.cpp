/*
 * Helpers for letter case, characters and line ends, all working on byte strings. Comparing,
 * searching and sorting rest on ToUpper, which changes ASCII letters only, so the bytes of UTF-8
 * characters pass through untouched. Counting and cutting by characters rest on CharLength, which
 * copes with broken UTF-8 as well. The functions share no state; SortNoCase alone changes its
 * argument, the others return new values.
 */
#include "base/text.h"

#include <algorithm>
#include <cstdint>

namespace mivex::text {

char ToUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char ToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpper(c);
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLower(c);
  return out;
}

namespace {

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':';
}

// A byte that continues a UTF-8 character rather than beginning one.
bool IsContinuation(char c) {
  // Continuation bytes have the form 10xxxxxx, so the top two bits decide.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The number of bytes of the character that begins at s[at]: its lead byte tells how
// many continuation bytes follow, and only those that do are taken; a byte that begins
// no character (a stray continuation byte) is one of its own.
size_t CharLength(std::string_view s, size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const size_t length = lead >= 0xF0 && lead <= 0xF7   ? 4
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC0 && lead <= 0xDF ? 2
                                                       : 1;
  // Starting one past the lead byte makes the result at least 1, so the loops that step by it
  // always advance. A cut-off character takes only what is there: E2 82 followed by "A" has length
  // 2, and "A" is counted on its own.
  size_t end = at + 1;
  while (end < s.size() && end - at < length && IsContinuation(s[end])) ++end;
  return end - at;
}

}  // namespace

std::string WithDriveUpper(std::string_view path) {
  std::string out(path);
  // Only the letter before the colon changes: "c:\Data" becomes "C:\Data", while a path without a
  // colon in second place is returned as it is.
  if (HasDriveLetter(out)) out[0] = ToUpper(out[0]);
  return out;
}

std::string WithDriveLower(std::string_view path) {
  std::string out(path);
  if (HasDriveLetter(out)) out[0] = ToLower(out[0]);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToUpper(a[i]) != ToUpper(b[i])) return false;
  }
  return true;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so that bytes from 128 up sort after ASCII even where char is signed.
    // Folding to upper case also settles where "_" (95) goes: after "Z" (90), and so after every
    // letter.
    auto x = static_cast<unsigned char>(ToUpper(a[i]));
    auto y = static_cast<unsigned char>(ToUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from) {
  if (needle.size() > haystack.size()) return npos;
  // An empty needle matches at from itself, as long as from is not past the end.
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (EqualsNoCase(haystack.substr(i, needle.size()), needle)) return i;
  }
  return npos;
}

void SortNoCase(std::vector<std::string>* names) {
  // Each name's case is folded once, into one buffer, and the sort compares the folded
  // forms byte by byte: CompareNoCase's order without folding at every comparison. Their
  // first eight bytes, read as one number, mostly decide it alone.
  std::string folded;
  size_t total = 0;
  for (const std::string& name : *names) total += name.size();
  folded.reserve(total);
  for (const std::string& name : *names) {
    for (char c : name) folded += ToUpper(c);
  }
  struct Key {
    // Because the first byte is the highest, comparing two heads as numbers gives byte order: "AB"
    // has 0 where "ABC" has "C", so the shorter name comes first. Equal heads prove nothing about
    // the rest, so the full forms are compared then.
    uint64_t head;  // the first eight folded bytes, the first the highest; 0 past the end
    std::string_view folded;
    size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(names->size());
  size_t at = 0;
  for (size_t i = 0; i < names->size(); ++i) {
    // The views point into folded, which must be complete by now: appending to it later could move
    // its buffer and leave them dangling.
    const std::string_view form = std::string_view(folded).substr(at, (*names)[i].size());
    at += form.size();
    uint64_t head = 0;
    for (size_t b = 0; b < 8; ++b) {
      head = head << 8 | (b < form.size() ? static_cast<unsigned char>(form[b]) : 0u);
    }
    keys.push_back({head, form, i});
  }
  const std::vector<std::string>& original = *names;
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    const int order = a.folded.compare(b.folded);
    // Names equal but for case are told apart by their original spelling: "A.TXT" comes before
    // "a.txt".
    return order != 0 ? order < 0 : original[a.index] < original[b.index];
  });
  std::vector<std::string> sorted;
  sorted.reserve(names->size());
  // The strings are moved out only after the sort, which still reads the originals to break ties.
  for (const Key& key : keys) sorted.push_back(std::move((*names)[key.index]));
  names->swap(sorted);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return EqualsNoCase(s, suffix);
  return EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

bool IsBlank(char c) {
  // Without the cast, bytes from 128 up would be negative where char is signed and count as
  // blanks, and TrimRight would eat the end of a UTF-8 name.
  return static_cast<unsigned char>(c) <= 32;
}

std::string TrimRight(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && IsBlank(s[end - 1])) --end;
  return std::string(s.substr(0, end));
}

size_t CharCount(std::string_view s) {
  size_t count = 0;
  for (size_t at = 0; at < s.size(); at += CharLength(s, at)) ++count;
  return count;
}

std::string LeftChars(std::string_view s, size_t n) {
  size_t at = 0;
  for (size_t taken = 0; taken < n && at < s.size(); ++taken) at += CharLength(s, at);
  return std::string(s.substr(0, at));
}

std::string RightChars(std::string_view s, size_t n) {
  size_t count = CharCount(s);
  if (count <= n) return std::string(s);
  size_t at = 0;
  // Skips from the front, since a character's length is known from its lead byte. With "aéb" and n
  // = 2 the count is 3, one character is skipped and "éb" is left, three bytes long.
  for (size_t skipped = 0; skipped < count - n; ++skipped) at += CharLength(s, at);
  return std::string(s.substr(at));
}

std::string WithBackslash(std::string_view s) {
  std::string out(s);
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

std::string ToCrLf(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  for (size_t i = 0; i < s.size(); ++i) {
    // A line end that already has its CR is left alone, so converting a text twice changes nothing
    // more.
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

std::string FromCrLf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

size_t CrLfToLfPosition(std::string_view crlfText, size_t position) {
  size_t end = std::min(position, crlfText.size());
  size_t lf = end;
  for (size_t i = 0; i < end; ++i) {
    // Each CR LF that begins before the position takes one off: in "ab\r\ncd" position 4 becomes
    // 3. Position 3, between CR and LF, becomes 2, the same as the position before the CR.
    if (crlfText[i] == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') --lf;
  }
  return lf + (position > crlfText.size() ? position - crlfText.size() : 0);
}

size_t LfToCrLfPosition(std::string_view crlfText, size_t lfPosition) {
  size_t lf = 0;
  size_t i = 0;
  while (i < crlfText.size() && lf < lfPosition) {
    if (crlfText[i] == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') ++i;
    ++i;
    ++lf;
  }
  // What lies past the end of the text is added unchanged, as in CrLfToLfPosition, so the two
  // agree there: for "ab\r\ncd" 10 becomes 9 and 9 becomes 10 again.
  return i + (lfPosition - lf);
}

}  // namespace mivex::text
