// The device's calls: creation and its knobs, reference counts, pools and locks, copies,
// Reset and simulated loss, and the call recorder.
#include <cstring>

#include "platform/gfx/gfx_fixture.h"

namespace kirto::platform::testgfx {
namespace {

// The tests call the Direct3D 9 interfaces through the fixture's d3d_ and device_ and check result
// codes, reference counts and pixels read back. Some first set the gfxtest knobs, which decide
// what the adapter offers and which creations fail. Steps within a test build on one another:
// knobs, bindings, pending clears and creation counts carry over, so moving a call can change what
// a later line should expect. Pixels come back through a lock, gfxtest::ReadPixels or the
// fixture's BackBuffer.
class DeviceTest : public GfxTest {};

TEST_F(DeviceTest, FormatChecksAndDisplayModesFollowTheKnobs) {
  // Out of order and with 1280x720 twice, so that the enumeration has work to do: four entries
  // give three modes, 800, 1024 and 1280 wide. Index 0 is then 800, index 2 is 1280 and index 3 is
  // the first past the end.
  gfxtest::Knobs().display_modes = {{1280, 720}, {800, 600}, {1024, 768}, {1280, 720}};
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d_, nullptr);
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
  EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_A4R4G4B4, D3DFMT_A4R4G4B4, FALSE), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
  // Sorted, without repeats.
  ASSERT_EQ(d3d_->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 3u);
  D3DDISPLAYMODE m;
  ASSERT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &m), D3D_OK);
  EXPECT_EQ(m.Width, 800u);
  ASSERT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &m), D3D_OK);
  EXPECT_EQ(m.Width, 1280u);
  EXPECT_EQ(m.Height, 720u);
  EXPECT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 3, &m), D3DERR_INVALIDCALL);

  // The knobs are read at the time of the call: d3d_ was created before this change and still
  // answers by the new lists.
  gfxtest::Knobs().display_formats = {D3DFMT_R5G6B5};
  gfxtest::Knobs().texture_formats = {D3DFMT_A4R4G4B4};
  EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4), D3D_OK);
  // The mode list still has its entries, but X8R8G8B8 is no longer a display format, so the count
  // for it is zero.
  EXPECT_EQ(d3d_->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 0u);

  // The version passed next is the one accepted at the start of the test, so the null result comes
  // from the knob alone.
  gfxtest::Knobs().fail_direct3d = true;
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

TEST_F(DeviceTest, WindowedDeviceFillsInItsBackBufferAndFullScreenNeedsAMode) {
  gfxtest::Knobs().display_modes = {{1280, 720}};
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp;
  // Full screen takes the size as a request for a listed mode and does not round to a near one:
  // 1000x700 is refused, while 1280x720 matches the single entry.
  pp.Windowed = FALSE;
  pp.BackBufferWidth = 1000;
  pp.BackBufferHeight = 700;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x24, &pp, &device_), D3DERR_INVALIDCALL);
  pp.BackBufferWidth = 1280;
  pp.BackBufferHeight = 720;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x24, &pp, &device_), D3D_OK);
  IDirect3DSurface9* bb = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DSURFACE_DESC desc;
  bb->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 1280u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
  bb->Release();
  ReleaseDevice();

  // Windowed without a window and without a size has nothing to take the size from.
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS wp;
  wp.Windowed = TRUE;
  EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x24, &wp, &device_), D3DERR_INVALIDCALL);
  wp.BackBufferWidth = 320;
  wp.BackBufferHeight = 200;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x24, &wp, &device_), D3D_OK);
  // CreateDevice writes its choices back into the caller's structure: the test set neither the
  // format nor the count. The filled-in structure then serves for the next two calls.
  EXPECT_EQ(wp.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(wp.BackBufferCount, 1u);

  // Counted since the knobs were reset: two devices so far, so the fourth call fails.
  gfxtest::Knobs().failing_device_calls = {4};
  IDirect3DDevice9* other = nullptr;
  EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x24, &wp, &other), D3D_OK);
  other->Release();
  // Calls refused for their parameters do not use up a number. The test makes six calls: the two
  // refused ones are skipped, the two devices above are 1 and 2, `other` was 3 and this one is 4.
  EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x24, &wp, &other), D3DERR_NOTAVAILABLE);
  // Before the call `other` still held the address of the released device, so null here shows that
  // a failing call clears the output pointer.
  EXPECT_EQ(other, nullptr);
}

