// Where the game lives: the folder of the executable, which start-up makes the working
// folder, and the save folder. Both are Shift-JIS with a trailing backslash.
#pragma once

namespace kirto {

// ".\" once start-up has changed into the game folder; every data path begins with it.
extern char ExeFolder[260];
// The save folder with its trailing backslash: ExeFolder + "save\" unless "Install.ini"
// moves it. Set once at start-up (ReadInstallIni), read-only afterwards.
extern char SaveFolder[260];

}  // namespace kirto
