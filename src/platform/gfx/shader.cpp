/*
 * Turns ps_1_1 pixel shaders into checked programs and runs them over rows of pixels.
 * ShaderBuilder takes constants, then texture reads, then arithmetic, and refuses whatever the
 * evaluator could not run; DecodeProgram feeds it from a token stream and EncodeProgram writes
 * such a stream back. Finish compares the result with seven known programs and notes the kernel of
 * a match. RunShaderKernel runs that kernel, four pixels at a time under SSE2 and singly for the
 * rest, and returns false for a program without one, which RunShaderGeneral can interpret. The
 * evaluator, scalar kernels and SSE2 kernels must keep the same float operations in the same
 * order, or their pixels drift apart.
 */
#include "platform/gfx/shader.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kirto::platform::gfx {

// The size 7 is repeated in KnownPrograms, which fills its array by index from this table. An
// entry's kernel needs a case in RunKernelScalar, because RunShaderKernel does not look at that
// function's result; a case in RunKernelSimd is optional, since its default leaves the whole row
// to the scalar form.
const KnownShaderText kKnownShaderTexts[7] = {
    {ShaderKernel::kTwoTexture, "ps_1_1 \ntex t0 \ntex t1 \nmov r1, t1 \nlrp r0, v0, t0, r1 \n"},
    {ShaderKernel::kFourTexture,
     "ps_1_1 \ntex t0 \ntex t1 \ntex t2 \ntex t3 \nmov r0.rgb, v0 \nmov r0.a,   t0 \nmad_sat r0.a,   t1, v0, r0 \n"
     "mad_sat r0.a,   t2, v0, r0 \nmad_sat r0.a,   t3, v0, r0 \nmul r0.a, r0, v0 \n"},
    {ShaderKernel::kPremultiplied, "ps_1_1 \ntex t0 \nmul r1, v0, t0 \nmul r0, t0, r1.a \n"},
    {ShaderKernel::kInverted,
     "ps_1_1 \ndef c0, 1.00f, 1.00f, 1.00f, 1.00f \ntex t0 \nsub r0, c0, t0 \nmul r1, v0, t0 \nmul r0, r0, r1.a \n"
     "mov r0.a, r1 \nsub r0.rgb, c0, r0 \n"},
    {ShaderKernel::kMonochrome,
     "ps_1_1 \ndef c0, 0.299f, 0.584f, 0.114f, 1.00f \ntex t0 \ndp3_sat r0.rgb, c0, t0 \nmov r0.a, t0.a \n"},
    {ShaderKernel::kSepia,
     "ps_1_1 \ndef c0, 0.299f, 0.587f, 0.114f, 0.000f \ndef c1, 0.000f, 0.000f, 0.000f, -0.200f \n"
     "def c2, 0.000f, 0.000f, 0.000f, 0.100f \ndef c3, 0.000f, -0.344f, 1.722f, 0.000f \n"
     "def c4, 1.402f, -0.714f, 0.000f, 0.000f \ntex t0 \ndp3_sat r0.rgba, c0, t0 \nmad r0, c1.a, c3, r0 \n"
     "mad r0, c2.a, c4, r0 \n"},
    {ShaderKernel::kAdditive, "ps_1_1 \ntex t0 \nadd_sat r0, t0, v0 \nmov r0.a,   t0 \n"},
};

