// Writes the fuzz targets' seed corpora: images of every kind from the fixture encoders
// (each after the one byte the image target reads first), definition texts, bitmap font
// files, WAV and Ogg files, object commands, ANM files, save images, overlay blocks, hover
// areas, particle blocks and texts.
//
//   seed_corpus <folder>   writes one folder per target: <folder>/fuzz_<name> for each
//                          fuzz/fuzz_<name>.cpp
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "fixture/anm_files.h"
#include "fixture/font_files.h"
#include "fixture/graphic_defs.h"
#include "fixture/image_files.h"
#include "fixture/movie_files.h"
#include "fixture/ogg_files.h"
#include "fixture/wav_files.h"
#include "platform/encoding.h"

namespace {

void Put(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> WithMode(uint8_t mode, std::vector<uint8_t> file) {
  file.insert(file.begin(), mode);
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kirto::fixture;
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed_corpus <folder>\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "fuzz_image_decode");
  std::filesystem::create_directories(root / "fuzz_definitions");
  int n = 0;
  auto image = [&](const std::vector<uint8_t>& f) { Put(root / "fuzz_image_decode" / ("seed" + std::to_string(n++)), f); };
  for (int type : {kEpIndexed, kEpRgb, kEpRgba, kEpIndexedAlpha}) {
    for (bool difference : {false, true}) {
      EpOptions opt;
      opt.type = type;
      opt.difference = difference;
      opt.baseName = "base.epa";
      opt.x = 1;
      std::vector<uint8_t> f;
      EncodeEp(PatternImage(7, 5, static_cast<uint32_t>(type), type == kEpRgb || type == kEpRgba ? 0 : 9), opt, &f);
      image(WithMode(static_cast<uint8_t>(type), f));
    }
  }
  TestImage img = PatternImage(5, 3, 3);
  std::vector<uint8_t> mask(15, 7);
  image(WithMode(1, WriteBmp(img, 24)));
  image(WithMode(2, WriteBmp(img, 32)));
  image(WithMode(0, WriteBmp8(5, 3, mask)));
  image(WithMode(1, WriteTga(img, 24)));
  image(WithMode(0, WriteTga(img, 32)));
  image(WithMode(0, WriteTga8(5, 3, mask)));
  image(WithMode(2, WriteThumbnail(img)));

  auto text = [&](const std::string& t) {
    Put(root / "fuzz_definitions" / ("seed" + std::to_string(n++)), std::vector<uint8_t>(t.begin(), t.end()));
  };
  text("src = bg01.epa\ntype = background\nlayer = l_add\nsamplingmode = point\nxpos = -12.5\nypos = 0x10\n"
       "scale = 150, 80\nalpha = b11111111\nfilepos = 0, 0, 64, 64\nclip = 1, 2, 3, 4\n");
  text("anime = a.anm, 1, 2, 3\nchild = face, 10, 20\nblend = part.epa, b_multi, 10, 20, 0, 0, 0, 0\n"
       "raster = 1.5, 2, 3\nzoomcenter = 512, 320\nmapmode = eraseborder\ncolor = c_sepia\n");
  text("polygonmask = 1, 0, 0, 10, 0, 10, 10\nvertex = 0,0,0xff, 10,0,0xff00, 0,10,0xff0000, 10,10,0\n");
  text("[title]\nfile = archive.dat\nsrc = \"a b.ogg\"\n; comment\n[other]\nloop = 1\n");
  std::vector<uint8_t> bin = WriteGraphicBin({NamedDefinition("BG01", "bg01.epa"), NamedDefinition("face", "f.epa")});
  Put(root / "fuzz_definitions" / "graphic.bin", bin);

  std::filesystem::create_directories(root / "fuzz_fontdata");
  Put(root / "fuzz_fontdata" / "small", WriteFontData({8, 4}, {{'A', PatternGlyph(4, 8, 1)}, {0x7981, PatternGlyph(8, 8, 2)},
                                                                {0xFF41, PatternGlyph(8, 8, 3)}}));
  Put(root / "fuzz_fontdata" / "wide", WriteFontData({6, 9}, {{'w', PatternGlyph(9, 6, 4)}}));
  std::filesystem::create_directories(root / "fuzz_image_buffer_text");
  auto text_job = [&](std::vector<int32_t> words, const std::string& text) {
    std::vector<uint8_t> f(words.size() * 4);
    for (size_t i = 0; i < words.size(); i++) kirto::StoreLe32(f.data() + i * 4, static_cast<uint32_t>(words[i]));
    f.insert(f.end(), text.begin(), text.end());
    Put(root / "fuzz_image_buffer_text" / ("seed" + std::to_string(n++)), f);
  };
  text_job({0, 0, 40, 40, 8, 8, 8, 1, 0xFFFFFF}, "abc\\n\x82\xa0\\{base|ruby}\\g11\\s300\\f3x");
  text_job({-4, 30, 20, 20, 6, 6, 6, 2, 0x102030}, "wrapping text past the edge");
  std::filesystem::create_directories(root / "fuzz_wav");
  auto wav = [&](const std::vector<uint8_t>& f) { Put(root / "fuzz_wav" / ("seed" + std::to_string(n++)), f); };
  std::vector<int16_t> mono = SineTone(440, 22050, 1100), stereo = SineTone(440, 44100, 600, 2);
  std::vector<int16_t> decoded;
  wav(WritePcmWav(stereo, 2, 44100));
  wav(WritePcm8Wav(SineTone8(440, 11025, 300), 1, 11025));
  wav(WriteMulawWav(mono, 1, 22050));
  wav(WriteAlawWav(stereo, 2, 44100));
  wav(WriteImaAdpcmWav(mono, 1, 22050, 256, &decoded));
  wav(WriteImaAdpcmWav(stereo, 2, 44100, 512, &decoded));
  wav(WriteMsAdpcmWav(mono, 1, 22050, 256, &decoded));
  wav(WriteMsAdpcmWav(stereo, 2, 44100, 512, &decoded));

  std::filesystem::create_directories(root / "fuzz_movie_clip");
  Put(root / "fuzz_movie_clip" / "three", WriteMovieClip(16, 16, {0xFF0000, 0x00FF00, 0x0000FF}, 10));
  Put(root / "fuzz_movie_clip" / "one", WriteMovieClip(8, 6, {0x808080}, 25));
  Put(root / "fuzz_movie_clip" / "sound",
      WriteMovieClipWithSound(8, 6, {0x808080, 0x404040}, 5, {{440, 0.4}}, 22050, 1));
  std::filesystem::create_directories(root / "fuzz_ogg");
  auto ogg = [&](const std::vector<uint8_t>& f) { Put(root / "fuzz_ogg" / ("seed" + std::to_string(n++)), f); };
  ogg(OggTone(440, 0.2, 44100, 2));
  ogg(OggTone(440, 0.2, 48000, 1));
  ogg(EncodeOggVorbis({}, 2, 22050));
  ogg(WritePcmWav(stereo, 2, 44100));
  ogg(WriteMulawWav(mono, 1, 22050));
  // Object commands: a definition, its zero byte, then command bytes (a command chosen by
  // one byte, then four bytes for each operand).
  std::filesystem::create_directories(root / "fuzz_object_commands");
  auto commands = [&](const std::string& definition, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> f(definition.begin(), definition.end());
    f.push_back(0);
    f.insert(f.end(), bytes.begin(), bytes.end());
    Put(root / "fuzz_object_commands" / ("seed" + std::to_string(n++)), f);
  };
  std::vector<uint8_t> make = {0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};  // make object 1 from "d"
  std::vector<uint8_t> more = make;
  for (int i = 0; i < 40; ++i) more.push_back(static_cast<uint8_t>(i * 37 + 5));
  commands("layer = l_none\nxsize = 64\nysize = 64\nfillcolor = 0xFFFF0000\nclip = 0, 0, 32, 32\n", more);
  commands("layer = l_none\nxsize = 300\nysize = 600\npolygonmask = 0, 0,0, 40,0, 0,30, 40,30\n", more);
  commands("layer = p_add\nvertex = 0,0,0xFF00FF00, 50,0,0x8000FF00, 0,20,0xFF0000FF, 50,20,0\n", make);

  // Animations: every tween, jumps and parallel tracks, and rectangle copies whose source
  // runs past the 4 x 4 slot image or names a name-only slot.
  std::filesystem::create_directories(root / "fuzz_anm");
  auto anm = [&](const AnmFile& f) { Put(root / "fuzz_anm" / ("seed" + std::to_string(n++)), WriteAnm(f)); };
  AnmStream tweens = {{7, {10, 0, 170}}, {8, {50, 34}},  {9, {90, 51}},  {12, {-100, 17}}, {13, {1, 1, 2, 2, 68}},
                      {14, {5, 5, 180, 85}}, {25, {1, 2, 3, 34}}, {30, {8, 500, 2, 0, -1, 170}},
                      {31, {20, 0, 5, 0, 85}}, {32, {5, 5, 10, 0, 1, 85}}, {33, {3, 2, 34}}, {34, {1, 0, 17}},
                      {35, {1, 0, 17}}, {36, {10, 10, 5, 0, 51}}, {37, {10, 10, 1, 2, 3, 4, 51}},
                      {38, {-10, 5, 0, 34}}, {39, {3, 4, 2, 34}}, {43, {5, 2, 3, 4, 34}}, {44, {}},
                      {45, {1, 1, -1, -1, 34}}, {48, {10, 20, 3, 17}}, {5, {34}}, {3, {}}};
  AnmStream copies = {{6, {0, 0, 0, 40, 40, 2, 2}},   {24, {0, -5, -5, 9, 9, -3, -3}},
                      {24, {1, 0, 0, 4, 4, 0, 0}},    {6, {0, 1, 1, 0x7FFFFFFF, 2, 0x7FFFFFF0, 1}},
                      {41, {0, 0, 0, 8, 8, 1, 1, 0}}, {42, {1, 0, 0, 4, 4, 0, 0, 3}},
                      {0x10000001, {0x7F, 1, 2, 100, 100, 0, 0, 45, 200, 1, 2, 3, 4, 5, 2}},
                      {0x10000002, std::vector<int32_t>(17, 0)}, {19, {}}};
  AnmStream branches = {{10, {16}}, {4, {50, 0}}, {2, {0}}, {29, {0}}, {22, {}}, {0x10000003, {3}}, {27, {}}, {0, {}}};
  anm(AnmFile{1, {{0, false, "img"}, {1, true, "only"}}, {tweens, copies}});
  anm(AnmFile{1, {{0, false, "img"}, {1, true, "only"}}, {copies}});
  anm(AnmFile{2, {{1, true, "%DEFL2%_%P1D3%"}}, {branches, tweens, copies, {}, tweens, branches}});
  anm(AnmFile{4, {}, {tweens, tweens, tweens, tweens, tweens, tweens, branches, copies, tweens, tweens}});
  // An image of an empty scene: four-byte object and box blocks, a zero core block, the
  // empty blocks after it and the end marker; and the same with one box of 2 x 1 cells.
  std::filesystem::create_directories(root / "fuzz_save_slot");
  std::vector<uint8_t> slot(8 + 4 + 4 + 17420 + 4 + 4 + 48 + 4 + 52 + 4 + 128 + 4 + 4 + 4, 0);
  slot[0] = 4;
  slot[4] = 4;
  slot[slot.size() - 8] = 1;
  Put(root / "fuzz_save_slot" / "empty", slot);
  std::vector<uint8_t> box(4 + 100 + 42, 0);
  box[0] = 1;
  box[20] = 2;     // columns
  box[24] = 1;     // rows
  box[70] = 0x80;  // half pitch 4.0f
  box[71] = 0x40;
  box[104] = 'A';
  box[106] = 1;
  Put(root / "fuzz_save_slot" / "box", box);

  // Text snapshots after the pick byte: a text of a box of 8 columns, and the same with
  // two ruby entries. The text: "ab", two blank cells, a kanji, "cd".
  std::filesystem::create_directories(root / "fuzz_text_snapshot");
  std::vector<uint8_t> snap = {0x49, 1, 0, 0, 0, 1, 0, 0, 0, 28, 0, 0, 0, 6, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0};
  for (int c : {0x61, 0x62, 0, 0, 0x88, 0xA4, 0x63, 0x64}) snap.push_back(static_cast<uint8_t>(c));
  Put(root / "fuzz_text_snapshot" / "plain", snap);
  snap[21] = 36;  // the ruby section after the 8 cells
  for (int b : {2, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 14, 0, 0, 0}) snap.push_back(static_cast<uint8_t>(b));
  for (int32_t p : {50, 420}) {
    for (int b : {0x82, 0xA9, 0, 0}) snap.push_back(static_cast<uint8_t>(b));
    for (int i = 0; i < 4; ++i) snap.push_back(static_cast<uint8_t>(static_cast<uint32_t>(p) >> (8 * i)));
    snap.insert(snap.end(), 16, 0xFF);
  }
  Put(root / "fuzz_text_snapshot" / "ruby", snap);
  // The frame overlay's block: none, three graphics shown in mode 0, hidden in mode 1 with
  // a slot left empty, and index 0 past the table.
  std::filesystem::create_directories(root / "fuzz_frame_overlay_state");
  auto overlay = [&](const char* name, uint32_t shown, uint32_t mode, std::vector<uint32_t> index) {
    std::vector<uint8_t> f(52, 0);
    f[0] = static_cast<uint8_t>(shown);
    f[28] = static_cast<uint8_t>(mode);
    for (size_t i = 0; i < index.size(); ++i)
      for (int b = 0; b < 4; ++b) f[32 + 4 * i + static_cast<size_t>(b)] = static_cast<uint8_t>(index[i] >> (8 * b));
    Put(root / "fuzz_frame_overlay_state" / name, f);
  };
  overlay("none", 0, 0, {});
  overlay("shown", 1, 0, {1, 2, 3, 0});
  overlay("slid", 0, 1, {1, 2, 0, 3});
  overlay("outside", 1, 1, {0x7FFFFFFF, 2, 3, 0});

  // The weather's saved words: snow preset 105, confetti, and a pre-simulated rain.
  std::filesystem::create_directories(root / "fuzz_weather_blocks");
  std::vector<uint8_t> weather;
  for (int32_t v : {3, 105, 30, 500, 101, 10, 50, 70, 3, 200, 9, 128, 1, 150, 4000, 300, 100, 200, 2000, 0})
    for (int b = 0; b < 4; ++b) weather.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
  Put(root / "fuzz_weather_blocks" / "all", weather);

  // Texts: the geometry and ruby byte, the flags byte, the player's name, then strings
  // with every escape, in Shift-JIS.
  std::filesystem::create_directories(root / "fuzz_text_writer");
  auto texts = [&](uint8_t geometry, uint8_t flags, const std::vector<std::string>& utf8) {
    std::vector<uint8_t> f = {geometry, flags};
    for (const std::string& t : utf8) {
      std::string sjis;
      kirto::platform::Utf8ToCp932(t, sjis);
      f.insert(f.end(), sjis.begin(), sjis.end());
      f.push_back(0);
    }
    Put(root / "fuzz_text_writer" / ("seed" + std::to_string(n++)), f);
  };
  texts(0x10, 0x00, {"ユウ\\y", "こんにちは。\\C00FF0000赤\\cFFFFFF白\\F1と\\f2\\G5\\S300\\g65\\s0",
                     "\\{世界|せかい}です\\n二行目\\R\\N\\r\\Y\\y\\\\x\\q", "……「かぎ」。"});
  texts(0x31, 0x03, {"\\{名|な}", "\\{|から}\\{基|}\\{漢字|\\G5かんじ}\\{a|b", "ああああああああああああ"});
  texts(0x12, 0x24, {"", "\\{漢字|かんじ}\\F1999\\F2000\\f-1", "\\C"});
  texts(0x53, 0x08, {"\\Y", "ー", "、。！？"});
  // A button set's block: its size and slot-count words, a name, 255 empty slots, the mode.
  std::filesystem::create_directories(root / "fuzz_button_blob");
  std::vector<uint8_t> blob(10248, 0);
  blob[0] = 0x08;
  blob[1] = 0x28;  // 10,248
  blob[4] = 255;
  blob[8] = 'b';
  Put(root / "fuzz_button_blob" / "empty", blob);
  // Hover areas: none, and three records with a key given twice.
  std::filesystem::create_directories(root / "fuzz_hover_areas");
  Put(root / "fuzz_hover_areas" / "none", std::vector<uint8_t>(4, 0));
  {
    std::vector<uint8_t> f(4 + 3 * 32, 0);
    f[0] = 3;
    const int32_t records[3][8] = {{0, 0, 100, 100, 8, 12, 5, 0}, {50, 50, 80, 90, 16, 20, 6, -1}, {1, 2, 3, 4, 8, 8, 5, 1}};
    for (size_t r = 0; r < 3; ++r)
      for (size_t w = 0; w < 8; ++w)
        for (size_t b = 0; b < 4; ++b)
          f[4 + 32 * r + 4 * w + b] = static_cast<uint8_t>(static_cast<uint32_t>(records[r][w]) >> (8 * b));
    Put(root / "fuzz_hover_areas" / "three", f);
  }
  // The particle block: nothing, and a running system of one emitter of "dot" and a camera
  // that sees its particles.
  std::filesystem::create_directories(root / "fuzz_particle_block");
  Put(root / "fuzz_particle_block" / "empty", std::vector<uint8_t>(48, 0));
  {
    std::vector<uint8_t> f(48 + 196 + 60, 0);
    auto word = [&f](size_t at, uint32_t v) {
      for (size_t b = 0; b < 4; ++b) f[at + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    auto real = [&word](size_t at, float v) {
      uint32_t bits = 0;
      std::memcpy(&bits, &v, 4);
      word(at, bits);
    };
    word(0, 1);
    real(4, 0.5f);   // wind A x
    real(16, -0.5f); // wind B x
    word(40, 1);
    word(44, 3);
    std::memcpy(f.data() + 48, "dot", 3);
    word(48 + 128, 16);                                    // maximum count
    real(48 + 144, 200), real(48 + 148, 100);              // spawn range x, y
    real(48 + 160, 2), real(48 + 168, 0.1f), real(48 + 172, 3);  // vy, easing, target vy
    real(48 + 176, 1), real(48 + 180, 0.2f);               // wind response, turbulence
    const size_t c = 44 + 196;  // the camera count, then id 7 and its 14 values
    word(c, 1);
    word(c + 4, 7);
    const float camera[14] = {0, 0, -500, 0, 0, 0, 10, 100, 2000, 1500, 500, 0, 1, 1};
    for (size_t i = 0; i < 14; ++i) real(c + 8 + 4 * i, camera[i]);
    Put(root / "fuzz_particle_block" / "running", f);
  }

  // The backlog block: none, and one record holding the plain snapshot above as its text.
  std::filesystem::create_directories(root / "fuzz_backlog_block");
  Put(root / "fuzz_backlog_block" / "empty", std::vector<uint8_t>(4, 0));
  {
    std::vector<uint8_t> text(snap.begin(), snap.begin() + 37);
    text[21] = 0;  // without the ruby section
    std::vector<uint8_t> b(4 + 1080, 0);
    b[0] = 1;
    b[4] = static_cast<uint8_t>(text.size());
    b[4 + 1076] = 52;
    b.insert(b.end(), text.begin(), text.end());
    Put(root / "fuzz_backlog_block" / "one", b);
  }
  // A slider's save form: a setup with a range and steps, one line-step item, shown.
  std::filesystem::create_directories(root / "fuzz_slider_state");
  {
    std::vector<uint8_t> f(196 + 92, 0);
    auto word = [&f](size_t at, uint32_t v) {
      for (size_t b = 0; b < 4; ++b) f[at + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    word(0, 1);
    word(4, 0xC);                  // range and steps given
    std::memcpy(&f[12], "bar.bmp", 7);
    std::memcpy(&f[60], "knob.bmp", 8);
    word(128, 30);                 // line step
    word(132, 600);                // page step
    word(136, 900);                // range end
    word(192, 0);                  // the item's slot
    word(200, 1);                  // its action
    std::memcpy(&f[204], "arrow.bmp", 9);
    word(196 + 92 - 4, 1);         // shown
    Put(root / "fuzz_slider_state" / "one_item", f);
  }
  return 0;
}
