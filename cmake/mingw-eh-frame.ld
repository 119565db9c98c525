/* Added to the linker's default script for the Windows module (-T with
   INSERT): the unwind tables that the MinGW-w64 start files and libgcc's
   helpers bring (some 2 KB), which nothing in the program reads.  The module
   is built without exceptions, and 32-bit Windows unwinds with its own SEH
   chain, never with these tables; the DWARF unwinder that would read them is
   not linked in.

   The one code that points at them is crtbegin.o's start-up: if the
   libgcc_s_dw2-1.dll of a dynamically linked program happens to be loaded in
   the process, it hands __EH_FRAME_BEGIN__ (the start of crtbegin.o's own
   table) to that DLL's __register_frame_info, which reads the list up to the
   zero word at the start of crtend.o's table.  Those two files' tables stay,
   side by side, so that list is still whole: crtbegin.o's entries, then the
   end. */
SECTIONS
{
  /DISCARD/ : { EXCLUDE_FILE(*crtbegin.o *crtend.o) *(.eh_frame*) }
}
INSERT BEFORE .eh_frame;
