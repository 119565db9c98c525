// The message catalogue as a table, for hosts without string-table resources.
#pragma once

// The UTF-8 text of id, or null when the catalogue has none.
const char* CatalogueText(int id);
