/*
 * Hands file operations to target_ with their arguments unchanged and returns its results as they
 * come. The calls that set or clear faults store nothing, so they have no influence on the
 * operations that follow.
 */
#include "platform/faulty_file_system.h"

// Placeholder until this unit is written.
namespace mivex {

void FaultyFileSystem::Fail(FsOperation, ErrorCode, std::string, int) {}
void FaultyFileSystem::StopCopyHalfway(std::string, ErrorCode, bool) {}
void FaultyFileSystem::ClearFaults() {}
// The count is 0 however many operations have gone through, as the forwarding methods record
// nothing.
int FaultyFileSystem::Calls(FsOperation) const { return 0; }
// Gives ERR_NONE for every operation and path; the forwarding methods do not consult it.
ErrorCode FaultyFileSystem::Check(FsOperation, std::string_view) { return ERR_NONE; }
ErrorCode FaultyFileSystem::List(std::string_view d, std::string_view p, ListKind k, std::vector<std::string>* n) { return target_.List(d, p, k, n); }
ErrorCode FaultyFileSystem::GetAttributes(std::string_view p, unsigned* a) { return target_.GetAttributes(p, a); }
ErrorCode FaultyFileSystem::GetFileInfo(std::string_view p, FileInfo* i) { return target_.GetFileInfo(p, i); }
// Where target_ takes CopyOptions, the durability converts to one implicitly and the other options
// keep their defaults: replace the destination, no expected source, no verification.
ErrorCode FaultyFileSystem::CopyFile(std::string_view s, std::string_view d, CopyDurability u) { return target_.CopyFile(s, d, u); }
ErrorCode FaultyFileSystem::DeleteIncompleteCopy(std::string_view d) { return target_.DeleteIncompleteCopy(d); }
ErrorCode FaultyFileSystem::DeleteFile(std::string_view p) { return target_.DeleteFile(p); }
ErrorCode FaultyFileSystem::RenameFile(std::string_view f, std::string_view t) { return target_.RenameFile(f, t); }
ErrorCode FaultyFileSystem::CreateDirectory(std::string_view p) { return target_.CreateDirectory(p); }
ErrorCode FaultyFileSystem::RemoveDirectory(std::string_view p) { return target_.RemoveDirectory(p); }
ErrorCode FaultyFileSystem::ResolveDirectory(std::string_view p, std::string* c) { return target_.ResolveDirectory(p, c); }
ErrorCode FaultyFileSystem::GetVolumeLabel(std::string_view d, std::string* l) { return target_.GetVolumeLabel(d, l); }
ErrorCode FaultyFileSystem::OpenTextFile(std::string_view p, TextMode m, std::unique_ptr<TextFile>* f) { return target_.OpenTextFile(p, m, f); }

}  // namespace mivex
