// A placeholder until the backlog is built: entries are not kept, so there is none to commit.
#include "ui/backlog.h"

namespace kirto {

void AddBacklogEntry(int32_t, int32_t, int32_t, const char*, int32_t) {}
void AppendLatestBacklogEntry(int32_t, int32_t, const char*, int32_t) {}
int CommitLatestBacklogEntry() { return 0; }
int32_t GetBacklogEntryCount() { return 0; }

}  // namespace kirto
