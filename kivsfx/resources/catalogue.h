// The message catalogue as a table, for hosts without string-table resources.
#pragma once

// The names of the catalogue's texts: the code never writes a bare number.
enum MessageId : int {
#define KIV_MESSAGE(id, name, text) name = id,
#include "resources/messages.def"
#undef KIV_MESSAGE
};

// The UTF-8 text of id, or null when the catalogue has none.
const char* CatalogueText(int id);