namespace {

// The operands an arithmetic instruction reads after its destination, or -1 for anything else, def
// and tex included. DecodeProgram takes this as the number of source tokens to read, and the
// evaluator's array of three sources relies on 3 being the largest answer.
int SourceCount(uint16_t op) {
  switch (op) {
    case kOpMov:
      return 1;
    case kOpAdd:
    case kOpSub:
    case kOpMul:
    case kOpDp3:
      return 2;
    case kOpMad:
    case kOpLrp:
      return 3;
    default:
      return -1;
  }
}

// Equality of everything that decides a program's pixels; the kernel field is left out, since this
// comparison is what finds it.
bool SameProgram(const ShaderProgram& a, const ShaderProgram& b) {
  if (a.textures != b.textures || a.code.size() != b.code.size()) return false;
  // Compares bits, not values: constants that differ in the last place, or 0 against -0, make
  // different programs.
  if (std::memcmp(a.constants, b.constants, sizeof a.constants) != 0) return false;
  for (size_t i = 0; i < a.code.size(); ++i) {
    const ShaderInstr& x = a.code[i];
    const ShaderInstr& y = b.code[i];
    if (x.op != y.op || x.saturate != y.saturate || x.dest != y.dest || x.mask != y.mask || x.count != y.count)
      return false;
    // Slots past the operand count are not compared, so whatever they hold cannot prevent a match.
    for (int k = 0; k < x.count; ++k) {
      if (x.src[k].type != y.src[k].type || x.src[k].index != y.src[k].index || x.src[k].alpha != y.src[k].alpha)
        return false;
    }
  }
  return true;
}

// The programs of the known texts, assembled once.
const std::array<ShaderProgram, 7>& KnownPrograms() {
  static std::array<ShaderProgram, 7> programs;
  static std::once_flag once;
  // call_once lets several threads ask at the same time: one assembles and the others wait until
  // the array is complete.
  std::call_once(once, [] {
    for (size_t i = 0; i < programs.size(); ++i) {
      std::string error;
      const char* text = kKnownShaderTexts[i].text;
      AssembleShaderText(text, std::strlen(text), &programs[i], &error, false);
      // The kernel is set here from the table. Recognising these programs by RecogniseKernel
      // instead would call KnownPrograms again while its call_once is still running.
      programs[i].kernel = kKnownShaderTexts[i].kernel;
    }
  });
  return programs;
}

// A program that differs from the known ones in a single instruction or constant bit gets kNone,
// and then runs through the evaluator instead of a kernel.
ShaderKernel RecogniseKernel(const ShaderProgram& program) {
  for (const ShaderProgram& known : KnownPrograms()) {
    if (SameProgram(program, known)) return known.kernel;
  }
  return ShaderKernel::kNone;
}

constexpr DWORD kRegisterBit = 0x80000000u;
// A swizzle holds two bits per channel, r lowest: 0xE4 is 3, 2, 1, 0 from the top, each channel
// from itself, and 0xFF is 3 four times, alpha into all channels.
constexpr DWORD kSwizzleIdentity = 0xE4;
constexpr DWORD kSwizzleAlpha = 0xFF;
// The value 1 in the four-bit modifier field at bits 20 to 23, which DecodeProgram reads back as a
// number.
constexpr DWORD kSaturateBit = 1u << 20;

// The type goes into bits 28 to 30 below the marker bit: type 2 with index 3 gives 0x80000000 |
// 0x20000000 | 3 = 0xA0000003. Callers add the mask or swizzle from bit 16 up.
DWORD RegisterToken(uint8_t type, uint8_t index) {
  return kRegisterBit | static_cast<DWORD>(type) << 28 | static_cast<DWORD>(index);
}

}  // namespace

// As with the other builder calls, an empty string means success and anything else is the reason
// for refusal. Components are stored as they are checked, so a refusal at the third leaves the
// first two written; DecodeProgram gives up its builder at the first refusal.
std::string ShaderBuilder::Def(int index, const float values[4]) {
  if (arithmetic_seen_ || program_.textures != 0) return "def must come before the other instructions";
  if (index < 0 || index >= kMaxConsts) return "constant register out of range";
  if (consts_defined_ & (1u << index)) return "constant register defined twice";
  for (int i = 0; i < 4; ++i) {
    // Has to come before the clamp: fmax of a NaN and -1 returns -1, so a NaN would pass as an
    // ordinary constant, and an infinity would become 1 or -1.
    if (!std::isfinite(values[i])) return "constant is not a finite number";
    // ps_1_x keeps constants in [-1, 1].
    program_.constants[index][i] = std::fmin(std::fmax(values[i], -1.0f), 1.0f);
  }
  // One bit per register, set only after all four values are stored; it is what catches a second
  // def of the same register.
  consts_defined_ |= static_cast<uint8_t>(1u << index);
  return {};
}

// The bit set here has two readers: Arithmetic refuses to read a texture register without it, and
// the evaluator fetches a sample for the registers that have it. Register t0 reads from tex[0], t1
// from tex[1], and so on.
std::string ShaderBuilder::Tex(int index) {
  if (arithmetic_seen_) return "tex must come before the arithmetic instructions";
  if (index < 0 || index >= kMaxTextures) return "texture register out of range";
  if (program_.textures & (1u << index)) return "texture register sampled twice";
  program_.textures |= static_cast<uint8_t>(1u << index);
  return {};
}

// All checks come before the first change of state, so a refused instruction leaves the builder as
// it was. They are also what lets RunShaderGeneral index its registers and constants without
// testing ranges again.
std::string ShaderBuilder::Arithmetic(const ShaderInstr& instr) {
  int count = SourceCount(instr.op);
  if (count < 0) return "instruction not supported";
  if (instr.count != count) return "wrong number of operands";
  if (program_.code.size() >= static_cast<size_t>(kMaxArithmetic)) return "too many arithmetic instructions";
  if (instr.dest >= kMaxTemps) return "destination must be r0 or r1";
  if (instr.mask != kMaskAll && instr.mask != kMaskRgb && instr.mask != kMaskAlpha) return "write mask not supported";
  for (int k = 0; k < count; ++k) {
    const ShaderSource& s = instr.src[k];
    switch (s.type) {
      case kRegTemp:
        if (s.index >= kMaxTemps) return "temporary register out of range";
        // Tracked per register, not per channel: after a write to r0.a alone, r0 may be read in
        // full, and its colour is then the 0 the evaluator starts each pixel with. The
        // destination's bit is set after this loop, so an instruction cannot count its own write
        // as the earlier one.
        if (!(temps_written_ & (1u << s.index))) return "temporary register read before it is written";
        break;
      case kRegInput:
        if (s.index != 0) return "only the input register v0 is supported";
        break;
      case kRegConst:
        if (s.index >= kMaxConsts) return "constant register out of range";
        break;
      case kRegTexture:
        if (s.index >= kMaxTextures) return "texture register out of range";
        if (!(program_.textures & (1u << s.index))) return "texture register read without tex";
        break;
      default:
        return "register type not supported";
    }
  }
  arithmetic_seen_ = true;
  temps_written_ |= static_cast<uint8_t>(1u << instr.dest);
  program_.code.push_back(instr);
  // Writing alpha alone, a component-wise instruction reads only the sources' alpha: the
  // replicate swizzle changes nothing there, so "t0" and "t0.a" make one program.
  if (instr.mask == kMaskAlpha && instr.op != kOpDp3) {
    // Clears all three slots, used or not. dp3 is excluded because its result, even when only
    // alpha is written, comes from the sources' r, g and b, which the swizzle does change.
    for (ShaderSource& s : program_.code.back().src) s.alpha = false;
  }
  return {};
}

