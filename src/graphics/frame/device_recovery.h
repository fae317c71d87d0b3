// Device loss and recovery: the one place that orders the release of every default-pool
// resource before a device reset and their restore after it, and the device hooks the window
// code calls. Main thread only, between frames.
#pragma once

#include <cstdint>

namespace kirto {

// 1 when the device is usable afterwards, 0 when it is still lost or was not restored.
// Unforced it first asks the device (0 while lost, 1 when healthy) unless a former
// recovery was left half done; forced (a switch of the display mode) it always resets.
int RecoverLostDevice(uint8_t force);
// 1 before the graphics start; else RecoverLostDevice (force).
int RecoverRenderer(uint8_t force);
// A hook of the window code on activation and before a recovery; nothing to do here.
void ReapplyDisplayMode();
// True while a recovery released the resources but could not restore them all.
bool IsDeviceRestorePending();
// A new device (graphics start-up): nothing is left to restore.
void ResetDeviceRecovery();

}  // namespace kirto