TEST_F(DeviceTest, TextureCreationHonoursCapsPoolsAndTheFaultKnob) {
  MakeDevice();
  // Gives back the result code alone and releases the texture at once, so that no check leaves a
  // resource behind for the next. The pointer starts null, which lets a failed creation skip the
  // release.
  auto create = [&](UINT w, UINT h, DWORD usage, D3DPOOL pool, D3DFORMAT f = D3DFMT_A8R8G8B8) {
    IDirect3DTexture9* t = nullptr;
    HRESULT hr = device_->CreateTexture(w, h, 1, usage, f, pool, &t, nullptr);
    if (t != nullptr) t->Release();
    return hr;
  };
  // 640 is not a power of two and the texture is not square, which the default caps allow. The
  // same arguments are refused below once the caps forbid it.
  EXPECT_EQ(create(1024, 640, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT), D3D_OK);
  // A render target has to be in the default pool; the refusals after it are for a zero width, a
  // width over the default maximum and a depth format.
  EXPECT_EQ(create(16, 16, D3DUSAGE_RENDERTARGET, D3DPOOL_MANAGED), D3DERR_INVALIDCALL);
  EXPECT_EQ(create(0, 16, 0, D3DPOOL_MANAGED), D3DERR_INVALIDCALL);
  EXPECT_EQ(create(4097, 16, 0, D3DPOOL_MANAGED), D3DERR_INVALIDCALL);
  EXPECT_EQ(create(16, 16, 0, D3DPOOL_MANAGED, D3DFMT_D16), D3DERR_INVALIDCALL);
  // Caps are read at each creation, so changing them after the device exists takes effect.
  // 1024x640 now breaks both rules, 512x256 has powers of two but is not square, and 256x256 meets
  // both.
  gfxtest::Knobs().caps.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
  EXPECT_EQ(create(1024, 640, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT), D3DERR_INVALIDCALL);
  EXPECT_EQ(create(512, 256, 0, D3DPOOL_MANAGED), D3DERR_INVALIDCALL);
  EXPECT_EQ(create(256, 256, 0, D3DPOOL_MANAGED), D3D_OK);
  // 1024x1024 is square and a power of two, so the new width limit is what refuses it.
  gfxtest::Knobs().caps.MaxTextureWidth = 512;
  EXPECT_EQ(create(1024, 1024, 0, D3DPOOL_MANAGED), D3DERR_INVALIDCALL);
  D3DCAPS9 caps;
  device_->GetDeviceCaps(&caps);
  EXPECT_EQ(caps.MaxTextureWidth, 512u);

  // Puts the caps back and starts the creation count afresh, so the numbers in the next line count
  // from here.
  gfxtest::ResetKnobs();
  gfxtest::Knobs().failing_creations = {2, 3};
  EXPECT_EQ(create(16, 16, 0, D3DPOOL_SYSTEMMEM), D3D_OK);
  EXPECT_EQ(create(16, 16, 0, D3DPOOL_SYSTEMMEM), D3DERR_OUTOFVIDEOMEMORY);
  IDirect3DSurface9* s = nullptr;
  // Textures and plain surfaces share one count, and a failed creation uses up its number: texture
  // 1 succeeds, texture 2 fails, this surface is 3 and fails, and the texture after it is 4 and
  // succeeds.
  EXPECT_EQ(device_->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(create(16, 16, 0, D3DPOOL_SYSTEMMEM), D3D_OK);
}

TEST_F(DeviceTest, ReferenceCountsFollowBindingsAndSurfaceLevels) {
  MakeDevice();
  IDirect3DTexture9* t = MakeSolidTexture(8, 8, 0xFFFFFFFF);
  t->AddRef();
  // Release returns the count that is left. The checks below read the count by an AddRef, whose
  // result is one higher than before, followed by a Release that undoes it.
  EXPECT_EQ(t->Release(), 1u);
  device_->SetTexture(0, t);
  device_->SetTexture(1, t);
  // The test's own reference and one for each of the two stages make 3, and this AddRef makes 4.
  EXPECT_EQ(t->AddRef(), 4u);
  t->Release();
  // A level shares the texture's count.
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
  EXPECT_EQ(t->AddRef(), 5u);
  t->Release();
  // Releasing the level returns the texture's count: 4 with the level held, 3 without it.
  EXPECT_EQ(level->Release(), 3u);
  EXPECT_EQ(t->GetSurfaceLevel(1, &level), D3DERR_INVALIDCALL);
  // Rebinding the same texture keeps the count.
  device_->SetTexture(0, t);
  EXPECT_EQ(t->AddRef(), 4u);
  t->Release();
  device_->SetTexture(0, nullptr);
  device_->SetTexture(1, nullptr);
  // Both stages have to be unbound first; with a binding left the count would not reach zero here.
  EXPECT_EQ(t->Release(), 0u);

  // The device holds a render-target texture while it is the target.
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr), D3D_OK);
  IDirect3DSurface9* rt_level = nullptr;
  rt->GetSurfaceLevel(0, &rt_level);
  IDirect3DSurface9* bb = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  ASSERT_EQ(device_->SetRenderTarget(0, rt_level), D3D_OK);
  // Creation, the level and the render-target binding made 3, so 2 are left: the test's `rt` and
  // the device's hold on its target.
  EXPECT_EQ(rt_level->Release(), 2u);
  IDirect3DSurface9* current = nullptr;
  device_->GetRenderTarget(0, &current);
  // The level was released above, but the pointer can still be compared because the binding keeps
  // the texture alive. GetRenderTarget gives the same object and adds a reference, which the next
  // line returns.
  EXPECT_EQ(current, rt_level);
  current->Release();
  // The device has to let go of the texture before the last Release below can bring it to zero.
  ASSERT_EQ(device_->SetRenderTarget(0, bb), D3D_OK);
  EXPECT_EQ(bb->Release(), 0u);  // the device's own reference is not counted
  EXPECT_EQ(rt->Release(), 0u);
  // A texture that is not a render target cannot be the target.
  IDirect3DTexture9* plain = MakeSolidTexture(4, 4, 0);
  IDirect3DSurface9* plain_level = nullptr;
  plain->GetSurfaceLevel(0, &plain_level);
  EXPECT_EQ(device_->SetRenderTarget(0, plain_level), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  plain_level->Release();
  plain->Release();
}

