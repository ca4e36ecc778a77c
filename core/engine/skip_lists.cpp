#include "core/engine/skip_lists.h"

#include "base/text.h"

namespace mivex {

namespace {

enum class EntryForm { kType, kFile, kDirectory };

// A type entry always begins with "." and a directory entry always ends with "\",
// so that the matching tests compare like with like.
void FinishEntry(std::string& entry, EntryForm form) {
  if (entry.empty()) return;
  if (form == EntryForm::kType && entry.front() != '.') entry.insert(entry.begin(), '.');
  if (form == EntryForm::kDirectory && entry.back() != '\\') entry.push_back('\\');
}

// Only the blank separates; every blank moves on one place, so a doubled blank leaves
// an empty entry, and once the last place is finished the rest of the text is dropped.
void SplitInto(SkipList& list, std::string_view text, EntryForm form) {
  int index = 0;
  for (size_t position = 0; position < text.size() && index < SKIP_LIST_SIZE; ++position) {
    char c = text[position];
    if (c != BLANK) {
      list[index].push_back(c);
    } else {
      FinishEntry(list[index], form);
      ++index;
    }
  }
  if (index < SKIP_LIST_SIZE) FinishEntry(list[index], form);
}

bool AnyEquals(const SkipList& list, std::string_view value) {
  for (int i = 0; i < SKIP_LIST_SIZE; ++i) {
    if (!list[i].empty() && text::EqualsNoCase(list[i], value)) return true;
  }
  return false;
}

}  // namespace

void ClearSkipLists(SharedState& state) {
  for (int i = 0; i < SKIP_LIST_SIZE; ++i) {
    state.skipTypeList[i].clear();
    state.skipFileList[i].clear();
    state.skipDirList[i].clear();
  }
}

void BuildSkipLists(SharedState& state, std::string_view typesText, std::string_view filesText,
                    std::string_view dirsText) {
  ClearSkipLists(state);
  SplitInto(state.skipTypeList, typesText, EntryForm::kType);
  SplitInto(state.skipFileList, filesText, EntryForm::kFile);
  SplitInto(state.skipDirList, dirsText, EntryForm::kDirectory);
}

bool IsTempOrBackup(std::string_view name) {
  return text::EndsWithNoCase(name, ".TMP") || text::EndsWithNoCase(name, ".BAK");
}

bool MatchesSkipType(const SharedState& state, std::string_view name) {
  for (int i = 0; i < SKIP_LIST_SIZE; ++i) {
    const std::string& ending = state.skipTypeList[i];
    if (!ending.empty() && text::EndsWithNoCase(name, ending)) return true;
  }
  return false;
}

bool MatchesSkipFile(const SharedState& state, std::string_view name) {
  return AnyEquals(state.skipFileList, name);
}

bool IgnoredByName(const SharedState& state, bool skipTempFiles, std::string_view name) {
  return (skipTempFiles && IsTempOrBackup(name)) || MatchesSkipType(state, name) ||
         MatchesSkipFile(state, name);
}

bool MatchesSkipDir(const SharedState& state, std::string_view directoryWithBackslash) {
  return AnyEquals(state.skipDirList, directoryWithBackslash);
}

}  // namespace mivex
