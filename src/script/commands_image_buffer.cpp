// The image-buffer commands (family 0x0404): creating, loading and freeing buffers, and
// queueing their jobs on the graphics worker. Commands that name a missing buffer do
// nothing; the creation commands report 0 for it.
#include <cstring>
#include <string>

#include "graphics/frame/render_thumbnail.h"
#include "graphics/scene/image_buffer.h"
#include "graphics/scene/object_list.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/save_image.h"
#include "script/scenario.h"
#include "text/text_box.h"

namespace kirto {

namespace {

constexpr uint32_t kMessageCommandWord = 0x80000307;

GraphicObject* Object(int32_t id) { return FindObjectById(static_cast<uint32_t>(id)); }

// The text arguments: x, y, width, height, advance, line height, font size, style, colour
// from operand `first` on.
ImageBufferText TextArgs(const Command& c, int first) {
  const int32_t* a = c.args + first;
  return ImageBufferText{a[0], a[1], a[2], a[3], a[4], a[5], a[6], static_cast<uint32_t>(a[7]),
                         static_cast<uint32_t>(a[8])};
}

void QueueText(const Command& c, const char* text, int first) {
  if (text == nullptr) return;
  QueueImageBufferText(FindImageBuffer(c.args[0]), text, TextArgs(c, first));
}

// The text of the message command of the latest message line.
const char* LatestMessageText() {
  uint32_t at = FindInstructionById(CurrentSaveTextId());
  if (at == 0 || ReadCodeWord(at) != kMessageCommandWord) return nullptr;
  return GetPoolText(static_cast<int32_t>(ReadCodeWord(at + 12)));
}

// The box's cells in order, empty cells left out.
std::string TextBoxText(int32_t id) {
  std::string out;
  if (TextBox* box = FindTextBox(id)) {
    for (uint8_t b : box->text) {
      if (b != 0) out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

}  // namespace

uint32_t ImageBufferCommand(Command& c) {
  const int32_t* a = c.args;
  switch (c.opcode) {
    // A buffer of id 0 would not be listed, so nothing could ever free it: none is made.
    case kOpNewImageBuffer:
    case kOpLoadImageBuffer:
    case kOpImageBufferFromGraphic:
      if (a[0] == 0) {
        ResultRegister = 0;
        return c.next;
      }
      break;
    default: break;
  }
  switch (c.opcode) {
    case kOpNewImageBuffer:
      ResultRegister = CreateImageBufferFromGraphic(nullptr, 0, 0, a[1], a[2], a[0]) != nullptr ? a[0] : 0;
      break;
    case kOpLoadImageBuffer: {
      const char* name = GetFileNameEntry(a[1]);
      ResultRegister = name != nullptr && LoadImageBuffer(name, a[0]) != nullptr ? a[0] : 0;
      break;
    }
    case kOpImageBufferFromGraphic: {
      GraphicObject* o = Object(a[1]);
      ResultRegister = o != nullptr && CreateImageBufferFromGraphic(o, a[2], a[3], a[4], a[5], a[0]) ? a[0] : 0;
      break;
    }
    case kOpFreeImageBuffer: FreeImageBuffer(FindImageBuffer(a[0])); break;
    case kOpSetImageBufferPosition: QueueImageBufferSetPosition(FindImageBuffer(a[0]), a[1], a[2]); break;
    case kOpMoveImageBuffer: QueueImageBufferMove(FindImageBuffer(a[0]), a[1], a[2]); break;
    case kOpCopyImageBuffer:
      QueueImageBufferCopy(FindImageBuffer(a[0]), FindImageBuffer(a[1]), kCopyWhole);
      break;
    case kOpCopyImageBufferAlpha:
      QueueImageBufferCopy(FindImageBuffer(a[0]), FindImageBuffer(a[1]), kCopyAlpha);
      break;
    case kOpCopyImageBufferColor:
      QueueImageBufferCopy(FindImageBuffer(a[0]), FindImageBuffer(a[1]), kCopyColour);
      break;
    case kOpCopyGraphicToImageBuffer: CopyGraphicToImageBuffer(FindImageBuffer(a[0]), Object(a[1]), a[2], a[3]); break;
    case kOpDrawImageBufferToGraphic: DrawImageBufferToGraphic(Object(a[1]), FindImageBuffer(a[0])); break;
    case kOpBlendFileIntoImageBuffer:
      if (const char* name = GetFileNameEntry(a[1])) QueueImageBufferBlendFile(FindImageBuffer(a[0]), name, a[2], a[3]);
      break;
    case kOpRenderSceneIntoImageBuffer:
      // Only a buffer of its own pixels: a loaded one shares its graphic's.
      if (ImageBuffer* b = FindImageBuffer(a[0]); b != nullptr && b->kind == kImageBufferOwned) {
        WaitImageBufferIdle(b);
        RenderThumbnail(b->pixels, b->width, b->height, b->stride * 4);
      }
      break;
    case kOpDrawMessageTextIntoImageBuffer: QueueText(c, LatestMessageText(), 1); break;
    case kOpImageBufferExists: ResultRegister = FindImageBuffer(a[0]) != nullptr ? 1 : 0; break;
    case kOpWriteImageBufferThumbnail:
      QueueImageBufferThumbnail(FindImageBuffer(a[0]), a[1], GetThumbnailWidth(), GetThumbnailHeight());
      break;
    case kOpDrawStringBufferIntoImageBuffer: {
      std::string text(StringBuffer, strnlen(StringBuffer, kStringBufferSize));
      QueueText(c, text.c_str(), 1);
      break;
    }
    case kOpRasterFileIntoImageBuffer:
      if (const char* name = GetFileNameEntry(a[1])) {
        QueueImageBufferRasterOpFile(FindImageBuffer(a[0]), name, a[2], a[3], a[4]);
      }
      break;
    case kOpDrawPoolTextIntoImageBuffer: QueueText(c, GetPoolText(a[1]), 2); break;
    case kOpDrawPlayerNameIntoImageBuffer: QueueText(c, GetPlayerName(), 1); break;
    case kOpDrawTextBoxIntoImageBuffer:
      if (FindTextBox(a[1]) != nullptr) QueueText(c, TextBoxText(a[1]).c_str(), 2);
      break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