TEST_F(DeviceTest, ResourcesOutliveTheirDevice) {
  MakeDevice();
  IDirect3DTexture9* t = MakeSolidTexture(4, 4, 0xFF00FF00);
  IDirect3DSurface9* bb = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  // Zero although a texture and the back buffer are still held: resources do not add to the
  // device's count.
  EXPECT_EQ(device_->Release(), 0u);
  // The device is gone, so the fixture must not be left with a pointer to it.
  device_ = nullptr;
  D3DLOCKED_RECT lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // The pixels are still readable, so the texture's storage does not depend on the device.
  EXPECT_EQ(*static_cast<uint32_t*>(lr.pBits), 0xFF00FF00u);
  t->UnlockRect(0);
  EXPECT_EQ(t->Release(), 0u);
  D3DSURFACE_DESC desc;
  EXPECT_EQ(bb->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(bb->Release(), 0u);
}

TEST_F(DeviceTest, LocksFollowThePoolRules) {
  MakeDevice();
  // Which pool and usage may be locked. In the default pool it takes the dynamic usage; a render
  // target there stays closed to locks.
  struct Case {
    D3DPOOL pool;
    DWORD usage;
    bool lockable;
  } cases[] = {{D3DPOOL_SYSTEMMEM, 0, true},
               {D3DPOOL_MANAGED, 0, true},
               {D3DPOOL_DEFAULT, 0, false},
               {D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, false},
               {D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, true}};
  for (const Case& c : cases) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device_->CreateTexture(10, 6, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0) == D3D_OK, c.lockable) << c.pool << " " << c.usage;
    if (c.lockable) {
      // Ten pixels of four bytes with no padding, which the index arithmetic below relies on.
      EXPECT_EQ(lr.Pitch, 40);
      EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
      EXPECT_EQ(t->UnlockRect(0), D3D_OK);
      // The texture is 10 by 6 and right and bottom are exclusive. `inside` may therefore end at
      // 6, `outside` passes the right edge with 11, and `empty` has no width because left and
      // right are both 3.
      RECT inside{2, 1, 5, 6}, outside{2, 1, 11, 6}, empty{3, 3, 3, 4};
      ASSERT_EQ(t->LockRect(0, &lr, &inside, 0), D3D_OK);
      // The pointer is at the rectangle's first pixel; the pitch is the whole row's.
      static_cast<uint32_t*>(lr.pBits)[0] = 0x12345678;
      t->UnlockRect(0);
      ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
      // Pixel (2, 1), the top left corner of `inside`: one row of 10 plus 2 is index 12.
      EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[1 * 10 + 2], 0x12345678u);
      t->UnlockRect(0);
      EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
      EXPECT_EQ(t->LockRect(0, &lr, &empty, 0), D3DERR_INVALIDCALL);
    }
    // Reached with nothing locked in either case: each successful lock above was undone, and a
    // refused lock leaves nothing to undo.
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
    t->Release();
  }
  IDirect3DSurface9* bb = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(bb->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  bb->Release();
}

