// The backlog: the last 256 message lines, kept to be read, heard and jumped back to.
#pragma once

namespace kirto {

// 1 when the newest entry went from pending to committed, else 0.
int CommitLatestBacklogEntry();

}  // namespace kirto
