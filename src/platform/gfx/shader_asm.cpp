// The ps_1_1 assembler: the text form of the subset, and the D3DX-shaped entry point.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/gfx/d3d9.h"
#include "platform/gfx/shader.h"

namespace kirto::platform {

namespace {

// Byte blob handed out through the D3DX buffer interface, carrying either token code or error
// text. It is created with one reference, which belongs to whoever receives the pointer, and it
// deletes itself when that count falls to zero.
class Buffer final : public ID3DXBuffer {
 public:
  explicit Buffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is copied to a local because the member no longer exists after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // The vector is not resized after construction, so this pointer holds until the last Release.
  void* GetBufferPointer() override { return bytes_.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
  ULONG refs_ = 1;
};

// Returns a view into the caller's text, so that text must outlive it. Blank input gives an empty
// view. The cast is needed because isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct ParsedRegister {
  char file = 0;  // 'r', 'v', 'c', 't'
  int index = 0;
  std::string suffix;  // after the dot, lower case
};

// Splits an operand at its first dot, ignoring case: " C3.A " gives file 'c', index 3, suffix "a".
// Whether the suffix means a write mask or a swizzle is left to the caller. On failure the error
// is set and out may be partly filled.
bool ParseRegister(std::string_view text, ParsedRegister* out, std::string* error) {
  std::string s = Lower(Trim(text));
  if (s.empty()) {
    *error = "missing operand";
    return false;
  }
  // Tested before the name is parsed, so that "-r0" or "1-r0" gets this message instead of
  // "unknown register".
  if (s[0] == '-' || s.rfind("1-", 0) == 0) {
    *error = "source modifiers are not supported";
    return false;
  }
  size_t dot = s.find('.');
  std::string name = s.substr(0, dot);
  if (dot != std::string::npos) out->suffix = s.substr(dot + 1);
  if (name.size() < 2 || std::strchr("rvct", name[0]) == nullptr) {
    *error = "unknown register '" + std::string(Trim(text)) + "'";
    return false;
  }
  // Has to come before the number is read: from_chars would stop at the underscore in "r0_bias"
  // and the operand would be reported as an unknown register.
  if (name.find('_') != std::string::npos) {
    *error = "register modifiers are not supported";
    return false;
  }
  int index = 0;
  auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), index);
  // The digits must run to the end of the name, so "r0x" fails. The limit of 255 stops a number
  // such as 256 from wrapping to 0 when it is later narrowed to uint8_t.
  if (ec != std::errc() || end != name.data() + name.size() || index > 255) {
    *error = "unknown register '" + std::string(Trim(text)) + "'";
    return false;
  }
  out->file = name[0];
  out->index = index;
  return true;
}

uint8_t RegisterType(char file) {
  switch (file) {
    case 'r':
      return gfx::kRegTemp;
    case 'v':
      return gfx::kRegInput;
    case 'c':
      return gfx::kRegConst;
    // Only 't' gets here, since ParseRegister lets no other letter through.
    default:
      return gfx::kRegTexture;
  }
}