// A write to any channel of r0 is enough to pass. On refusal, out is left untouched; on success it
// receives a copy of the program with its kernel already chosen.
std::string ShaderBuilder::Finish(ShaderProgram* out, bool recognise) {
  if (!(temps_written_ & 1u)) return "the output register r0 is never written";
  program_.kernel = recognise ? RecogniseKernel(program_) : ShaderKernel::kNone;
  *out = program_;
  return {};
}

// Writes version, constants, texture reads, arithmetic and end, which is the order ShaderBuilder
// insists on when DecodeProgram reads the tokens back.
std::vector<DWORD> EncodeProgram(const ShaderProgram& program) {
  std::vector<DWORD> t;
  t.push_back(kShaderVersion11);
  for (int c = 0; c < kMaxConsts; ++c) {
    bool used = false;
    // A register whose four values are zero (-0 counts, as it compares equal to 0) gets no def, so
    // the tokens do not tell a constant defined as zero from one never defined.
    for (float v : program.constants[c]) used = used || v != 0.0f;
    if (!used) continue;
    t.push_back(kOpDef);
    t.push_back(RegisterToken(kRegConst, static_cast<uint8_t>(c)) | 0xFu << 16);
    for (float v : program.constants[c]) t.push_back(std::bit_cast<DWORD>(v));
  }
  for (int i = 0; i < kMaxTextures; ++i) {
    if (!(program.textures & (1u << i))) continue;
    t.push_back(kOpTex);
    t.push_back(RegisterToken(kRegTexture, static_cast<uint8_t>(i)) | 0xFu << 16);
  }
  for (const ShaderInstr& in : program.code) {
    t.push_back(in.op);
    // The write mask takes bits 16 to 19 and saturation bit 20, just above it. DecodeProgram
    // splits them the same way, so the two must change together.
    t.push_back(RegisterToken(kRegTemp, in.dest) | static_cast<DWORD>(in.mask) << 16 | (in.saturate ? kSaturateBit : 0));
    for (int k = 0; k < in.count; ++k) {
      const ShaderSource& s = in.src[k];
      t.push_back(RegisterToken(s.type, s.index) | (s.alpha ? kSwizzleAlpha : kSwizzleIdentity) << 16);
    }
  }
  t.push_back(kShaderEnd);
  return t;
}

