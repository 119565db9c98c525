// Console output and the message catalogue.
#include "runtime/console.h"

#include <cstdarg>

#include "platform/console_io.h"

// Fetched texts live in a ring of eight slots: a text stays valid while at most
// seven further texts are fetched.
static char text_ring[8][256];
static int text_slot;

const char* CatalogueText(MessageId id) {
  text_slot = (text_slot + 1) & 7;
  char* slot = text_ring[text_slot];
  slot[0] = '\0';
  LoadCatalogueText(id, slot);
  return slot;
}

const char* GetMessageText(MessageId id) { return run_user.message_text(id); }

int ConsolePrint(const char* format, ...) {
  char buffer[8192];
  va_list args;
  va_start(args, format);
  int length = FormatTextV(buffer, format, args);
  va_end(args);
  run_user.write(buffer, length);
  return length;
}

void PrintCatalogueText(int id, ...) {
  const char* text = GetMessageText(static_cast<MessageId>(id));
  char buffer[FormatLimit];
  va_list args;
  va_start(args, id);
  int length = FormatTextV(buffer, text, args);
  va_end(args);
  run_user.write(buffer, length);
}
