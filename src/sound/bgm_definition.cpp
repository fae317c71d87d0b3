/*
 * Finds one music entry in ini text and reads it into a BgmDefinition. FindBgmDefinition copies
 * the named section, limits its length, resets the record and passes it to ParseBgmDefinition.
 * That hands the line reader two callbacks, one that picks the keywords and one that stores each
 * value in the record, which travels as the context pointer.
 */
#include "sound/bgm_definition.h"

#include <string>

#include "files/definition_text.h"

namespace kirto {

namespace {

bool BgmHandles(int keyword) {
  switch (keyword) {
    case kKeySrc:
    case kKeyLcount:
    case kKeyStart:
    case kKeyLoop:
    case kKeyEnd:
    case kKeyIsOgg:
    case kKeyOggIntroSrc:
    case kKeyOggLoopSrc:
    case kKeyOggOutroSrc:
      return true;
    default:
      return false;
  }
}

// The result is 1 even when a number does not parse; the field then keeps its earlier value.
int ReadBgmValue(void* context, int keyword, const char* value) {
  auto* d = static_cast<BgmDefinition*>(context);
  int32_t number = 0;
  switch (keyword) {
    case kKeySrc:
      ReadToken(d->src, sizeof(d->src), value);
      break;
    case kKeyOggIntroSrc:
      ReadToken(d->ogg_intro_src, sizeof(d->ogg_intro_src), value);
      break;
    case kKeyOggLoopSrc:
      ReadToken(d->ogg_loop_src, sizeof(d->ogg_loop_src), value);
      break;
    case kKeyOggOutroSrc:
      ReadToken(d->ogg_outro_src, sizeof(d->ogg_outro_src), value);
      break;
    case kKeyIsOgg:
      if (ParseIntValue(value, &number)) d->is_ogg = number != 0 ? 1 : 0;
      break;
    default:
      if (!ParseIntValue(value, &number)) break;
      if (keyword == kKeyLcount) d->lcount = number;
      if (keyword == kKeyStart) d->start = number;
      if (keyword == kKeyLoop) d->loop = number;
      if (keyword == kKeyEnd) d->end = number;
      break;
  }
  return 1;
}

}  // namespace

// The record is not reset here, so fields whose keyword is missing keep what the caller had in
// them.
int ParseBgmDefinition(const char* body, BgmDefinition* out) {
  if (body == nullptr || out == nullptr) return 0;
  return ReadDefinitionLines(body, kIniKeyBufferSize, BgmHandles, ReadBgmValue, out);
}

int FindBgmDefinition(const char* ini_text, const char* name, BgmDefinition* out) {
  if (ini_text == nullptr || name == nullptr || out == nullptr) return 0;
  std::string body;
  if (!FindIniSection(ini_text, name, &body)) return 0;
  // The body buffer is fixed: what does not fit is not part of the entry. Cut on a line
  // break where one is near, so the last kept line is whole.
  if (body.size() >= kBgmSectionBodySize) {
    // A body of 1024 bytes becomes 1023, which leaves one byte of the fixed size for a terminator.
    body.resize(kBgmSectionBodySize - 1);
    size_t cut = body.find_last_of("\r\n");
    if (cut != std::string::npos) body.resize(cut);
  }
  *out = BgmDefinition{};
  return ParseBgmDefinition(body.c_str(), out);
}

}  // namespace kirto
