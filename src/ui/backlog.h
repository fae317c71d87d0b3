// The backlog: the last 256 message lines, kept to be read, heard and jumped back to.
#pragma once

#include <cstdint>

namespace kirto {

// A new pending entry for a message line: its name box and text box (-1 none), the value
// of its speaker's named list, its voice (null none) and the snapshot mode (1: the text
// box's text from its start mark).
void AddBacklogEntry(int32_t name_box, int32_t value, int32_t text_box, const char* voice, int32_t mode);
// Text added to the newest entry, as AddBacklogEntry takes it.
void AppendLatestBacklogEntry(int32_t name_box, int32_t text_box, const char* voice, int32_t mode);
// 1 when the newest entry went from pending to committed, else 0.
int CommitLatestBacklogEntry();
// How many entries the backlog holds.
int32_t GetBacklogEntryCount();

}  // namespace kirto
