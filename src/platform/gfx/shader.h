// Pixel shaders of the ps_1_1 subset: the program form the assembler and the device share,
// its token code, the evaluator, and fixed kernels for the seven programs the player holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/d3d9.h"

namespace kirto::platform::gfx {

// Token values follow the Direct3D 9 shader token layout.
constexpr DWORD kShaderVersion11 = 0xFFFF0101;
constexpr DWORD kShaderEnd = 0x0000FFFF;
enum ShaderOp : uint16_t {
  kOpMov = 1,
  kOpAdd = 2,
  kOpSub = 3,
  kOpMad = 4,
  kOpMul = 5,
  kOpDp3 = 8,
  kOpLrp = 18,
  kOpTex = 66,
  kOpDef = 81,
};
enum ShaderRegister : uint8_t {
  kRegTemp = 0,     // r0, r1
  kRegInput = 1,    // v0
  kRegConst = 2,    // c0-c7
  kRegTexture = 3,  // t0-t3
};
constexpr int kMaxTemps = 2;
constexpr int kMaxConsts = 8;
constexpr int kMaxTextures = 4;
constexpr int kMaxArithmetic = 8;
// Write-mask bits: r, g, b, a.
constexpr uint8_t kMaskRgb = 0x7;
constexpr uint8_t kMaskAlpha = 0x8;
constexpr uint8_t kMaskAll = 0xF;

struct ShaderSource {
  uint8_t type = kRegTemp;
  uint8_t index = 0;
  bool alpha = false;  // the .a replicate swizzle
};

struct ShaderInstr {
  uint16_t op = kOpMov;
  bool saturate = false;
  uint8_t dest = 0;  // temp register number
  uint8_t mask = kMaskAll;
  uint8_t count = 0;  // sources
  ShaderSource src[3];
};

// The fixed kernels, one per program the player assembles.
enum class ShaderKernel : int {
  kNone = 0,
  kTwoTexture,
  kFourTexture,
  kPremultiplied,
  kInverted,
  kMonochrome,
  kSepia,
  kAdditive,
};

struct ShaderProgram {
  float constants[kMaxConsts][4] = {};  // clamped to [-1, 1]
  std::vector<ShaderInstr> code;        // arithmetic only; def and tex are folded in
  uint8_t textures = 0;                 // bit n: t<n> is sampled
  ShaderKernel kernel = ShaderKernel::kNone;
};

// Builds a program one instruction at a time under the subset's rules, for the assembler
// and for the token decoder alike. Each step returns an empty string or what is wrong.
class ShaderBuilder {
 public:
  std::string Def(int index, const float values[4]);
  std::string Tex(int index);
  std::string Arithmetic(const ShaderInstr& instr);
  // Checks that the output was written and hands the program over, with its kernel
  // recognised unless told not to.
  std::string Finish(ShaderProgram* out, bool recognise = true);

 private:
  ShaderProgram program_;
  bool arithmetic_seen_ = false;
  uint8_t temps_written_ = 0;
  uint8_t consts_defined_ = 0;
};

// Token code of a program (the def and tex instructions first, then the arithmetic).
std::vector<DWORD> EncodeProgram(const ShaderProgram& program);
// Reads token code up to its end token, at most max_tokens; false for anything outside
// the subset. Recognises the fixed kernels.
bool DecodeProgram(const DWORD* tokens, size_t max_tokens, ShaderProgram* program);

// The seven shader texts the player assembles, in its slot order.
struct KnownShaderText {
  ShaderKernel kernel;
  const char* text;
};
extern const KnownShaderText kKnownShaderTexts[7];

// Assembles a text; false with an error text naming the line.
bool AssembleShaderText(const char* text, size_t length, ShaderProgram* program, std::string* error,
                        bool recognise = true);

// Runs a program over n pixels. Inputs are ARGB: the diffuse colour and the samples of the
// four texture stages (unsampled stages may be null). Output ARGB, clamped and rounded.
void RunShaderGeneral(const ShaderProgram& program, int n, const uint32_t* diffuse, const uint32_t* const tex[4],
                      uint32_t* out);
// The four-texture kernel from the alphas of its four samples (0-255 each; it reads no
// other channel of them): the same pixels as RunShaderKernel gives for that program.
void RunFourTextureAlphas(int n, const uint32_t* diffuse, const uint16_t* const alpha[4], uint32_t* out);
// The same through the program's fixed kernel; false when it has none.
bool RunShaderKernel(const ShaderProgram& program, int n, const uint32_t* diffuse, const uint32_t* const tex[4],
                     uint32_t* out);

}  // namespace kirto::platform::gfx
