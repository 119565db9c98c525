/*
 * Builds a table of ids and texts from the message list at compile time and finds a text by linear
 * search.
 */
#include "resources/catalogue.h"

namespace {
struct CatalogueEntry {
  int id;
  const char* text;
};
constexpr CatalogueEntry catalogue[] = {
#define KIV_MESSAGE(id, name, text) {id, text},
#include "resources/messages.def"
#undef KIV_MESSAGE
};
}  // namespace

const char* CatalogueText(int id) {
  for (const CatalogueEntry& entry : catalogue)
    if (entry.id == id) return entry.text;
  return nullptr;
}
