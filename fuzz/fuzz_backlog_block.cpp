// Any bytes as the backlog block of a slot file: the check, the read into the backlog,
// and the block written again from what was read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/backlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool whole = kirto::CheckBacklogBlock(data, size);
  kirto::ResetBacklog();
  const size_t read = kirto::LoadBacklog(data, size);
  if (read > size) __builtin_trap();
  // Everything read comes back committed, and written again it checks as whole.
  for (int32_t i = 0; i < kirto::kBacklogCapacity; ++i)
    if (kirto::BacklogEntry* e = kirto::GetBacklogEntryByAge(i); e != nullptr) kirto::CommitLatestBacklogEntry();
  std::vector<uint8_t> again(kirto::SaveBacklog(nullptr));
  if (kirto::SaveBacklog(again.data()) != again.size()) __builtin_trap();
  if (whole && !kirto::CheckBacklogBlock(again.data(), again.size())) __builtin_trap();
  kirto::FreeBacklog();
  return 0;
}