// Accepts only what the builder can hold; an unknown opcode, modifier or swizzle gives false
// rather than being skipped. The shortest length let through is 2, a version and one more token.
// Tokens after the end token are not looked at, and program is written only on success, by Finish.
bool DecodeProgram(const DWORD* tokens, size_t max_tokens, ShaderProgram* program) {
  if (tokens == nullptr || max_tokens < 2 || tokens[0] != kShaderVersion11) return false;
  ShaderBuilder builder;
  size_t i = 1;
  // Tokens after the version are read through this, so a stream without an end token stops at
  // max_tokens with false instead of running past the array.
  auto next = [&](DWORD* v) {
    if (i >= max_tokens) return false;
    *v = tokens[i++];
    return true;
  };
  // A register token: type, index, and the bits that must be clear.
  auto reg = [](DWORD t, uint8_t* type, uint8_t* index) {
    // The index must fit eight bits before it is narrowed: 256 would otherwise turn into register
    // 0. Bits 11 and 12 must be clear because the type is taken from bits 28 to 30 alone.
    if (!(t & kRegisterBit) || (t & 0x1800u) || (t & 0x7FFu) > 0xFF) return false;
    *type = static_cast<uint8_t>((t >> 28) & 0x7);
    *index = static_cast<uint8_t>(t & 0xFF);
    return true;
  };
  for (;;) {
    DWORD op;
    if (!next(&op)) return false;
    if (op == kShaderEnd) break;
    // The opcode is narrowed to 16 bits below; without this test 0x10001 would be taken for opcode
    // 1, and whatever the upper bits asked for would be lost.
    if (op > 0xFFFF) return false;
    DWORD d;
    uint8_t type, index;
    // Read before the opcode is told apart, since def, tex and the arithmetic instructions all
    // have their destination token first.
    if (!next(&d) || !reg(d, &type, &index)) return false;
    if (op == kOpDef) {
      // Bits 16 to 23 must be exactly 0xF: all four channels written and no modifier. Bits 24 to
      // 27 must be clear as well; the same holds for tex below.
      if (type != kRegConst || ((d >> 16) & 0xFF) != 0xF || (d & 0x0F000000u)) return false;
      float v[4];
      for (float& f : v) {
        DWORD bits;
        if (!next(&bits)) return false;
        f = std::bit_cast<float>(bits);
      }
      // The order of instructions, register ranges and repeats are judged by the builder; its
      // message is reduced to false here.
      if (!builder.Def(index, v).empty()) return false;
      continue;
    }
    if (op == kOpTex) {
      if (type != kRegTexture || ((d >> 16) & 0xFF) != 0xF || (d & 0x0F000000u)) return false;
      if (!builder.Tex(index).empty()) return false;
      continue;
    }
    int count = SourceCount(static_cast<uint16_t>(op));
    if (count < 0 || type != kRegTemp) return false;
    DWORD modifier = (d >> 20) & 0xF;
    // 0 is a plain result and 1 a saturated one. Other modifiers, and a shift in bits 24 to 27,
    // have no place in ShaderInstr and are refused.
    if (modifier > 1 || (d & 0x0F000000u)) return false;
    ShaderInstr in;
    in.op = static_cast<uint16_t>(op);
    in.saturate = modifier == 1;
    in.dest = index;
    in.mask = static_cast<uint8_t>((d >> 16) & 0xF);
    in.count = static_cast<uint8_t>(count);
    for (int k = 0; k < count; ++k) {
      DWORD s;
      if (!next(&s) || !reg(s, &in.src[k].type, &in.src[k].index)) return false;
      DWORD swizzle = (s >> 16) & 0xFF;
      // Bits 24 to 27 of a source hold its modifier, such as a negation, which ShaderSource cannot
      // express. The two swizzles allowed are the two that EncodeProgram writes.
      if ((s & 0x0F000000u) || (swizzle != kSwizzleIdentity && swizzle != kSwizzleAlpha)) return false;
      in.src[k].alpha = swizzle == kSwizzleAlpha;
    }
    if (!builder.Arithmetic(in).empty()) return false;
  }
  return builder.Finish(program).empty();
}

// ---- Evaluation -------------------------------------------------------------------------
// The kernels below repeat the evaluator's float operations in the same order, so that a
// kernel and the evaluator give the same pixels.

namespace {

// The order r, g, b, a follows the write mask's bits, so bit j of a mask stands for v[j]. It is
// not the byte order of a pixel, which has alpha at the top and blue at the bottom.
struct Vec4 {
  float v[4];  // r, g, b, a
};

// A channel's value in [0, 1] is the byte times the float nearest 1/255 (255 gives exactly
// 1): a multiply, which the kernels can do four at a time as cheaply as the evaluator does.
constexpr float kInv255 = 1.0f / 255.0f;

// Filled by the same multiply that UnitPs does on four lanes, so a table lookup and the SSE2 path
// give identical floats.
struct UnitTable {
  float value[256];
  UnitTable() {
    for (int i = 0; i < 256; ++i) value[i] = static_cast<float>(i) * kInv255;
  }
};
// Filled during static initialisation; a static initialiser in another source file cannot count on
// finding it ready.
const UnitTable kUnit;

inline Vec4 FromArgb(uint32_t c) {
  return {{kUnit.value[(c >> 16) & 0xFF], kUnit.value[(c >> 8) & 0xFF], kUnit.value[c & 0xFF], kUnit.value[c >> 24]}};
}

// A NaN fails the first comparison and becomes 0, which SatPs reproduces through its operand
// order.
inline float Sat(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
// Rounds to nearest by adding a half and truncating: 0.5 gives 127.5 + 0.5 = 128. Clamping first
// keeps the result within 0 to 255, so ToArgb can join the bytes without masking them.
inline uint32_t ToByte(float x) { return static_cast<uint32_t>(Sat(x) * 255.0f + 0.5f); }
inline uint32_t ToArgb(const Vec4& x) {
  return ToByte(x.v[3]) << 24 | ToByte(x.v[0]) << 16 | ToByte(x.v[1]) << 8 | ToByte(x.v[2]);
}

inline float Mad(float a, float b, float c) { return a * b + c; }
// The shorter form c + a * (b - c) equals this on paper but rounds differently; LrpPs has to
// follow the form used here.
inline float Lrp(float a, float b, float c) { return a * b + (1.0f - a) * c; }
inline float Dp3(const Vec4& a, const Vec4& b) { return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]; }

// Opaque black, which a stage without a texture gives for every pixel; its alpha counts as 1.
constexpr uint32_t kUnboundSample = 0xFF000000u;

inline uint32_t Sample(const uint32_t* const tex[4], int stage, int i) {
  return tex[stage] != nullptr ? tex[stage][i] : kUnboundSample;
}

}  // namespace

