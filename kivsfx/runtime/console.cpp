// Console output and the message catalogue.
#include "runtime/console.h"

#include <cstdarg>

#include "platform/console_io.h"

// Fetched texts live in a ring of eight slots: a text stays valid while at most
// seven further texts are fetched.
static char text_ring[8][256];
static int text_slot;

const char* ConsoleMessageText(MessageId id) {
  text_slot = (text_slot + 1) & 7;
  char* slot = text_ring[text_slot];
  LoadCatalogueText(id, slot);  // an empty text for an id that has none
  return slot;
}

const char* GetMessageText(MessageId id) { return run_user->message_text(id); }

// The formatter writes at most FormatLimit bytes.
static int PrintV(const char* format, va_list args) {
  char buffer[FormatLimit];
  int length = FormatTextV(buffer, format, args);
  run_user->write(buffer, length);
  return length;
}

int ConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = PrintV(format, args);
  va_end(args);
  return length;
}

void PrintCatalogueText(int id, ...) {
  const char* text = GetMessageText(static_cast<MessageId>(id));
  va_list args;
  va_start(args, id);
  PrintV(text, args);
  va_end(args);
}
