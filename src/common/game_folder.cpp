/*
 * Defines the two shared path buffers, zero-filled until start-up writes them.
 */
#include "common/game_folder.h"

namespace kirto {

char ExeFolder[260];
char SaveFolder[260];

}  // namespace kirto
