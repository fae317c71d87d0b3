#include "graphics/effects/movie_object.h"

#include <string>
#include <unordered_map>

#include "graphics/effects/movie.h"
#include "graphics/scene/graphic_definition.h"

namespace kirto {

namespace {

// What a movie object's player was made from, so that a copy of the object can open a
// player of its own: the record holds only library handles, not the clips' names.
struct MovieSource {
  std::string name;
  bool list = false;
  int32_t loops = 1;
};
std::unordered_map<const MoviePlayer*, MovieSource> sources;

MoviePlayer* Open(const MovieSource& source, int32_t* width, int32_t* height, int32_t* texture_width,
                  int32_t* texture_height) {
  int32_t count = 0;
  MoviePlayer* p = source.list ? CreateMovieFromListFile(source.name.c_str(), width, height, &count, texture_width,
                                                          texture_height)
                               : CreateMovie(source.name.c_str(), width, height, &count, texture_width,
                                             texture_height, source.loops, nullptr);
  if (p == nullptr) return nullptr;
  StartMovie(p);
  sources[p] = source;
  return p;
}

MoviePlayer* OpenForDefinition(const GraphicDefinition& def, int32_t* width, int32_t* height,
                               int32_t* texture_width, int32_t* texture_height) {
  MovieSource source;
  const char* src = def.source.data();
  size_t n = 0;
  while (n < def.source.size() && src[n] != '\0') ++n;
  source.name.assign(src, n);
  if (source.name.empty()) return nullptr;
  source.list = def.sourceIsList != 0;
  source.loops = def.loop != 0 ? -1 : 1;
  return Open(source, width, height, texture_width, texture_height);
}

// The copy plays the same clips from their start; it never shares the source's player,
// so that freeing either object leaves the other's intact.
MoviePlayer* Clone(const MoviePlayer* player) {
  auto found = sources.find(player);
  if (found == sources.end()) return nullptr;
  const MovieSource source = found->second;
  int32_t w = 0, h = 0, tw = 0, th = 0;
  return Open(source, &w, &h, &tw, &th);
}

// Unloading the library destroys every listed player with its clips; an object freed after
// that must not free its player a second time.
bool Listed(const MoviePlayer* player) {
  for (const MoviePlayer* p = FirstListedMovie(); p != nullptr; p = p->next)
    if (p == player) return true;
  return false;
}

void Free(MoviePlayer* player) {
  sources.erase(player);
  if (Listed(player)) DestroyMoviePlayer(player);
}

MoviePlayer* PlayerOf(GraphicObject* object) {
  if (object == nullptr || ObjectKindClass(object->kind) != kKindClassMovie) return nullptr;
  return object->movie;
}

}  // namespace

void InstallMovieObjectHooks(ObjectHooks& hooks) {
  hooks.openMovie = OpenForDefinition;
  hooks.cloneMovie = Clone;
  hooks.freeMovie = Free;
  hooks.jumpMovie = [](GraphicObject* object, int32_t clip) { JumpObjectMovieClip(object, clip, 0); };
}

void EndObjectMovieLoop(GraphicObject* object, int32_t mode) {
  MoviePlayer* p = PlayerOf(object);
  if (p == nullptr) return;
  int32_t r = EndMovieClipLoop(p, mode);
  if (r > 0) object->moviePosition = r;
}

void JumpObjectMovieClip(GraphicObject* object, int32_t clip, int32_t) {
  MoviePlayer* p = PlayerOf(object);
  if (p == nullptr) return;
  int32_t r = JumpMovieClip(p, clip);
  if (r > 0) object->moviePosition = r;
}

}  // namespace kirto