// Interprets the program afresh for each pixel. It takes the program as already checked by
// ShaderBuilder: the default branches below stand for a texture register and for dp3, and would
// treat any other value as those.
void RunShaderGeneral(const ShaderProgram& p, int n, const uint32_t* diffuse, const uint32_t* const tex[4],
                      uint32_t* out) {
  for (int i = 0; i < n; ++i) {
    Vec4 r[kMaxTemps] = {};
    Vec4 t[kMaxTextures];
    // Registers the program does not sample are zero, while a sampled stage with a null pointer
    // reads as kUnboundSample.
    for (int s = 0; s < kMaxTextures; ++s) t[s] = (p.textures & (1u << s)) ? FromArgb(Sample(tex, s, i)) : Vec4{};
    Vec4 v0 = FromArgb(diffuse[i]);
    for (const ShaderInstr& in : p.code) {
      Vec4 s[3];
      for (int k = 0; k < in.count; ++k) {
        const ShaderSource& src = in.src[k];
        const Vec4* reg = nullptr;
        Vec4 c;
        switch (src.type) {
          case kRegTemp:
            reg = &r[src.index];
            break;
          case kRegInput:
            reg = &v0;
            break;
          case kRegConst:
            std::memcpy(c.v, p.constants[src.index], sizeof c.v);
            reg = &c;
            break;
          default:
            reg = &t[src.index];
            break;
        }
        // Sources are copied before anything is written, so an instruction such as mad r0, t1, v0,
        // r0 may read its own destination.
        s[k] = *reg;
        if (src.alpha) s[k] = Vec4{{reg->v[3], reg->v[3], reg->v[3], reg->v[3]}};
      }
      Vec4 d;
      switch (in.op) {
        case kOpMov:
          d = s[0];
          break;
        case kOpAdd:
          for (int j = 0; j < 4; ++j) d.v[j] = s[0].v[j] + s[1].v[j];
          break;
        case kOpSub:
          for (int j = 0; j < 4; ++j) d.v[j] = s[0].v[j] - s[1].v[j];
          break;
        case kOpMul:
          for (int j = 0; j < 4; ++j) d.v[j] = s[0].v[j] * s[1].v[j];
          break;
        case kOpMad:
          for (int j = 0; j < 4; ++j) d.v[j] = Mad(s[0].v[j], s[1].v[j], s[2].v[j]);
          break;
        case kOpLrp:
          for (int j = 0; j < 4; ++j) d.v[j] = Lrp(s[0].v[j], s[1].v[j], s[2].v[j]);
          break;
        default: {  // dp3
          float x = Dp3(s[0], s[1]);
          d = Vec4{{x, x, x, x}};
          break;
        }
      }
      // Without saturation a temporary keeps values outside 0 to 1 for later instructions; the
      // clamp then comes only when ToArgb makes the pixel.
      if (in.saturate) {
        for (float& x : d.v) x = Sat(x);
      }
      // Channels outside the mask keep what earlier instructions left there, which is how a
      // program can compute colour and alpha separately.
      for (int j = 0; j < 4; ++j) {
        if (in.mask & (1u << j)) r[in.dest].v[j] = d.v[j];
      }
    }
    out[i] = ToArgb(r[0]);
  }
}

