// A placeholder until the backlog is built: there is no entry to commit.
#include "ui/backlog.h"

namespace kirto {

int CommitLatestBacklogEntry() { return 0; }

}  // namespace kirto