// Accepts one leading '+', which from_chars itself refuses, and one trailing 'f': "+0.5f" is read
// as "0.5". The whole remainder must be consumed, and the result does not depend on the locale.
bool ParseFloat(std::string_view text, float* out) {
  std::string_view s = Trim(text);
  if (!s.empty() && (s.back() == 'f' || s.back() == 'F')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Blank input gives no parts, but an empty slot between commas is kept: "r0,,v0" yields three
// parts, and ParseRegister then reports the middle one as a missing operand.
std::vector<std::string_view> SplitOperands(std::string_view s) {
  std::vector<std::string_view> parts;
  s = Trim(s);
  if (s.empty()) return parts;
  size_t start = 0;
  for (;;) {
    size_t comma = s.find(',', start);
    parts.push_back(Trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

bool ParseArithmeticOp(const std::string& base, uint16_t* op) {
  static const struct {
    const char* name;
    uint16_t op;
  } kOps[] = {{"mov", gfx::kOpMov}, {"add", gfx::kOpAdd}, {"sub", gfx::kOpSub}, {"mul", gfx::kOpMul},
              {"mad", gfx::kOpMad}, {"lrp", gfx::kOpLrp}, {"dp3", gfx::kOpDp3}};
  for (const auto& o : kOps) {
    if (base == o.name) {
      *op = o.op;
      return true;
    }
  }
  return false;
}

// One instruction line; an empty string when it was taken.
std::string AssembleLine(std::string_view line, gfx::ShaderBuilder& builder) {
  size_t space = 0;
  while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space]))) ++space;
  std::string name = Lower(line.substr(0, space));
  // With no whitespace after the name, substr starts at the end of the line, which is valid and
  // gives zero operands.
  std::vector<std::string_view> operands = SplitOperands(line.substr(space));
  bool saturate = false;
  std::string base = name;
  // Everything from the first underscore on is the modifier, so "mul_sat" becomes "mul" with
  // saturation, while "mul_x2_sat" is rejected as a whole.
  if (size_t u = name.find('_'); u != std::string::npos) {
    base = name.substr(0, u);
    if (name.substr(u) != "_sat") return "instruction modifier '" + name.substr(u) + "' is not supported";
    saturate = true;
  }
  std::string error;
  if (base == "def" || base == "tex") {
    if (saturate) return "'" + name + "' takes no modifier";
    // def takes its register plus four numbers; tex takes just its register.
    size_t want = base == "def" ? 5 : 1;
    if (operands.size() != want) return "'" + base + "' takes " + std::to_string(want) + " operands";
    ParsedRegister r;
    if (!ParseRegister(operands[0], &r, &error)) return error;
    if (!r.suffix.empty()) return "'" + base + "' takes a register without a mask";
    if (base == "def") {
      if (r.file != 'c') return "def needs a constant register";
      float v[4];
      for (int i = 0; i < 4; ++i) {
        if (!ParseFloat(operands[i + 1], &v[i])) return "bad number '" + std::string(operands[i + 1]) + "'";
      }
      return builder.Def(r.index, v);
    }
    if (r.file != 't') return "tex needs a texture register";
    return builder.Tex(r.index);
  }
  gfx::ShaderInstr in;
  if (!ParseArithmeticOp(base, &in.op)) return "unknown instruction '" + name + "'";
  in.saturate = saturate;
  // One destination and one to three sources. The upper limit also keeps the loop below inside the
  // three entries of in.src.
  if (operands.size() < 2 || operands.size() > 4) return "wrong number of operands";
  ParsedRegister d;
  if (!ParseRegister(operands[0], &d, &error)) return error;
  if (d.file != 'r') return "destination must be r0 or r1";
  if (d.index >= gfx::kMaxTemps) return "destination must be r0 or r1";
  in.dest = static_cast<uint8_t>(d.index);
  // No suffix means all four channels. Partial masks other than colour or alpha alone, such as
  // ".rg", are refused.
  if (d.suffix.empty() || d.suffix == "rgba" || d.suffix == "xyzw") {
    in.mask = gfx::kMaskAll;
  } else if (d.suffix == "rgb" || d.suffix == "xyz") {
    in.mask = gfx::kMaskRgb;
  } else if (d.suffix == "a" || d.suffix == "w") {
    in.mask = gfx::kMaskAlpha;
  } else {
    return "write mask '." + d.suffix + "' is not supported";
  }
  in.count = static_cast<uint8_t>(operands.size() - 1);
  for (size_t k = 1; k < operands.size(); ++k) {
    ParsedRegister s;
    if (!ParseRegister(operands[k], &s, &error)) return error;
    gfx::ShaderSource& src = in.src[k - 1];
    src.type = RegisterType(s.file);
    src.index = static_cast<uint8_t>(s.index);
    // Alpha replicate is the only real swizzle; a full ".rgba" is the same as none, and ".rgb" on
    // a source is an error.
    if (s.suffix == "a" || s.suffix == "w") {
      src.alpha = true;
    } else if (!s.suffix.empty() && s.suffix != "rgba" && s.suffix != "xyzw") {
      return "swizzle '." + s.suffix + "' is not supported";
    }
  }
  return builder.Arithmetic(in);
}

}  // namespace