namespace {

// The known programs written out by hand, for the pixels RunKernelSimd leaves over or for the
// whole row where there is no SSE2. Constants are taken from the program, not from the table of
// texts.
bool RunKernelScalar(const ShaderProgram& p, int n, const uint32_t* diffuse, const uint32_t* const tex[4],
                     uint32_t* out) {
  const float(*c)[4] = p.constants;
  switch (p.kernel) {
    case ShaderKernel::kTwoTexture:
      for (int i = 0; i < n; ++i) {
        Vec4 v = FromArgb(diffuse[i]), t0 = FromArgb(Sample(tex, 0, i)), t1 = FromArgb(Sample(tex, 1, i)), r0;
        for (int j = 0; j < 4; ++j) r0.v[j] = Lrp(v.v[j], t0.v[j], t1.v[j]);
        out[i] = ToArgb(r0);
      }
      return true;
    case ShaderKernel::kFourTexture:
      for (int i = 0; i < n; ++i) {
        Vec4 v = FromArgb(diffuse[i]);
        // Only the samples' alphas count; the colour is v0's. With v0's alpha at 128 and four
        // samples of 255, the sum stops at 1 and the last multiply gives 128 / 255, byte 128.
        float a = kUnit.value[Sample(tex, 0, i) >> 24];
        a = Sat(Mad(kUnit.value[Sample(tex, 1, i) >> 24], v.v[3], a));
        a = Sat(Mad(kUnit.value[Sample(tex, 2, i) >> 24], v.v[3], a));
        a = Sat(Mad(kUnit.value[Sample(tex, 3, i) >> 24], v.v[3], a));
        a = a * v.v[3];
        out[i] = ToByte(a) << 24 | ToByte(v.v[0]) << 16 | ToByte(v.v[1]) << 8 | ToByte(v.v[2]);
      }
      return true;
    // The texel's alpha enters twice, once in a and once as the channel being scaled: texel alpha
    // 128 under v0 alpha 255 comes out as 64. The colour of v0 has no effect.
    case ShaderKernel::kPremultiplied:
      for (int i = 0; i < n; ++i) {
        Vec4 v = FromArgb(diffuse[i]), t = FromArgb(Sample(tex, 0, i)), r0;
        float a = v.v[3] * t.v[3];
        for (int j = 0; j < 4; ++j) r0.v[j] = t.v[j] * a;
        out[i] = ToArgb(r0);
      }
      return true;
    case ShaderKernel::kInverted:
      for (int i = 0; i < n; ++i) {
        Vec4 v = FromArgb(diffuse[i]), t = FromArgb(Sample(tex, 0, i)), r0;
        float a = v.v[3] * t.v[3];
        // With the known program's c0 of 1, a = 0 gives white and a = 1 gives the texel's own
        // colour.
        for (int j = 0; j < 3; ++j) r0.v[j] = c[0][j] - (c[0][j] - t.v[j]) * a;
        r0.v[3] = a;
        out[i] = ToArgb(r0);
      }
      return true;
    case ShaderKernel::kMonochrome:
      for (int i = 0; i < n; ++i) {
        uint32_t s = Sample(tex, 0, i);
        Vec4 t = FromArgb(s);
        Vec4 k{{c[0][0], c[0][1], c[0][2], c[0][3]}};
        uint32_t g = ToByte(Sat(Dp3(k, t)));
        out[i] = ToByte(t.v[3]) << 24 | g << 16 | g << 8 | g;
      }
      return true;
    // The brightness x goes to all four channels, then two constant tints are added. Alpha gets
    // none, as c3.a and c4.a are 0, so the result's alpha is x and not the texel's. With constants
    // clamped by Def (1.722 and 1.402 are kept as 1), a white texel has x = 1 and gives red 1.1,
    // stored as 255, green 0.9974, stored as 254, and blue 0.8, stored as 204.
    case ShaderKernel::kSepia:
      for (int i = 0; i < n; ++i) {
        Vec4 t = FromArgb(Sample(tex, 0, i));
        Vec4 k{{c[0][0], c[0][1], c[0][2], c[0][3]}};
        float x = Sat(Dp3(k, t));
        Vec4 r0;
        for (int j = 0; j < 4; ++j) r0.v[j] = Mad(c[2][3], c[4][j], Mad(c[1][3], c[3][j], x));
        out[i] = ToArgb(r0);
      }
      return true;
    case ShaderKernel::kAdditive:
      for (int i = 0; i < n; ++i) {
        Vec4 v = FromArgb(diffuse[i]), t = FromArgb(Sample(tex, 0, i)), r0;
        for (int j = 0; j < 3; ++j) r0.v[j] = Sat(t.v[j] + v.v[j]);
        // Alpha is the texel's alone; that of v0 is ignored.
        r0.v[3] = t.v[3];
        out[i] = ToArgb(r0);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

#if defined(__SSE2__)
namespace {

// Four pixels at a time, one channel per register. Every step is the same IEEE single
// operation as in the evaluator, so the results agree bit for bit.
struct Quad {
  __m128 v[4];  // r, g, b, a
};

// Takes 32-bit lanes that already hold 0 to 255; the callers shift and mask first.
inline __m128 UnitPs(__m128i bytes) { return _mm_mul_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(kInv255)); }

// Reads four whole pixels with no alignment needed, or four times kUnboundSample for a null
// pointer, as Sample does for one pixel.
inline Quad LoadQuad(const uint32_t* p) {
  __m128i x = p != nullptr ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : _mm_set1_epi32(static_cast<int>(kUnboundSample));
  const __m128i m = _mm_set1_epi32(0xFF);
  return {{UnitPs(_mm_and_si128(_mm_srli_epi32(x, 16), m)), UnitPs(_mm_and_si128(_mm_srli_epi32(x, 8), m)),
           UnitPs(_mm_and_si128(x, m)), UnitPs(_mm_srli_epi32(x, 24))}};
}

// The order of operands matters: _mm_max_ps returns its second one when either is NaN, so a NaN
// becomes 0 as in Sat.
inline __m128 SatPs(__m128 x) { return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

inline __m128i BytesPs(__m128 x) {
  // The truncating conversion matches the cast in ToByte. _mm_cvtps_epi32 would round a second
  // time, after the half has already been added.
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(SatPs(x), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// BytesPs leaves 0 to 255 in each lane, so the shifted channels do not overlap and a plain OR
// joins them.
inline void StoreQuad(const __m128 r, const __m128 g, const __m128 b, const __m128 a, uint32_t* out) {
  __m128i p = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(BytesPs(a), 24), _mm_slli_epi32(BytesPs(r), 16)),
                           _mm_or_si128(_mm_slli_epi32(BytesPs(g), 8), BytesPs(b)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), p);
}

inline __m128 MadPs(__m128 a, __m128 b, __m128 c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
inline __m128 LrpPs(__m128 a, __m128 b, __m128 c) {
  return _mm_add_ps(_mm_mul_ps(a, b), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), a), c));
}
// Adds r and g first and b last, as Dp3 does; float addition in another order can end in a
// different last bit.
inline __m128 Dp3Ps(const float* k, const Quad& t) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(k[0]), t.v[0]), _mm_mul_ps(_mm_set1_ps(k[1]), t.v[1])),
                    _mm_mul_ps(_mm_set1_ps(k[2]), t.v[2]));
}