TEST_F(DeviceTest, CopiesBetweenSurfaces) {
  MakeDevice(32, 16);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0);
  // The corners are x 4 to 8 and y 2 to 6, the far ones exclusive. The green block thus covers
  // columns 4 to 7 and rows 2 to 5, and the samples below are chosen around it.
  D3DRECT r{4, 2, 8, 6};
  device_->Clear(1, &r, D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0);
  IDirect3DSurface9* bb = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);

  // GetRenderTargetData: the back buffer (alpha reads 255) into system memory.
  IDirect3DSurface9* capture = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(32, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &capture, nullptr), D3D_OK);
  ASSERT_EQ(device_->GetRenderTargetData(bb, capture), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(capture->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  auto* px = static_cast<uint32_t*>(lr.pBits);
  EXPECT_EQ(px[0], 0xFFFF0000u);
  // Pixel (5, 3) lies inside the green block. The clear colours had alpha 0, which the back buffer
  // does not keep.
  EXPECT_EQ(px[3 * 32 + 5], 0xFF00FF00u);
  capture->UnlockRect();
  IDirect3DSurface9* small = nullptr;
  device_->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr);
  // The height matches but the width does not: the copy does not scale or crop.
  EXPECT_EQ(device_->GetRenderTargetData(bb, small), D3DERR_INVALIDCALL);
  small->Release();

  // StretchRect into a render-target texture: point sampling, rectangles not clipped.
  IDirect3DTexture9* rt = nullptr;
  device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr);
  IDirect3DSurface9* level = nullptr;
  rt->GetSurfaceLevel(0, &level);
  // A known colour under the copy shows that pixels outside the destination rectangle are left
  // alone.
  ASSERT_EQ(device_->ColorFill(level, nullptr, 0x11223344), D3D_OK);
  // `src` is 4 by 4 and `dst` 8 by 4, so the green block is doubled in width. `bad` ends at column
  // 33 of a 32-wide surface and is refused instead of being cut.
  RECT src{4, 2, 8, 6}, dst{0, 0, 8, 4}, bad{30, 0, 33, 4};
  ASSERT_EQ(device_->StretchRect(bb, &src, level, &dst, D3DTEXF_NONE), D3D_OK);
  EXPECT_EQ(device_->StretchRect(bb, &bad, level, &dst, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->StretchRect(bb, &src, capture, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);  // system memory
  std::vector<uint32_t> got;
  int w, h;
  gfxtest::ReadPixels(level, &got, &w, &h);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(got[y * 16 + x], x < 8 && y < 4 ? 0xFF00FF00u : 0x11223344u) << x << "," << y;
  // Shrinking by 4 takes the source pixel under each target pixel's centre: target x
  // reads source 4x + 2.
  RECT whole{0, 0, 32, 16}, quarter{0, 0, 8, 4};
  // The linear filter is asked for but the nearest source pixel is still taken. Target (1, 0)
  // reads (6, 2), on the top row of the green block, where a linear filter would mix in red from
  // the row above.
  ASSERT_EQ(device_->StretchRect(bb, &whole, level, &quarter, D3DTEXF_LINEAR), D3D_OK);
  gfxtest::ReadPixels(level, &got, &w, &h);
  EXPECT_EQ(got[0 * 16 + 1], 0xFF00FF00u);  // source (6, 2)
  EXPECT_EQ(got[1 * 16 + 1], 0xFFFF0000u);  // source (6, 6)
  EXPECT_EQ(got[0 * 16 + 0], 0xFFFF0000u);  // source (2, 2)
  level->Release();
  rt->Release();

  // UpdateTexture: system memory into the default pool, same size and format only.
  IDirect3DTexture9* sys = MakeSolidTexture(8, 8, 0x80402010, D3DPOOL_SYSTEMMEM);
  IDirect3DTexture9* def = nullptr;
  device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &def, nullptr);
  IDirect3DTexture9* other = nullptr;
  device_->CreateTexture(8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &other, nullptr);
  EXPECT_EQ(device_->UpdateTexture(sys, def), D3D_OK);
  EXPECT_EQ(device_->UpdateTexture(sys, other), D3DERR_INVALIDCALL);
  // Source and destination swapped: the sizes and formats agree, so the pools are what refuse it.
  EXPECT_EQ(device_->UpdateTexture(def, sys), D3DERR_INVALIDCALL);
  IDirect3DSurface9* def_level = nullptr;
  def->GetSurfaceLevel(0, &def_level);
  gfxtest::ReadPixels(def_level, &got, &w, &h);
  // The last pixel of the 8 by 8 level, so the copy reached the end.
  EXPECT_EQ(got[63], 0x80402010u);
  def_level->Release();
  // Textures and surfaces are released alike through their common base interface.
  for (IUnknown* u : std::initializer_list<IUnknown*>{sys, def, other, capture, bb}) u->Release();
}

