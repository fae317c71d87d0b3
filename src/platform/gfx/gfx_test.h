// Test seams of the graphics device: what the adapter reports and accepts, faults, the
// recorder of device calls, simulated loss, and direct access to any surface's pixels.
// Tests of the player read frames through these; the player's own code never calls them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/d3d9.h"

namespace kirto::platform::gfxtest {

struct DisplaySize {
  UINT width = 0;
  UINT height = 0;
};

struct AdapterKnobs {
  // What GetDeviceCaps reports; MaxTextureWidth/Height and the POW2 and SQUAREONLY texture
  // caps are also enforced by CreateTexture.
  D3DCAPS9 caps;
  // Formats CheckDeviceType accepts as display and back-buffer formats.
  std::vector<D3DFORMAT> display_formats;
  // Formats CheckDeviceFormat and CreateTexture accept.
  std::vector<D3DFORMAT> texture_formats;
  // The display modes; empty: KIRTO_TEST_DISPLAY_MODES, else SDL's list.
  std::vector<DisplaySize> display_modes;
  // Numbers (from 1, counted since the last ResetKnobs) of the texture, surface and pixel
  // shader creations that fail with D3DERR_OUTOFVIDEOMEMORY.
  std::vector<int> failing_creations;
  // Numbers of the CreateDevice and Reset calls that fail with D3DERR_NOTAVAILABLE.
  std::vector<int> failing_device_calls;
  // Render targets of these sizes (other than the back buffer) take no drawing: an adapter
  // that cannot render into them faithfully.
  std::vector<DisplaySize> broken_render_targets;
  bool fail_direct3d = false;  // Direct3DCreate9 yields null
  bool fast_paths = true;      // false: every pixel through the general path
  bool wide_kernels = true;    // false: the 128-bit row kernels even where wider ones run
  int band_rows = 0;           // rows of a frame drawn at a time (0: as the cache suits, -1: all)
  bool partial_frames = true;  // false: a frame that changed is drawn and shown whole
  bool kept_outlines = true;   // false: glyph outlines through the shader are made every frame
};

D3DCAPS9 DefaultCaps();
// The knobs; read when the objects act, so they may be changed between calls.
AdapterKnobs& Knobs();
// Back to the defaults (and the creation counters to 0); KIRTO_TEST_GFX_CAPS and
// KIRTO_TEST_GFX_FAULTS are applied on top.
void ResetKnobs();

// From now on the calls of the Direct3D object and the device (all but the queries of
// states, textures, the shader, the format and the caps) are written to the log as
// "Name(arg, ...)": numbers in decimal, colours in hex, rectangles as [l,t,r,b], resources
// by NameOf.
void StartRecording();
std::vector<std::string> StopRecording();
// "null", or "@" and the resource's serial number.
std::string NameOf(const IUnknown* resource);

// The device reports D3DERR_DEVICELOST once, then D3DERR_DEVICENOTRESET until a Reset
// succeeds.
void SimulateDeviceLoss(IDirect3DDevice9* device);
// Frames presented by the device since its creation.
int PresentedFrames(IDirect3DDevice9* device);
// Of those, the frames given to the window: a frame the window already shows is not given
// again.
int ShownFrames(IDirect3DDevice9* device);
// How the last frame shown was given to the window: "window surface" (one to one),
// "renderer" (scaled) or "none".
std::string PresentPath(IDirect3DDevice9* device);
// What the window shows when the last frame went through the window surface (alpha 255).
bool ReadShownFrame(IDirect3DDevice9* device, std::vector<uint32_t>* argb, int* width, int* height);
// Direct3D objects, devices, textures, offscreen surfaces and pixel shaders alive in the
// process: 0 once everything made was released.
int LiveObjects();

// The ARGB pixels of any surface (default pool and back buffer too), rows top-down.
bool ReadPixels(IDirect3DSurface9* surface, std::vector<uint32_t>* argb, int* width, int* height);
// The device's back buffer as read by ReadPixels.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>* argb, int* width, int* height);
// A texture's level 0 as read by ReadPixels; empty when it cannot be read.
std::vector<uint32_t> ReadTextureLevel(IDirect3DTexture9* texture);

}  // namespace kirto::platform::gfxtest