// Keeps null as null. Adding i to it would give LoadQuad an address that no longer looks unbound.
const uint32_t* At(const uint32_t* p, int i) { return p != nullptr ? p + i : nullptr; }

// The kernel for pixels [0, n - n % 4); returns how many it did.
int RunKernelSimd(const ShaderProgram& p, int n, const uint32_t* diffuse, const uint32_t* const tex[4], uint32_t* out) {
  const float(*c)[4] = p.constants;
  int i = 0;
  switch (p.kernel) {
    case ShaderKernel::kTwoTexture:
      for (; i + 4 <= n; i += 4) {
        Quad v = LoadQuad(diffuse + i), t0 = LoadQuad(At(tex[0], i)), t1 = LoadQuad(At(tex[1], i));
        StoreQuad(LrpPs(v.v[0], t0.v[0], t1.v[0]), LrpPs(v.v[1], t0.v[1], t1.v[1]), LrpPs(v.v[2], t0.v[2], t1.v[2]),
                  LrpPs(v.v[3], t0.v[3], t1.v[3]), out + i);
      }
      break;
    case ShaderKernel::kFourTexture:
      for (; i + 4 <= n; i += 4) {
        // The three zeros are never read: the colour is copied from the diffuse pixels as bytes
        // further down, and just v0's alpha enters the arithmetic.
        Quad v = {{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), LoadQuad(diffuse + i).v[3]}};
        __m128 a = LoadQuad(At(tex[0], i)).v[3];
        a = SatPs(MadPs(LoadQuad(At(tex[1], i)).v[3], v.v[3], a));
        a = SatPs(MadPs(LoadQuad(At(tex[2], i)).v[3], v.v[3], a));
        a = SatPs(MadPs(LoadQuad(At(tex[3], i)).v[3], v.v[3], a));
        a = _mm_mul_ps(a, v.v[3]);
        // The colour is v0's as it came: a byte through the unit scale and back is itself.
        __m128i rgb = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(diffuse + i)), _mm_set1_epi32(0xFFFFFF));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_slli_epi32(BytesPs(a), 24), rgb));
      }
      break;
    case ShaderKernel::kPremultiplied:
      for (; i + 4 <= n; i += 4) {
        Quad v = LoadQuad(diffuse + i), t = LoadQuad(At(tex[0], i));
        __m128 a = _mm_mul_ps(v.v[3], t.v[3]);
        StoreQuad(_mm_mul_ps(t.v[0], a), _mm_mul_ps(t.v[1], a), _mm_mul_ps(t.v[2], a), _mm_mul_ps(t.v[3], a), out + i);
      }
      break;
    case ShaderKernel::kInverted:
      for (; i + 4 <= n; i += 4) {
        Quad v = LoadQuad(diffuse + i), t = LoadQuad(At(tex[0], i));
        __m128 a = _mm_mul_ps(v.v[3], t.v[3]);
        __m128 rgb[3];
        for (int j = 0; j < 3; ++j) {
          __m128 k = _mm_set1_ps(c[0][j]);
          rgb[j] = _mm_sub_ps(k, _mm_mul_ps(_mm_sub_ps(k, t.v[j]), a));
        }
        StoreQuad(rgb[0], rgb[1], rgb[2], a, out + i);
      }
      break;
    case ShaderKernel::kMonochrome:
      for (; i + 4 <= n; i += 4) {
        Quad t = LoadQuad(At(tex[0], i));
        __m128 g = SatPs(Dp3Ps(c[0], t));
        StoreQuad(g, g, g, t.v[3], out + i);
      }
      break;
    case ShaderKernel::kSepia:
      for (; i + 4 <= n; i += 4) {
        Quad t = LoadQuad(At(tex[0], i));
        __m128 x = SatPs(Dp3Ps(c[0], t));
        __m128 r[4];
        for (int j = 0; j < 4; ++j) {
          r[j] = MadPs(_mm_set1_ps(c[2][3]), _mm_set1_ps(c[4][j]), MadPs(_mm_set1_ps(c[1][3]), _mm_set1_ps(c[3][j]), x));
        }
        StoreQuad(r[0], r[1], r[2], r[3], out + i);
      }
      break;
    case ShaderKernel::kAdditive:
      for (; i + 4 <= n; i += 4) {
        Quad v = LoadQuad(diffuse + i), t = LoadQuad(At(tex[0], i));
        StoreQuad(SatPs(_mm_add_ps(t.v[0], v.v[0])), SatPs(_mm_add_ps(t.v[1], v.v[1])),
                  SatPs(_mm_add_ps(t.v[2], v.v[2])), t.v[3], out + i);
      }
      break;
    // A kernel without a vector form returns 0 here, and RunKernelScalar then does the row from
    // its first pixel.
    default:
      break;
  }
  return i;
}

}  // namespace
#endif

