// The player's fixed data-file and folder names. Files are opened at ExeFolder + name (or
// SaveFolder + name where said); data folders are joined as ExeFolder + folder + "\" + file.
#pragma once

namespace kirto {

inline constexpr const char kFileGameIni[] = "GAME.ini";
inline constexpr const char kFileBgmIni[] = "BGM.ini";
inline constexpr const char kFileArchiveIni[] = "archive.ini";
inline constexpr const char kFileInstallIni[] = "Install.ini";
// The default pack of the graphics loaders (images, definitions, animations, movie lists,
// bitmap fonts) and of "archive.ini".
inline constexpr const char kPackGraphics[] = "archive.dat";
// The default pack of the scenario files and of "GAME.ini" (the same pack under its own
// name, as the loaders refer to one or the other).
inline constexpr const char kPackScenario[] = "archive.dat";
inline constexpr const char kPackVoice[] = "voice.dat";
inline constexpr const char kPackBgm[] = "BGM.dat";
inline constexpr const char kPackSoundEffect[] = "SE.dat";
inline constexpr const char kPackMovie[] = "movie.dat";
inline constexpr const char16_t kPackMovieWide[] = u"movie.dat";
// In the save folder.
inline constexpr const char kFileSystemSave[] = "syssave.dat";
inline constexpr const char kFileGraphicDef[] = "graphic.def";  // not used by the player
inline constexpr const char kFileGraphicList[] = "graphic.bin";
inline constexpr const char kFileScenario[] = "scenario.dat";
inline constexpr const char kFileNameTable[] = "filename.dat";
inline constexpr const char kFileTextData[] = "textdata.dat";  // not used by the player
inline constexpr const char kFileTextPool[] = "textdata.bin";
// Completed with a number from 000 to 099 by "%s%.3d"; opened with kPackGraphics.
inline constexpr const char kFileFontDataPrefix[] = "fontdata.";
inline constexpr const char kFolderGraph[] = "graph";
inline constexpr const char kFolderVoice[] = "voice";
inline constexpr const char kFolderSe[] = "se";
inline constexpr const char kFolderBgm[] = "bgm";
inline constexpr const char kFolderMovie[] = "movie";
inline constexpr const char kFileTesVariData[] = "tesvaridata.dat";  // not used by the player
// Render option flags, in the save folder.
inline constexpr const char kFilePConfig[] = "save\\pconfig.dat";

}  // namespace kirto