namespace gfx {

// Feeds the text line by line through AssembleLine into one builder and stops at the first
// problem. The program is written only by Finish, so a bad line leaves it untouched. The error
// pointer must be valid, as failures write to it unconditionally.
bool AssembleShaderText(const char* text, size_t length, ShaderProgram* program, std::string* error, bool recognise) {
  std::string_view all(text, text != nullptr ? length : 0);
  // Text ends at the first NUL, so a length that includes the terminator works too.
  if (size_t nul = all.find('\0'); nul != std::string_view::npos) all = all.substr(0, nul);
  ShaderBuilder builder;
  bool have_version = false;
  int line_number = 0;
  size_t pos = 0;
  // The bound is inclusive, so text ending in a newline gets one more, empty line: "ps_1_1\n"
  // counts two.
  while (pos <= all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so messages match the source text.
    ++line_number;
    if (size_t c = line.find("//"); c != std::string_view::npos) line = line.substr(0, c);
    if (size_t c = line.find(';'); c != std::string_view::npos) line = line.substr(0, c);
    // Trimming also drops the carriage return of CRLF line ends.
    line = Trim(line);
    if (line.empty()) continue;
    std::string problem;
    // The version must stand alone on the first line that has content. A second one goes to
    // AssembleLine and fails there on its "_1_1" modifier.
    if (!have_version) {
      std::string v = Lower(line);
      if (v == "ps_1_1" || v == "ps.1.1") {
        have_version = true;
        continue;
      }
      problem = "the shader must start with ps_1_1 (found '" + std::string(line) + "')";
    } else {
      problem = AssembleLine(line, builder);
    }
    if (!problem.empty()) {
      *error = "line " + std::to_string(line_number) + ": " + problem;
      return false;
    }
  }
  if (!have_version) {
    *error = "line 1: the shader must start with ps_1_1";
    return false;
  }
  std::string problem = builder.Finish(program, recognise);
  if (!problem.empty()) {
    *error = "line " + std::to_string(std::max(1, line_number - 1)) + ": " + problem;
    return false;
  }
  return true;
}

}  // namespace gfx

// Assembles the text and returns its token code in a new buffer whose single reference the caller
// must release. Both outputs are cleared first, so a failed call leaves *shader null. The errors
// pointer is optional, and a null source or shader returns without any error text.
HRESULT D3DXAssembleShader(const char* source, UINT length, const void* defines, void* include, DWORD flags,
                           ID3DXBuffer** shader, ID3DXBuffer** errors) {
  if (errors != nullptr) *errors = nullptr;
  if (shader != nullptr) *shader = nullptr;
  auto fail = [&](const std::string& text) {
    if (errors != nullptr) {
      std::vector<uint8_t> bytes(text.begin(), text.end());
      // The terminator lets the caller read the buffer as a C string; GetBufferSize counts it.
      bytes.push_back(0);
      *errors = new Buffer(std::move(bytes));
    }
    return D3DXERR_INVALIDDATA;
  };
  if (source == nullptr || shader == nullptr) return D3DERR_INVALIDCALL;
  if (defines != nullptr || include != nullptr || flags != 0) return fail("defines, includes and flags are not supported");
  gfx::ShaderProgram program;
  std::string error;
  if (!gfx::AssembleShaderText(source, length, &program, &error)) return fail(error);
  std::vector<DWORD> tokens = gfx::EncodeProgram(program);
  // The size is in bytes, so ten tokens make a 40-byte buffer.
  std::vector<uint8_t> bytes(tokens.size() * sizeof(DWORD));
  std::memcpy(bytes.data(), tokens.data(), bytes.size());
  *shader = new Buffer(std::move(bytes));
  return D3D_OK;
}

}  // namespace kirto::platform