// Whole clears are written out only where a draw does not store over them; whatever reads
// the pixels sees the clear everywhere else.
TEST_F(DeviceTest, ClearsShowWhereverNothingWasDrawnOverThem) {
  MakeDevice(32, 16);
  ApplyDefaultStates();
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr), D3D_OK);
  IDirect3DSurface9* level = nullptr;
  rt->GetSurfaceLevel(0, &level);
  ASSERT_EQ(device_->ColorFill(level, nullptr, 0xFF336699), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
  // One and zero make a draw replace what is under it, the case in which a clear need not be
  // written out first.
  SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
  // Colour and alpha both come from the texture, so the quads carry the fill colour 0xFF336699
  // whatever their own colour is.
  SetStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  device_->SetTexture(0, rt);  // drawn from while its fill is still kept back
  DrawQuad(10, 4, 18, 12, 0xFFFFFFFF);
  // Columns 18 and 19 on rows 4 to 7 lie between the two quads and must still show the clear.
  DrawQuad(20, 4, 24, 8, 0xFFFFFFFF);  // a gap of two columns on the same rows
  device_->SetTexture(0, nullptr);
  SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  DrawQuad(0, 14, 4, 16, 0x80FFFFFF);  // a blend reads the clear under it
  auto bb = BackBuffer();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      bool drawn = (x >= 10 && x < 18 && y >= 4 && y < 12) || (x >= 20 && x < 24 && y >= 4 && y < 8);
      // The blended corner weighs white by 128/255 and the clear by 127/255. For red 0x10 that is
      // 128 + 8 = 136, or 0x88; green 0x20 gives 0x90 and blue 0x30 gives 0x98.
      uint32_t want = drawn ? 0xFF336699u : (x < 4 && y >= 14 ? 0xFF889098u : 0xFF102030u);
      ASSERT_EQ(bb[y * 32 + x], want) << x << "," << y;
    }
  }
  level->Release();
  rt->Release();
}

TEST_F(DeviceTest, ResetRefusesWhileDefaultPoolResourcesLiveAndRestoresDefaults) {
  MakeDevice();
  D3DPRESENT_PARAMETERS pp;
  pp.Windowed = TRUE;
  pp.BackBufferWidth = 48;
  pp.BackBufferHeight = 32;
  // With an automatic depth buffer the default of D3DRS_ZENABLE is on, which is why the check
  // after the reset expects 1.
  pp.EnableAutoDepthStencil = TRUE;

  // A managed texture bound to a stage does not stop a reset; the reset unbinds it.
  IDirect3DTexture9* managed = MakeSolidTexture(4, 4, 0);
  device_->SetTexture(2, managed);
  // This state and the three after it are moved off their defaults, so that the checks after the
  // reset show them being restored.
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device_->SetFVF(kFvf1);

  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr), D3D_OK);
  IDirect3DSurface9* surf = nullptr;
  device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &surf, nullptr);
  IDirect3DSurface9* bb = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);

  // Three things stand in the way: the render-target texture, the default-pool surface and the
  // reference to the back buffer. They are removed one after another, with a refused reset
  // between.
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);  // a failed reset leaves it waiting
  device_->SetTexture(0, rt);
  rt->Release();  // only the stage binding keeps it now
  surf->Release();
  // The test has given up its own references to the texture and the surface, but a texture kept
  // alive by a stage still counts as a live default-pool resource. The reset does not unbind it to
  // get past that.
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
  device_->SetTexture(0, nullptr);  // the texture goes
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);  // the back-buffer reference is still out
  bb->Release();
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);

  DWORD v = 0;
  device_->GetRenderState(D3DRS_SRCBLEND, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_ONE));
  device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, 0u);
  device_->GetRenderState(D3DRS_ZENABLE, &v);
  // On because the parameters asked for an automatic depth buffer.
  EXPECT_EQ(v, 1u);
  device_->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  // The defaults differ by stage: stage 1 is off, while stage 0 selects its first argument, as the
  // next check shows for alpha.
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
  device_->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_SELECTARG1));
  device_->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
  device_->GetFVF(&v);
  EXPECT_EQ(v, 0u);
  // Starts as a non-null pointer, so that null afterwards proves GetTexture wrote it.
  IDirect3DBaseTexture9* bound = managed;
  device_->GetTexture(2, &bound);
  EXPECT_EQ(bound, nullptr);
  // Zero shows that the reset also gave back the reference the stage held.
  EXPECT_EQ(managed->Release(), 0u);
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DSURFACE_DESC desc;
  bb->GetDesc(&desc);
  // The new back buffer has the size passed to Reset.
  EXPECT_EQ(desc.Width, 48u);
  EXPECT_EQ(desc.Height, 32u);
  bb->Release();
}

