// The C runtime's text mode reads a source from its start only: sources are read
// whole, and no part is ever made.
#include "toolkit/platform/TextParts.h"

namespace TNux {

std::size_t TTextPart::Read(char*, std::size_t) { return 0; }

bool SplitText(std::FILE*, std::uint64_t, TTextPart&, TTextPart&) { return false; }

}  // namespace TNux
