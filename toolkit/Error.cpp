/*
 * Reports file failures through the message catalog. Only the numbered form passes the file name
 * and error code.
 */
#include "toolkit/Error.h"

#include "toolkit/Message.h"

namespace TNux {

void TFileError::Report() { PrintMessage(messageId); }

void TFileErrorNumber::Report() { PrintMessage(messageId, name.c_str(), static_cast<int>(errorCode)); }

}  // namespace TNux
