// Archive and entry comments.
#pragma once

constexpr unsigned EntryCommentCapacity = 0x8000;

void ShowArchiveComment();
void ShowEntryComment();
void DisplayComment(unsigned char* text, int length);
