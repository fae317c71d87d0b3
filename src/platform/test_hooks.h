// Every test hook of the platform layer, read from the environment. The player's own logic
// never sees them; only the layer does.
#pragma once

#include <optional>
#include <string>

namespace kirto::platform {

// "1" (or a start time in ms): the virtual clock, which only Sleep moves.
inline constexpr const char* kHookVirtualClock = "KIRTO_TEST_VIRTUAL_CLOCK";
// Path of an input script: one event per line, "<ms> <event> <args>" by logical time.
inline constexpr const char* kHookInput = "KIRTO_TEST_INPUT";
// Comma-separated answers for message boxes in order (1 OK, 2 Cancel, ...); default 1.
inline constexpr const char* kHookMessageBox = "KIRTO_TEST_MSGBOX";
// The desktop size "WxH".
inline constexpr const char* kHookDesktop = "KIRTO_TEST_DESKTOP";
// The display modes "WxH,WxH,...".
inline constexpr const char* kHookDisplayModes = "KIRTO_TEST_DISPLAY_MODES";
// The operating-system version "major.minor" the player is told it runs on.
inline constexpr const char* kHookOsVersion = "KIRTO_TEST_OS_VERSION";
// Folder of the single-instance lock and the raise socket.
inline constexpr const char* kHookInstanceDir = "KIRTO_TEST_INSTANCE_DIR";
// Fixed seed of the random generator.
inline constexpr const char* kHookRandomSeed = "KIRTO_TEST_RANDOM_SEED";
// Frames to dump: "<folder>:<n>,<n>,..." (by presented-frame number, from 1); frame n is
// written as "<folder>/frame_<n, five digits>.png".
inline constexpr const char* kHookDumpFrames = "KIRTO_TEST_DUMP_FRAMES";
// Path of a file that gets a line "<presented-frame number> <CLOCK_REALTIME in ns>" appended
// each time a frame reaches the window (the start-time script's measure of the first scene).
inline constexpr const char* kHookShowTimes = "KIRTO_TEST_SHOW_TIMES";
// Forced device loss: "<presented-frame number>,...": after that present the device
// reports lost, then not reset until it is reset.
inline constexpr const char* kHookDeviceLoss = "KIRTO_TEST_DEVICE_LOSS";
// What the graphics adapter offers: "maxtex=<n>,pow2,square,nodisplay=<format>,notexture=<format>"
// (formats by their D3DFMT number).
inline constexpr const char* kHookGfxCaps = "KIRTO_TEST_GFX_CAPS";
// Graphics faults: "create:<n>" fails the n-th texture, surface or shader creation,
// "device:<n>" the n-th device creation or reset, "direct3d" the Direct3D object.
inline constexpr const char* kHookGfxFaults = "KIRTO_TEST_GFX_FAULTS";
// "1": the audio device cannot be created.
inline constexpr const char* kHookAudioFail = "KIRTO_TEST_AUDIO_FAIL";
// Path of a WAV file the mixer's output is written to.
inline constexpr const char* kHookAudioCapture = "KIRTO_TEST_AUDIO_CAPTURE";
// The local date and time: seconds since 1970 (UTC), turned into local time by TZ.
inline constexpr const char* kHookWallClock = "KIRTO_TEST_WALL_CLOCK";
// File-operation faults: "create:<n>,write:<n>,rename:<n>" fails the n-th such call.
inline constexpr const char* kHookFileFaults = "KIRTO_TEST_FILE_FAULTS";
// The font files of the face table, "<face index>=<file>;..." (face indexes 1 to 6); when
// set it is the whole table, so faces it does not name have no file.
inline constexpr const char* kHookFontFaces = "KIRTO_TEST_FONT_FACES";
// Path of the name-entry form's answers: one a line, "ok <UTF-8 text>" or "cancel".
inline constexpr const char* kHookNameEntry = "KIRTO_TEST_NAME_ENTRY";

// The hook's value, or nothing when it is unset or empty.
std::optional<std::string> GetTestHook(const char* name);
// True when the video driver is headless (offscreen or dummy) or message boxes are scripted.
bool IsHeadless();

}  // namespace kirto::platform
