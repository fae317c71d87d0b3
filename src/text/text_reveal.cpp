// The text reveal: each box's characters appear one after another, each fading in over a
// few frames, on a clock that the frame composition advances.
#include <algorithm>

#include "save/system_settings.h"
#include "text/glyph_atlas.h"
#include "text/text_box.h"
#include "text/text_box_internal.h"

namespace kirto {

namespace {

int32_t TextMode() {
  return static_cast<int32_t>((GetSystemSettings().configFlags & kConfigRevealPresetMask) >> kConfigRevealPresetShift);
}

void ShowAt(GlyphSprite* sprite, int32_t alpha) { SetGlyphSpriteAlpha(sprite, alpha, alpha, alpha, alpha); }

// The alpha of a glyph p frames into a fade, rounded to nearest; 255 without a fade or
// outside 0..255.
int32_t FadeAlpha(int32_t p, int32_t box_alpha, int32_t fade) {
  if (fade == 0) return 255;
  // Both sides are doubled so that adding fade before the division rounds to nearest: p 1, alpha
  // 255 and fade 2 give (510 + 2) / 4 = 128. The product is widened first so it cannot overflow 32
  // bits.
  int64_t twice = 2 * static_cast<int64_t>(p) * box_alpha;
  int64_t a = (twice + fade) / (2 * static_cast<int64_t>(fade));
  // Division truncates toward zero, so a negative product is rounded by magnitude and the sign put
  // back.
  if (twice < 0) a = -((-twice + fade) / (2 * static_cast<int64_t>(fade)));
  return a < 0 || a > 255 ? 255 : static_cast<int32_t>(a);
}

// One entry's frame; true when it is done.
bool StepEntry(RevealEntry& e, const TextReveal& r, int32_t box_alpha) {
  // Progress is 0 while waiting, counts up from 1 during the fade, and is -1 once done.
  if (e.progress == -1) return true;
  if (e.progress == 0) {
    // The frame that reaches the start only arms the entry; its first alpha is set on the next
    // one.
    if (e.start <= r.elapsed) e.progress = 1;
    return false;
  }
  ShowAt(e.sprite, FadeAlpha(e.progress, box_alpha, r.fade));
  // The last step has p equal to fade, which lands on the box alpha; a fade of 0 finishes on its
  // first step.
  if (e.progress >= r.fade) {
    e.progress = -1;
    return true;
  }
  ++e.progress;
  return false;
}

void StepReveal(TextBox* box) {
  TextReveal& r = box->reveal;
  // The text stays as it is while the countdown runs. At zero every entry is hidden and set
  // waiting again with its old start, and running stays set, so the next call replays the reveal.
  if (r.restartCountdown != 0) {
    if (--r.restartCountdown == 0) {
      for (int32_t i = 0; i < r.glyphCount; ++i) {
        r.glyphs[static_cast<size_t>(i)].progress = 0;
        ShowAt(r.glyphs[static_cast<size_t>(i)].sprite, 0);
      }
      for (int32_t i = 0; i < r.rubyCount; ++i) {
        r.ruby[static_cast<size_t>(i)].progress = 0;
        ShowAt(r.ruby[static_cast<size_t>(i)].sprite, 0);
      }
      r.elapsed = 0;
    }
    return;
  }
  int32_t done = 0;
  for (int32_t i = 0; i < r.glyphCount; ++i) done += StepEntry(r.glyphs[static_cast<size_t>(i)], r, box->alpha) ? 1 : 0;
  for (int32_t i = 0; i < r.rubyCount; ++i) done += StepEntry(r.ruby[static_cast<size_t>(i)], r, box->alpha) ? 1 : 0;
  // Finished entries are counted again each frame, so the totals match only when none is waiting
  // or fading; a box without entries stops at once.
  if (done == r.glyphCount + r.rubyCount) {
    r.running = 0;
  } else {
    r.elapsed += r.tick;
  }
}

}  // namespace

bool IsTextRevealEnabled() { return TextMode() != 0 || GetSystemSettings().revealSpeed != 0; }

void ChooseTextRevealParameters(TextReveal* r) {
  int32_t s = GetSystemSettings().revealSpeed;
  switch (TextMode()) {
    case 0:
      if (s == 0) {
        r->step = r->tick = r->fade = 0;
      } else {
        // Glyph starts lie step apart and the clock gains tick a frame. Speed 70 gives step 30,
        // tick 20 and fade 5, a glyph every 1.5 frames; speed 95 gives 5, 10 and 2, two glyphs a
        // frame.
        int32_t t = 100 - s;
        if (t > 10 || t < 0) t = 10;
        r->step = 100 - s;
        r->tick = 2 * t;
        r->fade = t / 2;
      }
      break;
    case 1: r->step = 3, r->tick = 2, r->fade = 2; break;
    case 2: r->step = 3, r->tick = 6, r->fade = 1; break;
    case 3: r->step = 1, r->tick = 6, r->fade = 1; break;
    default: break;
  }
}

void ResetTextReveal(TextReveal* r) {
  std::fill(r->glyphs.begin(), r->glyphs.end(), RevealEntry{});
  std::fill(r->ruby.begin(), r->ruby.end(), RevealEntry{});
  r->glyphCount = r->rubyCount = 0;
  r->nextStart = r->elapsed = 0;
  r->running = 0;
  r->restartCountdown = 0;
  ChooseTextRevealParameters(r);
}

void AddRevealGlyph(TextBox* box, GlyphSprite* sprite) {
  TextReveal& r = box->reveal;
  // A glyph past capacity is not tracked and takes no time on the clock.
  if (r.glyphCount >= r.capacity) return;
  r.glyphs[static_cast<size_t>(r.glyphCount++)] = RevealEntry{sprite, r.nextStart, 0};
  r.nextStart += r.step;
}

// Ruby takes its start from the caller and leaves nextStart alone, so it never delays the text.
void AddRevealRuby(TextBox* box, GlyphSprite* sprite, int32_t start) {
  TextReveal& r = box->reveal;
  if (r.rubyCount >= r.capacity) return;
  r.ruby[static_cast<size_t>(r.rubyCount++)] = RevealEntry{sprite, start, 0};
}

void RemoveRevealGlyph(TextBox* box, GlyphSprite* sprite) {
  TextReveal& r = box->reveal;
  int32_t k = 0;
  while (k < r.glyphCount && r.glyphs[static_cast<size_t>(k)].sprite != sprite) ++k;
  if (k == r.glyphCount) return;
  // Only the sprites move down; starts and progress stay with their slots, which keeps the spacing
  // even. With starts 0, 3, 6, removing the second glyph gives the third start 3, and nextStart
  // falls from 9 to 6.
  for (int32_t j = k; j + 1 < r.glyphCount; ++j) r.glyphs[static_cast<size_t>(j)].sprite = r.glyphs[static_cast<size_t>(j + 1)].sprite;
  r.glyphs[static_cast<size_t>(r.glyphCount - 1)] = RevealEntry{};
  r.nextStart -= r.step;
  --r.glyphCount;
}

void StartTextReveal(TextBox* box) {
  if (box == nullptr) return;
  TextReveal& r = box->reveal;
  for (int32_t i = 0; i < r.glyphCount; ++i) {
    // Only waiting entries are hidden, so glyphs already fading or shown keep their alpha when
    // more text is started.
    if (r.glyphs[static_cast<size_t>(i)].progress == 0) ShowAt(r.glyphs[static_cast<size_t>(i)].sprite, 0);
  }
  for (int32_t i = 0; i < r.rubyCount; ++i) {
    if (r.ruby[static_cast<size_t>(i)].progress == 0) ShowAt(r.ruby[static_cast<size_t>(i)].sprite, 0);
  }
  r.running = 1;
}

void FinishTextReveal(TextBox* box) {
  TextReveal& r = box->reveal;
  for (int32_t i = 0; i < r.glyphCount; ++i) {
    ShowAt(r.glyphs[static_cast<size_t>(i)].sprite, box->alpha);
    r.glyphs[static_cast<size_t>(i)].progress = -1;
  }
  for (int32_t i = 0; i < r.rubyCount; ++i) {
    ShowAt(r.ruby[static_cast<size_t>(i)].sprite, box->alpha);
    r.ruby[static_cast<size_t>(i)].progress = -1;
  }
  // The clock catches up with nextStart, so a glyph added afterwards is due at once.
  r.elapsed = r.nextStart;
  r.running = 0;
  r.restartCountdown = 0;
}

void FinishAllTextReveals() {
  for (int i = 0; i < TextBoxCount(); ++i) FinishTextReveal(TextBoxAt(i));
}

int IsTextRevealRunning() {
  for (int i = 0; i < TextBoxCount(); ++i) {
    if (TextBoxAt(i)->reveal.running) return 1;
  }
  return 0;
}

void UpdateTextReveals() {
  bool enabled = IsTextRevealEnabled();
  for (int i = 0; i < TextBoxCount(); ++i) {
    TextBox* box = TextBoxAt(i);
    // A hidden box's reveal stands still and goes on from the same point once visible.
    if (!box->visible) continue;
    if (box->reveal.running) {
      StepReveal(box);
    } else if ((box->flags & kTextBoxRepeatReveal) && enabled) {
      // Setting running sends the following frames through the countdown in StepReveal, so the
      // wait also counts as a running reveal.
      box->reveal.restartCountdown = kRevealRestartFrames;
      box->reveal.running = 1;
    }
  }
}

}  // namespace kirto