TEST_F(DeviceTest, SimulatedLossReportsLostThenNotResetUntilReset) {
  MakeDevice();
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  gfxtest::SimulateDeviceLoss(device_);
  D3DPRESENT_PARAMETERS pp;
  pp.Windowed = TRUE;
  pp.BackBufferWidth = 64;
  pp.BackBufferHeight = 64;
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Reset(&pp), D3DERR_DEVICELOST);  // not yet resettable
  // Polling moves the loss along: the first call after it reports the device lost, and from the
  // second on it reports that a reset is needed. The Reset above came before any poll and was
  // refused, so a caller has to poll before it resets.
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // The Present before the loss and the one after the reset. The refused one is not counted, and
  // the count lives through the reset.
  EXPECT_EQ(gfxtest::PresentedFrames(device_), 2);
}

TEST_F(DeviceTest, SceneBracketsAndArgumentChecks) {
  MakeDevice();
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  // Frames cannot be presented while a scene is open.
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  QuadVertex v[4] = {};
  device_->SetFVF(kFvf1);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(QuadVertex)), D3DERR_INVALIDCALL);
  // A stride of 16 bytes is too small for the vertex that the FVF describes.
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 16), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, sizeof(QuadVertex)), D3DERR_INVALIDCALL);
  // The same call with a proper stride and data succeeds, so the two refusals above come from the
  // one argument each of them changed.
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(QuadVertex)), D3D_OK);
  device_->SetFVF(0x142);  // untransformed positions
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(QuadVertex)), D3DERR_INVALIDCALL);
  // The stages are 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(device_->SetTexture(4, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 1), D3DERR_INVALIDCALL);
  // A count of one rectangle without an array to read it from.
  EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  // The refused calls did not close the scene, so it can still be ended here.
  EXPECT_EQ(device_->EndScene(), D3D_OK);
}

TEST_F(DeviceTest, RecorderWritesCallsInOrderWithTheirArguments) {
  MakeDevice();
  // Created before the recording starts, so its creation is not among the calls.
  IDirect3DTexture9* t = MakeSolidTexture(4, 4, 0);
  gfxtest::StartRecording();
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetTexture(0, t);
  device_->SetTexture(0, nullptr);
  // The flags are recorded as their combined number, 1 | 2 = 3, the colour in hexadecimal and the
  // depth 1.0f as 1.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  auto calls = gfxtest::StopRecording();
  device_->SetFVF(kFvf1);  // after the recording ends
  // State names appear as numbers: D3DRS_SRCBLEND is 19 and D3DBLEND_SRCALPHA is 5. The texture's
  // name is asked for instead of being written out, so the test does not depend on how names are
  // made.
  std::vector<std::string> want = {"SetRenderState(19, 5)", "SetTexture(0, " + gfxtest::NameOf(t) + ")",
                                   "SetTexture(0, null)", "Clear(0, null, 3, 0xFF000000, 1, 0)"};
  EXPECT_EQ(calls, want);
  // Without this, a texture named "null" would let a bound and an unbound stage look the same in
  // the record.
  EXPECT_NE(gfxtest::NameOf(t), "null");
  t->Release();
}

}  // namespace
}  // namespace kirto::platform::testgfx
