// Linked into the programs that take file names as tools ported to Windows do: the
// C runtime's start-up expands wildcards (* and ?) in the arguments before main
// sees them, as a POSIX shell does, since cmd.exe passes them on as typed. A
// program without this object keeps its arguments exactly as given.
extern "C" {
int _dowildcard = -1;
}