// The kFourTexture result from samples already reduced to their alphas. The values index kUnit in
// the scalar loop and must be at most 255, and all four pointers must be set, as there is no
// unbound case here. Groups of four take one of three ways: all samples zero, v0's alpha full, or
// the complete float arithmetic.
void RunFourTextureAlphas(int n, const uint32_t* diffuse, const uint16_t* const alpha[4], uint32_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto alphas = [&](int s) {
    // Loads exactly four 16-bit alphas and widens them to the 32-bit lanes UnitPs expects.
    __m128i x = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha[s] + i)), zero);
    return UnitPs(x);
  };
  for (; i + 4 <= n; i += 4) {
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(diffuse + i));
    // Where all four samples are transparent the result is too (0 + 0 x va = 0): most of an
    // outline's area around the strokes.
    __m128i any = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha[0] + i));
    for (int s = 1; s < 4; ++s) any = _mm_or_si128(any, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha[s] + i)));
    // The 64-bit loads clear the upper half of the register, so those eight bytes compare equal to
    // zero and a full mask depends on the four loaded alphas alone.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(dv, _mm_set1_epi32(0xFFFFFF)));
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(dv, 24), _mm_set1_epi32(255))) == 0xFFFF) {
      // With v0's alpha at 1 the program sums the four alphas and stops at 1; in bytes that
      // is min(255, sum): the float sums stay far closer than half a step to the byte sums.
      __m128i sum = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha[0] + i));
      // Four alphas add up to at most 1020, far below the signed 16-bit limit, so neither the sum
      // nor the signed minimum can go wrong: 100 + 90 + 80 + 0 = 270 becomes 255.
      for (int s = 1; s < 4; ++s) sum = _mm_add_epi16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha[s] + i)));
      sum = _mm_unpacklo_epi16(_mm_min_epi16(sum, _mm_set1_epi16(255)), zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_or_si128(_mm_slli_epi32(sum, 24), _mm_and_si128(dv, _mm_set1_epi32(0xFFFFFF))));
      continue;
    }
    __m128 va = UnitPs(_mm_srli_epi32(dv, 24));
    __m128 a = alphas(0);
    a = SatPs(MadPs(alphas(1), va, a));
    a = SatPs(MadPs(alphas(2), va, a));
    a = SatPs(MadPs(alphas(3), va, a));
    a = _mm_mul_ps(a, va);
    __m128i rgb = _mm_and_si128(dv, _mm_set1_epi32(0xFFFFFF));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_slli_epi32(BytesPs(a), 24), rgb));
  }
#endif
  // Does the last n % 4 pixels, or all of them without SSE2, with the same steps as kFourTexture
  // in RunKernelScalar.
  for (; i < n; ++i) {
    Vec4 v = FromArgb(diffuse[i]);
    float a = kUnit.value[alpha[0][i]];
    a = Sat(Mad(kUnit.value[alpha[1][i]], v.v[3], a));
    a = Sat(Mad(kUnit.value[alpha[2][i]], v.v[3], a));
    a = Sat(Mad(kUnit.value[alpha[3][i]], v.v[3], a));
    a = a * v.v[3];
    out[i] = ToByte(a) << 24 | ToByte(v.v[0]) << 16 | ToByte(v.v[1]) << 8 | ToByte(v.v[2]);
  }
}

// False means that nothing was written and the caller has to run the program another way; it is
// returned only for kNone. The tex pointers may be null, the diffuse row may not.
bool RunShaderKernel(const ShaderProgram& p, int n, const uint32_t* diffuse, const uint32_t* const tex[4],
                     uint32_t* out) {
  if (p.kernel == ShaderKernel::kNone) return false;
  int done = 0;
#if defined(__SSE2__)
  done = RunKernelSimd(p, n, diffuse, tex, out);
#endif
  // For n = 10 the SSE2 form does 8 pixels and the scalar one gets the last 2, with all pointers
  // moved on by 8.
  if (done < n) {
    const uint32_t* rest[4];
    // An unbound stage has to stay null for the remaining pixels too, so that Sample still sees it
    // as unbound.
    for (int s = 0; s < 4; ++s) rest[s] = tex[s] != nullptr ? tex[s] + done : nullptr;
    RunKernelScalar(p, n - done, diffuse + done, rest, out + done);
  }
  return true;
}

}  // namespace kirto::platform::gfx
